#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "core/QmEvent.h"

// A named worker thread with a stop event that can be waited on together with the worker's own
// events. The stop event is signalled while the thread is stopped.
class CQmThread {
public:
    explicit CQmThread(std::string name);
    // Subclasses whose Run uses their own members must call Stop in their own destructor.
    virtual ~CQmThread();

    CQmThread(const CQmThread&) = delete;
    CQmThread& operator=(const CQmThread&) = delete;

    void Start();
    // Asks the thread to stop and waits for it, unless called from the thread itself.
    virtual void Stop();
    // Returns 1 and clears the request flag when it is set, else 0.
    virtual int TakeRequest();
    virtual bool ShouldRun() const;
    virtual void RequestStop();

    const std::string& GetName() const { return m_name; }
    uint32_t GetThreadId() const { return m_threadId.load(); }
    QmEvent& StopEvent() { return m_stopEvent; }
    bool IsJoinable() const;

protected:
    virtual int32_t Run() = 0;

private:
    void Entry(std::promise<uint32_t> started);

    const std::string m_name;
    std::atomic<uint32_t> m_threadId{0};
    std::thread m_thread;
    mutable std::mutex m_handleLock;
    QmEvent m_stopEvent{QmEvent::Mode::ManualReset, true};
    std::atomic<int32_t> m_request{0};
};

// The processors this process may run on: fewer than the machine has when it was started on a
// subset (taskset, a container's CPU set), so that workers are not more than can run at once.
unsigned UsableProcessors();
