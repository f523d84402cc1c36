#pragma once

#include <QDialog>
#include <vector>

#include "scoring/ZelScoreQuestion.h"

class QComboBox;
class QIcon;
class QSpinBox;

// Edits one question of a form: its type, text and weight. The question box offers the
// predefined questions; choosing one takes its type and weight too.
class QuestionEditorDlg : public QDialog {
    Q_OBJECT
public:
    // `predefined`: the ready-made questions, in any order (they are listed sorted).
    QuestionEditorDlg(ZelScoreQuestion& question, std::vector<ZelScoreQuestionPtr> predefined,
                      QWidget* parent = nullptr);

    QComboBox* TypeBox() const { return m_type; }
    QComboBox* QuestionBox() const { return m_text; }
    QSpinBox* WeightBox() const { return m_weight; }

    void accept() override;

private:
    void OnPredefinedChosen(int index);

    ZelScoreQuestion& m_question;
    std::vector<ZelScoreQuestionPtr> m_predefined;
    QComboBox* m_type;
    QComboBox* m_text;
    QSpinBox* m_weight;
};

// The icon of a question type in the editors' lists.
QIcon QuestionTypeIcon(int type);
