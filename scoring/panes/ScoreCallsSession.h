#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The list and its document are complete here, for the pointers that follow them.
#include "lists/CSonnexDoc.h"
#include "lists/ZelDBListModel.h"
#include "scoring/ZelScoreForm.h"

// Scoring the calls of a list, without windows: the template opened for scoring, the page shown
// for the current call (its stored page or a fresh copy of the template), the answers, saving
// into the recording and the index, and moving through the list. The pane and its grid show it.
//
// Answers the user gave are never dropped behind the user's back: moving to another call, page
// or template first asks whether to save them, and a save that fails keeps them, with the pane
// on their call, until the user saves or discards them.
class ScoreCallsSession : public QObject {
    Q_OBJECT
public:
    enum Command : int {
        kOpenForm = 33074,
        kSave = 33076,
        kNextCall = 33077,  // "Save/Next"
        kSkip = 33078,
        kPreviousCall = 33079,
        kResetForm = 33081,
        kPrint = 33083,
    };
    enum class Choice { Save, Discard, Cancel };

    // What the session asks the rest of the program; tests give their own answers.
    struct Hooks {
        std::function<bool(uint32_t mask)> hasRight;
        std::function<std::string()> userName;
        std::function<int64_t()> now;  // seconds since 1970 UTC
        std::function<void(const std::string& text)> showError;
        std::function<Choice(const std::string& question)> askSave;  // Yes / No / Cancel
        std::function<void(bool busy)> busy;                         // the wait cursor; optional
    };
    // The logged-in user and the system clock; no boxes (the pane adds them).
    static Hooks DefaultHooks();

    explicit ScoreCallsSession(Hooks hooks, QObject* parent = nullptr);
    ~ScoreCallsSession() override;

    // The active call list, whose current row is the call shown; null: none.
    void SetList(ZelDBListModel* list);
    ZelDBListModel* List() const { return m_list; }

    // Shows the call's page. False when the user kept the unsaved answers of the call shown (the
    // list's selection is then put back on that call).
    bool ShowCall(const std::string& path, bool force = false);
    // The list's current call changed, or no call is current any more.
    void OnCurrentCall(ZelDBListModel* list, const std::string& path);
    void OnCallCleared(ZelDBListModel* list);

    // Asks about answers not yet stored; true when the caller may go on (they were stored or
    // dropped), false when the person cancelled.
    bool SettleUnsavedAnswers();
    // Forgets the call, its page and the form, as the session of a user who logged off: the
    // pane shows nothing until the next user opens a form. Unsaved answers go without asking.
    void Close();

    // Loads a ".Form" file for scoring; on failure the previous template stays.
    bool OpenTemplate(const std::string& path);
    // Stores the shown page in the recording and the index. True when stored or when there was
    // nothing to store; false when it failed (the answers stay).
    bool SaveCurrentPage();
    // Shows the recording's page of this title (the template's copy when it has none).
    bool SelectTitle(const std::string& title);
    // An answer given in the grid: -1 clears it.
    bool SetAnswer(int question, int answer);

    bool IsEnabled(int command) const;
    // Runs a command that needs no dialog box; false when it is not enabled now.
    bool Run(int command);

    const std::string& CurrentPath() const { return m_path; }
    ZelScoreFormPtr Page() const { return m_page; }
    ZelScoreFormPtr Template() const { return m_template; }
    bool IsShowingTemplate() const { return m_page && m_pageIsTemplate; }
    bool IsModified() const { return m_modified; }
    // Answers given (or cleared) since the page was shown or saved.
    bool HasUnsavedAnswers() const { return m_changed; }
    // Builds the report database of the shown call and asks for its score report ("Scores.rpt"
    // of the reports folder) through reportReady; false when there is no call to report on.
    bool PrintScoreReport();

    // Answers can be given: a call is shown whose recording was read, and the user scores calls.
    bool IsAnswering() const;
    const std::vector<std::string>& Titles() const { return m_titles; }
    std::string SelectedTitle() const { return m_page ? m_page->GetTitle() : std::string(); }
    std::string Summary() const;

signals:
    // Another page (or none) is shown: the grid adopts it.
    void pageChanged();
    // Answers, the modified flag or the enabled commands changed: repaint and recompute.
    void stateChanged();
    // A report is ready to open: its report document path and the window title to give it.
    void reportReady(const QString& documentPath, const QString& title);

private:
    // Reads the recording's page for the template (or its first page) and shows it.
    void LoadCall();
    void ShowPage(const ZelScoreFormPtr& page, bool isTemplate);
    void ResetAnswers(bool modified);
    void ResetForm();
    bool MoveTo(int row);
    int CurrentRow() const;
    int RowCount() const;
    void RestoreListRow();
    bool Holds(uint32_t mask) const;
    void Busy(bool busy) const;

    Hooks m_hooks;
    QPointer<ZelDBListModel> m_list;
    std::string m_path;
    int m_row = -1;             // the list's row of the call shown, when it came from the list
    bool m_unreadable = false;  // the call's recording could not be read: nothing to answer
    ZelScoreFormPtr m_template;
    ZelScoreFormPtr m_page;
    bool m_pageIsTemplate = false;
    bool m_modified = false;
    bool m_changed = false;
    std::vector<std::string> m_titles;
};
