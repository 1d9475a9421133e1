// The two screening windows over a generated market, offscreen: building
// the condition list through the controls, saving and loading it, a
// missing formula, refused periods, a run into the condition-results
// block, a stop that leaves the block as it was, and the custom window's
// tabs, conditions and run. Both windows are saved as PNGs after a run.

#include "tests/support/WindowNoticeRoute.h"
#include "tests/terminal/formula/select/SelectFixture.h"
#include "tests/terminal/formula/FakeSelectionPrompts.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/formula/DescFormDlg.h"
#include "terminal/formula/select/ConditionSelectDlg.h"
#include "terminal/formula/select/CustomSelectDlg.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/fs/File.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

using namespace selecttest;

namespace {

// Builds the text a control is expected to show from a simplified Chinese literal: ConvertText's
// result is decoded as code page 950, the traditional Chinese one. Expectations can so be written
// like the engine's names and still match what the windows display.
QString DialogShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// Every security of the generated market closes at a price set by its
// code: 1 + the code's last two digits; its quote's last price is that close.
class MarketSelectData : public CSelectData {
public:
    // Skips the code's first three characters and keeps the last two digits of the rest: "600051"
    // gives 51 and a close of 52, "600100" gives 0 and a close of 1. Prices therefore run from 1
    // to 100, never zero.
    static float LastClose(const char* code) { return float(std::atoi(code + 3) % 100) + 1; }
    // Ignores the requested count and period length, so a day and a week condition see the same
    // closes. The bars go into the engine under the period asked for.
    int LoadBars(CalcInterface& calc, const StockRecord* r, int16_t period, int, int, uint32_t) override
    {
        // Counted before anything else, so a test can show that a refused run asked for no bars.
        ++loads;
        std::vector<float> closes;
        // The series climbs by 0.01 a bar and ends exactly on LastClose, since the last bar
        // subtracts 0. For the lowest price, 1, the first bar is 0.81, still positive.
        for (int i = 0; i < 20; ++i)
            closes.push_back(LastClose(r->code) - float(19 - i) * 0.01f);
        const std::vector<CalcBarRecord> bars = SCloses(closes);
        return calc.InputData(r->code, int16_t(r->market), period, bars.data(), int(bars.size()), 0, 0);
    }
    // The last price equals the last bar's close, so a condition on the quote and one on CLOSE
    // select the same securities and ExpectedAbove serves both windows.
    bool Quote(const StockRecord* r, QuoteSnapshot* q) override
    {
        *q = QuoteSnapshot{};
        q->last = q->high = q->low = q->open = LastClose(r->code);
        q->prevClose = q->last - 0.5f;
        q->volume = 100;
        return true;
    }
    int loads = 0;
};

// Each test gets a newly written market folder, an engine with the extra formula ABOVE, and
// recorded message boxes and name prompts, so no window waits for a user. The table state, the
// user folder, the message box hook and the remembered formula are global and are set before a
// dialog is built.
class SelectDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stock tables are process-wide; clearing them first keeps securities of an earlier
        // test out of this market.
        TableState() = StockTableState{};
        options.szCount = 60;
        options.shCount = 60;
        options.extCount = 0;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        // The windows save condition files and blocks under this folder, which is why the tests
        // can look for them through the temporary folder.
        AppGlobals().userFolder = folder.winPath();
        ASSERT_TRUE(calc.Init("/p/", "/u/", "/p/Qorw.ini", ""));
        // With the closes of MarketSelectData this formula picks exactly the securities whose
        // LastClose is over N, so the result can be counted without the engine. N defaults to 10.
        above = AddCondition(calc, "ABOVE", "X: CLOSE>N;", {{"N", 0, 1000, 1, 10}});
        // Answers every box with OK at once and keeps its text. The lambda holds this fixture's
        // address, so TearDown has to take it out again.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        // Stands in for the name prompt: notes title and proposed name joined by "|", then accepts
        // with whatever the test put in typed.
        prompts.input = [this](QWidget*, const std::string& title, const std::string&, const std::string& initial,
                               std::string* out) {
            proposals.push_back(title + "|" + initial);
            *out = typed;
            return true;
        };
        // The remembered formula outlives a dialog; without the reset the choice made in one test
        // would be the starting choice of the next.
        CConditionSelectDlg::RememberedFormula() = 0;
    }
    void TearDown() override
    {
        // The hook refers to this fixture and must be gone before the fixture is destroyed.
        plat::SetMessageBoxHook(nullptr);
        store.reset();
        TableState() = StockTableState{};
    }
    // Fills an oversized buffer with the range's global numbers and cuts it to the count returned.
    // Its size is also the denominator of the percentage the window shows.
    std::vector<int16_t> RangeNumbers()
    {
        std::vector<int16_t> r(6000, -1);
        const uint8_t refs[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
        r.resize(size_t(UnionBlockStocks(refs, 2, r.data())));
        return r;
    }
    // Applies the price rule directly to the range, independent of both selection cores. The
    // comparison is strict: for n = 50 a code ending in 49 closes at 50 and is left out, one
    // ending in 50 closes at 51 and counts.
    int ExpectedAbove(float n)
    {
        int expected = 0;
        for (int16_t number : RangeNumbers())
            expected += MarketSelectData::LastClose(store->GetStock(number)->code) > n;
        return expected;
    }
    // Uses the formula's number in the condition group as the combo's index, which holds as long
    // as the combo lists the group in engine order. An unknown name fails here and leaves the
    // combo as it was, as the assertion returns from this helper only.
    void ChooseFormula(CConditionSelectDlg& dlg, const char* name)
    {
        const int n = calc.GetIndexNo(CALC_GROUP_CONDITION, name);
        ASSERT_GE(n, 0) << name;
        dlg.FormulaCombo()->setCurrentIndex(n);
    }
    // An entry begins with its line break, as in "\r\n1600000", so the number of line feeds is the
    // number of securities in the block.
    size_t BlockLines(const char* shortName)
    {
        const std::string b = folder.read(std::string("blocknew/") + shortName + ".blk");
        return size_t(std::count(b.begin(), b.end(), '\n'));
    }
    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
    CalcInterface calc;
    MarketSelectData data;
    // Engine number of ABOVE, or -1 until SetUp has added it.
    int above = -1;
    // Box texts in the order shown. Tests clear the list before a step when they want to prove
    // that this step alone raised a box.
    std::vector<QString> boxes;
    qortest::WindowNoticeRoute notices; // the cores' boxes among them
    formulatest::FakeSelectionPrompts prompts;
    std::vector<std::string> proposals;
    // The answer the name prompt gives; a test sets it before calling a save.
    std::string typed = "mine";
};

} // namespace

