// The terminal's start-up and exit under the offscreen platform: the
// single-instance guard, the user folder, a cancelled login, and a whole
// guest login against the test quote server ending in the maximised frame.

#include "tests/support/WindowNoticeRoute.h"
#include "apps/qorw/PickBinding.h"
#include "tests/support/TestFrameDialogs.h"
#include "tests/support/TestViewHost.h"
#include "tests/peers/quote_server/ExtMarketServer.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"

#include "outside/vistome/Vistome.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "platform/wnd/Wnd.h"
#include "shared/controls/ChildFrame.h"
#include "shared/controls/WaitProgressWnd.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/link/hosts/HostProbe.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/linkdlg/download/DownloadDataDlg.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/linkdlg/hosts/PopularityDlg.h"
#include "terminal/linkdlg/login/SplashWnd.h"
#include "terminal/pick/SmartPickEngine.h"
#include "terminal/shell/app/QorWApp.h"
#include "terminal/shell/app/StartupFolders.h"
#include "terminal/lists/GridView.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/MenuLine.h"
#include "terminal/shell/frame/UrgentNoticeDlg.h"
#include "terminal/shell/frame/Marquee.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/web/WebBrowser2.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/charts/views/ChartShell.h"
#include "shared/controls/NewMenu.h"
#include "terminal/lists/HqGridUnit.h"
#include "terminal/lists/SwitchBar.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QDialog>
#include <QTreeWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

marketgen::Options Small()
{
    marketgen::Options o;
    o.szCount = 120;
    o.shCount = 110;
    o.extCount = 0;
    o.seed = 7;
    return o;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheProxySettings() = ProxySettings{};
        HqServer() = HqServerState{};
        TableState() = StockTableState{};
        for (int i = 0; i < 4; ++i)
            TheQuoteHostList(i) = HostList{};
        Shell().restartAtExit = false;
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        VistomeSession() = VistomeSessionRecord{};
        // What the start-up installs, taken away so that each test sees its own.
        BaseInfoSources::Provide(nullptr);
        UserBlockNames::Provide(nullptr);
        SecurityCheckHost::Provide(nullptr);
        SetSplashAllowed(0);
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return boxAnswer;
        });
    }
    void TearDown() override
    {
        if (ext)
            ext->Stop();
        server.Stop();
        plat::SetMessageBoxHook({});
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
    }
    void StartServer() { StartServer(marketgen::Generate(Small())); }
    void StartServer(marketgen::Market generated)
    {
        market = std::make_unique<quotesrv::MarketHandlers>(std::move(generated));
        server.market = [this](const std::string& q, std::string* reply) {
            std::lock_guard<std::mutex> hold(marketLock);
            return market->Answer(q, reply);
        };
        ASSERT_TRUE(server.Start(0));
    }
    void WriteConfig(const std::string& other = "")
    {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "[HQHOST]\r\nHostNum=1\r\nPrimaryHost=0\r\nHostName01=LocalQuote\r\nIPAddress01=127.0.0.1\r\n"
                      "Port01=%d\r\n[Other]\r\nPreName=QorW\r\nTitleName=QorW\r\nHintSwitch=0\r\nLogoTimeOut=5\r\n"
                      "HasUserHost=0\r\nNoAutoup=1\r\n%s[UserHost]\r\nQSID=%s\r\nGuestLogin=1\r\nRegisterLogin=1\r\n",
                      server.port() ? server.port() : 1, other.c_str(), market ? market->passText.c_str() : "QSID");
        program.write("connect.cfg", text);
        program.write("V0002/user.ini", "[Other]\r\nLastLoginType=0\r\n" + userIni);
    }
    // Starts the app; the login dialog is ended by the test's action, or by
    // a bounded wait.
    BOOL Init(CQorWApp& app, const std::string& line, std::function<int(CHqLoginDlg&)> login)
    {
        app.currentFolder = program.winPath();
        app.runLogin = [login](CHqLoginDlg& dlg) {
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &dlg, [&dlg] { dlg.EndDialog(IDCANCEL); });
            guard.start(30000);
            return login ? login(dlg) : dlg.DoModal();
        };
        return app.InitInstance(line);
    }
    static int CancelLogin(CHqLoginDlg& dlg)
    {
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.OnCancel(); });
        return dlg.DoModal();
    }

    qortest::TempFolder program;
    std::unique_ptr<quotesrv::MarketHandlers> market;
    std::mutex marketLock; // both servers answer from the one market
    quotesrv::QuoteServer server;
    std::unique_ptr<quotesrv::ExtMarketServer> ext;
    std::vector<QString> boxes;
    qortest::WindowNoticeRoute notices; // the cores' boxes among them
    int boxAnswer = IDOK;
    std::string userIni;
};

