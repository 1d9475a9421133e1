// The trading-system test windows over a real engine and a generated
// security table: both modes of the test window, the trade list, the
// performance chart and its back-test chart, the password prompt and the
// indicator optimisation. Each window is saved as a PNG under the test's
// folder ("backtest_shots").
#include "terminal/formula/backtest/BestIndexDlg.h"
#include "terminal/formula/backtest/PerformanceChartDlg.h"
#include "terminal/formula/backtest/ProfitChartWnd.h"
#include "terminal/formula/backtest/TradeDetailDlg.h"
#include "terminal/formula/backtest/TradeSysTestDlg.h"
#include "terminal/formula/backtest/ZbPasswordDlg.h"

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/ui/PercentProgressCtrl.h"
#include "shared/TextConvert.h"
#include "terminal/controls/DragListCtrl.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/app/TerminalFlags.h"

#include <QMenu>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>

namespace {

// Shared by the fixture, which fills it, and by ServeBars, which the engine calls. Being static it
// outlives a test, so SetUp clears it each time.
std::map<std::string, std::vector<CalcBarRecord>>& BarsByCode()
{
    static std::map<std::string, std::vector<CalcBarRecord>> bars;
    return bars;
}

// Serves the bars by code alone; market, period and dates are ignored, so each period a test
// chooses sees the same series. An unknown or null code gives 0, which is how a security without
// bars is made.
int32_t ServeBars(const char* code, int16_t, int16_t, void* out, int16_t count, tag_NTime, tag_NTime, uint8_t, uintptr_t)
{
    auto it = BarsByCode().find(code ? code : "");
    if (it == BarsByCode().end())
        return 0;
    const int n = int(it->second.size());
    // Without a buffer only the number of bars is returned, so a caller can size its buffer first.
    if (!out)
        return n;
    // A positive count limits the copy to the first bars of the series; zero or less takes them
    // all. With 160 stored, a count of 100 copies the oldest 100.
    const int take = count > 0 ? std::min<int>(count, n) : n;
    std::memcpy(out, it->second.data(), size_t(take) * sizeof(CalcBarRecord));
    return take;
}

std::vector<CalcBarRecord> WalkBars(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> step(0.0f, 0.025f);
    std::vector<CalcBarRecord> bars;
    float p = 10;
    for (int i = 0; i < n; ++i) {
        p = std::max(1.0f, p * (1 + step(rng)));
        CalcBarRecord b{};
        // Months have 20 days and years 240 bars, so each date is valid and dates rise. The last
        // of 160 bars falls on day 20 of month 8 in 2024.
        b.year = static_cast<int16_t>(2024 + i / 240);
        b.month = static_cast<uint8_t>(1 + i / 20 % 12);
        b.day = static_cast<uint8_t>(1 + i % 20);
        b.open = p * 0.995f;
        b.close = p;
        b.high = p * 1.02f;
        b.low = p * 0.98f;
        b.volume = 1000 + i;
        b.amount = p * float(b.volume);
        bars.push_back(b);
    }
    return bars;
}

// The events are processed between show and grab so that the layout and first painting are done.
// Pictures are for looking at: only the saving is checked, not their content.
void Shot(QWidget* w, const char* name)
{
    w->show();
    QApplication::processEvents();
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath(QStringLiteral("backtest_shots"));
    EXPECT_TRUE(w->grab().save(dir.filePath(QStringLiteral("backtest_shots/%1.png").arg(QLatin1String(name))), "PNG"));
}

// A GBK text as the windows show it (display bytes).
std::string Shown(const char* gbk) { return ConvertText(gbk); }
// Encodes the title as code page 950 bytes, so that it can be compared with what Shown returns.
std::string Title(const QWidget& w) { return plat::EncodeText(950, w.windowTitle()); }

class BacktestWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stock table's state is global and would otherwise carry over from the test before.
        TableState() = StockTableState{};
        marketgen::Options options;
        options.szCount = 20;
        options.shCount = 20;
        options.extCount = 0;
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), marketgen::Generate(options), options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        BarsByCode().clear();
        // Only the first six securities get bars. Number 12 exists in the table but has none, and
        // the tests use it as the security without data.
        for (int n = 0; n < 6; ++n) {
            const StockRecord* r = store->GetStock(static_cast<int16_t>(n));
            ASSERT_NE(r, nullptr);
            numbers.push_back(n);
            // The code field has a fixed size and need not end in a zero, hence strnlen. A seed of
            // its own gives each security a different walk.
            BarsByCode()[std::string(r->code, strnlen(r->code, sizeof r->code))] = WalkBars(160, 7u + unsigned(n));
        }
        engine.RegisterDataIO(ServeBars);
        ma = engine.GetIndexNo(CALC_GROUP_TRADESYS, "MA交易");
        ASSERT_GE(ma, 0);
        // This points at the engine's own record, so the ranges set here are those the windows
        // search: 2, 4, 6, 8 and 10, 15, 20, 25, 30, together 20 combinations.
        tag_INDEXINFO* info = engine.GetIndexInfo(CALC_GROUP_TRADESYS, ma);
        // A small grid: 4 x 5.
        info->params[0].minimum = 2;
        info->params[0].maximum = 8;
        info->params[0].step = 2;
        info->params[1].minimum = 10;
        info->params[1].maximum = 30;
        info->params[1].step = 5;
        // An answer of 1 lets a run go on and 0 ends it; tests replace this function to count or
        // refuse the question.
        dialogs.confirm = [](HWND, int) { return 1; };
        // Every check of a run notes whether the terminal is busy then.
        BacktestPumpHook() = [this] { busyCalls.push_back(TerminalBusyFlag()); };
        // A real message box would wait for a user. The hook notes the text and answers OK at
        // once, so tests can check which refusal was given and how often.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(plat::EncodeText(950, text));
            return IDOK;
        });
    }
    // Both hooks capture the fixture, so they must be gone before it is destroyed.
    void TearDown() override
    {
        plat::SetMessageBoxHook({});
        BacktestPumpHook() = nullptr;
        store.reset();
    }
    // Type 2 opens the trading-system test and type 1 the condition test. The dialog is not run
    // modally, so its initialisation is called by hand. It shares the fixture's engine, which lets
    // a test inspect the record the window works on.
    std::unique_ptr<CTradeSysTestDlg> Window(int type)
    {
        auto dlg = std::make_unique<CTradeSysTestDlg>(type, nullptr, nullptr, &engine);
        dlg->OnInitDialog();
        return dlg;
    }
    // Searches by the formula number stored with the entry, since the position in the list need
    // not be the number. If no entry matches, the selection stays as it was.
    void ChooseFormula(CTradeSysTestDlg& dlg, int number)
    {
        for (int i = 0; i < dlg.Formulas()->count(); ++i)
            if (dlg.Formulas()->itemData(i).toInt() == number)
                dlg.Formulas()->setCurrentIndex(i);
    }
    // Returns a copy, so that a later comparison shows whether the window left the engine's record
    // as it found it.
    tag_INDEXINFO Record(int type, int number) { return *engine.GetIndexInfo(type, number); }
    std::string Status(const CTradeSysTestDlg& dlg) const { return dlg.StatusText(); }

    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
    CalcInterface engine;
    int ma = -1;
    std::vector<int32_t> numbers;
    std::vector<std::string> boxes;
    std::vector<bool> busyCalls;
    // The shell's picker picks nothing; the history check is the test's.
    struct Dialogs final : BacktestDialogs {
        std::function<int(HWND, int)> confirm;
        std::vector<int32_t> PickStocks(QWidget*) override { return {}; }
        int ConfirmHistory(HWND owner, int kind) override { return confirm(owner, kind); }
        void PopupMenu(QMenu& menu, const QPoint& at) override { menu.exec(at); }
    } dialogs;
    // Declared after dialogs because members are destroyed in reverse order: the route to it ends
    // while the object still exists.
    plat::ScopedRoute<BacktestDialogs> dialogsRoute{&dialogs};
};

} // namespace

