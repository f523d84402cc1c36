/*
 * Builds the dock in which calls are scored and ties its widgets to a ScoreCallsSession, which
 * holds the state. Tool bar, menu, keys and buttons share integer commands that all end in
 * RunCommand, and the session's IsEnabled decides both what may run and what is shown enabled. In
 * the other direction the session's signals redraw the pane: a changed page gives the grid a new
 * form and then does the same refresh as a changed state. The hooks supply the boxes shown to the
 * user and are handed to the session when it is made.
 */
#include "ScoreCallsPane.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/StringTable.h"
#include "scoring/ZelScoreFormFile.h"
#include "scoring/panes/ZelScoreFormCtrl.h"

namespace {

constexpr int kIdsPrevious = 326;
constexpr int kIdsSkip = 327;
constexpr int kIdsSaveNext = 328;
constexpr int kIdsScoreCalls = 329;
constexpr int kIdsFormFilter = 330;

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

// "Name (*.a)|*.a|Other (*.*)|*.*|" as a file box's filter list.
QString FileBoxFilter(const QString& pairs) {
    // The names already carry their patterns in brackets, which is what Qt reads, so the separate
    // patterns are dropped. "Forms (*.Form)|*.Form|All Files (*.*)|*.*|" splits into four parts,
    // the empty one after the last bar being skipped, and gives "Forms (*.Form);;All Files (*.*)".
    const QStringList parts = pairs.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList names;
    // A last name without a pattern after it is left out.
    for (int at = 0; at + 1 < parts.size(); at += 2)
        names << parts[at];
    return names.join(QStringLiteral(";;"));
}

// The pane's commands never fold away behind the tool bar's extension: the dock keeps room for
// all of them.
class WholeToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

// Starts from the session's own defaults and replaces the hooks that need a user interface. No
// pane exists at this point, so the boxes take the active window as parent.
ScoreCallsPane::Hooks ScoreCallsPane::DefaultHooks() {
    Hooks hooks;
    hooks.session = ScoreCallsSession::DefaultHooks();
    hooks.session.showError = [](const std::string& text) {
        QMessageBox::warning(QApplication::activeWindow(), QString(), QString::fromStdString(text));
    };
    hooks.session.askSave = [](const std::string& question) {
        // Enter means Yes. Escape or closing the box counts as Cancel and so reaches the last
        // return, never discarding a score by accident.
        const auto answer = QMessageBox::question(
            QApplication::activeWindow(), QString(), QString::fromStdString(question),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Yes)
            return ScoreCallsSession::Choice::Save;
        if (answer == QMessageBox::No)
            return ScoreCallsSession::Choice::Discard;
        return ScoreCallsSession::Choice::Cancel;
    };
    // Qt keeps override cursors on a stack, so each busy(true) needs its own busy(false), or the
    // wait cursor stays.
    hooks.session.busy = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    hooks.chooseForm = [] {
        QFileDialog dialog(QApplication::activeWindow(), QString(),
                           QString::fromStdString(zelscore::GetScoreFormsFolder()),
                           FileBoxFilter(Text(kIdsFormFilter)));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("Form"));
        // An empty path stands for a cancelled box; RunCommand then opens nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    return hooks;
}

ScoreCallsPane::ScoreCallsPane(QWidget* parent, Hooks hooks)
    : QDockWidget(Text(kIdsScoreCalls), parent), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("ScoreCallsPane"));
    // Uses m_hooks because the parameter has already been moved from. The pane is the session's
    // parent and deletes it.
    m_session = new ScoreCallsSession(m_hooks.session, this);

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    m_toolBar = new WholeToolBar(body);
    m_toolBar->addAction(AddCommand(ScoreCallsSession::kOpenForm, QStringLiteral("Open Form..."),
                                    QStringLiteral("Select a form for scoring calls.")));
    m_toolBar->addAction(AddCommand(ScoreCallsSession::kResetForm, QStringLiteral("Reset Form"),
                                    QStringLiteral("Clear the form.")));
    m_toolBar->addAction(AddCommand(ScoreCallsSession::kSave, QStringLiteral("Save"),
                                    QStringLiteral("Save this score.")));
    m_toolBar->addAction(AddCommand(ScoreCallsSession::kPrint, QStringLiteral("Print..."),
                                    QStringLiteral("A report of this call's scores.")));
    layout->addWidget(m_toolBar);

    auto* top = new QHBoxLayout;
    m_titles = new QComboBox(body);
    m_titles->setObjectName(QStringLiteral("ScoreTitles"));
    m_titles->setMinimumContentsLength(16);
    m_call = new QLabel(body);
    m_call->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(m_titles);
    top->addWidget(m_call, 1);
    layout->addLayout(top);

    m_grid = new ZelScoreFormCtrl(body);
    layout->addWidget(m_grid, 1);
    m_summary = new QLabel(body);
    layout->addWidget(m_summary);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Alt with the marked letter presses a button.
    buttons->addWidget(
        AddButton(ScoreCallsSession::kPreviousCall, QStringLiteral("&") + Text(kIdsPrevious)));
    buttons->addWidget(AddButton(ScoreCallsSession::kSkip, QStringLiteral("&") + Text(kIdsSkip)));
    // The mark goes before "Next" instead of at the front, which makes N the Alt key. A text
    // without that exact word passes through unchanged.
    buttons->addWidget(
        AddButton(ScoreCallsSession::kNextCall,
                  Text(kIdsSaveNext).replace(QStringLiteral("Next"), QStringLiteral("&Next"))));
    layout->addLayout(buttons);
    setWidget(body);

    // Also as window-wide keys, so that a reviewer can stay in the list.
    AddCommand(ScoreCallsSession::kPreviousCall, Text(kIdsPrevious),
               QStringLiteral("Go back to the previous call in the list."))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    // Has neither key nor tip, but must be added: the menu below fetches it through Action, which
    // gives null for an unknown command.
    AddCommand(ScoreCallsSession::kSkip, Text(kIdsSkip), QString());
    AddCommand(ScoreCallsSession::kNextCall, Text(kIdsSaveNext),
               QStringLiteral("Select the next call in the list."))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    Action(ScoreCallsSession::kSave)->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    Action(ScoreCallsSession::kOpenForm)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    // The tool tips name the keys.
    for (int command : {ScoreCallsSession::kOpenForm, ScoreCallsSession::kSave,
                        ScoreCallsSession::kPreviousCall, ScoreCallsSession::kNextCall}) {
        // Runs after the keys are set, since it reads them back. Save becomes "Save this score.
        // (Ctrl+Shift+S)" where the platform writes keys that way.
        QAction* action = Action(command);
        const QString tip = action->toolTip().isEmpty() ? action->text() : action->toolTip();
        action->setToolTip(tip + QStringLiteral(" (") +
                           action->shortcut().toString(QKeySequence::NativeText) +
                           QLatin1Char(')'));
    }
    setFocusProxy(m_grid);  // the pane brought forward by the keyboard answers in its grid

    m_menu = new QMenu(QStringLiteral("&Scoring"), this);
    // The dock's own show and hide action. It is not in m_actions, so UpdateCommands never
    // disables it and the pane can be brought back whatever the session's state.
    QAction* show = toggleViewAction();
    show->setText(Text(kIdsScoreCalls));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    m_menu->addAction(show);
    m_menu->addSeparator();
    for (int command :
         {ScoreCallsSession::kOpenForm, ScoreCallsSession::kResetForm, ScoreCallsSession::kSave,
          ScoreCallsSession::kPrint, ScoreCallsSession::kPreviousCall, ScoreCallsSession::kSkip,
          ScoreCallsSession::kNextCall})
        m_menu->addAction(Action(command));
    for (auto& [command, action] : m_actions)
        action->setShortcutContext(Qt::WindowShortcut);

    connect(m_grid, &ZelScoreFormCtrl::answerRequested, this,
            [this](int row, int answer) { m_session->SetAnswer(row, answer); });
    // This signal comes from a user's choice, not from setCurrentIndex; m_filling also shuts out
    // anything arriving while the list is rebuilt.
    connect(m_titles, &QComboBox::activated, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        // The box already shows the new title when the session refuses it, so refilling puts the
        // session's selected title back.
        if (!m_session->SelectTitle(m_titles->itemText(index).toStdString()))
            FillTitles();
    });
    connect(m_session, &ScoreCallsSession::pageChanged, this, &ScoreCallsPane::OnPageChanged);
    connect(m_session, &ScoreCallsSession::stateChanged, this, &ScoreCallsPane::OnStateChanged);
    // The signals report later changes, so the first state is drawn by hand. It has to come last,
    // as it touches the grid, labels, actions and buttons made above.
    OnPageChanged();
}

