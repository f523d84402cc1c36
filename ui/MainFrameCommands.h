#pragma once

#include <functional>

class CMainFrame;

// What the program does for the main window's commands that reach beyond the window. A command
// whose hook is empty is not offered yet and stays disabled.
struct FrameCommandHooks {
    std::function<void()> fileNew;
    std::function<void()> fileOpen;
    std::function<void()> logIn;
    std::function<void()> logOff;
    std::function<void()> query;
    std::function<void()> editSettings;
    std::function<void()> scoreConfiguration;
    std::function<void()> manageUsers;
    std::function<void()> encryptionOptions;
    std::function<void()> about;
    // The user guide.
    std::function<void()> helpTopics;
    // Another window on the active list; offered while `hasActiveList` holds.
    std::function<void()> newWindow;
    std::function<bool()> hasActiveList;
    // Ctrl+Space: plays or stops the player's call (offered while the player may play).
    std::function<void()> play;
};

// Handlers and enabling rules (the logged-in user's rights, the panes) of the main window's
// own commands.
void InstallFrameCommands(CMainFrame& frame, const FrameCommandHooks& hooks);

// After a login: the panes the user's rights allow are shown, the others hidden.
void ApplyRightsToPanes(CMainFrame& frame);
