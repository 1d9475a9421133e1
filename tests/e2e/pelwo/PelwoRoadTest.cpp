// The trading client's day on the test gateway, on a display of its own:
// choose the gateway, log in with the code read off the screen, buy from
// the buy form, see the order and (once filled) the holding in the query
// forms, sell part of it, log out. Each step saves a picture under
// build/e2e/pelwo/ and checks what the screen shows and what the gateway
// received.
#include "tests/e2e/support/Captcha.h"
#include "tests/e2e/support/Desktop.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace {

using e2e::Window;

const QString kAccount = u"10001"_qs;

class PelwoRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.Start()) << desktop.Error();
        desktop.SetShotFolder(e2e::ShotFolder(
            u"pelwo-"_qs + QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        gateway.AddAccount(gw::DemoAccount(kAccount.toStdString(), password));
        gateway.SetLoginScript(gw::LoginScript {});
        gateway.SetRunningContracts(true);
        gateway.ServeOrderBook();
        ASSERT_TRUE(gateway.Start(0));
        folder = QString::fromStdString(program.path().string());
        home = QString::fromStdString(user.path().string());
        QString said;
        ASSERT_TRUE(e2e::RunScript(u"scripts/lib/layout-pelwo"_qs, {folder, QString::number(gateway.Port())}, &said))
            << said.toStdString();
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::string orders;
            for (const gw::BookOrder& o : gateway.Book())
                orders += "  " + o.contract + (o.side ? " sell " : " buy ") + o.code + " " + std::to_string(o.price) +
                          " " + std::to_string(o.quantity) + (o.filled ? " filled\n" : "\n");
            ADD_FAILURE() << "last picture: " << desktop.LastShot().toStdString() << "\nPelwo's output:\n"
                          << pelwo.Output().toStdString() << "\ngateway: " << gateway.Accepted()
                          << " connections, orders:\n"
                          << orders;
        }
        pelwo.Stop();
        gateway.Stop();
    }

    bool StartPelwo() { return pelwo.Start(desktop, e2e::BinaryPath(u"Pelwo"_qs), {}, folder, home); }

    // The gateway choice, then the login dialog filled as a customer fills
    // it: account, password, and the code the dialog shows.
    void LogIn()
    {
        const Window choice = desktop.WaitWindow(u"網上交易V[0-9.]+$"_qs, 30000);
        ASSERT_TRUE(choice) << "no gateway choice";
        desktop.Shot(u"gateway-choice"_qs);
        ASSERT_TRUE(desktop.Click(choice, choice.frame.width() / 2, choice.frame.height() - 23));
        const Window login = desktop.WaitWindow(u"網上交易V.* - 測試營業部$"_qs, 30000);
        ASSERT_TRUE(login) << "no login dialog";
        desktop.Click(login, 200, 55);
        desktop.Type(kAccount);
        desktop.Click(login, 200, 85);
        desktop.Type(QString::fromStdString(password));
        const QString code = e2e::ReadCaptcha(desktop.Grab(), login.frame);
        ASSERT_EQ(code.size(), 4) << "no verification code on the screen";
        desktop.Click(login, 170, 145);
        desktop.Type(code);
        desktop.Shot(u"login-filled"_qs);
        desktop.Key(u"Return"_qs);
        main = desktop.WaitWindow(u"測試營業部\\[10001\\]"_qs, 30000);
        ASSERT_TRUE(main) << "no main window after the login";
        const auto logins = gateway.FunctionRequests(100);
        ASSERT_FALSE(logins.empty());
        EXPECT_EQ(logins.back().at(120), kAccount.toStdString());
    }

    QRect TreeArea() const { return QRect(main.frame.x() + 30, main.frame.y() + 30, 90, 200); }
    static QRgb TreeColour(const QImage& shown) { return shown.pixel(10, shown.height() - 80); }

    int64_t HeldOf(const std::string& code)
    {
        int64_t n = 0;
        for (const gw::Holding& h : gateway.Holdings(kAccount.toStdString()))
            if (h.code == code)
                n += h.quantity;
        return n;
    }

    // The frame with its function tree; the branch's notice, when it shows,
    // is closed.
    void WaitForFrame()
    {
        // The function tree: its items are drawn on the left.
        ASSERT_TRUE(e2e::WaitFor([&] {
            main = desktop.Find(u"測試營業部\\[10001\\]"_qs);
            const QImage shown = desktop.Grab();
            return main && e2e::CountUnlike(shown, TreeArea(), TreeColour(shown), 40) > 300;
        }, 10000)) << "no function tree";
        desktop.WaitStill(500, 5000);
        desktop.Shot(u"logged-in"_qs);
        // The branch's notice, when it shows, is read and closed.
        for (const Window& w : desktop.Windows(u"."_qs)) {
            if (w.id == main.id || w.frame.width() >= main.frame.width())
                continue;
            // Its close button, bottom right.
            desktop.Click(w, w.frame.width() - 52, w.frame.height() - 20);
            EXPECT_TRUE(e2e::WaitFor([&] {
                for (const Window& left : desktop.Windows(u""_qs))
                    if (left.id == w.id)
                        return false;
                return true;
            }, 5000)) << "the window " << w.title.toStdString() << " stays";
        }
    }

    void Order(const QString& key, const QString& name, const QString& code, const QString& price,
               const QString& quantity)
    {
        const size_t before = gateway.Book().size();
        const size_t quotes = gateway.FunctionRequests(102).size();
        desktop.Focus(main);
        desktop.Key(key);
        e2e::WaitFor([] { return false; }, 800);
        desktop.Type(code);
        ASSERT_TRUE(e2e::WaitFor([&] { return gateway.FunctionRequests(102).size() > quotes; }, 10000))
            << "no quote asked for " << code.toStdString();
        e2e::WaitFor([] { return false; }, 500);
        desktop.DoubleClick(main, 279, 207);
        desktop.Key(u"ctrl+a"_qs);
        desktop.Type(price);
        desktop.Click(main, 279, 234);
        desktop.Key(u"ctrl+a"_qs);
        desktop.Type(quantity);
        desktop.Shot(name + u"-form"_qs);
        desktop.Click(main, 277, 291);
        e2e::WaitFor([] { return false; }, 800);
        desktop.Shot(name + u"-confirm"_qs);
        desktop.Key(u"Return"_qs);
        ASSERT_TRUE(e2e::WaitFor([&] { return gateway.Book().size() > before; }, 10000)) << "no order arrived";
        e2e::WaitFor([] { return false; }, 800);
        desktop.Shot(name + u"-sent"_qs);
        desktop.Key(u"Return"_qs);
    }

    // Opens a query of the tree (the item at that height) and waits for its answer.
    void Query(int itemY, int function, const QString& name)
    {
        const size_t before = gateway.FunctionRequests(function).size();
        desktop.Click(main, 94, itemY);
        ASSERT_TRUE(e2e::WaitFor([&] { return gateway.FunctionRequests(function).size() > before; }, 10000))
            << "no query " << function;
        e2e::WaitFor([] { return false; }, 800);
        desktop.Shot(name);
    }

    e2e::Desktop desktop;
    gw::TradingGateway gateway;
    e2e::Program pelwo;
    qortest::TempFolder program, user;
    QString folder, home;
    std::string password = "731592";
    Window main;
};