TEST(StartupFolders, UserFolderAndMutexNameFollowTheSettings)
{
    EXPECT_EQ(ChooseUserFolder(0, "D:\\habit\\", "C:\\qorw\\", ""), "C:\\qorw\\V0002");
    EXPECT_EQ(ChooseUserFolder(7, "D:\\habit\\", "C:\\qorw\\", ""), "C:\\qorw\\V0002");
    EXPECT_EQ(ChooseUserFolder(1, "D:\\habit\\", "C:\\qorw\\", "00AABBCCDDEEFF"), "D:\\habit\\T00AABBCCDDEE");
    // Without a network card the folder still names the machine part.
    EXPECT_EQ(ChooseUserFolder(1, "D:\\habit\\", "C:\\qorw\\", ""), "D:\\habit\\T");
    EXPECT_EQ(ChooseUserFolder(2, "D:\\habit\\", "C:\\qorw\\", ""), "D:\\habit");
    EXPECT_EQ(InstanceMutexName("C:\\qorw\\"), "C: qorw Qorw Mutex");
}

TEST_F(Startup, ASecondInstanceAsksOrIsRefused)
{
    struct Case {
        const char* why;
        const char* onlyOne;
        const char* line;
        int answer;
        bool refused;
        size_t boxCount;
    } const cases[] = {
        {"OnlyOne refuses", "OnlyOne=1\r\n", "", IDOK, true, 1},
        {"Cancel refuses", "", "", IDCANCEL, true, 1},
        {"OK goes on", "", "", IDOK, false, 1},
        {"nodetect skips the test", "OnlyOne=1\r\n", "nodetect", IDOK, false, 0},
    };
    for (const Case& c : cases) {
        boxes.clear();
        boxAnswer = c.answer;
        WriteConfig(c.onlyOne);
        plat::NamedMutex first(InstanceMutexName(program.winPath()).c_str());
        ASSERT_TRUE(first.Owned());
        CQorWApp app;
        EXPECT_FALSE(Init(app, c.line, CancelLogin)) << c.why;
        EXPECT_EQ(app.Refused(), c.refused) << c.why;
        ASSERT_EQ(boxes.size(), c.boxCount) << c.why;
        if (c.boxCount) {
            EXPECT_TRUE(boxes[0].contains(QString::fromUtf16(c.onlyOne[0] ? u"一個目錄下只能運行一個本系統" : u"是否繼續")))
                << c.why;
        }
        app.ExitInstance();
    }
}

TEST_F(Startup, ACancelledLoginLeavesNoFrameAndReleasesTheMutex)
{
    WriteConfig();
    const std::string before = program.read("V0002/user.ini");
    {
        CQorWApp app;
        EXPECT_FALSE(Init(app, "", CancelLogin));
        EXPECT_FALSE(app.Refused());
        EXPECT_EQ(app.MainFrame(), nullptr);
        EXPECT_EQ(Shell().mainFrame, nullptr);
        EXPECT_TRUE(app.HasMutex());
        app.ExitInstance();
        EXPECT_FALSE(app.HasMutex());
    }
    // Only the reminder date start-up writes at once is new.
    const std::string after = program.read("V0002/user.ini");
    EXPECT_EQ(after.find("bTreeShow"), std::string::npos) << after;
    EXPECT_EQ(after.find("LastLoginType=0"), before.find("LastLoginType=0"));
    plat::NamedMutex again(InstanceMutexName(program.winPath()).c_str());
    EXPECT_TRUE(again.Owned());
    EXPECT_FALSE(again.AlreadyExists());
    // The folders of the user folder were made.
    for (const char* sub : {"blocknew", "tmp", "cache", "hq_cache", "pad"})
        EXPECT_TRUE(program.exists(std::string("V0002/") + sub)) << sub;
    EXPECT_TRUE(program.exists("Vipdoc/sh/lday"));
}

TEST_F(Startup, ShareModeTwoUsesTheHabitPath)
{
    qortest::TempFolder habit;
    WriteConfig("ShareMode=2\r\nHabitPath=" + habit.winPath() + "\r\n");
    CQorWApp app;
    EXPECT_FALSE(Init(app, "nodetect", CancelLogin));
    EXPECT_EQ(AppGlobals().userFolder, habit.winPath());
    EXPECT_TRUE(habit.exists("hq_cache"));
    app.ExitInstance();
}

TEST_F(Startup, OldFilesMoveIntoTheUserFolder)
{
    WriteConfig();
    program.write("usercomm.ini", "[x]\r\n");
    program.write("kelvamor1.exe", "new");
    program.write("kelvamor.exe", "old");
    program.write("one.sp", "layout");
    program.write("V0002/pad/two.sp", "mine");
    program.write("two.sp", "theirs");
    CQorWApp app;
    EXPECT_FALSE(Init(app, "nodetect", CancelLogin));
    EXPECT_FALSE(program.exists("usercomm.ini"));
    EXPECT_TRUE(program.exists("V0002/usercomm.ini"));
    EXPECT_EQ(program.read("kelvamor.exe"), "new");
    EXPECT_FALSE(program.exists("kelvamor1.exe"));
    EXPECT_EQ(program.read("V0002/pad/one.sp"), "layout");
    EXPECT_EQ(program.read("V0002/pad/two.sp"), "mine");
    EXPECT_TRUE(program.exists("one.sp"));
    app.ExitInstance();
}

