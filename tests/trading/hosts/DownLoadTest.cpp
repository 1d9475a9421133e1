// The trading-data download against the test gateway: cur.dat and his.dat
// byte for byte against a Python struct writer fed the same rows, the
// paged requests, the faults of each step, the time window of the broker
// settings, and the plug-in's own request for a download.

#include <QDateTime>

#include "tests/trading/hosts/PortfolioFixture.h"
#include "trading/hosts/InvestFiles.h"
#include "trading/link/BrokerSettings.h"

namespace {

using namespace hosttest;

std::vector<Row> MoneyRows()
{
    // In thousandths -7.0009 is -7000 when cut toward zero but -7001 when rounded, so the last row
    // can tell the two apart.
    return {{{132, "0"}, {300, "1000.505"}, {301, "1200.25"}},
            {{132, "1"}, {300, "20.5"}, {301, "30"}},
            {{132, "2"}, {300, "-7.0009"}, {301, "8"}}};
}

// n positions: Shenzhen A, Shanghai A and Shanghai B codes in turn.
std::vector<Row> PositionRows(int n)
{
    static const char* const codes[] = {"000001", "600000", "900901"};
    std::vector<Row> rows;
    // Price and quantities grow with i, and field 201 is half of field 200: row 0 has 10.125, 100
    // and 50. Rows out of order or swapped fields therefore change the bytes.
    for (int i = 0; i < n; ++i) {
        const std::string code = codes[i % 3];
        rows.push_back({{140, code},
                        {123, code[0] == '0' ? "0000000000" : "A000000001"},
                        {202, std::to_string(10 + i) + ".125"},
                        {200, std::to_string(100 * (i + 1))},
                        {201, std::to_string(50 * (i + 1))}});
    }
    return rows;
}

std::vector<Row> JournalRows(int n)
{
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i) {
        const std::string code = i % 2 ? "900901" : "600000";
        // The date is put together from i: 0 gives 20260101 and 9 gives 20260110. It keeps eight
        // digits up to 99 rows; the run with 250 rows compares only file sizes.
        rows.push_back({{150, "2026" + std::string(i < 9 ? "010" : "01") + std::to_string(i + 1)},
                        {151, "93000"},
                        {306, i % 2 ? "证券卖出" : "证券买入"},
                        {123, "A000000001"},
                        {140, code},
                        {152, std::to_string(i % 2 ? -100 : 100)},
                        {201, "300"},
                        {303, "-1005.5"},
                        {304, "98994.5"},
                        {153, "10.055"},
                        {206, "5"},
                        {210, "0.1"}});
    }
    return rows;
}

// The members money, positions and journal are the one source for both sides: the gateway serves
// them and Expected turns them into the wanted bytes.
class DownLoadRun : public Portfolio {
protected:
    void SetUp() override
    {
        Portfolio::SetUp();
        gateway.AddQueryFunction(104, {132, 300, 301});
        // The last argument is the number of rows in one answer; more rows than 100 make the form
        // ask again.
        gateway.SetFunctionRows(104, money, 100);
        gateway.AddQueryFunction(1114, {140, 123, 202, 200, 201});
        gateway.SetFunctionRows(1114, positions, 100);
        gateway.AddQueryFunction(1118, {150, 151, 306, 123, 140, 152, 201, 303, 304, 153, 206, 210});
        gateway.SetFunctionRows(1118, journal, 100);
    }
    // Changes the members and the gateway together. Rows given to the gateway alone would leave
    // Expected working from the old ones.
    void Rows(const std::vector<Row>& m, const std::vector<Row>& p, const std::vector<Row>& j)
    {
        money = m;
        positions = p;
        journal = j;
        gateway.SetFunctionRows(104, money, 100);
        gateway.SetFunctionRows(1114, positions, 100);
        gateway.SetFunctionRows(1118, journal, 100);
    }
    // Logs in, binds the stand-in and opens 3020 as the dispatcher does.
    void Ready()
    {
        LoginNow();
        BindStandIn();
        Open(3020);
        form = dynamic_cast<CDownLoad*>(Shown());
        ASSERT_NE(form, nullptr);
    }
    bool Run()
    {
        g_shown.clear();
        PostMessage(form->GetSafeHwnd(), CDownLoad::kStartMessage, 0, 0);
        return Spin([&] {
            plat::PumpMessages();
            return form->Idle() && Count(StandInLog(), "BROKER_SetInvestData") > handed;
        }) && ++handed;
    }
    std::string Cur() const { return FileBytes(folder.path() / "cur.dat"); }
    std::string His() const { return FileBytes(folder.path() / "his.dat"); }
    std::string Expected(const char* what, bool mock = false) const
    {
        return PythonRecords(what, std::string("{\"mock\":") + (mock ? "true" : "false") +
                                       ",\"money\":" + JsonRows(money) + ",\"positions\":" +
                                       JsonRows(positions) + ",\"journal\":" + JsonRows(journal) + "}");
    }
    // Lists field 1207 of each request in the order of arrival, which is the row the answer is to
    // start from; "-" marks a request without the field, so it can't pass for "0".
    std::vector<std::string> Continuations(int function)
    {
        std::vector<std::string> v;
        for (const auto& r : gateway.FunctionRequests(function))
            v.push_back(r.count(1207) ? r.at(1207) : "-");
        return v;
    }
    std::string Summary() const { return g_shown.empty() ? std::string() : g_shown.back().text; }

