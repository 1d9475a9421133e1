// The status dialog, the local day-line span, the web window and the
// splash, under the offscreen platform with real files and a real page
// server on loopback.
#include "tests/terminal/linkdlg/hosts/ConnsetSupport.h"

#include "platform/net/Socket.h"
#include "platform/wnd/Wnd.h"
#include "shared/TextConvert.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/link/download/LocalDayRange.h"
#include "terminal/linkdlg/login/SplashWnd.h"
#include "terminal/linkdlg/hosts/SysInfoDlg.h"
#include "terminal/shell/web/WebPopupDlg.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace connset;

namespace {

// Checks what the status code reports about local day files and connections, then the dialog, web
// window and splash built on top of it. Day files are made here as 32-byte records whose first
// four bytes hold the date, low byte first, with optional trailing bytes standing for a torn
// record. The fixture writes them into a temporary program folder, where the range functions and
// the row builder find them. The window tests use a recording owner window and a one-request
// server thread. The splash tests replace the life timer with a hook, so that expiry happens when
// the test calls it.
std::string DayRecords(const std::vector<int32_t>& dates, size_t tail = 0)
{
    std::string bytes;
    for (int32_t d : dates) {
        char rec[32] = {};
        // The cast to unsigned keeps the shifts well defined for a negative date. 20240102 is
        // 0x0134D6E6 and is stored as E6 D6 34 01; -5 becomes FB FF FF FF.
        for (int i = 0; i < 4; ++i)
            rec[i] = char(uint32_t(d) >> (8 * i));
        // The length is given because the record is mostly zero bytes; appended as a C string it
        // would end at the first of them.
        bytes.append(rec, sizeof rec);
    }
    return bytes + std::string(tail, '\x7f');
}

// A window that stands in for an owner and keeps the messages it gets, in order, with their first
// parameter. It must outlive the window that reports to it.
class Recorder : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        seen.push_back({message, wParam});
        return 0;
    }
    std::vector<std::pair<UINT, WPARAM>> seen;
};

// Reduces rows to label and value so that a whole list can be compared at once and a missing,
// extra or misplaced row fails. The icon is dropped here and checked separately.
std::vector<std::pair<std::string, std::string>> Texts(const std::vector<SysInfoRow>& rows)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const SysInfoRow& r : rows)
        out.push_back({r.label, r.value});
    return out;
}

} // namespace

// Gives each test its own folders. The history root is cleared first, so that the day-file lookup
// is not steered by a root set elsewhere and finds what WriteIndex puts under the program folder.
class StatusFiles : public ::testing::Test {
protected:
    void SetUp() override { HistoryConfig().historyRoot.clear(); }
    void WriteIndex(const std::string& bytes) const { f.WriteProgram("vipdoc/sh/lday/sh000001.day", bytes); }
    Folders f;
};

// Both readers of the Shanghai index file are checked against the same bytes: one returns the last
// date and hands back the first, the other returns the distance between them.
TEST_F(StatusFiles, DayFileSpan)
{
    // The days field is a calendar distance, not a record count: 2 to 10 January gives 8 from
    // three records, and 29 December to 5 January gives 7 across the year end.
    struct Case {
        const char* what;
        std::string bytes;
        int32_t first, last;
        int days;
    };
    // The torn case is 64 + 31 = 95 bytes, which holds two whole records, so the tail is ignored.
    // 31 bytes alone hold none. Impossible dates are handed back as stored, but their span is 0.
    const Case cases[] = {
        {"three records", DayRecords({20240102, 20240103, 20240110}), 20240102, 20240110, 8},
        {"a torn last record is not one", DayRecords({20231229, 20240105}, 31), 20231229, 20240105, 7},
        {"one record", DayRecords({20200101}), 20200101, 20200101, 0},
        {"31 bytes", std::string(31, '\x01'), 0, 0, 0},
        {"empty", std::string(), 0, 0, 0},
        {"dates that do not exist", DayRecords({-5, 99999999}), -5, 99999999, 0},
    };
    for (const Case& c : cases) {
        WriteIndex(c.bytes);
        // Starting from 77 shows that the function writes the first date itself, even when the
        // answer is 0.
        int32_t first = 77;
        EXPECT_EQ(GetDayFileDateRange(1, "000001", &first), c.last) << c.what;
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(GetLocalDaySpanDays(), c.days) << c.what;
    }
    // A missing file, an unknown market number and a null code all give 0 instead of failing.
    int32_t first = 77;
    EXPECT_EQ(GetDayFileDateRange(0, "000001", &first), 0); // no Shenzhen file
    EXPECT_EQ(first, 0);
    EXPECT_EQ(GetDayFileDateRange(5, "000001", &first), 0);
    EXPECT_EQ(GetDayFileDateRange(1, nullptr, &first), 0);
}

