#pragma once

#include <QString>
#include <QWidget>

#include "index/ReadProblems.h"

class QLabel;
class QTreeWidget;

// The Logs pane's "Problems" tab: what the indexer could not read, with the counts of each
// reason at the top and one line per file or folder (its path and why).
class CProblemsTab : public QWidget {
    Q_OBJECT
public:
    explicit CProblemsTab(QWidget* parent = nullptr);

    // Replaces what the tab shows.
    void SetProblems(const ReadProblems::Snapshot& problems);

    QLabel* Summary() const { return m_summary; }
    QTreeWidget* List() const { return m_list; }

    // The reason as a line of the list says it.
    static QString ReasonText(const ReadProblems::Problem& problem);
    // The short hint of the status bar, "12 recordings could not be read"; empty when all
    // could.
    static QString HintText(const ReadProblems::Snapshot& problems);

private:
    QLabel* m_summary = nullptr;
    QTreeWidget* m_list = nullptr;
};
