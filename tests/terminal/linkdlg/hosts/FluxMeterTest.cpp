// The traffic meter over a real user folder: FluxInfo.dat as stored, the
// restore and its failure path, the once-per-30-seconds write, the month
// and the monthly limit of the limited edition, and the window around it.

#include "terminal/link/hosts/FluxMeter.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/linkdlg/hosts/FluxMeterDlg.h"

#include "tests/support/TempFolder.h"

#include "platform/text/CodePage.h"
#include "platform/thread/Interlocked.h"
#include "platform/ui/MessageBox.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <cstring>
#include <vector>

namespace {

// The weekday is a fixed Wednesday, right for 2026-12-16 but not for 2026-12-01, so tests can't
// rely on it.
SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wDayOfWeek = 3;
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    t.wMilliseconds = WORD(ms);
    return t;
}

// Builds the stored bytes with the product's own formatter, so a layout change reaches the test
// files as well; the tests that check for 24 bytes pin the size separately.
std::string Image(const SYSTEMTIME& t, int32_t received, int32_t sent)
{
    uint8_t b[kFluxInfoSize];
    FormatFluxInfo(t, received, sent, b);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

class FluxMeterTest : public ::testing::Test {
protected:
    // The byte counters and the quit flag are process-wide, so what an earlier test left in them
    // must go before the next one starts.
    void SetUp() override
    {
        InterlockedExchange(&g_HqBytesReceived, 0);
        InterlockedExchange(&g_HqBytesSent, 0);
        QuitWithoutAsking() = false;
    }
    // A test's hook and frame window are locals of its body; left registered, they would dangle
    // into the next test.
    void TearDown() override
    {
        plat::SetMessageBoxHook(nullptr);
        TheHqLinkShell().mainWindow = nullptr;
    }
    // The clock reads the fixture's now at each call, so a test moves time by assigning now, even
    // after the meter has started. The little flag selects the limited edition.
    std::unique_ptr<CFluxMeter> Meter(bool little = false, int32_t max = kDefaultMaxFluxCount)
    {
        auto m = std::make_unique<CFluxMeter>(folder.winPath(), little, max);
        m->SetClock([this] { return now; });
        return m;
    }
    // Ticks ten times a second from `from` for `seconds` seconds.
    void RunFor(CFluxMeter& m, int seconds)
    {
        // The tick comes before the step, so a run from second 28 for 34 seconds ticks at 28.0 and
        // ends with 10:16:01.9; now itself is then 10:16:02.0. Minutes are not carried into hours,
        // so a run must stay within its hour.
        for (int i = 0; i < seconds * 10; ++i) {
            m.OnTimer();
            now.wMilliseconds = WORD(now.wMilliseconds + 100);
            if (now.wMilliseconds >= 1000) {
                now.wMilliseconds = 0;
                if (++now.wSecond == 60) {
                    now.wSecond = 0;
                    ++now.wMinute;
                }
            }
        }
    }

    qortest::TempFolder folder;
    SYSTEMTIME now = Time(2026, 12, 16, 10, 15, 0);
};

TEST_F(FluxMeterTest, StoredFileIsReadOrTheMeterStartsFromZero)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool restored;
    };
    // Byte 2 is the low byte of the month in the stored start time, so setting it to 13 spoils the
    // month and leaves the rest of the record valid.
    const std::string good = Image(Time(2026, 12, 1, 9, 30, 5), 12345, 678);
    std::string badMonth = good;
    badMonth[2] = 13;
    // The dates are judged against the fixture's now, 2026-12-16: a start earlier that same day is
    // accepted, one on the 17th is not. 23 bytes is one short of a record.
    const Case cases[] = {
        {"a whole record", good, true},
        {"a longer file: its first record", good + std::string(40, 'x'), true},
        {"23 bytes", good.substr(0, 23), false},
        {"empty", "", false},
        {"dated 1899", Image(Time(1899, 12, 31, 0, 0, 0), 1, 1), false},
        {"dated tomorrow", Image(Time(2026, 12, 17, 0, 0, 0), 1, 1), false},
        {"today", Image(Time(2026, 12, 16, 0, 0, 0), 1, 1), true},
        {"month 13", badMonth, false},
        {"a negative count", Image(Time(2026, 12, 1, 9, 0, 0), -5, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("tmp/FluxInfo.dat", c.bytes);
        // 999 is a marker: a successful Restore leaves the live counters alone until the meter
        // starts, whereas a failed one sets them to zero.
        InterlockedExchange(&g_HqBytesReceived, 999);
        auto m = Meter();
        EXPECT_EQ(m->Restore(), c.restored);
        EXPECT_EQ(m->TimesPending(), !c.restored);
        if (c.restored) {
            // The std::string makes this a comparison of text; two char pointers would be compared
            // by address. The record dated today holds 1, the other accepted ones 12345.
            EXPECT_EQ(m->SavedReceived(), c.what == std::string("today") ? 1 : 12345);
            EXPECT_NE(m->StartText(), "-:-:-");
            EXPECT_EQ(InterlockedExchangeAdd(&g_HqBytesReceived, 0), 999);
        } else {
            // Reset: counters and saved counts zero, times pending.
            EXPECT_EQ(m->SavedReceived(), 0);
            EXPECT_EQ(InterlockedExchangeAdd(&g_HqBytesReceived, 0), 0);
            EXPECT_EQ(m->StartText(), "-:-:-");
            EXPECT_EQ(m->EndText(), "-:-:-");
            EXPECT_STREQ(m->ButtonText(), "开始");
        }
    }
}

TEST_F(FluxMeterTest, RestoredCountsContinueAndTheFileIsWrittenEveryThirtySeconds)
{
    folder.write("tmp/FluxInfo.dat", Image(Time(2026, 12, 1, 9, 30, 5), 1000, 200));
    auto m = Meter();
    ASSERT_TRUE(m->Restore());
    EXPECT_EQ(m->StartText(), "2026-12-01 09:30:05");
    // Two seconds before a write mark, so the run below crosses 10:15:30 and 10:16:00 but stops
    // short of 10:16:30.
    now = Time(2026, 12, 16, 10, 15, 28);
    m->StartPause();
    EXPECT_TRUE(m->Running());
    EXPECT_STREQ(m->ButtonText(), "暂停");
    // The links' counters continue from the stored counts.
    EXPECT_EQ(InterlockedExchangeAdd(&g_HqBytesReceived, 0), 1000);
    // Added after the start, because starting loads the stored counts into the counters: 1000 + 50
    // and 200 + 7 give the 1050 and 207 expected in the file.
    InterlockedExchangeAdd(&g_HqBytesReceived, 50);
    InterlockedExchangeAdd(&g_HqBytesSent, 7);
    // 10:15:28 to 10:16:01.9, ten ticks a second: the marks 10:15:30 and
    // 10:16:00 give one write each, not one per tick of those seconds, and
    // no other second writes.
    RunFor(*m, 34);
    EXPECT_EQ(m->Writes(), 2);
    EXPECT_EQ(m->EndText(), "2026-12-16 10:16:01");
    const std::string stored = folder.read("tmp/FluxInfo.dat");
    ASSERT_EQ(stored.size(), 24u);
    SYSTEMTIME start{};
    int32_t r = 0, s = 0;
    // The number is the current day as year, month and day digits. The start day stays the 1st:
    // continuing a stored record keeps its original start time.
    ASSERT_TRUE(ParseFluxInfo(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), 20261216, &start, &r, &s));
    EXPECT_EQ(start.wDay, 1);
    EXPECT_EQ(r, 1050);
    EXPECT_EQ(s, 207);

    // Pause keeps the counts; bytes while paused are not counted.
    m->StartPause();
    EXPECT_FALSE(m->Running());
    EXPECT_STREQ(m->ButtonText(), "继续");
    // The live counter now stands at 6050 while the meter shows 1050; resuming puts the counter
    // back to 1050, which drops the paused traffic.
    InterlockedExchangeAdd(&g_HqBytesReceived, 5000);
    EXPECT_EQ(m->ShownReceived(), 1050);
    m->StartPause();
    EXPECT_EQ(InterlockedExchangeAdd(&g_HqBytesReceived, 0), 1050);
    // The number is padded to nine places, here five spaces and four digits.
    EXPECT_EQ(FluxCountText(1050), "     1050 B");
}

