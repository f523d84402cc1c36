#pragma once

#include <QMainWindow>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QMdiArea;

// The main window: documents as tabs of one multiple-document area, commands in the menus.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);

    QMdiArea* MdiArea() const { return m_mdiArea; }
    // File menu entry whose submenu lists the watched folders, filled by the application.
    QMenu* FolderListMenu() const { return m_folderLists; }
    QAction* SettingsAction() const { return m_settings; }

    // Brings the window forward when another copy of the program asks for it.
    void ActivateFromOtherCopy();

    // Passes a command to every pane; panes arrive with their own subsystems.
    void SendCommandToPanes(int command);

    void SetClosing(bool closing) { m_closing = closing; }
    bool IsClosing() const { return m_closing; }

    // "%d calls total, %d calls selected" for the active list, empty otherwise.
    void UpdateCallCountPane();

signals:
    void fileNewRequested();
    void fileOpenRequested();
    void settingsRequested();
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();

    QMdiArea* m_mdiArea;
    QAction* m_settings = nullptr;
    QLabel* m_callCounts;
    QMenu* m_folderLists = nullptr;
    bool m_closing = false;
};