// The whole start: a guest login through the login dialog on the test
// quote server, the security table, the maximised frame and its first screen.
TEST_F(Startup, AGuestLoginEndsInTheMaximisedFrameWithTheGridFirst)
{
    StartServer();
    userIni = "UserDef_CudPad=NoSuchLayout\r\nHasPopTip=1\r\n";
    WriteConfig();
    CQorWApp app;
    ASSERT_TRUE(Init(app, "connect", nullptr)) << (boxes.empty() ? std::string() : boxes[0].toStdString());
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->windowTitle(), u"QorWV5.59"_qs);
    EXPECT_TRUE(frame->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frame->CurrentToolBarSet(), 0); // the grid's set once it is active
    EXPECT_EQ(frame->ToolBarBuilds(), 2);
    EXPECT_EQ(CQuoteStatusBar::kPaneCount, 6);
    EXPECT_TRUE(Shell().online);
    EXPECT_TRUE(TheLoginSession().guest);
    ASSERT_NE(app.Store(), nullptr);
    EXPECT_GT(app.Store()->Count(0), 0);
    // The first screen: the grid, which no command closes.
    ASSERT_EQ(ViewRegistry().GetCount(), 1);
    EXPECT_EQ(ViewRegistry().GetViewClassAt(0), ViewClass::Grid);
    auto* first = dynamic_cast<CChildFrame*>(frame->MdiArea()->activeSubWindow());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsPermanent());
    EXPECT_EQ(Shell().firstScreenIsLayout, 0);
    // The information library was started with the frame and the guest name.
    const VistomeSessionRecord& info = VistomeSession();
    EXPECT_EQ(info.window, frame->GetSafeHwnd());
    EXPECT_EQ(info.loginName, "GUEST|0000");
    EXPECT_EQ(info.message, 6419u);
    EXPECT_NE(plat::FindProgramWindow("QorW"), nullptr);

    // The price-break list keeps the known securities only, adjacent
    // unknown ones included.
    const StockRecord* known = app.Store()->GetStock(0);
    ASSERT_NE(known, nullptr);
    auto entry = [](const char* code, uint8_t market) {
        AlertStockEntry e{};
        std::snprintf(e.code, sizeof e.code, "%.*s", int(sizeof e.code - 1), code);
        e.market = market;
        return e;
    };
    char code[8] = {};
    std::memcpy(code, known->code, 6);
    std::vector<AlertStockEntry> list = {entry(code, 0), entry("ZZZZZ1", 0), entry("ZZZZZ2", 0), entry(code, 0)};
    EXPECT_EQ(PrunePriceWarnList(list, *app.Store()), 2);
    EXPECT_EQ(list.size(), 2u);

    // The frame as the customer sees it.
    frame->StatusBar().RefreshPanes();
    QApplication::processEvents();
    const QImage image = frame->grab().toImage();
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    EXPECT_TRUE(image.save(root.filePath(u"gallery/main_frame.png"_qs), "PNG"));

    // Closing asks, then saves the settings.
    frame->close();
    QApplication::processEvents();
    EXPECT_TRUE(frame->Closed());
    EXPECT_FALSE(boxes.empty());
    app.ExitInstance();
    EXPECT_NE(program.read("V0002/user.ini").find("bStatusBarShow=1"), std::string::npos);
    EXPECT_EQ(plat::FindProgramWindow("QorW"), nullptr);
}

