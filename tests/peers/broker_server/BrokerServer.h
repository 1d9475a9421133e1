#pragma once
// A broker data server for tests and development, on 127.0.0.1: the user
// list of a login (6001, pages of at most 55 users with the more flag), each
// user's current holdings (6003) and journal (6004) behind the 24-byte
// header, all generated from a seed; a log of the requests; and faults on
// demand. Its frames are written here from the byte layouts, independently
// of the plug-in's own code. Bytes go out as they are: no sync-word doubling.

#include "shared/InvestRecords.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brokersrv {

// Faults applied to the requests that follow (each until cleared).
enum Fault : uint32_t {
    kNegativeCount = 1u << 0,  // 6001: the user count is negative
    kMoreForever = 1u << 1,    // 6001: the more flag never drops
    kOversizeReply = 1u << 2,  // 6001: 56 users in the first reply
    kSplitHeaders = 1u << 3,   // reply headers in pieces, with pauses
    kHugeCount = 1u << 4,      // 6003/6004: the byte count is 2^31
    kRaggedBytes = 1u << 5,    // 6003/6004: 13 bytes beyond the whole records
    kCloseMidRecord = 1u << 6, // 6004 of the fault user: closed in a record
    kStall = 1u << 7,          // 6003/6004: no answer, the connection stays
    kEmptyUser = 1u << 8,      // 6003/6004 of the fault user: value 0
    kMarkerFault = 1u << 9,    // 6001: every item holds the marker password
};

struct User {
    uint32_t id = 0;
    std::string nickname;
    std::vector<HoldingRecord> holdings;
    std::vector<JournalRecord> journal;
};

struct SeenRequest {
    uint16_t function = 0;
    std::vector<uint8_t> wire; // header and body as sent
};

struct Options {
    uint32_t seed = 1;
    int users = 42;
    // Users per 6001 reply; empty: pages of 55.
    std::vector<int> pages;
};

// The marker that kMarkerFault puts at 503 of every user item.
constexpr const char* kMarkerPassword = "Mk#503-secret-pw";

class BrokerServer {
public:
    explicit BrokerServer(const Options& options = {});
    ~BrokerServer();
    BrokerServer(const BrokerServer&) = delete;
    BrokerServer& operator=(const BrokerServer&) = delete;

    // Listens on 127.0.0.1 (port 0 picks one). False when it cannot.
    bool Start(uint16_t port = 0);
    uint16_t Port() const { return m_port; }
    // Stops accepting, ends every connection and joins the threads.
    void Stop();

    void SetFaults(uint32_t faults) { m_faults = faults; }
    void SetFaultUser(uint32_t id) { m_faultUser = id; }
    const std::vector<User>& Users() const { return m_users; }
    // The bytes of a user's rows as the server sends them.
    std::string HoldingBytes(uint32_t id) const;
    std::string JournalBytes(uint32_t id) const;

    std::vector<SeenRequest> Requests() const;
    int Connections() const { return m_connections; }

private:
    void AcceptLoop();
    void Serve(int socket);
    bool SendUserList(int socket);
    bool SendRows(int socket, uint32_t id, bool journal);
    bool SendHeader(int socket, const std::vector<uint8_t>& header);
    bool SendBytes(int socket, const void* data, size_t n);

    Options m_options;
    std::vector<User> m_users;
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;
    std::atomic<uint32_t> m_faults{0};
    std::atomic<uint32_t> m_faultUser{0};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_acceptThread;
    std::vector<std::thread> m_sessions;
};

// The users, holdings and journals of a seed (the server's own data).
std::vector<User> GenerateUsers(uint32_t seed, int count);

} // namespace brokersrv
