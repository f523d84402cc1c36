#pragma once

// Command numbers shared by the menus, the documents and the panes.
namespace Command {
inline constexpr int FileNew = 57600;
inline constexpr int FileOpen = 57601;
inline constexpr int FileClose = 57602;
inline constexpr int FileSave = 57603;
inline constexpr int FileSaveAs = 57604;
inline constexpr int FilePrintSetup = 57606;
inline constexpr int FilePrint = 57607;
inline constexpr int FilePrintDirect = 57608;  // Quick Print
inline constexpr int FilePrintPreview = 57609;
inline constexpr int WindowNew = 57648;
inline constexpr int AppAbout = 57664;
inline constexpr int AppExit = 57665;
inline constexpr int HelpFinder = 57667;  // Help Topics
inline constexpr int WindowManager = 131;
// Panes shown and activated from the ribbon.
inline constexpr int ViewFolders = 32935;
inline constexpr int ViewCallLists = 33005;
inline constexpr int ViewQueries = 32961;
inline constexpr int ViewPlayer = 32810;
inline constexpr int ViewBookmarks = 32816;
inline constexpr int ViewScoreForms = 33051;
inline constexpr int ViewScoreCalls = 33066;
inline constexpr int ViewLogs = 32820;
inline constexpr int ViewReport = 33009;
inline constexpr int LogIn = 32947;
inline constexpr int LogOff = 32948;
inline constexpr int Query = 32960;
inline constexpr int ManageUsers = 32796;
inline constexpr int EncryptionOptions = 32799;
inline constexpr int ScoreConfiguration = 33038;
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

// Status bar panes: messages, and the call counts of the active list.
inline constexpr int kStatusPaneMessages = 33003;
// Status bar pane that shows the call counts of the active list.
inline constexpr int kStatusPaneCallCounts = 33004;
