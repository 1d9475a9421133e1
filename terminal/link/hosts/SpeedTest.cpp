/*
 * Probes the hosts in parallel, one thread each, and returns them sorted by score. The threads
 * report into a board they own jointly with the caller, under its mutex. The calling thread blocks
 * on the board's condition, closes the sockets of late probes, copies the results under the lock
 * and only then scores them. That copy settles the outcome, so a probe ending later cannot change
 * the returned list.
 */
#include "terminal/link/hosts/SpeedTest.h"

#include "platform/thread/Thread.h"
#include "platform/thread/Tick.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

SpeedTestEntry ScoreSpeedTestHost(int host, const HostProbeResult& r, int weight)
{
    SpeedTestEntry e;
    e.host = host;
    if (r.replyMs == kSpeedTestNoAnswer)
        return e;
    // No capacity gives no load figure: such a host ranks as not answering.
    const int score = HostProbeScore(r, std::clamp(weight, 0, 100));
    if (score < 0)
        return e;
    // The first figure as a percentage of the second, multiplied in 64 bits so that it cannot
    // overflow: 150 of 600 gives 25. The cap one below the no-answer value keeps a real load
    // distinct from it.
    const int64_t load = int64_t(r.first) * 100 / r.second;
    e.load = int32_t(std::min<int64_t>(load, kSpeedTestNoAnswer - 1));
    e.score = score;
    return e;
}

void InsertByScore(std::vector<SpeedTestEntry>& entries, const SpeedTestEntry& entry)
{
    // Needs a list already in order. A second 300 put into 200, 300, 500 lands just before the
    // 500.
    auto at = std::find_if(entries.begin(), entries.end(),
                           [&](const SpeedTestEntry& e) { return e.score > entry.score; });
    entries.insert(at, entry);
}

const char* SpeedTestRating(int32_t score)
{
    // A bound belongs to the slower grade: 199 still gets the best one, 200 the next. The
    // no-answer score falls through to the last.
    if (score < 200)
        return "(非常好)";
    if (score < 500)
        return "(良好)";
    if (score < 1000)
        return "(一般)";
    if (score < 1500)
        return "(较慢)";
    return "(非常慢)";
}

namespace {

// What one run and its probe threads share; a probe left running keeps it.
struct SpeedTestBoard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> exitCode; // -1 while running
    std::vector<HostProbeResult> results;
};

} // namespace

std::vector<SpeedTestEntry> RunSpeedTest(const HostList& list, const SpeedTestTimings& t)
{
    // Both limits apply because i indexes the host list as well as the probe slots.
    const int n = std::clamp(int(list.count), 0, std::min(kMaxHosts, kMaxHostProbes));
    auto board = std::make_shared<SpeedTestBoard>();
    board->exitCode.assign(size_t(n), -1);
    HostProbeResult fresh;
    fresh.first = -1;
    fresh.replyMs = kSpeedTestNoAnswer;
    board->results.assign(size_t(n), fresh);
    for (int i = 0; i < n; ++i)
        g_HostProbeResults[i] = fresh;

    std::vector<plat::Thread> threads(static_cast<size_t>(n));
    std::vector<bool> running(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        const std::string host(list.address[i], strnlen(list.address[i], kHostTextSize));
        const int port = list.port[i];
        const HostProbeTimings probe = t.probe;
        // Everything is captured by value, the board through its shared pointer, because the
        // thread may outlive this call and its locals.
        running[size_t(i)] = threads[size_t(i)].Start([board, host, port, i, probe] {
            HostProbeResult r;
            r.first = -1;
            r.replyMs = kSpeedTestNoAnswer;
            const int ok = ProbeHostForSpeedTest(host.c_str(), port, &r, i, probe);
            // The lock is taken only once the probe is over, so probes do not hold each other up.
            // A failed one keeps the no-answer entry already on the board, and its exit code 0
            // still counts as ended.
            std::lock_guard<std::mutex> lock(board->mutex);
            if (ok == 1)
                board->results[size_t(i)] = r;
            board->exitCode[size_t(i)] = ok == 1 ? 1 : 0;
            board->changed.notify_all();
        });
        if (i + 1 < n && t.startPauseMs)
            Sleep(t.startPauseMs);
    }

    // Wait for the probes one end at a time; a wait that sees none end
    // gives the rest up.
    {
        std::unique_lock<std::mutex> lock(board->mutex);
        int waits = 0;
        // running marks probes whose end has not been counted; a Start that returned false is
        // never waited for. One pass clears every probe that has ended, and each wait gets the
        // full waitMs again, so three hosts at 6000 ms can take up to 18 seconds.
        while (waits < n) {
            bool left = false;
            for (int i = 0; i < n; ++i)
                left = left || (running[size_t(i)] && board->exitCode[size_t(i)] < 0);
            if (!left)
                break;
            const bool ended = board->changed.wait_for(lock, std::chrono::milliseconds(t.waitMs), [&] {
                for (int i = 0; i < n; ++i)
                    if (running[size_t(i)] && board->exitCode[size_t(i)] >= 0)
                        return true;
                return false;
            });
            if (!ended)
                break;
            for (int i = 0; i < n; ++i)
                if (running[size_t(i)] && board->exitCode[size_t(i)] >= 0)
                    running[size_t(i)] = false;
            ++waits;
        }
    }

    // Cut the probes still waiting short and give them a last moment.
    for (int i = 0; i < n; ++i)
        if (running[size_t(i)])
            CloseProbeSocket(i);
    {
        std::unique_lock<std::mutex> lock(board->mutex);
        // Waiting releases the mutex, which the cut probes need in order to report. It returns at
        // once if none is left.
        board->changed.wait_for(lock, std::chrono::milliseconds(t.graceMs), [&] {
            for (int i = 0; i < n; ++i)
                if (running[size_t(i)] && board->exitCode[size_t(i)] < 0)
                    return false;
            return true;
        });
    }
    std::vector<HostProbeResult> results;
    {
        std::lock_guard<std::mutex> lock(board->mutex);
        results = board->results;
        for (int i = 0; i < n; ++i)
            if (board->exitCode[size_t(i)] < 0)
                results[size_t(i)] = fresh; // still running: counts as no answer
    }
    for (int i = 0; i < n; ++i) {
        // A thread that cannot be joined at once is detached, so its Thread object can go out of
        // scope while the probe runs on.
        if (threads[size_t(i)].Join(0))
            continue;
        threads[size_t(i)].Detach(); // never killed: it ends by itself
    }

    std::vector<SpeedTestEntry> entries;
    entries.reserve(size_t(n));
    // Inserting in list order is what lets equal scores keep that order.
    for (int i = 0; i < n; ++i) {
        g_HostProbeResults[i] = results[size_t(i)];
        InsertByScore(entries, ScoreSpeedTestHost(i, results[size_t(i)], list.weight[i]));
    }
    return entries;
}