TEST_F(PelwoRoad, BuyShowsTheOrderAndTheHoldingThenSellAndLogOut)
{
    ASSERT_TRUE(StartPelwo());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(WaitForFrame());

    ASSERT_NO_FATAL_FAILURE(Order(u"F8"_qs, u"buy"_qs, u"600000"_qs, u"10.05"_qs, u"300"_qs));
    ASSERT_EQ(gateway.Book().size(), 1u);
    std::map<int, std::string> sent = gateway.FunctionRequests(202).back();
    EXPECT_EQ(sent[130], "0");
    EXPECT_EQ(sent[140], "600000");
    EXPECT_EQ(sent[145], "10.05");
    EXPECT_EQ(sent[144], "300");
    EXPECT_EQ(sent[120], kAccount.toStdString());

    // The day's orders list it, open.
    ASSERT_NO_FATAL_FAILURE(Query(197, gw::TradingGateway::kDayOrders, u"day-orders"_qs));
    // The gateway fills it: a trade row, and 300 more held.
    ASSERT_TRUE(gateway.Fill("H0001"));
    ASSERT_NO_FATAL_FAILURE(Query(217, gw::TradingGateway::kDayTrades, u"day-trades"_qs));
    ASSERT_NO_FATAL_FAILURE(Query(176, 1114, u"holdings-after-buy"_qs));
    EXPECT_EQ(HeldOf("600000"), 1300);

    // Sell part of it.
    ASSERT_NO_FATAL_FAILURE(Order(u"F9"_qs, u"sell"_qs, u"600000"_qs, u"10.05"_qs, u"500"_qs));
    ASSERT_EQ(gateway.Book().size(), 2u);
    sent = gateway.FunctionRequests(202).back();
    EXPECT_EQ(sent[130], "1");
    EXPECT_EQ(sent[140], "600000");
    EXPECT_EQ(sent[144], "500");
    ASSERT_TRUE(gateway.Fill("H0002"));
    ASSERT_NO_FATAL_FAILURE(Query(176, 1114, u"holdings-after-sell"_qs));
    EXPECT_EQ(HeldOf("600000"), 800);
    // Each order reached the gateway once.
    EXPECT_EQ(gateway.OrdersAccepted(), 2);

    // Log out from the toolbar's exit button and its question.
    desktop.Click(main, 414, 12);
    e2e::WaitFor([] { return false; }, 800);
    desktop.Shot(u"log-out"_qs);
    desktop.Key(u"Return"_qs);
    EXPECT_TRUE(pelwo.WaitExit(15000)) << "Pelwo still runs after the log-out";
    desktop.Shot(u"logged-out"_qs);
    EXPECT_FALSE(desktop.Find(u"10001"_qs));
}

