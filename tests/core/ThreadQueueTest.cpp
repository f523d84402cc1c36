/*
 * Checks the worker thread class, the waitable queue and the event that both build on. The thread
 * tests run a small worker that sleeps in poll until its stop or wake event is set, then compare
 * the lines the thread class wrote to the main log. The queue tests tie the state of the event to
 * whether items are waiting.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/QmLogger.h"
#include "core/QmThread.h"
#include "core/QmWaitableQueue.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

class LoggedTest : public ::testing::Test {
protected:
    // The main log is shared by the whole process; pointing it at a fresh folder keeps lines of
    // other tests out of the text being searched.
    void SetUp() override { MainLog()->SetFolder(dir.path()); }
    std::string MainLogText() const { return ReadWholeFile(MainLog()->GetCurrentPath()); }
    TempDir dir;
};

// Waits on its stop event together with a wake-up event, as the index service does.
class WorkerThread : public CQmThread {
public:
    WorkerThread() : CQmThread("Worker") {}
    // Run uses the members below, which are destroyed before the base class destructor starts, so
    // the thread has to be stopped and joined here.
    ~WorkerThread() override { Stop(); }

    QmEvent wake{QmEvent::Mode::AutoReset, false};
    std::atomic<int> wakes{0};
    std::atomic<bool> stopFromInside{false};

protected:
    int32_t Run() override {
        while (ShouldRun()) {
            // There is no timeout, so the stop event must be in this set or a sleeping worker
            // would never see the request. It needs no branch of its own: the loop condition ends
            // the run.
            pollfd fds[2] = {{StopEvent().Fd(), POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
            // A signal can interrupt poll with -1; the loop then checks the stop request and waits
            // again.
            if (poll(fds, 2, -1) <= 0)
                continue;
            // Taking the event also resets it; otherwise the next poll would return at once and
            // count the same wake-up again.
            if ((fds[1].revents & POLLIN) && wake.TryTake()) {
                ++wakes;
                // A thread cannot join itself, so from here Stop can only request the end. The
                // handle stays joinable for a later Stop from outside.
                if (stopFromInside)
                    Stop();
            }
        }
        // An unusual result, so that the exit line in the log proves the value came from here.
        return 7;
    }
};

TEST_F(LoggedTest, ThreadWakesOnItsEventAndStopsOnRequestWithEntryAndExitLines) {
    WorkerThread worker;
    EXPECT_FALSE(worker.ShouldRun());
    worker.Start();
    worker.wake.Set();
    for (int i = 0; i < 500 && worker.wakes == 0; ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(worker.wakes, 1);
    worker.Stop();
    EXPECT_FALSE(worker.IsJoinable());

    const std::string log = MainLogText();
    char expected[128];
    std::snprintf(expected, sizeof expected, "Thread: Entered thread:Worker id:0x%04x.\n",
                  worker.GetThreadId());
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // The thread id must still be readable after Stop, since it is needed here to build the
    // expected line.
    std::snprintf(expected, sizeof expected, "Thread: Exiting thread: Worker id:0x%04x. result:7\n",
                  worker.GetThreadId());
    EXPECT_NE(log.find(expected), std::string::npos) << log;
}

TEST_F(LoggedTest, StopOnANeverStartedThreadOnlyLogsTheTwoWaitingLines) {
    WorkerThread worker;
    worker.Stop();
    const std::string log = MainLogText();
    EXPECT_NE(log.find("is waiting for thread 'Worker' (0x0000)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("is done waiting for thread 'Worker' (0x0000)\n"), std::string::npos);
    EXPECT_EQ(log.find("Entered thread"), std::string::npos);
}

TEST_F(LoggedTest, StopRightAfterStartNamesTheThreadItWaitsFor) {
    WorkerThread worker;
    worker.Start();
    // Start has to know the id by the time it returns, even if the new thread has not run yet.
    const uint32_t id = worker.GetThreadId();
    EXPECT_NE(id, 0u);
    worker.Stop();
    char waiting[128];
    // The waiting lines print the id in capital hex digits, the entry and exit lines in small
    // ones.
    std::snprintf(waiting, sizeof waiting, "is waiting for thread 'Worker' (0x%04X)\n", id);
    const std::string log = MainLogText();
    EXPECT_NE(log.find(waiting), std::string::npos) << log;
    std::snprintf(waiting, sizeof waiting, "Thread: Entered thread:Worker id:0x%04x.\n", id);
    EXPECT_NE(log.find(waiting), std::string::npos) << log;
}

TEST_F(LoggedTest, StopFromInsideRunKeepsTheHandleForALaterStop) {
    WorkerThread worker;
    // Set before Start, so the worker finds it at its very first wake-up.
    worker.stopFromInside = true;
    worker.Start();
    worker.wake.Set();
    // The thread ends by itself: its stop event is signalled once Run has returned.
    ASSERT_TRUE(worker.StopEvent().Wait(5000));
    // The exit line may come slightly after the event, so the log is read up to 500 times, 2 ms
    // apart, about one second in all.
    for (int i = 0; i < 500 && MainLogText().find("Exiting thread") == std::string::npos; ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(worker.IsJoinable());
    worker.Stop();
    EXPECT_FALSE(worker.IsJoinable());
}

TEST_F(LoggedTest, StartingARunningThreadStopsAndJoinsItFirst) {
    WorkerThread worker;
    worker.Start();
    // Kept because the second Start replaces the id, and the exit line of the first run is looked
    // up by it.
    const uint32_t first = [&] {
        for (int i = 0; i < 500 && worker.GetThreadId() == 0; ++i)
            std::this_thread::sleep_for(2ms);
        return worker.GetThreadId();
    }();
    worker.Start();
    // The stop request that ended the first run must be cleared, or the second run would end at
    // once.
    EXPECT_TRUE(worker.ShouldRun());
    worker.Stop();
    const std::string log = MainLogText();
    char exited[128];
    std::snprintf(exited, sizeof exited, "Thread: Exiting thread: Worker id:0x%04x.", first);
    EXPECT_NE(log.find(exited), std::string::npos);
}

TEST(WaitableQueueTest, PushBeyondCapacityIsDroppedAndSignalsTheConsumer) {
    CQmWaitableQueue<std::string> queue;
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_TRUE(queue.Push(std::to_string(i)));
    // A full queue refuses the new item and keeps the old ones, so "0" is still at the front
    // below.
    EXPECT_FALSE(queue.Push("4097th"));
    EXPECT_EQ(queue.size(), 4096u);
    EXPECT_TRUE(queue.event().IsSet());

    std::string item;
    ASSERT_TRUE(queue.TryPop(item));
    EXPECT_EQ(item, "0");
    EXPECT_EQ(queue.size(), 4095u);
}

TEST(WaitableQueueTest, TakingTheLastItemResetsTheEvent) {
    CQmWaitableQueue<std::string> queue;
    EXPECT_FALSE(queue.event().IsSet());
    queue.Push("a");
    queue.Push("b");
    std::string item;
    ASSERT_TRUE(queue.TryPop(item));
    // One item is left, so the event stays set; a consumer that waits again must not sleep while
    // work is pending.
    EXPECT_TRUE(queue.event().IsSet());
    ASSERT_TRUE(queue.TryPop(item));
    EXPECT_EQ(item, "b");
    EXPECT_FALSE(queue.event().IsSet());
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_FALSE(queue.TryPop(item));
}

TEST(WaitableQueueTest, ItemsFromManyThreadsAllArriveInPerThreadOrder) {
    // Room for more than the 4000 items pushed, so none is dropped.
    CQmWaitableQueue<std::string> queue(100000);
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&queue, t] {
            for (int i = 0; i < 1000; ++i)
                queue.Push(std::to_string(t) + ":" + std::to_string(i));
        });
    // All producers finish first, because the loop below stops the first time it finds the queue
    // empty.
    for (auto& p : producers)
        p.join();
    int next[4] = {0, 0, 0, 0};
    std::string item;
    while (queue.TryPop(item)) {
        // Item "2:17" is number 17 from thread 2. Items of different threads may mix freely, but
        // each thread's own numbers must arrive without a gap or a swap.
        const int t = item[0] - '0';
        EXPECT_EQ(std::stoi(item.substr(2)), next[t]++);
    }
    for (int n : next)
        EXPECT_EQ(n, 1000);
}

TEST(EventTest, AutoResetEventIsTakenByOneWaitOnly) {
    QmEvent event(QmEvent::Mode::AutoReset, false);
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    // A second Set before a wait adds nothing: the event holds one signal, not a count.
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));

    QmEvent manual(QmEvent::Mode::ManualReset, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());
}

}  // namespace
