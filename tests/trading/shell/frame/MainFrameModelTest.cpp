// The main frame's decisions without a window: the frame rectangle from
// saved positions, the quick-hide key's files, the filters and the timers.
#include <gtest/gtest.h>

#include "platform/hotkey/HotKey.h"
#include "tests/support/TempFolder.h"
#include "trading/shell/frame/MainFrameModel.h"

namespace {

using namespace frame;

// Plain values go into the model's functions and the results are compared, so the screen size is
// an argument and no result depends on the real display. The two tests that read settings write
// their own files in a temporary folder and pass the paths in. The timer rules take a SessionState
// and hand back a decision, which leaves killing the timer, locking and posting to the caller. The
// tests share no state and can run in any order.
TEST(FrameModel, SavedPositionOrTheDefaults)
{
    EXPECT_EQ(DefaultFrameRect(1024, 768), CRect(0, 248, 1024, 747));
    EXPECT_EQ(DefaultFrameRect(800, 600), CRect(0, 185, 800, 579));
    // One bad edge discards all four saved values; nothing is clamped or mended singly. Edges
    // equal to the screen size still count as inside, as the last case shows.
    struct Case {
        int l, t, r, b;
        CRect want;
    } cases[] = {
        {10, 20, 500, 400, CRect(10, 20, 500, 400)},
        {0, -1, 500, 400, CRect(0, 248, 1024, 747)},     // top above the screen
        {0, 20, 1025, 400, CRect(0, 248, 1024, 747)},    // right beyond the width
        {0, 20, 500, 769, CRect(0, 248, 1024, 747)},     // bottom below the height
        {-5, 20, 500, 400, CRect(0, 248, 1024, 747)},
        {600, 20, 500, 400, CRect(0, 248, 1024, 747)},   // right left of left
        {10, 400, 500, 400, CRect(0, 248, 1024, 747)},   // no height
        {0, 0, 1024, 768, CRect(0, 0, 1024, 768)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameRectFromSaved(c.l, c.t, c.r, c.b, 1024, 768), c.want) << c.l << " " << c.t << " " << c.r;

    qortest::TempFolder dir;
    dir.write("newmodem.ini", "[OTHER]\r\nWTLEFT=3000\r\nWTTOP=1\r\nWTRIGHT=2\r\nWTBOTTOM=3\r\n");
    // WTLEFT=3000 is beyond the width of 1024 and right of WTRIGHT=2, so the defaults win. A
    // missing file ends the same way below.
    EXPECT_EQ(ReadFrameRect(dir.winPath() + "newmodem.ini", 1024, 768), CRect(0, 248, 1024, 747));
    dir.write("newmodem.ini", "[OTHER]\r\nWTLEFT=5\r\nWTTOP=6\r\nWTRIGHT=700\r\nWTBOTTOM=500\r\n");
    EXPECT_EQ(ReadFrameRect(dir.winPath() + "newmodem.ini", 1024, 768), CRect(5, 6, 700, 500));
    EXPECT_EQ(ReadFrameRect(dir.winPath() + "none.ini", 1024, 768), CRect(0, 248, 1024, 747));
}

TEST(FrameModel, QuickHideKeyIsReadWhereTheSettingsWriteIt)
{
    qortest::TempFolder dir;
    const std::string ini = dir.winPath() + "newmodem.ini";
    const std::string cfg = dir.winPath() + "connect.cfg";
    // Each key is looked up by itself: newmodem.ini first, then connect.cfg, where the Vexlo name
    // beats the TQ name (71 over 70), and last the defaults 67 and 6. A value that is no number,
    // or too big for an int such as 99999999999, counts as absent and the search goes on.
    struct Case {
        const char* ini;
        const char* cfg;
        int vk, combo;
    } cases[] = {
        {"", "", 67, 6},
        {"", "[HOTKEY]\r\nTQVIRTKEY=70\r\nTQCOMBOKEY=2\r\n", 70, 2},
        {"", "[HOTKEY]\r\nVexloVIRTKEY=71\r\nTQVIRTKEY=70\r\n", 71, 6},
        {"[HOTKEY]\r\nVexloVIRTKEY=81\r\nVexloCOMBOKEY=6\r\n", "[HOTKEY]\r\nVexloVIRTKEY=71\r\nVexloCOMBOKEY=1\r\n", 81, 6},
        {"[HOTKEY]\r\nVexloVIRTKEY=abc\r\n", "[HOTKEY]\r\nVexloVIRTKEY=72\r\n", 72, 6},
        {"[HOTKEY]\r\nVexloVIRTKEY=99999999999\r\n", "", 67, 6},
    };
    for (const Case& c : cases) {
        // Both files are rewritten on each pass, so no key survives from the case before.
        dir.write("newmodem.ini", c.ini);
        dir.write("connect.cfg", c.cfg);
        const QuickHideKey k = ReadQuickHideKey(ini, cfg);
        EXPECT_EQ(k.virtualKey, c.vk) << c.ini << "|" << c.cfg;
        EXPECT_EQ(k.comboKey, c.combo) << c.ini << "|" << c.cfg;
    }
    // The combo is a bit mask: 1 is Shift, 6 is Ctrl and Alt together, and 7 = 6 + 1 gives all
    // three.
    EXPECT_EQ(HotKeyModifiers(6), MOD_CONTROL | MOD_ALT);
    EXPECT_EQ(HotKeyModifiers(1), MOD_SHIFT);
    EXPECT_EQ(HotKeyModifiers(0), 0u);
    EXPECT_EQ(HotKeyModifiers(7), MOD_CONTROL | MOD_ALT | MOD_SHIFT);
}

TEST(FrameModel, MarketFilterListsTheCustomersMarkets)
{
    // The index is the market code. Two owned markets give three rows, because the "all" row comes
    // first; the flag adds three more at the end.
    bool has[18] = {};
    has[1] = has[13] = true;
    auto list = MarketFilterList(has, false);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].name, "所有市场");
    EXPECT_EQ(list[1].code, 1);
    EXPECT_EQ(list[2].code, 13);
    list = MarketFilterList(has, true);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_STREQ(list[5].name, "连交所");
    // The second argument comes back for an unknown name, while the "all" row has its own -1. The
    // lookup doesn't depend on which markets the customer holds.
    EXPECT_EQ(MarketCodeOfName("三板港币", 7), 14);
    EXPECT_EQ(MarketCodeOfName("郑交所", 7), 21);
    EXPECT_EQ(MarketCodeOfName("所有市场", 7), -1);
    EXPECT_EQ(MarketCodeOfName("火星", 7), 7);
}