    std::vector<Row> money = MoneyRows();
    std::vector<Row> positions = PositionRows(5);
    std::vector<Row> journal = JournalRows(3);
    CDownLoad* form = nullptr;
    int handed = 0;
};

TEST_F(DownLoadRun, FilesAreByteExactAndHandedToThePlugIn)
{
    Rows(MoneyRows(), PositionRows(250), JournalRows(3));
    Ready();
    ASSERT_TRUE(Run());
    // Three currencies and 250 positions of 44 bytes each make 11132 bytes.
    EXPECT_EQ(Cur().size(), (3 + 250) * 44u);
    EXPECT_EQ(Cur(), Expected("cur"));
    EXPECT_EQ(His(), Expected("his"));
    // 250 rows take three requests.
    EXPECT_EQ(Continuations(1114), (std::vector<std::string> {"0", "100", "200"}));
    EXPECT_EQ(Continuations(1118), (std::vector<std::string> {"0"}));
    const auto funds = gateway.FunctionRequests(104);
    // A single request with currency -1 brings the rows of all three currencies.
    ASSERT_EQ(funds.size(), 1u);
    EXPECT_EQ(funds[0].at(132), "-1");
    EXPECT_EQ(gateway.FunctionRequests(1118)[0].at(126), "19980101");

    // Currency 1 is 'M', '2', "000002"; Shanghai B is '3','2' in cur.dat
    // and '2','3' in his.dat.
    const std::string cur = Cur();
    EXPECT_EQ(cur.substr(44, 8), std::string("M2000002"));
    EXPECT_EQ(cur.substr(44 * 5, 2), "32"); // the third position: 900901
    // The second record of his.dat, which is journal row 1 with code 900901; records are 200 bytes
    // long and the two characters start at byte 83.
    EXPECT_EQ(His().substr(200 + 83, 2), "23");

    EXPECT_EQ(StandInFile("StandIn_Cur"), cur);
    EXPECT_EQ(StandInFile("StandIn_His"), His());
    const std::string dir = folder.winPath();
    EXPECT_NE(StandInLog().find("BROKER_SetInvestData(,0001,1001,测试柜台,1," + dir + "cur.dat," + dir + "his.dat)"),
              std::string::npos)
        << StandInLog();
    EXPECT_EQ(Summary(), "资金余额下载成功.当前持仓数据下载成功.历史持仓数据下载成功.");
    EXPECT_EQ(form->Status(), "数据处理完毕");
    EXPECT_EQ(form->Progress(), 100);
    form->resize(520, 260);
    QCoreApplication::processEvents();
    form->grab().toImage().save(QString::fromStdString(selltest::GalleryPath("trading_download_form.png").string()));
}