// The local market's own notices after a guest login: the urgent notice
// fetches its page archive through the data update and shows it, the
// status bar carries the server's information line, the marquee the urgent
// title and the scrolling notice with its link, and the information archive
// leaves the renames the K-line marks.
TEST_F(Startup, TheServersNoticesShowAfterTheLogin)
{
    StartServer();
    quotesrv::UseHouseNotices(*market, GetTodayDate());
    quotesrv::InfoHostServer infoHost([this](int mk, const std::string& code) {
        std::lock_guard<std::mutex> hold(marketLock);
        return market->MineTitles(mk, code);
    });
    ASSERT_TRUE(infoHost.Start(0));
    // The information host too, connected at the login.
    WriteConfig("AutoConnectIn=1\r\n[INFOHOST]\r\nInfo=1\r\nHostNum=1\r\nPrimaryHost=0\r\nIPAddress01=127.0.0.1\r\n"
                "Port01=" + std::to_string(infoHost.port()) + "\r\n");
    QString pageText, caption;
    QImage notice;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The notice is modal; the data update runs modal over it first.
        auto* dlg = dynamic_cast<CUrgentNoticeDlg*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->Browser()->isVisible() || dlg->Browser()->toPlainText().isEmpty())
            return;
        pageText = dlg->Browser()->toPlainText();
        caption = dlg->windowTitle();
        notice = dlg->grab().toImage();
        dlg->EndDialog(IDCANCEL);
    });
    watch.start(20);
    CQorWApp app;
    ASSERT_TRUE(Init(app, "connect", nullptr)) << (boxes.empty() ? std::string() : boxes[0].toStdString());
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    QDeadlineTimer deadline(20000);
    while (pageText.isEmpty() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    watch.stop();
    ASSERT_FALSE(pageText.isEmpty()) << "the urgent notice did not show its page";
    EXPECT_TRUE(pageText.contains(plat::DecodeText(936, "系统维护通告"))) << pageText.toStdString();
    EXPECT_TRUE(pageText.contains(plat::DecodeText(936, "行情主站"))) << pageText.toStdString();
    EXPECT_EQ(caption, plat::DecodeText(950, ConvertText("通告")));
    EXPECT_EQ(program.read("V0002/hq_cache/urgent.mht"), quotesrv::UrgentArchive());

    // The information host was connected once the frame was up.
    deadline.setRemainingTime(10000);
    while (!INFO_IsConnect() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(INFO_IsConnect());
    EXPECT_GE(infoHost.answered(), 1);

    // The status bar's information line.
    EXPECT_EQ(frame->StatusBar().LinkText(), ConvertText(market->infoLine.c_str()));

    // The marquee: the urgent title, then the scrolling notice and its link.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33334, 0);
    CMarqueeDlg* marquee = FrameMarquee();
    ASSERT_NE(marquee, nullptr);
    const std::vector<MarqueeInfoEntry>& info = marquee->Info();
    ASSERT_EQ(info.size(), 2u);
    // Shown converted, as the server's texts are.
    auto shown = [](const std::string& gbk) { return std::string(ConvertText(gbk.c_str())); };
    EXPECT_EQ(shown(info[0].text), shown(market->noticeTitle));
    EXPECT_EQ(info[0].link[0], 0);
    EXPECT_EQ(shown(info[1].text), shown(market->scrollText));
    EXPECT_EQ(std::string(info[1].link), market->scrollLink);

    // The renames came in the information archive and are the store's.
    const std::string renames = program.read("V0002/hq_cache/profile.dat");
    ASSERT_FALSE(renames.empty());
    EXPECT_EQ(renames.size() % 64, 0u);
    char code[7] = {};
    std::memcpy(code, renames.data() + 1, 6);
    const StockRecord* renamed = app.Store()->FindStock(code, static_cast<uint8_t>(renames[0]));
    ASSERT_NE(renamed, nullptr);
    CBaseInfoStore* base = GetBaseInfoStore(app.Store());
    ASSERT_NE(base, nullptr);
    ProfileEntry entries[8];
    EXPECT_GE(base->GetStockProfile(renamed, entries, 8), 1);

    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    EXPECT_TRUE(notice.save(root.filePath(u"gallery/urgent_notice_archive.png"_qs), "PNG"));
    for (int i = 0; i < 300; ++i)
        marquee->OnTimerTick();
    EXPECT_TRUE(marquee->grab().save(root.filePath(u"gallery/marquee_notices.png"_qs), "PNG"));
    // As wide as a common screen, where the information line has its room.
    CQuoteStatusBar& bar = frame->StatusBar();
    const QSize size = bar.size();
    bar.resize(1280, size.height());
    EXPECT_TRUE(bar.grab().save(root.filePath(u"gallery/status_information_line.png"_qs), "PNG"));
    bar.resize(size);

    boxAnswer = IDOK;
    frame->close();
    QApplication::processEvents();
    app.ExitInstance();
    INFO_DisConnect();
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The menu line shows the active window's title after its dash: the grid's
// category, and the next one as soon as the grid changes to it, though the
// grid stays the active window.
TEST_F(Startup, TheMenuLineShowsTheCategoryTheGridChangesTo)
{
    StartServer();
    WriteConfig();
    // The real grid as the first screen, as the program's main makes it.
    ViewKinds().SetFactory("Grid", [] {
        CMainFrame* main = Shell().mainFrame;
        return main && OpenGridView([main](QWidget* view) { return main->CreateChildFrame(view) != nullptr; });
    });
    CQorWApp app;
    ASSERT_TRUE(Init(app, "connect", nullptr)) << (boxes.empty() ? std::string() : boxes[0].toStdString());
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    CMenuLine* line = frame->MenuLine();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->m_bCaptionActive, 1);
    auto shown = [](const char* gbk) { return plat::DecodeText(950, ConvertText(gbk), -1); };
    // The grid names its first list once it has set up.
    QMdiSubWindow* sub = nullptr;
    CGridView* grid = nullptr;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        sub = frame->MdiArea()->activeSubWindow();
        grid = nullptr;
        for (QWidget* w : sub ? sub->findChildren<QWidget*>() : QList<QWidget*>())
            if (!grid)
                grid = dynamic_cast<CGridView*>(w);
        if (grid && !grid->caption.empty())
            break;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->caption, "行情图-7、深沪Ａ股");
    // Until the line has settled: no paint for 300 ms.
    PaintCounter counter(line);
    deadline.setRemainingTime(5000);
    for (int seen = -1; seen != counter.paints && !deadline.hasExpired();) {
        seen = counter.paints;
        QDeadlineTimer quiet(300);
        while (!quiet.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const QImage before = line->grab().toImage();
    counter.paints = 0;
    SendMessage(grid->GetSafeHwnd(), WM_COMMAND, 32845 + 0, 0);
    EXPECT_EQ(sub->windowTitle(), shown("行情图-1、上证Ａ股"));
    deadline.setRemainingTime(3000);
    while (counter.paints == 0 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(counter.paints, 0) << "the line still shows the category before";
    EXPECT_NE(line->grab().toImage(), before);
    EXPECT_EQ(frame->MdiArea()->activeSubWindow(), sub);

    frame->close();
    QApplication::processEvents();
    app.ExitInstance();
}

// The answer to a page the grid asked for goes to whichever view is in
// front when it comes (the big menu of the traditional style opens over
// the grid at start, or the customer opens a chart at once). A view
// activated frees the grid's slot, so that the grid's next page is asked of
// the server at once instead of waiting behind that answer.
TEST_F(Startup, AViewActivatedFreesTheGridsSlot)
{
    StartServer();
    WriteConfig();
    CQorWApp app;
    ASSERT_TRUE(Init(app, "connect", nullptr)) << (boxes.empty() ? std::string() : boxes[0].toStdString());
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    CHqLink* link = Shell().links[0];
    ASSERT_NE(link, nullptr);
    const auto settle = [](const std::function<bool()>& done) {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && !done())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    ASSERT_TRUE(settle([&] { return link->outstanding() == 0; }));
    QMdiSubWindow* gridFrame = frame->MdiArea()->activeSubWindow();
    ASSERT_NE(gridFrame, nullptr);
    {
        // The server holds its answer while a page of the grid is asked
        // for and the customer opens a minute chart (.501).
        std::unique_lock<std::mutex> hold(marketLock);
        ASSERT_NE(HqProtocol(), nullptr);
        const QuoteRequest page{static_cast<uint16_t>(NextRequestId(static_cast<uint16_t*>(nullptr), ReqWndGrid)),
                                CGridView::kRoutingMain, kRequestModeUser};
        HqProtocol()->ReqSortedList(page, 6, 0, 0, 20, 0);
        ASSERT_EQ(link->gridSlotState(), 1);
        frame->RunFunction(2, 501);
        ASSERT_NE(frame->MdiArea()->activeSubWindow(), gridFrame);
        EXPECT_EQ(link->gridSlotState(), 0);
    }
    // The answer goes to the chart; back on the grid its slot is free.
    ASSERT_TRUE(settle([&] { return link->outstanding() == 0; }));
    frame->MdiArea()->setActiveSubWindow(gridFrame);
    EXPECT_EQ(link->gridSlotState(), 0) << "the grid's next page would wait behind an answer that went to the chart";

    frame->close();
    QApplication::processEvents();
    app.ExitInstance();
}

} // namespace

namespace {

TEST_F(Startup, FundamentalsWithoutTheirLibraryEndTheStart)
{
    WriteConfig("HasJBFX=1\r\n");
    CQorWApp app;
    EXPECT_FALSE(Init(app, "nodetect", CancelLogin));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf16(u"基本分析初始化失敗!"))) << boxes[0].toStdString();
    EXPECT_TRUE(program.exists("Fisdat"));
    app.ExitInstance();
}

TEST_F(Startup, FundamentalsStartOnTheLibraryAndGoWithIt)
{
    WriteConfig("HasJBFX=1\r\n");
    std::filesystem::copy_file(QOR_LIB_Fisdat, program.path() / "libfisdat.so");
    // The host refuses: the start ends at once, and the library still goes.
    {
        CQorWApp app;
        int stops = 0;
        app.startFundamentals = [] { return false; };
        app.stopFundamentals = [&] { ++stops; };
        EXPECT_FALSE(Init(app, "nodetect", CancelLogin));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf16(u"基本分析初始化失敗!")));
        EXPECT_NE(FisdatLibrary().handle, nullptr);
        app.ExitInstance();
        EXPECT_EQ(stops, 0);
        EXPECT_EQ(FisdatLibrary().handle, nullptr);
    }
    // Started, it is stopped and freed at exit although the start ended
    // early (the login was cancelled before the security table).
    boxes.clear();
    CQorWApp app;
    int starts = 0, stops = 0;
    app.startFundamentals = [&] {
        ++starts;
        return FisdatLibrary().GetFieldInfo != nullptr;
    };
    app.stopFundamentals = [&] {
        ++stops;
        EXPECT_NE(FisdatLibrary().handle, nullptr); // stopped before it is freed
    };
    EXPECT_FALSE(Init(app, "nodetect", CancelLogin));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(program.exists("CWCfg"));
    app.ExitInstance();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(FisdatLibrary().handle, nullptr);
}

