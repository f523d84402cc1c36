#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <string>

// Measures how long the window's event loop stays away: a short timer notes when it runs, and a
// gap between two runs longer than the limit is a stall, written with the longest so far to a
// log file. Started only when the environment names the file (SONNEX_STALL_LOG), for tests that
// drive the program from outside.
class StallWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 10;
    static constexpr int kLimitMs = 100;

    // The gap between two ticks, in ms, less the tick itself; returns the stall (0 for none)
    // and keeps the longest.
    qint64 Observe(qint64 gapMs);
    qint64 Longest() const { return m_longest; }

    // From SONNEX_STALL_LOG; nullptr when unset or the file cannot be opened.
    static StallWatch* StartFromEnvironment(QObject* parent);

    StallWatch(const std::string& logPath, QObject* parent = nullptr);
    ~StallWatch() override;

    bool IsOpen() const { return m_log != nullptr; }

private:
    void OnTick();

    std::FILE* m_log = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;  // before the first tick
    qint64 m_longest = 0;
};
