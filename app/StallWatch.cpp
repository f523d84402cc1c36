/*
 * Runs a 10 ms timer on the thread that creates the watch and takes the lateness of a tick as time
 * the event loop was away. The constructor opens the log and starts the timer, OnTick measures the
 * gap since the tick before and has Observe judge it, and the destructor writes the longest stall.
 */
#include "app/StallWatch.h"

#include <cstdlib>

// With a 10 ms tick and a 100 ms limit, a gap of 110 ms returns 0 and one of 111 ms returns 101.
qint64 StallWatch::Observe(qint64 gapMs) {
    const qint64 stall = gapMs - kTickMs;
    if (stall <= kLimitMs)
        return 0;
    if (stall > m_longest)
        m_longest = stall;
    return stall;
}

StallWatch* StallWatch::StartFromEnvironment(QObject* parent) {
    const char* path = std::getenv("SONNEX_STALL_LOG");
    if (!path || !*path)
        return nullptr;
    auto* watch = new StallWatch(path, parent);
    if (!watch->IsOpen()) {
        delete watch;
        return nullptr;
    }
    return watch;
}

StallWatch::StallWatch(const std::string& logPath, QObject* parent) : QObject(parent) {
    m_log = std::fopen(logPath.c_str(), "a");
    // Without a log the timer never starts, so OnTick can write to m_log unchecked.
    if (!m_log)
        return;
    std::fprintf(m_log, "StallWatch - started, limit %d ms\n", kLimitMs);
    std::fflush(m_log);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &StallWatch::OnTick);
    m_clock.start();
    m_timer.start();
}

StallWatch::~StallWatch() {
    if (!m_log)
        return;
    std::fprintf(m_log, "StallWatch - longest stall %lld ms\n", static_cast<long long>(m_longest));
    std::fclose(m_log);
}

void StallWatch::OnTick() {
    const qint64 now = m_clock.elapsed();
    if (m_last < 0) {
        // The start-up before the event loop first runs shows no window yet: not a stall.
        m_last = now;
        return;
    }
    const qint64 stall = Observe(now - m_last);
    // Moves on even when nothing is logged, so the next gap starts at this tick.
    m_last = now;
    if (stall == 0)
        return;
    // Each line stands alone, so a test reading the file while the program runs sees it whole.
    std::fprintf(m_log, "StallWatch - stall %lld ms at %lld ms, longest %lld ms\n",
                 static_cast<long long>(stall), static_cast<long long>(now),
                 static_cast<long long>(m_longest));
    std::fflush(m_log);
}
