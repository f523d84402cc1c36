/*
 * Keeps a failure count and an earliest retry time per key. Nothing here blocks: the caller asks
 * RemainingSeconds first and reports the outcome afterwards.
 */
#include "ZelLoginThrottle.h"

#include <algorithm>

int ZelLoginThrottle::RemainingSeconds(const std::string& key) const {
    const auto it = m_records.find(key);
    if (it == m_records.end())
        return 0;
    const auto left = it->second.notBefore - m_now();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

std::chrono::seconds ZelLoginThrottle::Failed(const std::string& key) {
    Record& record = m_records[key];
    record.failures = std::min(record.failures + 1, 32);
    auto delay = kFirstDelay;
    // Failures 1, 2 and 3 give 1, 2 and 4 seconds; the sixth reaches 32, cut to 30 below.
    for (int i = 1; i < record.failures && delay < kLongestDelay; ++i)
        delay *= 2;
    delay = std::min(delay, kLongestDelay);
    record.notBefore = m_now() + delay;
    return delay;
}

void ZelLoginThrottle::Succeeded(const std::string& key) {
    m_records.erase(key);
}
