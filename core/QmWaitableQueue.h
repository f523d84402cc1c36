#pragma once

#include <cstdint>
#include <list>
#include <mutex>

#include "core/QmEvent.h"

// A bounded first-in-first-out queue with a not-empty event, carrying items from any thread to
// one consumer. A push onto a full queue drops the item.
template <typename Item, typename Container = std::list<Item>>
class CQmWaitableQueue {
public:
    static constexpr uint32_t kCapacity = 4096;

    explicit CQmWaitableQueue(uint32_t capacity = kCapacity) : m_capacity(capacity) {}

    bool Push(const Item& item) {
        std::lock_guard lock(m_lock);
        if (m_count >= m_capacity) {
            m_notEmpty.Set();  // hurry the consumer
            return false;
        }
        ++m_count;
        m_items.push_back(item);
        m_notEmpty.Set();
        return true;
    }

    bool TryPop(Item& item) {
        std::lock_guard lock(m_lock);
        if (m_items.empty()) {
            m_count = 0;
            m_notEmpty.Reset();
            return false;
        }
        if (m_count-- == 1)
            m_notEmpty.Reset();
        item = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }

    uint32_t size() const {
        std::lock_guard lock(m_lock);
        return m_count;
    }

    QmEvent& event() { return m_notEmpty; }

private:
    const uint32_t m_capacity;
    uint32_t m_count = 0;
    Container m_items;
    mutable std::recursive_mutex m_lock;
    QmEvent m_notEmpty{QmEvent::Mode::ManualReset, false};
};
