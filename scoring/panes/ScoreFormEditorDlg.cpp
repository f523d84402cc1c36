/*
 * Edits the questions of one score form file in a dialog with a list, a toolbar and a context
 * menu. Load fills m_form, and Fill draws it so that the row number in the list is also the index
 * of the question; the commands depend on that match. Each change goes to m_form first, then
 * raises the modified flag, then calls Fill, which also refreshes the enabled commands. Closing
 * passes through reject, which asks about unsaved changes and stores the window's layout. Boxes
 * and the question editor are reached through hooks, so they can be replaced.
 */
#include "scoring/panes/ScoreFormEditorDlg.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <numeric>

#include "core/StringTable.h"
#include "scoring/ZelPredefinedQuestions.h"
#include "scoring/ZelScoreFormFile.h"
#include "scoring/panes/QuestionEditorDlg.h"
#include "settings/XMLAppConfig.h"

namespace {

constexpr int kIdsType = 312;
constexpr int kIdsQuestion = 313;
constexpr int kIdsWeight = 314;
constexpr int kIdsPercent = 316;
constexpr int kIdsFormChanged = 317;
constexpr int kIdsQuestionAdded = 322;
constexpr int kIdsErrorOpening = 331;

constexpr int kMargin = 7;
constexpr int kDesignedWidth = 600;
constexpr int kDesignedHeight = 500;
constexpr const char* kRectKey = "Dialogs.ScoreEditor.Rect";
constexpr int kDefaultWidths[] = {30, 300, 30, 30};

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

// Columns count from 0 in the code but from 1 in the settings: column 0 is kept under
// "Dialogs.ScoreEditor.Column1".
std::string ColumnKey(int column) {
    return "Dialogs.ScoreEditor.Column" + std::to_string(column + 1);
}

}  // namespace

