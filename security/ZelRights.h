#pragma once

#include <array>
#include <cstdint>

// Rights masks. A user holds a right when every bit of its mask is set, so the composite masks
// make one right imply others ("Manage Scores" holds "Score Calls" and "View Scores").
namespace ZelRight {
inline constexpr uint32_t kListenToCalls = 0x1;
inline constexpr uint32_t kModifyCallFiles = 0x2;
inline constexpr uint32_t kSendByEmail = 0x4;
inline constexpr uint32_t kManageUsers = 0x20008;
inline constexpr uint32_t kAccessEncryptedCalls = 0x10;
inline constexpr uint32_t kManageEncryption = 0x90;
inline constexpr uint32_t kFullDataAccess = 0x20;
inline constexpr uint32_t kManageDataFields = 0x60;
inline constexpr uint32_t kEraseAudio = 0x103;
inline constexpr uint32_t kListenToMaskedPortions = 0x201;
inline constexpr uint32_t kMaskPortions = 0x603;
inline constexpr uint32_t kViewSecurityLogs = 0x800;
inline constexpr uint32_t kManageCallsFolders = 0x61000;
inline constexpr uint32_t kViewScores = 0x2000;
inline constexpr uint32_t kScoreCalls = 0x6000;
inline constexpr uint32_t kManageScores = 0xE000;
inline constexpr uint32_t kEditSettings = 0x10000;
inline constexpr uint32_t kFullFolderAccess = 0x20000;
inline constexpr uint32_t kFullAccess = 0xFFFFFFFF;
inline constexpr uint32_t kBrowseFolders = 0x40000;

// Bits that, when stored, mean the user sees every folder.
inline constexpr uint32_t kImplyFullFolderAccess = 0x1000 | kFullFolderAccess | kBrowseFolders;

inline constexpr bool Holds(uint32_t rights, uint32_t mask) {
    return (rights & mask) == mask;
}

// The rights after a click on an entry of the rights list: a held entry loses all its bits,
// any other gains them.
inline constexpr uint32_t Toggle(uint32_t rights, uint32_t mask) {
    return Holds(rights, mask) ? rights & ~mask : rights | mask;
}
}  // namespace ZelRight

// One entry of the rights list as the users dialog shows it.
struct ZelRightEntry {
    int textId;  // string table
    uint32_t mask;
};

// In display order.
inline constexpr std::array<ZelRightEntry, 20> kZelRightsList = {{
    {201, ZelRight::kListenToCalls},        {141, ZelRight::kModifyCallFiles},
    {142, ZelRight::kSendByEmail},          {143, ZelRight::kManageUsers},
    {144, ZelRight::kAccessEncryptedCalls}, {147, ZelRight::kManageEncryption},
    {145, ZelRight::kFullDataAccess},       {146, ZelRight::kManageDataFields},
    {202, ZelRight::kEraseAudio},           {203, ZelRight::kListenToMaskedPortions},
    {204, ZelRight::kMaskPortions},         {205, ZelRight::kViewSecurityLogs},
    {206, ZelRight::kManageCallsFolders},   {33035, ZelRight::kViewScores},
    {33037, ZelRight::kScoreCalls},         {33036, ZelRight::kManageScores},
    {347, ZelRight::kEditSettings},         {361, ZelRight::kFullFolderAccess},
    {148, ZelRight::kFullAccess},           {363, ZelRight::kBrowseFolders},
}};
