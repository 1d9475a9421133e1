#pragma once
// Where the main frame sends each quote reply, what it asks after a
// heartbeat, the store of server messages and the retry ladder of a lost
// main link. The decisions are plain functions so they can be checked
// without links or windows; CMainFrame's handlers apply them.

#include <cstdint>
#include <string>
#include <vector>

// Targets of a reply, chosen by link, window number and routing code.
enum class ReplyTarget {
    Drop,
    Frame,        // window 0: the frame's own requests
    CurrentView,  // windows 1, 3, 4, 5 while the frame is active
    ComViews,     // window 2: every CComView
    ComView2s,    // window 8: every CComView2
    ChartViews,   // link 1, routing 41: every CComView and CComView2
    DataCallback, // window 7: the outside libraries' quote requests
    Slot,         // windows 9, 10, 12-17: the window held in the frame's slot
};
struct ReplyRoute {
    ReplyTarget target = ReplyTarget::Drop;
    int window = -1;
};
ReplyRoute RouteReply(int link, uint16_t tag, int16_t routing, bool frameActive);

// The one request that may follow a heartbeat reply.
enum class HeartbeatFollowUp { None, Notice, Messages, AdList };
struct HeartbeatFacts {
    bool newNotice = false;
    bool messageService = false;
    bool alertListLoaded = false;
    bool anyActiveAlert = false;
    uint32_t newestMessage = 0;
    uint32_t highestHandled = 0;
    uint32_t adStamp = 0;
    uint32_t loadedAdStamp = 0;
};
HeartbeatFollowUp ChooseHeartbeatFollowUp(const HeartbeatFacts& f);

constexpr int kServerMessageSize = 27;
constexpr int kServerMessageBatch = 50;
constexpr int kServerMessageFirstCapacity = 800;
// The record count is 16-bit: past this the store stops doubling and drops
// its oldest records instead.
constexpr int kServerMessageMaxCapacity = 25600;

// Server messages: 27-byte records, u32 message number at 0, u32 alert id at 4.
class ServerMessageStore {
public:
    // Room for one batch after the last record: doubles the store when
    // count + 50 reaches the capacity, or drops the 50 oldest when it cannot.
    void PrepareBatch();
    // Where the next batch is read to; Commit adds the records read.
    uint8_t* Tail() { return m_data.data() + static_cast<size_t>(m_count) * kServerMessageSize; }
    void Commit(int read);
    // Appends the records of a batch (at most 50, 27 bytes each) whose
    // numbers the store does not hold yet, so that a batch sent twice, out
    // of order or late leaves each record once; the number appended, at
    // the end of the store.
    int AppendNew(const uint8_t* records, int count);
    bool Holds(uint32_t number) const;
    const uint8_t* Record(int i) const { return m_data.data() + static_cast<size_t>(i) * kServerMessageSize; }
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    uint32_t MessageNumber(int i) const;
    uint32_t AlertId(int i) const;
    // The largest capacity the store may take (tests lower it to make
    // growth fail).
    int maxCapacity = kServerMessageMaxCapacity;

private:
    std::vector<uint8_t> m_data;
    int m_count = 0;
    int m_capacity = 0;
};

struct ServerAlert {
    uint32_t id = 0;
    bool active = false;
};
// Counts the hits (records of active alerts) among records [first, count)
// and raises the highest handled message number over all of them: a record
// of an alert the list does not know is asked for no more either.
int TakeServerMessages(const ServerMessageStore& store, int first, const std::vector<ServerAlert>& alerts,
                       uint32_t* highestHandled);

// What the frame does on the n-th loss event of link 0 (n counted from 1).
enum class LinkLostAction { Connect, AutoRelogin, GoOffline };
LinkLostAction DecideLinkLost(int attempt, int hintSwitch);

// The frame's link state (GUI thread).
struct FrameLinkState {
    int state[2] = {0, 0}; // 0 idle, 1 connecting, 2 failed
    int attempts = 0;      // link-0 loss events since the socket last closed
    bool extendedEnabled = false;
    bool messageService = false;
    uint32_t highestMessage = 0;
    uint32_t adStamp = 0;
    bool alertListLoaded = false;
    std::vector<ServerAlert> alerts;
    ServerMessageStore messages;
    bool suppressReconnectPrompt = false;
    // The login's password, for the extended-market login (memory only).
    std::string loginPassword;
};
FrameLinkState& FrameLinks();

extern const char* const kOfflineRunText;

// Frame commands and messages of reply routing and link events.
constexpr unsigned kCmdConnectQuotes = 33297;  // Reconnect (mode 0)
constexpr unsigned kCmdRefreshQuotes = 33303;  // OnRefreshQuotes
constexpr unsigned kMsgRefreshRequest = 4058;  // OnRefreshRequest (wParam: the request record)

// The login's password and the extended-market switch, for the frame's
// extended login (after the login and after each re-login).
void TakeLoginCredentials();
// A new session after a re-login: no markers, no warning events.
void ResetSessionState();
// The alert switches of the polling from the server's condition list
// (after the login and after the switches changed).
void SyncServerAlerts();