TEST_F(FluxMeterTest, ALongerFileIsCutToItsRecordWhenWritten)
{
    folder.write("tmp/FluxInfo.dat", Image(Time(2026, 12, 1, 9, 30, 5), 1, 2) + std::string(100, 'z'));
    auto m = Meter();
    ASSERT_TRUE(m->Restore());
    // Two seconds from 10:15:29 cross one mark, 10:15:30, so there is a single write, and it
    // shrinks the file from 124 bytes to 24.
    now = Time(2026, 12, 16, 10, 15, 29);
    m->StartPause();
    RunFor(*m, 2);
    EXPECT_EQ(m->Writes(), 1);
    EXPECT_EQ(folder.read("tmp/FluxInfo.dat").size(), 24u);
}

TEST_F(FluxMeterTest, ResetWhileRunningStartsNowAndWhilePausedWaitsForTheStart)
{
    auto m = Meter();
    // There is no file yet, so this fails and leaves the times pending until the first start.
    m->Restore();
    m->StartPause();
    InterlockedExchangeAdd(&g_HqBytesReceived, 10);
    now = Time(2026, 12, 16, 11, 0, 0);
    m->Reset();
    EXPECT_FALSE(m->TimesPending());
    EXPECT_EQ(m->StartText(), "2026-12-16 11:00:00");
    EXPECT_EQ(InterlockedExchangeAdd(&g_HqBytesReceived, 0), 0);
    m->StartPause();
    // The call above paused the meter, so this reset has no start time to give: it waits, and the
    // start at 12:00 supplies one.
    m->Reset();
    EXPECT_TRUE(m->TimesPending());
    EXPECT_STREQ(m->ButtonText(), "开始");
    now = Time(2026, 12, 16, 12, 0, 0);
    m->StartPause();
    EXPECT_EQ(m->StartText(), "2026-12-16 12:00:00");
}

