// A day of trades on the local gateway, as a new user makes it: the demo
// account's orders filled by the gateway's own book, the program folder
// laid out as scripts/run lays it out (the back office's business names,
// the quote server's day files), the trading-data download handing the
// account to the real plug-in. The account's holdings, cost prices and
// journal are compared with a table worked by hand, and every chart tab
// of the plug-in draws.

#include <QImage>
#include <QProcess>

#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "shared/InvestRecords.h"
#include "tests/trading/hosts/PortfolioFixture.h"

namespace {

using namespace hosttest;

// The working days before today, the nearest first (yyyymmdd).
std::vector<uint32_t> WorkingDaysBefore(int count)
{
    std::vector<uint32_t> days;
    std::time_t t = std::time(nullptr);
    while (int(days.size()) < count) {
        t -= 86400;
        std::tm local {};
        localtime_r(&t, &local);
        if (local.tm_wday != 0 && local.tm_wday != 6)
            days.push_back(uint32_t((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday));
    }
    return days;
}

uint32_t Today()
{
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    return uint32_t((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
}

template <class Record> std::vector<Record> Records(const std::string& bytes)
{
    std::vector<Record> rows(bytes.size() / sizeof(Record));
    if (!rows.empty())
        std::memcpy(static_cast<void*>(rows.data()), bytes.data(), rows.size() * sizeof(Record));
    return rows;
}

std::string Code(const char* field) { return std::string(field, strnlen(field, 6)); }

class DayOfTrades : public Portfolio {
protected:
    void SetUp() override
    {
        Portfolio::SetUp();
        // The demo: 100,000 in funds, 600000 1000 at 9.50, 000001 800 at
        // 11.20 (500 of them available), 510050 3000 at 2.10.
        gateway.AddAccount(gw::DemoAccount("1001", "123456"));
        gateway.SetRunningContracts(true);
        gateway.ServeOrderBook();
        for (const auto& [code, close] : std::map<std::string, double> {
                 {"600000", 10.00}, {"000001", 10.00}, {"510050", 2.00}}) {
            gw::Quote q;
            q.code = code;
            q.name = std::string("证券") + code;
            q.close = q.last = close;
            gateway.SetQuote(q);
        }
        // The program folder as scripts/run lays it out for Pelwo.
        QProcess layout;
        layout.start("bash", {QString::fromStdString((qortest::SourceDir() / "scripts/lib/layout-pelwo").string()),
                              QString::fromStdString(folder.path().string()), QString::number(gateway.Port())});
        ASSERT_TRUE(layout.waitForFinished(20000));
        ASSERT_EQ(layout.exitCode(), 0) << layout.readAllStandardError().toStdString();
        QProcess days;
        days.start(QString::fromStdString((qortest::BuildDir() / "bin/quote_server").string()),
                   {"--write-day-files", QString::fromStdString(folder.path().string()), "--days", "250"});
        ASSERT_TRUE(days.waitForFinished(60000));
        ASSERT_EQ(days.exitCode(), 0) << days.readAllStandardError().toStdString();
    }
    // Sends an order as the order forms do; the contract number ("" when
    // refused).
    std::string Order(int side, const char* code, float price, int quantity)
    {
        ReleaseRequestSlot();
        const int before = orders.replies;
        const int market = code[0] == '6' || code[0] == '5' ? 1 : 0;
        const OrderTicket ticket {code, market, market ? "A000000001" : "0000000000", float(price), int(quantity),
                                  uint8_t(side), 0, ""};
        if (request.SendOrder(orders, ticket, 3) <= 0 ||
            !Spin([&] { return orders.replies > before; }))
            return "";
        const std::vector<gw::BookOrder> book = gateway.Book();
        return book.empty() ? "" : book.back().contract;
    }
    std::filesystem::path Account() const { return folder.path() / "_0001_1001"; }
    bool HandedOver() const { return std::filesystem::exists(Account() / "current.his"); }
    static CInvest* Analysis() { return dynamic_cast<CInvest*>(trees::CurrentPaneView(false)); }

    logintest::OrderWindow orders;
};

TEST_F(DayOfTrades, TheAccountsFiguresAreThoseOfItsTradesAndEveryChartDraws)
{
    LoginNow();
    // The back office the gateway's relay answer names for its journal.
    g_relayConfig.counterName = "柜台";
    // The day: a buy and a part sale of 600000, a buy of 000001 filled in
    // two parts, a sale and a buy of 510050.
    const struct {
        int side;
        const char* code;
        float price;
        int quantity;
        int firstPart; // 0: filled at once
    } day[] = {{0, "600000", 10.00f, 1000, 0},
               {1, "600000", 10.50f, 500, 0},
               {0, "000001", 10.20f, 200, 100},
               {1, "510050", 2.05f, 1000, 0},
               {0, "510050", 1.98f, 500, 0}};
    for (const auto& o : day) {
        const std::string contract = Order(o.side, o.code, o.price, o.quantity);
        ASSERT_FALSE(contract.empty()) << o.code;
        if (o.firstPart)
            ASSERT_TRUE(gateway.Fill(contract, o.firstPart));
        ASSERT_TRUE(gateway.Fill(contract)) << contract;
    }

    ReleaseRequestSlot(); // the last order's answer is read
    BindStandIn();        // the real library
    Open(3020);
    auto* form = dynamic_cast<CDownLoad*>(Shown());
    ASSERT_NE(form, nullptr);
    g_shown.clear();
    PostMessage(form->GetSafeHwnd(), CDownLoad::kStartMessage, 0, 0);
    ASSERT_TRUE(Spin([&] {
        plat::PumpMessages();
        return form->Idle() && HandedOver();
    })) << [&] {
        std::string log = "idle " + std::to_string(form->Idle()) + " status " + form->Status() + " handed " + std::to_string(HandedOver()) + " seen104 " + std::to_string(gateway.FunctionRequests(104).size()) + " seen1114 " + std::to_string(gateway.FunctionRequests(1114).size()) + "\n";
        for (const std::string& line : form->StatusLog())
            log += line + "\n";
        return log;
    }();
    // Every step of the download succeeded, and the summary says so.
    EXPECT_TRUE(form->FundsDone());
    EXPECT_TRUE(form->PositionsDone());
    EXPECT_TRUE(form->HistoryDone());
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text, "资金余额下载成功.当前持仓数据下载成功.历史持仓数据下载成功.");

    // Holdings: the cash row (the available funds) and each security with
    // what it holds (not what is available) and its average cost.
    const std::vector<HoldingRecord> held = Records<HoldingRecord>(FileBytes(Account() / "current.now"));
    ASSERT_EQ(held.size(), 4u);
    EXPECT_EQ(held[0].kind, 'M');
    EXPECT_EQ(held[0].currency, '0');
    EXPECT_EQ(held[0].amount, 94270000); // 100000 - 10000 + 5250 - 2040 + 2050 - 990
    const struct {
        const char* code;
        char kind;
        int32_t quantity;
        int64_t cost; // thousandths
    } holdings[] = {{"600000", '1', 1500, 9750},  // (9500 + 10000) / 2000, the sale keeps it
                    {"000001", '0', 1000, 11000}, // (8960 + 2040) / 1000
                    {"510050", '1', 2500, 2076}}; // (4200 + 990) / 2500
    for (size_t i = 0; i < std::size(holdings); ++i) {
        const HoldingRecord& r = held[i + 1];
        SCOPED_TRACE(holdings[i].code);
        EXPECT_EQ(Code(r.code), holdings[i].code);
        EXPECT_EQ(r.kind, holdings[i].kind);
        EXPECT_EQ(r.quantity, holdings[i].quantity);
        EXPECT_EQ(r.costPrice, holdings[i].cost);
    }

    // The journal: the past days that end at the day's opening funds and
    // holdings (the money came in first, then each available holding was
    // bought at its cost with a commission of 5), then the day's trades.
    const std::vector<uint32_t> past = WorkingDaysBefore(4);
    const uint32_t today = Today();
    const struct {
        uint32_t date;
        const char* business;
        char kind;
        const char* code;
        int32_t quantity;
        int64_t amount, balance, price; // thousandths
    } journal[] = {
        {past[3], "2001", 'M', "", 0, 121415000, 121415000, 0},
        {past[2], "4012", '1', "600000", 1000, -9505000, 111910000, 9500},
        {past[1], "4012", '0', "000001", 500, -5605000, 106305000, 11200},
        {past[0], "4012", '1', "510050", 3000, -6305000, 100000000, 2100},
        {today, "4012", '1', "600000", 1000, -10000000, 90000000, 10000},
        {today, "4011", '1', "600000", -500, 5250000, 95250000, 10500},
        // the buy filled in two parts: a movement of funds for each
        {today, "4012", '0', "000001", 100, -1020000, 94230000, 10200},
        {today, "4012", '0', "000001", 100, -1020000, 93210000, 10200},
        {today, "4011", '1', "510050", -1000, 2050000, 95260000, 2050},
        {today, "4012", '1', "510050", 500, -990000, 94270000, 1980},
    };
    const std::vector<JournalRecord> rows = Records<JournalRecord>(FileBytes(Account() / "current.his"));
    ASSERT_EQ(rows.size(), std::size(journal));
    for (size_t i = 0; i < rows.size(); ++i) {
        const JournalRecord& r = rows[i];
        const auto& want = journal[i];
        SCOPED_TRACE("journal row " + std::to_string(i));
        EXPECT_EQ(r.date, want.date);
        EXPECT_STREQ(r.business, want.business);
        EXPECT_EQ(r.kind, want.kind);
        if (want.kind != 'M')
            EXPECT_EQ(Code(r.code), want.code);
        EXPECT_EQ(r.quantity, want.quantity);
        EXPECT_EQ(r.amount, want.amount);
        EXPECT_EQ(r.cashBalance, want.balance);
        EXPECT_EQ(r.price, want.price);
    }

    // Every chart tab of the strip draws in the analysis view (成本图 had
    // its unplaced currency button over the whole plot).
    Open(3021);
    CInvest* invest = Analysis();
    ASSERT_NE(invest, nullptr);
    invest->resize(900, 420);
    invest->OnMessage(WM_SIZE, 0, MAKELPARAM(900, 420));
    const struct {
        const char* name;
        WPARAM kind;
        LPARAM view;
    } tabs[] = {{"fenbu", 16, 1}, {"chengben", 144, 0}, {"yingkui", 32, 6}, {"shizi", 32, 7}, {"shuangxiang", 32, 8}, {"shoupan", 32, 9}};
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.name);
        SendMessage(invest->GetSafeHwnd(), 5082, tab.kind, tab.view);
        plat::PumpMessages();
        invest->Invalidate();
        invest->repaint();
        const QImage face = invest->grab().toImage();
        face.save(QString::fromStdString(
            selltest::GalleryPath((std::string("moxavel_day_of_trades_") + tab.name + ".png").c_str()).string()));
        // The plot: no colour but the background covers most of it (no
        // block over the chart), and it holds a series of several colours.
        std::map<QRgb, int> counts;
        const QRect plot(20, 30, 560, 340);
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x)
                ++counts[face.pixel(x, y)];
        const QRgb background = face.pixel(plot.right(), plot.top() + 5);
        int drawn = 0, largest = 0;
        for (const auto& [colour, n] : counts)
            if (colour != background) {
                drawn += n;
                largest = std::max(largest, n);
            }
        const int area = plot.width() * plot.height();
        EXPECT_LT(largest, area / 4) << "one colour over the plot";
        EXPECT_GT(drawn, 300) << "no series in the plot";
        EXPECT_GE(counts.size(), 4u);
    }
    dispatch::DestroyFormInstances();
    plat::PumpMessages();
    // The charts kept their layouts under Broker\, which account mode had
    // not made.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Broker" / "userzj.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Broker" / "usercc.dat"));
}

} // namespace