TEST_F(DownLoadRun, MockTradingRepeatsTheFirstValues)
{
    g_brokerSettings.MOCK = 1;
    Ready();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Cur(), Expected("cur", true));
    int32_t q[2];
    // Skips the three currency records and goes to byte 28 of the first position, where two 32-bit
    // quantities lie side by side. The rows give 100 and 50, so they are equal only if the first
    // is repeated.
    std::memcpy(q, Cur().data() + 3 * 44 + 28, 8);
    EXPECT_EQ(q[0], q[1]);
    // The settings are global and would carry over into later tests.
    g_brokerSettings.MOCK = 0;
}

TEST_F(DownLoadRun, AFailedFundsStepStartsCurDatAnew)
{
    // Seven old records of x: if the positions were added to the old file, these bytes would still
    // be there.
    folder.write("cur.dat", std::string(44 * 7, 'x'));
    gateway.SetFunctionFault(104, selltest::GatewayError(5));
    Ready();
    ASSERT_TRUE(Run());
    // Cleared only after the run, so that Expected describes a file of positions without any
    // currency record.
    money.clear();
    EXPECT_EQ(Cur(), Expected("cur"));
    EXPECT_EQ(Summary(), "资金余额下载失败.当前持仓数据下载成功.历史持仓数据下载成功.");
}

TEST_F(DownLoadRun, AnEmptyPartEndsThePaging)
{
    Rows(MoneyRows(), PositionRows(250), JournalRows(250));
    gw::FunctionFault f;
    // The answer starting at row 100 comes back empty although 150 rows remain. The form must take
    // that as the end and not ask for row 200.
    f.emptyPageAt = 100;
    gateway.SetFunctionFault(1114, f);
    gateway.SetFunctionFault(1118, f);
    Ready();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Continuations(1114), (std::vector<std::string> {"0", "100"}));
    EXPECT_EQ(Continuations(1118), (std::vector<std::string> {"0", "100"}));
    EXPECT_EQ(Cur().size(), (3 + 100) * 44u);
    EXPECT_EQ(His().size(), 100 * 200u);
}

TEST_F(DownLoadRun, ALinkDroppedBeforeAContinuationFailsTheStep)
{
    Rows(MoneyRows(), PositionRows(250), JournalRows(3));
    gw::FunctionFault f;
    // The first request brings 100 positions, and the link drops at the second.
    f.dropAt = 2;
    gateway.SetFunctionFault(1114, f);
    Ready();
    // Run still succeeds, because the files are handed to the plug-in even after failed steps.
    ASSERT_TRUE(Run());
    // The 100 positions that came before the drop stay in the file.
    EXPECT_EQ(Cur().size(), (3 + 100) * 44u);
    EXPECT_FALSE(form->PositionsDone());
    // The journal step comes after the drop and fails with it, though it has no fault of its own.
    EXPECT_FALSE(form->HistoryDone());
    EXPECT_EQ(Summary(), "资金余额数据下载成功.当前持仓数据下载失败.历史持仓数据下载失败.");
}

TEST_F(DownLoadRun, TheBrokersTimeWindowRefusesADownload)
{
    Ready();
    const struct {
        const char* setting;
        int hour;
        // The setting reads as a switch, a first hour and an end hour. With 1,9,15 the hours 9 and
        // 14 are refused while 15 is allowed, so the end hour is outside the window. A switch of
        // 0, an empty setting or one without numbers refuses nothing.
        bool refused;
    } cases[] = {{"1,9,15", 9, true}, {"1,9,15", 14, true}, {"1,9,15", 15, false}, {"1,9,15", 8, false},
                 {"0,9,15", 9, false}, {"", 9, false},      {"a,b,c", 9, false}};
    for (const auto& c : cases) {
        g_brokerSettings.LIMITLCTIME = c.setting;
        // The hour is copied into the lambda, because the form keeps the clock beyond this turn of
        // the loop.
        CDownLoad::SetClock([h = c.hour] { return QDateTime(QDate(2026, 12, 17), QTime(h, 0, 0)); });
        // Requests add up over the cases, so each case compares with the count before its own
        // start.
        const size_t before = gateway.FunctionRequests(104).size();
        g_shown.clear();
        form->StartDownload();
        if (c.refused) {
            // The refusal must be there as soon as StartDownload returns, with no messages pumped.
            ASSERT_EQ(g_shown.size(), 1u) << c.setting << " " << c.hour;
            EXPECT_EQ(g_shown[0].text, "在9:00 到 15:00 这段时间内不允许下载理财数据,请您选择其他时间下载.");
            EXPECT_EQ(g_shown[0].caption, "提示");
            EXPECT_TRUE(form->Idle());
            continue;
        }
        ASSERT_TRUE(Spin([&] {
            plat::PumpMessages();
            return form->Idle() && !g_shown.empty();
        })) << c.setting << " " << c.hour;
        EXPECT_EQ(gateway.FunctionRequests(104).size(), before + 1) << c.setting << " " << c.hour;
    }
}

