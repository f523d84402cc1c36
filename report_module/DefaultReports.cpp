/*
 * Keeps the user's folder of report files in step with the defaults embedded in the program as Qt
 * resources under ":/reports". One pass copies in reports that are absent and the other replaces
 * reports that are present but unedited, so each skips what the other handles. Whether an
 * installed file is unedited is decided by its name and SHA-256 against a table of known versions.
 * Both passes go on after a file that fails, and return how many files they wrote.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/QmLogger.h"
#include "report_module/ZelReportRenderer.h"

namespace {

// Every version of the default reports the program has installed, by SHA-256 of the file. An
// installed report that still is one of them was never edited, and takes the current version;
// any other content is the user's. A changed default adds its new version here.
struct ShippedVersion {
    // Bare file name without a folder, compared with exact case.
    const char* file;
    // Must be lower-case hex, because QByteArray::toHex() gives lower case and the comparison is
    // exact.
    const char* sha256;
};
// One name may stand in several rows, one for each version, and the order of rows does not matter.
// Dropping a row makes installed copies of that version count as edited, so they would no longer
// be updated.
const ShippedVersion kShippedVersions[] = {
    {"Call List.rpt", "e789fd32b5d97af81d49e6e8e5140adfd90001087b038f8687413b719da3279d"},
    {"Call List.rpt", "bb8e67af3b64a303e5152b714b73aca549c0418057ed07f56376f67aff7539a3"},
    {"Calls by Weekday and Hour.rpt",
     "c1a533519f070efaa974b91e1adcd44162dd4751c09119419edcab5c96c44715"},
    {"Calls by Weekday and Hour.rpt",
     "fd9c5796496d01e23a1d9b0a9fd5169c67cd24fe13f09973eaa978193743f70f"},
    {"Calls per Day.rpt", "281701b33626ffc4d2aa21400f6059c464ee6b554c67c15b1ff619ac356f10cd"},
    {"Calls per Day.rpt", "d9fab628d8599b5a4516fe03fdb424285406d9c0aa9ada502805411a03612f17"},
    {"Calls per Day.rpt", "f24ec5049c008c8441916104251cf61ce1e58ec4b6587400a4416c1dee74ed27"},
    {"Extensions and Directions.rpt",
     "1bd66991e2527315d64bcdc875b8538d20fba5fceb8d3134485d455872bb469c"},
    {"Extensions and Directions.rpt",
     "801176e2cbcd079c14743d2483d5e52b70bb5ae8a97d08dc4dee8dc7a0510264"},
    {"Extensions and Directions.rpt",
     "fa8f474db9cd176702ee36210bb152123cc481d94f7151e6c9e3bdc3b54ac60d"},
    {"Score Summary.rpt", "3dbe258b970d61c3e678f29aa665862c26051c7fced2af2e29d6bf3d2a286937"},
    {"Score Summary.rpt", "407610ab8539d0831ac0ec9c8dc6bce966f53087491692b3715924cdd6332d4c"},
    {"Scores.rpt", "315417295a6578b7061bf42bfbeb1c54538f2dc2f728f2a7a9caf36a02aef6b0"},
    {"Scores.rpt", "53666d0110ac218c725d1d89a608b1109b0634813ec1cdf9bfae4bf65e5d5b9d"},
    {"Scores.rpt", "7062cf332f5da004669a47d9fa533d9860eca9a6745e9633b24b56117454a749"},
    {"Scores.rpt", "b1298b0f112b6440308f03881a8bb47bc0e4efabc1fcc83040109cd38efd2acb"},
    {"Scores.rpt", "d88d9c9425e5df39890c6c8fd6dbc9afd047001230db8e38b82ab83881802b2c"},
    {"Scores.rpt", "292d19ee0aa01f3bced281078821e4e294f0792d02d24c55a901ceba06b8705b"},
};

bool ReadAll(const QString& path, QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // readAll() returns what it got even when reading breaks off, so the error state has to be
    // asked for separately. An empty file counts as a success with empty content.
    content = file.readAll();
    return file.error() == QFileDevice::NoError;
}

}  // namespace

bool IsShippedReportVersion(const QString& fileName, const QByteArray& content) {
    const QByteArray hash = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    for (const ShippedVersion& version : kShippedVersions) {
        // Name and hash must match in the same row: the content of one default saved under another
        // default's name counts as the user's own.
        if (fileName == QLatin1String(version.file) && hash == version.sha256)
            return true;
    }
    return false;
}

int UpdateDefaultReports(const QString& folder) {
    // An empty path would make QDir stand for the working directory, and reports there would be
    // touched.
    if (folder.isEmpty())
        return 0;
    int updated = 0;
    QDirIterator it(QStringLiteral(":/reports"), {QStringLiteral("*.rpt")}, QDir::Files);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString fileName = QFileInfo(source).fileName();
        const QString target = QDir(folder).filePath(fileName);
        QByteArray current;
        QByteArray installed;
        // The order matters: both files must be read before they are compared, and only a file
        // that differs from the current version is hashed. If the user changed a single character,
        // the hash is in no row and the file is skipped. A file that cannot be read is skipped
        // without a warning.
        if (!QFileInfo(target).isFile() || !ReadAll(source, current) ||
            !ReadAll(target, installed) || installed == current ||
            !IsShippedReportVersion(fileName, installed))
            continue;
        // Written whole or not at all: a report is never left half updated.
        QSaveFile file(target);
        // A short write never reaches commit(), and QSaveFile then drops its temporary file and
        // leaves the installed report as it was.
        if (file.open(QIODevice::WriteOnly) && file.write(current) == current.size() &&
            file.commit()) {
            MainLog()->Log("Report - Updated the report '%s' to the version of this program.\n",
                           target.toUtf8().constData());
            ++updated;
        } else {
            MainLog()->Log("Report - ### WARNING ### Cannot update the report '%s'\n",
                           target.toUtf8().constData());
        }
    }
    return updated;
}

int InstallDefaultReports(const QString& folder) {
    // mkpath() also succeeds when the folder is already there, so 0 can mean a failure or simply
    // nothing to copy.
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
