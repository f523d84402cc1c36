#include "lists/panes/ZelDBListView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "audio/panes/ShowInFileBrowser.h"
#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "lists/CSonnexDoc.h"
#include "lists/ZelDBListModel.h"
#include "lists/ZelFileList.h"
#include "lists/ZelListClipboard.h"
#include "lists/ZelListColumns.h"
#include "lists/dialogs/CSearchDlg.h"
#include "lists/panes/ListIcons.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"
#include "ui/CommandIds.h"

namespace {

class IconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const int image = index.data(ZelDBListModel::ImageRole).toInt();
        if (image >= 0) {
            static QHash<int, QIcon> cache;
            auto at = cache.find(image);
            if (at == cache.end())
                at = cache.insert(image, ListIconSet(image));
            if (!at->isNull()) {
                option->icon = *at;
                option->features |= QStyleOptionViewItem::HasDecoration;
                option->decorationSize = QSize(16, 16);
            }
        }
    }
};

bool HasRight(uint32_t mask) {
    return ZelSecurity::Instance()->HasRight(mask);
}

// The list windows that are open: a document shown in several goes with the last of them.
std::vector<ZelDBListView*>& OpenViews() {
    static std::vector<ZelDBListView*> views;
    return views;
}

}  // namespace

ZelDBListView::ZelDBListView(CSonnexDoc* document, XMLSettings* config, QWidget* parent)
    : QTableView(parent), m_document(document) {
    if (!document->parent())
        document->setParent(this);
    OpenViews().push_back(this);
    m_model = new ZelDBListModel(document, config, this);
    setModel(m_model);
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(m_model->SelectionModel());
    delete own;

    setItemDelegate(new IconDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Selections are dragged out as copies in the list format, and such drops are pasted.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setToolTip(QStringLiteral(
        "Click a column to order the list by it (Ctrl+Shift+O: the current cell's)"));

    m_busy = new QLabel(QStringLiteral("Sorting calls..."), viewport());
    m_busy->setAutoFillBackground(true);
    m_busy->setMargin(6);
    m_busy->hide();

    connect(header, &QHeaderView::sectionClicked, this, &ZelDBListView::OnHeaderClicked);
    connect(header, &QHeaderView::sectionResized, this, &ZelDBListView::OnHeaderChanged);
    connect(header, &QHeaderView::sectionMoved, this, &ZelDBListView::OnHeaderChanged);
    connect(header, &QHeaderView::customContextMenuRequested, this, &ZelDBListView::ShowHeaderMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ZelDBListView::ShowItemMenu);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (m_model->flags(index) & Qt::ItemIsEditable)
            edit(index);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_model->flags(index) & Qt::ItemIsEditable)
            return;
        m_model->SetCurrentItem(index.row());
        emit playRequested();
    });
    connect(m_model, &ZelDBListModel::busyChanged, this, &ZelDBListView::OnBusy);
    connect(m_model, &ZelDBListModel::scrollToItem, this,
            [this](int item) { scrollTo(m_model->index(item, 0)); });
    connect(m_model, &ZelDBListModel::currentCallChanged, this,
            [this](int, const QString& path) { emit currentCallChanged(path); });
    connect(m_model, &ZelDBListModel::callCleared, this, [this](int) { emit callCleared(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { ApplyColumns(); });
    connect(m_model, &QAbstractItemModel::columnsInserted, this, [this] { ApplyColumns(); });
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, [this] { ApplyColumns(); });
    // Queued: the box waits until the build's own notices are through. A list built before its
    // window was made (a saved list) is told once the window is there.
    const auto tellFailure = [this] {
        QMessageBox::warning(this, QStringLiteral("Sonnex"),
                             QStringLiteral("The calls could not be listed: the query failed. "
                                            "The Logs pane says why."));
    };
    connect(document, &CSonnexDoc::buildFailed, this, tellFailure, Qt::QueuedConnection);
    if (document->BuildFailed())
        QMetaObject::invokeMethod(this, tellFailure, Qt::QueuedConnection);
}

