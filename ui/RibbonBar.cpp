/*
 * Builds a ribbon from QAction objects: a top row, a tab bar and a stack of pages, one page per
 * tab. Callers first add a category, then panels to it by the returned index, then buttons through
 * the returned Panel. Tab and page share that index, and the tab bar's change signal turns the
 * page. The stack has one fixed height for all pages, worked out again whenever the ribbon is
 * shown or resized.
 */
#include "RibbonBar.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Seven small buttons in a row of calls make columns of 3, 3 and 1.
constexpr int kSmallButtonsPerColumn = 3;

// The default action supplies text, icon and enabled state, and a click triggers it. Its data must
// hold the command number, since the object name is built from it. The menu is looked at only
// here, so one given to the action later does not change the popup mode.
QToolButton* MakeButton(QAction* action, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setObjectName(QStringLiteral("RibbonButton%1").arg(action->data().toInt()));
    // A button with a menu of its own (reports, windows) still runs its command when clicked.
    if (action->menu())
        button->setPopupMode(QToolButton::MenuButtonPopup);
    return button;
}

}  // namespace

QToolButton* CRibbonBar::Panel::AddButton(QAction* action, bool large) {
    QWidget* parent = m_buttons->parentWidget();
    QToolButton* button = MakeButton(action, parent);
    if (large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        m_buttons->addWidget(button);
        // Ends the open column, so that a small button added next starts a new one to the right of
        // this large button instead of filling up the column to its left.
        m_column = nullptr;
        return button;
    }
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No column is open in a new panel or after a large button; in the second case m_inColumn
    // still holds an old count, which is reset below.
    if (!m_column || m_inColumn == kSmallButtonsPerColumn) {
        m_column = new QVBoxLayout;
        m_column->setSpacing(0);
        m_column->setAlignment(Qt::AlignTop);
        m_buttons->addLayout(m_column);
        m_inColumn = 0;
    }
    m_column->addWidget(button);
    ++m_inColumn;
    return button;
}

CRibbonBar::CRibbonBar(QWidget* parent)
    : QWidget(parent),
      m_applicationButton(new QToolButton(this)),
      m_quickAccess(new QHBoxLayout),
      m_helpButton(new QToolButton(this)),
      m_tabs(new QTabBar(this)),
      m_pages(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("Ribbon"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    m_applicationButton->setObjectName(QStringLiteral("ApplicationButton"));
    m_applicationButton->setText(tr("Sonnex"));
    m_applicationButton->setPopupMode(QToolButton::InstantPopup);
    m_applicationButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    top->addWidget(m_applicationButton);
    top->addSpacing(8);
    m_quickAccess->setSpacing(0);
    top->addLayout(m_quickAccess);
    top->addStretch(1);
    m_helpButton->setObjectName(QStringLiteral("HelpButton"));
    m_helpButton->setAutoRaise(true);
    m_helpButton->setPopupMode(QToolButton::InstantPopup);
    m_helpButton->hide();
    top->addWidget(m_helpButton);
    layout->addLayout(top);

    m_tabs->setObjectName(QStringLiteral("RibbonCategories"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    layout->addWidget(m_tabs);
    m_pages->setObjectName(QStringLiteral("RibbonPages"));
    layout->addWidget(m_pages);
    // Pages are chosen only through this connection, so tabs and pages must be added in the same
    // order.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
}

// The button does not take ownership of the menu, which has to be kept alive by the caller.
void CRibbonBar::SetApplicationMenu(QMenu* menu) {
    m_applicationButton->setMenu(menu);
}

void CRibbonBar::AddQuickAccess(QAction* action) {
    auto* button = MakeButton(action, this);
    // Replaces the name MakeButton gave, so that the same command can be found separately here and
    // in a panel.
    button->setObjectName(QStringLiteral("QuickAccess%1").arg(action->data().toInt()));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    m_quickAccess->addWidget(button);
}

// Only the tooltip is taken from the action. A click opens the menu at once and does not trigger
// the action. The button stays hidden until this is called.
void CRibbonBar::SetHelpButton(QAction* action, QMenu* menu) {
    // Words rather than the style's help icon, which some themes draw like a close button.
    m_helpButton->setText(tr("Help"));
    m_helpButton->setToolTip(action->toolTip());
    m_helpButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_helpButton->setMenu(menu);
    m_helpButton->show();
}

int CRibbonBar::AddCategory(const QString& title) {
    // On a narrow screen the panels scroll sideways rather than squeeze their buttons' texts.
    auto* scroll = new QScrollArea(m_pages);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QFrame;
    page->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);
    // This stretch must remain the last item of the row, as AddPanel works out its insert
    // positions from it.
    row->addStretch(1);
    scroll->setWidget(page);
    // The page goes in before its tab: adding the first tab makes it current and signals index 0,
    // which should already have a page.
    m_pages->addWidget(scroll);
    return m_tabs->addTab(title);
}

// The cast holds because AddCategory puts nothing but scroll areas into the stack. An index out of
// range gives nullptr.
QWidget* CRibbonBar::Page(int category) const {
    auto* scroll = static_cast<QScrollArea*>(m_pages->widget(category));
    return scroll ? scroll->widget() : nullptr;
}

// Pages 90 and 84 high with a bar of 15 give 90 when both fit the width, and 105 as soon as one of
// them has to scroll.
void CRibbonBar::FitPagesHeight() {
    // As tall as the tallest page, with room for the sideways scroll bar when one shows.
    const int room = layout() ? layout()->contentsRect().width() : width();
    int height = 0;
    bool scrolls = false;
    int bar = 0;
    for (int category = 0; category < m_pages->count(); ++category) {
        auto* scroll = static_cast<QScrollArea*>(m_pages->widget(category));
        height = std::max(height, scroll->widget()->sizeHint().height());
        scrolls = scrolls || scroll->widget()->minimumSizeHint().width() > room;
        bar = scroll->horizontalScrollBar()->sizeHint().height();
    }
    m_pages->setFixedHeight(height + (scrolls ? bar : 0));
}

void CRibbonBar::showEvent(QShowEvent* event) {
    FitPagesHeight();  // the panels have their buttons by now
    QWidget::showEvent(event);
}

void CRibbonBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width decides whether a page scrolls, so the height is fitted again after each resize.
    FitPagesHeight();
}

// The category must be an index returned by AddCategory, as its page is used at once. Keep using
// one Panel object for a panel: the open column is remembered in that object, not in the widgets.
CRibbonBar::Panel CRibbonBar::AddPanel(int category, const QString& title) {
    QWidget* page = Page(category);
    auto* row = static_cast<QHBoxLayout*>(page->layout());

    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("RibbonPanel ") + title);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    column->addLayout(buttons, 1);
    auto* name = new QLabel(title, panel);
    name->setAlignment(Qt::AlignHCenter);
    name->setEnabled(false);  // drawn in the lighter text of a caption
    column->addWidget(name);

    // Panels go before the stretch that keeps them at the left; a line parts them.
    const int at = row->count() - 1;
    // A row holding only the stretch has a count of 1, so the first panel gets no line before it.
    if (at > 0) {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(at, line);
    }
    // The count is read again because a line may just have moved the stretch: a second panel gives
    // panel, line, panel, stretch.
    row->insertWidget(row->count() - 1, panel);
    return Panel(buttons);
}

int CRibbonBar::CategoryCount() const {
    return m_tabs->count();
}

QString CRibbonBar::CategoryTitle(int category) const {
    return m_tabs->tabText(category);
}

// Moving the tab is enough, since its signal turns the page too.
void CRibbonBar::SetCurrentCategory(int category) {
    m_tabs->setCurrentIndex(category);
}
