#include "account_plugin/net/LinkWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A flag one piece of work raises and another waits for, within a limit.
struct LinkWorkerGate {
    std::mutex mutex;
    std::condition_variable signal;
    bool open = false;
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        signal.notify_all();
    }
    bool WaitOpen()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return signal.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
    }
};

} // namespace

TEST(LinkWorker, WorkRunsOffTheCallerAndAnIdleWorkerIsUsedAgain)
{
    EXPECT_FALSE(RunOnLinkWorker(nullptr));

    std::promise<std::thread::id> first;
    ASSERT_TRUE(RunOnLinkWorker([&first] { first.set_value(std::this_thread::get_id()); }));
    const std::thread::id firstId = first.get_future().get();
    EXPECT_NE(firstId, std::this_thread::get_id());

    // The worker is idle again once it has let go of its work; give it the
    // moment between the signal and its return to the pool. On a busy
    // machine a second worker may start meanwhile, and the pool then hands
    // out whichever went idle last: any worker that ran before counts.
    std::set<std::thread::id> seen = {firstId};
    bool reused = false;
    for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::promise<std::thread::id> next;
        ASSERT_TRUE(RunOnLinkWorker([&next] { next.set_value(std::this_thread::get_id()); }));
        const std::thread::id id = next.get_future().get();
        EXPECT_NE(id, std::this_thread::get_id());
        reused = !seen.insert(id).second;
    }
    EXPECT_TRUE(reused) << seen.size() << " workers, none used twice";
}

TEST(LinkWorker, BusyWorkDoesNotHoldBackTheNext)
{
    // The first piece waits for the second: both must run at once, as two
    // downloads of two links do.
    LinkWorkerGate gate;
    std::promise<bool> firstSawSecond;
    std::promise<void> secondRan;
    ASSERT_TRUE(RunOnLinkWorker([&] { firstSawSecond.set_value(gate.WaitOpen()); }));
    ASSERT_TRUE(RunOnLinkWorker([&] {
        gate.Open();
        secondRan.set_value();
    }));
    EXPECT_TRUE(firstSawSecond.get_future().get());
    secondRan.get_future().get();
}

TEST(LinkWorker, WhatTheWorkHoldsGoesWhenItReturns)
{
    // A callable's captures are destroyed on the worker before it waits for
    // more work, so nothing of a finished download stays alive.
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    std::promise<void> ran;
    ASSERT_TRUE(RunOnLinkWorker([held = std::move(held), &ran] { ran.set_value(); }));
    ran.get_future().get();
    bool gone = false;
    for (int attempt = 0; attempt < 400 && !gone; ++attempt) {
        gone = watch.expired();
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gone);
}
