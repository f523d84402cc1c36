/*
 * Edits a list of folder paths, a periodic-scan switch and the scan delay in seconds. The
 * constructor builds the widgets and finishes with Load, which fills them from the settings. From
 * then on the widgets themselves hold the state: OnAdd and OnRemove change only the visible list,
 * and UpdateEnabling keeps the Remove button and the delay field in step with it. The settings are
 * not touched again until Apply copies the widgets back and saves.
 */
#include "SettingsLibraryPPage.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

#include "settings/XMLSettings.h"

namespace {
constexpr const char* kFoldersKey = "Cache.Folders";
constexpr const char* kFolderChild = "Folder";
constexpr const char* kPollingKey = "Cache.PollingScan";
constexpr const char* kDelayKey = "Cache.PollingDelay";
constexpr int kDefaultDelay = 30;
}  // namespace

SettingsLibraryPPage::SettingsLibraryPPage(XMLSettings& settings, FolderPicker picker,
                                           QWidget* parent)
    : QWidget(parent), m_settings(settings), m_picker(std::move(picker)) {
    setObjectName(QStringLiteral("SettingsLibraryPPage"));
    setWindowTitle(QStringLiteral("Library"));
    // OnAdd calls the picker without testing it, and calling an empty std::function throws, so a
    // missing picker is replaced here by the standard directory dialog.
    if (!m_picker)
        m_picker = [](QWidget* owner) {
            return QFileDialog::getExistingDirectory(owner, QStringLiteral("Open"));
        };

    m_folders = new QListWidget(this);
    m_add = new QPushButton(QStringLiteral("&Add..."), this);
    m_remove = new QPushButton(QStringLiteral("&Remove"), this);
    m_polling = new QCheckBox(QStringLiteral("Periodically scan calls folders"), this);
    m_delay = new QSpinBox(this);
    // The range must be set before Load, because the spin box clamps what it is given: a stored
    // delay of 10 shows as 30 and one of 5000 as 3600, and Apply then writes the clamped number.
    m_delay->setRange(kMinDelay, kMaxDelay);
    m_delay->setSuffix(QStringLiteral(" s"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    auto* list = new QHBoxLayout;
    list->addWidget(m_folders, 1);
    list->addLayout(buttons);
    auto* delay = new QHBoxLayout;
    auto* delayLabel = new QLabel(QStringLiteral("Scan every"), this);
    delayLabel->setBuddy(m_delay);
    delay->addWidget(delayLabel);
    delay->addWidget(m_delay);
    delay->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Calls folders:"), this));
    layout->addLayout(list, 1);
    layout->addWidget(m_polling);
    layout->addLayout(delay);

    connect(m_add, &QPushButton::clicked, this, &SettingsLibraryPPage::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &SettingsLibraryPPage::OnRemove);
    connect(m_folders, &QListWidget::itemSelectionChanged, this,
            &SettingsLibraryPPage::UpdateEnabling);
    connect(m_polling, &QCheckBox::toggled, this, &SettingsLibraryPPage::UpdateEnabling);
    Load();
}

void SettingsLibraryPPage::Load() {
    std::vector<std::string> folders;
    bool polling = true;
    int delay = kDefaultDelay;
    // The values are read into locals first, so the widgets are filled in one place below whether
    // or not a read throws.
    try {
        folders = m_settings.GetList(kFoldersKey, kFolderChild);
        polling = m_settings.GetBool(kPollingKey, true);
        delay = m_settings.GetInt(kDelayKey, kDefaultDelay);
    } catch (const std::exception&) {
        folders.clear();
        delay = kDefaultDelay;
    }
    for (const std::string& folder : folders)
        m_folders->addItem(QString::fromStdString(folder));
    m_polling->setChecked(polling);
    m_delay->setValue(delay);
    // Needed even with the signals connected: toggled fires only on a change, so a stored false
    // leaves the new, unchecked box silent and the delay field would stay enabled.
    UpdateEnabling();
}

void SettingsLibraryPPage::UpdateEnabling() {
    m_remove->setEnabled(!m_folders->selectedItems().isEmpty());
    m_delay->setEnabled(m_polling->isChecked());
}

void SettingsLibraryPPage::OnAdd() {
    const QString folder = m_picker(this);
    if (folder.isEmpty())
        return;
    // A folder already listed is selected instead of added twice. The whole text must match, so
    // the same path with a trailing slash counts as another folder.
    const auto found = m_folders->findItems(folder, Qt::MatchExactly);
    QListWidgetItem* item = found.isEmpty() ? nullptr : found.first();
    if (!item) {
        m_folders->addItem(folder);
        item = m_folders->item(m_folders->count() - 1);
    }
    m_folders->setCurrentItem(item);
}

void SettingsLibraryPPage::OnRemove() {
    // selectedItems returns its own list of pointers, so deleting while looping is sound; deleting
    // an item also takes it out of the widget.
    for (QListWidgetItem* item : m_folders->selectedItems())
        delete item;
    UpdateEnabling();
}

bool SettingsLibraryPPage::Apply() {
    std::vector<std::string> folders;
    for (int row = 0; row < m_folders->count(); ++row)
        folders.push_back(m_folders->item(row)->text().toStdString());
    // Save comes last so that one write of the file carries all three keys; an exception from any
    // step ends in false.
    try {
        m_settings.PutList(kFoldersKey, kFolderChild, folders);
        m_settings.PutBool(kPollingKey, m_polling->isChecked());
        m_settings.PutInt(kDelayKey, m_delay->value());
        m_settings.Save();
        return true;
    } catch (const std::exception&) {
        return false;  // the settings file logged why
    }
}