TEST_F(FluxMeterTest, LimitedEditionCountsPerMonthAndStopsAtTheLimit)
{
    struct Case {
        const char* what;
        int64_t received, sent;
        bool stops;
    };
    // The limit is 18750 * 1024 = 19200000 bytes, received and sent together. Reaching it is still
    // allowed; 19000000 + 200001 is one byte past it and stops the meter.
    const Case cases[] = {
        {"exactly the limit", 19200000, 0, false},
        {"one byte over", 19000000, 200001, true},
        // Past 2 GB the 32-bit counters read negative; the sum still counts.
        {"counters past 2 GB", 0x80000010LL, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = Meter(true);
        m->Restore();
        now = Time(2026, 12, 16, 10, 0, 1);
        m->StartPause();
        // The limited edition never pauses.
        m->StartPause();
        ASSERT_TRUE(m->Running());
        // Set after the start, which would otherwise overwrite them with the saved counts. The
        // cast through uint32_t turns 0x80000010 into a negative LONG, as a wrapped counter would
        // read.
        InterlockedExchange(&g_HqBytesReceived, LONG(uint32_t(c.received)));
        InterlockedExchange(&g_HqBytesSent, LONG(c.sent));
        const CFluxMeter::Tick t = m->OnTimer();
        EXPECT_EQ(t == CFluxMeter::Tick::LimitReached, c.stops);
        EXPECT_EQ(m->Running(), !c.stops);
    }
    EXPECT_EQ(Meter(true)->LimitText(), "已经达到本月的网络流量限制:18750KB\n该月将不能继续使用!");

    // A new month starts the counts again from the new start time.
    auto m = Meter(true);
    m->Restore();
    // One second before the month ends; the tick at midnight finds a new month, clears the 5000
    // bytes and takes that moment as the start.
    now = Time(2026, 11, 30, 23, 59, 59);
    m->StartPause();
    InterlockedExchange(&g_HqBytesReceived, 5000);
    now = Time(2026, 12, 1, 0, 0, 0);
    EXPECT_EQ(m->OnTimer(), CFluxMeter::Tick::Nothing);
    EXPECT_EQ(InterlockedExchangeAdd(&g_HqBytesReceived, 0), 0);
    EXPECT_EQ(m->StartText(), "2026-12-01 00:00:00");
    EXPECT_TRUE(m->Running());
}

TEST_F(FluxMeterTest, AFileThatCannotBeWrittenLeavesTheMeterRunning)
{
    // tmp is a file, so tmp\FluxInfo.dat can be neither read nor made.
    folder.write("tmp", "not a folder");
    auto m = Meter();
    EXPECT_FALSE(m->Restore());
    // The run covers 10:15:29.0 to 10:15:31.9 and so passes the mark at 10:15:30. Without that the
    // zero writes below would prove nothing.
    now = Time(2026, 12, 16, 10, 15, 29);
    m->StartPause();
    RunFor(*m, 3);
    EXPECT_EQ(m->Writes(), 0);
    EXPECT_TRUE(m->Running());
}

// Stands in for the main window: it records messages and answers 0, so a close request is noted
// without closing anything.
class FrameWnd : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM, LPARAM) override
    {
        messages.push_back(message);
        return 0;
    }
    std::vector<UINT> messages;
};

