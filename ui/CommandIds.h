#pragma once

// Command numbers shared by the menus, the documents and the panes.
namespace Command {
inline constexpr int FileNew = 57600;
inline constexpr int FileOpen = 57601;
inline constexpr int AppExit = 57665;
inline constexpr int DirChange = 32789;
inline constexpr int ScanProgress = 32792;
inline constexpr int CallsChanged = 32795;
inline constexpr int DirScanEnd = 32950;
inline constexpr int CacheScanStart = 32951;
inline constexpr int CacheScanEnd = 32952;
inline constexpr int CacheReady = 32953;
}  // namespace Command

// Status bar pane that shows the call counts of the active list.
inline constexpr int kStatusPaneCallCounts = 33004;