TEST_F(Startup, TheStartInstallsWhatTheTableAndTheViewsAsk)
{
    StartServer();
    WriteConfig("HasExDay=1\r\n");
    CQorWApp app;
    ASSERT_TRUE(Init(app, "connect", nullptr)) << (boxes.empty() ? std::string() : boxes[0].toStdString());
    ASSERT_NE(app.MainFrame(), nullptr);
    // The security table carries its base information.
    EXPECT_NE(GetBaseInfoStore(app.Store()), nullptr);
    // User blocks are named by the user-block list.
    UserBlockEntry block;
    block.name = "MyBlock";
    block.shortName = "MYB";
    UserBlockList().assign(1, block);
    EXPECT_STREQ(GetBlockShortName(2), "MYB");
    EXPECT_STREQ(GetBlockShortName(3), "");
    // A view's question about missing day data opens the download dialog.
    boxAnswer = IDYES;
    bool opened = false, exDayOffered = false;
    QTimer::singleShot(0, [&] {
        if (CDownloadDataDlg* dlg = CDownloadDataDlg::Active()) {
            opened = true;
            // connect.cfg offers the extended day bars.
            exDayOffered = !dlg->item(CDownloadDataDlg::IDC_EXDAY)->isHidden();
            dlg->OnCancel();
        }
    });
    EXPECT_EQ(AskAndDownloadHistory(app.MainFrame()->GetSafeHwnd(), "download?"), 1);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(exDayOffered);
    EXPECT_EQ(CDownloadDataDlg::Active(), nullptr);
    // A long operation's wait window belongs to the frame, even from a dialog.
    {
        QDialog other(app.MainFrame());
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        CWaitProgressWnd wait(nullptr, "wait");
        EXPECT_EQ(wait.parentWidget(), app.MainFrame());
    }
    // The splash may show once the screen was checked.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((program.path() / "qor.bmp").string()), "BMP"));
    ShowSplash(nullptr);
    EXPECT_NE(CurrentSplash(), nullptr);
    HideSplash();
    app.MainFrame()->close();
    QApplication::processEvents();
    app.ExitInstance();
}