ScoreCallsPane::~ScoreCallsPane() = default;

// Registers the action under its command and adds it to the pane, without which its key would not
// work. Call it once per command: a second action would take the map entry, and the first would
// stay connected but no longer be enabled or disabled.
QAction* ScoreCallsPane::AddCommand(int command, const QString& text, const QString& tip) {
    auto* action = new QAction(text, this);
    action->setData(command);
    if (!tip.isEmpty())
        action->setToolTip(tip);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions[command] = action;
    addAction(action);
    return action;
}

QPushButton* ScoreCallsPane::AddButton(int command, const QString& text) {
    // Made without a parent; the pane's body becomes its owner once the button row joins the
    // body's layout.
    auto* button = new QPushButton(text);
    connect(button, &QPushButton::clicked, this, [this, command] { RunCommand(command); });
    m_buttons[command] = button;
    return button;
}

// Null for a command not added yet, so the constructor's direct uses depend on AddCommand having
// run before them.
QAction* ScoreCallsPane::Action(int command) const {
    const auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

QPushButton* ScoreCallsPane::Button(int command) const {
    const auto found = m_buttons.find(command);
    return found == m_buttons.end() ? nullptr : found->second;
}

QString ScoreCallsPane::SummaryText() const {
    return m_summary->text();
}

void ScoreCallsPane::RunCommand(int command) {
    // Asked again at the moment of running, because the enabled look dates from the last
    // UpdateCommands and the session may have changed since.
    if (!m_session->IsEnabled(command))
        return;
    // Opening a form is handled here because it first needs a path from the file box; the other
    // commands need no input and go straight to the session.
    if (command == ScoreCallsSession::kOpenForm) {
        const QString path = m_hooks.chooseForm ? m_hooks.chooseForm() : QString();
        if (!path.isEmpty())
            m_session->OpenTemplate(path.toStdString());
    } else {
        m_session->Run(command);
    }
    // A command can end without a signal, as with a cancelled file box, so the enabled states are
    // brought up to date here too.
    UpdateCommands();
}

void ScoreCallsPane::UpdateCommands() {
    for (auto& [command, action] : m_actions)
        action->setEnabled(m_session->IsEnabled(command));
    for (auto& [command, button] : m_buttons)
        button->setEnabled(m_session->IsEnabled(command));
    // The grid follows IsAnswering, not a command: answers may be barred while some commands are
    // still available.
    m_grid->setEnabled(m_session->IsAnswering());
}

void ScoreCallsPane::FillTitles() {
    m_filling = true;
    m_titles->clear();
    for (const std::string& title : m_session->Titles())
        m_titles->addItem(QString::fromStdString(title));
    // Qt selects the first item added to an empty box, so the choice is set explicitly. A selected
    // title that is not in the list gives -1 and leaves the box showing none.
    m_titles->setCurrentIndex(
        m_titles->findText(QString::fromStdString(m_session->SelectedTitle())));
    m_filling = false;
}

void ScoreCallsPane::OnPageChanged() {
    // The form goes in before the refresh, which would otherwise redraw the grid with the previous
    // page.
    m_grid->SetForm(m_session->Page());
    OnStateChanged();
}

void ScoreCallsPane::OnStateChanged() {
    m_grid->Refresh();
    // The whole list is rebuilt on each state change, so it follows titles that were added,
    // removed or selected in the session.
    FillTitles();
    const QString path = QString::fromStdString(m_session->CurrentPath());
    // The label has room for the file name; the full path is in its tool tip. With no current call
    // both are empty.
    m_call->setText(QFileInfo(path).fileName());
    m_call->setToolTip(path);
    m_summary->setText(QString::fromStdString(m_session->Summary()));
    UpdateCommands();
}
