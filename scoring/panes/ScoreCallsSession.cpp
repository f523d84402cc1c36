/*
 * Keeps one score page for the call that is current in a list, from reading it to saving it. A
 * change in the list leads to ShowCall, which settles unsaved answers; LoadCall then picks a
 * stored page or a copy of the template, and ShowPage announces it. Two flags steer the rest:
 * m_changed means that the user altered answers and has to be asked before they go, while
 * m_modified means that there is something to store, which is also true of an untouched fresh
 * copy. SaveCurrentPage writes the recording first and the index second.
 */
#include "ScoreCallsSession.h"

#include <QMetaObject>
#include <ctime>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "db/SqlRun.h"
#include "index/ZelDBCache.h"
#include "lists/CSonnexDoc.h"
#include "lists/ZelDBListModel.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"
#include "reports/ListReport.h"
#include "scoring/ZelScoreArithmetic.h"
#include "scoring/ZelScoreFormFile.h"
#include "scoring/ZelScorePages.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"

namespace {

constexpr int kIdsFormChanged = 317;
constexpr int kIdsErrorOpeningFile = 331;
constexpr int kIdsErrorOpeningCall = 332;

// A copy with questions of its own, so that answering it leaves the template as it was.
ZelScoreFormPtr CopyForm(const ZelScoreForm& form) {
    // Copying the form copies its question pointers, so both forms share the same questions until
    // the loop puts a new object in each slot.
    auto copy = std::make_shared<ZelScoreForm>(form);
    for (ZelScoreQuestionPtr& question : copy->GetQuestions())
        question = std::make_shared<ZelScoreQuestion>(*question);
    return copy;
}

// Replaces the first "%s" and returns a text without one unchanged: "Cannot open %s" with
// "Sales.Form" gives "Cannot open Sales.Form".
std::string FillName(const std::string& format, const std::string& name) {
    std::string text = format;
    const auto at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

// The upper limit for SetAnswer. Grades count from zero, so the last one is kGradeCount - 1.
int HighestAnswer(const ZelScoreQuestion& question) {
    return question.GetType() == ZelScoreQuestion::kGraded ? ZelScoreQuestion::kGradeCount - 1
                                                           : ZelScoreQuestion::kNo;
}

}  // namespace

ScoreCallsSession::Hooks ScoreCallsSession::DefaultHooks() {
    Hooks hooks;
    hooks.hasRight = [](uint32_t mask) { return ZelSecurity::Instance()->HasRight(mask); };
    hooks.userName = [] { return ZelSecurity::Instance()->CurrentUserName(); };
    hooks.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    hooks.showError = [](const std::string&) {};
    hooks.askSave = [](const std::string&) { return Choice::Cancel; };
    return hooks;
}

ScoreCallsSession::ScoreCallsSession(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)) {}

ScoreCallsSession::~ScoreCallsSession() = default;

bool ScoreCallsSession::Holds(uint32_t mask) const {
    return m_hooks.hasRight && m_hooks.hasRight(mask);
}

void ScoreCallsSession::Busy(bool busy) const {
    if (m_hooks.busy)
        m_hooks.busy(busy);
}

// The page stays as it is when the list changes, but m_row returns to -1, so that RestoreListRow
// cannot apply a row of the old list to the new one.
void ScoreCallsSession::SetList(ZelDBListModel* list) {
    if (list == m_list)
        return;
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    m_row = -1;
    if (list) {
        connect(
            list, &ZelDBListModel::currentCallChanged, this,
            [this, list](int, const QString& path) { OnCurrentCall(list, path.toStdString()); });
        connect(list, &ZelDBListModel::callCleared, this, [this, list] { OnCallCleared(list); });
        // Qt clears QPointers before it emits destroyed, so m_list is already null here and the
        // comparison in OnCallCleared would turn the signal away; ShowCall is called directly
        // instead.
        connect(list, &QObject::destroyed, this, [this] { ShowCall({}); });
    }
    emit stateChanged();
}

void ScoreCallsSession::OnCurrentCall(ZelDBListModel* list, const std::string& path) {
    if (list != m_list)
        return;
    ShowCall(path);
}

