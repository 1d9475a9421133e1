// The terminal's day on the test servers, on a display of its own: log in
// as a registered user, watch the quote grid fill and move, sort it, open a
// code's K-line screen from the keyboard genie, switch to the minute chart,
// page back in history, close, and start again with the settings the first
// run wrote. Each step saves a picture under build/e2e/<test>/ and checks
// what the screen shows and what the servers received.
#include "tests/e2e/support/Desktop.h"
#include "tests/peers/quote_server/ExtMarketServer.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/peers/verify_host/VerifyHost.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/FisdatGen.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>

#include <filesystem>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace {

using e2e::Window;

const QString kLoginTitle = u"^QorWV[0-9.]+$"_qs;
const QString kGridTitle = u"^QorWV[0-9.]+ - \\[行情圖"_qs;
const QString kMainTitle = u"^QorWV[0-9.]+( - .*)?$"_qs;

// A K-line left, an intraday chart right and a ranking below it.
const char kThreeUnitLayout[] =
    "[DEAFULTGP]\r\nName=Mine\r\nCmdNum=1\r\nUnitNum=3\r\nGPSetCode_Code1=0_000001\r\n"
    "[STEP0]\r\nUnitType=FXT_UNIT\r\nUnitStyle=FXT_BIG\r\n"
    "[STEP1]\r\nUnitType=ZST_UNIT\r\nUnitStyle=ZST_BIG\r\nHowToSplit=1\r\nSplitRatio=40\r\n"
    "[STEP2]\r\nSplitWhich=1\r\nUnitType=ZHSORT_UNIT\r\nHowToSplit=-1\r\nSplitRatio=50\r\n";

marketgen::Options SmallMarket()
{
    marketgen::Options o;
    o.szCount = 300;
    o.shCount = 300;
    o.extCount = 100;
    return o;
}

class QorWRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.Start()) << desktop.Error();
        desktop.SetShotFolder(e2e::ShotFolder(
            u"qorw-"_qs + QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        market.rankedPages = true;
        for (int exchange = 0; exchange < 2; ++exchange)
            for (const StockRecord& r : market.table(exchange))
                market.klineHistory[std::string(r.code, strnlen(r.code, 6))] = 1500;
        quotes.market = [this](const std::string& q, std::string* reply) {
            std::lock_guard<std::mutex> lock(marketLock);
            return market.Answer(q, reply);
        };
        ASSERT_TRUE(quotes.Start(0));
        ext = std::make_unique<quotesrv::ExtMarketServer>(market, marketLock);
        ASSERT_TRUE(ext->Start(0));
        verify.AddUser({"demo", password, "ID0001", 3, 1});
        ASSERT_TRUE(verify.Start(0));
        folder = QString::fromStdString(program.path().string());
        home = QString::fromStdString(user.path().string());
        // The last login was a registered user's.
        program.write("V0002/user.ini", "[Other]\r\nLastLoginType=1\r\n");
        Layout();
    }

    void Layout()
    {
        QString said;
        ASSERT_TRUE(e2e::RunScript(u"scripts/lib/layout-qorw"_qs,
                                   {folder, QString::number(quotes.port()), QString::number(ext->port()),
                                    QString::number(verify.Port())},
                                   &said))
            << said.toStdString();
    }

    void TearDown() override
    {
        if (HasFailure())
            ADD_FAILURE() << "last picture: " << desktop.LastShot().toStdString() << "\nQorW's output:\n"
                          << qorw.Output().toStdString() << "\nquote server: " << Requests()
                          << " requests; verification host: " << verify.Requests().size() << " requests";
        qorw.Stop();
        ext->Stop();
        quotes.Stop();
        verify.Stop();
    }

    size_t Requests()
    {
        std::lock_guard<std::mutex> lock(marketLock);
        return market.requests.size();
    }

    bool StartQorW(const QStringList& args = {})
    {
        return qorw.Start(desktop, e2e::BinaryPath(u"QorW"_qs), args, folder, home);
    }

    // The login dialog filled as a customer fills it.
    void LogIn(const QString& firstScreen = kGridTitle)
    {
        const Window login = desktop.WaitWindow(kLoginTitle, 30000);
        ASSERT_TRUE(login) << "no login dialog";
        desktop.Shot(u"login"_qs);
        desktop.Click(login, 169, 167);
        desktop.Key(u"ctrl+a"_qs);
        desktop.Type(u"demo"_qs);
        desktop.Click(login, 169, 197);
        desktop.Key(u"ctrl+a"_qs);
        desktop.Type(QString::fromStdString(password));
        desktop.Shot(u"login-filled"_qs);
        desktop.Key(u"Return"_qs);
        main = desktop.WaitWindow(firstScreen, 30000);
        ASSERT_TRUE(main) << "no " << firstScreen.toStdString() << " after the login";
        EXPECT_FALSE(verify.Requests().empty());
    }

    // The grid's rows: below the column titles, right of the shortcut bar.
    QRect GridArea() const { return QRect(120, 40, 1100, 880); }
    static QRgb Background(const QImage& shown) { return shown.pixel(1270, 600); }
    // The chart's panes, left of the quote panel.
    QRect ChartArea() const { return QRect(100, 40, 930, 900); }

    // Waits until the area differs from the picture (by at least that share).
    bool WaitChange(const QImage& before, const QRect& area, double share, int timeoutMs)
    {
        return e2e::WaitFor([&] { return e2e::ChangedShare(before, desktop.Grab(), area) >= share; }, timeoutMs);
    }

    quotesrv::MarketHandlers market {SmallMarket()};
    std::mutex marketLock;
    quotesrv::QuoteServer quotes;
    std::unique_ptr<quotesrv::ExtMarketServer> ext;
    vh::VerifyHost verify;
    e2e::Desktop desktop;
    e2e::Program qorw;
    qortest::TempFolder program, user;
    QString folder, home;
    std::string password = "road7395";
    Window main;
};