ZelDBListView::~ZelDBListView() {
    m_model->FlushConfiguration();
    std::vector<ZelDBListView*>& views = OpenViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    if (!m_document || m_document->parent() != this)
        return;
    for (ZelDBListView* other : views) {
        if (other->m_document == m_document) {
            m_document->setParent(other);
            break;
        }
    }
}

void ZelDBListView::Setup(const std::string& country, const std::string& dialOutPrefix) {
    // The dialling plan goes in first, so that it is in place when the model sets itself up.
    m_model->SetDialingPlan(country, dialOutPrefix);
    m_model->Setup();
    ApplyColumns();
}

// Brings the header in line with the model. Moving and resizing sections sends the same signals as
// the user's dragging, so m_columnsReady is off meanwhile; otherwise OnHeaderChanged would write a
// half-applied layout back to the model.
void ZelDBListView::ApplyColumns() {
    m_columnsReady = false;
    QHeaderView* header = horizontalHeader();
    // Model sections are kept in view order when loaded; a moved section keeps its place.
    std::vector<std::pair<int, int>> order;
    // Each pair is view order and section, and the lower section wins a tie. View orders 2, 0, 1
    // of sections 0, 1, 2 give the sections 1, 2, 0 from left to right.
    for (int section = 0; section < m_model->columnCount(); ++section)
        order.emplace_back(m_model->ShownColumn(section)->viewOrder, section);
    std::stable_sort(order.begin(), order.end());
    // Works from left to right, so the places already passed are final. The current place is
    // looked up anew each time because a move shifts other sections. To get 1, 2, 0 from 0, 1, 2,
    // section 1 moves to place 0, giving 1, 0, 2; then section 2 moves to place 1, giving 1, 2, 0;
    // the last step moves nothing.
    for (int visual = 0; visual < static_cast<int>(order.size()); ++visual) {
        const int section = order[static_cast<size_t>(visual)].second;
        const int current = header->visualIndex(section);
        if (current != visual)
            header->moveSection(current, visual);
        const int width = m_model->ShownColumn(section)->width;
        // A negative width falls back to 100 pixels, while 0 is passed on as it is.
        header->resizeSection(section, width < 0 ? 100 : width);
    }
    UpdateSortArrow();
    m_columnsReady = true;
}

void ZelDBListView::UpdateSortArrow() {
    const auto& sort = m_model->GetSort();
    // Without a sort column the section is -1, for which Qt shows no arrow.
    const int section = sort.column ? m_model->SectionOf(sort.column->id) : -1;
    // Qt draws an ascending order as a downward arrow; the list shows the up arrow for
    // ascending and the down arrow for descending.
    horizontalHeader()->setSortIndicator(
        section, sort.descending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ZelDBListView::OnHeaderClicked(int section) {
    const ColumnInfoPtr column = m_model->ShownColumn(section);
    if (!column)
        return;
    // The model settles the direction, so the arrow is then read back from it instead of being
    // worked out here. OnBusy sets it once more when the work is over.
    m_model->SortByColumn(column->id);
    UpdateSortArrow();
}

// Carries the user's moving and resizing of columns to the model. Entry i belongs to section i and
// holds its visual place and width: two swapped columns of widths 80 and 120 give (1, 80) and (0,
// 120).
void ZelDBListView::OnHeaderChanged() {
    if (!m_columnsReady)
        return;
    std::vector<std::pair<int, int>> layout;
    for (int section = 0; section < m_model->columnCount(); ++section)
        layout.emplace_back(horizontalHeader()->visualIndex(section),
                            horizontalHeader()->sectionSize(section));
    m_model->SetColumnLayout(layout);
}

void ZelDBListView::OnBusy(bool busy) {
    m_busy->setVisible(busy);
    if (busy) {
        // The label must have its size before it is centred, since its width enters the
        // calculation.
        m_busy->adjustSize();
        m_busy->move((viewport()->width() - m_busy->width()) / 2, 8);
        m_busy->raise();
        viewport()->setCursor(Qt::BusyCursor);
    } else {
        viewport()->unsetCursor();
        // The sort may have changed while the model was busy, so the arrow is set again.
        UpdateSortArrow();
    }
}

int ZelDBListView::TotalCallCount() const {
    return m_document ? m_document->GetCallCount() : 0;
}

int ZelDBListView::SelectedCallCount() const {
    return m_model->GetSelectedCount();
}

void ZelDBListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Only whole rows count: a height of 205 with rows of 20 gives 10. The two lower limits of 1
    // prevent a division by zero and a page without rows.
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    m_model->SetRowsPerPage(std::max(viewport()->height() / rowHeight, 1));
}

// Sends the current call again when this list gets the focus, so that listeners switch to it.
// Without a focused row nothing is sent.
void ZelDBListView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    const int item = m_model->GetFocusedItem();
    if (item >= 0)
        emit currentCallChanged(QString::fromStdString(m_model->GetCurrentPath()));
}