void ScoreCallsSession::OnCallCleared(ZelDBListModel* list) {
    if (list != m_list)
        return;
    ShowCall({});
}

int ScoreCallsSession::CurrentRow() const {
    return m_list ? m_list->GetFocusedItem() : -1;
}

int ScoreCallsSession::RowCount() const {
    return m_list ? m_list->rowCount() : 0;
}

// Tests m_changed and not m_modified, so a fresh copy without answers is left without a question.
// A missing askSave hook counts as Cancel, which keeps the answers.
bool ScoreCallsSession::SettleUnsavedAnswers() {
    if (!m_changed || !m_page)
        return true;
    const Choice choice =
        m_hooks.askSave ? m_hooks.askSave(LoadString(kIdsFormChanged)) : Choice::Cancel;
    switch (choice) {
        case Choice::Save:
            return SaveCurrentPage();
        case Choice::Discard:
            m_changed = false;
            return true;
        case Choice::Cancel:
            break;
    }
    return false;
}

// The list is let go first, so that its signals cannot show a call again while the fields are
// cleared. ShowCall is not used because it would ask about unsaved answers.
void ScoreCallsSession::Close() {
    SetList(nullptr);
    m_path.clear();
    m_row = -1;
    m_unreadable = false;
    m_template.reset();
    m_page.reset();
    m_pageIsTemplate = false;
    m_modified = false;
    m_changed = false;
    m_titles.clear();
    emit pageChanged();
    emit stateChanged();
}

void ScoreCallsSession::RestoreListRow() {
    // The list moved on while the pane kept its call: put the list's selection back on it, once
    // the list has finished its own change.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // By the time this runs the list may be gone, shorter or already back on the row, so
            // each is tested anew. If the list then reports the call that is still shown, ShowCall
            // sees an equal path and returns at once.
            if (m_list && m_row >= 0 && m_row < RowCount() && CurrentRow() != m_row)
                m_list->SetCurrentItem(m_row);
        },
        Qt::QueuedConnection);
}

// Unsaved answers are settled before m_path changes, because SaveCurrentPage writes to m_path and
// would otherwise put them into the next call's recording. An empty path keeps the page with its
// answers cleared; without a path it can be neither answered nor stored.
bool ScoreCallsSession::ShowCall(const std::string& path, bool force) {
    if (path == m_path && !force)
        return true;
    if (!SettleUnsavedAnswers()) {
        RestoreListRow();
        return false;
    }
    m_path = path;
    m_row = path.empty() ? -1 : CurrentRow();
    m_unreadable = false;
    m_titles.clear();
    if (path.empty()) {
        ResetAnswers(true);
        emit pageChanged();
        emit stateChanged();
        return true;
    }
    LoadCall();
    return true;
}

// Appends to m_titles, so callers clear it first. An open template decides which stored page is
// looked up; without one the first title found is taken. A recording without a score chunk counts
// as not yet scored, not as an error.
void ScoreCallsSession::LoadCall() {
    ZelFile recording;
    if (!recording.Open(m_path)) {
        // The grid keeps what it showed, but it is not this call's: nothing can be answered or
        // stored until a readable call is shown.
        MainLog()->Log("Score Calls Pane - Error opening file '%s'\n", m_path.c_str());
        m_unreadable = true;
        m_changed = false;
        emit pageChanged();
        emit stateChanged();
        return;
    }
    ZelScoreFormPtr stored;
    std::vector<std::string> found;
    if (recording.FindChunk(zelchunk::kScorePages)) {
        if (!zelscore::ScoredTitles(recording, found)) {
            if (m_hooks.showError)
                m_hooks.showError(LoadString(kIdsErrorOpeningCall));
            MainLog()->Log("Score Calls Pane - Error loading scores from file '%s'\n",
                           m_path.c_str());
            found.clear();
        } else if (m_template) {
            stored = zelscore::FindScorePage(recording, m_template->GetTitle());
        } else if (!found.empty()) {
            stored = zelscore::FindScorePage(recording, found.front());
        }
    }
    recording.Close(false);

    // When no stored page is shown, the template's title leads and is skipped among the found
    // ones, so that it appears once. Template "Sales" with "Support" and "Billing" found gives
    // Sales, Support, Billing.
    const bool isTemplate = !stored;
    if (isTemplate && m_template)
        m_titles.push_back(m_template->GetTitle());
    for (const std::string& title : found)
        if (!(isTemplate && m_template && title == m_template->GetTitle()))
            m_titles.push_back(title);
    ShowPage(stored, isTemplate);
}