TEST_F(BacktestWindows, ReturnTestFillsRowsAndAverageAndKeepsTheRecord)
{
    auto dlg = Window(2);
    ChooseFormula(*dlg, ma);
    EXPECT_EQ(Title(*dlg), Shown("交易系统参数测试"));
    EXPECT_FALSE(dlg->WindowEdit()->isVisibleTo(dlg.get()));
    dlg->ParamEdit(0)->setText(QStringLiteral("5"));
    dlg->ParamEdit(1)->setText(QStringLiteral("20"));
    dlg->AddStocks({numbers[0], numbers[1], numbers[2]});
    // A run writes the typed values into the engine's record while it works, so a copy taken
    // before shows that 5 and 20 are gone again afterwards.
    const tag_INDEXINFO before = Record(2, ma);
    dlg->OnOK();
    EXPECT_EQ(std::memcmp(engine.GetIndexInfo(2, ma), &before, sizeof before), 0);
    EXPECT_EQ(Status(*dlg), "测试完毕");
    // In the return test the pump runs once per security, so three securities give three entries,
    // each noted while the terminal counts as busy.
    EXPECT_EQ(busyCalls, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(TerminalBusyFlag());
    // Three securities and the average row below them.
    ASSERT_EQ(dlg->Results()->GetItemCount(), 4);
    EXPECT_EQ(dlg->CellText(3, 0), Shown("综合平均"));
    EXPECT_EQ(dlg->Headers().size(), 5u);

    // The first row against the engine directly with the same values.
    const StockRecord* r = store->GetStock(static_cast<int16_t>(numbers[0]));
    const std::string code(r->code, strnlen(r->code, sizeof r->code));
    tag_INDEXINFO* info = engine.GetIndexInfo(2, ma);
    const tag_INDEXINFO saved = *info;
    // The direct evaluation reads the current values from the record, so they are set as the edits
    // had them and the saved record is put back after it.
    info->params[0].value[5] = 5;
    info->params[1].value[5] = 20;
    const auto& bars = BarsByCode()[code];
    ASSERT_GT(engine.InputData(code.c_str(), r->market, CALC_PERIOD_DAY, bars.data(), int(bars.size()), 0, 0), 0);
    CTradeSysTest t(&engine);
    t.formulaIndex = ma;
    t.testKind = 1;
    t.SetSecurity(code.c_str(), r->market);
    t.EvaluateCombination(nullptr, int(bars.size()), 0, -1);
    *info = saved;
    char text[32];
    std::snprintf(text, sizeof text, "%5.1f", double(t.totalReturn) * 100);
    // Only a security that traded has a figure to compare; otherwise the cell is compared with
    // itself.
    EXPECT_EQ(dlg->CellText(0, 2), t.trades ? text : dlg->CellText(0, 2));
    std::snprintf(text, sizeof text, "%5.1f", double(t.periodChange) * 100);
    if (t.trades) {
        EXPECT_EQ(dlg->CellText(0, 1), text);
    }
    // The average divides the sums by the number of listed securities.
    double sum = 0;
    // The sum uses the figures as displayed, already rounded. A cell of dashes reads as 0, yet its
    // security still counts in the divisor: 12.3, -4.0 and dashes give 8.3 / 3 = 2.77.
    for (int row = 0; row < 3; ++row)
        sum += std::atof(dlg->CellText(row, 1).c_str());
    std::snprintf(text, sizeof text, "%.2f", sum / 3);
    EXPECT_EQ(dlg->CellText(3, 1), text);
    Shot(dlg.get(), "trade_system_return_test");

    // A column switched on clears the results shown.
    dlg->OnToggleTradeColumn(CTradeSysTestDlg::kTradeColumnMenu + 6); // 交易次数
    // Cells filled for the old columns would not fit the new ones, so the three securities stay
    // with empty cells and the average row disappears.
    EXPECT_EQ(dlg->Headers().size(), 6u);
    EXPECT_EQ(dlg->Results()->GetItemCount(), 3);
    EXPECT_EQ(dlg->CellText(0, 1), "");
}

TEST_F(BacktestWindows, BestParameterRunMatchesTheSearchAndStopsThroughThePump)
{
    auto dlg = Window(2);
    ChooseFormula(*dlg, ma);
    dlg->OnBestParamTest();
    // The grid supplies the values in this mode, so there is nothing to type.
    EXPECT_FALSE(dlg->ParamEdit(0)->isEnabled());
    dlg->AddStocks({numbers[0], numbers[1], numbers[2], numbers[3]});
    const tag_INDEXINFO before = Record(2, ma);
    dlg->OnOK();
    EXPECT_EQ(std::memcmp(engine.GetIndexInfo(2, ma), &before, sizeof before), 0);
    ASSERT_EQ(dlg->BestValues().size(), 2u);
    // The same sums by a plain loop over the four securities.
    std::vector<float> sums(20, 0.0f);
    // The loop writes its pairs straight into the engine's record, which is why the copy taken
    // before is put back when it ends.
    tag_INDEXINFO* info = engine.GetIndexInfo(2, ma);
    for (int s = 0; s < 4; ++s) {
        const StockRecord* r = store->GetStock(static_cast<int16_t>(numbers[size_t(s)]));
        const std::string code(r->code, strnlen(r->code, sizeof r->code));
        const auto& bars = BarsByCode()[code];
        engine.InputData(code.c_str(), r->market, CALC_PERIOD_DAY, bars.data(), int(bars.size()), 0, 0);
        int k = 0;
        for (int a = 2; a <= 8; a += 2)
            for (int b = 10; b <= 30; b += 5, ++k) {
                info->params[0].value[5] = float(a);
                info->params[1].value[5] = float(b);
                float* p[4];
                for (float*& l : p)
                    l = engine.Allocfloat(int(bars.size()));
                engine.Calc(2, ma, p);
                CTradeSysTest one;
                one.bars = engine.Data();
                one.SetSecurity(code.c_str(), r->market);
                const TradeSimulation sim = one.Simulate(p, int(bars.size()));
                // A pair that never bought adds 0 for that security, so sums stay comparable
                // between pairs. The total return is used because it is the target the window
                // scores by here.
                sums[size_t(k)] += sim.bought ? sim.T : 0.0f;
                for (float* l : p)
                    engine.Freefloat(l);
            }
    }
    *info = before;
    // The first of equal sums is taken, as the window does. Five values of the second parameter
    // turn index 7 into 1 and 2, that is the pair 4 and 20.
    const size_t best = size_t(std::max_element(sums.begin(), sums.end()) - sums.begin());
    EXPECT_FLOAT_EQ(dlg->BestValues()[0], float(2 + 2 * (best / 5)));
    EXPECT_FLOAT_EQ(dlg->BestValues()[1], float(10 + 5 * (best % 5)));
    char status[96];
    std::snprintf(status, sizeof status, "测试完毕:最优参数为 %d ,%d", int(dlg->BestValues()[0]), int(dlg->BestValues()[1]));
    EXPECT_EQ(Status(*dlg), status);
    // A row with trades shows its best values as "a,b".
    bool listed = false;
    // Not each security needs to have traded, so it is enough that one of the four rows lists a
    // pair.
    for (int row = 0; row < 4; ++row)
        listed |= dlg->CellText(row, 4).find(',') != std::string::npos;
    EXPECT_TRUE(listed);
    Shot(dlg.get(), "trade_system_best_test");

    // The close button during a run stops it after the current combination.
    int pumps = 0;
    BacktestPumpHook() = [&] {
        // In this mode the pump runs once per combination. The first security takes 20 calls, so
        // call 27 falls on the seventh combination of the second one.
        if (++pumps == 27)
            dlg->OnCancel();
    };
    dlg->OnOK();
    // Exactly 27 calls show that no further combination was started after the stop.
    EXPECT_EQ(pumps, 27);
    EXPECT_EQ(Status(*dlg), "测试中断!");
    EXPECT_EQ(dlg->Progress()->pos(), 0);
    // Sums over only part of the securities would favour the wrong pair, so a stopped run offers
    // no best values.
    EXPECT_TRUE(dlg->BestValues().empty());
    EXPECT_TRUE(dlg->Idle());
    EXPECT_FALSE(dlg->Running());
    EXPECT_EQ(std::memcmp(engine.GetIndexInfo(2, ma), &before, sizeof before), 0);
    // The first security's row was filled, the second was stopped in.
    EXPECT_NE(dlg->CellText(0, 1), "");
    EXPECT_EQ(dlg->CellText(1, 1), "");
    EXPECT_EQ(plat::EncodeText(950, dlg->CloseButton()->text()), Shown("关闭"));
}

// Each refused run must leave one message and start no work. The messages are collected in boxes
// and compared at the end in the order of the runs, so a run added in between shifts the indexes.
TEST_F(BacktestWindows, RefusedRunsSayWhy)
{
    auto dlg = Window(2);
    ChooseFormula(*dlg, ma);
    dlg->OnOK();
    dlg->AddStocks({numbers[0]});
    // Entries 0 and 8 of the period list are not supported; entry 5 is used for the runs that
    // should get further.
    dlg->Periods()->setCurrentIndex(0);
    dlg->OnOK();
    dlg->Periods()->setCurrentIndex(8);
    dlg->OnOK();
    dlg->Periods()->setCurrentIndex(5);
    // One day after the end is enough for a refusal; the start is then moved back so that the next
    // run fails for its own reason.
    dlg->StartDate()->setDate(dlg->EndDate()->date().addDays(1));
    dlg->OnOK();
    dlg->StartDate()->setDate(dlg->EndDate()->date().addDays(-30));
    // A grid of 10^9 is refused before anything runs.
    tag_INDEXINFO* info = engine.GetIndexInfo(2, ma);
    const tag_INDEXINFO keep = *info;
    // Three parameters of 1,000 values each give the 10^9 combinations. The record is restored
    // from keep straight after the run.
    info->paramCount = 3;
    for (int j = 0; j < 3; ++j) {
        info->params[j].minimum = 0;
        info->params[j].maximum = 999;
        info->params[j].step = 1;
    }
    dlg->OnBestParamTest();
    dlg->OnOK();
    *info = keep;
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0], Shown("请加入测试股票！"));
    EXPECT_EQ(boxes[1], Shown("暂不支持此周期,请选择其它周期!"));
    EXPECT_EQ(boxes[2], Shown("暂不支持此周期,请选择其它周期!"));
    EXPECT_EQ(boxes[3], Shown("起始日期应在终至日期之前!"));
    EXPECT_EQ(boxes[4], Shown("参数组合过多,不能探索最佳参数!"));
    // The pump was not called, so the refusals came before the first security was touched.
    EXPECT_TRUE(busyCalls.empty());
    // A formula without parameters runs the return test only.
    CalcFormulaDef def;
    def.type = 2;
    def.name = "NP";
    def.text = "ENTERLONG:CROSS(C,MA(C,5));\r\nEXITLONG:CROSS(MA(C,5),C);";
    const int np = engine.AddFormula(def);
    ASSERT_GE(np, 0);
    // The formula was added after the first window had been set up, so a new window is opened to
    // choose it from.
    auto fresh = Window(2);
    ChooseFormula(*fresh, np);
    fresh->AddStocks({numbers[0], numbers[1]});
    fresh->OnBestParamTest();
    fresh->OnOK();
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[5], Shown("该专家系统没有参数，不能探索最佳参数!"));
    // Back in the return test the same formula runs, since no values have to be searched.
    fresh->OnParamReturnTest();
    fresh->OnOK();
    EXPECT_EQ(fresh->StatusText(), "测试完毕");
}

