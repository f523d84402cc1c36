/*
 * Keeps a document type's strings as a list split at newlines and passes opening on to a callback
 * that may be absent.
 */
#include "core/DocTemplate.h"

#include "core/QmLogger.h"

// Splitting keeps empty parts, so a blank string still holds its place in the DocString order.
CDocTemplate::CDocTemplate(int resourceId, const QString& docStrings, Opener opener)
    : m_resourceId(resourceId),
      m_docStrings(docStrings.split(QLatin1Char('\n'))),
      m_opener(std::move(opener)) {}

QString CDocTemplate::GetDocString(DocString index) const {
    // Strings left off the end read as empty.
    return index < m_docStrings.size() ? m_docStrings[index] : QString();
}

CDocument* CDocTemplate::OpenDocumentFile(const QString& path) const {
    if (!m_opener) {
        MainLog()->Log("App - ### WARNING ### No window type opens documents of '%s' for '%s'.\n",
                       GetDocString(FileNewName).toLocal8Bit().constData(),
                       path.toLocal8Bit().constData());
        return nullptr;
    }
    return m_opener(path);
}
