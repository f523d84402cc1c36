#pragma once

#include <QDockWidget>
#include <QString>
#include <functional>
#include <map>

#include "scoring/panes/ScoreCallsSession.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class ZelScoreFormCtrl;

// The score pane: a score form answered for the current call of the active list, call after
// call. The scoring itself is the session's; the pane shows it and turns clicks and keys into
// its commands.
class ScoreCallsPane : public QDockWidget {
    Q_OBJECT
public:
    struct Hooks {
        ScoreCallsSession::Hooks session;
        std::function<QString()> chooseForm;  // the file box; empty: cancelled
    };
    // Message boxes, the wait cursor and the file box over the score forms folder.
    static Hooks DefaultHooks();

    explicit ScoreCallsPane(QWidget* parent = nullptr, Hooks hooks = DefaultHooks());
    ~ScoreCallsPane() override;

    ScoreCallsSession* Session() const { return m_session; }
    ZelScoreFormCtrl* Grid() const { return m_grid; }
    QComboBox* TitleList() const { return m_titles; }
    QString SummaryText() const;
    QPushButton* Button(int command) const;
    QAction* Action(int command) const;
    QMenu* ScoreMenu() const { return m_menu; }

    // Runs a command by number, as the toolbar, the buttons or the menu would.
    void RunCommand(int command);
    void UpdateCommands();

private:
    QAction* AddCommand(int command, const QString& text, const QString& tip);
    QPushButton* AddButton(int command, const QString& text);
    void OnPageChanged();
    void OnStateChanged();
    void FillTitles();

    Hooks m_hooks;
    ScoreCallsSession* m_session;
    ZelScoreFormCtrl* m_grid = nullptr;
    QComboBox* m_titles = nullptr;
    QLabel* m_call = nullptr;
    QLabel* m_summary = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_menu = nullptr;
    std::map<int, QAction*> m_actions;
    std::map<int, QPushButton*> m_buttons;
    bool m_filling = false;
};
