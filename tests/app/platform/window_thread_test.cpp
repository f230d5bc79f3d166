// The window's thread is the one marked at start-up; any other is not.
#include <gtest/gtest.h>

#include <thread>

#include "src/platform/window_thread.h"

TEST(WindowThreadTest, OnlyTheMarkedThreadIsTheWindows)
{
    MarkWindowThread();
    EXPECT_TRUE(OnWindowThread());
    bool onWorker = true;
    std::thread worker([&onWorker] { onWorker = OnWindowThread(); });
    worker.join();
    EXPECT_FALSE(onWorker);
}
