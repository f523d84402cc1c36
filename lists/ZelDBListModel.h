#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lists/ZelListColumns.h"

class CSonnexDoc;
class XMLSettings;
class ODBCRowSet;

// The model of a call-list window: the list's calls in an ordered copy (the view table, row id
// = position from 1), of which only a window of about ten pages is read from the index, and the
// selection, the focused call, the columns and the sort.
//
// Sharing the index connection: temporary tables live in the one connection of the index
// service, so the view table must be built there. Building it for a big list, or ordering it
// again, runs on the list thread (ListJobs) under the connection lock, into a new table, while
// this model keeps answering from the window of rows it already holds in memory. The
// user-interface thread only ever tries the lock for reading rows (a row it cannot read now is
// shown empty and asked for again shortly), so it never waits for a long statement; the switch
// to the new table is one model reset once the job is done.
class ZelDBListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role : int {
        ImageRole = Qt::UserRole + 1,  // image index: -2 none, -1 row not available
        ColumnIdRole,
    };
    enum Image : int {
        kNoImage = -2,
        kRowNotAvailable = -1,
        kIncomingImage = 1,
        kOutgoingImage = 2,
        kImportantImage = 3,
        kBookmarksImage = 5,
        kEncryptedImage = 6,
        kScoreImage = 9,
        kSilencedImage = 10,
        kUnknownDirectionImage = 11,  // the index gives the call no direction
    };

    // The configuration keeps the columns and the sort; it is saved after each change.
    ZelDBListModel(CSonnexDoc* document, XMLSettings* config, QObject* parent = nullptr);
    ~ZelDBListModel() override;

    // "DialingPlan.Country" and "DialingPlan.DialoutPrefix".
    void SetDialingPlan(const std::string& country, const std::string& dialOutPrefix);
    // Loads the columns and the sort, then orders the list (CreateView) and tells that no call
    // is current. The columns are those of the fields the document's user may see.
    void Setup();
    // A column of a field the user may not see: not offered, no text, no sorting by it.
    bool IsHidden(int columnId) const { return m_hidden.count(columnId) > 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edited comment goes through the document into the recording and the index.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Starts ordering the list into a new view table; false when the list has no table. The old
    // rows stay until the new order is ready (viewReady).
    bool CreateView();
    bool IsBusy() const { return m_building; }

    void CacheCalls(int first, int last);
    std::string GetItemText(int item, int columnId) const;
    int GetItemImage(int item, int columnId) const;
    // What a cell's tool tip says: its text, or what its image stands for.
    std::string GetItemToolTip(int item, int columnId) const;
    std::string GetSelection();
    void ClearSelection();
    uint64_t GetCallId(int item) const;
    void SetCurrentItem(int item);
    std::string GetCurrentPath() const;
    int GetFocusedItem() const { return m_focused; }
    int GetSelectedCount() const;
    std::pair<int, int> CachedRange() const { return {m_cachedFirst, m_cachedLast}; }

    QItemSelectionModel* SelectionModel() const { return m_selection; }
    CSonnexDoc* Document() const { return m_document; }
    const std::string& ViewTable() const { return m_viewTable; }
    const std::string& SelectionTable() const { return m_selectionTable; }
    void SetRowsPerPage(int rows);

    // Columns: every one offered, and the shown ones in model order.
    const std::vector<ColumnInfoPtr>& Columns() const { return m_columns; }
    ColumnInfoPtr ShownColumn(int section) const;
    int SectionOf(int columnId) const;
    void ShowColumn(const ColumnInfoPtr& column);
    void HideColumn(const ColumnInfoPtr& column);
    // The header's widths and places of the shown columns, by model section; saved 100 ms after
    // the last change.
    void SetColumnLayout(const std::vector<std::pair<int, int>>& orderAndWidth);
    void FlushConfiguration();

    const list_columns::Sort& GetSort() const { return m_sort; }
    // A header click: the sort column again reverses, another one sorts ascending.
    void SortByColumn(int columnId);
    void SetSort(const ColumnInfoPtr& column, bool descending);
    std::string SortText() const;

signals:
    // A call became current in this list (the current-call notice).
    void currentCallChanged(int item, const QString& path);
    // No call is current in this list (the no-call notice); 0 or -1, or the item that lost focus.
    void callCleared(int item);
    void busyChanged(bool busy);
    void viewReady();
    void scrollToItem(int item);

private:
    struct Shared;
    struct Rows;
    struct BuildResult;

    void OfferColumns();
    void OnDocumentUpdate(int hint);
    void OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void ApplyBuild(const BuildResult& result);
    // Reads the window for the item when the connection is free now; false otherwise.
    bool TryCache(int item) const;
    bool CacheCallsLocked(int first, int last);
    // Puts the row set on the item; false when the row is not available.
    bool SelectRow(int item) const;
    void ForgetCache() const;
    void ScheduleRetry() const;
    void ScheduleSave();
    void SaveColumns();
    // A configuration that cannot be written is logged; the list goes on.
    void SaveConfiguration();
    std::string RowPath(int item) const;
    std::vector<std::pair<int, int>> SelectedRanges() const;

    QPointer<CSonnexDoc> m_document;
    XMLSettings* m_config;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Rows> m_rows;
    QItemSelectionModel* m_selection;
    QTimer m_saveTimer;
    mutable QTimer m_retryTimer;

    std::vector<ColumnInfoPtr> m_columns;
    std::set<int32_t> m_hidden;  // column ids of fields the user may not see
    std::vector<ColumnInfoPtr> m_shown;
    list_columns::Sort m_sort;
    bool m_northAmerican = true;
    std::string m_dialOutPrefix = "89";

    uint32_t m_identity;
    std::string m_viewTable;
    std::string m_rangeView;
    std::string m_selectionTable;
    std::string m_selectionBackup;
    int m_count = 0;
    int m_rowsPerPage = 50;
    mutable int m_cachedFirst = -1;
    mutable int m_cachedLast = -1;
    mutable bool m_blockFetched = false;
    int m_focused = -1;
    bool m_building = false;
    bool m_rebuildPending = false;
};
