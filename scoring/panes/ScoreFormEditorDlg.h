#pragma once

#include <QDialog>
#include <QMessageBox>
#include <functional>
#include <map>
#include <string>

#include "scoring/ZelScoreForm.h"

class QAction;
class QPushButton;
class QTreeWidget;
class XMLAppConfig;

// Edits the question list of one form file: add, change, reorder and remove questions, and
// offer a question to the predefined ones. The file is written only by Save.
class ScoreFormEditorDlg : public QDialog {
    Q_OBJECT
public:
    enum Command : int {
        kMoveUp = 33042,
        kMoveDown = 33043,
        kDelete = 33044,
        kNewQuestion = 33064,
        kAddToPredefined = 33065,
        kSave = 1085,
    };
    enum Column { kType, kQuestion, kWeight, kPercent };

    struct Hooks {
        // Edits the question in a question editor; true on OK.
        std::function<bool(ZelScoreQuestion& question, QWidget* parent)> editQuestion;
        // "Form has changed..." with Yes, No and Cancel.
        std::function<QMessageBox::StandardButton(const QString& text, QWidget* parent)> askSave;
        std::function<void(QMessageBox::Icon icon, const QString& text, QWidget* parent)> tell;
        std::string predefinedPath;  // "Predefined Questions.Form"
    };
    static Hooks DefaultHooks();

    // `config` (may be null) keeps the columns and the window's place.
    ScoreFormEditorDlg(const std::string& path, XMLAppConfig* config, QWidget* parent = nullptr,
                       Hooks hooks = DefaultHooks());

    // Reads the form; a file that cannot be read gives an empty form at the same path.
    bool Load(const std::string& path);
    // Writes the form to its path; true when written.
    bool Save();

    const ZelScoreForm& Form() const { return m_form; }
    bool IsModified() const { return m_modified; }
    QTreeWidget* List() const { return m_list; }
    QPushButton* SaveButton() const { return m_save; }
    QAction* Action(int command) const;

    bool IsEnabled(int command) const;
    void RunCommand(int command);
    void UpdateCommands();
    // The share column's text for a weight out of the form's total.
    static QString ShareText(int weight, int totalWeight);

    // The main window's "Score Config": this editor on the predefined questions, for users who
    // manage scores.
    static void EditPredefinedQuestions(bool allowed, XMLAppConfig* config, QWidget* parent);

    void reject() override;  // Close, Escape and the close box

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill(int select);
    int SelectedRow() const;
    void EditRow(int row);
    void Swap(int row, int other);
    void SetModified();
    void RestoreLayout();
    void KeepLayout();

    Hooks m_hooks;
    XMLAppConfig* m_config;
    std::string m_path;
    QString m_captionTitle;
    ZelScoreForm m_form;
    bool m_modified = false;
    QTreeWidget* m_list;
    QPushButton* m_save;
    std::map<int, QAction*> m_actions;
};
