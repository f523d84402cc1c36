#include "index/RecordingReadAhead.h"

#include <algorithm>

#include "core/QmThread.h"

namespace {

// Recordings read ahead per worker: enough to keep every worker busy while the writer catches
// up, little enough to hold in memory.
constexpr size_t kSlotsPerWorker = 32;
constexpr size_t kMostWorkers = 8;
// Recordings waiting to be read before a sleeping worker is woken.
constexpr size_t kWakeBacklog = 16;

}  // namespace

RecordingReadAhead::RecordingReadAhead(Read read, size_t workers, size_t ahead)
    : m_read(std::move(read)) {
    if (workers == 0) {
        const size_t processors = UsableProcessors();
        workers = processors > 1 ? processors - 1 : 1;
    }
    m_workerCount = std::min(workers, kMostWorkers);
    m_slots.resize(ahead != 0 ? ahead : std::max<size_t>(64, m_workerCount * kSlotsPerWorker));
}

RecordingReadAhead::~RecordingReadAhead() {
    {
        std::lock_guard lock(m_lock);
        // Set under the lock, so that no worker can miss it between testing its condition and
        // going to sleep.
        m_stopping = true;
    }
    m_toRead.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

// An exception that left a worker's thread function would end the program, so it becomes a kError
// result with an empty error text.
RecordingFacts RecordingReadAhead::ReadSafely(const std::string& path) {
    try {
        return m_read(path);
    } catch (...) {
        RecordingFacts facts;
        facts.path = path;
        facts.outcome = RecordingFacts::Outcome::kError;
        return facts;
    }
}

void RecordingReadAhead::StartWorkers() {
    for (size_t i = 0; i < m_workerCount; ++i)
        m_workers.emplace_back([this] { Work(); });
}

void RecordingReadAhead::Give(std::string path) {
    size_t unclaimed;
    {
        std::lock_guard lock(m_lock);
        Slot& slot = m_slots[m_given % m_slots.size()];
        slot.path = std::move(path);
        slot.done = false;
        ++m_given;
        unclaimed = m_given - m_claimed;
    }
    // A single recording is read by the writer alone.
    if (m_workers.empty() && m_given - m_taken > 1)
        StartWorkers();
    // Waking a worker is a system call, and a worker woken for one recording falls asleep again
    // at once: one that sleeps is woken when a few wait. Those fewer are read by the writer.
    if (unclaimed >= kWakeBacklog && m_idleWorkers.load(std::memory_order_relaxed) > 0)
        m_toRead.notify_one();
}

RecordingFacts RecordingReadAhead::Take() {
    std::unique_lock lock(m_lock);
    Slot& slot = m_slots[m_taken % m_slots.size()];
    while (!slot.done) {
        // Rather than wait for a worker, read the next recording nobody has taken up yet.
        if (m_claimed < m_given) {
            ReadClaimed(lock);
            continue;
        }
        m_writerWaits = true;
        m_readDone.wait(lock);
        m_writerWaits = false;
    }
    RecordingFacts facts = std::move(slot.facts);
    slot = Slot{};
    ++m_taken;
    return facts;
}

void RecordingReadAhead::ReadClaimed(std::unique_lock<std::mutex>& lock) {
    const size_t index = m_claimed++;
    Slot& slot = m_slots[index % m_slots.size()];
    const std::string path = slot.path;
    lock.unlock();
    RecordingFacts facts = ReadSafely(path);
    lock.lock();
    slot.facts = std::move(facts);
    slot.done = true;
    if (index == m_taken && m_writerWaits)
        m_readDone.notify_one();
}

void RecordingReadAhead::Work() {
    std::unique_lock lock(m_lock);
    for (;;) {
        if (!m_stopping && m_claimed == m_given) {
            m_idleWorkers.fetch_add(1, std::memory_order_relaxed);
            m_toRead.wait(lock, [&] { return m_stopping || m_claimed < m_given; });
            m_idleWorkers.fetch_sub(1, std::memory_order_relaxed);
        }
        if (m_stopping)
            return;
        ReadClaimed(lock);
    }
}