// Walks one list through adding, saving, deleting, loading and filling up. The steps build on each
// other: the file saved with three conditions is what the later load restores.
TEST_F(SelectDialogs, ConditionListThroughTheControls)
{
    CConditionSelectDlg dlg(nullptr, nullptr, &calc, &data);
    dlg.OnInitDialog();
    dlg.show();
    EXPECT_EQ(dlg.FormulaCombo()->count(), calc.GetIndexNum(CALC_GROUP_CONDITION));
    EXPECT_EQ(dlg.PeriodCombo()->currentIndex(), 5);
    // The combination choice is disabled while the list is empty and becomes available once
    // conditions exist.
    EXPECT_FALSE(dlg.AndRadio()->isEnabled());
    ChooseFormula(dlg, "MACD买入");
    dlg.OnAddCondition();
    ChooseFormula(dlg, "KDJ买入");
    dlg.PeriodCombo()->setCurrentIndex(6);
    dlg.OnAddCondition();
    dlg.PeriodCombo()->setCurrentIndex(5);
    ChooseFormula(dlg, "ABOVE");
    // Added last, but it lands in front of the week condition: a new record goes behind those of
    // its own period, not at the end of the list.
    dlg.OnAddCondition();
    // Day, day, week; line k shows record k.
    const std::vector<ConditionRecord>& c = dlg.Core().Conditions();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(ConditionName(c[0]), "MACD买入");
    EXPECT_EQ(ConditionName(c[1]), "ABOVE");
    EXPECT_EQ(ConditionName(c[2]), "KDJ买入");
    EXPECT_EQ(c[2].period, 6);
    // The parameter values are copied from the engine when the condition is added, here the
    // formula's 12, 26 and 9.
    EXPECT_EQ(c[0].paramCount, 3);
    EXPECT_EQ(c[0].params[0], 12);
    EXPECT_EQ(dlg.List()->count(), 3);
    // The row just inserted is selected, which is the second and not the last.
    EXPECT_EQ(dlg.List()->currentRow(), 1);
    EXPECT_EQ(dlg.List()->item(0)->text(), DialogShown("MACD买入 (12,26,9) 日线"));
    EXPECT_EQ(dlg.List()->item(1)->text(), DialogShown("ABOVE (10) 日线"));
    EXPECT_EQ(dlg.List()->item(2)->text(), DialogShown("KDJ买入 (9,3,3) 周线"));
    EXPECT_TRUE(dlg.AndRadio()->isEnabled());
    // Save: the proposal is the names, lower-cased.
    typed = "  Both ";
    // Set before the save so that the file carries "or"; the window is switched to "and" before
    // loading, and the button can then only return through the file.
    dlg.OrRadio()->setChecked(true);
    dlg.OnSaveConditions();
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0], "保存条件|macd买入_above_kdj买入");
    // The typed name loses its outer spaces but keeps its capital B; this window lower-cases its
    // proposal, not the answer.
    ASSERT_TRUE(folder.exists("Both.con"));
    // A header of 8 bytes and three records of 46 make 146 bytes.
    EXPECT_EQ(folder.read("Both.con").size(), 8u + 46 * 3);
    // Delete removes the selected line's record.
    dlg.List()->setCurrentRow(1);
    dlg.OnDeleteCondition();
    ASSERT_EQ(dlg.Core().Conditions().size(), 2u);
    EXPECT_EQ(ConditionName(dlg.Core().Conditions()[1]), "KDJ买入");
    EXPECT_EQ(dlg.List()->item(1)->text(), DialogShown("KDJ买入 (9,3,3) 周线"));
    // After a deletion the selection moves to the line above, so a further delete has a line to
    // act on.
    EXPECT_EQ(dlg.List()->currentRow(), 0);
    // Loading restores list, combination, periods and values.
    dlg.AndRadio()->setChecked(true);
    ASSERT_TRUE(dlg.LoadConditionFile("Both.con"));
    ASSERT_EQ(dlg.Core().Conditions().size(), 3u);
    EXPECT_EQ(dlg.Core().Conditions()[2].period, 6);
    EXPECT_TRUE(dlg.OrRadio()->isChecked());
    EXPECT_EQ(dlg.List()->item(2)->text(), DialogShown("KDJ买入 (9,3,3) 周线"));
    // A name that leaves the folder takes the file-creation error.
    typed = "..\\up";
    dlg.OnSaveConditions();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().startsWith(DialogShown("文件创建错误:\n"))) << boxes.back().toStdString();
    EXPECT_FALSE(dlg.LoadConditionFile("none.con"));
    EXPECT_EQ(boxes.back(), DialogShown("不能创建文件！"));
    // A failed load leaves the list that was there, not an empty one.
    EXPECT_EQ(dlg.Core().Conditions().size(), 3u);
    // The thirtieth is refused.
    while (dlg.Core().Conditions().size() < 29)
        dlg.OnAddCondition();
    // The loop before this adds the same condition 26 times to reach 29 from 3, so repeated
    // conditions are accepted and only the number is limited. Clearing the boxes here ties the
    // message to the one add that follows.
    boxes.clear();
    dlg.OnAddCondition();
    EXPECT_EQ(dlg.Core().Conditions().size(), 29u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], DialogShown("条件太多，不能再加入!"));
}