TEST_F(QorWRoad, GridKLineHistoryCloseAndSettingsOfTheNextStart)
{
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());

    // The grid fills with the generated market.
    ASSERT_TRUE(e2e::WaitFor([&] {
        const QImage shown = desktop.Grab();
        return e2e::CountUnlike(shown, GridArea(), Background(shown)) > 20000;
    }, 20000)) << "the grid stays empty";
    desktop.Shot(u"grid"_qs);
    const QImage grid = desktop.LastImage();

    // The market moves on: the grid's prices change on its refresh.
    {
        std::lock_guard<std::mutex> lock(marketLock);
        market.secondsOfDay += 3600;
    }
    EXPECT_TRUE(WaitChange(grid, GridArea(), 0.002, 20000)) << "the grid's prices did not change";
    desktop.Shot(u"grid-refreshed"_qs);

    // Sort by the change column: a click on its title.
    const QImage unsorted = desktop.Grab();
    desktop.Click(main, 313, 28);
    EXPECT_TRUE(WaitChange(unsorted, GridArea(), 0.01, 10000)) << "sorting changed nothing";
    desktop.Shot(u"grid-sorted"_qs);

    // The keyboard genie: digits typed on the grid, Enter opens the K-line screen.
    desktop.Click(main, 600, 300);
    desktop.Type(u"000001"_qs);
    EXPECT_TRUE(desktop.WaitWindow(u"^鍵盤精靈$"_qs, 10000)) << "no keyboard genie";
    desktop.Shot(u"genie"_qs);
    const size_t asked = Requests();
    desktop.Key(u"Return"_qs);
    ASSERT_TRUE(desktop.WaitGone(kGridTitle, 10000)) << "the grid stayed";
    e2e::WaitFor([] { return false; }, 1500);
    desktop.Shot(u"kline"_qs);
    EXPECT_GT(Requests(), asked);
    const QImage kline = desktop.LastImage();
    EXPECT_GT(e2e::CountUnlike(kline, ChartArea(), Background(kline)), 20000) << "no bars on the K-line screen";

    main = desktop.Find(kMainTitle);
    desktop.Focus(main);

    // Page back in its history: the cursor, then steps of many bars until
    // it has gone past the screen's oldest bar.
    const QImage newest = desktop.Grab();
    desktop.Key(u"Left"_qs);
    desktop.Key(u"ctrl+Left"_qs, 60);
    EXPECT_TRUE(WaitChange(newest, ChartArea(), 0.05, 10000)) << "paging back changed nothing";
    desktop.WaitStill(800, 15000);
    desktop.Shot(u"kline-paged-back"_qs);

    // Close from the system menu's last item.
    const QDateTime closing = QDateTime::currentDateTime().addSecs(-1);
    desktop.Click(main, 30, 8);
    e2e::WaitFor([] { return false; }, 600);
    desktop.Shot(u"system-menu"_qs);
    desktop.Click(main, 56, 302);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"closing"_qs);
    // The exit question (Enter confirms), then after 15:40 the offer to
    // fetch the day's data first (Esc declines). A bare X server has no
    // window manager to hand a question the focus, so give it the focus.
    auto answer = [&](const QString& key) {
        e2e::Window box;
        for (const e2e::Window& w : desktop.Windows(QString()))
            if (w.id != main.id && w.frame.width() < 900 && w.frame.height() < 500 &&
                (!box || w.frame.width() * w.frame.height() > box.frame.width() * box.frame.height()))
                box = w;
        if (box)
            desktop.Focus(box);
        desktop.Key(key);
    };
    if (qorw.Running() && !qorw.WaitExit(3000))
        answer(u"Return"_qs);
    if (qorw.Running() && !qorw.WaitExit(3000)) {
        desktop.Shot(u"day-data-offer"_qs);
        answer(u"Escape"_qs);
    }
    EXPECT_TRUE(qorw.WaitExit(15000)) << "QorW still runs";
    // The exit wrote the settings: the user's name with the host's, the
    // user's settings.
    EXPECT_NE(program.read("connect.cfg").find("demo"), std::string::npos);
    EXPECT_NE(program.read("V0002/user.ini").find("LastLoginType=1"), std::string::npos);

    // The next start reads them back: the login dialog offers the name.
    const QImage firstLogin(desktop.ShotFolderPath() + u"/01-login.png"_qs);
    ASSERT_TRUE(StartQorW());
    const Window login = desktop.WaitWindow(kLoginTitle, 30000);
    ASSERT_TRUE(login);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"second-login"_qs);
    const QRect name(login.frame.x() + 100, login.frame.y() + 158, 130, 18);
    EXPECT_GT(e2e::ChangedShare(firstLogin, desktop.LastImage(), name), 0.02) << "the name field shows what it showed before";
    const size_t checks = verify.Requests().size();
    desktop.Click(login, 169, 197);
    desktop.Type(QString::fromStdString(password));
    desktop.Key(u"Return"_qs);
    ASSERT_TRUE(desktop.WaitWindow(kGridTitle, 30000)) << "no grid after the second login";
    EXPECT_GT(verify.Requests().size(), checks);
    ASSERT_TRUE(e2e::WaitFor([&] {
        const QImage shown = desktop.Grab();
        return e2e::CountUnlike(shown, GridArea(), Background(shown)) > 20000;
    }, 20000));
    desktop.Shot(u"second-grid"_qs);
}