// No gateway at the address: choosing it fails with the dialog's message,
// the program neither hangs nor ends, and cancelling ends it.
TEST_F(PelwoRoad, AGatewayDownAtStartFailsWithAMessage)
{
    gateway.Stop();
    ASSERT_TRUE(StartPelwo());
    const Window choice = desktop.WaitWindow(u"網上交易V[0-9.]+$"_qs, 30000);
    ASSERT_TRUE(choice);
    const QImage before = desktop.Grab();
    desktop.Click(choice, choice.frame.width() / 2, choice.frame.height() - 23);
    // The message line between the list and the buttons.
    const QRect message(choice.frame.x() + 5, choice.frame.y() + 35, choice.frame.width() - 10, 20);
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ChangedShare(before, desktop.Grab(), message) > 0.02; }, 20000))
        << "nothing said the gateway is down";
    e2e::WaitFor([] { return false; }, 500);
    desktop.Shot(u"gateway-down"_qs);
    EXPECT_TRUE(pelwo.Running()) << "Pelwo ended";
    EXPECT_TRUE(desktop.Find(u"網上交易V[0-9.]+$"_qs)) << "the gateway choice went";
    EXPECT_FALSE(desktop.Find(u"\\[10001\\]"_qs));
    desktop.Click(choice, 227, 71);
    EXPECT_TRUE(pelwo.WaitExit(15000)) << "Pelwo does not end after the choice was cancelled";
}

// The gateway drops every connection mid-session: the client logs in again
// in place and says so, and an order confirmed afterwards reaches the
// gateway once.
TEST_F(PelwoRoad, ADroppedGatewayLinkReconnectsAndTheOrderGoesOnce)
{
    ASSERT_TRUE(StartPelwo());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(WaitForFrame());
    const int connections = gateway.Accepted();
    gateway.DropConnections();
    EXPECT_TRUE(e2e::WaitFor([&] { return gateway.Accepted() > connections; }, 20000)) << "no new connection";
    e2e::WaitFor([] { return false; }, 1500);
    desktop.Shot(u"relogged"_qs);
    // The box that says the link was taken up again.
    desktop.Key(u"Return"_qs);
    ASSERT_NO_FATAL_FAILURE(Order(u"F8"_qs, u"buy"_qs, u"000001"_qs, u"10.05"_qs, u"100"_qs));
    e2e::WaitFor([] { return false; }, 1000);
    EXPECT_EQ(gateway.OrdersAccepted(), 1);
    EXPECT_EQ(gateway.Book().size(), 1u);
}