// Shows where each refusal happens: unusable periods and unknown formulas are accepted into the
// list and turned down only when a run starts.
TEST_F(SelectDialogs, RefusalsAndAMissingFormula)
{
    CConditionSelectDlg dlg(nullptr, nullptr, &calc, &data);
    dlg.OnInitDialog();
    dlg.RunSelection(-1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], DialogShown("请加入选股条件!"));
    for (int period : {0, 8}) {
        dlg.PeriodCombo()->setCurrentIndex(period);
        // The add succeeds and stores the period in the record; the run then judges the record,
        // whatever the combo shows by that time.
        dlg.OnAddCondition();
        boxes.clear();
        dlg.PeriodCombo()->setCurrentIndex(5); // the combo no longer decides
        dlg.RunSelection(-1);
        ASSERT_EQ(boxes.size(), 1u) << period;
        EXPECT_EQ(boxes[0], DialogShown("暂不支持此周期,请选择其它周期!"));
        dlg.List()->setCurrentRow(0);
        // Empties the list again, so the second period is tested alone.
        dlg.OnDeleteCondition();
    }
    // A file naming a formula the engine does not have.
    ConditionFile f;
    // One known and one unknown formula: a single missing name is enough to refuse the whole
    // combination, and loading does not check names.
    f.records = {Cond("ABOVE", 5, {5}), Cond("GONE", 5)};
    folder.write("gone.con", ConditionFileBytes(f));
    ASSERT_TRUE(dlg.LoadConditionFile("gone.con"));
    boxes.clear();
    dlg.RunSelection(-1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), DialogShown("组合条件中有不存在的条件!"));
    EXPECT_TRUE(dlg.Finished());
    // None of the refused runs in this test got as far as reading bars.
    EXPECT_EQ(data.loads, 0);
    // After a finished run, a refused one included, choosing a formula starts a new list: the old
    // conditions go and the finished state is cleared.
    ChooseFormula(dlg, "KDJ买入");
    EXPECT_EQ(dlg.List()->count(), 0);
    EXPECT_TRUE(dlg.Core().Conditions().empty());
    EXPECT_FALSE(dlg.Finished());
}

