#pragma once
// Host probes and the fastest-host search: one probe thread per host asks
// the server for its load and capacity; the hosts that answer in time are
// ranked by reply time and load, weighed by the host list.

#include "platform/net/Socket.h"
#include "terminal/link/HostList.h"
#include "shared/proxy/ProxyConnect.h"

#include <cstdint>
#include <string>

constexpr int kMaxHostProbes = 150;
constexpr int kProbeReplyLength = 427;
constexpr int kProbeReplyLengthExtended = 362;
constexpr int kSpeedTestReplyLength = 12;

struct HostProbeResult {
    int32_t first = -1;  // load
    int32_t second = 0;  // capacity
    int32_t replyMs = 0;
};

struct HostProbeTimings {
    unsigned searchWaitMs = 6000;  // each wait of the search for a probe to end
    unsigned graceMs = 300;        // for a probe still running at the end
    int replyWaitMs = 5000;        // for the socket to become readable
    int replyGiveUpMs = 10000;     // for the whole reply
    unsigned failurePauseMs = 1000;
    ProxyTimings proxy;
};

// Process-wide probe results, one per host index.
extern HostProbeResult g_HostProbeResults[kMaxHostProbes];
// The last probe's text ("处理成功!", "发送数据失败!", ...); the last writer wins.
std::string HostProbeResultText();

// The body length of the reply read into the 32,804-byte buffer (body
// moved to its start and inflated), 0 on failure. The reply must start at
// the first byte; one that would not fit the buffer, does not inflate, or
// claims more uncompressed bytes than it carries, is a failure.
int ReceiveProbeReply(SOCKET s, uint8_t* buffer, const HostProbeTimings& timings = {});
// One probe, the body of a probe thread: 1 when the host answered with
// its load, 0 otherwise. index is 0 to 149.
int ProbeQuoteHost(const char* host, int port, HostProbeResult* result, int index, int extended,
                   const HostProbeTimings& timings = {});
int ProbeHostForSpeedTest(const char* host, int port, HostProbeResult* result, int index,
                          const HostProbeTimings& timings = {});
// Cuts probe `index` short (its own thread closes the socket).
void CloseProbeSocket(int index);

// The ranking score (lower is better), or -1 when the host cannot be
// ranked (a capacity of 0 or less).
int HostProbeScore(const HostProbeResult& result, int weight);

// The index of the best host of the list, or -1 when none answered.
int FindFastestHost(const HostList& list, int extended, const HostProbeTimings& timings = {});
// Lists: 0 quote hosts, 1 Level-2 quote hosts, 2 extended-market hosts
// (probed in the extended form), 3 VIP quote hosts.
HostList& TheQuoteHostList(int list);
int FindFastestHost(int list);