// The portfolio plug-in beside the client: after the login the stock page
// offers "理财分析"; opening it starts the plug-in, which reads the security
// list from the quote server, asks for the account's data (the download
// queries the gateway) and shows its tab strip.
TEST_F(PelwoRoad, AnalysisOpensThePortfolioPlugin)
{
    marketgen::Options o;
    o.shCount = 300;
    o.szCount = 300;
    o.extCount = 0;
    quotesrv::MarketHandlers market(o);
    quotesrv::QuoteServer quotes;
    std::mutex lock;
    int listPages = 0;
    quotes.market = [&](const std::string& q, std::string* r) { return market.Answer(q, r); };
    quotes.log = [&](const std::string& line) {
        // "req <hex>": the function number is the first word of the body, after the 10-byte header.
        if (line.size() >= 4 + 24 && line.compare(4 + 20, 4, "d50f") == 0) {
            std::lock_guard<std::mutex> g(lock);
            ++listPages;
        }
    };
    ASSERT_TRUE(quotes.Start(0));
    // The broker's settings image switches the analysis on.
    gw::LoginScript script;
    script.brokerSettings = "[TOTAL]\r\nWTGN=2\r\nWTGN_01=1102,当日委托,0\r\nWTGN_02=1108,当日成交,0\r\n"
                            "[Other]\r\nInvest=1\r\n";
    gateway.SetLoginScript(script);
    const std::filesystem::path dir = program.path();
    std::filesystem::copy_file(e2e::BinaryPath(u"libMoxavel.so"_qs).toStdString(), dir / "libMoxavel.so");
    {
        QFile ini(folder + u"/Pelwo.ini"_qs);
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[Other]\r\nInvest=1\r\n");
        QFile cfg(folder + u"/connect.cfg"_qs);
        ASSERT_TRUE(cfg.open(QIODevice::Append));
        cfg.write(("[HqHost]\r\nHostNum=1\r\nPrimaryHost=0\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                   std::to_string(quotes.port()) + "\r\n").c_str());
    }
    ASSERT_TRUE(StartPelwo());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(WaitForFrame());
    desktop.Shot(u"invest-tree"_qs);
    const size_t positions = gateway.FunctionRequests(1114).size();
    // "理财分析" under "个人理财" (the items are 20 pixels apart).
    desktop.Click(main, 94, 257);
    // The plug-in reads the security list from the quote server.
    EXPECT_TRUE(e2e::WaitFor([&] {
        std::lock_guard<std::mutex> g(lock);
        return listPages > 0;
    }, 20000)) << "no 4053 page asked for";
    // The account has no holdings yet: the client downloads them for it.
    EXPECT_TRUE(e2e::WaitFor([&] { return gateway.FunctionRequests(1114).size() > positions; }, 20000))
        << "no download of the holdings";
    // The analysis comes back with the plug-in's tab strip at the bottom of
    // the view: its selected tab in the client's colour word 3.
    const QRect view(main.frame.x() + 140, main.frame.y() + 60, main.frame.width() - 150, main.frame.height() - 80);
    auto stripPixels = [&] {
        const QImage shown = desktop.Grab();
        int n = 0;
        for (int y = view.top(); y <= view.bottom() && y < shown.height(); ++y)
            for (int x = view.left(); x <= view.right() && x < shown.width(); ++x)
                n += shown.pixel(x, y) == qRgb(0x80, 0, 0);
        return n;
    };
    EXPECT_TRUE(e2e::WaitFor([&] { return stripPixels() > 200; }, 20000)) << "no tab strip";
    desktop.WaitStill(500, 5000);
    desktop.Shot(u"analysis"_qs);
    EXPECT_TRUE(pelwo.Running());
    // The hand-over became the account's current holdings below the data
    // root (the program folder): whole 44-byte rows.
    bool handedOver = false;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::filesystem::path now = e.path() / "current.now";
        if (e.is_directory() && e.path().filename().string().ends_with("_10001") && std::filesystem::exists(now)) {
            const auto size = std::filesystem::file_size(now);
            handedOver = size > 0 && size % 44 == 0;
        }
    }
    EXPECT_TRUE(handedOver) << "no current holdings of the account";
}

} // namespace
