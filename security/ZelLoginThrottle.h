#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

// Failed logins make the next attempt under the same name wait: 1 second after the first
// failure, doubling with each further one up to a limit. A success clears the name's record.
// Names are keys as given (the caller folds their case).
class ZelLoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr std::chrono::seconds kFirstDelay{1};
    static constexpr std::chrono::seconds kLongestDelay{30};

    explicit ZelLoginThrottle(Now now = &Clock::now) : m_now(std::move(now)) {}

    // Whole seconds, rounded up, before the name may try again; 0 when it may try now.
    int RemainingSeconds(const std::string& key) const;
    // Records a failure; returns the delay it imposes.
    std::chrono::seconds Failed(const std::string& key);
    void Succeeded(const std::string& key);

    void SetNow(Now now) { m_now = std::move(now); }

private:
    struct Record {
        int failures = 0;
        Clock::time_point notBefore;
    };

    Now m_now;
    std::map<std::string, Record> m_records;
};