TEST_F(BacktestWindows, ConditionModeSignalsAndDetail)
{
    auto dlg = Window(1);
    EXPECT_EQ(Title(*dlg), Shown("条件选股参数测试"));
    EXPECT_TRUE(dlg->WindowEdit()->isVisibleTo(dlg.get()));
    EXPECT_EQ(dlg->Targets()->currentIndex(), 1);
    // Switches 3, 5, 7 and 9 start off: 11 - 4 columns.
    EXPECT_EQ(dlg->Headers().size(), 7u);
    ASSERT_GT(dlg->Formulas()->count(), 0);
    dlg->AddStocks({numbers[0], numbers[1]});
    // A length of 1 is below the lower limit, so the first run ends in a message and only the
    // second one measures anything.
    dlg->WindowEdit()->setText(QStringLiteral("1"));
    dlg->OnOK();
    ASSERT_EQ(boxes.size(), 1u); // the window length's range
    dlg->WindowEdit()->setText(QStringLiteral("10"));
    dlg->OnOK();
    EXPECT_EQ(dlg->StatusText(), "测试完毕");
    EXPECT_EQ(dlg->State().windowLength, 10);
    Shot(dlg.get(), "condition_return_test");
    // The detail of a row lists one "满足条件" row per signal.
    dlg->SelectRow(0);
    dlg->OnStockDetail();
    CTradeDetailDlg* detail = dlg->LastTradeList();
    // Dashes mean that the security had no signal. Then no list is opened and there is nothing to
    // check.
    if (dlg->CellText(0, 1) != "----") {
        ASSERT_NE(detail, nullptr);
        ASSERT_GT(detail->RowCount(), 0);
        const auto row = detail->RowTexts(0);
        EXPECT_EQ(row[1], Shown("满足条件"));
        EXPECT_EQ(row[3], "");
        EXPECT_EQ(row[4], "");
        // The list outlives the click that opened it, so the test deletes it. The check at the end
        // can then expect that no list is left.
        delete detail;
    }
    // The average row opens nothing.
    const int before = dlg->Results()->GetItemCount();
    dlg->SelectRow(before - 1);
    ASSERT_EQ(dlg->CellText(before - 1, 0), Shown("综合平均"));
    dlg->OnStockDetail();
    // The average belongs to no single security, so there are no trades to show for it.
    EXPECT_EQ(dlg->LastTradeList(), nullptr);
}

