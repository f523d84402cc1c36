#include "core/QmThread.h"

#include <sched.h>

#include <future>
#include <system_error>

#include "core/QmLogger.h"
#include "core/ThreadId.h"

CQmThread::CQmThread(std::string name) : m_name(std::move(name)) {}

CQmThread::~CQmThread() {
    m_stopEvent.Set();
    CQmThread::Stop();
}

bool CQmThread::IsJoinable() const {
    std::lock_guard lock(m_handleLock);
    return m_thread.joinable();
}

void CQmThread::Start() {
    if (IsJoinable())
        Stop();
    m_stopEvent.Reset();
    std::lock_guard lock(m_handleLock);
    m_threadId = 0;
    try {
        // The id is the kernel's, known only inside the new thread: wait for it, so that a
        // Stop right after Start names the thread it waits for.
        std::promise<uint32_t> started;
        std::future<uint32_t> id = started.get_future();
        m_thread = std::thread(&CQmThread::Entry, this, std::move(started));
        m_threadId = id.get();
    } catch (const std::system_error&) {
        // No thread: Stop finds no handle and only logs.
        m_stopEvent.Set();
    }
}

void CQmThread::Entry(std::promise<uint32_t> started) {
    const std::string name = m_name;
    const uint32_t id = CurrentThreadId();
    started.set_value(id);
    MainLog()->Log("Thread: Entered thread:%s id:0x%04x.\n", name.c_str(), id);
    const int32_t result = Run();
    MainLog()->Log("Thread: Exiting thread: %s id:0x%04x. result:%d\n", name.c_str(), id, result);
    RequestStop();
}

void CQmThread::Stop() {
    const uint32_t caller = CurrentThreadId();
    const uint32_t id = m_threadId.load();
    MainLog()->Log("Thread: Thread 0x%04X is waiting for thread '%s' (0x%04X)\n", caller,
                   m_name.c_str(), id);
    std::thread finished;
    {
        std::lock_guard lock(m_handleLock);
        if (m_thread.joinable()) {
            RequestStop();
            // The thread itself keeps its handle: a later Stop from elsewhere joins it.
            if (m_thread.get_id() != std::this_thread::get_id())
                finished.swap(m_thread);
        }
    }
    if (finished.joinable()) {
        try {
            finished.join();
        } catch (const std::system_error&) {
            MainLog()->Log("Thread: Close handle failed, thread '%s' (0x%04X) handle:0x%X",
                           m_name.c_str(), id, static_cast<unsigned>(finished.native_handle()));
        }
    }
    MainLog()->Log("Thread: Thread 0x%04X is done waiting for thread '%s' (0x%04X)\n", caller,
                   m_name.c_str(), id);
}

int CQmThread::TakeRequest() {
    return m_request.exchange(0) != 0 ? 1 : 0;
}

bool CQmThread::ShouldRun() const {
    return !m_stopEvent.IsSet();
}

void CQmThread::RequestStop() {
    m_stopEvent.Set();
}

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}
