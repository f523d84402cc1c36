#pragma once

#include <QDialog>

#include "ui/SettingsLibraryPPage.h"

class PhoneNumbersPPage;
class QTabWidget;
class WavExportSettingsPPage;
class XMLSettings;

// The "Settings" sheet: one tab per settings page, written when closed with OK.
class SettingsPropSheet : public QDialog {
    Q_OBJECT
public:
    struct Options {
        bool manageFolders = false;  // the library page is offered only then
        SettingsLibraryPPage::FolderPicker folderPicker;
    };

    // `settings` is the global settings, `userConfig` the user's configuration.
    SettingsPropSheet(XMLSettings& settings, XMLSettings& userConfig, Options options,
                      QWidget* parent = nullptr);

    QTabWidget* Pages() const { return m_pages; }
    PhoneNumbersPPage* PhoneNumbersPage() const { return m_phoneNumbers; }
    WavExportSettingsPPage* ExportPage() const { return m_export; }
    SettingsLibraryPPage* LibraryPage() const { return m_library; }
    // Whether OK wrote every page.
    bool Saved() const { return m_saved; }

    void accept() override;

signals:
    // The library page was written: the index service takes the new folders and scan options.
    void libraryChanged();
    // The numbering plan was written and the person asked for the index to be built again
    // under it.
    void dialingPlanRebuildRequested();

private:
    QTabWidget* m_pages;
    PhoneNumbersPPage* m_phoneNumbers;
    WavExportSettingsPPage* m_export;
    SettingsLibraryPPage* m_library = nullptr;
    bool m_saved = false;
};