// With the fundamentals in the program folder F11 on the quote grid opens
// the fundamentals view at the grid's security: its report periods in the
// first table, another table from the left tabs.
TEST_F(QorWRoad, F11OpensTheFundamentalsOfTheGridsSecurity)
{
    std::string cfg = program.read("connect.cfg");
    const size_t other = cfg.find("[Other]\r\n");
    ASSERT_NE(other, std::string::npos);
    cfg.insert(other + 9, "HasJBFX=1\r\n");
    program.write("connect.cfg", cfg);
    std::filesystem::copy_file(qortest::BuildDir() / "outside/fisdat/libfisdat.so", program.path() / "libfisdat.so");
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(marketgen::WriteFundamentals(program.path().string(), marketgen::Generate(SmallMarket()),
                                             today.year() * 10000 + today.month() * 100 + today.day()));
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(e2e::WaitFor([&] {
        const QImage shown = desktop.Grab();
        return e2e::CountUnlike(shown, GridArea(), Background(shown)) > 20000;
    }, 20000));
    desktop.Focus(main);
    desktop.Key(u"F11"_qs);
    const Window view = desktop.WaitWindow(u"^QorWV[0-9.]+ - \\[基本分析"_qs, 15000);
    ASSERT_TRUE(view) << "no fundamentals view after F11";
    e2e::WaitFor([] { return false; }, 1000);
    desktop.Shot(u"fundamentals-single"_qs);
    const QImage single = desktop.LastImage();
    // The table right of the sub-function tabs is filled.
    const QRect table(200, 120, 700, 300);
    EXPECT_GT(e2e::CountUnlike(single, table, single.pixel(1270, 900)), 3000) << "an empty fundamentals table";
    // The second sub-function (its tab below the first, right of the
    // shortcut bar): a table of many securities.
    desktop.Click(view, 118, 69);
    EXPECT_TRUE(WaitChange(single, table, 0.02, 10000)) << "the second tab changed nothing";
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"fundamentals-multi"_qs);
    // It starts on the (empty) favourites; the category bar's A-share tab
    // lists the A shares.
    const QImage favourites = desktop.LastImage();
    desktop.Click(view, 248, 998);
    EXPECT_TRUE(WaitChange(favourites, table, 0.05, 10000)) << "the category bar changed nothing";
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"fundamentals-a-shares"_qs);
}

// The K-line screen's F5 (and the shortcut bar's real-time analysis) ask
// the chart screen for the minute chart with a screen command; on the
// minute chart F5 asks for the K-line again.
TEST_F(QorWRoad, F5SwitchesTheKLineScreenToTheMinuteChart)
{
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    desktop.Click(main, 600, 300);
    desktop.Type(u"000001"_qs);
    ASSERT_TRUE(desktop.WaitWindow(u"^鍵盤精靈$"_qs, 10000));
    desktop.Key(u"Return"_qs);
    ASSERT_TRUE(desktop.WaitGone(kGridTitle, 10000));
    e2e::WaitFor([] { return false; }, 1500);
    const QImage kline = desktop.Grab();
    main = desktop.Find(kMainTitle);
    desktop.Focus(main);
    desktop.Key(u"F5"_qs);
    EXPECT_TRUE(WaitChange(kline, ChartArea(), 0.05, 10000)) << "F5 changed nothing";
    e2e::WaitFor([] { return false; }, 1000);
    desktop.Shot(u"minute-chart"_qs);
    const QImage minute = desktop.LastImage();
    EXPECT_GT(e2e::CountUnlike(minute, ChartArea(), Background(minute)), 5000) << "an empty minute chart";
    desktop.Key(u"F5"_qs);
    EXPECT_TRUE(WaitChange(minute, ChartArea(), 0.05, 10000)) << "F5 did not go back to the K-line";
    e2e::WaitFor([] { return false; }, 1000);
    desktop.Shot(u"kline-again"_qs);
    const QImage again = desktop.LastImage();
    EXPECT_GT(e2e::CountUnlike(again, ChartArea(), Background(again)), 20000) << "no bars after going back";
}