TEST_F(BacktestWindows, TradeListSortDeleteAndChart)
{
    auto dlg = Window(2);
    ChooseFormula(*dlg, ma);
    dlg->ParamEdit(0)->setText(QStringLiteral("3"));
    dlg->ParamEdit(1)->setText(QStringLiteral("abc")); // not a number: the value stays
    dlg->AddStocks({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]});
    // The copy serves the test run, the trade list and the chart runs alike: each of them
    // evaluates with its own values and has to put the record back.
    const tag_INDEXINFO before = Record(2, ma);
    dlg->OnOK();
    // Sorting by the total return puts the largest first; "----" ranks 0.
    dlg->OnColumnClick(2);
    // Starts above any return that can occur here, so the first row passes, and each later one
    // must not exceed its predecessor.
    double last = 1e9;
    for (int row = 0; row < dlg->Results()->GetItemCount(); ++row) {
        const std::string t = dlg->CellText(row, 2);
        const double v = t.empty() || t == "----" ? 0 : std::atof(t.c_str());
        EXPECT_LE(v, last);
        last = v;
    }
    // Delete removes the security of the selected row.
    dlg->SelectRow(1);
    // The upper 16 bits of a row's data hold the security. After sorting, the row number no longer
    // tells which one it is.
    const uint32_t security = dlg->Results()->GetItemData(1) >> 16;
    dlg->OnDeleteStocks();
    EXPECT_EQ(dlg->State().testList.size(), 4u);
    EXPECT_EQ(std::count(dlg->State().testList.begin(), dlg->State().testList.end(), int32_t(security)), 0);

    // A trade list of a security that traded.
    dlg->OnOK();
    // The list was run again with four securities. Only rows 0 to 3 are searched because the
    // average row follows them and has no trades of its own.
    int traded = -1;
    for (int row = 0; row < 4 && traded < 0; ++row)
        if (dlg->CellText(row, 1) != "----")
            traded = row;
    ASSERT_GE(traded, 0);
    dlg->SelectRow(traded);
    dlg->OnStockDetail();
    CTradeDetailDlg* detail = dlg->LastTradeList();
    ASSERT_NE(detail, nullptr);
    // A buy is followed by its sale or by the closing record on the last bar, so a security that
    // traded has at least two rows.
    ASSERT_GE(detail->RowCount(), 2);
    EXPECT_EQ(detail->RowTexts(0)[1], Shown("买入"));
    EXPECT_EQ(detail->RowTexts(0)[4], "");
    Shot(detail, "trade_list");
    EXPECT_EQ(std::memcmp(engine.GetIndexInfo(2, ma), &before, sizeof before), 0);

    // The chart over every listed security.
    std::map<int32_t, TradeRecord> closes, shownCloses;
    std::vector<TradeRecord> trades, shownTrades;
    // Takes the place of the chart window. Both containers arrive by reference and are copied, so
    // they can be checked after the call and shown in a chart below.
    dlg->showChart = [&](const std::map<int32_t, TradeRecord>& c, const std::vector<TradeRecord>& t) {
        closes = c;
        trades = t;
    };
    dlg->OnPerformanceChart();
    EXPECT_EQ(dlg->StatusText(), "测试完毕！");
    EXPECT_FALSE(closes.empty());
    // Closes hold at most one sale per date while the trades also hold the buys, so there must be
    // more trades.
    EXPECT_GT(trades.size(), closes.size());
    EXPECT_EQ(std::memcmp(engine.GetIndexInfo(2, ma), &before, sizeof before), 0);
    // Kept aside because closes is emptied for the stopped run, which must not fill it again.
    shownCloses = closes;
    shownTrades = trades;
    // Stopped at the first security: no chart, the record as it was.
    closes.clear();
    BacktestPumpHook() = [&] { dlg->OnCancel(); };
    dlg->OnPerformanceChart();
    EXPECT_EQ(dlg->StatusText(), "测试中断!");
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(std::memcmp(engine.GetIndexInfo(2, ma), &before, sizeof before), 0);
    BacktestPumpHook() = nullptr;

    CPerformanceChartDlg chart;
    chart.chartCloses = shownCloses;
    chart.chartTrades = shownTrades;
    chart.OnInitDialog();
    Shot(&chart, "performance_chart");
    // Home puts the cross-hair on the first entry, so the picture and the group opened by Enter
    // both refer to entry 0.
    chart.Chart()->OnKey(Qt::Key_Home, false);
    chart.Chart()->Render();
    EXPECT_EQ(chart.Chart()->CrossHair(), 0);
    Shot(&chart, "performance_chart_cross");
    // Enter opens the cross-hair entry's trade group: its buys and the sale.
    chart.Chart()->OnKey(Qt::Key_Return, false);
    ASSERT_NE(chart.Chart()->LastDetail(), nullptr);
    const auto group = chart.Chart()->TradeGroup(0);
    ASSERT_GE(group.size(), 2u);
    // The buys come first and the group ends with its close: kind 0 for a sale on a signal, -1 for
    // a position closed on the last bar.
    EXPECT_EQ(group.front().kind, 1);
    EXPECT_TRUE(group.back().kind == 0 || group.back().kind == -1);
}

