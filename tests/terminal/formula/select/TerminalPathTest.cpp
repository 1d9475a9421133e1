// The screening cores on the terminal's own data: bars read from the day
// files of a generated market through the formula engine's data callback,
// listing days from the security table; and the windows' close notice to
// the main frame.

#include "tests/terminal/formula/select/SelectFixture.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/view/MessagePump.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/formula/select/ConditionSelectDlg.h"
#include "terminal/formula/select/CustomSelect.h"
#include "terminal/formula/select/CustomSelectDlg.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"

#include "platform/ui/MessageBox.h"
#include "platform/wnd/Wnd.h"

#include <QWidget>

#include <set>

using namespace selecttest;

namespace {

// Screens a small generated market with formulas whose bars come from day files, and checks that
// closing the two selection windows reaches the frame. SetUp writes the market and its history
// into a temporary folder, points the process-wide settings at it, loads the tables and only then
// readies the engine. The first test compares what the cores select with the securities
// WriteHistory reports; the second closes both windows with no run going. TearDown resets the
// table state, the history settings and the message box hook, which would otherwise reach later
// tests.
class TerminalPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableState() = StockTableState{};
        options.szCount = 30;
        options.shCount = 30;
        options.extCount = 0;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        AppGlobals().userFolder = folder.winPath();
        AppGlobals().programFolder = folder.winPath();
        HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
        marketgen::HistoryOptions h;
        h.dayCount = 120;
        h.min5Days = 0;
        // Caps the securities that get history well below the 30 asked for in each of the two
        // markets, so the screening meets securities both with and without bars.
        h.maxSecurities = 6;
        h.endDate = 20261216;
        written = marketgen::WriteHistory(HistoryConfig().historyRoot, folder.winPath(), market, h);
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        ASSERT_TRUE(calc.Init(folder.winPath().c_str(), folder.winPath().c_str(), "", ""));
        // This callback is the link between CLOSE in a formula and the day files written above.
        calc.RegisterDataIO(PluginDataCallback);
        // True on any bar with a positive close, so a security is selected exactly when it has
        // bars to read.
        AddCondition(calc, "ANYBAR", "X: CLOSE>0;");
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    }
    void TearDown() override
    {
        plat::SetMessageBoxHook(nullptr);
        store.reset();
        HistoryConfig() = HistorySettings{};
        TableState() = StockTableState{};
    }
    marketgen::Options options;
    marketgen::Market market;
    marketgen::HistoryWritten written;
    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
    CalcInterface calc;
};

// Hears what the windows post to the main frame.
class FrameCatcher : public QWidget, public plat::Wnd {
public:
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The closing window's pointer travels in wParam. Arrival order is kept, so a test can
        // check the sequence as well as the windows.
        if (message == 167)
            closed.push_back(reinterpret_cast<QWidget*>(wParam));
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    std::vector<QWidget*> closed;
};

} // namespace

TEST_F(TerminalPath, DayFilesSelectThroughTheEngine)
{
    // The key is the market number followed by exactly six code characters: market 1 and code
    // 600000 give "1600000". The market keeps equal codes in two markets apart.
    std::set<std::string> withFiles;
    for (const StockRecord* r : written.securities)
        withFiles.insert(std::to_string(r->market) + std::string(r->code, 6));
    ASSERT_FALSE(withFiles.empty());
    CConditionSelectCore core(&calc, &TerminalSelectData());
    core.Insert(Cond("ANYBAR", 5));
    core.Insert(Cond("ANYBAR", 6));
    // The order is insert, resolve, begin, then evaluate. A failed Resolve ends the test here, as
    // the evaluations after it would mean nothing.
    ASSERT_TRUE(core.Resolve());
    core.BeginRun();
    int selected = 0;
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < store->Count(m); ++i) {
            const StockRecord* r = store->GetStockInMarket(m, int16_t(i));
            const bool has = withFiles.count(std::to_string(r->market) + std::string(r->code, 6)) > 0;
            EXPECT_EQ(core.Evaluate(r), has) << r->code;
            selected += has;
        }
    // Catches a security that has day files but is absent from the loaded tables, which the loop
    // would never visit.
    EXPECT_EQ(selected, int(withFiles.size()));
    // The custom figures read the same table: listing days and a day-bar indicator.
    const StockRecord* first = written.securities.front();
    CCustomSelectCore custom(&calc, &TerminalSelectData());
    custom.barCount = GetDownloadBlockSize();
    // The rsi start of -1 lies outside the 0 to 100 checked below, so a call that returned true
    // without writing its result would still fail.
    double days = -1, rsi = -1;
    EXPECT_TRUE(custom.FieldValue(60, first, nullptr, &days));
    EXPECT_EQ(days, GetDaysSinceListing(store->GetNumberByCodeInMarket(first->code, first->market)));
    EXPECT_TRUE(custom.FieldValue(62, first, nullptr, &rsi));
    EXPECT_GE(rsi, 0);
    EXPECT_LE(rsi, 100);
}

TEST_F(TerminalPath, ClosingWhileIdleTellsTheFrame)
{
    FrameCatcher frame;
    auto* conditions = new CConditionSelectDlg(frame.GetSafeHwnd(), nullptr, &calc);
    conditions->OnInitDialog();
    conditions->show();
    auto* custom = new CCustomSelectDlg(frame.GetSafeHwnd(), nullptr, &calc);
    custom->OnInitDialog();
    custom->show();
    // Raised by hand, as no run is going, so that the check below proves that closing lowers it.
    SelectionInProgressFlag() = true;
    conditions->OnCancel();
    custom->OnCancel();
    // The notices are posted rather than sent, so they reach the frame only once the queue is
    // pumped.
    PumpMessages();
    EXPECT_EQ(frame.closed, (std::vector<QWidget*>{conditions, custom}));
    EXPECT_FALSE(SelectionInProgressFlag());
    EXPECT_FALSE(conditions->isVisible());
    // Enter does nothing.
    custom->show();
    custom->OnOK();
    EXPECT_TRUE(custom->isVisible());
    delete conditions;
    delete custom;
}
