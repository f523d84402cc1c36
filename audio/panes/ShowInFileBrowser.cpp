/*
 * Asks a file manager on the session bus to select the file, and falls back to opening the parent
 * folder through QDesktopServices when the bus, the interface or the call fails.
 */
#include "audio/panes/ShowInFileBrowser.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void ShowInFileBrowser(const QString& path) {
    const QUrl file = QUrl::fromLocalFile(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), bus);
        if (manager.isValid()) {
            const QDBusMessage reply =
                manager.call(QStringLiteral("ShowItems"), QStringList{file.toString()}, QString());
            // An error reply does not return here, so a refused call still reaches the folder
            // fallback.
            if (reply.type() == QDBusMessage::ReplyMessage)
                return;
        }
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
