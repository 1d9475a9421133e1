#pragma once
// The updater's quote-host way: connect.cfg's hosts and proxy, and the
// file request 1721 that brings a file in chunks of at most 30000 bytes.

#include "platform/net/Socket.h"
#include "shared/proxy/ProxySettings.h"
#include "tools/update/UpdateState.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kUpdaterMaxHosts = 50;
constexpr int kUpdaterHostTextSize = 50;
constexpr int kHqFileRequestSize = 120;
constexpr uint32_t kHqFileChunk = 30000;

struct UpdaterHostList {
    int count = 0;
    int primary = -1;
    char names[kUpdaterMaxHosts][kUpdaterHostTextSize] = {};
    char addresses[kUpdaterMaxHosts][kUpdaterHostTextSize] = {};
    uint16_t ports[kUpdaterMaxHosts] = {};
};

// connect.cfg's [PROXY], [VEDIREDU] and [HQHOST] keys; the relay is the
// record's first entry.
void ReadConnectCfg(ProxySettings* proxy, UpdaterHostList* hosts, const char* connectCfg);

// Request 1721 for the remote name (cut to 99 bytes) at an offset.
void BuildHqFileRequest(uint8_t out[kHqFileRequestSize], const std::string& remoteName, uint32_t offset);

// One reply: its body (inflated) in `body`, its length returned; 0 when
// none came within the limits or it is malformed. Bytes of a following
// reply stay in the assembler.
struct HqReceiveLimits {
    int waitMs = 7000;   // for each piece
    int replyMs = 10000; // for the whole reply
};
class CHqReplyAssembler;
int ReceiveHqReply(SOCKET s, CHqReplyAssembler& assembler, std::vector<uint8_t>& body,
                   const HqReceiveLimits& limits = {});

// The whole file into the local path (native form); 1 with "下载成功!",
// else 0 with the reason in `error` and the local file removed. Reports the
// progress when the expected size is above 0; with an expected size (-1:
// none) an empty chunk once it arrived ends the file. Never takes more
// than `limit` bytes.
int DownloadFromHqHost(UpdateState& state, const ProxySettings& proxy, const char* host, int port,
                       const std::string& remoteName, const std::string& localPath, std::string& error,
                       int64_t expectedSize, int64_t limit);

// The request loop of DownloadFromHqHost on a connected socket, which the
// caller closes.
int ReceiveHqFile(UpdateState& state, SOCKET s, const std::string& remoteName, const std::string& localPath,
                  std::string& error, int64_t expectedSize, int64_t limit);

// Every byte to the descriptor (interrupted writes resumed); false when
// one fails, the disk being full or the file gone.
bool WriteAllBytes(int fd, const void* data, size_t n);

// The quote-host branches of the list and file downloads.
int HqDownloadUpdateInfo(UpdateState& state, const std::string& url, std::string& list);
int HqDownloadUpdateFile(UpdateState& state, UpdateItem& item, int index);