namespace {

// Builds a closing record in May 2024. The time field keeps the year in its first two bytes, then
// month and day, so day 2 has the key 20240502. Kind 0 marks a sale; a test that needs a buy
// changes it to 1.
TradeRecord Sale(int day, int security, float percent, float best, float worst, int shares = 1000, float price = 10)
{
    TradeRecord r{};
    r.security = security;
    const int16_t year = 2024;
    std::memcpy(r.time, &year, 2);
    r.time[2] = 5;
    r.time[3] = static_cast<uint8_t>(day);
    r.kind = 0;
    r.price = price;
    r.shares = shares;
    r.profitPercent = percent;
    r.bestPercent = best;
    r.worstPercent = worst;
    return r;
}

} // namespace

// A candle opens at the sum of the returns before it. The first entry ends at 10, so the second,
// with -3, best 2 and worst -4, opens at 10, closes at 7 and reaches from 6 to 12.
TEST(ProfitChart, CandleAfterTenPercentAtTheLayoutsPixels)
{
    std::map<int32_t, TradeRecord> entries;
    entries[20240501] = Sale(1, 0, 10, 10, 10);
    entries[20240502] = Sale(2, 0, -3, 2, -4, 1000, 0.5f);
    CProfitChartWnd chart;
    chart.resize(600, 400);
    chart.SetData(entries, {});
    chart.Render();
    const QRect up = chart.UpperPane();
    // Lowest 6 - 5, highest 12 + 5 over the entries (and the first open 0).
    EXPECT_EQ(chart.Low(), -5);
    // The range runs from 0 - 5 to 12 + 5, which are the 22 units the scale below divides by.
    EXPECT_EQ(chart.High(), 17);
    const QFontMetrics fm(chart.font());
    const double scale = (up.height() - 2.0 * fm.height()) / 22.0;
    // The lowest value lies on the bottom edge and larger ones above it. The expected value is
    // truncated, not rounded, because the comparison is to the pixel.
    auto y = [&](double v) { return int(std::trunc(up.bottom() - (v + 5) * scale)); };
    const ChartPoint& p = chart.Positions()[1];
    EXPECT_EQ(p.openY, y(10));
    EXPECT_EQ(p.closeY, y(7));
    EXPECT_EQ(p.highY, y(12));
    EXPECT_EQ(p.lowY, y(6));
    // Two entries divide the width into three steps, so entry 1 stands at two steps from the left
    // edge.
    const double step = (chart.Frame().right() - chart.Frame().left()) / 3.0;
    EXPECT_EQ(p.x, int(std::trunc(2 * step + chart.Frame().left())));
    EXPECT_GT(p.closeY, p.openY); // falling: the close is drawn lower
    // The sum through the second entry is 10 - 3.
    EXPECT_NEAR(chart.SumThrough(1), 7.0, 1e-6);
    // A falling candle is painted in the falling colour.
    const QImage& img = chart.Saved();
    // Sampled halfway between open and close and two pixels to the side of the candle's own x,
    // which lies within the body.
    const QColor body = img.pixelColor(p.x + 2, (p.openY + p.closeY) / 2);
    const COLORREF down = SchemeColour(kSlotFalling);
    // A COLORREF keeps red in its lowest byte, then green, then blue, so the parts are taken out
    // in that order.
    EXPECT_EQ(body, QColor(int(down & 0xFF), int(down >> 8 & 0xFF), int(down >> 16 & 0xFF)));
    // Hover over the close point shows the box; a click opens the group.
    chart.OnMouseMovePoint(QPoint(p.x, p.closeY));
    EXPECT_EQ(chart.HoverEntry(), 1);
    // Twenty pixels away in both directions is no longer over the point, so the box must go.
    chart.OnMouseMovePoint(QPoint(p.x + 20, p.closeY + 20));
    EXPECT_EQ(chart.HoverEntry(), -1);
    // Amounts below 1 still give a scale of at least 1.
    std::map<int32_t, TradeRecord> tiny;
    tiny[20240501] = Sale(1, 0, 1, 1, 1, 0, 0.5f);
    chart.SetData(tiny, {});
    chart.Render();
    // No shares make an amount of 0, and the top of the scale still has to be 1.
    EXPECT_EQ(chart.AmountTop(), 1);
    // No entries paints the frame only.
    chart.SetData({}, {});
    chart.Render();
    chart.OnKey(Qt::Key_Right, false);
    // With nothing to point at, a cursor key must not create a cross-hair.
    EXPECT_EQ(chart.CrossHair(), -1);
}