// Page and flags are set before pageChanged, so that listeners read the new page. With neither a
// stored page nor a template, m_page becomes null and answering is refused.
void ScoreCallsSession::ShowPage(const ZelScoreFormPtr& page, bool isTemplate) {
    m_pageIsTemplate = isTemplate;
    m_page = isTemplate ? (m_template ? CopyForm(*m_template) : nullptr) : page;
    m_changed = false;
    m_modified = false;
    emit pageChanged();
    // A call not yet scored with the template shows an empty copy that "Save/Next" stores even
    // when no answer was given.
    if (isTemplate && m_page)
        ResetAnswers(true);
    emit stateChanged();
}

void ScoreCallsSession::ResetAnswers(bool modified) {
    if (m_page)
        for (const ZelScoreQuestionPtr& question : m_page->GetQuestions())
            question->SetAnswer(ZelScoreQuestion::kUnanswered);
    m_modified = modified;
    emit stateChanged();
}

void ScoreCallsSession::ResetForm() {
    // Clearing a stored page changes it; clearing a fresh copy leaves nothing to store.
    const bool stored = !m_pageIsTemplate;
    ResetAnswers(stored);
    m_changed = stored;
    emit stateChanged();
}

bool ScoreCallsSession::OpenTemplate(const std::string& path) {
    auto form = std::make_shared<ZelScoreForm>();
    // The file is read into a new form before the user is asked anything, so an unreadable file or
    // a Cancel leaves the current template and page in place.
    if (!zelscore::LoadScoreForm(path, *form, zelscore::TitleFrom::File)) {
        // "forms/Sales.Form" gives "Sales.Form". Without a slash find_last_of returns npos, and
        // adding 1 wraps it to 0, so the whole path is taken as the name.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (m_hooks.showError)
            m_hooks.showError(FillName(LoadString(kIdsErrorOpeningFile), name));
        return false;
    }
    if (!SettleUnsavedAnswers())
        return false;
    m_template = form;
    if (m_path.empty() || m_unreadable) {
        m_titles = {form->GetTitle()};
        ShowPage(nullptr, true);
    } else {
        // A call already scored with this form shows its stored page, so that a save cannot
        // overwrite it with an empty copy.
        m_titles.clear();
        LoadCall();
    }
    return true;
}

// True also means that there was nothing to store or that the user may not score, which lets
// "Save/Next" move on. The flags are lowered only after the recording is saved, so a failure can
// be tried again.
bool ScoreCallsSession::SaveCurrentPage() {
    if (m_path.empty() || !m_page || !m_modified || m_unreadable || !Holds(ZelRight::kScoreCalls))
        return true;
    Busy(true);
    struct Done {
        const ScoreCallsSession* session;
        ~Done() { session->Busy(false); }
    } done{this};

    ZelFile recording;
    if (!recording.Open(m_path)) {
        if (m_hooks.showError)
            m_hooks.showError(LoadString(kIdsErrorOpeningCall));
        MainLog()->Log("Score Calls Pane - *** Error *** while opening call file '%s'\n",
                       m_path.c_str());
        return false;
    }
    m_page->SetScoredBy(m_hooks.userName ? m_hooks.userName() : std::string());
    m_page->SetScoringTime(m_hooks.now ? m_hooks.now() : static_cast<int64_t>(std::time(nullptr)));
    const std::string title = m_page->GetTitle();
    bool written = zelscore::PutScorePage(recording, title, m_page);
    // A call a person flagged, or an earlier score marked, keeps the line that says so.
    const bool markedByScoring = written && recording.GetImportant() == 0;
    // GetImportant was read before this point on purpose: once the flag is set it would no longer
    // be 0, and the line about scoring would be missing from the file log.
    if (written) {
        recording.SetImportant(1);
        written = recording.Save();
    }
    if (!written) {
        // The recording is as it was; the answers stay for another try.
        recording.Close(false);
        if (m_hooks.showError)
            m_hooks.showError(LoadString(kIdsErrorOpeningCall));
        MainLog()->Log("Score Calls Pane - *** Error *** while saving call file '%s'\n",
                       m_path.c_str());
        return false;
    }
    LogToFile(recording, "updated score page '%s'", title.c_str());
    // Told apart from a person's flag ("Set field 'important' to 1") in the file log.
    if (markedByScoring)
        LogToFile(recording, "Marked important by scoring");
    recording.Close(false);

    // The recording is already saved here, so a failure in the index is logged but does not make
    // the save fail.
    if (CSonnexDoc* document = m_list ? m_list->Document() : nullptr) {
        // The index catches up when it next reads the recording.
        if (!document->SaveScore(m_path, *m_page))
            MainLog()->Log(
                "Score Calls Pane - *** Error *** could not save score in call DB. file '%s'\n",
                m_path.c_str());
    }
    m_modified = false;
    m_changed = false;
    // The page now counts as stored, so a later ResetForm treats clearing it as a change to save.
    m_pageIsTemplate = false;
    if (std::find(m_titles.begin(), m_titles.end(), title) == m_titles.end())
        m_titles.insert(m_titles.begin(), title);
    emit stateChanged();
    return true;
}

