#include "app/UserGuide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>

#include "core/QmLogger.h"

namespace user_guide {

QString Find(const QString& programFolder) {
    // The relative place keeps a guide installed under any prefix next to its program.
    const QString candidates[] = {
        QDir(programFolder).filePath(QStringLiteral(SONNEX_HELP_FROM_PROGRAM)),
        QStringLiteral(SONNEX_BUILD_HELP_DIR),
    };
    for (const QString& folder : candidates) {
        const QFileInfo guide(QDir(folder).filePath(QString::fromLatin1(kFileName)));
        if (guide.isFile())
            return QDir::cleanPath(guide.absoluteFilePath());
    }
    return {};
}

namespace {

void Tell(QWidget* parent, const QString& problem) {
    QMessageBox::warning(parent, QStringLiteral("Sonnex"), problem);
}

QString CannotShow(const QString& path) {
    return QCoreApplication::translate("user_guide",
                                       "The user guide could not be shown: the desktop has no "
                                       "program for web pages.\n\nOpen %1 in a web browser.")
        .arg(path);
}

}  // namespace

void Open(QWidget* parent) {
    const QString path = Find(QCoreApplication::applicationDirPath());
    if (path.isEmpty()) {
        MainLog()->Log("App - *** ERROR *** The user guide '%s' is not installed.\n", kFileName);
        Tell(parent, QCoreApplication::translate(
                         "user_guide", "The user guide (%1) is not installed beside the program.")
                         .arg(QString::fromLatin1(kFileName)));
        return;
    }
    // The desktop's opener tells by its exit status whether a browser took the page. Without a
    // desktop of its own it may wait for the browser to close, so the window does not wait for
    // it, and it is not ended with the window.
    auto* opener = new QProcess;
    QPointer<QWidget> window(parent);
    const auto failed = [opener, window, path](const QString& why) {
        MainLog()->Log("App - *** ERROR *** The user guide '%s' could not be shown: %s.\n",
                       path.toUtf8().constData(), why.toUtf8().constData());
        opener->deleteLater();
        Tell(window, CannotShow(path));
    };
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, failed](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             failed(QStringLiteral("%1 did not start").arg(opener->program()));
                     });
    QObject::connect(
        opener, &QProcess::finished, opener,
        [opener, failed](int code, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit && code == 0) {
                opener->deleteLater();
                return;
            }
            failed(QStringLiteral("%1 ended with %2").arg(opener->program()).arg(code));
        });
    MainLog()->Log("App - Showing the user guide '%s'.\n", path.toUtf8().constData());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->start(QStringLiteral("xdg-open"), {path});
}

}  // namespace user_guide
