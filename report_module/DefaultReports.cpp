#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

#include "core/QmLogger.h"
#include "report_module/ZelReportRenderer.h"

namespace {

// SHA-256 of the texts of default reports that earlier versions installed and that counted
// calls of no known direction as outgoing. A copy that still holds one of them was never edited,
// so the current text replaces it.
constexpr const char* kEarlierTexts[] = {
    "e789fd32b5d97af81d49e6e8e5140adfd90001087b038f8687413b719da3279d",  // Call List
    "1bd66991e2527315d64bcdc875b8538d20fba5fceb8d3134485d455872bb469c",  // Extensions and ...
    "801176e2cbcd079c14743d2483d5e52b70bb5ae8a97d08dc4dee8dc7a0510264",
    "b1298b0f112b6440308f03881a8bb47bc0e4efabc1fcc83040109cd38efd2acb",  // Scores
    "53666d0110ac218c725d1d89a608b1109b0634813ec1cdf9bfae4bf65e5d5b9d",
    "7062cf332f5da004669a47d9fa533d9860eca9a6745e9633b24b56117454a749",
    "315417295a6578b7061bf42bfbeb1c54538f2dc2f728f2a7a9caf36a02aef6b0",
};

bool IsEarlierDefault(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray hash =
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    return std::any_of(std::begin(kEarlierTexts), std::end(kEarlierTexts),
                       [&](const char* earlier) { return hash == earlier; });
}

}  // namespace

int InstallDefaultReports(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return 0;
    int copied = 0;
    QDirIterator it(QStringLiteral(":/reports"), {QStringLiteral("*.rpt")}, QDir::Files);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
        // A report the user changed stays as it is.
        if (QFileInfo::exists(target) && !(IsEarlierDefault(target) && QFile::remove(target)))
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
