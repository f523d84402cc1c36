#include "ui/OutputList.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <string_view>

#include "core/QmLogger.h"

namespace {

// Leaves out the lines of the statements run while they are not asked for.
class SqlLineFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetSqlShown(bool shown) {
        if (shown == m_sqlShown)
            return;
        m_sqlShown = shown;
        invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (m_sqlShown)
            return true;
        const auto* lines = static_cast<const COutputLines*>(sourceModel());
        if (parent.isValid() || row >= lines->rowCount())
            return true;
        // The rule looks at the start of a line only.
        const QByteArray start = lines->Line(row).left(64).toUtf8();
        return !IsSqlLogLine(
            std::string_view(start.constData(), static_cast<size_t>(start.size())));
    }

private:
    bool m_sqlShown = false;
};

}  // namespace

COutputLines::COutputLines(int maxLines, QObject* parent)
    : QAbstractListModel(parent), m_maxLines(maxLines) {}

// A flat list: rows have no children, so a valid parent gives 0.
int COutputLines::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant COutputLines::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return Line(index.row());
}

void COutputLines::Append(const QStringList& lines) {
    // An empty batch would announce a last row below the first, which Qt does not accept.
    if (lines.isEmpty())
        return;
    // Only the newest lines of a batch longer than the limit are ever seen.
    qsizetype first = 0;
    if (m_maxLines > 0 && lines.size() > m_maxLines)
        first = lines.size() - m_maxLines;
    const int adding = static_cast<int>(lines.size() - first);
    // With a limit of 10 and 8 lines held, a batch of 5 overflows by 3: rows 0 to 2 go and the new
    // lines become rows 5 to 9. A batch of 12 skips its first 2, adds 10 and removes all 8. Since
    // `adding` is at most the limit, the overflow never exceeds the lines held.
    const int overflow =
        m_maxLines > 0 ? std::max(0, static_cast<int>(m_lines.size()) + adding - m_maxLines) : 0;
    if (overflow > 0) {
        beginRemoveRows({}, 0, overflow - 1);
        m_lines.erase(m_lines.begin(), m_lines.begin() + overflow);
        endRemoveRows();
    }
    const int start = static_cast<int>(m_lines.size());
    beginInsertRows({}, start, start + adding - 1);
    for (qsizetype i = first; i < lines.size(); ++i)
        m_lines.push_back(lines[i]);
    endInsertRows();
}

void COutputLines::Replace(const QStringList& lines) {
    beginResetModel();
    m_lines.clear();
    qsizetype first = 0;
    if (m_maxLines > 0 && lines.size() > m_maxLines)
        first = lines.size() - m_maxLines;
    for (qsizetype i = first; i < lines.size(); ++i)
        m_lines.push_back(lines[i]);
    endResetModel();
}

void COutputLines::Clear() {
    Replace({});
}

COutputList::COutputList(int maxLines, QWidget* parent)
    : QListView(parent), m_lines(new COutputLines(maxLines, this)) {
    auto* filter = new SqlLineFilter(this);
    filter->setSourceModel(m_lines);
    filter->SetSqlShown(true);  // until the tab offers the choice
    m_shown = filter;
    setModel(m_shown);
    // Every row one line of one height: the view then lays out ten thousand rows at once.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);

    auto* copy = new QAction(QStringLiteral("&Copy"), this);
    copy->setData(kCopy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        const QString text = SelectedText();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
    });
    auto* clear = new QAction(QStringLiteral("&Clear"), this);
    clear->setData(kClear);
    connect(clear, &QAction::triggered, this, &COutputList::Clear);
    auto* hide = new QAction(QStringLiteral("&Hide"), this);
    hide->setData(kHide);
    connect(hide, &QAction::triggered, this, &COutputList::hideRequested);
    addActions({copy, clear, hide});
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void COutputList::OfferSqlFilter() {
    if (m_showSql)
        return;
    m_showSql = new QAction(QStringLiteral("Show SQL"), this);
    m_showSql->setData(kShowSql);
    m_showSql->setCheckable(true);
    m_showSql->setChecked(false);
    auto* filter = static_cast<SqlLineFilter*>(m_shown);
    connect(m_showSql, &QAction::toggled, this, [this, filter](bool shown) {
        filter->SetSqlShown(shown);
        // The line that was current stays in view when the others come or go.
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    });
    filter->SetSqlShown(false);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addActions({separator, m_showSql});
}

int COutputList::ShownCount() const {
    return m_shown->rowCount();
}

QString COutputList::ShownLine(int row) const {
    return m_shown->index(row, 0).data().toString();
}

void COutputList::AppendLines(const QStringList& lines) {
    m_lines->Append(lines);
}

void COutputList::SetLines(const QStringList& lines) {
    m_lines->Replace(lines);
    scrollToBottom();
}

void COutputList::Clear() {
    m_lines->Clear();
}

QString COutputList::SelectedText() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows)
        lines.push_back(index.data().toString());
    return lines.join(QLatin1Char('\n'));
}
