#pragma once
// The host speed test: one speed-test probe thread per quote host at once,
// each host scored by reply time, load and weight, and the hosts listed
// best first. Headless; the speed-test dialog shows what it returns.
//
// Probe threads are never killed: one still running after the waits and
// its grace time is left to end by itself and writes only into state it
// shares with this run, never into the results of a later run.

#include "terminal/link/HostList.h"
#include "terminal/link/hosts/HostProbe.h"

#include <cstdint>
#include <vector>

// Reply time of a host that did not answer.
constexpr int32_t kSpeedTestNoAnswer = 2147483647;

struct SpeedTestTimings {
    unsigned waitMs = 6000; // each wait for a probe to end
    unsigned graceMs = 300; // for the probes still running at the end
    unsigned startPauseMs = 1; // between two thread starts
    HostProbeTimings probe;
};

struct SpeedTestEntry {
    int host = 0;                   // index in the host list
    int32_t load = kSpeedTestNoAnswer;  // percent of capacity
    int32_t score = kSpeedTestNoAnswer; // lower is better
    bool answered() const { return score != kSpeedTestNoAnswer; }
};

// The entry of one host from its probe result. A host that did not answer,
// or reported no capacity, keeps the no-answer load and score.
SpeedTestEntry ScoreSpeedTestHost(int host, const HostProbeResult& result, int weight);
// Puts the entry before the first one scoring more, so equal scores keep
// the host order.
void InsertByScore(std::vector<SpeedTestEntry>& entries, const SpeedTestEntry& entry);
// "(非常好)", "(良好)", "(一般)", "(较慢)" or "(非常慢)".
const char* SpeedTestRating(int32_t score);

// Probes every host of the list (at most kMaxHostProbes) and returns them
// best first. g_HostProbeResults holds each host's result afterwards (the
// hosts that did not answer: load -1 and the no-answer time).
std::vector<SpeedTestEntry> RunSpeedTest(const HostList& list, const SpeedTestTimings& timings = {});
