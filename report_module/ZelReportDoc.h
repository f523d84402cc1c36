#pragma once

#include <QObject>
#include <QString>

#include "core/Document.h"

// The document of one report window: the two inputs of the report, taken from the text the
// window is opened under ("title|connection string|definition path"). It is never saved.
class ZelReportDoc : public QObject, public CDocument {
    Q_OBJECT
public:
    explicit ZelReportDoc(QObject* parent = nullptr);

    bool OnNewDocument();
    // Splits the report document path; a report window opens whatever the path holds.
    bool OnOpenDocument(const QString& documentPath);
    // A report document never takes a file path: it is not a recent file and a later open is
    // never matched against it.
    void SetPathName(const QString&) {}
    void Serialize() {}
    // The close-file command leaves a report window open; its frame closes it.
    void OnFileClose() {}

    QString GetReportFileName() const { return m_reportPath; }
    const QString& GetConnectionString() const { return m_connectionString; }

    QString GetTitle() const override { return m_title; }
    void SetTitle(const QString& title) override;

signals:
    void titleChanged(const QString& title);

private:
    QString m_reportPath;
    QString m_connectionString;
    QString m_title;
};
