#pragma once

#include <QString>
#include <QTableWidget>
#include <vector>

#include "scoring/ZelScoreForm.h"

class QToolButton;
class XMLSettings;

// The answer grid: one row per question of the shown form, with its number, its text, a button
// that clears the answer (N/A), the answer buttons (Yes and No, or the five grades lowest
// first), the row's points and its share of the answered weights. The grid only shows answers;
// a click or key asks for one through answerRequested.
//
// Keys on the current row: 1 to 5 choose the answer buttons in order, Y and N answer Yes/No,
// 0, Delete and Backspace clear; an answer moves to the next question.
class ZelScoreFormCtrl : public QTableWidget {
    Q_OBJECT
public:
    enum Column : int { kNumber, kQuestion, kClear, kAnswers, kPoints, kShare, kColumnCount };

    static constexpr const char* kQuestionWidthKey = "ScoreCalls.Columns.Question.Width";
    static constexpr const char* kOrderKey = "ScoreCalls.Columns.Order";  // children "Index"
    static constexpr int kDefaultQuestionWidth = 100;

    explicit ZelScoreFormCtrl(QWidget* parent = nullptr);

    // The question column's width and the order of the columns as a user left them, kept in
    // the user configuration: applied after login, stored when the grid closes at log-off. The
    // order lists the column shown at each place from the left; a list that is not an order of
    // all six columns (an empty one too) is not used: the columns stand in their first order.
    void ApplyColumns(const XMLSettings& config);
    void StoreColumns(XMLSettings& config) const;

    // Shows the form's questions (none: an empty grid).
    void SetForm(const ZelScoreFormPtr& form);
    const ZelScoreFormPtr& Form() const { return m_form; }
    // Shows the answers and points the form holds now.
    void Refresh();

    // The button giving `answer` on `row` (-1: the clear button); null when there is none.
    QToolButton* AnswerButton(int row, int answer) const;
    QString CellText(int row, int column) const;

    // "1.0/4", "1/2" or a dash; "25.0%", or a dash, or empty when no weight is answered.
    static QString PointsText(const ZelScoreQuestion& question);
    static QString ShareText(const ZelScoreQuestion& question, int answeredWeights);

signals:
    void answerRequested(int row, int answer);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* MakeButton(int row, int answer, const QString& text);
    void Request(int row, int answer);

    ZelScoreFormPtr m_form;
    std::vector<std::vector<QToolButton*>> m_buttons;  // per row: clear, then the answers
};
