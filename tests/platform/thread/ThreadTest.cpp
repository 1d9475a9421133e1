/*
 * Pins down the Windows behaviour of the thread layer: events, waits on one or several objects,
 * threads that are joined or let go, a recursive lock, interlocked arithmetic and the tick clock.
 * The threads are steered by events instead of sleeps, so a step is known to have happened before
 * it is checked. Most thread bodies capture locals by reference and so rely on a join before those
 * locals go away; the abandoned thread shares ownership of its events instead.
 */
#include "platform/thread/CriticalSection.h"
#include "platform/thread/Event.h"
#include "platform/thread/Interlocked.h"
#include "platform/thread/Thread.h"
#include "platform/thread/Tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

TEST(Event, AutoResetReleasesOneWaitManualStaysSet)
{
    // The first argument chooses manual reset, the second the starting state.
    plat::Event autoEv(false, false), manual(true, false);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    autoEv.Set();
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT); // consumed
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));
    plat::Event initially(false, true);
    // IsSet only looks. The wait after it still succeeds, and it is that wait which resets the
    // event.
    EXPECT_TRUE(initially.IsSet());
    EXPECT_TRUE(initially.Wait(0));
    EXPECT_FALSE(initially.IsSet());
}

TEST(Event, AutoResetWakesExactlyOneOfManyWaiters)
{
    // ack hands the turn back to the main thread. An event holds no count, so without it two Sets
    // could merge into one before a waiter ran.
    plat::Event ev(false, false), ack(false, false);
    std::atomic<int> woken{0};
    // Declared after the events and the counter, so the thread objects are destroyed before the
    // things their bodies refer to.
    std::vector<std::unique_ptr<plat::Thread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::make_unique<plat::Thread>());
        ASSERT_TRUE(threads.back()->Start([&] {
            if (ev.Wait(INFINITE)) {
                // Counted before ack is set, so the main thread sees the new value once its wait
                // returns.
                ++woken;
                ack.Set();
            }
        }));
    }
    // Each Set lets exactly one waiter through and leaves the event reset.
    for (int i = 1; i <= 4; ++i) {
        ev.Set();
        ASSERT_TRUE(ack.Wait(10000));
        EXPECT_EQ(woken.load(), i);
        EXPECT_FALSE(ev.IsSet());
    }
    for (auto& t : threads)
        EXPECT_TRUE(t->Join(10000));
}

