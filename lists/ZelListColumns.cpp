/*
 * Builds the columns of a call list from a fixed table, lays the user's stored layout over them
 * and writes layout and sort back to the settings. DefaultColumns comes first; Load then changes
 * those objects in place and numbers the shown ones, after which Shown can order them. The lists
 * hand on shared pointers, so a width changed through the result of Offered or Shown changes in
 * the full list too. Label text joins everything: built-in field, stored layout entry and stored
 * sort column are all found by it.
 */
#include "lists/ZelListColumns.h"

#include <algorithm>
#include <boost/property_tree/ptree.hpp>
#include <exception>

#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "recording/ZelBuiltInFields.h"
#include "settings/XMLSettings.h"

namespace list_columns {

namespace {

struct ColumnDefault {
    int32_t id;
    int labelId;
    int32_t width;
    bool editable;
    bool visible;
    int32_t alignment;
    const char* sortExpression;
};

// Row order counts twice: it is the order of the full list and, with nothing stored, the order on
// screen. If each label finds its field, Load numbers kEncrypted 0 to kSilenced 3, passes over the
// hidden kDialledNumber and gives kTerminal 4.
constexpr ColumnDefault kColumnTable[] = {
    {kEncrypted, 101, 25, false, true, 0, "[calls].[encrypted]"},
    {kImportant, 113, 25, false, true, 0, "[calls].[important]"},
    {kBookmarks, 118, 25, false, true, 0, "[calls].[bookmarks]"},
    {kSilenced, 359, 25, false, true, 0, "[calls].[silenced]"},
    {kDialledNumber, 106, 100, false, false, 1, "[calls].[dialledid]"},
    {kTerminal, 116, 70, false, true, 1, "[extensions].[name]"},
    {kDirection, 109, 25, false, true, 1, "[calls].[direction]"},
    {kCallerId, 104, 140, false, true, 1, "[calls].[callerid]"},
    {kCallTime, 115, 170, false, true, 1, "[calls].[date_Time]"},
    {kDuration, 110, 60, false, true, 1, "[calls].[duration]"},
    {kRingTime, 112, 60, false, false, 3, "[calls].[ring_duration]"},
    {kFileName, 103, 260, false, false, 1, "[calls].[file_name]"},
    {kComment, 120, 350, true, true, 1, "[calls].[comment]"},
    {kScore, 121, 25, false, true, 0, "[calls].[score]"},
    {kSystem, 117, 60, false, false, 1, "[calls].[system]"},
    {kFullPath, 124, 400, false, true, 1, kFullPathExpression},
    {kFolder, 125, 260, false, true, 1, "[folders].[path]"},
    {kCreated, 126, 120, false, true, 1, "[calls].[file_create_date]"},
    {kModified, 127, 120, false, true, 1, "[calls].[file_modified_date]"},
};

const ZelBuiltInField* BuiltInFieldOf(const std::string& label) {
    const auto& fields = BuiltInCallFields();
    const auto found =
        std::find_if(fields.begin(), fields.end(),
                     [&](const ZelBuiltInField& field) { return field.display == label; });
    return found == fields.end() ? nullptr : &*found;
}

}  // namespace

std::vector<ColumnInfoPtr> DefaultColumns() {
    std::vector<ColumnInfoPtr> columns;
    for (const ColumnDefault& entry : kColumnTable) {
        const std::string label = LoadString(entry.labelId);
        const ZelBuiltInField* field = BuiltInFieldOf(label);
        // Without a field there is no fieldKey, and Offered could not decide whether the user may
        // see the column.
        if (!field)
            continue;
        // viewOrder stays at -1 even for visible columns; the numbering at the end of Load
        // replaces it.
        auto column = std::make_shared<ColumnInfo>();
        column->id = entry.id;
        column->label = label;
        column->width = entry.width;
        column->editable = entry.editable;
        column->visible = entry.visible;
        column->alignment = entry.alignment;
        column->sortExpression = entry.sortExpression;
        column->fieldKey = field->key;
        columns.push_back(column);
    }
    return columns;
}

std::vector<ColumnInfoPtr> Offered(const std::vector<ColumnInfoPtr>& columns,
                                   const ZelFieldAccess& fields) {
    std::vector<ColumnInfoPtr> offered;
    for (const ColumnInfoPtr& column : columns)
        if (fields.Sees(column->fieldKey))
            offered.push_back(column);
    return offered;
}

void Load(const XMLSettings& config, std::vector<ColumnInfoPtr>& columns) {
    struct Stored {
        std::string label;
        int32_t viewOrder;
        bool hidden;
        int32_t width;
    };
    // Entries are collected first and applied only after the whole element was read, so a bad
    // third entry cannot leave the first two applied.
    std::vector<Stored> stored;
    try {
        if (const auto list = config.GetTree().get_child_optional("ListView.Columns")) {
            for (const auto& [name, node] : *list) {
                if (name != "Column")
                    continue;
                // get without a default throws when a child is missing or does not convert, which
                // drops the whole stored layout, not just this entry.
                stored.push_back({node.get<std::string>("Label"), node.get<int32_t>("ViewOrder"),
                                  node.get<bool>("Hidden"), node.get<int32_t>("Width")});
            }
        }
    } catch (const boost::property_tree::ptree_error& error) {
        MainLog()->Log("SonnexView - XML exception '%s' while loading columns configuration.\n",
                       error.what());
        stored.clear();
    } catch (const std::exception& error) {
        MainLog()->Log("SonnexView - Exception '%s' while loading columns configuration.\n",
                       error.what());
        stored.clear();
    } catch (...) {
        MainLog()->Log("SonnexView - Error while loading columns configuration.\n");
        stored.clear();
    }
    // Labels no column has are ignored, and of two entries with the same label the later one wins.
    // Columns without an entry keep their defaults.
    for (const Stored& entry : stored) {
        for (const ColumnInfoPtr& column : columns) {
            if (column->label != entry.label)
                continue;
            column->viewOrder = entry.hidden ? -1 : entry.viewOrder;
            column->visible = !entry.hidden;
            column->width = entry.width;
        }
    }
    // Columns still without a place go after the highest one in use: with places 0, 1 and 4 taken,
    // the next two get 5 and 6. Gaps do no harm, as Shown only compares.
    int32_t next = 0;
    for (const ColumnInfoPtr& column : columns)
        if (column->visible && column->viewOrder >= 0)
            next = std::max(next, column->viewOrder + 1);
    for (const ColumnInfoPtr& column : columns)
        if (column->visible && column->viewOrder < 0)
            column->viewOrder = next++;
}

void Save(XMLSettings& config, const std::vector<ColumnInfoPtr>& columns) {
    XMLSettings::Tree list;
    for (const ColumnInfoPtr& column : columns) {
        XMLSettings::Tree entry;
        entry.put("Label", column->label);
        entry.put("ViewOrder", column->visible ? column->viewOrder : -1);
        entry.put("Hidden", column->visible ? "false" : "true");
        entry.put("Width", column->width);
        // add_child appends, so the equal "Column" keys stand side by side; put_child would
        // overwrite the one before.
        list.add_child("Column", entry);
    }
    // Replaces the stored element whole. Given only the columns from Offered, it would lose the
    // stored layout of those left out.
    config.GetTree().put_child("ListView.Columns", list);
}

std::vector<ColumnInfoPtr> Shown(const std::vector<ColumnInfoPtr>& columns) {
    std::vector<ColumnInfoPtr> shown;
    for (const ColumnInfoPtr& column : columns)
        if (column->visible)
            shown.push_back(column);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a->viewOrder < b->viewOrder; });
    return shown;
}

// With nothing stored the label is string 115, which the table gives to kCallTime, and the order
// is descending. The setting holds "ascending" and Sort the opposite, so LoadSort and SaveSort
// both negate it.
Sort LoadSort(const XMLSettings& config, const std::vector<ColumnInfoPtr>& columns) {
    Sort sort;
    const std::string label = config.GetString("DBView.Sort.<xmlattr>.field", LoadString(115));
    const bool ascending = config.GetBool("DBView.Sort.<xmlattr>.ascending", false);
    for (const ColumnInfoPtr& column : columns) {
        if (column->label == label) {
            sort.column = column;
            sort.descending = !ascending;
            return sort;
        }
    }
    // An unknown label: no sort column, descending.
    return sort;
}

// Without a sort column the stored field name is left as it is and only the direction is written.
void SaveSort(XMLSettings& config, const Sort& sort) {
    if (sort.column)
        config.PutString("DBView.Sort.<xmlattr>.field", sort.column->label);
    config.PutBool("DBView.Sort.<xmlattr>.ascending", !sort.descending);
}

}  // namespace list_columns
