/*
 * Turns a snapshot of read problems into words, both for the tab and for the short hint shown
 * elsewhere. SetProblems rebuilds the whole tab from each snapshot: first the summary with its
 * counts, then one row per problem, worded by ReasonText. Nothing of the snapshot is kept, so a
 * change shows only at the next call. HintText and the summary share the same counting helpers, so
 * their numbers agree for the same snapshot.
 */
#include "ui/ProblemsTab.h"

#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using Kind = ReadProblems::Kind;

// Missing folders are left out because they are worded on their own: 2 encrypted, 1 damaged and 4
// unreadable give 7, however many folders are missing.
size_t Recordings(const ReadProblems::Snapshot& problems) {
    return problems.Count(Kind::kEncrypted) + problems.Count(Kind::kDamaged) +
           problems.Count(Kind::kUnreadable);
}

QString Recordings(size_t count) {
    return count == 1 ? QStringLiteral("1 recording") : QStringLiteral("%1 recordings").arg(count);
}

QString Folders(size_t count) {
    return count == 1 ? QStringLiteral("1 watched folder is missing")
                      : QStringLiteral("%1 watched folders are missing").arg(count);
}

}  // namespace

CProblemsTab::CProblemsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProblemsTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);
    m_list = new QTreeWidget(this);
    m_list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Reason")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);
    // SetProblems writes to both the label and the list, so this first call has to come after both
    // are created.
    SetProblems({});
}

QString CProblemsTab::ReasonText(const ReadProblems::Problem& problem) {
    const QString reason = QString::fromStdString(problem.reason);
    switch (problem.kind) {
        // The snapshot's own reason is not used for this kind; the fixed text names the remedy
        // instead.
        case Kind::kEncrypted:
            return QStringLiteral(
                "Encrypted without a pass phrase: setting pass phrases (Encryption settings) will "
                "show it");
        case Kind::kDamaged:
            return QStringLiteral("Damaged: %1").arg(reason);
        case Kind::kUnreadable:
            return QStringLiteral("Unreadable: %1").arg(reason);
        case Kind::kMissingFolder:
            return QStringLiteral("Watched folder missing: %1").arg(reason);
        case Kind::kCount:
            break;
    }
    // Reached only for a value that is no real kind; the bare reason is then returned without a
    // prefix.
    return reason;
}

QString CProblemsTab::HintText(const ReadProblems::Snapshot& problems) {
    const size_t recordings = Recordings(problems);
    const size_t folders = problems.Count(Kind::kMissingFolder);
    QStringList parts;
    if (recordings > 0)
        parts << Recordings(recordings) + QStringLiteral(" could not be read");
    if (folders > 0)
        parts << Folders(folders);
    // With 3 recordings and 1 folder this gives "3 recordings could not be read, 1 watched folder
    // is missing". With neither, the joined text is empty, which callers can test for.
    return parts.join(QStringLiteral(", "));
}

void CProblemsTab::SetProblems(const ReadProblems::Snapshot& problems) {
    if (problems.Total() == 0) {
        m_summary->setText(QStringLiteral("Every recording of the watched folders could be read."));
    } else {
        QString text = QStringLiteral(
                           "%1 could not be read. Encrypted without a pass phrase: %2, "
                           "damaged: %3, unreadable: %4; missing watched folders: %5.")
                           .arg(Recordings(Recordings(problems)))
                           .arg(problems.Count(Kind::kEncrypted))
                           .arg(problems.Count(Kind::kDamaged))
                           .arg(problems.Count(Kind::kUnreadable))
                           .arg(problems.Count(Kind::kMissingFolder));
        if (problems.Count(Kind::kEncrypted) > 0)
            text += QStringLiteral(
                "\nEncrypted calls are missing from the lists until their pass phrases are set: "
                "setting pass phrases (Encryption settings) will show them.");
        m_summary->setText(text);
    }
    // Clearing deletes the old rows, so pointers to them must not be kept across a call.
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(problems.problems.size()));
    for (const ReadProblems::Problem& problem : problems.problems) {
        auto* item = new QTreeWidgetItem(
            QStringList{QString::fromStdString(problem.path), ReasonText(problem)});
        // Long paths and reasons are cut in their columns: the tip holds them whole.
        item->setToolTip(0, item->text(0));
        item->setToolTip(1, item->text(1));
        items << item;
    }
    // The list takes ownership of the rows here, in one insertion.
    m_list->addTopLevelItems(items);
    if (!items.isEmpty()) {
        // Paths take no more than about half the width, so that the reasons show too.
        m_list->resizeColumnToContents(0);
        // A viewport of 800 allows 400, so a path column of 620 is cut to 400 and one of 300
        // stays. A viewport of 300 still allows 240.
        const int most = std::max(240, m_list->viewport()->width() / 2);
        m_list->setColumnWidth(0, std::min(m_list->columnWidth(0), most));
    }
}
