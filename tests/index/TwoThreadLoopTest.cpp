#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "index/TwoThreadLoop.h"

namespace {

// Every step runs once, on the two threads, and all of them before Run returns; the object
// serves loop after loop.
TEST(TwoThreadLoopTest, RunsEveryStepOnceBeforeReturning) {
    TwoThreadLoop loop;
    for (const size_t count : {0u, 1u, 2u, 3u, 1000u, 7u}) {
        std::vector<std::atomic<int>> runs(count);
        std::mutex lock;
        std::set<std::thread::id> threads;
        loop.Run(count, [&](size_t i) {
            runs[i].fetch_add(1);
            std::lock_guard guard(lock);
            threads.insert(std::this_thread::get_id());
        });
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << count << " " << i;
        EXPECT_EQ(threads.size(), count < 2 ? count : 2u) << count;
    }
}

}  // namespace