TEST_F(SelectDialogs, FilesOverAMegabyteLoadTheirFirstRecords)
{
    // Both windows read the header and their first 29 or 50 records of a
    // file however long it is; the others are not read.
    ConditionFile con;
    // Combination 1 is "or", which the radio button is checked against below. The custom file
    // further down keeps the default and must show "and".
    con.combination = 1;
    for (int i = 0; i < 30000; ++i) // 1.38 MB
        con.records.push_back(Cond(i % 2 ? "ABOVE" : "GONE", 5 + i % 3, {i}));
    folder.write("big.con", ConditionFileBytes(con));
    CConditionSelectDlg dlg(nullptr, nullptr, &calc, &data);
    dlg.OnInitDialog();
    ASSERT_TRUE(dlg.LoadConditionFile("big.con"));
    // The streamed text is evaluated only if the expectation fails, so back() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    ASSERT_EQ(dlg.Core().Conditions().size(), 29u);
    EXPECT_EQ(dlg.List()->count(), 29);
    EXPECT_TRUE(dlg.OrRadio()->isChecked());
    int seen[3] = {};
    // Counts by period instead of by position, because the window may group records by period. Of
    // records 0 to 28 the remainders 0, 1 and 2 of i % 3 occur 10, 10 and 9 times.
    for (const ConditionRecord& r : dlg.Core().Conditions())
        ++seen[r.period - 5];
    EXPECT_EQ(seen[0] + seen[1] + seen[2], 29);
    EXPECT_EQ(seen[0], 10); // records 0, 3, ..., 27 of the file

    CustomFile cus;
    for (int i = 0; i < 20000; ++i) { // 1.2 MB
        CustomConditionRecord r{};
        r.field = 40;
        r.compare = i % 3;
        SetCustomThreshold(r, float(i));
        std::snprintf(r.text, sizeof r.text, "P %d", i);
        cus.records.push_back(r);
    }
    folder.write("big.cus", CustomFileBytes(cus));
    CCustomSelectDlg custom(nullptr, nullptr, &calc, &data);
    custom.OnInitDialog();
    ASSERT_TRUE(custom.LoadCustomFile("big.cus"));
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    ASSERT_EQ(custom.Core().conditions.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        // Text and threshold both carry the record's index, so this proves that the first 50 were
        // taken and their order kept.
        EXPECT_EQ(CustomText(custom.Core().conditions[size_t(i)]), "P " + std::to_string(i));
        EXPECT_FLOAT_EQ(CustomThresholdFloat(custom.Core().conditions[size_t(i)]), float(i));
    }
    EXPECT_TRUE(custom.AndRadio()->isChecked());
}

