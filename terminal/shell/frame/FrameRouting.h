#pragma once
// Where the main frame sends each quote reply, what it asks after a
// heartbeat, the store of server messages and the retry ladder of a lost
// main link. The decisions are plain functions so they can be checked
// without links or windows; CMainFrame's handlers apply them.

#include "terminal/link/QuoteReplyTarget.h"

#include <cstdint>
#include <string>
#include <vector>

class CMainFrame;

// The frame's standing reply targets, registered once in its registry:
// window 0 the frame's own requests, 1, 3, 4 and 5 the current view while
// the frame is active, 2 every CComView, 8 every CComView2, routing 41 on
// link 1 every CComView and CComView2, 7 the outside libraries' quote
// requests. The numbers of windows that ask for themselves (9-17) have
// no standing target: the window holds its number while it is open.
class FrameReplyTargets {
public:
    FrameReplyTargets(CMainFrame& frame, QuoteReplyTargets& targets);
    FrameReplyTargets(const FrameReplyTargets&) = delete;
    FrameReplyTargets& operator=(const FrameReplyTargets&) = delete;

    // The registered views whose class a mask names (bit 0 CComView, bit 1
    // CComView2); a view may close while it handles its reply.
    class Views : public QuoteReplyTarget {
    public:
        explicit Views(unsigned classes) : m_classes(classes) {}
        void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override
        {
            TakeQuoteReply(link, header, body, length);
        }
        int TakeQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

    private:
        unsigned m_classes;
    };
    // The current view, while it is in the view registry.
    class CurrentView : public QuoteReplyTarget {
    public:
        void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override
        {
            TakeQuoteReply(link, header, body, length);
        }
        int TakeQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;
    };
    class Own : public QuoteReplyTarget {
    public:
        explicit Own(CMainFrame& frame) : m_frame(frame) {}
        void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

    private:
        CMainFrame& m_frame;
    };
    // The brief quotes an outside library asked for go into the table.
    class DataCallback : public QuoteReplyTarget {
    public:
        void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;
    };

    Own own;
    CurrentView currentView;
    Views comViews{1};
    Views com2Views{2};
    Views chartViews{3};
    DataCallback dataCallback;
};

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