// The row list is built twice from facts, once with nothing connected and once with everything
// present, so that both the choice of rows and their order are fixed.
TEST_F(StatusFiles, RowsFollowWhatIsConnected)
{
    SysInfoFacts bare;
    bare.programTitle = "QorW";
    bare.startDate = 20240105;
    bare.startTime = "09:15:00";
    // Without a quote connection there is a single address row saying so, with no host name or
    // connection time. The day-data row stays and reports that there is no data.
    EXPECT_EQ(Texts(BuildSysInfoRows(bare)), (std::vector<std::pair<std::string, std::string>>{
                                                 {"程序名", "QorW"},
                                                 {"程序启动时间", "20240105 09:15:00"},
                                                 {"行情地址", "没有连接主站"},
                                                 {"本地完整日线数据", "无本地日线"},
                                             }));

    // This file turns the last row from the no-data text into the range 20100104-20240105.
    WriteIndex(DayRecords({20100104, 20240105}));
    SysInfoFacts all = bare;
    all.relayOn = true;
    // With both flags set the server gets its address and time rows. The quote server has its name
    // in a row of its own; the information server goes in with an empty name and shows its address
    // directly.
    all.quote = {true, true, "主站一", "10.0.0.1", 7709, 20240105, "09:16:00"};
    all.info = {true, true, "", "10.0.0.2", 7711, 20240105, "09:17:00"};
    // First flag set, second clear: the row is still listed, but it says that no host is connected
    // and gives no time.
    all.ext = {true, false, "", "", 0, 0, ""};
    all.integratedTrading = true;
    // The row builder asks for the trading state through this callback, which fills in address and
    // port. A return of 3 is shown as locked, and the 1 used further down as logged in.
    all.tradingStatus = [](std::string* address, int* port) {
        *address = "10.0.0.3";
        *port = 7708;
        return 3;
    };
    all.userLevel = 3;
    all.userLevelName = "VIP";
    all.branchOption = true;
    all.orderedItems = 0x80000001u; // the first name, and a bit past the table
    const auto rows = BuildSysInfoRows(all);
    EXPECT_EQ(Texts(rows), (std::vector<std::pair<std::string, std::string>>{
                               {"程序名", "QorW"},
                               {"程序启动时间", "20240105 09:15:00"},
                               {"绿色通道", "代理服务已开启"},
                               {"行情主站", "主站一"},
                               {"行情地址", "连接10.0.0.1[7709]"},
                               {"行情连接时间", "20240105 09:16:00"},
                               {"资讯系统", "连接10.0.0.2[7711]"},
                               {"资讯连接时间", "20240105,09:17:00"},
                               {"扩展行情主站", "没有连接主站"},
                               {"交易系统", "已锁定 连接10.0.0.3[7708]"},
                               {"用户等级", "[3]级 VIP"},
                               {"营业部ID", "[未记录]"},
                               {"单独订购", "研究报告 "},
                               {"本地完整日线数据", "20100104-20240105"},
                           }));
    // Row 3 is the connected quote host and row 8 the unconnected extended one, so the icon
    // follows the connection state.
    EXPECT_EQ(rows[3].icon, 1);
    EXPECT_EQ(rows[8].icon, 0);

    // Logged in only; a level out of range shows no level rows.
    all.tradingStatus = [](std::string* a, int* p) {
        *a = "h";
        *p = 1;
        return 1;
    };
    all.userLevel = 10;
    // The flags record whether a row was met at all. Without the trading flag, a list lacking that
    // row would skip the check inside the loop and pass.
    bool level = false, trading = false;
    for (const SysInfoRow& r : BuildSysInfoRows(all)) {
        level = level || r.label == "用户等级";
        if (r.label == "交易系统") {
            trading = true;
            EXPECT_EQ(r.value, "已登录 连接h[1]");
        }
    }
    EXPECT_TRUE(trading);
    EXPECT_FALSE(level);
}