// Answers are settled before the recording is opened for reading, since saving them writes to the
// same file. False also covers the title already shown.
bool ScoreCallsSession::SelectTitle(const std::string& title) {
    if (m_path.empty() || m_unreadable || (m_page && m_page->GetTitle() == title))
        return false;
    if (!SettleUnsavedAnswers())
        return false;
    ZelFile recording;
    if (!recording.Open(m_path)) {
        if (m_hooks.showError)
            m_hooks.showError(LoadString(kIdsErrorOpeningCall));
        MainLog()->Log("Score Calls Pane - Error opening file '%s'\n", m_path.c_str());
        return false;
    }
    ZelScoreFormPtr stored = zelscore::FindScorePage(recording, title);
    recording.Close(false);
    if (stored)
        ShowPage(stored, false);
    else if (m_template && m_template->GetTitle() == title)
        ShowPage(nullptr, true);
    else
        return false;
    return true;
}

bool ScoreCallsSession::IsAnswering() const {
    return !m_path.empty() && !m_unreadable && m_page && Holds(ZelRight::kScoreCalls);
}

// Answers run from kUnanswered up to HighestAnswer for the question's type. Giving the same answer
// again succeeds without raising the flags, so it does not cause a question about saving.
bool ScoreCallsSession::SetAnswer(int question, int answer) {
    if (!IsAnswering() || question < 0 ||
        question >= static_cast<int>(m_page->GetQuestions().size()))
        return false;
    ZelScoreQuestion& target = *m_page->GetQuestions()[static_cast<size_t>(question)];
    if (answer < ZelScoreQuestion::kUnanswered || answer > HighestAnswer(target))
        return false;
    if (target.GetAnswer() == answer)
        return true;
    target.SetAnswer(answer);
    m_modified = true;
    m_changed = true;
    emit stateChanged();
    return true;
}

std::string ScoreCallsSession::Summary() const {
    return m_page ? zelscore::ScoreSummary(*m_page) : std::string();
}

// Moves are judged by the list's own row, which is -1 with a count of 0 when there is no list, so
// they are then disabled. With three calls, row 0 has no previous call and row 2 no next one,
// since 2 < 2 fails.
bool ScoreCallsSession::IsEnabled(int command) const {
    const bool hasCall = !m_path.empty();
    const int row = CurrentRow();
    const int count = RowCount();
    switch (command) {
        case kOpenForm:
            return Holds(ZelRight::kScoreCalls);
        case kResetForm:
            return Holds(ZelRight::kScoreCalls) && m_page && !m_unreadable;
        case kSave:
            return hasCall && m_modified && m_page && !m_unreadable &&
                   Holds(ZelRight::kManageScores);
        case kPreviousCall:
            return hasCall && row > 0 && row < count;
        case kPrint:
            return hasCall && m_page && Holds(ZelRight::kViewScores) && m_list &&
                   m_list->Document();
        case kSkip:
        case kNextCall:
            return hasCall && row >= 0 && row < count - 1;
        default:
            return false;
    }
}