TEST_F(FluxMeterTest, WindowShowsTheMeterAndTheLimitClosesTheProgram)
{
    FrameWnd frame;
    TheHqLinkShell().mainWindow = frame;
    std::vector<QString> boxes;
    // The mask keeps the icon bits of the type and ignores the button bits.
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT type) {
        boxes.push_back(text);
        EXPECT_EQ(type & 0xF0, UINT(MB_ICONINFORMATION));
        return IDOK;
    });
    folder.write("tmp/FluxInfo.dat", Image(Time(2026, 12, 1, 9, 30, 5), 700, 300));
    CFluxMeterDlg dlg(folder.winPath(), true, kDefaultMaxFluxCount);
    dlg.Meter().SetClock([this] { return now; });
    dlg.CreateRunningHidden();
    EXPECT_FALSE(dlg.isVisible());
    // The second constructor argument selects the limited edition, where a reset would let the
    // user clear the monthly count.
    EXPECT_FALSE(dlg.item(CFluxMeterDlg::IDC_RESET)->isEnabled());
    ASSERT_TRUE(dlg.Meter().Running());
    // The labels are checked after one tick by hand, so the test does not wait for a real timer.
    dlg.OnTick();
    EXPECT_EQ(dlg.GetDlgItemText(CFluxMeterDlg::IDC_START_TIME), "2026-12-01 09:30:05");
    EXPECT_EQ(dlg.GetDlgItemText(CFluxMeterDlg::IDC_RECEIVED), "      700 B");
    // The meter's simplified caption reaches the button as Big5 bytes, hence the decoding with 950
    // and the traditional characters.
    EXPECT_EQ(plat::DecodeText(950, dlg.GetDlgItemText(CFluxMeterDlg::IDC_START).c_str()), u"暫停"_qs);
    // Escape or "隱藏" only hides.
    dlg.Create();
    dlg.OnCancel();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.Meter().Running());

    // Already one byte over the limit by itself; the box must then name the limit in KB, 19200000
    // / 1024 = 18750.
    InterlockedExchange(&g_HqBytesReceived, 19200001);
    dlg.OnTick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(u"18750KB"_qs));
    EXPECT_TRUE(QuitWithoutAsking());
    // The close request waits in the message queue, so the frame sees it once messages are pumped.
    // Exactly one message is expected: a second tick's worth of closing would fail here.
    plat::PumpMessages();
    ASSERT_EQ(frame.messages.size(), 1u);
    EXPECT_EQ(frame.messages[0], UINT(WM_CLOSE));
    EXPECT_FALSE(dlg.Meter().Running());
}

} // namespace