TEST(ProfitChart, KeysScrollZoomAndStop)
{
    std::map<int32_t, TradeRecord> entries;
    // The keys only have to be distinct and ascending; they need not be real dates. The returns
    // repeat from -3 to 3.
    for (int i = 0; i < 100; ++i)
        entries[20240000 + i] = Sale(1 + i % 28, 0, float(i % 7) - 3, 4, -4);
    CProfitChartWnd chart;
    chart.resize(800, 500);
    chart.SetData(entries, {});
    chart.Render();
    EXPECT_EQ(chart.VisibleCount(), 60);
    chart.OnKey(Qt::Key_Left, false); // the cross-hair appears at the mouse
    EXPECT_GE(chart.CrossHair(), 0);
    chart.OnKey(Qt::Key_Home, false);
    chart.OnKey(Qt::Key_Left, false); // at the start: no scroll
    EXPECT_EQ(chart.First(), 0);
    EXPECT_EQ(chart.CrossHair(), 0);
    chart.OnKey(Qt::Key_End, false);
    // With 100 entries and 60 visible, the last page starts at 40. The cross-hair counts from the
    // first visible entry, so the last one is 59.
    EXPECT_EQ(chart.First(), 40);
    EXPECT_EQ(chart.CrossHair(), 59);
    // A cross-hair step puts back what the last one covered: the same image
    // as a composition over a fresh copy.
    chart.Composed();
    chart.OnKey(Qt::Key_Left, false);
    chart.OnKey(Qt::Key_Left, false);
    // A deep copy is needed, because the chart composes into its image again before the two are
    // compared.
    const QImage stepped = chart.Composed().copy();
    chart.Render();
    EXPECT_TRUE(stepped == chart.Composed());
    chart.OnKey(Qt::Key_Escape, false);
    EXPECT_EQ(chart.CrossHair(), -1);
    for (int i = 0; i < 10; ++i)
        chart.OnKey(Qt::Key_Up, false);
    // Ten presses end at the lower limit of 6 visible entries. Twenty the other way end at the 100
    // that exist, and the first entry must return to 0 with them.
    EXPECT_EQ(chart.Visible(), 6);
    for (int i = 0; i < 20; ++i)
        chart.OnKey(Qt::Key_Down, false);
    EXPECT_EQ(chart.Visible(), 100);
    EXPECT_EQ(chart.First(), 0);
    // With fewer than 6 entries zooming in keeps the start at 0.
    std::map<int32_t, TradeRecord> few;
    for (int i = 0; i < 3; ++i)
        few[20240100 + i] = Sale(1 + i, 0, 1, 1, 0);
    chart.SetData(few, {});
    chart.OnKey(Qt::Key_Up, false);
    EXPECT_EQ(chart.First(), 0);
}

TEST(ProfitChart, TradeGroupTakesTheBuysBeforeTheSale)
{
    std::vector<TradeRecord> trades;
    TradeRecord buy = Sale(1, 3, 0, 0, 0);
    buy.kind = 1;
    TradeRecord otherBuy = buy;
    otherBuy.security = 4;
    // The sale at index 6 belongs with the buys at 3 and 5. Index 4 is another security's buy, and
    // the earlier sale at index 2 ends the reach of the group.
    trades = {buy, buy, Sale(3, 3, 5, 6, 1), buy, otherBuy, buy, Sale(9, 3, -2, 1, -3)};
    std::map<int32_t, TradeRecord> entries;
    // The entries are keyed by the sales' own dates, 20240503 and 20240509, so entry 0 is the
    // first sale and entry 1 the second.
    entries[trades[2].DateKey()] = trades[2];
    entries[trades[6].DateKey()] = trades[6];
    CProfitChartWnd chart;
    chart.SetData(entries, trades);
    const auto first = chart.TradeGroup(0);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2], trades[2]);
    const auto second = chart.TradeGroup(1);
    ASSERT_EQ(second.size(), 3u); // two buys of security 3, the other's skipped
    EXPECT_EQ(second.back(), trades[6]);
    // An entry not in the trade list opens an empty group.
    chart.SetData(entries, {});
    EXPECT_TRUE(chart.TradeGroup(0).empty());
}

TEST_F(BacktestWindows, PasswordIsExactAndCaseSensitive)
{
    CalcFormulaDef def;
    def.type = 2;
    def.name = "PW";
    def.password = "Secret7";
    def.text = "ENTERLONG:CROSS(C,MA(C,5));\r\nEXITLONG:CROSS(MA(C,5),C);";
    const int pw = engine.AddFormula(def);
    ASSERT_GE(pw, 0);
    const tag_INDEXINFO* info = engine.GetIndexInfo(2, pw);
    EXPECT_NE(std::string(info->password), "Secret7"); // never the clear text
    struct Case { const char* typed; bool ok; };
    // The wrong inputs differ in one way each: a letter's case, a missing last character, an added
    // space, and nothing at all.
    const Case cases[] = {{"secret7", false}, {"Secret", false}, {"Secret7 ", false}, {"", false}, {"Secret7", true}};
    for (const Case& c : cases) {
        CZbPasswordDlg dlg;
        dlg.SetFormula(&engine, info, "PW");
        dlg.OnInitDialog();
        dlg.show();
        dlg.Edit()->setText(QString::fromLatin1(c.typed));
        dlg.OnOK();
        EXPECT_EQ(dlg.result() == IDOK, c.ok) << c.typed;
        if (c.ok) {
            // After a match the typed password does not stay in the field.
            EXPECT_TRUE(dlg.Edit()->text().isEmpty());
        } else {
            // After a mismatch the whole text is selected, so that the next key replaces it. The
            // dialog stays open for another try.
            EXPECT_EQ(dlg.Edit()->selectedText(), dlg.Edit()->text()) << c.typed;
            Shot(&dlg, "password");
        }
    }
    // An unprotected formula asks nothing.
    EXPECT_TRUE(AskFormulaPassword(nullptr, &engine, engine.GetIndexInfo(2, ma)));
}

