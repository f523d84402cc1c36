#pragma once

#include <QDialog>

#include "ui/SettingsLibraryPPage.h"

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
    WavExportSettingsPPage* ExportPage() const { return m_export; }
    SettingsLibraryPPage* LibraryPage() const { return m_library; }
    // Whether OK wrote every page.
    bool Saved() const { return m_saved; }

    void accept() override;

signals:
    // The library page was written: the index service takes the new folders and scan options.
    void libraryChanged();

private:
    QTabWidget* m_pages;
    WavExportSettingsPPage* m_export;
    SettingsLibraryPPage* m_library = nullptr;
    bool m_saved = false;
};
