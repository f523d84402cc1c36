#include "MainFrameCommands.h"

#include <vector>

#include "CommandIds.h"
#include "MainFrame.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"

namespace {

bool LoggedIn() {
    return ZelSecurity::Instance()->CurrentUser() != nullptr;
}

bool Holds(uint32_t right) {
    return ZelSecurity::Instance()->HasRight(right);
}

// Users are given the bookmarks data field under its key "Bookmark"; asking for any other
// name would hide the pane from everyone without full data access.
bool SeesBookmarks() {
    return ZelSecurity::Instance()->HasDataFieldAccess("Bookmark");
}

// Which right lets a user see a pane; panes missing here need a logged-in user only.
struct PaneRule {
    int command;
    int pane;
    std::function<bool()> allowed;
};

// Built on the first call and shared by both functions below, so one new row gives a pane its
// command, its enabling test and its visibility.
const std::vector<PaneRule>& PaneRules() {
    static const std::vector<PaneRule> rules = {
        {Command::ViewFolders, CMainFrame::kFolderTreePane, LoggedIn},
        {Command::ViewQueries, CMainFrame::kQueriesPane, LoggedIn},
        // Without "Listen to calls" the player stays hidden, so it is not offered either.
        {Command::ViewPlayer, CMainFrame::kPlayerPane,
         [] { return Holds(ZelRight::kListenToCalls); }},
        {Command::ViewCallLists, CMainFrame::kCallListsPane,
         [] { return Holds(ZelRight::kListenToCalls); }},
        {Command::ViewBookmarks, CMainFrame::kBookmarksPane, SeesBookmarks},
        {Command::ViewLogs, CMainFrame::kLogPane,
         [] { return Holds(ZelRight::kViewSecurityLogs); }},
        {Command::ViewScoreForms, CMainFrame::kScoreFormsPane,
         [] { return Holds(ZelRight::kScoreCalls); }},
        {Command::ViewScoreCalls, CMainFrame::kScoreCallsPane,
         [] { return Holds(ZelRight::kViewScores); }},
    };
    return rules;
}

}  // namespace

void InstallFrameCommands(CMainFrame& frame, const FrameCommandHooks& hooks) {
    for (const PaneRule& rule : PaneRules()) {
        const int pane = rule.pane;
        frame.SetCommand(
            rule.command, [&frame, pane] { frame.ActivatePane(pane); },
            [&frame, pane, allowed = rule.allowed] { return frame.Pane(pane) && allowed(); });
    }

    const auto offer = [&frame](int command, const std::function<void()>& hook,
                                CMainFrame::Enabler enabled) {
        if (hook)
            frame.SetCommand(command, hook, std::move(enabled));
    };
    offer(Command::FileNew, hooks.fileNew, LoggedIn);
    offer(Command::FileOpen, hooks.fileOpen, LoggedIn);
    offer(Command::LogIn, hooks.logIn, {});
    offer(Command::LogOff, hooks.logOff, LoggedIn);
    offer(Command::Query, hooks.query, LoggedIn);
    offer(Command::EditSettings, hooks.editSettings, [] { return Holds(ZelRight::kEditSettings); });
    offer(Command::ScoreConfiguration, hooks.scoreConfiguration,
          [] { return Holds(ZelRight::kManageScores); });
    offer(Command::ManageUsers, hooks.manageUsers, [] { return Holds(ZelRight::kManageUsers); });
    offer(Command::EncryptionOptions, hooks.encryptionOptions,
          [] { return Holds(ZelRight::kManageEncryption); });
    offer(Command::AppAbout, hooks.about, {});
    offer(Command::HelpFinder, hooks.helpTopics, {});
    if (hooks.hasActiveList)
        offer(Command::WindowNew, hooks.newWindow,
              [allowed = hooks.hasActiveList] { return LoggedIn() && allowed(); });
    // The page set-up holds for whatever is printed next in this session.
    frame.SetCommand(
        Command::FilePrintSetup, [&frame] { frame.RunPageSetup(); }, LoggedIn);
    offer(Command::Play, hooks.play, [&frame] {
        return frame.Pane(CMainFrame::kPlayerPane) && Holds(ZelRight::kListenToCalls);
    });
    frame.UpdateCommands();
}

// Panes without a row in the table are left as they are. With nobody logged in, the LoggedIn rows
// are hidden.
void ApplyRightsToPanes(CMainFrame& frame) {
    for (const PaneRule& rule : PaneRules())
        frame.ShowPane(rule.pane, rule.allowed());
}
