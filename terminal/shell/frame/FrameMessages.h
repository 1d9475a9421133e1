#pragma once
// What other programs send the main frame: the "Stock" number that names a
// security, and the WM_COPYDATA command that shows one.

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/link/QuoteReplyTarget.h"

#include <QPoint>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// "Stock" / "Query_Trade_Stock_Code" wParam: the first digit gives the
// market (6 Shenzhen, 7 Shanghai, others any: -1); a first digit of 3 or more
// is followed by the code, 0-2 by that many digit pairs that become letters
// ("00" A .. "25" Z) and the rest of the code. False for a negative number, a
// pair beyond Z or nothing left as a code.
bool DecodePeerStockParam(WPARAM wParam, int* market, std::string* code);

// WM_COPYDATA "Command=ChangeCode" block: the six characters after
// "CodeList=" and one more character. Reads at most size bytes (blocks of 40
// bytes or less are not examined); false when the block is no such command.
// found tells whether a code was there.
bool ParseChangeCodeBlock(const void* data, DWORD size, std::string* code, bool* found);

// The hide key: a key less than a second after the last accepted one, or
// while the hide question is open, is ignored.
class HotKeyGate {
public:
    bool Accept(int64_t nowMs, bool questionOpen);

private:
    int64_t m_last = -1;
};

constexpr int kMaxHiddenWindows = 1000;
extern const char* const kHideQuestionText;

// The information library's notification message (given to INFO_Init).
constexpr UINT kMsgInfoNotify = 6419;
// Callback message of the notification-area icon.
constexpr UINT kMsgTrayNotify = 7171;
constexpr UINT kMsgActivateApp = 0x001C; // wParam: 1 the terminal became active

constexpr UINT kCmdMinimize = 33065;
constexpr UINT kCmdRestoreMaximize = 33166;
constexpr UINT kCmdServerWarnings = 33620;
constexpr UINT kCmdServerWarnSettings = 33621;
constexpr int kInfoMarkerCount = 6000;
constexpr int kMaxInfoReconnects = 10;

// What the frame keeps of the information library and the warning units.
struct FrameInfoState {
    // Information markers per security number (0..5,999).
    std::array<int16_t, kInfoMarkerCount> markers{};
    int infoConnectTries = 100; // automatic connects start once the library spoke
    int infoReconnects = 0;     // "InfoDisconnect" reconnects of this process
    int radarUnits = 0;         // open market-radar units of chart screens
    int serverAlertUnits = 0;   // open server-alert units
    int intradayMode = 0;       // the minute chart's display mode (6419 2..4)
};
FrameInfoState& FrameInfo();

// One "HqMineInfoMesssage" entry: market, code, marker.
#pragma pack(push, 1)
struct StockMineInfo {
    uint8_t market;
    char code[6];
    uint8_t marker;
};
#pragma pack(pop)
static_assert(sizeof(StockMineInfo) == 8);

// Sets the markers of the entries whose security is known with a number
// below 6,000 (number(code, market) gives -1 for an unknown one); the
// number of markers set.
int ApplyMineInfo(const StockMineInfo* entries, int count, std::array<int16_t, kInfoMarkerCount>& markers,
                  int (*number)(const char* code, int market));

// An outside module's action (6434): the low word the action, the high word
// a count.
struct ModuleAction {
    int action = 0;
    int count = 0;
};
ModuleAction DecodeModuleAction(WPARAM wParam);
// Action 14's securities, copied from the callback's own list: a count of
// 1..5,999, else nothing.
std::vector<int16_t> CopyModuleList(const int16_t* list, int count);

// The registered names this frame answers besides the four of start-up.
struct InfoMessageNumbers {
    UINT hqMineInfo = 0, sendMine = 0, reReadGgbw = 0, reqFlzl = 0, sendCjzx = 0;
};
const InfoMessageNumbers& InfoMessages();

// The frame's own windows, sounds and questions, which tests take over:
// each answers true when it took the step (with its result), false to let
// the frame do it. The terminal provides none.
class FrameDesktop : public plat::Routed<FrameDesktop> {
public:
    // The re-login dialog of command 33297: IDOK when link 0 is up again.
    virtual bool ReloginDialog(int mode, int* result) = 0;
    // Notices of a lost main link, and the reconnect question (yes; again:
    // the auto-reconnect check box).
    virtual bool LinkLossNotice(const char* text) = 0;
    virtual bool AskReconnect(bool* again, bool* yes) = 0;
    virtual bool AutoHideCursor(QPoint* at) = 0; // frame coordinates
    // Posts to the information tree's tab (6419, 6420).
    virtual bool InfoTree(UINT message) = 0;
    // A module action no case of the frame takes.
    virtual bool OtherModuleAction(int action, LPARAM argument) = 0;
    // The notification-area icon: shown or removed; its menu.
    virtual bool TrayIcon(bool shown) = 0;
    virtual bool TrayMenu() = 0;
    // The ticker in its own window, and showing it.
    virtual bool TickerOwnWindow(bool* own) = 0;
    virtual bool TickerShow() = 0;
    // The server-warning settings sheet (33621).
    virtual bool ServerWarnSettings() = 0;
    // A sound file played asynchronously.
    virtual bool PlaySound(const std::string& file) = 0;

protected:
    ~FrameDesktop() = default;
};

// What the frame's commands need of windows of later subsystems, provided
// by the program; without one they do nothing.
class FrameTools : public plat::Routed<FrameTools> {
public:
    // The refresh-quotes dialog: mode 0 the list, 1 a request record; its
    // window holds window number 13 of the targets while it runs.
    virtual void RefreshQuotes(int mode, const std::vector<int16_t>& list, const void* record,
                               QuoteReplyTargets& targets) = 0;
    // Module actions 13 and 14: the block chooser.
    virtual void ChooseBlock(int action, const std::vector<int16_t>& list) = 0;

protected:
    ~FrameTools() = default;
};

// Plays a sound file without waiting, through the system's player with the
// file as its own argument; silent when there is none.
void PlaySoundFile(const std::string& file);

class CMainFrame;

// The command callback's side of a frame: its window, its trading lock and
// the request list and command text the callback leaves for its messages.
class FrameModuleHost final : public ModuleFrame {
public:
    explicit FrameModuleHost(CMainFrame* frame) : m_frame(frame) {}
    HWND MainWindow() override;
    bool TradingLocked() override;
    const int16_t* KeepRequestList(std::vector<int16_t> numbers) override;
    std::vector<int16_t> RequestList(const void* address, int count) override;
    void KeepCommand(std::string text) override { m_command = std::move(text); }
    std::string PendingCommand() override { return m_command; }

private:
    CMainFrame* m_frame;
    std::array<int16_t, kModuleListCapacity> m_list{};
    int m_count = 0;
    std::string m_command;
};