TEST(FrameModel, CodeFilter)
{
    EXPECT_EQ(NormaliseFilterCode("0003"), "0003");
    // Blanks are trimmed before the padding to six digits; "0003" and "12" show that not every
    // short code is padded.
    EXPECT_EQ(NormaliseFilterCode(" 0001 "), "000001");
    EXPECT_EQ(NormaliseFilterCode("600000"), "600000");
    EXPECT_EQ(NormaliseFilterCode("12"), "12");
    // The arguments are the old and the new text; one letter rejects the whole edit and the old
    // text stands.
    EXPECT_EQ(FilterEditChange("60", "60a"), "60");
    EXPECT_EQ(FilterEditChange("60", "600"), "600");
    EXPECT_EQ(FilterEditChange("", ""), "");
}

TEST(FrameModel, TimerConditions)
{
    SessionState live;
    live.connectionExists = live.connected = true;
    EXPECT_TRUE(KeepAliveDue(live));
    // Each flag is set alone on a fresh copy, which proves that any one of them is enough to hold
    // the keep-alive back.
    for (bool SessionState::*flag : {&SessionState::requestBusy, &SessionState::batchRunning,
                                     &SessionState::receiveBusy, &SessionState::reconnecting}) {
        SessionState s = live;
        s.*flag = true;
        EXPECT_FALSE(KeepAliveDue(s));
    }
    SessionState down = live;
    down.connected = false;
    EXPECT_FALSE(KeepAliveDue(down));

    IdleLockAction a = OnIdleLockTimer(live);
    EXPECT_TRUE(a.killTimer && a.lock && a.postNotice);
    SessionState verify = live;
    // The open dialog prevents only the lock; the timer still ends and the notice is still posted.
    verify.verifyDialogOpen = true;
    a = OnIdleLockTimer(verify);
    EXPECT_TRUE(a.killTimer);
    EXPECT_FALSE(a.lock);
    EXPECT_TRUE(a.postNotice);
    SessionState quiet = live;
    // A zero lockInfo silences the notice without preventing the lock.
    quiet.lockInfo = 0;
    a = OnIdleLockTimer(quiet);
    EXPECT_TRUE(a.lock);
    EXPECT_FALSE(a.postNotice);
    SessionState locked = live;
    locked.locked = true;
    a = OnIdleLockTimer(locked);
    // When already locked, or without a connection, the timer isn't killed either, so it keeps
    // ticking.
    EXPECT_FALSE(a.killTimer || a.lock || a.postNotice);
    a = OnIdleLockTimer(down);
    EXPECT_FALSE(a.killTimer || a.lock || a.postNotice);
}

} // namespace