// Selects the row and nothing more: the page follows when the list reports its new current call.
// True therefore does not mean that the call changed, as the user may still cancel in ShowCall.
bool ScoreCallsSession::MoveTo(int row) {
    if (!m_list)
        return false;
    m_list->SetCurrentItem(row);
    return true;
}

// kOpenForm ends in the default branch even when enabled, because it needs a path; that goes
// through OpenTemplate.
bool ScoreCallsSession::Run(int command) {
    if (!IsEnabled(command))
        return false;
    switch (command) {
        case kResetForm:
            ResetForm();
            return true;
        case kSave:
            return SaveCurrentPage();
        case kPreviousCall:
            return MoveTo(CurrentRow() - 1);
        case kSkip:
            return MoveTo(CurrentRow() + 1);
        case kNextCall:
            // A page that could not be stored keeps the pane on its call.
            if (!SaveCurrentPage())
                return false;
            // SaveCurrentPage can return true without storing, for instance when the right is
            // missing, and then leaves this flag raised.
            m_modified = false;
            return MoveTo(CurrentRow() + 1);
        case kPrint:
            return PrintScoreReport();
        default:
            return false;
    }
}

bool ScoreCallsSession::PrintScoreReport() {
    CSonnexDoc* document = m_list ? m_list->Document() : nullptr;
    if (m_path.empty() || !document)
        return false;
    Busy(true);
    ZelDBCache& index = document->Index();
    std::string connectionString;
    {
        auto lock = index.UseConnection();
        const auto connection = index.GetConnection();
        char name[64];
        // The name ends in the low 32 bits of the session's address, so that two sessions are
        // unlikely to share a table: 1A2B3C40 gives [#calls_to_score1A2B3C40].
        std::snprintf(name, sizeof name, "[#calls_to_score%X]",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
        const std::string table = name;
        auto statement = sqlrun::NewStatement(connection);
        if (!statement ||
            !sqlrun::Exec(*statement, "CREATE TABLE " + table + " ( [call_id] INT )")) {
            MainLog()->Log("Score - ***ERROR *** Could not create table '%s'.\n", table.c_str());
            Busy(false);
            return false;
        }
        const uint64_t callId = index.GetCallID(m_path);
        if (callId == 0) {
            MainLog()->Log("Score - ***ERROR *** Could not get call ID for file '%s'.\n",
                           m_path.c_str());
            // Dropped here too, because the next report of this session uses the same table name.
            sqlrun::Exec(*statement, "DROP TABLE " + table);
            Busy(false);
            return false;
        }
        if (!sqlrun::Exec(*statement, sqlrun::Fill("INSERT INTO " + table +
                                                       " ([call_id]) VALUES ( '{{call_id}}' )",
                                                   "call_id", std::to_string(callId)))) {
            MainLog()->Log("Score - ***ERROR *** Could not add call to table '%s'.\n",
                           table.c_str());
        } else {
            const list_report::Facts facts{m_hooks.userName ? m_hooks.userName() : std::string(),
                                           document->GetTitle().toStdString(),
                                           document->FieldAccess()};
            const auto result =
                list_report::Build(connection, table, facts, list_report::NewReportFile());
            if (result.connectionString.empty())
                MainLog()->Log("Score - ***ERROR *** Could not add calls to report.\n");
            connectionString = result.connectionString;
        }
        // Build is given the table, so it is dropped only afterwards. The lock ends with this
        // block, before reportReady is emitted.
        sqlrun::Exec(*statement, "DROP TABLE " + table);
    }
    Busy(false);
    const std::string documentPath =
        ".\\|" + connectionString + "|" + GetDataFolder() + "/Reports/Scores.rpt";
    emit reportReady(QString::fromStdString(documentPath),
                     QString::fromStdString(LoadString(304)) + QStringLiteral(": Scores"));
    return true;
}
