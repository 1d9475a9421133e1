// A run of the plan dialog over a generated market: the results land in the
// condition-results block; a stop writes nothing and a second press closes.

#include "tests/terminal/formula/plans/PlanFixture.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/app/TerminalFlags.h"
#include "terminal/formula/plans/SelectPlanDlg.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/ui/MessageBox.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

using namespace plantest;

namespace {

// Every security's closes climb to a last close set by its code.
class MarketPlanData : public IPlanData {
public:
    // Gives null while there is no store, so the lookup does not depend on the store being set up
    // first.
    const StockRecord* Stock(int number) override
    {
        CStockDataStore* store = StockStore();
        return store ? store->GetStock(int16_t(number)) : nullptr;
    }
    // With no quote for any security, a plan can be decided only by the bars from LoadBars.
    bool Quote(const StockRecord*, QuoteSnapshot*) override { return false; }
    // Skips three characters and keeps the last two digits of the rest: 600123 gives 123, then 23.
    // The code must have at least three characters.
    static float LastClose(const char* code) { return float(std::atoi(code + 3) % 100); }
    int LoadBars(CalcInterface& calc, const char* code, int16_t market, int16_t period, const tag_NTime*,
                 const tag_NTime*, int) override
    {
        std::vector<float> closes;
        // Adding 1 puts the last close between 1 and 100, so even the lowest series, starting 0.19
        // below its end, stays above zero.
        const float last = std::strcmp(code, "999999") == 0 ? 1000.0f : LastClose(code) + 1;
        for (int i = 0; i < 20; ++i)
            closes.push_back(last - float(19 - i) * 0.01f);
        // The requested dates are ignored: each load gives the same 20 bars, 20260101 to 20260120.
        const std::vector<CalcBarRecord> bars = CloseSeries(closes);
        return calc.InputData(code, market, period, bars.data(), int(bars.size()), 0, 0);
    }
    // The date of the last of the 20 bars, which is also the date the plan condition in SetUp
    // carries.
    int32_t DataDate() override { return DayAt(19); }
};

// Each test gets its own folder, market and store, but TableState, AppGlobals and the message box
// hook are global. SetUp therefore resets the table state before loading, and TearDown clears it
// and the hook again for the next test.
class PlanRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableState() = StockTableState{};
        options.szCount = 60;
        options.shCount = 60;
        options.extCount = 0;
        market = marketgen::Generate(options);
        // The tables must be on disk before LoadStockTables reads them from the same folder.
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        AppGlobals().userFolder = folder.winPath();
        ASSERT_TRUE(calc.Init("/p/", "/u/", "/p/Qorw.ini", ""));
        // Answers every box with IDOK at once, so no run waits for a user, and keeps the text for
        // the tests to count. The hook captures this and must not outlive the fixture.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        dlg = std::make_unique<CSelectPlanDlg>(nullptr, nullptr, &calc, &data);
        dlg->OnInitDialog();
        dlg->show();
        // "现价" is live: a plan over the bars takes the close instead.
        PlanCondition c;
        c.kind = kPlanIndicator;
        c.op = 1;
        c.left = PlanOperand{kPlanPrice, 3, 0};
        c.right.push_back(PlanConstant(50));
        c.date = DayAt(19);
        c.text = "26-01-20 close > 50";
        dlg->Engine().AddCondition(c);
        // The engine writes the plan file itself, so the test needs no knowledge of its layout.
        // Deleting the condition afterwards leaves the engine without it, and LoadPlanFile has to
        // bring it back from disk.
        PlanArchive ar;
        dlg->Engine().Serialize(ar);
        folder.write("over50.czh", ar.bytes());
        dlg->Engine().DeleteCondition(0);
    }
    void TearDown() override
    {
        // The dialog goes first because it was given pointers to calc and data and works on the
        // loaded store; the hook stays in place until it is gone.
        dlg.reset();
        plat::SetMessageBoxHook(nullptr);
        store.reset();
        TableState() = StockTableState{};
    }
    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
    CalcInterface calc;
    MarketPlanData data;
    std::vector<QString> boxes;
    std::unique_ptr<CSelectPlanDlg> dlg;
};

} // namespace

TEST_F(PlanRunTest, RunWritesTheConditionBlock)
{
    ASSERT_TRUE(dlg->LoadPlanFile("over50.czh"));
    bool busySeen = false;
    // The flag is gathered over all steps, so one step with the busy flag set and exactly one task
    // is enough.
    dlg->onRunStep = [&](int) { busySeen = busySeen || (TerminalBusyFlag() && BusyTaskCount() == 1); };
    dlg->RunSelection(-1);
    EXPECT_TRUE(busySeen);
    EXPECT_EQ(BusyTaskCount(), 0);
    EXPECT_FALSE(TerminalBusyFlag());
    // Only the question about the local day files (none were written).
    EXPECT_LE(boxes.size(), 1u);
    // The A shares whose code ends above 49.
    int expected = 0;
    const std::vector<int16_t>& range = [&]() -> const std::vector<int16_t>& {
        static std::vector<int16_t> r;
        // Gives UnionBlockStocks 6000 slots to fill; the count it returns then cuts the vector to
        // the numbers really written.
        r.assign(6000, -1);
        const uint8_t refs[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
        r.resize(size_t(UnionBlockStocks(refs, 2, r.data())));
        return r;
    }();
    ASSERT_FALSE(range.empty());
    // Repeats the arithmetic of LoadBars: a code ending in 49 closes at 50 and is not above 50,
    // one ending in 50 closes at 51 and counts.
    for (int16_t n : range)
        expected += MarketPlanData::LastClose(store->GetStock(n)->code) + 1 > 50;
    EXPECT_EQ(dlg->ResultCount(), expected);
    // Without this, a market with no match would pass by comparing 0 with 0.
    ASSERT_GT(expected, 0);
    const std::string block = folder.read("blocknew/TJG.blk");
    // The block file holds one line for each selected security.
    EXPECT_EQ(size_t(std::count(block.begin(), block.end(), '\n')), size_t(expected));
    EXPECT_EQ(dlg->CloseButton()->text(), QString::fromUtf16(u"關閉"));
    dlg->grab().save(QString::fromStdString((qortest::BuildDir() / "select_plan_dialog.png").string()));
}

TEST_F(PlanRunTest, StopWritesNothingAndASecondPressCloses)
{
    ASSERT_TRUE(dlg->LoadPlanFile("over50.czh"));
    QString during;
    // The press comes from inside the run, at step 4, while RunSelection has not yet returned. The
    // caption is read before the click, since the click may change it.
    dlg->onRunStep = [&](int i) {
        if (i == 4) {
            during = dlg->CloseButton()->text();
            dlg->CloseButton()->click();
        }
    };
    dlg->RunSelection(-1);
    EXPECT_EQ(during, QString::fromUtf16(u"停止選股"));
    // The folder is new for this test, so a block file here could come only from the stopped run.
    EXPECT_FALSE(folder.exists("blocknew/TJG.blk"));
    EXPECT_TRUE(dlg->Idle());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(BusyTaskCount(), 0);
    // The same button that stopped the run now finds the dialog idle and closes it.
    dlg->CloseButton()->click();
    EXPECT_FALSE(dlg->isVisible());
}