// Runs the same list twice, first to the end and then with a stop, and compares the engine's
// parameter values before and after, since a run must leave them as the user set them.
TEST_F(SelectDialogs, ConditionRunFillsTheBlockAndAStopLeavesIt)
{
    tag_INDEXINFO* info = calc.GetIndexInfo(CALC_GROUP_CONDITION, above);
    // Sets N for period 5, the day, only. Adding a day condition must pick up 50 and not the
    // default 10.
    info->params[0].value[5] = 50;
    const tag_INDEXINFO before = *info;
    CConditionSelectDlg dlg(nullptr, nullptr, &calc, &data);
    dlg.OnInitDialog();
    dlg.show();
    ChooseFormula(dlg, "ABOVE");
    dlg.OnAddCondition();
    ASSERT_EQ(dlg.Core().Conditions()[0].params[0], 50);
    // The week condition's values go into the week's slot only.
    dlg.PeriodCombo()->setCurrentIndex(6);
    // The week condition sees the same closes but has the lower default N, so it holds wherever
    // the day condition does and the expected result is simply the securities above 50.
    dlg.OnAddCondition();
    dlg.PeriodCombo()->setCurrentIndex(5);
    bool flagSeen = false;
    QString closeText;
    // Called during the run, the only time at which the progress flag and the button's stop
    // caption can be observed.
    dlg.onRunStep = [&](int) {
        flagSeen = flagSeen || SelectionInProgressFlag();
        closeText = dlg.CloseButton()->text();
    };
    dlg.RunSelection(-1);
    EXPECT_TRUE(flagSeen);
    EXPECT_FALSE(SelectionInProgressFlag());
    EXPECT_EQ(closeText, QString::fromUtf16(u"停止選股"));
    EXPECT_EQ(dlg.CloseButton()->text(), QString::fromUtf16(u"關閉"));
    const int expected = ExpectedAbove(50);
    // Guards against a market in which nothing matches, where the comparisons below would prove
    // little.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(dlg.ResultCount(), expected);
    EXPECT_EQ(BlockLines("TJG"), size_t(expected));
    EXPECT_EQ(dlg.StatusText(), "选股完毕. ");
    // The percentage is of all securities in the range, not of those with data: 30 of 120 would
    // read "30/25.0%".
    EXPECT_EQ(dlg.SelectedLabel()->text(),
              QString::asprintf("%d/%.1f%%", expected, expected * 100.0 / double(RangeNumbers().size())));
    // Two groups: two loads per security with a stored close.
    EXPECT_GT(data.loads, 0);
    EXPECT_EQ(std::memcmp(info->params, before.params, sizeof info->params), 0);
    EXPECT_TRUE(dlg.Finished());
    dlg.grab().save(QString::fromStdString((qortest::BuildDir() / "condition_select_dialog.png").string()));

    // A stop at the fifth security writes nothing.
    folder.write("blocknew/TJG.blk", "\r\n1600000");
    // The step number counts from 0, so 4 is the fifth security. The same OnCancel that closes an
    // idle window only requests a stop here.
    dlg.onRunStep = [&](int i) {
        if (i == 4)
            dlg.OnCancel();
    };
    const int loadsBefore = data.loads;
    dlg.RunSelection(-1);
    EXPECT_EQ(folder.read("blocknew/TJG.blk"), "\r\n1600000");
    // Four securities were completed before the stop, each loaded once for the day group and once
    // for the week group: 8 loads at most.
    EXPECT_LE(data.loads - loadsBefore, 2 * 4);
    EXPECT_TRUE(dlg.StatusText().empty());
    EXPECT_TRUE(dlg.SelectedLabel()->text().isEmpty());
    EXPECT_TRUE(dlg.Idle());
    EXPECT_TRUE(dlg.isVisible());
    // The engine's values are put back after a stopped run as well.
    EXPECT_EQ(std::memcmp(info->params, before.params, sizeof info->params), 0);
    // Idle, the close button closes.
    dlg.OnCancel();
    EXPECT_FALSE(dlg.isVisible());
    // The chosen formula is kept beyond the window's closing.
    EXPECT_EQ(CConditionSelectDlg::RememberedFormula(), above);
}

