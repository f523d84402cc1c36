#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// A ribbon: an application button with its menu and a quick-access bar on the top row,
// categories as tabs, each holding panels of buttons with the panel's name below them.
class CRibbonBar : public QWidget {
    Q_OBJECT
public:
    class Panel {
    public:
        explicit Panel(QHBoxLayout* buttons) : m_buttons(buttons) {}
        // A large button shows its text under the icon; small ones stack three high.
        QToolButton* AddButton(QAction* action, bool large = false);

    private:
        QHBoxLayout* m_buttons;
        QVBoxLayout* m_column = nullptr;
        int m_inColumn = 0;
    };

    explicit CRibbonBar(QWidget* parent = nullptr);

    void SetApplicationMenu(QMenu* menu);
    void AddQuickAccess(QAction* action);
    void SetHelpButton(QAction* action, QMenu* menu);

    // Returns the category's index.
    int AddCategory(const QString& title);
    Panel AddPanel(int category, const QString& title);

    int CategoryCount() const;
    QString CategoryTitle(int category) const;
    void SetCurrentCategory(int category);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The scrolled page of panels of a category.
    QWidget* Page(int category) const;
    void FitPagesHeight();

    QToolButton* m_applicationButton;
    QHBoxLayout* m_quickAccess;
    QToolButton* m_helpButton;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
};
