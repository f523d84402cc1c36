#pragma once

#include <memory>
#include <mutex>

// A process-wide object created on first use and released explicitly at exit. Holders keep a
// shared pointer, so an object released while still in use lives until its last holder lets go.
template <typename T>
class Singleton {
public:
    static std::shared_ptr<T> Instance() {
        std::lock_guard lock(Mutex());
        auto& slot = Slot();
        if (!slot)
            slot = std::make_shared<T>();
        return slot;
    }

    // The current object without creating one.
    static std::shared_ptr<T> Peek() {
        std::lock_guard lock(Mutex());
        return Slot();
    }

    static void Release() {
        std::shared_ptr<T> old;
        {
            std::lock_guard lock(Mutex());
            old.swap(Slot());
        }
    }

private:
    static std::shared_ptr<T>& Slot() {
        static std::shared_ptr<T> slot;
        return slot;
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
};