// Uses one window from its field lists to a stopped run. The condition window is replaced by
// runConditionDlg, and the hook last installed also answers the later adds.
TEST_F(SelectDialogs, CustomWindowTabsConditionsAndRun)
{
    CCustomSelectDlg dlg(nullptr, nullptr, &calc, &data);
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_EQ(dlg.Tabs()->count(), 3);
    EXPECT_EQ(dlg.Tabs()->tabText(1), DialogShown(" 行情"));
    const int rows[3] = {32, 12, 6};
    // Going from the last tab to the first makes each step a real change if the window opens on
    // the first; QTabBar signals a change only when the index differs.
    for (int t = 2; t >= 0; --t) {
        dlg.Tabs()->setCurrentIndex(t);
        EXPECT_EQ(dlg.Fields()->count(), rows[t]) << t;
        EXPECT_EQ(dlg.Fields()->currentRow(), 0) << t;
    }
    // 现价 > 50 through the condition window.
    dlg.Tabs()->setCurrentIndex(1);
    QString caption, okText;
    // Takes the place of the modal window: it fills the controls, calls OnOK so that the record is
    // written, and returns IDOK so that the caller accepts it.
    dlg.runConditionDlg = [&](CCustomConditionDlg& c) {
        caption = c.windowTitle();
        okText = c.OkButton()->text();
        c.CompareCombo()->setCurrentIndex(0);
        c.FloatEdit()->setText(QStringLiteral("50"));
        c.OnOK();
        return IDOK;
    };
    dlg.OnAddCondition();
    EXPECT_EQ(caption, DialogShown("添加定制条件"));
    EXPECT_EQ(okText, DialogShown("加入条件"));
    ASSERT_EQ(dlg.Core().conditions.size(), 1u);
    // The stored text is built from field, comparison and value, with two decimals and the field's
    // unit.
    EXPECT_EQ(CustomText(dlg.Core().conditions[0]), "现价 > 50.00元");
    EXPECT_EQ(dlg.List()->item(0)->text(), DialogShown("现价 > 50.00元"));
    // Modify shows the record's values and keeps its place.
    QString shown;
    dlg.runConditionDlg = [&](CCustomConditionDlg& c) {
        caption = c.windowTitle();
        shown = c.FloatEdit()->text();
        c.FloatEdit()->setText(QStringLiteral("60"));
        c.OnOK();
        return IDOK;
    };
    // Modify works on the selected line, so one has to be selected first.
    dlg.List()->setCurrentRow(0);
    dlg.OnModifyCondition();
    EXPECT_EQ(caption, DialogShown("修改定制条件"));
    EXPECT_EQ(shown, QStringLiteral("50.00"));
    EXPECT_FLOAT_EQ(CustomThresholdFloat(dlg.Core().conditions[0]), 60);
    // Puts the threshold back to 50, which the expected count below relies on.
    dlg.runConditionDlg = [&](CCustomConditionDlg& c) {
        c.FloatEdit()->setText(QStringLiteral("50"));
        c.OnOK();
        return IDOK;
    };
    dlg.OnModifyCondition();
    dlg.RunSelection(-1);
    const int expected = ExpectedAbove(50);
    EXPECT_EQ(dlg.ResultCount(), expected);
    EXPECT_EQ(BlockLines("TJG"), size_t(expected));
    EXPECT_EQ(dlg.StatusText(), "选股完毕.");
    dlg.grab().save(QString::fromStdString((qortest::BuildDir() / "custom_select_dialog.png").string()));
    // Saved lower-cased, GBK characters whole; loaded back.
    typed = "My\xE9\x4C";
    // E9 4C is a single GBK character whose second byte looks like a capital L. Lower-casing byte
    // by byte would turn 4C into 6C and name another character, so only the M may change.
    dlg.OnSaveConditions();
    // This window proposes no name: nothing follows the separator.
    ASSERT_EQ(proposals.back(), "保存组合条件|");
    std::string saved;
    ASSERT_TRUE(plat::ReadWholeFile(folder.winPath() + "my\xE9\x4C.cus", saved));
    // The header and one 60-byte record, 68 bytes.
    EXPECT_EQ(saved.size(), 8u + 60);
    dlg.OnDeleteCondition();
    EXPECT_TRUE(dlg.Core().conditions.empty());
    ASSERT_TRUE(dlg.LoadCustomFile("my\xE9\x4C.cus"));
    EXPECT_EQ(dlg.Core().conditions.size(), 1u);
    // The fifty-first is refused.
    while (dlg.Core().conditions.size() < 50)
        dlg.OnAddCondition();
    // The loop has added 49 further copies to the one loaded, all through the hook that types 50.
    boxes.clear();
    dlg.OnAddCondition();
    EXPECT_EQ(dlg.Core().conditions.size(), 50u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], DialogShown("条件太多，不能再加入!"));
    // A stop writes nothing.
    folder.write("blocknew/TJG.blk", "\r\n1600000");
    dlg.onRunStep = [&](int i) {
        if (i == 2)
            dlg.OnCancel();
    };
    dlg.RunSelection(-1);
    EXPECT_EQ(folder.read("blocknew/TJG.blk"), "\r\n1600000");
    EXPECT_TRUE(dlg.Idle());
}