ScoreFormEditorDlg::Hooks ScoreFormEditorDlg::DefaultHooks() {
    Hooks hooks;
    hooks.predefinedPath = zelscore::GetPredefinedQuestionsPath();
    // The lambda holds its own copy of the path, so it does not depend on the local hooks object.
    // The predefined questions are read anew for each edit, so one added meanwhile is offered next
    // time.
    hooks.editQuestion = [path = hooks.predefinedPath](ZelScoreQuestion& question,
                                                       QWidget* parent) {
        QuestionEditorDlg dialog(question, zelscore::LoadPredefinedQuestions(path), parent);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.askSave = [](const QString& text, QWidget* parent) {
        return QMessageBox::question(parent, QString(), text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                     QMessageBox::Yes);
    };
    hooks.tell = [](QMessageBox::Icon icon, const QString& text, QWidget* parent) {
        QMessageBox box(icon, QString(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    return hooks;
}

ScoreFormEditorDlg::ScoreFormEditorDlg(const std::string& path, XMLAppConfig* config,
                                       QWidget* parent, Hooks hooks)
    : QDialog(parent), m_hooks(std::move(hooks)), m_config(config) {
    setObjectName(QStringLiteral("ScoreFormEditorDlg"));
    setSizeGripEnabled(true);

    auto* toolBar = new QToolBar(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_list->setHeaderLabels(
        {Text(kIdsType), Text(kIdsQuestion), Text(kIdsWeight), Text(kIdsPercent)});
    // A rule for the items takes their painting over from the style, selected ones too: without
    // the second rule a selected row is drawn in one colour, its text invisible.
    m_list->setStyleSheet(
        QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"
                       "QTreeView::item:selected { background: palette(highlight); color: "
                       "palette(highlighted-text); }"));

    const auto add = [this](int command, const QString& text, QStyle::StandardPixmap icon) {
        auto* action = new QAction(style()->standardIcon(icon), text, this);
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        m_actions[command] = action;
        return action;
    };
    toolBar->addAction(add(kNewQuestion, QStringLiteral("New Question"), QStyle::SP_FileIcon));
    toolBar->addAction(add(kMoveUp, QStringLiteral("Move Up"), QStyle::SP_ArrowUp));
    toolBar->addAction(add(kMoveDown, QStringLiteral("Move Down"), QStyle::SP_ArrowDown));
    toolBar->addAction(add(kDelete, QStringLiteral("Delete"), QStyle::SP_TrashIcon));
    // This action is not put on the toolbar; it is reached through the list's context menu, filled
    // below.
    add(kAddToPredefined, QStringLiteral("Add to Predefined Questions"),
        QStyle::SP_DialogSaveButton);
    for (int command : {kNewQuestion, kMoveUp, kMoveDown, kDelete, kAddToPredefined})
        m_list->addAction(m_actions[command]);

    m_save = new QPushButton(QStringLiteral("Save"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // Buttons in a QDialog are auto-default, so Enter could press one of them. This works together
    // with keyPressEvent, which swallows the key.
    for (QPushButton* button : {m_save, close})
        button->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { RunCommand(kSave); });
    // Close takes the same way as Escape, so that unsaved changes are asked about in one place.
    connect(close, &QPushButton::clicked, this, &ScoreFormEditorDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(toolBar);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { EditRow(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ScoreFormEditorDlg::UpdateCommands);

    setMinimumSize(kDesignedWidth, kDesignedHeight);
    RestoreLayout();
    // Comes last because Load fills the list, updates the buttons and may show a warning, which
    // need the widgets built above.
    Load(path);
}

// Null for a command without an action, which includes kSave: it has a button but no entry in
// m_actions.
QAction* ScoreFormEditorDlg::Action(int command) const {
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

// A failed read gives an empty form, not a partly filled one. A file that does not exist is no
// reason for a warning: the editor starts with an empty form, and Save uses this path. The flag is
// lowered before Fill, so Save starts disabled.
bool ScoreFormEditorDlg::Load(const std::string& path) {
    m_path = path;
    m_captionTitle = QString::fromStdString(zelscore::FormTitleFromPath(path));
    ZelScoreForm form;
    const bool loaded = zelscore::LoadScoreForm(path, form, zelscore::TitleFrom::Stored);
    m_form = loaded ? std::move(form) : ZelScoreForm();
    m_modified = false;
    setWindowTitle(m_captionTitle.isEmpty() ? QStringLiteral("Score Editor")
                                            : QStringLiteral("Score Editor - ") + m_captionTitle);
    Fill(m_form.GetQuestions().empty() ? -1 : 0);
    // A form that is there but cannot be read opens empty; saving would replace it, so say so.
    if (!loaded && QFile::exists(QString::fromStdString(path)))
        m_hooks.tell(
            QMessageBox::Warning,
            Text(kIdsErrorOpening)
                .replace(QStringLiteral("%s"),
                         QString::fromStdString(std::filesystem::path(path).filename().string())),
            this);
    return loaded;
}

// On failure m_modified stays raised, so the Save button remains enabled and reject asks again.
bool ScoreFormEditorDlg::Save() {
    if (!zelscore::SaveScoreForm(m_path, m_form)) {
        m_hooks.tell(QMessageBox::Warning,
                     QStringLiteral("The form could not be saved to \"%1\".")
                         .arg(QString::fromStdString(m_path)),
                     this);
        return false;
    }
    m_modified = false;
    UpdateCommands();
    return true;
}

QString ScoreFormEditorDlg::ShareText(int weight, int totalWeight) {
    // A form without questions or with weights that add up to 0 has no shares, and the division
    // below would fail. Weight 1 of 3 gives 33.3%, so rounded shares need not add up to 100.
    if (totalWeight == 0)
        return QStringLiteral("-");
    return QString::asprintf("%3.1f%%", weight * 100.0 / totalWeight);
}

// Rebuilds the whole list, because changing one weight changes the share of the other rows too:
// weights 2, 3 and 5 give 20.0%, 30.0% and 50.0%. Clearing loses the selection, so the caller
// names the row to select; a value out of range, such as -1, selects none.
void ScoreFormEditorDlg::Fill(int select) {
    const auto& questions = m_form.GetQuestions();
    const int total = std::accumulate(
        questions.begin(), questions.end(), 0,
        [](int sum, const ZelScoreQuestionPtr& question) { return sum + question->GetWeight(); });
    m_list->clear();
    for (const auto& question : questions) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setIcon(kType, QuestionTypeIcon(question->GetType()));
        item->setToolTip(kType, question->GetType() == ZelScoreQuestion::kGraded
                                    ? QStringLiteral("Graded")
                                    : QStringLiteral("Yes/No"));
        item->setText(kQuestion, QString::fromStdString(question->GetText()));
        item->setToolTip(kQuestion, item->text(kQuestion));
        item->setText(kWeight, QString::number(question->GetWeight()));
        item->setText(kPercent, ShareText(question->GetWeight(), total));
        item->setTextAlignment(kWeight, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(kPercent, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (select >= 0 && select < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(select));
    UpdateCommands();
}

int ScoreFormEditorDlg::SelectedRow() const {
    const auto selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

bool ScoreFormEditorDlg::IsEnabled(int command) const {
    const int row = SelectedRow();
    const int count = static_cast<int>(m_form.GetQuestions().size());
    switch (command) {
        case kNewQuestion:
            return true;
        case kMoveUp:
            return row > 0;
        case kMoveDown:
            return row >= 0 && row + 1 < count;
        case kDelete:
        case kAddToPredefined:
            return row >= 0;
        case kSave:
            return m_modified;
        default:
            return false;
    }
}

void ScoreFormEditorDlg::UpdateCommands() {
    for (auto& [command, action] : m_actions)
        action->setEnabled(IsEnabled(command));
    m_save->setEnabled(IsEnabled(kSave));
}

void ScoreFormEditorDlg::RunCommand(int command) {
    // The cases below use the row as an index without testing it again; this check is what
    // guarantees that it is in range.
    if (!IsEnabled(command))
        return;
    auto& questions = m_form.GetQuestions();
    const int row = SelectedRow();
    switch (command) {
        case kNewQuestion: {
            auto question = std::make_shared<ZelScoreQuestion>();
            if (!m_hooks.editQuestion(*question, this))
                return;
            // Added only after the editor was accepted, so a cancelled new question leaves no
            // trace in the form.
            questions.push_back(question);
            SetModified();
            Fill(static_cast<int>(questions.size()) - 1);
            return;
        }
        case kMoveUp:
            Swap(row, row - 1);
            return;
        case kMoveDown:
            Swap(row, row + 1);
            return;
        case kDelete:
            questions.erase(questions.begin() + row);
            SetModified();
            // Selects the question that moved up into the gap, or the new last one. Deleting row 2
            // of three gives min(2, 1) = 1; deleting the only question gives min(0, -1) = -1, so
            // nothing is selected.
            Fill(std::min(row, static_cast<int>(questions.size()) - 1));
            return;
        // Writes to the predefined questions and not to this form, so the modified flag is left
        // alone.
        case kAddToPredefined:
            if (zelscore::AddPredefinedQuestion(m_hooks.predefinedPath,
                                                *questions[static_cast<size_t>(row)]))
                m_hooks.tell(QMessageBox::Information, Text(kIdsQuestionAdded), this);
            return;
        case kSave:
            Save();
            return;
        default:
            return;
    }
}

void ScoreFormEditorDlg::EditRow(int row) {
    auto& questions = m_form.GetQuestions();
    if (row < 0 || row >= static_cast<int>(questions.size()))
        return;
    // The question is edited on a copy, so that Cancel leaves it as it was.
    ZelScoreQuestion edited = *questions[static_cast<size_t>(row)];
    if (!m_hooks.editQuestion(edited, this))
        return;
    // Only type, text and weight are taken over, into the existing object, so anything else the
    // question holds stays as it was.
    ZelScoreQuestion& question = *questions[static_cast<size_t>(row)];
    question.SetType(edited.GetType());
    question.SetText(edited.GetText());
    question.SetWeight(edited.GetWeight());
    SetModified();
    Fill(row);
}

// Both rows must be in range, which IsEnabled ensures for the two move commands. The selection
// follows the moved question, so the command can be repeated: moving row 2 up exchanges it with
// row 1 and selects row 1.
void ScoreFormEditorDlg::Swap(int row, int other) {
    auto& questions = m_form.GetQuestions();
    std::swap(questions[static_cast<size_t>(row)], questions[static_cast<size_t>(other)]);
    SetModified();
    Fill(other);
}

// Does not refresh the buttons itself; callers follow it with Fill, whose UpdateCommands then
// enables Save.
void ScoreFormEditorDlg::SetModified() {
    m_modified = true;
}

// Yes saves and then closes, No closes without saving, and Cancel returns before the layout is
// stored. The base class is called last, because it ends the dialog.
void ScoreFormEditorDlg::reject() {
    if (m_modified) {
        const auto answer = m_hooks.askSave(Text(kIdsFormChanged), this);
        if (answer == QMessageBox::Cancel)
            return;
        // A save that fails keeps the editor open, so that the changes are not lost.
        if (answer == QMessageBox::Yes && !Save())
            return;
    }
    KeepLayout();
    QDialog::reject();
}

// QDialog would press its default button on Enter, which could end or save the form by accident.
// Other keys go on to the base class, so Escape still leads to reject.
void ScoreFormEditorDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ScoreFormEditorDlg::RestoreLayout() {
    for (int column = 0; column < 4; ++column)
        m_list->setColumnWidth(
            column, m_config ? m_config->GetInt(ColumnKey(column), kDefaultWidths[column])
                             : kDefaultWidths[column]);
    QRect rect(0, 0, kDesignedWidth, kDesignedHeight);
    if (m_config) {
        const XMLSettings::Rect saved = m_config->GetRect(kRectKey, {});
        // A saved rectangle smaller than the designed size is ignored together with its position,
        // and so is the empty one returned when nothing is stored. Edges 100, 50, 800, 650 give
        // 700 by 600 and are taken.
        if (saved.right - saved.left >= kDesignedWidth &&
            saved.bottom - saved.top >= kDesignedHeight)
            rect = QRect(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top);
    }
    // Kept on the screen, whatever screen the window was on last time.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableVirtualGeometry();
        // The window has to fit completely into the area of the joined screens. Otherwise it is
        // centred there with its size unchanged.
        if (!desktop.contains(rect))
            rect.moveCenter(desktop.center());
    }
    resize(rect.size());
    move(rect.topLeft());
}

void ScoreFormEditorDlg::KeepLayout() {
    if (!m_config)
        return;
    for (int column = 0; column < 4; ++column)
        m_config->PutInt(ColumnKey(column), m_list->columnWidth(column));
    // The edges are computed from the width and height because QRect::right() is one less than
    // left plus width. Left 100 and width 700 store 800, which RestoreLayout reads back as 700
    // wide.
    const QRect frame = geometry();
    m_config->PutRect(kRectKey, {frame.left(), frame.top(), frame.left() + frame.width(),
                                 frame.top() + frame.height()});
    try {
        m_config->Save();
    } catch (const std::exception&) {
        // Logged by the settings file; only the window's place is lost.
    }
}

// The predefined questions are stored as a score form, so the same editor serves them. The caller
// decides whether the user may do this; when not allowed, nothing opens.
void ScoreFormEditorDlg::EditPredefinedQuestions(bool allowed, XMLAppConfig* config,
                                                 QWidget* parent) {
    if (!allowed)
        return;
    ScoreFormEditorDlg dialog(zelscore::GetPredefinedQuestionsPath(), config, parent);
    dialog.exec();
}
