#pragma once
// What the main frame decides without a window: its rectangle from the
// saved position, the quick-hide key, the market and code filters, the
// timers' conditions and the lock states. The frame (MainFrame.h) acts on
// these answers.

#include "platform/gdi/GdiTypes.h"

#include <string>
#include <vector>

namespace frame {

// Left 0, top 0.375 x height - 40, the full width, bottom height - 21.
CRect DefaultFrameRect(int screenWidth, int screenHeight);
// The saved WTLEFT, WTTOP, WTRIGHT, WTBOTTOM, or the defaults when any is
// off the screen or the rectangle is empty.
CRect FrameRectFromSaved(int left, int top, int right, int bottom, int screenWidth, int screenHeight);
// The saved rectangle of newmodem.ini [OTHER] for the screen.
CRect ReadFrameRect(const std::string& newmodemIni, int screenWidth, int screenHeight);

struct QuickHideKey {
    int virtualKey = 67; // 'C'
    int comboKey = 6;    // bit 0 Shift, bit 1 Ctrl, bit 2 Alt
};
// [HOTKEY] VexloVIRTKEY and VexloCOMBOKEY of newmodem.ini (where the
// personal settings keep the customer's choice), then of connect.cfg, then
// the older TQVIRTKEY and TQCOMBOKEY of connect.cfg.
QuickHideKey ReadQuickHideKey(const std::string& newmodemIni, const std::string& connectCfg);
// MOD_SHIFT, MOD_CONTROL and MOD_ALT of the combo bits.
unsigned HotKeyModifiers(int comboKey);

// Market filter: names (GBK) and codes.
struct MarketFilterEntry {
    const char* name;
    int code;
};
// "所有市场" first, then the markets of the slot's shareholder codes, and
// in futures mode the three futures exchanges.
std::vector<MarketFilterEntry> MarketFilterList(const bool hasMarket[18], bool futuresMode);
// The code of a market name; previous when the name is none of them.
int MarketCodeOfName(const std::string& gbkName, int previous);

// Code filter: trimmed; a four-digit old code other than "0003" becomes
// its six-digit form when it can.
std::string NormaliseFilterCode(const std::string& text);
// A typed change: the text kept (digits only, else the text before).
std::string FilterEditChange(const std::string& before, const std::string& typed);

// The session flags the timers test.
struct SessionState {
    bool connectionExists = false;
    bool connected = false;
    bool requestBusy = false;
    bool batchRunning = false;
    bool receiveBusy = false;
    bool reconnecting = false;
    bool locked = false;
    bool verifyDialogOpen = false;
    int lockInfo = 1;
};
// Timer 16: the keep-alive is sent only on a live link with every flag clear.
bool KeepAliveDue(const SessionState& s);
// Timer 32.
struct IdleLockAction {
    bool killTimer = false;
    bool lock = false;        // minimise, locked, BLOCKING "1"
    bool postNotice = false;  // 0x5564
};
IdleLockAction OnIdleLockTimer(const SessionState& s);

// Titles.
std::string FullTitle(const std::string& branchName, const std::string& account);
std::string MaskedTitle(const std::string& account);

} // namespace frame
