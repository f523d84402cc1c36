#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "core/QmLogger.h"
#include "report_module/ZelReportRenderer.h"

int InstallDefaultReports(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return 0;
    int copied = 0;
    QDirIterator it(QStringLiteral(":/reports"), {QStringLiteral("*.rpt")}, QDir::Files);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
        // A report the user changed stays as it is.
        if (QFileInfo::exists(target))
            continue;
        if (QFile::copy(source, target)) {
            // Resource files come read-only; the copy is the user's to edit.
            QFile::setPermissions(
                target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            ++copied;
        } else {
            MainLog()->Log("Report - ### WARNING ### Cannot copy the report '%s'\n",
                           target.toUtf8().constData());
        }
    }
    return copied;
}