// A custom layout opened by its shortcut from the keyboard genie: its units
// draw their securities; the right button in edit mode ("设置版面") shows
// the edit menu, and Escape goes on to the unit.
TEST_F(QorWRoad, ALayoutOpensByItsShortcutAndIsSetUpWithTheRightButton)
{
    program.write("V0002/pad/mine.sp", kThreeUnitLayout);
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    desktop.Click(main, 600, 300);
    desktop.Type(u".001"_qs);
    ASSERT_TRUE(desktop.WaitWindow(u"^鍵盤精靈$"_qs, 10000)) << "no keyboard genie";
    desktop.Key(u"Return"_qs);
    const Window layout = desktop.WaitWindow(u"定制版面-Mine"_qs, 10000);
    ASSERT_TRUE(layout) << "the layout did not open";
    e2e::WaitFor([] { return false; }, 2000);
    desktop.Shot(u"layout"_qs);
    const QImage shown = desktop.LastImage();
    EXPECT_GT(e2e::CountUnlike(shown, ChartArea(), Background(shown)), 20000) << "an empty layout";

    // Outside edit mode the right button is the unit's own.
    main = desktop.Find(kMainTitle);
    desktop.Focus(main);
    desktop.Click(main, 300, 300, 3);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"layout-unit-menu"_qs);
    desktop.Key(u"Escape"_qs);
    e2e::WaitFor([] { return false; }, 500);

    // 功能 > 定制版面 > 開始設置版面: edit mode.
    desktop.Click(main, 88, 8);
    e2e::WaitFor([] { return false; }, 500);
    desktop.Shot(u"layout-menu"_qs);
    desktop.Click(main, 150, 190);
    e2e::WaitFor([] { return false; }, 500);
    desktop.Shot(u"layout-menu-layouts"_qs);
    desktop.Click(main, 324, 186);
    EXPECT_TRUE(desktop.WaitWindow(u"定制版面-正在設置"_qs, 10000)) << "no edit mode";
    // The main menu's item now ends edit mode.
    e2e::WaitFor([] { return false; }, 500);
    desktop.Click(main, 88, 8);
    e2e::WaitFor([] { return false; }, 500);
    desktop.Click(main, 150, 190);
    e2e::WaitFor([] { return false; }, 500);
    desktop.Shot(u"layout-menu-editing"_qs);
    desktop.Key(u"Escape"_qs);
    desktop.Key(u"Escape"_qs);
    desktop.Key(u"Escape"_qs);
    e2e::WaitFor([] { return false; }, 500);
    // The right button now shows the edit menu.
    const QImage editing = desktop.Grab();
    desktop.Click(main, 300, 300, 3);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"layout-edit-menu"_qs);
    EXPECT_GT(e2e::ChangedShare(editing, desktop.LastImage(), ChartArea()), 0.01) << "no edit menu";
    // "右插入": a new empty unit right of the K-line, then "退出設置版面"
    // writes the layout with its four units.
    const QImage three = desktop.LastImage();
    desktop.Click(main, 345, 354);
    EXPECT_TRUE(WaitChange(three, ChartArea(), 0.05, 10000)) << "no new unit";
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"layout-inserted"_qs);
    desktop.Click(main, 300, 300, 3);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Click(main, 364, 556);
    EXPECT_TRUE(desktop.WaitWindow(u"定制版面-Mine"_qs, 10000)) << "edit mode did not end";
    EXPECT_TRUE(e2e::WaitFor([&] {
        return program.read("V0002/pad/mine.sp").find("UnitNum=4") != std::string::npos;
    }, 5000)) << program.read("V0002/pad/mine.sp");
}

// The start-up layout of the settings is the first screen; 新建空白版面 opens
// an empty layout in edit mode, and leaving edit mode asks for its name and
// writes it as a layout of its own.
TEST_F(QorWRoad, TheStartUpLayoutComesFirstAndANewBlankLayoutIsNamedOnLeavingEditMode)
{
    program.write("V0002/pad/mine.sp",
                  "[DEAFULTGP]\r\nName=Mine\r\nCmdNum=1\r\nUnitNum=2\r\nGPSetCode_Code1=0_000001\r\n"
                  "[STEP0]\r\nUnitType=FXT_UNIT\r\nUnitStyle=FXT_BIG\r\n"
                  "[STEP1]\r\nUnitType=ZST_UNIT\r\nUnitStyle=ZST_BIG\r\nHowToSplit=1\r\nSplitRatio=50\r\n");
    program.write("V0002/user.ini", "[Other]\r\nLastLoginType=1\r\nUserDef_CudPad=Mine\r\n");
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn(u"定制版面-Mine"_qs));
    e2e::WaitFor([] { return false; }, 2000);
    desktop.Shot(u"start-up-layout"_qs);
    EXPECT_FALSE(desktop.Find(kGridTitle)) << "the quote grid opened as well";

    // 功能 > 定制版面 > 新建空白版面, then its hint.
    main = desktop.Find(kMainTitle);
    desktop.Focus(main);
    desktop.Click(main, 88, 8);
    e2e::WaitFor([] { return false; }, 500);
    desktop.Click(main, 150, 190);
    e2e::WaitFor([] { return false; }, 500);
    desktop.Shot(u"layout-menu"_qs);
    desktop.Click(main, 324, 208);
    Window hint;
    ASSERT_TRUE(e2e::WaitFor([&] {
        for (const Window& w : desktop.Windows(u"."_qs))
            if (w.id != main.id && w.frame.width() < 800 && w.frame.width() > 100)
                hint = w;
        return bool(hint);
    }, 10000)) << "no hint for the new layout";
    desktop.Shot(u"new-layout-hint"_qs);
    desktop.Focus(hint);
    desktop.Key(u"Return"_qs);
    ASSERT_TRUE(desktop.WaitWindow(u"定制版面-正在設置"_qs, 10000)) << "the new layout is not in edit mode";
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"new-layout"_qs);

    // Right button > 退出設置版面: the naming dialog, filled in and confirmed.
    main = desktop.Find(kMainTitle);
    desktop.Focus(main);
    desktop.Click(main, 300, 300, 3);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"new-layout-edit-menu"_qs);
    desktop.Click(main, 364, 556);
    const Window naming = desktop.WaitWindow(u"^保存版面$"_qs, 10000);
    ASSERT_TRUE(naming) << "no naming dialog";
    desktop.Focus(naming);
    desktop.Type(u"Two"_qs);
    e2e::WaitFor([] { return false; }, 500);
    desktop.Shot(u"naming"_qs);
    desktop.Key(u"Return"_qs);
    EXPECT_TRUE(desktop.WaitWindow(u"定制版面-Two"_qs, 10000)) << "the new layout did not take its name";
    QString written;
    EXPECT_TRUE(e2e::WaitFor([&] {
        for (const QFileInfo& f : QDir(folder + u"/V0002/pad"_qs).entryInfoList({u"*.sp"_qs}, QDir::Files)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("Name=Two"))
                written = f.fileName();
        }
        return !written.isEmpty();
    }, 5000)) << "no layout file with the new name";
    desktop.Shot(u"named"_qs);
    EXPECT_NE(program.read("V0002/pad/mine.sp").find("Name=Mine"), std::string::npos) << "the start-up layout changed";
}

