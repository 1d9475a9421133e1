/*
 * Covers the request slot that lets one request at a time onto the link, and the helpers around
 * login: captcha, weak passwords, echoed session fields and limits of the session tables. The slot
 * tests replace the connection check with a probe they control, then hold the slot and wait for it
 * again while a timer, a queued call or a thread changes the state. The waiting runs the Qt event
 * loop, so a reply handled on the same thread can free the slot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "outside/ordicom/Ordicom.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"

namespace {

bool g_up = true;
bool Probe(const CWtConnection*)
{
    return g_up;
}

class RequestSlot : public testing::Test {
protected:
    void SetUp() override
    {
        ReleaseRequestSlot();
        g_linkState.replyTimeout = 25;
        g_linkState.connection = reinterpret_cast<CWtConnection*>(&m_fake);
        SetConnectionProbe(&Probe);
        g_up = true;
    }
    // The slot state is global, so the connection, the probe and the busy flags are all put back
    // for the next test.
    void TearDown() override
    {
        g_linkState.connection = nullptr;
        SetConnectionProbe(nullptr);
        ReleaseRequestSlot();
    }
    int m_fake = 0;
};

} // namespace

TEST_F(RequestSlot, FreeSlotIsTakenEvenWithoutConnection)
{
    g_linkState.connection = nullptr;
    EXPECT_EQ(WaitForRequestSlot(), 1);
    EXPECT_EQ(g_linkState.requestBusy, 1);
    // Releasing must clear this flag together with requestBusy.
    g_linkState.receiveBusy = 1;
    EXPECT_EQ(ReleaseRequestSlot(), 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    EXPECT_EQ(g_linkState.receiveBusy, 0);
}

TEST_F(RequestSlot, WaitsUntilTheReplyHandlerReleases)
{
    ASSERT_EQ(WaitForRequestSlot(), 1);
    bool released = false;
    // Fires on the waiting thread, so the wait would never see it without processing events.
    QTimer::singleShot(20, [&] {
        released = true;
        ReleaseRequestSlot();
    });
    EXPECT_EQ(WaitForRequestSlot(), 1);
    EXPECT_TRUE(released);
    // Busy again, because the waiter took the slot as soon as it was freed.
    EXPECT_EQ(g_linkState.requestBusy, 1);
}

TEST_F(RequestSlot, GivesUpWhenTheConnectionGoesAndTakesOverAfterTheTimeout)
{
    ASSERT_EQ(WaitForRequestSlot(), 1);
    QTimer::singleShot(20, [] { g_up = false; });
    EXPECT_EQ(WaitForRequestSlot(), 0);
    // Giving up also frees the slot, so a request after reconnecting is not blocked by the lost
    // one.
    EXPECT_EQ(g_linkState.requestBusy, 0);

    g_up = true;
    ASSERT_EQ(WaitForRequestSlot(), 1);
    // With no time left for a reply, the waiter takes the slot although its holder never released
    // it.
    g_linkState.replyTimeout = 0;
    EXPECT_EQ(WaitForRequestSlot(), 1);
    EXPECT_EQ(g_linkState.requestBusy, 1);
}

TEST_F(RequestSlot, WakesForAPostedAnswerAndSeesASilentDrop)
{
    ASSERT_EQ(WaitForRequestSlot(), 1);
    // The receive path posts the answer: a queued call, no timer.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { ReleaseRequestSlot(); }, Qt::QueuedConnection);
    EXPECT_EQ(WaitForRequestSlot(), 1);
    // A link that goes down without any event reaching the loop is still seen.
    static std::atomic<bool> up {true};
    // The probe is a plain function pointer, so the lambda cannot capture; hence the static flag,
    // atomic because the other thread writes it.
    SetConnectionProbe([](const CWtConnection*) { return up.load(); });
    std::thread drop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        up = false;
    });
    // The thread posts no event, so the wait has to wake by itself and ask the probe again.
    EXPECT_EQ(WaitForRequestSlot(), 0);
    drop.join();
    EXPECT_EQ(g_linkState.requestBusy, 0);
}

class LoginSupportTest : public testing::Test {
protected:
    // The records made by Pwd need this key, so it is created before any test of the suite runs.
    static void SetUpTestSuite() { g_localCrypto.CreateLocalKey(); }
    static SecurePwdRecord Pwd(const char* text)
    {
        SecurePwdRecord r{};
        g_localCrypto.EncryptRecord(r, text, int(std::strlen(text)));
        return r;
    }
};

TEST_F(LoginSupportTest, CaptchaComparesDigitValues)
{
    // Values, not characters: the digit 3 is stored as 3 and must match a typed '3'.
    const unsigned char digits[] = {3, 0, 9, 1};
    SecurePwdRecord code{};
    MakeCaptchaRecord(code, digits, 4);
    const SecurePwdRecord before = code;
    struct Case {
        const char* typed;
        int expect;
    } cases[] = {{"3091", 1}, {"309", 0}, {"30912", 0}, {"3092", 0}, {"", 0}, {"abcd", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(IsCaptchaCorrect(code, c.typed), c.expect) << c.typed;
    EXPECT_EQ(std::memcmp(&code, &before, sizeof(code)), 0); // the caller's copy stays
    SecurePwdRecord empty{};
    // A record without a captcha must not accept empty input as a match.
    EXPECT_EQ(IsCaptchaCorrect(empty, ""), 0);
}

// The weak examples are six characters in two halves of three, each half one repeated character or
// a run up or down: "cba999" is a run down and a repeat. "121212" has neither, and "abc" and
// "11111" are too short.
TEST_F(LoginSupportTest, WeakPasswords)
{
    struct Case {
        const char* pwd;
        int weak;
    } cases[] = {
        {"aaa123", 1}, {"123789", 1}, {"cba999", 1}, {"987xyz", 1}, {"abc", 0}, {"11111", 0},
        {"135790", 0}, {"a1b2c3", 0}, {"xyzabc", 1}, {"121212", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWeakPassword(Pwd(c.pwd)), c.weak) << c.pwd;
    EXPECT_EQ(IsWeakPassword(SecurePwdRecord{}), 0);
}

TEST(SessionEcho, OnlyFieldsOfTheStructureThatTheTableHolds)
{
    g_wtDict.Clear();
    // Each id plays a different part: 1402 is set but missing from structure 202, 1403 is in the
    // structure but never set, and only 1401 and 1408 are both.
    for (int id : {120, 1401, 1402, 1403, 1408})
        g_wtDict.AddField(id, 1, "f");
    g_wtDict.AddStruct(202, {120, 1401, 1403, 1408});
    g_sessionEcho.Clear();
    EXPECT_TRUE(g_sessionEcho.Set(1401, "one"));
    EXPECT_TRUE(g_sessionEcho.Set(1402, "two"));
    EXPECT_TRUE(g_sessionEcho.Set(1408, "eight"));
    // An id outside the table is refused.
    EXPECT_FALSE(g_sessionEcho.Set(1409, "no"));
    std::vector<uint8_t> buf(512, 0);
    COrdicom o(&g_wtDict);
    ASSERT_EQ(o.CreateStruct(202, buf.data(), int(buf.size())), 0);
    o.InitBuffer();
    AddSessionEchoFields(&o, 202);
    o.AddLine();
    COrdicom r(&g_wtDict);
    ASSERT_EQ(r.CreateStruct(202, buf.data(), o.GetUsedBufferLen()), 0);
    char text[64];
    r.GetItemValueFromID(1401, text, sizeof(text), 0);
    EXPECT_STREQ(text, "one");
    r.GetItemValueFromID(1403, text, sizeof(text), 0);
    EXPECT_STREQ(text, ""); // the table has no 1403
    r.GetItemValueFromID(1408, text, sizeof(text), 0);
    EXPECT_STREQ(text, "eight");
    g_wtDict.Clear();
    g_sessionEcho.Clear();
}

namespace {

// Records each line as two points, start and end, so moves without drawing leave no trace and an
// empty list means nothing was drawn.
struct RecordingPen : CaptchaPen {
    int x = 0, y = 0;
    std::vector<std::pair<int, int>> points;
    void MoveTo(int nx, int ny) override
    {
        x = nx;
        y = ny;
    }
    void LineTo(int nx, int ny) override
    {
        points.push_back({x, y});
        points.push_back({nx, ny});
        x = nx;
        y = ny;
    }
};

} // namespace

TEST(Captcha, DigitsStayInsideTheirCellAndDiffer)
{
    std::set<std::vector<std::pair<int, int>>> shapes;
    // 10 is no digit and must draw nothing.
    for (unsigned d = 0; d <= 10; ++d) {
        RecordingPen pen;
        DrawCaptchaDigit(pen, 10, 0, 30, 24, d);
        if (d == 10) {
            EXPECT_TRUE(pen.points.empty());
            continue;
        }
        ASSERT_FALSE(pen.points.empty()) << d;
        for (auto [x, y] : pen.points) {
            // The cell runs from 10 to 30 across and 0 to 24 down, so strokes stay 4 away from
            // either side.
            EXPECT_GE(x, 14);
            EXPECT_LE(x, 26);
            EXPECT_GE(y, 2);
            EXPECT_LE(y, 23);
        }
        shapes.insert(pen.points);
    }
    // The set drops equal shapes, so ten entries mean that no two digits look alike.
    EXPECT_EQ(shapes.size(), 10u);
    RecordingPen one;
    DrawCaptchaDigit(one, 10, 0, 30, 24, 1);
    EXPECT_EQ(one.points[0], std::make_pair(19, 4));
    EXPECT_EQ(one.points[1], std::make_pair(20, 3));
}

TEST(WtSessionState, LimitsOfNameAndShareholderTable)
{
    auto s = std::make_unique<WtSession>();
    EXPECT_EQ(s->relayMode, 0);
    EXPECT_EQ(s->cooperativePlacementCode, "777771");
    s->SetCustomerName("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // 19 bytes are kept, leaving room for the terminator.
    EXPECT_STREQ(s->customerName, "ABCDEFGHIJKLMNOPQRS");
    s->SetCustomerName("张三李四王五赵六孙七周八吴"); // 13 characters, 26 bytes
    // Nine characters of two bytes each; a nineteenth byte would split the tenth.
    EXPECT_EQ(std::strlen(s->customerName), 18u); // whole characters only
    for (int i = 0; i < kMaxShareholders + 5; ++i)
        s->AddShareholder("name", "A123456789012", 1, i);
    // The five extra entries are dropped, and the last flag below shows that they did not
    // overwrite the final slot.
    EXPECT_EQ(s->shareholderCount, kMaxShareholders);
    // The 13-character code is cut to 11.
    EXPECT_STREQ(s->shareholders[0].code, "A1234567890");
    EXPECT_EQ(s->shareholders[kMaxShareholders - 1].flag, kMaxShareholders - 1);
}
