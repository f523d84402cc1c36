/*
 * Cuts the text a report window opens under into title, connection string and definition path, and
 * announces title changes.
 */
#include "report_module/ZelReportDoc.h"

ZelReportDoc::ZelReportDoc(QObject* parent)
    : QObject(parent), m_title(QStringLiteral("Untitled")) {}

bool ZelReportDoc::OnNewDocument() {
    m_reportPath.clear();
    m_connectionString.clear();
    return true;
}

bool ZelReportDoc::OnOpenDocument(const QString& documentPath) {
    // Only the first two bars separate: the definition path may hold more.
    QString rest = documentPath;
    // "Sales|db|a|b" gives the title "Sales", the connection string "db" and the path "a|b";
    // without a bar nothing changes.
    const qsizetype first = rest.indexOf(QLatin1Char('|'));
    if (first < 0)
        return true;
    SetTitle(rest.left(first));
    rest.remove(0, first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char('|'));
    if (second < 0)
        return true;
    m_connectionString = rest.left(second);
    m_reportPath = rest.mid(second + 1);
    return true;
}

void ZelReportDoc::SetTitle(const QString& title) {
    // An unchanged title emits nothing, so a slot that sets it back cannot loop.
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}