bool ZelDBListView::IsCommandEnabled(int command) const {
    const bool selected = m_model->GetSelectedCount() > 0;
    const bool focused = m_model->GetFocusedItem() >= 0;
    const bool busy = m_model->IsBusy();
    switch (command) {
        case Command::EditClear:
        case Command::EditCopy:
        case Command::EditCut:
        case Command::Crop:
        case Command::MailTo:
            return selected && !busy;
        case Command::MarkImportant:
        case Command::MarkNotImportant:
            return selected && !busy && CSonnexDoc::MayModify();
        case Command::EditPaste:
            return !busy && m_document && !m_document->IsBuilding() &&
                   list_clipboard::ClipboardHasListFormat();
        case Command::FileSave:
        case Command::FileSaveAs:
            return !busy && m_document && !m_document->GetListTable().empty();
        case Command::SelectAll:
        case Command::Search:
            return m_model->rowCount() > 0;
        case Command::Play:
            return focused && HasRight(ZelRight::kListenToCalls);
        case Command::OpenContainingFolder:
            return focused && HasRight(ZelRight::kBrowseFolders);
        case Command::ConvertToWav:
            return selected && !busy && HasRight(ZelRight::kListenToCalls);
        case Command::Refresh:
            return true;
        default:
            return command >= Command::ReportFirst && command <= Command::ReportLast;
    }
}

bool ZelDBListView::RunCommand(int command) {
    if (!IsCommandEnabled(command) || !m_document)
        return false;
    switch (command) {
        case Command::EditClear:
            m_document->Remove(m_model->GetSelection());
            m_model->ClearSelection();
            emit callCleared();
            break;
        case Command::EditCopy:
            CopySelection();
            break;
        case Command::EditCut:
            // Only calls that are safely on the clipboard leave the list.
            if (CopySelection()) {
                m_document->Remove(m_model->GetSelection());
                m_model->ClearSelection();
                emit callCleared();
            }
            break;
        case Command::EditPaste:
            m_document->Paste();
            break;
        case Command::FileSave:
            SaveList();
            break;
        case Command::FileSaveAs:
            SaveListAs();
            break;
        case Command::Crop:
            m_document->Crop(m_model->GetSelection());
            connect(
                m_model, &ZelDBListModel::viewReady, this, [this] { selectAll(); },
                Qt::SingleShotConnection);
            break;
        case Command::SelectAll:
            selectAll();
            break;
        case Command::Play:
            if (m_playing && m_playing())
                emit stopRequested();
            else
                emit playRequested();
            break;
        case Command::OpenContainingFolder:
            ShowInFileBrowser(QString::fromStdString(m_model->GetCurrentPath()));
            break;
        case Command::MarkImportant:
        case Command::MarkNotImportant:
            m_document->MarkImportant(m_model->GetSelection(), command == Command::MarkImportant);
            break;
        case Command::MailTo:
            if (HasRight(ZelRight::kSendByEmail))
                m_document->ExportToEmail(m_model->GetSelection());
            break;
        case Command::ConvertToWav:
            m_document->ExportToWav(m_model->GetSelection());
            break;
        case Command::Refresh:
            m_document->Refresh();
            break;
        case Command::Search:
            RunSearch();
            break;
        default:
            if (command < Command::ReportFirst || command > Command::ReportLast)
                return false;
            m_document->OpenReport(command - Command::ReportFirst);
            break;
    }
    return true;
}

