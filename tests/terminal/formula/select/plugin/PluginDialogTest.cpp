// The plug-in selection window over a generated market with day files: the
// parameters, the calls a run makes, its block, a stop and the refusals.

#include "tests/terminal/formula/select/plugin/SelectFixture.h"
#include "tests/terminal/blocks/FakeBlockChooserDialogs.h"
#include "tests/terminal/formula/FakeSelectionPrompts.h"

#include "terminal/formula/backtest/TradeSysTest.h"
#include "terminal/formula/select/plugin/SelectPluginDlg.h"

#include "terminal/userfiles/BlockFile.h"

#include "shared/TextConvert.h"
#include "platform/text/CodePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include <map>
#include <set>

using namespace selecttest;

namespace {

// Runs the plug-in selection window with small libraries that log their calls, and checks that
// log, the block file written, the labels and the message boxes. SetUp installs the libraries,
// opens the window on them and clears the log; a test then sets parameters, period or range and
// calls RunSelectPlugin. During a run the window calls BacktestPumpHook, which lets a test look at
// the window or stop it midway. Expected Chinese texts go through Shown, which converts them and
// decodes the result as code page 950 to match what the window displays.
QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

class PluginDialog : public MarketFolder {
protected:
    void SetUp() override
    {
        MarketFolder::SetUp();
        if (HasFatalFailure())
            return;
        InstallPlugin("full", "full.so");
        InstallPlugin("nocalc1", "nocalc1.so");
        InstallPlugin("nocalc2", "nocalc2.so");
        InstallPlugin("noregister", "noregister.so");
        InstallPlugin("noinfo", "noinfo.so");
        dlg = std::make_unique<CSelectPluginDlg>(nullptr);
        // Must be set before OnInitDialog, which fills the list from this folder.
        dlg->programFolder = folder.winPath();
        dlg->OnInitDialog();
        dlg->show();
        // Five libraries are installed but four are listed: noinfo has no description and is left
        // out.
        ASSERT_EQ(dlg->PluginCount(), 4);
        ASSERT_EQ(dlg->Plugin(0).fileName, "full.so");
        ClearLog(); // the listing's calls
    }
    void TearDown() override
    {
        // The hook is global and may hold references to a finished test's locals, so it is cleared
        // before anything else is torn down.
        BacktestPumpHook() = nullptr;
        dlg.reset();
        MarketFolder::TearDown();
    }
    // The calls of one kind ("calc1", "register", ...) of one plug-in in the log.
    std::vector<std::string> Calls(const std::string& plugin, const std::string& kind) const
    {
        std::vector<std::string> out;
        // Matched only at the start of a line, as rfind with position 0 tests a prefix: "full" and
        // "calc1" find the lines that begin "full:calc1".
        const std::string head = plugin + ":" + kind;
        for (const std::string& line : LogLines())
            if (line.rfind(head, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Works out on its own the stocks the window starts with, as the union of two block
    // references, so tests can compare calls and results with it. The entries are store numbers,
    // in the order the window is expected to visit them.
    std::vector<int16_t> DefaultRange() const
    {
        std::vector<int16_t> r(13000, -1);
        const std::vector<BlockRef> refs = {BlockRef{0, 0, {}}, BlockRef{0, 2, {}}};
        // The references go in as raw bytes, so the 2 must equal the length of refs. The buffer is
        // then cut to the count returned, which drops the unused -1 entries.
        r.resize(size_t(UnionBlockStocks(reinterpret_cast<const uint8_t*>(refs.data()), 2, r.data())));
        return r;
    }
    // Child widgets carry their control number in decimal as object name, so row k's arrows are
    // found under IDC_SPIN0 + k and then by "up" or "down".
    QToolButton* Arrow(int k, const char* which) const
    {
        return dlg->findChild<QWidget*>(QString::number(CSelectPluginDlg::IDC_SPIN0 + k))
            ->findChild<QToolButton*>(QString::fromLatin1(which));
    }
    std::unique_ptr<CSelectPluginDlg> dlg;
};

} // namespace

TEST_F(PluginDialog, TwoParametersShowTwoRowsWithinTheirBounds)
{
    EXPECT_EQ(dlg->Selected(), 0);
    EXPECT_EQ(dlg->List()->topLevelItem(0)->text(1), QStringLiteral("Pick_full"));
    EXPECT_EQ(dlg->List()->topLevelItem(0)->text(2), Shown("测试组"));
    for (int k = 0; k < 4; ++k) {
        // isVisible holds only if the window itself is shown too, which is why SetUp calls show.
        EXPECT_EQ(dlg->ParamEdit(k)->isVisible(), k < 2) << k;
        EXPECT_EQ(dlg->ParamName(k)->isVisible(), k < 2) << k;
    }
    EXPECT_EQ(dlg->ParamName(1)->text(), Shown("上涨日数"));
    EXPECT_EQ(dlg->ParamEdit(0)->text(), QStringLiteral("5"));
    EXPECT_EQ(dlg->ParamEdit(1)->text(), QStringLiteral("3"));

    // The up arrow raises by one, never past the maximum; typed values are
    // brought into the bounds when the edit is left.
    Arrow(0, "up")->click();
    EXPECT_EQ(dlg->ParamEdit(0)->text(), QStringLiteral("6"));
    dlg->ParamEdit(0)->setText(QStringLiteral("100"));
    Arrow(0, "up")->click();
    EXPECT_EQ(dlg->ParamEdit(0)->text(), QStringLiteral("100"));
    dlg->ParamEdit(0)->setText(QStringLiteral("1"));
    Arrow(0, "down")->click();
    EXPECT_EQ(dlg->ParamEdit(0)->text(), QStringLiteral("1"));
    dlg->ParamEdit(1)->setText(QStringLiteral("250"));
    // Called directly in place of the edit losing focus, since setText alone does not bring the
    // value into its bounds: 250 comes back as 100.
    dlg->OnParamEditDone(1);
    EXPECT_EQ(dlg->ParamEdit(1)->text(), QStringLiteral("100"));
    // Text that is not a number ends as 0, not as the default 3.
    dlg->ParamEdit(1)->setText(QStringLiteral("abc"));
    dlg->OnParamEditDone(1);
    EXPECT_EQ(dlg->ParamEdit(1)->text(), QStringLiteral("0"));

    // Another plug-in shows its own defaults again.
    dlg->SelectPlugin(2);
    EXPECT_EQ(dlg->Plugin(2).fileName, "nocalc2.so");
    EXPECT_EQ(dlg->ParamEdit(1)->text(), QStringLiteral("3"));
}

TEST_F(PluginDialog, AllDataRunCallsOnlyTheFirstCalculationAndFreesThePlugin)
{
    dlg->ParamEdit(0)->setText(QStringLiteral("4"));
    dlg->ParamEdit(1)->setText(QStringLiteral("2"));
    bool busySeen = false;
    // The hook is called many times in a run, so the flag keeps the first sighting of exactly one
    // busy task; afterwards the count must be back to 0.
    BacktestPumpHook() = [&] { busySeen = busySeen || BusyTaskCount() == 1; };
    // With -1 the result goes to TJG.blk.
    dlg->RunSelectPlugin(-1);
    EXPECT_TRUE(busySeen);
    EXPECT_EQ(BusyTaskCount(), 0);
    EXPECT_TRUE(dlg->Idle());
    const std::vector<int16_t> range = DefaultRange();
    // With an empty range the comparisons below would pass without a single call having been made.
    ASSERT_FALSE(range.empty());
    // The plug-in is registered once for the whole run, not once per security.
    EXPECT_EQ(Calls("full", "register"), std::vector<std::string>{"full:register:1"});
    const std::vector<std::string> calc1 = Calls("full", "calc1");
    EXPECT_TRUE(Calls("full", "calc2").empty());
    ASSERT_EQ(calc1.size(), range.size());
    // Two values then two zeros, day lines (4), 2000 bars, exact rights, 0;
    // what the plug-in scribbled over for one security never reaches the next.
    for (size_t i = 0; i < calc1.size(); ++i) {
        // Call i must belong to range entry i, so this checks the visiting order too. Code 600000
        // in market 1 should log "full:calc1:600000:1:4,2,0,0:4:2000:1:0".
        const StockRecord* r = store->GetStock(range[i]);
        EXPECT_EQ(calc1[i], "full:calc1:" + std::string(r->code, 6) + ":" + std::to_string(r->market) +
                                ":4,2,0,0:4:2000:1:0")
            << i;
    }
    const std::vector<std::string> lines = LogLines();
    // Being the last line, the unload comes after the last calculation.
    EXPECT_EQ(lines.back(), "full:unload");
    EXPECT_EQ(dlg->CloseButton()->text(), QString::fromUtf16(u"關閉"));
    EXPECT_EQ(dlg->findChild<QLabel*>(QString::number(CSelectPluginDlg::IDC_RANGE_COUNT))->text(),
              QString::number(range.size()));
    // Saves a picture of the window to look at; nothing is checked against it.
    dlg->grab().save(QString::fromStdString((qortest::BuildDir() / "select_plugin_dialog.png").string()));
}

TEST_F(PluginDialog, ItsSelectionThroughTheCallbackIsTheOneOfTheDayFiles)
{
    // Unadjusted bars, so that the closes are the files' own.
    dlg->ExactCheck()->setChecked(false);
    dlg->RunSelectPlugin(-1);
    // The rule over the day files: among the last 5 bars at least 3 closed up.
    std::map<std::string, const std::vector<DayFileRecord>*> days;
    // Entry i of day belongs to entry i of securities. The map holds pointers into written, which
    // the fixture keeps alive for the whole test.
    for (size_t i = 0; i < written.securities.size(); ++i)
        days[std::to_string(written.securities[i]->market) + written.securities[i]->code] = &written.day[i];
    std::vector<int16_t> expected;
    for (int16_t n : DefaultRange()) {
        const StockRecord* r = store->GetStock(n);
        auto it = days.find(std::to_string(r->market) + r->code);
        // Five comparisons need six bars, as the oldest of the last five is compared with the bar
        // before it. With exactly six, i runs from 1 to 5 and the first step reads d[0]; with five
        // it would read before the start.
        if (it == days.end() || it->second->size() <= 5)
            continue;
        const std::vector<DayFileRecord>& d = *it->second;
        int rises = 0;
        for (size_t i = d.size() - 5; i < d.size(); ++i)
            rises += d[i].close > d[i - 1].close;
        // The 5 bars and 3 rises are the plug-in's default parameters, which this test leaves
        // unchanged.
        if (rises >= 3)
            expected.push_back(n);
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(dlg->Results(), expected);
    // One key per line, ended by a carriage return and line feed, in range order, so the
    // comparison also fixes the order of the file.
    std::string block;
    for (int16_t n : expected)
        block += BlockKeyOf(store->GetStock(n)) + "\r\n";
    EXPECT_EQ(folder.read("blocknew/TJG.blk"), block);
    const QString selected = dlg->findChild<QLabel*>(QString::number(CSelectPluginDlg::IDC_SELECTED))->text();
    // The share is taken of the whole range, including securities without day files: 3 selected
    // out of 60 would show as "3/5.0%".
    EXPECT_EQ(selected, QString::asprintf("%d/%.1f%%", int(expected.size()),
                                          expected.size() * 100.0 / DefaultRange().size()));
}

TEST_F(PluginDialog, DateRangeRunCallsOnlyTheSecondCalculation)
{
    dlg->DateRangeRadio()->setChecked(true);
    EXPECT_TRUE(dlg->StartDate()->isEnabled());
    dlg->StartDate()->setDate(QDate(2026, 9, 1));
    dlg->EndDate()->setDate(QDate(2026, 12, 16));
    dlg->PeriodCombo()->setCurrentIndex(6); // week lines
    EXPECT_FALSE(dlg->ExactCheck()->isVisible());
    dlg->RunSelectPlugin(-1);
    EXPECT_TRUE(Calls("full", "calc1").empty());
    const std::vector<std::string> calc2 = Calls("full", "calc2");
    ASSERT_EQ(calc2.size(), DefaultRange().size());
    // The default parameters 5 and 3 are padded with two zeros. Period index 6 becomes engine code
    // 5, and the dates are logged as year, month and day digits.
    EXPECT_NE(calc2[0].find(":5,3,0,0:5:20260901-20261216:1:0"), std::string::npos) << calc2[0];
}

TEST_F(PluginDialog, PeriodsAndDatesThatCannotRun)
{
    struct Case {
        int period;
        bool rangeAllowed;
        bool exactShown;
    };
    // Each row gives a period index, whether a date range may be chosen and whether the exact
    // check shows. In this table only 5 and 7 allow both.
    const Case cases[] = {{0, false, false}, {1, false, false}, {4, false, false}, {5, true, true},
                          {6, true, false},  {7, true, true},   {8, false, false}, {9, true, false},
                          {10, true, false}, {11, true, false}};
    for (const Case& c : cases) {
        // The case before may have disabled the radio button, so it is enabled and checked again
        // to start each row from the same state.
        dlg->DateRangeRadio()->setEnabled(true);
        dlg->DateRangeRadio()->setChecked(true);
        dlg->PeriodCombo()->setCurrentIndex(c.period);
        EXPECT_EQ(dlg->DateRangeRadio()->isEnabled(), c.rangeAllowed) << c.period;
        // The date mode falls back to 0 where the period does not allow a range, although the
        // button was checked just before.
        EXPECT_EQ(dlg->DateMode(), c.rangeAllowed ? 1 : 0) << c.period;
        EXPECT_EQ(dlg->StartDate()->isEnabled(), c.rangeAllowed) << c.period;
        EXPECT_EQ(dlg->ExactCheck()->isVisible(), c.exactShown) << c.period;
    }
    for (int period : {0, 8}) {
        boxes.clear();
        dlg->PeriodCombo()->setCurrentIndex(period);
        dlg->RunSelectPlugin(-1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], Shown("暂不支持此周期,请选择其它周期!"));
    }
    boxes.clear();
    dlg->PeriodCombo()->setCurrentIndex(5);
    dlg->DateRangeRadio()->setChecked(true);
    dlg->StartDate()->setDate(QDate(2026, 12, 2));
    dlg->EndDate()->setDate(QDate(2026, 12, 1));
    dlg->RunSelectPlugin(-1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Shown("起始日期应在终至日期之前!"));
    // The log was last cleared in SetUp, so this covers all three refused runs. Not even an unload
    // is logged.
    EXPECT_TRUE(LogLines().empty()); // nothing was loaded
    EXPECT_FALSE(folder.exists("blocknew/TJG.blk"));
}

TEST_F(PluginDialog, APluginWithoutARunExportIsRefusedAndFreed)
{
    // In listing order, so that a tag's index is also its plug-in's index; entry 0 only fills the
    // place of the valid one.
    const char* const tags[4] = {"full", "nocalc1", "nocalc2", "noregister"};
    for (int i : {1, 2, 3}) {
        boxes.clear();
        ClearLog();
        dlg->SelectPlugin(i);
        const std::string tag = tags[i];
        ASSERT_EQ(dlg->Plugin(i).fileName, tag + ".so");
        dlg->RunSelectPlugin(-1);
        ASSERT_FALSE(boxes.empty()) << tag;
        EXPECT_EQ(boxes.back(), Shown("不合法的插件，不能使用!"));
        // One unload and nothing else: the library was loaded, found to lack an export and freed
        // before any register or calculation call.
        EXPECT_EQ(LogLines(), std::vector<std::string>{tag + ":unload"});
        EXPECT_TRUE(dlg->Idle());
    }
    EXPECT_FALSE(folder.exists("blocknew/TJG.blk"));
}

TEST_F(PluginDialog, AStopWritesNothingAndASecondPressCloses)
{
    // Old content that a stopped run must leave as it is.
    folder.write("blocknew/TJG.blk", "1600000\r\n");
    int pumps = 0;
    QString during;
    BacktestPumpHook() = [&] {
        // The counts fit a hook called once before each security: a stop at the third call leaves
        // two calculations in the log, and a stop at the first, as in the last test, leaves none.
        if (++pumps == 3) {
            // Read before the click, as the button carries the stop text only while a run is
            // going.
            during = dlg->CloseButton()->text();
            dlg->CloseButton()->click();
        }
    };
    dlg->RunSelectPlugin(-1);
    EXPECT_EQ(during, QString::fromUtf16(u"停止選股"));
    EXPECT_EQ(Calls("full", "calc1").size(), 2u); // a stop ends before the next security
    EXPECT_EQ(folder.read("blocknew/TJG.blk"), "1600000\r\n");
    EXPECT_TRUE(dlg->findChild<QLabel*>(QString::number(CSelectPluginDlg::IDC_SELECTED))->text().isEmpty());
    EXPECT_EQ(LogLines().back(), "full:unload");
    EXPECT_TRUE(dlg->isVisible());
    dlg->CloseButton()->click();
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(PluginDialog, AnEmptyRangeWritesAnEmptyBlock)
{
    folder.write("blocknew/TJG.blk", "1600000\r\n");
    dlg->Range().clear();
    dlg->RunSelectPlugin(-1);
    // A run over nothing still counts as finished, so the old entry is replaced, unlike after a
    // stop.
    EXPECT_EQ(folder.read("blocknew/TJG.blk"), "");
    EXPECT_TRUE(Calls("full", "calc1").empty());
}

TEST_F(PluginDialog, RunIntoAChosenBlockAndTheNotes)
{
    // Declared outside the inner block because the fakes end with that block, while the texts are
    // checked after it.
    std::string noteTitle, noteText;
    {
        blockstest::FakeBlockChooserDialogs blocks;
        blocks.block = [](QWidget*, int* block) {
            *block = -2;
            return true;
        };
        formulatest::FakeSelectionPrompts prompts;
        prompts.note = [&](QWidget*, const std::string& title, const std::string& text) {
            noteTitle = title;
            noteText = text;
        };
        dlg->OnRunToBlock();
        dlg->OnNotes();
    }
    // The chooser's answer of -2 leads to ZXG.blk, where the runs with -1 write TJG.blk.
    EXPECT_TRUE(folder.exists("blocknew/ZXG.blk"));
    EXPECT_FALSE(folder.exists("blocknew/TJG.blk"));
    EXPECT_EQ(noteTitle, "Pick_full 插件注释");
    EXPECT_EQ(noteText, "近N日中至少M日收盘上涨.");
}

TEST_F(PluginDialog, AWildPluginShowsFourRowsAndKeepsAnInvertedDefault)
{
    InstallPlugin("wild", "wild.so");
    // The window is already open, so the new library appears only when the folder is listed again.
    dlg->findChild<QPushButton*>(QString::number(CSelectPluginDlg::IDC_REFRESH))->click();
    ASSERT_EQ(dlg->PluginCount(), 5);
    EXPECT_EQ(dlg->Selected(), 0);
    // Found by file name, so the test does not depend on its place in the list; -1 means not found
    // and ends the test below.
    int wild = -1;
    for (int i = 0; i < dlg->PluginCount(); ++i)
        if (dlg->Plugin(i).fileName == "wild.so")
            wild = i;
    ASSERT_GE(wild, 0);
    dlg->SelectPlugin(wild);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(dlg->ParamEdit(k)->isVisible()) << k;
    // This parameter's minimum lies above its maximum, so no value can fit. The default 7 stays,
    // whether the arrow is pressed or 30 is typed.
    EXPECT_EQ(dlg->ParamEdit(0)->text(), QStringLiteral("7"));
    Arrow(0, "up")->click();
    EXPECT_EQ(dlg->ParamEdit(0)->text(), QStringLiteral("7"));
    dlg->ParamEdit(0)->setText(QStringLiteral("30"));
    dlg->OnParamEditDone(0);
    EXPECT_EQ(dlg->ParamEdit(0)->text(), QStringLiteral("7"));
    // The texts that ran to the end of their fields are shown cut.
    EXPECT_EQ(dlg->List()->topLevelItem(wild)->text(1), QString(79, QLatin1Char('A')));
}

TEST_F(PluginDialog, ClosingTellsTheFrameOnlyWhenIdle)
{
    FrameRecorder frame;
    // A second window with a frame to tell, as the fixture's own has none. It is declared after
    // the frame and so is destroyed before it.
    CSelectPluginDlg owned(frame.GetSafeHwnd());
    owned.programFolder = folder.winPath();
    owned.OnInitDialog();
    owned.show();
    // Opening this window listed the plug-ins again, and those calls are in the log.
    ClearLog();
    // A close during a run only stops it.
    BacktestPumpHook() = [&] { owned.OnCancel(); };
    owned.RunSelectPlugin(-1);
    // Gives a wrongly posted notice the chance to arrive; without this the empty check would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.closed.empty());
    EXPECT_TRUE(owned.isVisible());
    EXPECT_TRUE(Calls("full", "calc1").empty());
    owned.OnOK(); // Enter does nothing
    EXPECT_TRUE(owned.isVisible());
    owned.OnCancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.closed, std::vector<QWidget*>{&owned});
}