// 智能選股 on a program folder without day data asks whether to download
// them: 是 runs the download (its replies reach the dialog through the
// frame) and then the pick, 否 runs the pick on what is there.
TEST_F(Startup, ThePicksDayDataQuestionDownloadsOrRunsOnWhatIsThere)
{
    struct Case {
        const char* why;
        int answer;
        bool downloads;
    } const cases[] = {
        {"yes downloads, then runs", IDYES, true},
        {"no runs on what is there", IDNO, false},
    };
    StartServer();
    WriteConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(program.path() / "Vipdoc");
        std::filesystem::remove_all(program.path() / "V0002" / "tmp");
        boxes.clear();
        boxAnswer = c.answer;
        // Each case starts a terminal of its own.
        TableState() = StockTableState{};
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        CQorWApp app;
        ASSERT_TRUE(Init(app, "connect", nullptr)) << (boxes.empty() ? std::string() : boxes[0].toStdString());
        CMainFrame* frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_FALSE(TableState().dayLinesDownloaded);
        qortest::TestCommands().smartPick = RunSmartPick;
        // A download that never ends is ended here, so that the test ends.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (CDownloadDataDlg* d = CDownloadDataDlg::Active())
                d->EndDialog(IDCANCEL);
        });
        guard.start(60000);
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33175, 0);
        guard.stop();
        const QString question = QString::fromUtf16(u"本地日線數據可能不全");
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(boxes[0].contains(question)) << boxes[0].toStdString();
        EXPECT_EQ(TableState().dayLinesDownloaded, c.downloads);
        size_t dayFiles = 0;
        for (const char* market : {"sh", "sz"})
            for (const auto& e : std::filesystem::directory_iterator(program.path() / "Vipdoc" / market / "lday"))
                dayFiles += e.path().extension() == ".day" ? 1 : 0;
        EXPECT_EQ(dayFiles > 100, c.downloads) << dayFiles;
        EXPECT_EQ(CDownloadDataDlg::Active(), nullptr);
        // The pick ran over the securities of the table.
        CSmartPickEngine* pick = SmartPickEngine();
        ASSERT_NE(pick, nullptr);
        EXPECT_GT(pick->count(), 0);
        UnbindSmartPick();
        qortest::ResetTestCommands();
        frame->close();
        QApplication::processEvents();
        app.ExitInstance();
    }
}

// The security list carries names in 8 bytes: a longer name ("N" or
// "*ST" before four characters) arrives cut, and the table keeps the whole
// characters before the cut, never a lone first byte shown as "?".
TEST_F(Startup, NamesLongerThanTheListsFieldEndOnAWholeCharacter)
{
    StartServer();
    WriteConfig();
    CQorWApp app;
    ASSERT_TRUE(Init(app, "connect", nullptr)) << (boxes.empty() ? std::string() : boxes[0].toStdString());
    ASSERT_NE(app.MainFrame(), nullptr);
    CStockDataStore* store = app.Store();
    ASSERT_NE(store, nullptr);
    int longNames = 0;
    for (int exchange : {0, 1})
        for (const StockRecord& served : market->table(exchange)) {
            const std::string full(served.name, strnlen(served.name, sizeof served.name));
            if (full.size() <= 8)
                continue;
            ++longNames;
            // The whole characters within the first 8 bytes.
            size_t kept = 0;
            while (kept < full.size()) {
                const size_t step = static_cast<unsigned char>(full[kept]) >= 0x81 ? 2 : 1;
                if (kept + step > 8)
                    break;
                kept += step;
            }
            const StockRecord* r = store->FindStock(std::string(served.code, 6).c_str(), served.market);
            ASSERT_NE(r, nullptr) << served.code;
            EXPECT_EQ(std::string(r->name), ConvertText(full.substr(0, kept).c_str())) << served.code;
            EXPECT_FALSE(plat::DecodeText(950, r->name).contains(u'?')) << served.code;
        }
    EXPECT_GT(longNames, 0) << "the market has names longer than the field";
    app.MainFrame()->close();
    QApplication::processEvents();
    app.ExitInstance();
}