// The shortcut 81 of the keyboard genie opens the comprehensive ranking
// window of the Shanghai A shares, filled from the quote server. The two
// keys come at once: the second arrives while the genie is still opening.
TEST_F(QorWRoad, TheGenieShortcut81OpensTheRankingWindow)
{
    // Nine lists of Shanghai securities, each its own.
    market.rankingFloats = true;
    for (int list = 0; list < 9; ++list) {
        std::vector<std::pair<int, std::string>> entries;
        for (int k = 0; k < 8; ++k) {
            const StockRecord& r = market.table(1)[static_cast<size_t>(list * 5 + k)];
            entries.emplace_back(1, std::string(r.code, strnlen(r.code, 6)));
        }
        market.rankings.push_back(entries);
    }
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    desktop.Click(main, 600, 300);
    desktop.Type(u"81"_qs, 0);
    ASSERT_TRUE(desktop.WaitWindow(u"^鍵盤精靈$"_qs, 10000)) << "no keyboard genie";
    desktop.WaitStill(300, 3000);
    desktop.Shot(u"genie"_qs);
    desktop.Key(u"Return"_qs);
    const Window ranking = desktop.WaitWindow(u"^綜合排名"_qs, 10000);
    ASSERT_TRUE(ranking) << "no ranking window";
    EXPECT_TRUE(e2e::WaitFor([&] {
        const QImage shown = desktop.Grab();
        const QRect inside = ranking.frame.adjusted(10, 40, -10, -10);
        return e2e::CountUnlike(shown, inside, shown.pixel(inside.center())) > 2000;
    }, 10000)) << "an empty ranking window";
    e2e::WaitFor([] { return false; }, 1000);
    desktop.Shot(u"ranking"_qs);
}

// The genie shortcut .909 opens the selection plan window once; the tree
// offers the five condition groups. Typed at once, its last keys come while
// the genie opens, and must reach it in their order.
TEST_F(QorWRoad, TheGenieShortcutDot909OpensTheSelectionPlanWindow)
{
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    desktop.Click(main, 600, 300);
    desktop.Type(u".909"_qs, 0);
    ASSERT_TRUE(desktop.WaitWindow(u"^鍵盤精靈$"_qs, 10000)) << "no keyboard genie";
    desktop.Key(u"Return"_qs);
    const Window plan = desktop.WaitWindow(u"^選股方案$"_qs, 10000);
    ASSERT_TRUE(plan) << "no selection plan window";
    EXPECT_TRUE(e2e::WaitFor([&] {
        const QImage shown = desktop.Grab();
        const QRect inside = plan.frame.adjusted(10, 40, -10, -10);
        return e2e::CountUnlike(shown, inside, shown.pixel(inside.center())) > 2000;
    }, 10000)) << "an empty selection plan window";
    desktop.Shot(u"selection_plan"_qs);
}

// The menu icon of a layout's ranking unit: its options open the ranking
// settings dialog.
TEST_F(QorWRoad, TheRankingUnitOfALayoutOpensItsSettingsFromItsMenu)
{
    program.write("V0002/pad/mine.sp", kThreeUnitLayout);
    program.write("V0002/user.ini", "[Other]\r\nLastLoginType=1\r\nUserDef_CudPad=Mine\r\n");
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn(u"定制版面-Mine"_qs));
    e2e::WaitFor([] { return false; }, 2000);
    main = desktop.Find(kMainTitle);
    desktop.Focus(main);
    // The icon at the top right of the ranking, below the intraday chart.
    desktop.Click(main, 1266, 524);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"ranking-menu"_qs);
    desktop.Key(u"Down"_qs);
    desktop.Key(u"Return"_qs);
    const Window settings = desktop.WaitWindow(u"^綜合排名設置$"_qs, 10000);
    ASSERT_TRUE(settings) << "no ranking settings";
    e2e::WaitFor([] { return false; }, 500);
    desktop.Shot(u"ranking-settings"_qs);
    desktop.Focus(settings);
    desktop.Key(u"Escape"_qs);
    EXPECT_TRUE(desktop.WaitGone(u"^綜合排名設置$"_qs, 10000)) << "the settings stayed";
    EXPECT_TRUE(desktop.Find(u"定制版面-Mine"_qs));
}

