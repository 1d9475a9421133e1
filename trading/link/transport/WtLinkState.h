#pragma once
// The process-wide state of the trading link and its one request slot:
// one trading request is outstanding at a time in the whole client.

#include <cstdint>
#include <string>

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

class CWtConnection;
class CWtRequest;

// Posted to the window that waits for an answer once the answer is in the
// request object's reply buffer (or the reply failed in a way the waiter
// must see).
constexpr UINT kMsgReplyReady = 0x5537;
// Posted to the same window when the answer is the gateway's error
// (its text in lastErrorText).
constexpr UINT kMsgWtErrorReply = 0x5549;
// Posted to the connecting dialog with the connection's outcome.
constexpr UINT kMsgWtConnectResult = 0x5536;
// Posted to the main frame when the link ends the session.
constexpr UINT kMsgWtEndSession = 0x5548;

struct WtLinkState {
    CWtConnection* connection = nullptr;
    CWtRequest* request = nullptr;
    int requestBusy = 0;
    int receiveBusy = 0;
    int reconnecting = 0;
    int autoReconnectArmed = 0;
    int autoReconnectAllowed = 1;
    int autoReconnectStarted = 0;
    int exiting = 0;
    int randomHostMode = 0;
    int sslHelperInUse = 0;
    int replyTimeout = 25;
    int dialogTimeout = 16;
    int caEnvelopeActive = 0;
    // The 16-byte reply header of the reply in the buffer, as received.
    uint8_t lastReplyHeader[16] = {};
    std::string lastErrorText;
    HWND connectDialog = nullptr;
    HWND loginDialog = nullptr;
    HWND loginDialogMode4 = nullptr;
    HWND preOrderDialog = nullptr;
    // The form the outstanding request (or the last one) answers to, named
    // by the request when it takes the slot.
    HWND replyForm = nullptr;
    HWND mainFrame = nullptr;
    int mainFrameReady = 0;
    // A trading module's request waits inside the send for its answer:
    // moduleSync is set by the module host around the send; the receive
    // path sets moduleReplyArrived instead of posting the answer, and the
    // send sets moduleTimedOut when no answer came (within replyTimeout,
    // or the link went down while it waited).
    int moduleSync = 0;
    int moduleReplyArrived = 0;
    int moduleTimedOut = 0;
};

extern WtLinkState g_linkState;

// A closing form: no answer goes to it any more.
void ForgetForm(HWND form);
// Where an answer goes: the form its request named while that window
// lives, else the form the right pane shows.
HWND AnswerForm();

// The form the right pane shows, for answers whose own form is gone or
// that no form asked for; the trading shell provides it.
class PaneForm : public plat::Routed<PaneForm> {
public:
    virtual HWND ShownForm() = 0;

protected:
    ~PaneForm() = default;
};

// How the slot learns whether the current connection is up; the connection
// module installs it. Without it a connection object counts as up.
using ConnectionProbe = bool (*)(const CWtConnection*);
void SetConnectionProbe(ConnectionProbe probe);

// Waits on the event loop while a request is outstanding, waking when an
// event (the answer) arrives and at least every 50 ms.
// 0 (slot released) when the connection is gone or down meanwhile, also
// posting the quit when the program is exiting; after replyTimeout seconds
// the waiter takes the slot over. Returns 1 with the slot taken.
int WaitForRequestSlot();
// Frees the slot and the receive mark; returns 0.
int ReleaseRequestSlot();