void ZelDBListView::EditComment() {
    const int section = m_model->SectionOf(list_columns::kComment);
    const int row =
        m_model->GetFocusedItem() >= 0 ? m_model->GetFocusedItem() : currentIndex().row();
    if (section < 0 || row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex cell = m_model->index(row, section);
    // Editable only for those who may change calls: the comment is written into the recording.
    if (!(m_model->flags(cell) & Qt::ItemIsEditable))
        return;
    scrollTo(cell);
    edit(cell);
}

// Narrows the list to the calls that match. The result has the same string form as a selection, so
// it can be counted and passed to Crop; if it is empty or counts no calls, the list stays as it is
// and a message says so.
void ZelDBListView::RunSearch() {
    CSearchDlg dialog(this);
    // Blank text is treated like Cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.Text().trimmed().isEmpty() || !m_document)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string result = m_document->Search(dialog.Mode(), dialog.Text().toStdString());
    const bool found = !result.empty() && m_document->GetCount(result) > 0;
    if (found) {
        m_document->Crop(result);
        // Override cursors are stacked, so each path restores once. On the other path it happens
        // before the message box, which would otherwise show the wait cursor.
        QApplication::restoreOverrideCursor();
        return;
    }
    QApplication::restoreOverrideCursor();
    QMessageBox::information(this, QStringLiteral("Sonnex"),
                             QString::fromStdString(LoadString(308)));
}

void ZelDBListView::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers() & Qt::ControlModifier;
    int command = 0;
    if (event->key() == Qt::Key_Delete)
        command = Command::EditClear;
    else if (event->key() == Qt::Key_F5)
        command = Command::Refresh;
    else if (event->key() == Qt::Key_F3 || (control && event->key() == Qt::Key_F))
        command = Command::Search;
    else if (control && event->key() == Qt::Key_Space)
        command = Command::Play;
    else if (control && event->key() == Qt::Key_C)
        command = Command::EditCopy;
    else if (control && event->key() == Qt::Key_X)
        command = Command::EditCut;
    else if (control && event->key() == Qt::Key_V)
        command = Command::EditPaste;
    else if (control && !(event->modifiers() & Qt::ShiftModifier) && event->key() == Qt::Key_S)
        command = Command::FileSave;  // Ctrl+Shift+S belongs to the score pane
    if (event->key() == Qt::Key_F2 && !control) {
        EditComment();
        event->accept();
        return;
    }
    // Ctrl+Shift+O orders by the current cell's column, as a click on its header does.
    if (control && (event->modifiers() & Qt::ShiftModifier) && event->key() == Qt::Key_O) {
        if (currentIndex().isValid())
            OnHeaderClicked(currentIndex().column());
        event->accept();
        return;
    }
    if (command != 0) {
        RunCommand(command);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Home and End go to the first and last row, where QTableView would move within the row. The
// column is kept; without a current cell it is -1 and becomes 0.
QModelIndex ZelDBListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int column = std::max(currentIndex().column(), 0);
    if (action == MoveHome && m_model->rowCount() > 0)
        return m_model->index(0, column);
    if (action == MoveEnd && m_model->rowCount() > 0)
        return m_model->index(m_model->rowCount() - 1, column);
    return QTableView::moveCursor(action, modifiers);
}

// Lists hidden columns too, so they can be brought back. The menu belongs to the view, and the
// caller decides when it is deleted.
QMenu* ZelDBListView::CreateHeaderMenu() {
    auto* menu = new QMenu(this);
    const auto& columns = m_model->Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfoPtr column = columns[i];
        QAction* action = menu->addAction(QString::fromStdString(column->label));
        action->setCheckable(true);
        action->setChecked(column->visible);
        action->setData(Command::ColumnToggleBase + static_cast<int>(i));
        // Visibility is read when the entry is chosen, not when the menu is built, so it reverses
        // the state of that moment.
        connect(action, &QAction::triggered, this, [this, column] {
            if (column->visible)
                m_model->HideColumn(column);
            else
                m_model->ShowColumn(column);
        });
    }
    return menu;
}