// OnInitDialog is called directly, which fills the dialog without entering a modal loop. The first
// dialog has no urgent notice and hides the button; the second has one and shows it.
TEST_F(StatusFiles, DialogShowsTheRowsAndOpensTheNotice)
{
    CSysInfoDlg d;
    d.facts.programTitle = "QorW";
    d.OnInitDialog();
    d.show();
    EXPECT_FALSE(d.item(CSysInfoDlg::IDC_NOTICE)->isVisibleTo(&d));
    QTreeWidget* list = d.List();
    // The same four rows as for the bare facts. It is an assertion because the row read below by
    // index must exist.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->headerItem()->text(0), Shown("栏目"));
    EXPECT_EQ(list->topLevelItem(2)->text(1), Shown("没有连接主站"));
    EXPECT_EQ(list->columnWidth(1), 250);
    EXPECT_TRUE(SaveShot(&d, u"status_dialog"_qs));

    CSysInfoDlg withNotice;
    withNotice.facts.urgentNotice = true;
    withNotice.infoItemCount = 5;
    std::vector<std::pair<int, std::string>> calls;
    // Takes the place of the real action, so the click can be checked by the arguments it passes
    // on.
    withNotice.runGenieChoice = [&](int kind, const std::string& text) { calls.push_back({kind, text}); };
    withNotice.OnInitDialog();
    withNotice.show();
    ASSERT_TRUE(withNotice.item(CSysInfoDlg::IDC_NOTICE)->isVisibleTo(&withNotice));
    qobject_cast<QPushButton*>(withNotice.item(CSysInfoDlg::IDC_NOTICE))->click();
    // One click makes exactly one call and also closes the dialog.
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{{2, "75"}}));
    EXPECT_FALSE(withNotice.isVisible());
}

// The window is modeless, so the test goes on while it is open and must wait for the closing
// message instead of reading a result.
TEST_F(StatusFiles, WebWindowShowsAFileAndTellsItsOwnerWhenClosed)
{
    f.WriteProgram("video.html", "<html><body><p>Financial video</p></body></html>");
    // Declared before the web window and so destroyed after it; the owner handle stays valid for
    // as long as that window may use it.
    Recorder owner;
    CWebPopupDlg w;
    w.SetContent(500, 320, (f.tmp().path() / "prog" / "video.html").string());
    w.SetCaption("财经视频");
    ASSERT_TRUE(w.Create(owner.GetSafeHwnd()));
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(w.size(), QSize(500, 320));
    EXPECT_EQ(w.windowTitle(), Shown("财经视频"));
    EXPECT_TRUE(w.Browser()->isVisible());
    EXPECT_TRUE(w.Browser()->toPlainText().contains(u"Financial video"_qs));
    // Enter does not close it.
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    w.close();
    // Runs the event loop until the message is there, so the check does not depend on its arriving
    // within close().
    ASSERT_TRUE(Spin([&] { return !owner.seen.empty(); }));
    EXPECT_EQ(owner.seen[0].first, kWebPopupClosedMessage);
    // The message carries the handle of the window that closed, which lets an owner tell several
    // such windows apart.
    EXPECT_EQ(owner.seen[0].second, WPARAM(w.GetSafeHwnd()));
}

