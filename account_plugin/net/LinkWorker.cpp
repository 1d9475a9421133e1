#include "account_plugin/net/LinkWorker.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct LinkWorkerSlot {
    std::condition_variable wake;
    std::function<void()> work;
};

struct LinkWorkerPool {
    std::mutex mutex;
    std::vector<LinkWorkerSlot*> idle;
};

// Never freed: the workers wait on it until the process ends, past the
// destruction of the statics.
LinkWorkerPool& LinkWorkers()
{
    static LinkWorkerPool* pool = new LinkWorkerPool;
    return *pool;
}

void LinkWorkerLoop(LinkWorkerPool* pool, LinkWorkerSlot* slot)
{
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        slot->wake.wait(lock, [slot] { return bool(slot->work); });
        std::function<void()> work = std::move(slot->work);
        slot->work = nullptr;
        lock.unlock();
        // Work reports its own failure; work that throws is dropped.
        try {
            work();
        } catch (...) {
        }
        work = nullptr;
        lock.lock();
        pool->idle.push_back(slot);
    }
}

} // namespace

bool RunOnLinkWorker(std::function<void()> work)
{
    if (!work)
        return false;
    LinkWorkerPool& pool = LinkWorkers();
    std::unique_lock<std::mutex> lock(pool.mutex);
    if (!pool.idle.empty()) {
        LinkWorkerSlot* slot = pool.idle.back();
        pool.idle.pop_back();
        slot->work = std::move(work);
        lock.unlock();
        slot->wake.notify_one();
        return true;
    }
    // Never freed either: the slot is the worker's for the process.
    auto* slot = new LinkWorkerSlot;
    slot->work = std::move(work);
    try {
        std::thread(LinkWorkerLoop, &pool, slot).detach();
    } catch (const std::system_error&) {
        delete slot;
        return false;
    }
    return true;
}
