#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "index/DirScanner.h"

// Walks a folder tree on a thread of its own and hands what it finds over in walk order, while
// the thread that asked writes it down: the walk waits on the file system, the writing on the
// database, and a scan no longer does one after the other.
class WalkAhead : private DirScanner::Reader {
public:
    // What the walk found: a folder it entered, or a file in a folder.
    struct Found {
        bool isFile = false;
        std::string folder;
        std::string name;  // files only
        uint64_t lastWriteTime = 0;
    };
    using Skipped = std::function<void(DirScanner::Skip)>;

    // Starts the walk; `skipped` is called on the walking thread.
    WalkAhead(const std::string& root, const std::string& mask, int maxDepth, Skipped skipped);
    // Stops the walk if it still runs and waits for it.
    ~WalkAhead();
    WalkAhead(const WalkAhead&) = delete;
    WalkAhead& operator=(const WalkAhead&) = delete;

    // The next things found, in order; false once the walk has ended and all was handed over.
    bool Next(std::vector<Found>& found);
    // Ends the walk early; it then counts as failed.
    void Stop();
    // After Next returned false: whether the walk succeeded (DirScanner::Scan's answer).
    bool Succeeded() const { return m_succeeded; }

private:
    bool OnFolder(const std::string& path, const DirScanner::EntryData& entry) override;
    bool OnFile(const std::string& folder, const std::string& name,
                const DirScanner::EntryData& entry) override;
    bool ShouldContinue(const std::string& path) override;
    void OnSkipped(const std::string& path, DirScanner::Skip reason) override;

    bool Add(Found found);
    // Hands the batch over, waiting while enough are waiting; false once stopped.
    bool Hand();
    void Walk();

    Skipped m_skipped;
    std::vector<Found> m_batch;  // the walking thread's, not yet handed over
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::vector<Found>> m_ready;
    bool m_ended = false;
    bool m_succeeded = false;
    std::atomic<bool> m_stopped = false;
    std::thread m_thread;
};