// A quote host that does not answer at start: the login fails with a
// message, the program neither hangs nor ends, and cancelling ends it.
TEST_F(QorWRoad, AQuoteServerDownAtStartFailsTheLoginWithAMessage)
{
    quotes.Stop();
    ASSERT_TRUE(StartQorW());
    const Window login = desktop.WaitWindow(kLoginTitle, 30000);
    ASSERT_TRUE(login);
    desktop.Click(login, 169, 197);
    desktop.Type(QString::fromStdString(password));
    const QImage before = desktop.Grab();
    desktop.Key(u"Return"_qs);
    // The dialog says so in its message line, below the style choice.
    const QRect message(login.frame.x() + 10, login.frame.y() + 235, 300, 20);
    EXPECT_TRUE(WaitChange(before, message, 0.01, 20000)) << "nothing said the login failed";
    e2e::WaitFor([] { return false; }, 1000);
    desktop.Shot(u"server-down"_qs);
    EXPECT_TRUE(qorw.Running()) << "QorW ended";
    EXPECT_TRUE(desktop.Find(kLoginTitle)) << "the login dialog went";
    EXPECT_FALSE(desktop.Find(kGridTitle)) << "a grid without a server";
    // Its cancel button ends the program.
    desktop.Click(login, 351, 290);
    e2e::WaitFor([] { return false; }, 700);
    desktop.Shot(u"server-down-cancelled"_qs);
    EXPECT_TRUE(qorw.WaitExit(15000)) << "QorW does not end after its login was cancelled";
}

// A second QorW in the same folder takes the single-instance path: it asks
// whether to go on, and ends when told not to; the first stays, with its
// one main window.
TEST_F(QorWRoad, ASecondQorWInTheSameFolderAsksAndEndsWhenToldNot)
{
    ASSERT_TRUE(StartQorW({u"connect"_qs}));
    const Window first = desktop.WaitWindow(kGridTitle, 30000);
    ASSERT_TRUE(first);
    e2e::Program second;
    ASSERT_TRUE(second.Start(desktop, e2e::BinaryPath(u"QorW"_qs), {u"connect"_qs}, folder, home));
    // The question: a small window of its own.
    Window question;
    ASSERT_TRUE(e2e::WaitFor([&] {
        for (const Window& w : desktop.Windows(u"."_qs))
            if (w.id != first.id && w.frame.width() < 800 && w.frame.width() > 100)
                question = w;
        return bool(question);
    }, 20000)) << "the second QorW asked nothing";
    e2e::WaitFor([] { return false; }, 500);
    desktop.Shot(u"second-asks"_qs);
    desktop.Focus(question);
    desktop.Key(u"Escape"_qs);
    EXPECT_TRUE(second.WaitExit(15000)) << "the second QorW stays: " << second.Output().toStdString();
    desktop.Shot(u"after-second"_qs);
    EXPECT_TRUE(qorw.Running());
    EXPECT_EQ(desktop.Windows(kMainTitle).size(), 1u);
}

// The quote server goes away while the grid is open and comes back on its
// port: the terminal stays up, connects again and asks for quotes anew.
TEST_F(QorWRoad, ALostQuoteServerIsConnectedAgain)
{
    ASSERT_TRUE(StartQorW({u"connect"_qs}));
    ASSERT_TRUE(desktop.WaitWindow(kGridTitle, 30000));
    desktop.Shot(u"grid"_qs);
    const uint16_t port = quotes.port();
    quotes.Stop();
    e2e::WaitFor([] { return false; }, 3000);
    desktop.Shot(u"server-gone"_qs);
    EXPECT_TRUE(qorw.Running()) << "QorW ended with its server";
    const size_t before = Requests();
    quotesrv::QuoteServer back;
    back.market = quotes.market;
    ASSERT_TRUE(back.Start(port));
    EXPECT_TRUE(e2e::WaitFor([&] { return Requests() > before; }, 60000)) << "QorW did not connect again";
    e2e::WaitFor([] { return false; }, 1000);
    desktop.Shot(u"server-back"_qs);
    EXPECT_TRUE(qorw.Running());
    qorw.Stop();
    back.Stop();
}

// The order program and the marquee from the running terminal: F12 starts
// the order program named in connect.cfg (a stub that logs how it was
// started) in its folder, Ctrl+5 shows the marquee and hides it again.
TEST_F(QorWRoad, F12StartsTheOrderProgramAndCtrlFiveTogglesTheMarquee)
{
    std::filesystem::copy_file(qortest::BuildDir() / "bin" / "program_stub", program.path() / "wt");
    program.write("connect.cfg", program.read("connect.cfg") + "[WTHOST]\r\nEXTERNWT=1\r\n[EXTERN]\r\nWTPATH=" +
                                     program.winPath() + "wt.exe\r\n");
    ASSERT_TRUE(StartQorW({u"connect"_qs}));
    main = desktop.WaitWindow(kGridTitle, 30000);
    ASSERT_TRUE(main);
    e2e::WaitFor([] { return false; }, 1500);
    desktop.Shot(u"menu-line"_qs);
    desktop.Focus(main);
    desktop.Key(u"F12"_qs);
    const QString log = QString::fromStdString((program.path() / "wt.log").string());
    EXPECT_TRUE(e2e::WaitFor([&] { return QFileInfo::exists(log); }, 15000)) << "F12 started no order program";
    EXPECT_NE(program.read("wt.log").find("folder " + std::filesystem::canonical(program.path()).string()),
              std::string::npos)
        << program.read("wt.log");

    desktop.Focus(main);
    desktop.Key(u"ctrl+5"_qs);
    const Window marquee = desktop.WaitWindow(u"^跑馬燈$"_qs, 10000);
    ASSERT_TRUE(marquee) << "Ctrl+5 showed no marquee";
    EXPECT_EQ(marquee.frame.width(), 465);
    e2e::WaitFor([] { return false; }, 1500);
    desktop.Shot(u"marquee"_qs);
    desktop.Focus(main);
    desktop.Key(u"ctrl+5"_qs);
    EXPECT_TRUE(desktop.WaitGone(u"^跑馬燈$"_qs, 10000)) << "the second Ctrl+5 left the marquee";
}