TEST_F(StatusFiles, WebWindowFetchesAPageInPlace)
{
    uint16_t port = 0;
    // Port 0 lets the system pick a free port, which comes back in the last argument, so the test
    // cannot collide with a port already in use.
    const SOCKET listener = plat::net::ListenTcp("127.0.0.1", 0, 4, &port);
    ASSERT_NE(listener, INVALID_SOCKET);
    // Serves one request and ends. The limits on accepting and on waiting for data let the thread
    // finish even if the page is never asked for. Until the join below the checks are EXPECTs,
    // since an early return would destroy a running thread object and end the program.
    std::thread server([listener] {
        const SOCKET s = plat::net::Accept(listener, 10000);
        if (s == INVALID_SOCKET)
            return;
        char request[4096];
        plat::net::WaitReadable(s, 5000);
        plat::net::Recv(s, request, sizeof request);
        // The page is sent as GBK bytes and later compared with UTF-16 text, so the test passes
        // only if the charset in the reply header is honoured. The content length counts bytes,
        // not characters.
        const std::string body = "<html><body><p>今日行情</p></body></html>"; // GBK bytes
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=GBK\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        plat::net::Send(s, reply.data(), int(reply.size()));
        plat::net::CloseSocket(s);
    });
    CWebPopupDlg w;
    w.SetContent(400, 258, "http://127.0.0.1:" + std::to_string(port) + "/video");
    w.Create(nullptr);
    EXPECT_TRUE(Spin([&] { return w.Loaded(); }));
    EXPECT_TRUE(w.Browser()->toPlainText().contains(QString::fromUtf16(u"今日行情"))) << w.Browser()->toPlainText().toStdString();
    // The thread still uses the listener until it ends, so it is joined before the socket is
    // closed.
    server.join();
    plat::net::CloseSocket(listener);

    // A page that cannot be fetched shows why, and nothing hangs.
    w.Navigate(QUrl(u"http://127.0.0.1:"_qs + QString::number(port) + u"/gone"_qs));
    // Nothing listens on the port any more. The window must count a failed fetch as loaded too, or
    // this wait would run out.
    EXPECT_TRUE(Spin([&] { return w.Loaded(); }));
    EXPECT_FALSE(w.Browser()->toPlainText().isEmpty());
}

// The splash's life runs on an injected clock: the 35 s are asked for, the
// splash stays until they are up, and a late expiry of an earlier splash
// leaves the one shown after it.
TEST_F(StatusFiles, SplashGoesAfterThirtyFiveSeconds)
{
    // One entry for each time a splash asks for its clock. The guarded pointer turns null when the
    // splash is deleted, which the end of the test relies on.
    struct Started {
        QPointer<CSplashWnd> splash;
        int ms = 0;
        std::function<void()> expire;
    };
    std::vector<Started> started;
    // Kept so that it can be put back: the replacement holds a reference to the local list and
    // must not stay installed after the test.
    const SplashLifeTimer real = SplashLifeTimerHook();
    SplashLifeTimerHook() = [&started](CSplashWnd* splash, int ms, std::function<void()> expire) {
        started.push_back({splash, ms, std::move(expire)});
    };
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(QString::fromStdString((f.tmp().path() / "prog" / "qor.bmp").string()), "BMP"));
    SetSplashAllowed(1);

    ShowSplash();
    ASSERT_NE(CurrentSplash(), nullptr);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].ms, 35000);
    EXPECT_EQ(started[0].splash, CurrentSplash());
    plat::PumpMessages();
    EXPECT_NE(CurrentSplash(), nullptr) << "nothing but its clock ends it";
    // Calling the stored function stands for the 35 seconds being up.
    started[0].expire();
    EXPECT_EQ(CurrentSplash(), nullptr);
    plat::PumpMessages();

    // A key ends the first one early; the second is shown before the first
    // one's time is up, and that time ends only the first.
    ShowSplash();
    ASSERT_EQ(started.size(), 2u);
    // The result 1 means the key was used up by the splash, which is gone at once although its
    // clock has not run out.
    EXPECT_EQ(SplashFilterMessage(256), 1);
    ShowSplash();
    ASSERT_EQ(started.size(), 3u);
    CSplashWnd* second = CurrentSplash();
    ASSERT_NE(second, nullptr);
    // This clock belongs to the splash that the key removed. It must find that its own splash is
    // no longer current and leave the second one alone.
    started[1].expire();
    EXPECT_EQ(CurrentSplash(), second);
    started[2].expire();
    EXPECT_EQ(CurrentSplash(), nullptr);
    // The first expiry again, its splash deleted: nothing happens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deferred delete was delivered explicitly just before, because it is otherwise left to
    // the event loop. The null pointer proves the object is really gone, so the next call tests an
    // expiry that outlives its splash.
    EXPECT_EQ(started[0].splash, nullptr);
    started[0].expire();
    EXPECT_EQ(CurrentSplash(), nullptr);

    SplashLifeTimerHook() = real;
    SetSplashAllowed(0);
}

