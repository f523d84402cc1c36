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
inline constexpr int EditSettings = 32995;
// Commands of a call list.
inline constexpr int EditClear = 57632;  // Remove
inline constexpr int EditCopy = 57634;
inline constexpr int EditCut = 57635;
inline constexpr int EditPaste = 57637;
inline constexpr int Crop = 32885;
inline constexpr int SelectAll = 32829;
inline constexpr int Play = 32807;
inline constexpr int Stop = 32809;
inline constexpr int OpenContainingFolder = 32883;
inline constexpr int MarkImportant = 32932;
inline constexpr int MarkNotImportant = 32934;
inline constexpr int MailTo = 32996;
inline constexpr int ConvertToWav = 32998;
inline constexpr int Refresh = 33006;
inline constexpr int Search = 32956;
// "Report 1" to "Report 10": the entries of the report list, in order.
inline constexpr int ReportFirst = 33091;
inline constexpr int ReportLast = 33100;
// The header menu's entries: this plus the column's index.
inline constexpr int ColumnToggleBase = 35000;
}  // namespace Command

// Status bar pane that shows the call counts of the active list.
inline constexpr int kStatusPaneCallCounts = 33004;
