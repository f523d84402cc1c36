#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/FolderListPane.h"

class ZelDBCache;

// The "Call Lists" pane: the saved call lists (".zll") of the "Lists" folder. Opening one
// makes a call list of its recordings; calls dragged from a list onto one are added to it.
class CallListsPane : public FolderListPane {
    Q_OBJECT
public:
    // Opens the saved list as a call-list document; false when it could not be opened.
    using OpenList = std::function<bool(const QString& path)>;

    // Lists `root` (made when missing); the default is the data folder's "Lists".
    explicit CallListsPane(QWidget* parent = nullptr, Hooks hooks = DefaultHooks(),
                           const std::string& root = {});

    void SetOpenList(OpenList open) { m_openList = std::move(open); }
    // The index whose clipboard table dropped calls come from.
    void SetIndex(std::shared_ptr<ZelDBCache> index) { m_index = std::move(index); }
    // The selected saved lists as files, for dropping on the main window, which opens them.
    QMimeData* MakeDragData() const override;

protected:
    void OpenItem(const FileInfo& item, bool execute) override;
    void NewItem() override;
    bool CanDrop(const QMimeData* data, int row) const override;
    void Drop(const QMimeData* data, int row) override;

private:
    OpenList m_openList;
    std::shared_ptr<ZelDBCache> m_index;
};
