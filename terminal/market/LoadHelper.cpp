#include "terminal/market/LoadHelper.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>

namespace {

struct LoadHelperQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    int busy = 0; // tasks taken and not yet done with
    int threads = 0;
    bool failed = false;
};

// Never freed: the thread waits on it until the process ends, past the
// destruction of the statics.
LoadHelperQueue& HelperQueue()
{
    static LoadHelperQueue* queue = new LoadHelperQueue;
    return *queue;
}

void LoadHelperLoop(LoadHelperQueue* q)
{
    // A helper is background work: as a batch thread it does not take the
    // processor from the loader that wakes it (woken as an ordinary thread,
    // it often did, and the loader's hand-over took a quarter of a
    // millisecond instead of a few microseconds). Where the policy cannot
    // be set the helper runs as it is.
    sched_param batch{};
    batch.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(q->mutex);
            q->wake.wait(lock, [q] { return !q->tasks.empty(); });
            task = std::move(q->tasks.front());
            q->tasks.pop_front();
            ++q->busy;
        }
        // A task reports its own failure; one that throws is dropped.
        try {
            task();
        } catch (...) {
        }
        // What the task holds is let go before it counts as done.
        task = nullptr;
        std::lock_guard<std::mutex> lock(q->mutex);
        if (--q->busy == 0 && q->tasks.empty())
            q->idle.notify_all();
    }
}

} // namespace

bool RunOnLoadHelper(std::function<void()> task)
{
    LoadHelperQueue& q = HelperQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    if (q.threads == 0 && !q.failed) {
        // Two helpers, three where the processor has the cores: the loaders
        // hand out two pieces of work at once and a third as soon as
        // base.dbf is read.
        const int helpers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 2, 3);
        for (int i = 0; i < helpers; ++i) {
            try {
                std::thread(LoadHelperLoop, &q).detach();
                ++q.threads;
            } catch (const std::system_error&) {
                break;
            }
        }
        q.failed = q.threads == 0;
    }
    if (q.threads == 0)
        return false;
    q.tasks.push_back(std::move(task));
    // Woken after the lock is let go, a helper does not wait for it at once.
    lock.unlock();
    q.wake.notify_one();
    return true;
}

int WaitWhileBusy(const std::atomic<int>& state, int busy, std::chrono::steady_clock::duration most)
{
    const auto until = std::chrono::steady_clock::now() + most;
    int now = state.load(std::memory_order_acquire);
    while (now == busy && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        now = state.load(std::memory_order_acquire);
    }
    return now;
}

void WaitForLoadHelpers()
{
    LoadHelperQueue& q = HelperQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.idle.wait(lock, [&q] { return q.tasks.empty() && q.busy == 0; });
}
