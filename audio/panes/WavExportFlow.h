#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/WavExport.h"

class QProgressDialog;
class QWidget;
class XMLSettings;

// Exporting calls to WAV files from the program's windows: the file or folder chooser, progress
// with Cancel while WavExport works on a thread of its own, and the closing message. One object
// per export, owned by the window it was started from; it deletes itself when it is over.
class WavExportFlow : public QObject {
    Q_OBJECT
public:
    // Choosers return an empty text when the person cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& suggestedPath)>;
    using FolderChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;
    // Shows a file, selected, in the desktop's file browser.
    using FileShower = std::function<void(const QString& path)>;
    struct Hooks {
        FileChooser chooseFile;
        FolderChooser chooseFolder;
        FileShower showFile;
    };

    // `config` is the user's configuration and outlives the flow; `user` is the logged-in user,
    // named in the call-list report. Missing hooks get the desktop's own dialogs.
    WavExportFlow(QWidget* window, XMLSettings& config, std::string user, Hooks hooks = {});
    // Stops an export under way after its current call and waits for it.
    ~WavExportFlow() override;

    // One recording: a file chooser and that file. Several: a folder chooser, every call into
    // the folder and the report. Returns at once; `finished` follows when all is done.
    // `directions` are the call index's, as WavExport::Options takes them.
    void Start(const std::vector<std::string>& paths,
               const std::unordered_map<std::string, char>& directions = {});
    // What the user may see of the calls; every field by default.
    void SetFieldAccess(const ZelFieldAccess& fields) { m_fields = fields; }

    // The progress window while the work runs, else null.
    QProgressDialog* Progress() const;

signals:
    void finished();

private:
    void StartOne(const std::string& path);
    void StartMany(const std::vector<std::string>& paths);
    void ShowProgress(int maximum, const QString& text);
    void OnProgress(size_t current, size_t total);
    void OnOneDone(WavExport::Outcome outcome, const QString& target, const std::string& reason);
    void OnManyDone(const WavExport::Result& result);
    void RememberFolder(const QString& folder);
    // Ends the flow, after a message box when there is a text.
    void EndWith(QMessageBox::Icon icon, const QString& text);

    QPointer<QWidget> m_window;
    XMLSettings& m_config;
    std::string m_user;
    ZelFieldAccess m_fields;
    Hooks m_hooks;
    std::unique_ptr<WavExport> m_export;
    std::thread m_thread;
    QPointer<QProgressDialog> m_progress;
};
