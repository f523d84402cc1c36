/*
 * Shows the progress of an index scan in a frameless box. Two steps are kept apart: OnProgress
 * only copies the latest numbers and item, however often notices come, and a timer calls
 * ShowValues to bring them to the widgets.
 */
#include "app/LoadingDlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/StringIds.h"
#include "core/StringTable.h"

LoadingDlg::LoadingDlg(const QString& versionText, QWidget* parent, int titleId)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_itemLine(new QLabel(this)),
      m_progress(new QProgressBar(this)),
      m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("LoadingDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromStdString(LoadString(titleId)), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_itemLine->setMinimumWidth(420);
    layout->addWidget(m_itemLine);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    auto* version = new QLabel(versionText, this);
    version->setAlignment(Qt::AlignRight);
    layout->addWidget(version);
    connect(m_timer, &QTimer::timeout, this, &LoadingDlg::ShowValues);
    m_timer->start(10);
}

void LoadingDlg::OnProgress(const StatusReader& reader) {
    std::string item;
    reader(m_total, m_count, item);
    m_item = QString::fromStdString(item);
}

void LoadingDlg::ShowValues() {
    if (m_total != m_shownTotal) {
        if (m_total == -1) {
            m_progress->setRange(0, 0);  // running bar: the total is not known yet
        } else {
            // The progress bar takes int while the counts are 64-bit, so both total and count are
            // cut off at INT32_MAX.
            m_progress->setRange(0, static_cast<int>(std::min<int64_t>(m_total, INT32_MAX)));
        }
        m_shownTotal = m_total;
    }
    if (m_total != -1) {
        m_progress->setValue(static_cast<int>(std::min<int64_t>(m_count, INT32_MAX)));
        // Paints at once instead of waiting for the event loop to reach the paint event.
        m_progress->repaint();
    }
    const QString elided =
        m_itemLine->fontMetrics().elidedText(m_item, Qt::ElideMiddle, m_itemLine->width());
    // The timer runs every 10 ms; setting the text only when it differs spares needless updates of
    // the label.
    if (m_itemLine->text() != elided)
        m_itemLine->setText(elided);
}
