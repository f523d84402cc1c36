#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "index/RecordingReadAhead.h"

namespace {

// A reading that takes a different while for each path, so that readers finish out of order.
RecordingFacts SlowRead(const std::string& path) {
    std::this_thread::sleep_for(
        std::chrono::microseconds((std::hash<std::string>{}(path) % 7) * 50));
    RecordingFacts facts;
    facts.path = path;
    facts.outcome = RecordingFacts::Outcome::kRead;
    return facts;
}

// Gives every path as the index passes do: as many as there is room for, then takes the oldest.
std::vector<std::string> ReadAll(RecordingReadAhead& ahead, const std::vector<std::string>& paths,
                                 std::vector<RecordingFacts>* facts = nullptr) {
    std::vector<std::string> taken;
    size_t next = 0;
    while (next < paths.size() || !ahead.Empty()) {
        while (next < paths.size() && !ahead.Full())
            ahead.Give(paths[next++]);
        RecordingFacts read = ahead.Take();
        taken.push_back(read.path);
        if (facts)
            facts->push_back(std::move(read));
    }
    return taken;
}

TEST(RecordingReadAheadTest, RecordingsComeBackInTheOrderGivenWhateverTheWorkers) {
    std::vector<std::string> paths;
    for (int i = 0; i < 400; ++i)
        paths.push_back("/rec/" + std::to_string(i) + ".zel");
    for (const size_t workers : {1, 3, 8}) {
        RecordingReadAhead ahead(SlowRead, workers);
        EXPECT_EQ(ReadAll(ahead, paths), paths) << workers << " workers";
        // The same object serves again after it ran dry.
        EXPECT_EQ(ReadAll(ahead, {"/rec/again.zel"}), std::vector<std::string>{"/rec/again.zel"});
    }
}

TEST(RecordingReadAheadTest, AReadingThatThrowsBecomesAnErrorOfItsPath) {
    RecordingReadAhead ahead([](const std::string& path) -> RecordingFacts {
        if (path == "bad")
            throw std::runtime_error("cannot");
        return SlowRead(path);
    });
    std::vector<RecordingFacts> facts;
    EXPECT_EQ(ReadAll(ahead, {"a", "bad", "b"}, &facts),
              (std::vector<std::string>{"a", "bad", "b"}));
    EXPECT_EQ(facts[1].outcome, RecordingFacts::Outcome::kError);
    EXPECT_EQ(facts[2].outcome, RecordingFacts::Outcome::kRead);
}

// Stopping a scan drops the object with recordings given but not taken: it must end, its
// workers joined, rather than wait for ever or read on into freed memory.
TEST(RecordingReadAheadTest, DroppedWithRecordingsStillToReadItEnds) {
    std::atomic<int> reads{0};
    {
        RecordingReadAhead ahead(
            [&](const std::string& path) {
                ++reads;
                return SlowRead(path);
            },
            2);
        for (int i = 0; i < 60 && !ahead.Full(); ++i)
            ahead.Give(std::to_string(i));
        ahead.Take();
    }
    const int readBeforeEnd = reads.load();
    EXPECT_GE(readBeforeEnd, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reads.load(), readBeforeEnd);
}

}  // namespace