void ZelDBListView::ShowHeaderMenu(const QPoint& position) {
    QMenu* menu = CreateHeaderMenu();
    // popup() returns at once, so the menu must outlive this function and deletes itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(horizontalHeader()->viewport()->mapToGlobal(position));
}

// Each entry carries its command id as data and leads to RunCommand. The enabled state is taken
// once, while the menu is built. The key after a tab is only text; keyPressEvent does the work.
QMenu* ZelDBListView::CreateItemMenu(int item, int columnId) {
    auto* menu = new QMenu(this);
    auto add = [&](int command, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        action->setEnabled(IsCommandEnabled(command));
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    };
    // In this column the menu starts with one entry that reverses the state shown by the row's
    // icon. For other columns both entries come further down, because no single state was clicked
    // on.
    if (columnId == list_columns::kImportant) {
        const bool important =
            m_model->GetItemImage(item, columnId) == ZelDBListModel::kImportantImage;
        add(important ? Command::MarkNotImportant : Command::MarkImportant,
            important ? QStringLiteral("Mark as not Important")
                      : QStringLiteral("Mark as Important"));
        menu->addSeparator();
    }
    // String 188 is used during playing and 187 otherwise, in step with what Play does in
    // RunCommand.
    add(Command::Play, QString::fromStdString(LoadString(m_playing && m_playing() ? 188 : 187)));
    add(Command::OpenContainingFolder, QStringLiteral("Open Containing Folder"));
    menu->addSeparator();
    add(Command::EditCut, QStringLiteral("Cut\tCtrl+X"));
    add(Command::EditCopy, QStringLiteral("Copy\tCtrl+C"));
    add(Command::EditPaste, QStringLiteral("Paste\tCtrl+V"));
    add(Command::EditClear, QStringLiteral("Remove\tDel"));
    add(Command::Crop, QStringLiteral("Crop"));
    add(Command::SelectAll, QStringLiteral("Select All\tCtrl+A"));
    add(Command::FileSaveAs, QStringLiteral("Save List As..."));
    menu->addSeparator();
    if (columnId != list_columns::kImportant) {
        add(Command::MarkImportant, QStringLiteral("Mark as Important"));
        add(Command::MarkNotImportant, QStringLiteral("Mark as not Important"));
    }
    add(Command::MailTo, QStringLiteral("Mail to..."));
    add(Command::ConvertToWav, QStringLiteral("Convert to .wav..."));
    const std::vector<std::string> reports = CSonnexDoc::GetReportList();
    if (!reports.empty()) {
        QMenu* submenu = menu->addMenu(QStringLiteral("Reports"));
        // Reports beyond the id range are left out, as their ids would run into other commands.
        // ReportLast itself is usable: a range from 100 to 109 would take ten reports.
        for (size_t i = 0; i < reports.size() && i <= Command::ReportLast - Command::ReportFirst;
             ++i) {
            const int command = Command::ReportFirst + static_cast<int>(i);
            QAction* action = submenu->addAction(
                QFileInfo(QString::fromStdString(reports[i])).completeBaseName());
            action->setData(command);
            connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        }
    }
    menu->addSeparator();
    add(Command::Search, QStringLiteral("Search\tCtrl+F"));
    add(Command::Refresh, QStringLiteral("Refresh\tF5"));
    return menu;
}