TEST_F(Startup, ThePopularityWindowAsksTheServerAndShowsItsLists)
{
    StartServer();
    WriteConfig();
    CQorWApp app;
    ASSERT_TRUE(Init(app, "connect", nullptr)) << (boxes.empty() ? std::string() : boxes[0].toStdString());
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    const StockRecord* a = app.Store()->GetStock(0);
    const StockRecord* b = app.Store()->GetStock(1);
    ASSERT_TRUE(a && b);
    market->popularity = {{a->market, std::string(a->code, 6)}, {b->market, std::string(b->code, 6)}};
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 32160, 0);
    auto* popularity = dynamic_cast<CPopularityDlg*>(frame->ModelessSlot(kSlotPopularity));
    ASSERT_NE(popularity, nullptr);
    EXPECT_TRUE(popularity->isVisible());
    // The reply comes back through the frame's routing of window 10.
    QElapsedTimer wait;
    wait.start();
    while (popularity->List()->topLevelItemCount() == 0 && wait.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(popularity->List()->topLevelItemCount(), 2);
    EXPECT_EQ(popularity->List()->topLevelItem(0)->text(1), QString::fromLatin1(a->code, 6));
    // Closing frees the slot; the next command opens a fresh window.
    popularity->OnCancel();
    QApplication::processEvents();
    plat::PumpMessages();
    EXPECT_EQ(frame->ModelessSlot(kSlotPopularity), nullptr);
    frame->close();
    QApplication::processEvents();
    app.ExitInstance();
}

TEST_F(Startup, TheRestartComesAfterTheMutexIsFree)
{
    WriteConfig();
    CQorWApp app;
    EXPECT_FALSE(Init(app, "", CancelLogin));
    Shell().restartAtExit = true;
    bool mutexFree = false;
    std::string started;
    app.startProgram = [&](const std::string& prog, const std::string& folder) {
        plat::NamedMutex probe(InstanceMutexName(folder).c_str());
        mutexFree = probe.Owned() && !probe.AlreadyExists();
        started = prog;
        return true;
    };
    app.ExitInstance();
    Shell().restartAtExit = false;
    EXPECT_TRUE(mutexFree);
    EXPECT_EQ(started, plat::ExecutablePath());
}

} // namespace

