#pragma once

#include <functional>
#include <optional>
#include <string>

#include "index/ZelFilterConfig.h"
#include "ui/FolderListPane.h"

// The "Queries" pane: the saved query files (filter files, ".xml") of the "Shortcuts" folder.
// Running one opens a new call list; opening one shows it in the query dialog first.
class ShortcutsPane : public FolderListPane {
    Q_OBJECT
public:
    // Opens a new call list from the filter.
    using RunQuery = std::function<void(const ZelFilterConfig& filter)>;
    // The query dialog on the filter: the filter the user confirmed, or nothing.
    using EditQuery = std::function<std::optional<ZelFilterConfig>(const ZelFilterConfig& filter)>;

    // Lists `root` (made when missing); the default is the data folder's "Shortcuts".
    explicit ShortcutsPane(QWidget* parent = nullptr, Hooks hooks = DefaultHooks(),
                           const std::string& root = {});

    void SetRunQuery(RunQuery run) { m_runQuery = std::move(run); }
    void SetEditQuery(EditQuery edit) { m_editQuery = std::move(edit); }

    // The query's name: the file name without its extension.
    static std::string QueryName(const std::string& path);

protected:
    void OpenItem(const FileInfo& item, bool execute) override;
    void NewItem() override;

private:
    RunQuery m_runQuery;
    EditQuery m_editQuery;
};