void ZelDBListView::ShowItemMenu(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    // A right click on a selected row keeps the selection, so the commands apply to all of it. On
    // another row that row becomes current first.
    if (!m_model->SelectionModel()->isRowSelected(index.row(), {}))
        m_model->SetCurrentItem(index.row());
    // A row that cannot be read gets no menu.
    if (m_model->GetCallId(index.row()) == 0)
        return;
    QMenu* menu = CreateItemMenu(index.row(), index.data(ZelDBListModel::ColumnIdRole).toInt());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(position));
}

// False when there is nothing to copy or copying failed. Cut depends on this result before it
// removes calls.
bool ZelDBListView::CopySelection() {
    const std::string selection = m_model->GetSelection();
    if (selection.empty() || !m_document)
        return false;
    return list_clipboard::CopyToClipboard(m_document->Index(), selection).has_value();
}

// Gives the selected calls in list format, or null when there are none, in which case startDrag
// begins no drag. The caller takes over the returned object.
QMimeData* ZelDBListView::MakeDragData() {
    if (!m_document)
        return nullptr;
    const std::string selection = m_model->GetSelection();
    // A selection string can be non-empty and still match no calls, so the calls are counted as
    // well.
    if (selection.empty() || m_document->GetCount(selection) == 0)
        return nullptr;
    const auto block = list_clipboard::CopyToClipboard(m_document->Index(), selection);
    if (!block)
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(list_clipboard::MimeType(), *block);
    return mime;
}

// Replaces the base class's drag, which would offer the model's own data. Only copying is offered,
// whatever actions were passed in, so the calls stay in this list.
void ZelDBListView::startDrag(Qt::DropActions) {
    QMimeData* mime = MakeDragData();
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// Asked on enter, on every move and on the drop itself, because the model may become busy while
// the drag is under way.
bool ZelDBListView::AcceptsDrop(const QDropEvent* event) const {
    // A list dropped on itself would gain nothing.
    return m_document && event->source() != this && (event->possibleActions() & Qt::CopyAction) &&
           list_clipboard::HasListFormat(event->mimeData()) && !m_model->IsBusy() &&
           !m_document->IsBuilding();
}

void ZelDBListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!AcceptsDrop(event)) {
        event->ignore();
        return;
    }
    // The source may propose moving; setting the action makes it a copy before the event is
    // accepted.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ZelDBListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!AcceptsDrop(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ZelDBListView::dropEvent(QDropEvent* event) {
    if (!AcceptsDrop(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    MainLog()->Log("ZelList - Pasting from clipboard...\n");
    // The dropped data first becomes a table in the document's index, and the document then pastes
    // from that table.
    m_document->PasteTable(list_clipboard::ReadListData(m_document->Index(), event->mimeData()));
}

bool ZelDBListView::SaveListAs() {
    if (!m_document)
        return false;
    QString path;
    if (m_saveChooser) {
        path = m_saveChooser();
    } else {
        const std::string folder = GetDataFolder() + "/Lists";
        CreateFolderChain(folder);
        const QString start = QString::fromStdString(folder) + QLatin1Char('/') +
                              QString(m_document->GetTitle()).replace(QLatin1Char('/'), '-') +
                              QString::fromLatin1(kFileListExtension);
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Save List As"), start,
                                            QStringLiteral("Call Lists (*.zll)"));
    }
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QString::fromLatin1(kFileListExtension), Qt::CaseInsensitive))
        path += QString::fromLatin1(kFileListExtension);
    return SaveListTo(path);
}

bool ZelDBListView::SaveList() {
    // A list saved before goes back to its file; a new one asks where, as Save As.
    if (!m_document || m_document->SavedPath().empty())
        return SaveListAs();
    return SaveListTo(QString::fromStdString(m_document->SavedPath()));
}

bool ZelDBListView::SaveListTo(const QString& path) {
    if (!m_document)
        return false;
    if (!m_document->SaveList(path.toStdString())) {
        QMessageBox::warning(this, QString(),
                             QStringLiteral("The call list could not be saved to '%1'.").arg(path));
        return false;
    }
    emit listSaved(path);
    return true;
}