TEST_F(BacktestWindows, OptimisationFindsEachFormulasBestAndStops)
{
    CBestIndexDlg dlg(nullptr, nullptr, &engine);
    dlg.OnInitDialog();
    dlg.SetSecurity(numbers[0]);
    ASSERT_GT(dlg.List()->GetItemCount(), ma);
    // Rows of this list are addressed by formula number, which is why ma serves as the row here
    // and in CellText below.
    dlg.SetChecked(ma, true);
    const tag_INDEXINFO before = Record(2, ma);
    dlg.OnOK();
    EXPECT_EQ(dlg.StatusText(), "测试完毕!");
    // One ticked formula with 4 x 5 values makes 20 tests.
    EXPECT_EQ(dlg.TestTotal(), 20);
    EXPECT_EQ(std::memcmp(engine.GetIndexInfo(2, ma), &before, sizeof before), 0);
    EXPECT_NE(dlg.CellText(ma, 1), "");
    Shot(&dlg, "optimisation");
    // Minute periods reset the range choice and disable the pickers.
    dlg.RangeRadio()->setChecked(true);
    dlg.Periods()->setCurrentIndex(2);
    // The pickers select whole days, so they are offered for daily and longer periods only; the
    // later runs go back to entry 5.
    EXPECT_FALSE(dlg.RangeRadio()->isEnabled());
    EXPECT_FALSE(dlg.StartDate()->isEnabled());
    dlg.Periods()->setCurrentIndex(5);

    // A stop takes effect at the 100th test (the pump's step).
    tag_INDEXINFO* info = engine.GetIndexInfo(2, ma);
    // From 10 in steps of 5 the last value below 129 is 125, the 24th. The pump runs at each
    // hundredth test, so 96 tests finish without it and the stop is not seen.
    info->params[1].maximum = 129; // 4 x 24 = 96 tests: too few to stop
    dlg.SetChecked(ma, true);
    int pumps = 0;
    BacktestPumpHook() = [&] { ++pumps; dlg.OnCancel(); };
    dlg.OnOK();
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(dlg.StatusText(), "测试完毕!");
    info->params[1].maximum = 200; // 4 x 39 = 156
    dlg.SetChecked(ma, true);
    const tag_INDEXINFO wide = *info;
    dlg.OnOK();
    // Of the 156 tests one hundred are done when the pump first runs, and the stop it requests
    // ends the run there.
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(dlg.TestsDone(), 100);
    EXPECT_EQ(dlg.StatusText(), "测试中断!");
    EXPECT_EQ(std::memcmp(info, &wide, sizeof wide), 0);
    *info = before;
}

// Several buys of one trade are averaged by traded amount: 10 with amount 1 and 12 with amount 3
// give 46 / 4 = 11.5. A trade that is still open at the end is marked final and counts half in
// some targets.
TEST(WeightedSimulation, AmountWeightedTradesByHand)
{
    // An open of 0 means that the bar opens at its close.
    auto bar = [](float close, float amount, float open = 0) {
        CalcBarRecord b{};
        b.close = close;
        b.open = open ? open : close;
        b.amount = amount;
        return b;
    };
    // Buys at 10 and 12 of amounts 1 and 3, a sale at 15, a quiet bar, a buy.
    std::vector<CalcBarRecord> bars = {bar(9, 5), bar(10, 1), bar(12, 3), bar(15, 7), bar(14, 1), bar(13, 2), bar(16, 1)};
    std::vector<float> l[4];
    for (auto& v : l)
        v.assign(bars.size(), 0.0f);
    // Bars 1 and 2 buy and bar 3 sells. Bar 5 buys again without a later sale, so the second trade
    // runs to the last bar.
    l[0][1] = l[0][2] = 1;
    l[1][3] = 1;
    l[0][5] = 1;
    float* p[4] = {l[0].data(), l[1].data(), l[2].data(), l[3].data()};
    const auto trades = WeightedTrades(p, bars.data(), int(bars.size()));
    ASSERT_EQ(trades.size(), 2u);
    EXPECT_FLOAT_EQ(trades[0].buy, 11.5f);
    EXPECT_FLOAT_EQ(trades[0].sell, 15.0f);
    EXPECT_NEAR(trades[0].Return(), 15 / 11.5 - 1, 1e-6);
    EXPECT_FALSE(trades[0].final);
    // The final trade: no sale, so the last bar's close.
    EXPECT_TRUE(trades[1].final);
    EXPECT_FLOAT_EQ(trades[1].buy, 13);
    EXPECT_FLOAT_EQ(trades[1].sell, 16);
    // The returns are about 0.3043 and 0.2308. With the final trade halved the total is 0.4197,
    // and over two trades 0.2099.
    const double r0 = 15 / 11.5 - 1, r1 = 16.0 / 13 - 1;
    EXPECT_NEAR(WeightedScore(0, trades), r0 + r1 / 2, 1e-5);
    EXPECT_NEAR(WeightedScore(1, trades), (r0 + r1 / 2) / 2, 1e-5);
    // The largest winner is chosen by price difference, not by return, and its return is then
    // taken off in full. What remains is the whole return of the final trade, 0.2308, not half of
    // it.
    EXPECT_NEAR(WeightedScore(2, trades), r0 + r1 - r0, 1e-5); // 3.5 > 3: the first trade's difference
    EXPECT_NEAR(WeightedScore(5, trades), r0, 1e-5);           // 3.5 against half of 3
    EXPECT_NEAR(WeightedScore(6, trades), 0, 1e-7);
    EXPECT_NEAR(WeightedScore(7, trades), 1, 1e-6);

    // A sale followed directly by a buy continues the same trade.
    std::vector<float> m[4];
    for (auto& v : m)
        v.assign(bars.size(), 0.0f);
    m[0][1] = 1;
    m[1][2] = 1;
    m[0][3] = 1;
    float* q[4] = {m[0].data(), m[1].data(), m[2].data(), m[3].data()};
    // The buy at bar 3 follows the sale at bar 2 without a gap, so the position counts as never
    // closed and one trade comes out instead of two.
    EXPECT_EQ(WeightedTrades(q, bars.data(), int(bars.size())).size(), 1u);

    // Zero amounts fall back to plain closes; no buy gives no trades.
    for (auto& b : bars)
        b.amount = 0;
    const auto zero = WeightedTrades(p, bars.data(), int(bars.size()));
    ASSERT_EQ(zero.size(), 2u);
    // There is nothing to weigh by, so the price is the close of the later buy, 12, and not the
    // mean of 10 and 12.
    EXPECT_FLOAT_EQ(zero[0].buy, 12);
    EXPECT_FLOAT_EQ(zero[0].sell, 15);
    EXPECT_FLOAT_EQ(zero[1].buy, 16); // the last bar's open
    std::vector<float> none(bars.size(), 0.0f);
    float* n[4] = {none.data(), none.data(), none.data(), none.data()};
    EXPECT_TRUE(WeightedTrades(n, bars.data(), int(bars.size())).empty());
}