// Drives the condition window without its parent, for a whole-number field, and checks that OnOK
// writes into the caller's record.
TEST_F(SelectDialogs, CustomConditionWindowAlone)
{
    const CustomField& days = *FindCustomField(60);
    CustomConditionRecord r{};
    CCustomConditionDlg add(nullptr, days, &r, false);
    add.OnInitDialog();
    // The window is never shown, so isVisible would be false for both edits. isHidden tells which
    // one was hidden on purpose: a whole-number field uses the integer edit.
    EXPECT_TRUE(add.FloatEdit()->isHidden());
    EXPECT_FALSE(add.IntEdit()->isHidden());
    ASSERT_EQ(add.CompareCombo()->count(), 3);
    EXPECT_EQ(add.CompareCombo()->itemText(1), DialogShown("等于"));
    add.CompareCombo()->setCurrentIndex(2);
    add.IntEdit()->setText(QStringLiteral("30"));
    add.OnOK();
    EXPECT_EQ(r.field, 60);
    EXPECT_EQ(r.compare, 2);
    EXPECT_EQ(CustomThresholdInt(r), 30);
    EXPECT_EQ(CustomText(r), "上市天数 < 30天");
    // The same record opened with the modify flag: the controls must start from its values instead
    // of defaults.
    CCustomConditionDlg modify(nullptr, days, &r, true);
    modify.OnInitDialog();
    EXPECT_EQ(modify.CompareCombo()->currentIndex(), 2);
    EXPECT_EQ(modify.IntEdit()->text(), QStringLiteral("30"));
    add.grab().save(QString::fromStdString((qortest::BuildDir() / "custom_condition_dialog.png").string()));
}

// Two failures around a run that has a valid condition: nothing to select from, and nowhere to
// store the result.
TEST_F(SelectDialogs, EmptyRangeAndUnwritableBlock)
{
    CCustomSelectDlg dlg(nullptr, nullptr, &calc, &data);
    dlg.OnInitDialog();
    dlg.Tabs()->setCurrentIndex(1);
    dlg.runConditionDlg = [&](CCustomConditionDlg& c) {
        c.FloatEdit()->setText(QStringLiteral("0"));
        c.OnOK();
        return IDOK;
    };
    // Without a condition the run would stop at the empty list and never reach the range check.
    dlg.OnAddCondition();
    // A range without securities: a category that holds none.
    PlanRangeRef none{};
    none.kind = 3;
    none.number = 99;
    dlg.Range() = {none};
    boxes.clear();
    dlg.RunSelection(-1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], DialogShown("请选定选股范围!或选股范围中没有股票!"));
    EXPECT_EQ(data.loads, 0);
    // The block's folder is a file: the block cannot be written, and the
    // user is told.
    dlg.Range().clear();
    // This range does hold securities, so the run goes through to the point where the block is
    // saved.
    PlanRangeRef sh{0, 0, {}};
    dlg.Range() = {sh};
    // A plain file takes the folder's name, so no block can be created beneath it.
    folder.write("blocknew", "not a folder");
    boxes.clear();
    dlg.RunSelection(-1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), DialogShown("存盘错误,不能存为板块!可能无写权限或系统资源不足!"));
    EXPECT_EQ(folder.read("blocknew"), "not a folder");
    // A failed save still ends the run and gives the window back.
    EXPECT_TRUE(dlg.Idle());
}
