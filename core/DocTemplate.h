#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class CDocument;

// A document type: its resource number, its document strings and how a document of it is
// opened. An empty path asks for a new, empty document.
class CDocTemplate {
public:
    // Opens the document named by the path in a window of its own; nullptr when it cannot.
    using Opener = std::function<CDocument*(const QString& path)>;

    // Document strings in order: window title, default document name, new-document name,
    // filter name, extension, file type identifier, file type name.
    enum DocString {
        WindowTitle,
        DocName,
        FileNewName,
        FilterName,
        FilterExt,
        RegFileTypeId,
        RegFileTypeName
    };

    CDocTemplate(int resourceId, const QString& docStrings, Opener opener = {});

    int ResourceId() const { return m_resourceId; }
    QString GetDocString(DocString index) const;
    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    bool CanOpen() const { return static_cast<bool>(m_opener); }
    CDocument* OpenDocumentFile(const QString& path) const;

private:
    int m_resourceId;
    QStringList m_docStrings;
    Opener m_opener;
};
