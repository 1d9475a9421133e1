/*
 * Works out the frame's decisions as plain values: where the window opens, which hot key hides it,
 * what the market and code filters hold, and when the session timers should act. The functions
 * touch no window and keep no state between calls; settings come from the profile files named by
 * the caller, and session facts arrive in a SessionState. Input that cannot be used falls back to
 * a default, or to the previous value the caller passes in.
 */
#include "trading/shell/frame/MainFrameModel.h"

#include <cstring>

#include "platform/hotkey/HotKey.h"
#include "platform/ini/Profile.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/TradeText.h"
#include "trading/shell/controls/FormHelpers.h"

namespace frame {

CRect DefaultFrameRect(int w, int h)
{
    // On a 1920 by 1080 screen the top is 405 - 40 = 365 and the bottom 1059, giving (0, 365,
    // 1920, 1059).
    return CRect(0, int(h * 0.375 - 40), w, h - 21);
}

CRect FrameRectFromSaved(int left, int top, int right, int bottom, int w, int h)
{
    // One edge off the screen rejects the whole rectangle, not just that edge; edges exactly at 0,
    // w or h still pass.
    const bool off = top < 0 || top > h || bottom < 0 || bottom > h || left < 0 || left > w || right < 0 || right > w;
    // An empty rectangle would give a frame of no size.
    if (off || right <= left || bottom <= top)
        return DefaultFrameRect(w, h);
    return CRect(left, top, right, bottom);
}

CRect ReadFrameRect(const std::string& ini, int w, int h)
{
    const CRect d = DefaultFrameRect(w, h);
    auto get = [&](const char* key, int def) {
        return int(GetPrivateProfileIntA("OTHER", key, def, ini.c_str()));
    };
    // A missing key takes the default for its own edge, so saved and default edges can mix before
    // the check.
    return FrameRectFromSaved(get("WTLEFT", d.left), get("WTTOP", d.top), get("WTRIGHT", d.right),
                              get("WTBOTTOM", d.bottom), w, h);
}

QuickHideKey ReadQuickHideKey(const std::string& ini, const std::string& cfg)
{
    QuickHideKey k;
    // Leaves out untouched on failure, so the next source can be tried and the initial value
    // survives when all fail. A stored 0 counts as found and ends the search.
    auto read = [](const std::string& file, const char* key, int& out) {
        char buf[32] = {};
        if (file.empty())
            return false;
        GetPrivateProfileStringA("HOTKEY", key, "", buf, sizeof buf, file.c_str());
        char* end = nullptr;
        const long v = std::strtol(buf, &end, 10);
        if (!buf[0] || end == buf || v < 0 || v > 0xFFFF)
            return false;
        out = int(v);
        return true;
    };
    if (!read(ini, "VexloVIRTKEY", k.virtualKey) && !read(cfg, "VexloVIRTKEY", k.virtualKey))
        read(cfg, "TQVIRTKEY", k.virtualKey);
    if (!read(ini, "VexloCOMBOKEY", k.comboKey) && !read(cfg, "VexloCOMBOKEY", k.comboKey))
        read(cfg, "TQCOMBOKEY", k.comboKey);
    return k;
}

unsigned HotKeyModifiers(int combo)
{
    // The bits combine: combo 3 gives MOD_SHIFT | MOD_CONTROL.
    unsigned m = 0;
    if (combo & 1)
        m |= MOD_SHIFT;
    if (combo & 2)
        m |= MOD_CONTROL;
    if (combo & 4)
        m |= MOD_ALT;
    return m;
}

namespace {
const MarketFilterEntry kMarkets[] = {
    {"深圳A股", 0}, {"上海A股", 1}, {"深圳B股", 2}, {"上海B股", 3},
    {"三板A股", 12}, {"三板B股", 13}, {"三板港币", 14},
};
const MarketFilterEntry kFutures[] = {{"郑交所", 21}, {"上交所", 22}, {"连交所", 23}};
const MarketFilterEntry kAll = {"所有市场", -1};
} // namespace

std::vector<MarketFilterEntry> MarketFilterList(const bool hasMarket[18], bool futuresMode)
{
    std::vector<MarketFilterEntry> out {kAll};
    for (const MarketFilterEntry& m : kMarkets)
        if (hasMarket && hasMarket[m.code])
            out.push_back(m);
    if (futuresMode)
        for (const MarketFilterEntry& m : kFutures)
            out.push_back(m);
    return out;
}

int MarketCodeOfName(const std::string& name, int previous)
{
    if (name == kAll.name)
        return kAll.code;
    for (const MarketFilterEntry& m : kMarkets)
        if (name == m.name)
            return m.code;
    for (const MarketFilterEntry& m : kFutures)
        if (name == m.name)
            return m.code;
    // An unknown name keeps the current filter.
    return previous;
}

std::string NormaliseFilterCode(const std::string& text)
{
    std::string t = text;
    TrimString(t);
    if (t.size() == 4 && t != "0003") {
        char code[16] = {};
        std::memcpy(code, t.data(), 4);
        // Expansion works on a copy, so the typed text stays unless the result has exactly six
        // characters.
        if (ExpandFourDigitCode(code) && std::strlen(code) == 6)
            t = code;
    }
    return t;
}

std::string FilterEditChange(const std::string& before, const std::string& typed)
{
    return ValidateInputText(typed, 1) ? typed : before;
}

bool KeepAliveDue(const SessionState& s)
{
    // Due only while the link is up and nothing else is using it.
    return s.connectionExists && s.connected && !s.requestBusy && !s.batchRunning && !s.receiveBusy &&
           !s.reconnecting;
}

IdleLockAction OnIdleLockTimer(const SessionState& s)
{
    IdleLockAction a;
    if (s.locked || !s.connectionExists || !s.connected)
        return a;
    // The timer stops even when the open dialog prevents the lock.
    a.killTimer = true;
    // With the verify dialog open the lock itself does nothing.
    a.lock = !s.verifyDialogOpen;
    a.postNotice = s.lockInfo == 1;
    return a;
}

std::string FullTitle(const std::string& branchName, const std::string& account)
{
    return BuildMainTitle(branchName, account);
}

std::string MaskedTitle(const std::string& account)
{
    return BuildShortTitle(account);
}

} // namespace frame