// The server's warning service: the login takes its conditions and the
// user's switches, a heartbeat brings the events, and the server warning
// window opens by itself with the events of switched-on conditions.
TEST_F(QorWRoad, ServerWarningsOpenTheirWindowAfterAHeartbeat)
{
    {
        std::lock_guard<std::mutex> lock(marketLock);
        market.date = QDate::currentDate().year() * 10000 + QDate::currentDate().month() * 100 + QDate::currentDate().day();
        EXPECT_EQ(market.ServiceCommand("service warn-condition 1000 1 0 UP rising 0 5 5 10"), "ok");
        EXPECT_EQ(market.ServiceCommand("service warn-condition 1001 1 0 DN falling 1 4"), "ok");
        for (int i = 0; i < 4; ++i) {
            const StockRecord& r = market.table(i % 2)[static_cast<size_t>(i)];
            EXPECT_EQ(market.ServiceCommand("service warn-event " + std::to_string(41 + i) + (i == 3 ? " 1001 " : " 1000 ") +
                                            std::to_string(market.date) + " 0935 " + std::to_string(i % 2) + " " +
                                            std::string(r.code, strnlen(r.code, 6))),
                      "ok");
        }
    }
    // The user switched the falling condition off.
    program.write("V0002/srvwarn.dat", "[WARNFLAG]\r\n1001#DN=0\r\n");
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const Window warnings = desktop.WaitWindow(u"^服務器智能預警"_qs, 60000);
    ASSERT_TRUE(warnings) << "no server warning window";
    e2e::WaitFor([] { return false; }, 1500);
    desktop.Shot(u"server-warnings"_qs);
    EXPECT_TRUE(desktop.Find(u"^自選股遠程預警"_qs)) << "no favourites' warning window";
    std::lock_guard<std::mutex> lock(marketLock);
    int conditions = 0, events = 0;
    for (const std::string& q : market.requests) {
        const int function = static_cast<uint8_t>(q[0]) | static_cast<uint8_t>(q[1]) << 8;
        conditions += function == 4101;
        events += function == 4102;
    }
    EXPECT_EQ(conditions, 1);
    EXPECT_GE(events, 1);
}

} // namespace

// The keyboard genie's .903 and .902 open the trading-system test window in
// its two modes, .904 the indicator optimisation; each opens once.
TEST_F(QorWRoad, TheGenieOpensTheTradingSystemTestWindows)
{
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    struct Case { const char16_t* typed; const char16_t* title; const char16_t* shot; };
    const Case cases[] = {{u".903", u"^交易系統參數測試$", u"trade-system-test"},
        {u".902", u"^條件選股參數測試$", u"condition-test"}, {u".904", u"^探索最佳指標--", u"best-indicator"}};
    for (const Case& c : cases) {
        // Below the tool windows, which open over the middle of the frame.
        desktop.Click(main, 400, 900);
        desktop.Type(QString::fromUtf16(c.typed));
        ASSERT_TRUE(desktop.WaitWindow(u"^鍵盤精靈$"_qs, 10000)) << "no keyboard genie";
        desktop.Key(u"Return"_qs);
        ASSERT_TRUE(desktop.WaitWindow(QString::fromUtf16(c.title), 10000)) << "no window for " << QString::fromUtf16(c.typed).toStdString();
        e2e::WaitFor([] { return false; }, 500);
        desktop.Shot(QString::fromUtf16(c.shot));
    }
}

// The keyboard genie's .905, .906 and .908 open the condition selection, the
// custom screening and the plug-in selection windows, each once.
TEST_F(QorWRoad, TheGenieOpensTheScreeningWindows)
{
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    struct Case { const char16_t* typed; const char16_t* title; const char16_t* shot; };
    const Case cases[] = {{u".905", u"^條件選股$", u"condition-select"},
        {u".906", u"^定制選股$", u"custom-select"}, {u".908", u"^插件選股$", u"plugin-select"}};
    for (const Case& c : cases) {
        desktop.Click(main, 400, 900);
        desktop.Type(QString::fromUtf16(c.typed));
        ASSERT_TRUE(desktop.WaitWindow(u"^鍵盤精靈$"_qs, 10000)) << "no keyboard genie";
        desktop.Key(u"Return"_qs);
        const Window shown = desktop.WaitWindow(QString::fromUtf16(c.title), 10000);
        ASSERT_TRUE(shown) << "no window for " << QString::fromUtf16(c.typed).toStdString();
        EXPECT_TRUE(e2e::WaitFor([&] {
            const QImage screen = desktop.Grab();
            const QRect inside = shown.frame.adjusted(10, 40, -10, -10);
            return e2e::CountUnlike(screen, inside, screen.pixel(inside.center())) > 2000;
        }, 10000)) << "an empty window for " << QString::fromUtf16(c.typed).toStdString();
        desktop.Shot(QString::fromUtf16(c.shot));
    }
}

