#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording/ZelBuiltInFields.h"

class XMLSettings;

// The columns a call list knows, shown or not, and the user's choice of them and of the sort.
struct ColumnInfo {
    int32_t id = 0;
    std::string label;
    int32_t width = 100;  // pixels; negative means 100
    bool editable = false;
    bool visible = true;
    int32_t alignment = 1;   // 3 right-aligned, anything else left
    int32_t viewOrder = -1;  // place among the shown columns; -1 hidden
    std::string sortExpression;
    std::string fieldKey;  // the key of the built-in data field of the same label
};
using ColumnInfoPtr = std::shared_ptr<ColumnInfo>;

namespace list_columns {

// Column ids.
enum : int32_t {
    kEncrypted = 0,
    kImportant = 1,
    kBookmarks = 2,
    kSilenced = 3,
    kDialledNumber = 4,
    kTerminal = 5,
    kDirection = 6,
    kCallerId = 7,
    kCallTime = 8,
    kDuration = 9,
    kRingTime = 10,
    kFileName = 11,
    kComment = 12,
    kScore = 13,
    kSystem = 14,
    kFullPath = 15,
    kFolder = 16,
    kCreated = 17,
    kModified = 18,
};

inline constexpr const char* kFullPathExpression = "[folders].[path] || '/' || [calls].[file_name]";

// The column table in its order, labels from the string table; only columns whose label is
// that of a built-in data field.
std::vector<ColumnInfoPtr> DefaultColumns();
// Those of the columns whose field the user may see: the others are not offered at all.
std::vector<ColumnInfoPtr> Offered(const std::vector<ColumnInfoPtr>& columns,
                                   const ZelFieldAccess& fields);

// Merges the stored "ListView.Columns" entries into the columns by label, then numbers the
// shown columns that have no place yet. A stored entry that cannot be read leaves the defaults.
void Load(const XMLSettings& config, std::vector<ColumnInfoPtr>& columns);
// Every known column, shown or hidden, in the list's order.
void Save(XMLSettings& config, const std::vector<ColumnInfoPtr>& columns);

// The shown columns by view order (stable).
std::vector<ColumnInfoPtr> Shown(const std::vector<ColumnInfoPtr>& columns);

struct Sort {
    ColumnInfoPtr column;  // none when the stored label is unknown
    bool descending = true;
};
Sort LoadSort(const XMLSettings& config, const std::vector<ColumnInfoPtr>& columns);
void SaveSort(XMLSettings& config, const Sort& sort);

}  // namespace list_columns
