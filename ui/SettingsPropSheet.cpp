#include "SettingsPropSheet.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/PhoneNumbersPPage.h"
#include "ui/WavExportSettingsPPage.h"

SettingsPropSheet::SettingsPropSheet(XMLSettings& settings, XMLSettings& userConfig,
                                     Options options, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SettingsPropSheet"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_pages = new QTabWidget(this);
    m_phoneNumbers = new PhoneNumbersPPage(settings, m_pages);
    m_pages->addTab(m_phoneNumbers, m_phoneNumbers->windowTitle());
    m_export = new WavExportSettingsPPage(userConfig, m_pages);
    m_pages->addTab(m_export, m_export->windowTitle());
    if (options.manageFolders) {
        m_library = new SettingsLibraryPPage(settings, std::move(options.folderPicker), m_pages);
        m_pages->addTab(m_library, m_library->windowTitle());
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Enter on any page confirms the sheet; the pages' own buttons take a click or Space.
    for (QPushButton* button : m_pages->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsPropSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsPropSheet::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);
    resize(520, 380);
}

void SettingsPropSheet::accept() {
    // Nothing is written until every page's entries are sound.
    if (!m_phoneNumbers->Validate()) {
        m_pages->setCurrentWidget(m_phoneNumbers);
        return;
    }
    const bool planSaved = m_phoneNumbers->Apply();
    // The export page's Apply stands left of && so that it runs even when the numbering plan
    // failed to save; the other way round it would be skipped.
    m_saved = m_export->Apply() && planSaved;
    if (m_library) {
        if (m_library->Apply())
            emit libraryChanged();
        else
            m_saved = false;
    }
    if (!m_saved)
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("The settings could not be saved; the log says why."));
    // The sheet closes even after a failed save, and Saved() then returns false. The rebuild is
    // announced only after closing, and only if the plan was written.
    QDialog::accept();
    if (planSaved && m_phoneNumbers->RebuildRequested())
        emit dialingPlanRebuildRequested();
}