TEST_F(DownLoadRun, ThePlugInsRequestDownloadsAndReturnsToTheAnalysis)
{
    LoginNow();
    BindStandIn();
    // Must come after BindStandIn, since StandIn looks the function up in the loaded library and
    // gives null without one, and before 3021 opens and the plug-in looks for holdings.
    StandIn<void (*)(int)>("StandIn_SetNoHoldings")(1);
    Open(3021);
    ASSERT_NE(dispatch::FormOf(3021), nullptr);
    // BROKER_SetZjzh finds no holdings and asks for the download, which
    // starts by itself and ends in the analysis view again.
    ASSERT_TRUE(Spin([&] {
        plat::PumpMessages();
        return Count(StandInLog(), "BROKER_SetInvestData") == 1 && dynamic_cast<CInvest*>(Shown());
    }));
    // The request is used up, so it can't start another download later.
    EXPECT_EQ(hosts::Moxavel().autoDownload, 0);
    EXPECT_TRUE(g_shown.empty()); // no summary box
    EXPECT_EQ(Cur(), Expected("cur"));
    // The plug-in's own download command does the same.
    StandIn<void (*)()>("StandIn_AskDownload")();
    ASSERT_TRUE(Spin([&] {
        plat::PumpMessages();
        return Count(StandInLog(), "BROKER_SetInvestData") == 2 && dynamic_cast<CInvest*>(Shown());
    }));
    // Both returns to the analysis view use the plug-in as first initialised.
    EXPECT_EQ(Count(StandInLog(), "BROKER_Init("), 1);
}

TEST(InvestFiles, ThousandthsCutTowardZeroAndSaturate)
{
    const struct {
        const char* text;
        // The text times 1000, cut toward zero. 2.076 may come to just under 2076 in binary and
        // must still give 2076, yet 0.0009999995, or 0.9999995 thousandths, must stay 0; any
        // allowance for the binary error has to be smaller than that gap.
        int64_t value;
    } cases[] = {{"1.2345", 1234},
                 {"-1.2345", -1234},
                 {"0.0009", 0},
                 // three places that binary holds a hair below the text
                 {"2.076", 2076},
                 {"-2.076", -2076},
                 {"1.005", 1005},
                 {"0.0009999995", 0},
                 {"", 0},
                 {"abc", 0},
                 {"nan", 0},
                 {"1e30", INT64_MAX},
                 {"-1e30", INT64_MIN},
                 {"inf", INT64_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(hosts::Thousandths(c.text), c.value) << c.text;
    EXPECT_EQ(hosts::Thousandths32("1e30"), INT32_MAX);
    // -3000000 is -3000000000 in thousandths, below the smallest 32-bit number, so it stops there
    // and does not wrap to a positive value.
    EXPECT_EQ(hosts::Thousandths32("-3000000"), INT32_MIN);
    EXPECT_EQ(hosts::IntegerField("99999999999"), INT32_MAX);
    EXPECT_EQ(hosts::IntegerField("12abc"), 12);
    // Currency 7 is none of the known ones: the row is still of kind M, but its currency byte is 0
    // and its code empty.
    const hosts::HoldingRecord m = hosts::MoneyRow([](int id) { return id == 132 ? "7" : "1"; }, false);
    EXPECT_EQ(m.kind, 'M');
    EXPECT_EQ(m.currency, 0);
    EXPECT_EQ(m.code[0], 0);
}

} // namespace