// Goes through the reasons for showing nothing first (no file, an unreadable file, not allowed),
// then what a visible splash does with input.
TEST_F(StatusFiles, SplashShowsOnceAndAKeyRemovesItUndelivered)
{
    SetSplashAllowed(1);
    // No qor.bmp: no splash, silently.
    ShowSplash();
    EXPECT_EQ(CurrentSplash(), nullptr);
    // The file starts like a bitmap but cannot be decoded; it is treated like a missing one.
    f.WriteProgram("qor.bmp", "BM not a picture");
    ShowSplash();
    EXPECT_EQ(CurrentSplash(), nullptr);

    QImage picture(120, 60, QImage::Format_RGB32);
    picture.fill(QColor(20, 80, 160));
    ASSERT_TRUE(picture.save(QString::fromStdString((f.tmp().path() / "prog" / "qor.bmp").string()), "BMP"));
    // The picture is valid now, so the switch alone keeps the splash away.
    SetSplashAllowed(0);
    ShowSplash();
    EXPECT_EQ(CurrentSplash(), nullptr);
    SetSplashAllowed(1);

    // A focused edit field shows whether a key got through: its text changes if the splash lets
    // the key pass.
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    ShowSplash(&edit);
    CSplashWnd* shown = CurrentSplash();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QSize(120, 60));
    EXPECT_TRUE(shown->isVisible());
    // The middle pixel has the fill colour of the file, so the picture was really painted and not
    // just measured.
    EXPECT_EQ(shown->grab().toImage().pixelColor(60, 30), QColor(20, 80, 160));
    // A second request while one is up keeps the same window instead of stacking another.
    ShowSplash(&edit);
    EXPECT_EQ(CurrentSplash(), shown);

    // Moves and releases leave it; the key press removes it and is swallowed.
    EXPECT_EQ(SplashFilterMessage(512), 0);
    EXPECT_EQ(SplashFilterMessage(514), 0);
    // The letter is lost with the splash, and the next one, typed with no splash up, reaches the
    // field.
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(CurrentSplash(), nullptr);
    EXPECT_EQ(edit.text(), u""_qs);
    QTest::keyClick(&edit, Qt::Key_B);
    EXPECT_EQ(edit.text(), u"b"_qs);

    // The message filter: button-downs and key-downs end it.
    for (UINT message : {161u, 164u, 167u, 513u, 516u, 519u, 256u, 260u}) {
        ShowSplash();
        ASSERT_NE(CurrentSplash(), nullptr) << message;
        EXPECT_EQ(SplashFilterMessage(message), 1) << message;
        EXPECT_EQ(CurrentSplash(), nullptr) << message;
        // The same message again, now without a splash, returns 0, so ordinary input is passed on.
        EXPECT_EQ(SplashFilterMessage(message), 0) << message;
    }
    ShowSplash();
    HideSplash();
    EXPECT_EQ(CurrentSplash(), nullptr);
    // Hiding when nothing is shown must do no harm.
    HideSplash();
    SetSplashAllowed(0);
}
