#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "index/RecordingFacts.h"

// Reads recordings on worker threads ahead of the one thread that writes their rows, and hands
// them back in the order they were given: the rows and ids come out as a single reader's. While
// the writing thread waits for a recording, it reads the next one nobody has taken up, so it
// never waits idle while there is reading to do. Workers start with the second recording given.
class RecordingReadAhead {
public:
    using Read = std::function<RecordingFacts(const std::string& path)>;

    // `workers` 0 means one fewer than the processors (the writing thread reads too), at least
    // one. `ahead`: recordings that may be read ahead of the writer; 0 for a few per worker.
    explicit RecordingReadAhead(Read read, size_t workers = 0, size_t ahead = 0);
    // Readings under way finish; the rest are dropped.
    ~RecordingReadAhead();
    RecordingReadAhead(const RecordingReadAhead&) = delete;
    RecordingReadAhead& operator=(const RecordingReadAhead&) = delete;

    // Only for the writing thread.
    bool Full() const { return m_given - m_taken == m_slots.size(); }
    bool Empty() const { return m_given == m_taken; }
    // Must not be Full().
    void Give(std::string path);
    // The oldest recording given; must not be Empty().
    RecordingFacts Take();

private:
    struct Slot {
        std::string path;
        RecordingFacts facts;
        bool done = false;
    };

    void StartWorkers();
    // Takes up the next recording nobody has taken up, reads it with the lock let go, and
    // stores what was read.
    void ReadClaimed(std::unique_lock<std::mutex>& lock);
    void Work();
    RecordingFacts ReadSafely(const std::string& path);

    Read m_read;
    size_t m_workerCount;
    std::vector<Slot> m_slots;  // a ring: recording n in slot n % size
    std::mutex m_lock;
    std::condition_variable m_toRead;
    std::condition_variable m_readDone;
    size_t m_given = 0;    // recordings given so far
    size_t m_taken = 0;    // ... and taken back
    size_t m_claimed = 0;  // ... and taken up by a reader
    bool m_stopping = false;
    bool m_writerWaits = false;  // in Take, for a reading under way
    // Workers asleep for want of recordings. Counted under the lock, read without it: a Give
    // that misses a worker just falling asleep is seen by its wait's own check of m_given.
    std::atomic<size_t> m_idleWorkers = 0;
    std::vector<std::thread> m_workers;
};