TEST(Event, WaitForAnyAllAndTimeOuts)
{
    // a and c are manual-reset and stay set after a wait; b resets itself when a wait takes it.
    plat::Event a(true), b(false), c(true);
    plat::Event* list[] = {&a, &b, &c};
    EXPECT_EQ(WaitForMultipleObjects(3, list, FALSE, 20), WAIT_TIMEOUT);
    c.Set();
    EXPECT_EQ(WaitForMultipleObjects(3, list, FALSE, 0), WAIT_OBJECT_0 + 2);
    b.Set();
    EXPECT_EQ(WaitForMultipleObjects(3, list, FALSE, 0), WAIT_OBJECT_0 + 1); // lowest set index first
    EXPECT_EQ(WaitForMultipleObjects(3, list, FALSE, 0), WAIT_OBJECT_0 + 2); // b was auto-reset
    EXPECT_EQ(WaitForMultipleObjects(3, list, TRUE, 0), WAIT_TIMEOUT);
    a.Set();
    b.Set();
    // A wait for all returns plain WAIT_OBJECT_0, not an index. It takes every event at once,
    // which resets b and leaves the manual a set.
    EXPECT_EQ(WaitForMultipleObjects(3, list, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(b.IsSet());
    EXPECT_TRUE(a.IsSet());
    EXPECT_EQ(WaitForMultipleObjects(0, list, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(3, nullptr, FALSE, 0), WAIT_FAILED);

    // A set from another thread ends a wait that would otherwise time out.
    plat::Event stop(true), never(true);
    plat::Event* two[] = {&never, &stop};
    plat::Thread setter;
    ASSERT_TRUE(setter.Start([&] { stop.Set(); }));
    // stop is second in the list, hence the + 1. The long limit only keeps a failure from hanging
    // the run.
    EXPECT_EQ(WaitForMultipleObjects(2, two, FALSE, 60000), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(setter.Join(INFINITE));

    const DWORD before = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(never, 30), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount() - before, 30u);
}

TEST(Thread, JoinWithTimeOutAndAbandon)
{
    // Shared with the thread body, so the event lives as long as either side uses it.
    auto release = std::make_shared<plat::Event>(true);
    plat::Thread t;
    EXPECT_EQ(t.Id(), 0u);
    ASSERT_TRUE(t.Start([release] { release->Wait(INFINITE); }));
    EXPECT_NE(t.Id(), 0u);
    EXPECT_NE(t.Id(), GetCurrentThreadId());
    EXPECT_TRUE(t.IsRunning());
    EXPECT_FALSE(t.Start([] {})); // one run at a time
    // A join that times out changes nothing: the thread runs on and can be joined again below.
    EXPECT_FALSE(t.Join(10));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    release->Set();
    EXPECT_TRUE(t.Join(INFINITE));
    EXPECT_FALSE(t.IsRunning());
    EXPECT_TRUE(t.Start([] {})); // and again after it ended
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);

    // A thread that does not stop in time is abandoned, not killed; it
    // finishes later on its own state.
    auto gate = std::make_shared<plat::Event>(true);
    auto finished = std::make_shared<plat::Event>(true);
    {
        plat::Thread stubborn;
        ASSERT_TRUE(stubborn.Start([gate, finished] {
            gate->Wait(INFINITE);
            finished->Set();
        }));
        EXPECT_FALSE(stubborn.Join(5));
        // Parts the object from a run still blocked at the gate. The body owns copies of both
        // pointers, so it needs neither this object nor the locals of the test.
        stubborn.Detach();
        EXPECT_FALSE(stubborn.IsStarted());
    }
    // Opened only after the Thread object is gone, so finished can be set only by a thread that
    // outlived it.
    gate->Set();
    EXPECT_TRUE(finished->Wait(10000));
}

TEST(CriticalSection, ReentersOnOwnThreadExcludesOthers)
{
    plat::CriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter()); // recursive, as on Windows
    // Each entry needs its own Leave. One is still open after this, and that is what makes the
    // TryEnter of the other thread fail.
    cs.Leave();
    // Starts as true so that a body that never ran would not pass for a refused lock.
    std::atomic<bool> otherGot{true};
    plat::Thread t;
    ASSERT_TRUE(t.Start([&] {
        otherGot = cs.TryEnter();
        if (otherGot)
            cs.Leave();
    }));
    EXPECT_TRUE(t.Join(INFINITE));
    EXPECT_FALSE(otherGot.load());
    cs.Leave();

    volatile LONG counter = 0;
    long plain = 0;
    std::vector<std::unique_ptr<plat::Thread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::make_unique<plat::Thread>());
        threads.back()->Start([&] {
            for (int k = 0; k < 10000; ++k) {
                // counter relies on the atomic increment alone and plain on the lock alone. A lost
                // update in either would leave its total below 4 * 10,000.
                InterlockedIncrement(&counter);
                plat::CsLock lock(cs);
                ++plain;
            }
        });
    }
    for (auto& th : threads)
        th->Join(INFINITE);
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(plain, 40000);
}

TEST(Interlocked, ReturnValuesAsOnWindows)
{
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    // Returns the value before the addition, 5, whereas increment and decrement return the new
    // one.
    EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
    EXPECT_EQ(v, 15);
    EXPECT_EQ(InterlockedExchange(&v, 0), 15);
    EXPECT_EQ(v, 0);
    // Stores 7 only if the current value equals the last argument. The old value is returned
    // either way, so a caller detects success by comparing it with that argument.
    EXPECT_EQ(InterlockedCompareExchange(&v, 7, 1), 0); // no match: unchanged
    EXPECT_EQ(v, 0);
    EXPECT_EQ(InterlockedCompareExchange(&v, 7, 0), 0);
    EXPECT_EQ(v, 7);
    v = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&v), static_cast<LONG>(0x80000000u)); // wraps
}

TEST(Tick, MonotonicAndThe32BitView)
{
    const uint64_t t64 = plat::TickCount64();
    const DWORD t32 = GetTickCount();
    // t64 is read first, so the difference is the short time between the two reads, and unsigned
    // arithmetic keeps it small even across a wrap.
    EXPECT_LE(static_cast<DWORD>(t32 - static_cast<DWORD>(t64)), 1000u); // the low 32 bits of one clock
    DWORD last = GetTickCount();
    for (int i = 0; i < 1000; ++i) {
        DWORD now = GetTickCount();
        // One step back would give 0xFFFFFFFF, so a result in the lower half means equal or later.
        EXPECT_LT(static_cast<DWORD>(now - last), 0x80000000u); // never steps back
        last = now;
    }
    Sleep(0);
    const uint64_t before = plat::TickCount64();
    Sleep(5);
    EXPECT_GE(plat::TickCount64() - before, 5u);
    // Elapsed times are unsigned differences, right across the wrap.
    const DWORD beforeWrap = 0xFFFFFFF0u, afterWrap = 0x00000010u;
    // 0x10 ticks up to the wrap and 0x10 after it make 0x20.
    EXPECT_EQ(afterWrap - beforeWrap, 0x20u);
}