TEST_F(BacktestWindows, ReturnTestEdgesOneSecurityNoBarsAndStop)
{
    auto dlg = Window(2);
    ChooseFormula(*dlg, ma);
    const tag_INDEXINFO before = Record(2, ma);
    // One security: no average row.
    dlg->AddStocks({numbers[0]});
    dlg->OnOK();
    EXPECT_EQ(dlg->Results()->GetItemCount(), 1);
    // Its rows carry packed keys, not securities: they are not dragged.
    dlg->show();
    QWidget* port = dlg->Results()->viewport();
    const QPoint at = dlg->Results()->visualItemRect(dlg->Results()->topLevelItem(0)).center();
    // The events go to the viewport because it is the widget that receives the mouse over the
    // rows. Press, move with the button held and release follow each other as in a real drag.
    QMouseEvent press(QEvent::MouseButtonPress, at, port->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &press);
    // Forty pixels are well beyond the distance at which Qt usually starts a drag, so a list that
    // allowed dragging would start here.
    const QPoint away = at + QPoint(40, 40);
    QMouseEvent move(QEvent::MouseMove, away, port->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    EXPECT_FALSE(dlg->Results()->dragging());
    QMouseEvent release(QEvent::MouseButtonRelease, away, port->mapToGlobal(away), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port, &release);
    // A security without bars keeps only its name; the run goes on.
    const StockRecord* bare = store->GetStock(12);
    ASSERT_NE(bare, nullptr);
    // Confirms the premise of this part: the security is in the table but has no bars.
    ASSERT_EQ(BarsByCode().count(std::string(bare->code, strnlen(bare->code, sizeof bare->code))), 0u);
    dlg->OnDeleteAll();
    dlg->AddStocks({12, numbers[1]});
    dlg->OnOK();
    // Two securities and the average row; the one without data keeps its place in the list.
    ASSERT_EQ(dlg->Results()->GetItemCount(), 3);
    EXPECT_EQ(dlg->CellText(0, 1), "");
    EXPECT_NE(dlg->CellText(1, 1), "");
    // Stopped after the first security: the rest stays empty, no average.
    dlg->AddStocks({numbers[2], numbers[3]});
    BacktestPumpHook() = [&] { dlg->OnCancel(); };
    dlg->OnOK();
    EXPECT_EQ(dlg->StatusText(), "测试中断!");
    // Four securities and no average row, since an average over part of the list would mislead.
    EXPECT_EQ(dlg->Results()->GetItemCount(), 4);
    EXPECT_EQ(dlg->CellText(2, 1), "");
    EXPECT_EQ(std::memcmp(engine.GetIndexInfo(2, ma), &before, sizeof before), 0);
    BacktestPumpHook() = nullptr;
    // The window length's bounds in condition mode.
    auto cond = Window(1);
    cond->AddStocks({numbers[0]});
    // The length must be a number from 2 to 9999. The first two values lie just outside, the third
    // is no number, and each gives one message.
    for (const char* length : {"1", "10000", "abc"}) {
        boxes.clear();
        cond->WindowEdit()->setText(QString::fromLatin1(length));
        cond->OnOK();
        EXPECT_EQ(boxes.size(), 1u) << length;
    }
    boxes.clear();
    cond->WindowEdit()->setText(QStringLiteral("9999"));
    cond->OnOK();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(cond->StatusText(), "测试完毕");
    // The list holds at most 6000 securities.
    std::vector<int32_t> many;
    for (int32_t n = 0; n < 7000; ++n)
        many.push_back(n);
    // Emptied first so that the limit is reached by the 7,000 new numbers alone. The surplus is
    // dropped.
    dlg->State().testList.clear();
    dlg->AddStocks(many);
    EXPECT_EQ(dlg->State().testList.size(), size_t(kTradeTestListMax));
}

// The sale falls on the last bar, so the trade counts as final although a signal closed it. Its
// buy price is still weighted by amount, (10 + 36) / 4 = 11.5, and not taken from the last buy
// alone.
TEST(WeightedSimulation, TheFinalTradeWeighsItsBuysToo)
{
    auto bar = [](float close, float amount) {
        CalcBarRecord b{};
        b.close = b.open = close;
        b.amount = amount;
        return b;
    };
    const std::vector<CalcBarRecord> bars = {bar(10, 1), bar(12, 3), bar(15, 9)};
    std::vector<float> l[4];
    for (auto& v : l)
        v.assign(3, 0.0f);
    l[0][0] = l[0][1] = 1;
    l[3][2] = 1; // a sale on line 4
    float* p[4] = {l[0].data(), l[1].data(), l[2].data(), l[3].data()};
    const auto trades = WeightedTrades(p, bars.data(), 3);
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_TRUE(trades[0].final);
    EXPECT_FLOAT_EQ(trades[0].buy, 11.5f);
    EXPECT_NEAR(trades[0].Return(), 15 / 11.5 - 1, 1e-6);
    // The final trade counts half its return, target 2 all of it.
    EXPECT_NEAR(WeightedScore(0, trades), (15 / 11.5 - 1) / 2, 1e-6);
    EXPECT_NEAR(WeightedScore(2, trades), 0, 1e-6);
    int wins = 0, losses = 0;
    // The counts come back through the two pointers whatever the target; other calls leave them
    // out.
    WeightedScore(6, trades, &wins, &losses);
    EXPECT_EQ(wins, 1);
    EXPECT_EQ(losses, 0);
}

TEST_F(BacktestWindows, MinutePeriodsCheckTheFiveMinuteHistoryAndDashRowsOpenNothing)
{
    std::vector<int> kinds;
    dialogs.confirm = [&](HWND, int kind) {
        kinds.push_back(kind);
        return 1;
    };
    auto dlg = Window(2);
    ChooseFormula(*dlg, ma);
    dlg->AddStocks({numbers[0]});
    // Entries 1 and 4 are minute periods and ask with kind 1; entries 5 and 11 ask with kind 0.
    // The order of the list is the order of the expected kinds.
    for (int period : {1, 4, 5, 11}) {
        dlg->Periods()->setCurrentIndex(period);
        dlg->OnOK();
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 1, 0, 0}));
    // A refusal of the check ends the run before anything changes.
    dialogs.confirm = [](HWND, int) { return 0; };
    dlg->OnOK();
    // Four runs over one security each made four pump calls, and the refused fifth run added none.
    EXPECT_EQ(busyCalls.size(), 4u);
    // In the best-parameter test a row without parameter text opens nothing.
    dlg->OnBestParamTest();
    dlg->Periods()->setCurrentIndex(5);
    dialogs.confirm = [](HWND, int) { return 1; };
    const StockRecord* bare = store->GetStock(12);
    ASSERT_NE(bare, nullptr);
    dlg->OnDeleteAll();
    // A security without bars finds no best values, so its row has no parameter text from which a
    // trade list could be built.
    dlg->AddStocks({12});
    dlg->OnOK();
    dlg->SelectRow(0);
    dlg->OnStockDetail();
    EXPECT_EQ(dlg->LastTradeList(), nullptr);
}
