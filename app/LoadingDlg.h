#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "core/StringIds.h"

class QLabel;
class QProgressBar;
class QTimer;

// The box shown while the call index loads: what is being scanned and how far it has come.
class LoadingDlg : public QDialog {
    Q_OBJECT
public:
    // Copies the index service's total (-1 = unknown), count and current item, under its lock.
    using StatusReader = std::function<void(int64_t& total, int64_t& count, std::string& item)>;

    // The first line shows the string `titleId`; the index loading's by default.
    explicit LoadingDlg(const QString& versionText, QWidget* parent = nullptr,
                        int titleId = kIdsLoadingCachedCalls);

    // Progress notice from the index service.
    void OnProgress(const StatusReader& reader);

    int64_t Total() const { return m_total; }
    int64_t Count() const { return m_count; }

private:
    void ShowValues();

    QLabel* m_itemLine;
    QProgressBar* m_progress;
    QTimer* m_timer;
    int64_t m_total = -1;
    int64_t m_count = 0;
    QString m_item;
    int64_t m_shownTotal = 0;  // differs from -1 so that the first showing sets the bar up
};
