#include "app/UserGuide.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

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

bool Open(QWidget* parent) {
    const QString path = Find(QCoreApplication::applicationDirPath());
    QString problem;
    if (path.isEmpty()) {
        MainLog()->Log("App - *** ERROR *** The user guide '%s' is not installed.\n", kFileName);
        problem = QCoreApplication::translate(
                      "user_guide", "The user guide (%1) is not installed beside the program.")
                      .arg(QString::fromLatin1(kFileName));
    } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        MainLog()->Log("App - *** ERROR *** The user guide '%s' could not be shown.\n",
                       path.toUtf8().constData());
        problem = QCoreApplication::translate("user_guide",
                                              "The user guide could not be shown: the desktop "
                                              "has no program for web pages.\n\nOpen %1 in a "
                                              "web browser.")
                      .arg(path);
    } else {
        MainLog()->Log("App - Showing the user guide '%s'.\n", path.toUtf8().constData());
        return true;
    }
    QMessageBox::warning(parent, QStringLiteral("Sonnex"), problem);
    return false;
}

}  // namespace user_guide
