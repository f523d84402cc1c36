#include "index/TwoThreadLoop.h"

TwoThreadLoop::~TwoThreadLoop() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TwoThreadLoop::Run(size_t count, const std::function<void(size_t)>& step) {
    const size_t half = count / 2;
    if (half == 0) {
        for (size_t i = 0; i < count; ++i)
            step(i);
        return;
    }
    {
        std::lock_guard lock(m_lock);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Work(); });
        m_step = &step;
        m_first = half;
        m_end = count;
        m_busy = true;
    }
    m_changed.notify_all();
    for (size_t i = 0; i < half; ++i)
        step(i);
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return !m_busy; });
}

void TwoThreadLoop::Work() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || m_step; });
        if (m_stopping)
            return;
        const std::function<void(size_t)>& step = *m_step;
        const size_t first = m_first;
        const size_t end = m_end;
        lock.unlock();
        for (size_t i = first; i < end; ++i)
            step(i);
        lock.lock();
        m_step = nullptr;
        m_busy = false;
        m_changed.notify_all();
    }
}
