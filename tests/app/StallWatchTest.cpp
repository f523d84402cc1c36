#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <fstream>
#include <sstream>

#include "app/StallWatch.h"
#include "tests/support/TempDir.h"

// Gaps at and under the limit (the tick itself not counted) are no stall; longer ones are, and
// the longest is kept.
TEST(StallWatchTest, GapsOverTheLimitAreStallsAndTheLongestIsKept) {
    StallWatch watch("");
    struct Case {
        qint64 gap;
        qint64 stall;
        qint64 longest;
    };
    const Case cases[] = {
        {StallWatch::kTickMs, 0, 0},
        {StallWatch::kTickMs + StallWatch::kLimitMs, 0, 0},
        {StallWatch::kTickMs + StallWatch::kLimitMs + 1, StallWatch::kLimitMs + 1,
         StallWatch::kLimitMs + 1},
        {2010, 2000, 2000},
        {500, 490, 2000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(watch.Observe(c.gap), c.stall) << c.gap;
        EXPECT_EQ(watch.Longest(), c.longest) << c.gap;
    }
    EXPECT_FALSE(watch.IsOpen());
}

// A blocked event loop is written to the log as it ends, and the longest at the close.
TEST(StallWatchTest, ABlockedEventLoopIsLogged) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TempDir dir;
    const std::string path = dir.File("stalls.txt");
    {
        StallWatch watch(path);
        ASSERT_TRUE(watch.IsOpen());
        QTest::qWait(50);
        QThread::msleep(300);
        QTest::qWait(50);
        EXPECT_GE(watch.Longest(), 250);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("StallWatch - stall "), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("StallWatch - longest stall "), std::string::npos) << text.str();
}
