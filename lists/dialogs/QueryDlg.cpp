/*
 * Shows a ZelFilterConfig in a dialog and turns the controls back into one. The constructor builds
 * the controls and then fills them from m_filter; OK and Save As both go through AcceptFields,
 * which replaces m_filter only when the fields pass its checks. Edit wraps this for callers and
 * gives nothing on Cancel. The watched folders and the notice of a saved query run through two
 * functions shared by all dialogs, and the watched folders' source must be set before Edit to have
 * an effect. Folder and file choosers are called through function members that start out as the
 * two Default functions.
 */
#include "lists/dialogs/QueryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "lists/dialogs/FolderPicker.h"

namespace {

constexpr int kDateRangeType = 10;
constexpr int kSpecificDayType = 13;
constexpr int kMaxFileNameChars = 260;
const QString kRecordingExtension = QStringLiteral(".zel");

std::function<std::vector<std::string>()> g_watchedFolders;  // user-interface thread only
std::function<void(const QString&)> g_querySaved;

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

// Negative gives the half-checked state, 0 unchecked, anything else checked. StateFlag goes back
// to -1, 0 or 1, so a flag of 5 returns as 1.
Qt::CheckState FlagState(int flag) {
    return flag < 0 ? Qt::PartiallyChecked : (flag == 0 ? Qt::Unchecked : Qt::Checked);
}

int StateFlag(Qt::CheckState state) {
    return state == Qt::PartiallyChecked ? -1 : (state == Qt::Unchecked ? 0 : 1);
}

// Negative stands for no date and shows today. Otherwise the day is the local one, which matches
// the local midnights AcceptFields writes, so the same day comes back.
QDate DateOf(int64_t seconds) {
    return seconds < 0 ? QDate::currentDate() : QDateTime::fromSecsSinceEpoch(seconds).date();
}

QCheckBox* TriState(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setTristate(true);
    return box;
}

QString DefaultSavePath(const QString& folder, QWidget* parent) {
    QFileDialog dialog(parent, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // String 234 in the desktop's own filter form.
    dialog.setNameFilters({QStringLiteral("Queries (*.xml)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(Text(235));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString DefaultFolder(const std::vector<std::string>& roots, QWidget* parent) {
    FolderPicker picker(roots, parent);
    return picker.exec() == QDialog::Accepted ? picker.Path() : QString();
}

}  // namespace

// Pairs of string number and time frame type, in the order of the combo. The type travels as item
// data, so what is stored does not depend on the row. The first row also stands in for a type that
// is not listed.
const std::vector<QueryDlg::TimeEntry>& QueryDlg::TimeEntries() {
    static const std::vector<TimeEntry> entries = {{231, 0},  {229, 1}, {209, 2}, {211, 3},
                                                   {212, 4},  {213, 5}, {214, 6}, {215, 7},
                                                   {356, 13}, {230, 10}};
    return entries;
}

QueryDlg::QueryDlg(const ZelFilterConfig& filter, std::vector<std::string> watchedFolders,
                   QWidget* parent)
    : QDialog(parent),
      m_filter(filter),
      m_watchedFolders(std::move(watchedFolders)),
      m_chooseFolder(DefaultFolder),
      m_chooseSavePath(DefaultSavePath) {
    setWindowTitle(QStringLiteral("Query"));
    BuildControls();
    // The parameter has been moved from by now, so the member is passed.
    ShowFilter(m_watchedFolders);
}

// The watched folders are asked for anew on each call. Cancel gives nothing even after a Save As:
// the file stays written, but the caller's filter is not changed.
std::optional<ZelFilterConfig> QueryDlg::Edit(const ZelFilterConfig& filter, QWidget* parent) {
    QueryDlg dialog(filter, g_watchedFolders ? g_watchedFolders() : std::vector<std::string>(),
                    parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Filter();
}

void QueryDlg::SetWatchedFoldersSource(std::function<std::vector<std::string>()> source) {
    g_watchedFolders = std::move(source);
}

void QueryDlg::SetQuerySavedHandler(std::function<void(const QString& folder)> handler) {
    g_querySaved = std::move(handler);
}

// Makes and connects the controls without looking at the filter. The connections exist before
// ShowFilter runs, so values it sets can already set off the handlers.
void QueryDlg::BuildControls() {
    // Search locations.
    auto* locations = new QGroupBox(QStringLiteral("Search Locations"), this);
    m_folders = new QListWidget(locations);
    m_folders->setObjectName(QStringLiteral("Folders"));
    m_add = new QPushButton(QStringLiteral("&Add..."), locations);
    m_add->setObjectName(QStringLiteral("Add"));
    m_remove = new QPushButton(QStringLiteral("&Remove"), locations);
    m_remove->setObjectName(QStringLiteral("Remove"));
    m_recursive = new QCheckBox(QStringLiteral("Include subfolders"), locations);
    m_recursive->setObjectName(QStringLiteral("Recursive"));
    auto* locationButtons = new QVBoxLayout;
    locationButtons->addWidget(m_add);
    locationButtons->addWidget(m_remove);
    locationButtons->addStretch(1);
    auto* locationLayout = new QGridLayout(locations);
    locationLayout->addWidget(m_folders, 0, 0);
    locationLayout->addLayout(locationButtons, 0, 1);
    locationLayout->addWidget(m_recursive, 1, 0, 1, 2);

    // Texts.
    auto* fileGroup = new QGroupBox(QStringLiteral("File Name"), this);
    m_fileName = new QLineEdit(fileGroup);
    m_fileName->setObjectName(QStringLiteral("FileName"));
    auto* fileLayout = new QHBoxLayout(fileGroup);
    fileLayout->addWidget(m_fileName);
    fileLayout->addWidget(new QLabel(kRecordingExtension, fileGroup));
    auto* callerGroup = new QGroupBox(QStringLiteral("Caller ID"), this);
    m_callerId = new QLineEdit(callerGroup);
    m_callerId->setObjectName(QStringLiteral("CallerId"));
    (new QHBoxLayout(callerGroup))->addWidget(m_callerId);
    auto* extensionGroup = new QGroupBox(QStringLiteral("Extension"), this);
    m_extension = new QLineEdit(extensionGroup);
    m_extension->setObjectName(QStringLiteral("Extension"));
    (new QHBoxLayout(extensionGroup))->addWidget(m_extension);

    // Time and date.
    auto* timeGroup = new QGroupBox(QStringLiteral("Time and Date"), this);
    m_time = new QComboBox(timeGroup);
    m_time->setObjectName(QStringLiteral("TimeFrame"));
    for (const TimeEntry& entry : TimeEntries())
        m_time->addItem(Text(entry.stringId), entry.type);
    m_fromLabel = new QLabel(QStringLiteral("After:"), timeGroup);
    m_from = new QDateEdit(timeGroup);
    m_from->setObjectName(QStringLiteral("From"));
    m_from->setCalendarPopup(true);
    m_toLabel = new QLabel(QStringLiteral("Before:"), timeGroup);
    m_to = new QDateEdit(timeGroup);
    m_to->setObjectName(QStringLiteral("To"));
    m_to->setCalendarPopup(true);
    auto* timeLayout = new QGridLayout(timeGroup);
    timeLayout->addWidget(m_time, 0, 0, 1, 2);
    timeLayout->addWidget(m_fromLabel, 1, 0);
    timeLayout->addWidget(m_from, 1, 1);
    timeLayout->addWidget(m_toLabel, 2, 0);
    timeLayout->addWidget(m_to, 2, 1);

    // Direction and flags.
    auto* directionGroup = new QGroupBox(QStringLiteral("Call Direction"), this);
    m_direction = new QComboBox(directionGroup);
    m_direction->setObjectName(QStringLiteral("Direction"));
    m_direction->addItems(
        {QStringLiteral("Any"), QStringLiteral("Incoming"), QStringLiteral("Outgoing")});
    (new QHBoxLayout(directionGroup))->addWidget(m_direction);
    auto* otherGroup = new QGroupBox(QStringLiteral("Other"), this);
    m_important = TriState(QStringLiteral("Important"), otherGroup);
    m_important->setObjectName(QStringLiteral("Important"));
    m_encrypted = TriState(QStringLiteral("Encrypted"), otherGroup);
    m_encrypted->setObjectName(QStringLiteral("Encrypted"));
    m_silenced = TriState(QStringLiteral("Silenced"), otherGroup);
    m_silenced->setObjectName(QStringLiteral("Silenced"));
    auto* otherLayout = new QVBoxLayout(otherGroup);
    otherLayout->addWidget(m_important);
    otherLayout->addWidget(m_encrypted);
    otherLayout->addWidget(m_silenced);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // With ActionRole the button box emits neither accepted nor rejected, so Save As leaves the
    // dialog open.
    m_saveAs = buttons->addButton(QStringLiteral("Save As..."), QDialogButtonBox::ActionRole);
    m_saveAs->setObjectName(QStringLiteral("SaveAs"));
    // Enter anywhere in the dialog confirms it; the other buttons take a click or Space.
    for (QPushButton* button : {m_add, m_remove, m_saveAs})
        button->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QueryDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(locations, 1);
    left->addWidget(fileGroup);
    left->addWidget(callerGroup);
    left->addWidget(extensionGroup);
    auto* right = new QVBoxLayout;
    right->addWidget(timeGroup);
    right->addWidget(directionGroup);
    right->addWidget(otherGroup);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);

    connect(m_add, &QPushButton::clicked, this, &QueryDlg::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, [this] { delete m_folders->currentItem(); });
    connect(m_folders, &QListWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_folders->selectedItems().isEmpty()); });
    // Runs on any change of row, also one made by ShowFilter, and drops the kept time frame type.
    connect(m_time, &QComboBox::currentIndexChanged, this, [this] {
        m_keptTimeFrameType = -1;
        UpdatePickers();
    });
    connect(m_saveAs, &QPushButton::clicked, this, &QueryDlg::SaveAs);
}

void QueryDlg::ShowFilter(const std::vector<std::string>& watchedFolders) {
    std::vector<std::string> folders = m_filter.folders;
    bool recursive = m_filter.recursive;
    // A filter without folders starts from the watched ones, with subfolders. If there are none
    // either, the list is empty and AcceptFields refuses it until a folder is added.
    if (folders.empty()) {
        folders = watchedFolders;
        recursive = true;
        if (folders.empty())
            MainLog()->Log("CFileView - ### WARNING ### No folders in user config!\n");
    }
    // Normalised here so that AddFolder can find duplicates by comparing plain text.
    for (const std::string& folder : folders)
        m_folders->addItem(QString::fromStdString(NormalisePath(folder)));
    m_recursive->setChecked(recursive);
    m_remove->setEnabled(false);

    // The field stands before a fixed ".zel".
    QString mask = QString::fromStdString(m_filter.fileMask);
    // The extension is cut in any letter case: "abc.ZEL" shows as "abc" and is stored as "abc.zel"
    // when accepted.
    if (mask.endsWith(kRecordingExtension, Qt::CaseInsensitive))
        mask.chop(kRecordingExtension.size());
    m_fileName->setText(mask);
    // One field serves two settings, the match having precedence. On acceptance its text becomes
    // callerIdMatch and callerIdMask is cleared.
    m_callerId->setText(QString::fromStdString(
        m_filter.callerIdMatch.empty() ? m_filter.callerIdMask : m_filter.callerIdMatch));
    m_extension->setText(QString::fromStdString(m_filter.extensionMask));
    const int direction = m_filter.callDirection;
    m_direction->setCurrentIndex(direction >= 0 && direction <= 2 ? direction : 0);
    m_important->setCheckState(FlagState(m_filter.important));
    m_encrypted->setCheckState(FlagState(m_filter.encrypted));
    m_silenced->setCheckState(FlagState(m_filter.silenced));

    m_from->setDate(DateOf(m_filter.timeFrameFrom));
    m_to->setDate(DateOf(m_filter.timeFrameTo));
    const int entry = m_time->findData(m_filter.timeFrameType);
    // Must come before m_keptTimeFrameType is set: a change of row runs the handler that resets it
    // to -1.
    m_time->setCurrentIndex(entry >= 0 ? entry : 0);
    // A saved query may hold a time frame the combo does not offer: it is kept until the user
    // picks another.
    if (entry < 0)
        m_keptTimeFrameType = m_filter.timeFrameType;
    // Called directly because the combo sends no signal when the row was already the current one.
    UpdatePickers();
}

// Type 10 shows both dates, type 13 only the first, labelled "On:", and the others neither. Hiding
// keeps the dates in the pickers.
void QueryDlg::UpdatePickers() {
    const int type = m_time->currentData().toInt();
    m_fromLabel->setText(type == kSpecificDayType ? QStringLiteral("On:")
                                                  : QStringLiteral("After:"));
    const bool first = type == kDateRangeType || type == kSpecificDayType;
    const bool second = type == kDateRangeType;
    m_fromLabel->setVisible(first);
    m_from->setVisible(first);
    m_toLabel->setVisible(second);
    m_to->setVisible(second);
}

void QueryDlg::Message(int stringId, bool warning) {
    if (warning)
        QMessageBox::warning(this, QStringLiteral("Sonnex"), Text(stringId));
    else
        QMessageBox::critical(this, QStringLiteral("Sonnex"), Text(stringId));
}

void QueryDlg::OnAdd() {
    const QString folder = m_chooseFolder ? m_chooseFolder(m_watchedFolders, this) : QString();
    if (!folder.isEmpty())
        AddFolder(folder);
}

// False when the folder is already listed, after telling the user. An empty folder is not caught
// here; OnAdd filters it out.
bool QueryDlg::AddFolder(const QString& folder) {
    const QString normal = QString::fromStdString(NormalisePath(folder.toStdString()));
    // Folder names on this system differ by letter case: only the same folder is refused.
    for (int row = 0; row < m_folders->count(); ++row) {
        if (m_folders->item(row)->text() == normal) {
            Message(233);
            return false;
        }
    }
    m_folders->addItem(normal);
    return true;
}

// Checks the controls and copies them into m_filter. Each refusal returns before the last
// assignment, so m_filter stays as it was. The work starts from a copy of m_filter, so a setting
// not touched below keeps its old value.
bool QueryDlg::AcceptFields() {
    const int type = m_time->currentData().toInt();
    // Only the date range needs the check, as other types show one date or none. The same day in
    // both passes.
    if (type == kDateRangeType && m_from->date() > m_to->date()) {
        Message(240);
        m_from->setFocus();
        return false;
    }
    ZelFilterConfig filter = m_filter;
    // Example: a filter of type 8 shows row 0, whose type is 0. Untouched, it is stored as 8 with
    // its old bounds; once another row is picked, the kept type is -1 and the combo decides.
    filter.timeFrameType = m_keptTimeFrameType >= 0 ? m_keptTimeFrameType : type;
    if (m_keptTimeFrameType < 0) {
        // Both bounds are the local midnight at which the picked day begins: a To date of 5 May
        // gives 5 May 00:00, not the day's end. They are written for types without pickers too.
        filter.timeFrameFrom = m_from->date().startOfDay().toSecsSinceEpoch();
        filter.timeFrameTo = m_to->date().startOfDay().toSecsSinceEpoch();
    }
    // Recordings are named "<name>.zel": a name typed without the extension shown after the
    // field gets it, one typed with it is kept.
    QString mask = m_fileName->text().trimmed();
    // A field of spaces only is empty after trimming and gets no extension, so the mask stays
    // empty rather than ".zel".
    if (!mask.isEmpty() && !mask.endsWith(kRecordingExtension, Qt::CaseInsensitive))
        mask += kRecordingExtension;
    filter.fileMask = mask.toStdString();
    filter.callerIdMatch = m_callerId->text().toStdString();
    filter.callerIdMask.clear();
    filter.extensionMask = m_extension->text().toStdString();
    // The dialog has no control for an exact list, so one that came with the filter is dropped in
    // favour of extensionMask.
    filter.exactExtensions.clear();
    filter.folders.clear();
    for (int row = 0; row < m_folders->count(); ++row)
        filter.folders.push_back(m_folders->item(row)->text().toStdString());
    if (filter.folders.empty()) {
        Message(237);
        return false;
    }
    filter.recursive = m_recursive->isChecked();
    filter.callDirection = m_direction->currentIndex();
    filter.important = StateFlag(m_important->checkState());
    filter.encrypted = StateFlag(m_encrypted->checkState());
    filter.silenced = StateFlag(m_silenced->checkState());
    filter.hasError = -1;
    m_filter = filter;
    return true;
}

// OK ends up here, so a refused field keeps the dialog open.
void QueryDlg::accept() {
    if (AcceptFields())
        QDialog::accept();
}

// The fields go into m_filter first, since Save writes m_filter. They stay there when the file
// dialog is cancelled, and this dialog remains open in either case.
void QueryDlg::SaveAs() {
    if (!AcceptFields())
        return;
    const QString folder =
        QString::fromStdString(NormalisePath(GetConfigurationFolder() + "/Shortcuts"));
    CreateFolderChain(folder.toStdString());
    QString path = m_chooseSavePath ? m_chooseSavePath(folder, this) : QString();
    if (path.isEmpty())
        return;
    // Needed for a chooser that adds no suffix itself. Any suffix counts: "report" gets string 235
    // appended, while "report.v2" stays as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".") + Text(235);
    // The length is that of the file name with its suffix, without the folder. It is tested first,
    // so Save does not run on a name that is too long; either failure gives the same message.
    if (QFileInfo(path).fileName().size() > kMaxFileNameChars ||
        !m_filter.Save(path.toStdString())) {
        Message(236, false);
        return;
    }
    const QString savedIn = QFileInfo(path).absolutePath();
    emit querySaved(savedIn);
    // Edit creates its dialog locally, so its callers cannot connect to the signal; this function
    // reaches the program in that case.
    if (g_querySaved)
        g_querySaved(savedIn);
}
