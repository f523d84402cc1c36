#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

// Runs the steps of a loop on two threads: the calling one and one kept for the object's life,
// started with the first loop. For loops of independent steps that wait on the system, such as
// the data of a folder's files, where the second thread shortens what the first must wait.
class TwoThreadLoop {
public:
    TwoThreadLoop() = default;
    ~TwoThreadLoop();
    TwoThreadLoop(const TwoThreadLoop&) = delete;
    TwoThreadLoop& operator=(const TwoThreadLoop&) = delete;

    // Calls step(i) once for each i below count, the upper half on the other thread, and
    // returns when every step is done. Steps must not throw.
    void Run(size_t count, const std::function<void(size_t)>& step);

private:
    void Work();

    std::mutex m_lock;
    std::condition_variable m_changed;
    const std::function<void(size_t)>* m_step = nullptr;  // the other thread's job, when set
    size_t m_first = 0;
    size_t m_end = 0;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
