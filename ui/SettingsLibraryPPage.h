#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class XMLSettings;

// The watched folders and the periodic scan, read from and written to the global settings.
class SettingsLibraryPPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinDelay = 30;
    static constexpr int kMaxDelay = 3600;

    // Asks for a folder; an empty text when the person cancelled.
    using FolderPicker = std::function<QString(QWidget* parent)>;

    SettingsLibraryPPage(XMLSettings& settings, FolderPicker picker, QWidget* parent = nullptr);

    // Writes the page's keys and saves the file. False when saving failed (the file logs why).
    bool Apply();

    QListWidget* Folders() const { return m_folders; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QCheckBox* PollingBox() const { return m_polling; }
    QSpinBox* DelayField() const { return m_delay; }

private:
    void Load();
    void OnAdd();
    void OnRemove();
    void UpdateEnabling();

    XMLSettings& m_settings;
    FolderPicker m_picker;
    QListWidget* m_folders;
    QPushButton* m_add;
    QPushButton* m_remove;
    QCheckBox* m_polling;
    QSpinBox* m_delay;
};