namespace {

// An extended market of its own: one market record (category 3, "独立扩展",
// market 31) and ten securities of it, served on the extended link.
marketgen::Market OneExtendedMarket()
{
    marketgen::Options o = Small();
    o.extCount = 10;
    marketgen::Market m = marketgen::Generate(o);
    ExtMarketRecord r{};
    r.category = 3;
    std::strcpy(r.name, "独立扩展");
    r.marketId = 31;
    m.extMarkets = {r};
    for (ExtCodeRecord& e : m.ext)
        e.market = 31;
    return m;
}

class ExtendedStartup : public Startup {
protected:
    // Starts the terminal with HasDS against both servers, UseDS as given.
    void StartTerminal(CQorWApp& app, bool useDs)
    {
        StartServer(OneExtendedMarket());
        ext = std::make_unique<quotesrv::ExtMarketServer>(*market, marketLock);
        ASSERT_TRUE(ext->Start(0));
        WriteConfig("HasDS=1\r\n[DSHOST]\r\nHostNum=1\r\nPrimaryHost=0\r\nHostName01=LocalExt\r\nIPAddress01=127.0.0.1\r\n"
                    "Port01=" + std::to_string(ext->port()) + "\r\n");
        program.write("V0002/syscomm.ini", std::string("[Other]\r\nUseDS=") + (useDs ? "1" : "0") + "\r\n");
        // The first screen is the real quote grid, bound as the program binds it.
        ViewKinds().SetFactory("Grid", [&app] {
            CMainFrame* frame = app.MainFrame();
            if (!frame)
                return false;
            qortest::TestHost().links[0] = Shell().links[0];
            qortest::TestHost().links[1] = Shell().links[1];
            qortest::TestHost().mainWindow = frame->GetSafeHwnd();
            return OpenGridView([frame](QWidget* view) { return frame->CreateChildFrame(view) != nullptr; });
        });
        ASSERT_TRUE(Init(app, "connect", nullptr)) << (boxes.empty() ? std::string() : boxes[0].toStdString());
        ASSERT_NE(app.MainFrame(), nullptr);
        QApplication::processEvents();
    }
    static CHqGridUnit* FirstGrid()
    {
        for (int i = 0; i < ViewRegistry().GetCount(); ++i)
            if (auto* view = dynamic_cast<CGridView*>(ViewRegistry().GetView(i)))
                return view->grid();
        return nullptr;
    }
    // The tab of the grid's bar whose caption starts with the text (tabs
    // with a menu carry a mark after it); -1 when there is none.
    static int TabOf(const CSwitchBar& bar, const char* gbk)
    {
        const std::string shown = ConvertText(gbk);
        for (int i = 0; i < bar.GetItemCount(); ++i)
            if (bar.Item(i).caption.compare(0, shown.size(), shown) == 0)
                return i;
        return -1;
    }
    // The items of the main menu's 擴展行情 pop-up, as (command, text).
    static std::vector<std::pair<UINT, std::string>> ExtendedMenu(CMainFrame& frame)
    {
        std::vector<std::pair<UINT, std::string>> items;
        CNewMenu& menu = frame.MainMenu();
        CNewMenu* markets = menu.GetSubMenu(2);
        if (!markets)
            return items;
        frame.OnInitMenuPopup(*markets, 2);
        for (int i = 0; i < markets->GetMenuItemCount(); ++i) {
            if (plat::DecodeText(950, markets->GetMenuString(i).c_str()) != QString::fromUtf16(u"擴展行情"))
                continue;
            CNewMenu* sub = markets->GetSubMenu(i);
            for (int k = 0; sub && k < sub->GetMenuItemCount(); ++k)
                items.emplace_back(sub->GetMenuItemID(k), sub->GetMenuString(k));
        }
        return items;
    }
    void TearDown() override
    {
        ExtMarkets() = ExtMarketTable{};
        QuoteTabList().clear();
        qortest::ResetTestHost();
        Startup::TearDown();
    }
};

// The customer's path: the extended link logs in, its market becomes a
// tab of the grid with its menu entry, a main-menu entry, and its
// securities fill the grid.
TEST_F(ExtendedStartup, AnExtendedMarketOfTheServerIsThereForTheCustomer)
{
    CQorWApp app;
    StartTerminal(app, true);
    EXPECT_TRUE(TableState().extMarketOn);
    EXPECT_TRUE(TheHqLinkShell().extendedOnline);
    // The downloaded codes load without a word (an unreadable code file
    // warns with an empty box and is deleted).
    EXPECT_TRUE(boxes.empty()) << boxes[0].toStdString();
    ASSERT_EQ(ExtMarkets().count, 1);
    EXPECT_EQ(ExtMarkets().records[0].marketId, 31);
    ASSERT_EQ(app.Store()->GetExtCount(), 10);
    ASSERT_NE(app.Store()->GetStock(kExtNumberBase + 9), nullptr);
    EXPECT_EQ(app.Store()->GetStock(kExtNumberBase)->market, 31);

    CHqGridUnit* grid = FirstGrid();
    ASSERT_NE(grid, nullptr);
    CSwitchBar* bar = grid->SwitchBar();
    ASSERT_NE(bar, nullptr);
    const int tab = TabOf(*bar, "独立扩展");
    ASSERT_GE(tab, 0);
    const std::vector<SwitchBarMenuEntry> entries = CSwitchBar::ListEntries(bar->Item(tab).lParam);
    if (bar->Item(tab).hasMenu) {
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].text, std::string(ConvertText("独立扩展")));
        EXPECT_EQ(entries[0].command, 9300u);
    } else {
        EXPECT_EQ(bar->Item(tab).wParam, 9300);
    }
    const auto menu = ExtendedMenu(*app.MainFrame());
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].first, 9300u);
    EXPECT_EQ(menu[0].second, std::string(ConvertText("独立扩展")));

    // The market's command lists its ten securities.
    grid->ProcessMsg(273, 9300, 0);
    EXPECT_EQ(grid->listKind, 50);
    ASSERT_EQ(grid->nav.rowCount, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(app.Store()->IsExtStockNumber(grid->rows[i])) << i;
    // Their quotes come over the extended link.
    QuoteSnapshot quote{};
    QElapsedTimer waited;
    waited.start();
    while (!(quote.last > 0) && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        app.Store()->GetExtQuote(app.Store()->GetStock(grid->rows[0]), &quote, nullptr);
    }
    EXPECT_GT(quote.last, 0.0f);

    QApplication::processEvents();
    const QImage image = app.MainFrame()->grab().toImage();
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    EXPECT_TRUE(image.save(root.filePath(u"gallery/main_frame_extended.png"_qs), "PNG"));
    app.MainFrame()->close();
    QApplication::processEvents();
    app.ExitInstance();
}

// UseDS off: the login leaves the extended link alone and clears the
// switch, so neither tab nor menu offers a market it cannot serve.
TEST_F(ExtendedStartup, WithoutUseDSTheExtendedMarketsStayOff)
{
    CQorWApp app;
    StartTerminal(app, false);
    EXPECT_FALSE(TableState().extMarketOn);
    EXPECT_FALSE(TheHqLinkShell().extendedOnline);
    CHqGridUnit* grid = FirstGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->SwitchBar(), nullptr);
    EXPECT_LT(TabOf(*grid->SwitchBar(), "独立扩展"), 0);
    EXPECT_TRUE(ExtendedMenu(*app.MainFrame()).empty());
    EXPECT_EQ(app.Store()->GetStock(kExtNumberBase), nullptr);
    app.MainFrame()->close();
    QApplication::processEvents();
    app.ExitInstance();
}

} // namespace