// A chart screen's caption carries the security's name as the grid shows it:
// the window title, right after the genie opened it, and the minute chart's
// span statistics (Ctrl+W).
TEST_F(QorWRoad, TheChartCaptionsShowTheSecurityNameAsTheGridDoes)
{
    // A security whose name has a character the display script writes
    // otherwise, so that a name converted twice or not at all shows.
    const StockRecord* chosen = nullptr;
    for (const StockRecord& r : market.table(0)) {
        const std::string gbk(r.name, strnlen(r.name, sizeof r.name));
        if (gbk != ConvertText(gbk.c_str())) {
            chosen = &r;
            break;
        }
    }
    ASSERT_NE(chosen, nullptr);
    const std::string code(chosen->code, strnlen(chosen->code, 6));
    const QString name = plat::DecodeText(950, ConvertText(std::string(chosen->name, strnlen(chosen->name, sizeof chosen->name)).c_str()));
    ASSERT_FALSE(name.contains(u'?'));
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    desktop.Click(main, 600, 300);
    desktop.Type(QString::fromStdString(code));
    ASSERT_TRUE(desktop.WaitWindow(u"^鍵盤精靈$"_qs, 10000)) << "no keyboard genie";
    desktop.Key(u"Return"_qs);
    const QString chart = u"^QorWV[0-9.]+ - \\[組合圖-"_qs + QRegularExpression::escape(name) + u"\\]$"_qs;
    main = desktop.WaitWindow(chart, 10000);
    desktop.Shot(u"kline-caption"_qs);
    ASSERT_TRUE(main) << "the chart's caption is " << desktop.Find(kMainTitle).title.toStdString() << ", not "
                      << name.toStdString();
    desktop.Focus(main);
    desktop.Key(u"F5"_qs);
    e2e::WaitFor([] { return false; }, 1500);
    desktop.Key(u"ctrl+w"_qs);
    const Window statistics = desktop.WaitWindow(u"分時區間統計$"_qs, 10000);
    desktop.Shot(u"minute-statistics"_qs);
    ASSERT_TRUE(statistics) << "no span statistics";
    EXPECT_EQ(statistics.title, name + u" 分時區間統計"_qs);

    // Back on the grid (the shortcut bar's 報價分析) and on the chart again
    // (the genie, then Page Down): the caption names the view in front, once.
    desktop.Key(u"Escape"_qs);
    e2e::WaitFor([] { return false; }, 500);
    desktop.Click(main, 35, 55);
    EXPECT_TRUE(desktop.WaitWindow(u"^QorWV[0-9.]+ - \\[行情圖-[^\\]]*\\]$"_qs, 10000))
        << "back on the grid the caption is " << desktop.Find(kMainTitle).title.toStdString();
    desktop.Click(main, 600, 300);
    const StockRecord& other = market.table(0)[chosen == &market.table(0)[0] ? 1 : 0];
    desktop.Type(QString::fromStdString(std::string(other.code, strnlen(other.code, 6))));
    ASSERT_TRUE(desktop.WaitWindow(u"^鍵盤精靈$"_qs, 10000)) << "no keyboard genie";
    desktop.Key(u"Return"_qs);
    EXPECT_TRUE(desktop.WaitWindow(u"^QorWV[0-9.]+ - \\[組合圖-[^\\]]*\\]$"_qs, 10000))
        << "on the chart again the caption is " << desktop.Find(kMainTitle).title.toStdString();
    const Window again = desktop.Find(kMainTitle);
    desktop.Focus(again);
    desktop.Key(u"Next"_qs);
    e2e::WaitFor([&] { return desktop.Find(kMainTitle).title != again.title; }, 5000);
    desktop.Shot(u"kline-paged"_qs);
    EXPECT_TRUE(QRegularExpression(u"^QorWV[0-9.]+ - \\[組合圖-[^\\]]*\\]$"_qs)
                    .match(desktop.Find(kMainTitle).title)
                    .hasMatch())
        << "after Page Down the caption is " << desktop.Find(kMainTitle).title.toStdString();
}

// The grid's right-button menu below the titles is its own list menu: its
// category pop-up, the third item, changes the grid's category.
TEST_F(QorWRoad, TheGridMenuOffersTheCategoriesAndChangesToTheChosenOne)
{
    ASSERT_TRUE(StartQorW());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(e2e::WaitFor([&] {
        const QImage shown = desktop.Grab();
        return e2e::CountUnlike(shown, GridArea(), Background(shown)) > 20000;
    }, 20000)) << "the grid stays empty";
    desktop.Click(main, 300, 300, 3);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"grid-menu"_qs);
    // 打開, a separator, then 分類股票: its pop-up opens beside it.
    desktop.Move(main, 340, 335);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"grid-menu-categories"_qs);
    desktop.Move(main, 600, 335);
    e2e::WaitFor([] { return false; }, 300);
    desktop.Click(main, 600, 336);
    EXPECT_TRUE(desktop.WaitWindow(u"^QorWV[0-9.]+ - \\[行情圖-1、上證Ａ股\\]$"_qs, 10000))
        << "the grid shows " << desktop.Find(kMainTitle).title.toStdString();
    desktop.Shot(u"grid-shanghai-a"_qs);
}
