#include "index/WalkAhead.h"

#include <exception>

namespace {

// Entries handed over at a time, and batches that may wait: a few hundred KiB at the most.
constexpr size_t kBatchEntries = 256;
constexpr size_t kMostWaitingBatches = 8;

}  // namespace

WalkAhead::WalkAhead(const std::string& root, const std::string& mask, int maxDepth,
                     Skipped skipped)
    : Reader(root, mask, maxDepth), m_skipped(std::move(skipped)) {
    m_batch.reserve(kBatchEntries);
    m_thread = std::thread([this] { Walk(); });
}

WalkAhead::~WalkAhead() {
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

void WalkAhead::Walk() {
    bool succeeded = false;
    try {
        succeeded = DirScanner::Scan(*this) && Hand();
    } catch (const std::exception&) {
        succeeded = false;  // out of memory: the walk did not complete
    }
    std::lock_guard lock(m_lock);
    m_succeeded = succeeded && !m_stopped;
    m_ended = true;
    m_changed.notify_all();
}

bool WalkAhead::Next(std::vector<Found>& found) {
    found.clear();
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return !m_ready.empty() || m_ended; });
    if (m_ready.empty())
        return false;
    found.swap(m_ready.front());
    m_ready.pop_front();
    m_changed.notify_all();
    return true;
}

void WalkAhead::Stop() {
    std::lock_guard lock(m_lock);
    m_stopped = true;
    m_changed.notify_all();
}

bool WalkAhead::Hand() {
    if (m_batch.empty())
        return !m_stopped;
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_ready.size() < kMostWaitingBatches || m_stopped; });
    if (m_stopped)
        return false;
    m_ready.push_back(std::move(m_batch));
    m_batch = {};
    m_batch.reserve(kBatchEntries);
    m_changed.notify_all();
    return true;
}

bool WalkAhead::Add(Found found) {
    m_batch.push_back(std::move(found));
    return m_batch.size() < kBatchEntries ? !m_stopped : Hand();
}

bool WalkAhead::OnFolder(const std::string& path, const DirScanner::EntryData&) {
    return Add({false, path, {}, 0});
}

bool WalkAhead::OnFile(const std::string& folder, const std::string& name,
                       const DirScanner::EntryData& entry) {
    return Add({true, folder, name, entry.lastWriteTime});
}

bool WalkAhead::ShouldContinue(const std::string&) {
    return !m_stopped;
}

void WalkAhead::OnSkipped(const std::string&, DirScanner::Skip reason) {
    if (m_skipped)
        m_skipped(reason);
}
