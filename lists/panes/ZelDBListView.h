#pragma once

#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>

#include "lists/CSonnexDoc.h"
#include "ui/CallCountSource.h"
#include "ui/CommandTarget.h"

class QLabel;
class QMimeData;
class XMLSettings;
class ZelDBListModel;

// A call-list window: the rows of a list document in a table that pages them from the index,
// sorted by a header click, with the call's comment edited in place and the list's commands in
// its context menu. It owns its document; further windows on the same document share it, and
// the last of them to close takes it along.
class ZelDBListView : public QTableView, public CallCountSource, public CommandTarget {
    Q_OBJECT
public:
    ZelDBListView(CSonnexDoc* document, XMLSettings* config, QWidget* parent = nullptr);
    ~ZelDBListView() override;

    ZelDBListModel* Model() const { return m_model; }
    CSonnexDoc* Document() const { return m_document; }

    // Loads the columns and the sort and orders the list.
    void Setup(const std::string& country, const std::string& dialOutPrefix);

    int TotalCallCount() const override;
    int SelectedCallCount() const override;

    // Runs a list command; false when it is not enabled now.
    bool RunCommand(int command) override;
    bool IsCommandEnabled(int command) const override;

    // Whether the player plays now: Play then stops it, and its menu item says so.
    void SetPlayingQuery(std::function<bool()> playing) { m_playing = std::move(playing); }

    // "Save List As...": asks where to save the list; empty cancels. Tests give their own.
    void SetSaveListChooser(std::function<QString()> chooser) {
        m_saveChooser = std::move(chooser);
    }

    // "Save List As...": asks where and saves; false when cancelled or the list could not be
    // saved (the person is told).
    bool SaveListAs();
    // "Save": to the list's own file when it has one, else as SaveListAs.
    bool SaveList();

    // Puts the selection on the clipboard in the list format and returns the data of a drag
    // of it; null when nothing is selected or the copy failed. The caller owns the data.
    QMimeData* MakeDragData();

    // The header's menu of columns, built fresh for each showing.
    QMenu* CreateHeaderMenu();
    QMenu* CreateItemMenu(int item, int columnId);

signals:
    // The current-call and no-call notices, for the player and the other panes.
    void currentCallChanged(const QString& path);
    void callCleared();
    void playRequested();
    void stopRequested();
    // The list was saved as a saved list at this path.
    void listSaved(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Home and End go to the first and last call, as in a list.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ApplyColumns();
    void UpdateSortArrow();
    void OnHeaderClicked(int section);
    void OnHeaderChanged();
    void OnBusy(bool busy);
    void ShowItemMenu(const QPoint& position);
    // Keeps only the calls that match a text the user asks for.
    void RunSearch();
    void ShowHeaderMenu(const QPoint& position);
    bool CopySelection();

    // Writes the list to the file; false when it could not be saved (the person is told).
    bool SaveListTo(const QString& path);
    // F2: the in-place edit of the current call's comment.
    void EditComment();
    bool AcceptsDrop(const QDropEvent* event) const;

    QPointer<CSonnexDoc> m_document;
    ZelDBListModel* m_model;
    QLabel* m_busy;
    bool m_columnsReady = false;
    std::function<bool()> m_playing;
    std::function<QString()> m_saveChooser;
};
