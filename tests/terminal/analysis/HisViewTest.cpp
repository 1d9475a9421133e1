/*
 * Drives a report view directly, without a main frame: it opens one on generated market data,
 * sends it keys, messages and commands, and reads back the report, the category and the tables.
 * The start values are globals the view takes up when it opens, so the fixture resets them and the
 * Open helper sets them first. Message boxes are recorded and answered by the fixture, while fake
 * hosts answer for the frame's dialogs, the export dialog and the chart a security is dropped on.
 */
#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/lists/FakeGridViewHost.h"
#include "tests/terminal/analysis/FakeReportViewHost.h"
#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/analysis/HisView.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/lists/GridView.h"

#include "platform/fs/Path.h"
#include "platform/ui/MessageBox.h"
#include "tests/terminal/view/TestNavigator.h"

#include <QApplication>

#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A chart view that pages through a list.
class FakeChartView : public plat::WndWidget, public CTerminalView {
public:
    ViewClass GetViewClass() const override { return ViewClass::Com; }
    HWND GetViewWindow() const override { return const_cast<FakeChartView*>(this)->GetSafeHwnd(); }
    void ActivateFrame(int) override {}
    // Keeps only the count, which is enough to tell a list that was dropped, -1, from the
    // untouched 5.
    void SetStockList(const int16_t*, int count, int, const GridListState*) override { listCount = count; }
    int FindInStockList(int, const char*) override { return holds ? 1 : 0; }
    void ShowGiven(const SecurityRef&) override { ++shows; }
    int listCount = 5;
    int shows = 0;
    bool holds = false;
};

class HisViewTest : public zsttest::MinuteFixture {
protected:
    // The start values, the ranking indicators and the colour scheme outlive a view, so they are
    // reset or saved here to keep one test from steering the next.
    void SetUp() override
    {
        MinuteFixture::SetUp();
        HisViewStartValues() = HisViewStart{};
        ReportIndicators() = RankIndicators{};
        savedScheme = CurrentColorScheme();
        // The answer is read when a box appears, so a test can change it between two steps.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            messages.push_back(text.toStdString());
            return answer;
        });
    }
    void TearDown() override
    {
        CurrentColorScheme() = savedScheme;
        ReportIndicators() = RankIndicators{};
        MinuteFixture::TearDown();
    }
    // The start values must be in place before the view is constructed. It is sized and shown
    // before the initial update, so the tables are filled for a real height and row counts mean
    // something. The caller owns the view.
    std::unique_ptr<CHisView> Open(int report = 1, int kind = 0)
    {
        HisViewStartValues().report = report;
        HisViewStartValues().intervalKind = kind;
        auto view = std::make_unique<CHisView>();
        EXPECT_EQ(view->OnCreate(), 0);
        view->resize(700, 460);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        return view;
    }
    ColorScheme savedScheme;
    std::vector<std::string> messages;
    int answer = IDOK;
};

TEST_F(HisViewTest, SavedBlocksAreBroughtIntoRange)
{
    // A category outside the range falls to its limit, 25 to 18 and -9 to -1, and one from 0 up
    // drops the block. A block past the end of its group becomes the last one: 7 with 3 user
    // blocks gives 2, 320 with 5 concepts gives 304, 450 with 3 combinations gives 402. A group
    // that is empty gives category 14 without a block.
    struct Case {
        int kind, block, users, concepts, combinations;
        int wantKind, wantBlock;
    } cases[] = {
        {-1, 140, 3, 5, 5, -1, 131},  {-1, 260, 3, 5, 5, -1, 251}, {-1, -4, 3, 5, 5, -1, 0},
        {-1, 7, 3, 5, 5, -1, 2},      {-1, 2, 0, 5, 5, 14, -1},    {-1, 320, 3, 5, 5, -1, 304},
        {-1, 305, 3, 0, 5, 14, -1},   {-1, 450, 3, 5, 3, -1, 402}, {-1, 401, 3, 5, 0, 14, -1},
        {6, 140, 3, 5, 5, 6, -1},     {25, 3, 3, 5, 5, 18, -1},    {-9, 3, 3, 5, 5, -1, 2},
    };
    for (const Case& c : cases) {
        int kind = 0, block = 0;
        HisFirstCategory(c.kind, c.block, c.users, c.concepts, c.combinations, &kind, &block);
        EXPECT_EQ(kind, c.wantKind) << c.kind << "/" << c.block;
        EXPECT_EQ(block, c.wantBlock) << c.kind << "/" << c.block;
    }
}

TEST_F(HisViewTest, TabAndBracketsSwitchReportsAndCategories)
{
    auto view = Open(2);
    EXPECT_EQ(view->CurrentReport(), 2);
    view->PreTranslateKey(0x09, false, false, 0);
    // 3 is the last report, so the next Tab wraps round to 0.
    EXPECT_EQ(view->CurrentReport(), 3);
    EXPECT_EQ(view->IntervalKind(), 0);
    EXPECT_EQ(view->PreviousReport(), 2);
    view->PreTranslateKey(0x09, false, false, 0);
    EXPECT_EQ(view->CurrentReport(), 0);
    view->OnCommand(33082);
    // "]" from 17 gives 0, "[" from 0 gives 17, "[" on a block gives 0.
    SendMessage(view->GetSafeHwnd(), 2228, 17, 0);
    view->PreTranslateKey(0, false, false, ']');
    EXPECT_EQ(view->Kind(), 0);
    view->PreTranslateKey(0, false, false, '[');
    EXPECT_EQ(view->Kind(), 17);
    // Selects block 202, which leaves the category at -1. The bracket must then clear the block as
    // well as set category 0, and the table on screen has to follow.
    SendMessage(view->GetSafeHwnd(), 2228, 0x30002, 0);
    view->PreTranslateKey(0, false, false, '[');
    EXPECT_EQ(view->Kind(), 0);
    EXPECT_EQ(view->Block(), -1);
    int kind = 0, block = 0;
    view->Shown()->GetCategory(&kind, &block);
    EXPECT_EQ(kind, 0);
}

// The Tab key itself, as the keyboard delivers it to the view: it cycles
// the four reports instead of moving the focus.
TEST_F(HisViewTest, TheTabKeyCyclesTheFourReports)
{
    // In a window with another control that takes the focus, as the frame
    // has many.
    QWidget host;
    // The host is declared before this control and before the view, so both are destroyed first
    // and the host does not delete them as its children a second time.
    QLineEdit other(&host);
    auto view = Open(1);
    view->setParent(&host);
    other.move(0, 470);
    host.resize(700, 500);
    host.show();
    view->show();
    view->setFocus();
    QApplication::processEvents();
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        // Sent as an event, so it passes through the widget's own event handling, where Qt would
        // use Tab to move the focus. Calling PreTranslateKey, as above, would not show that.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, u"\t"_qs);
        QApplication::sendEvent(view.get(), &tab);
        seen.push_back(view->CurrentReport());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 0, 1}));
}

TEST_F(HisViewTest, CategoryMessagesNameTheirBlocks)
{
    auto view = Open(1);
    struct Case {
        WPARAM w;
        int kind, block;
    } cases[] = {{0x30002, -1, 202}, {0x40002, -1, 302}, {0x50002, -1, 402}, {0x10001, -1, 1},
                 {0x20003, -1, 103}, {12, 12, -1},       {0x60002, 12, -1}};
    // The high word picks the group and the low word the block in it: 0x30002 gives (3 - 1) x 100
    // + 2 = 202. A high word of 0 is a plain category. The order counts: 0x60002 names no group,
    // so it must leave the 12 set just before it.
    for (const Case& c : cases) {
        SendMessage(view->GetSafeHwnd(), 2228, c.w, 0);
        EXPECT_EQ(view->Kind(), c.kind) << std::hex << c.w;
        EXPECT_EQ(view->Block(), c.block) << std::hex << c.w;
    }
    // 9001 goes to the table only.
    SendMessage(view->GetSafeHwnd(), 9001, static_cast<WPARAM>(-1), 0);
    int kind = 0, block = 0;
    view->Shown()->GetCategory(&kind, &block);
    EXPECT_EQ(kind, 15);
    EXPECT_EQ(view->Kind(), 12);
    // Report 0 keeps its blocks whatever the category.
    view->OnCommand(33081);
    // The fill counter shows whether the table was loaded again: the category is taken over, 5,
    // but report 0 stays as it is.
    const int fills = view->Table(0)->fills;
    SendMessage(view->GetSafeHwnd(), 2228, 5, 0);
    EXPECT_EQ(view->Table(0)->fills, fills);
    EXPECT_EQ(view->Kind(), 5);
}

TEST_F(HisViewTest, CommandsOfOtherReportsDoNothingAndTheIndicatorCountGates)
{
    int dialogs = 0;
    reporttest::FakeReportViewHost host;
    host.runDateDialog = [&](HWND, int, int*, int*) {
        ++dialogs;
        return IDOK;
    };
    auto view = Open(1);
    // The date command belongs to another report, so here it must not reach the host. Once 33084
    // has switched reports, the same number opens the dialog exactly once.
    view->OnCommand(33072);
    EXPECT_EQ(dialogs, 0);
    view->OnCommand(33084);
    view->OnCommand(33074);
    EXPECT_EQ(view->Rm()->calculations, 0);
    view->OnCommand(33072);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(view->IsCommandChecked(33199) == 1);
    // The ranking indicators: 1 to 4.
    EXPECT_TRUE(view->IsCommandEnabled(33080));
    EXPECT_FALSE(view->IsCommandEnabled(33650));
    host.runIndicatorDialog = [](HWND, int) { return IDOK; };
    // Five tries are more than the limit lets through, so the surplus ones have to be ignored; the
    // loop further down does the same towards the lower limit of 1.
    for (int i = 0; i < 5; ++i)
        view->OnCommand(33080);
    EXPECT_EQ(ReportIndicators().count, 4);
    EXPECT_FALSE(view->IsCommandEnabled(33080));
    EXPECT_TRUE(view->IsCommandEnabled(33650));
    for (int i = 0; i < 5; ++i)
        view->OnCommand(33650);
    EXPECT_EQ(ReportIndicators().count, 1);
    // Block commands for report 0 only.
    EXPECT_FALSE(view->IsCommandEnabled(33080) == false);
    view->OnCommand(33081);
    EXPECT_FALSE(view->IsCommandEnabled(32795));
    // The rows of report 0 are blocks, so there is no current security and -1 says so.
    EXPECT_EQ(view->GetCurrentSecurity(), -1);
}

TEST_F(HisViewTest, AutoPageTurnsOnlyWhenConfirmedAndOnlyTheSecurityReports)
{
    auto view = Open(1);
    // With all rows on one page the timer could not move the table and the check below would prove
    // nothing.
    ASSERT_GT(view->Shown()->nav.rowCount, view->Shown()->nav.visibleRows);
    answer = IDCANCEL;
    view->PreTranslateKey(0, false, false, '-');
    EXPECT_FALSE(view->AutoPage());
    answer = IDOK;
    view->PreTranslateKey(0, false, false, '-');
    EXPECT_TRUE(view->AutoPage());
    const int top = view->Shown()->nav.topRow;
    // The timer message is sent by hand, which turns a page at once without waiting for the
    // interval.
    SendMessage(view->GetSafeHwnd(), WM_TIMER, CHisView::kTimerPage, 0);
    EXPECT_GT(view->Shown()->nav.topRow, top);
    view->OnCommand(33081);
    const int blocksTop = view->Shown()->nav.topRow;
    SendMessage(view->GetSafeHwnd(), WM_TIMER, CHisView::kTimerPage, 0);
    EXPECT_EQ(view->Shown()->nav.topRow, blocksTop);
    // Switching it off asks nothing.
    messages.clear();
    view->OnCommand(115);
    EXPECT_FALSE(view->AutoPage());
    EXPECT_TRUE(messages.empty());
}

TEST_F(HisViewTest, ThePreviousTableStaysUntilTheNewOneIsFilled)
{
    auto view = Open(1);
    view->OnCommand(33083);
    // The new table is filled, so it is the one painted. Both counters are then set to 0 by hand
    // to put it back in the state before its first data, where the table of the previous report
    // has to be painted.
    EXPECT_EQ(view->Painted(), view->Table(2));
    // A table not filled yet: the one shown before is drawn.
    view->Table(2)->fills = 0;
    view->Table(2)->refreshes = 0;
    EXPECT_EQ(view->Painted(), view->Table(1));
}

TEST_F(HisViewTest, PrintingAsksOnADarkBackgroundAndExportAsksOnlyAfterAWrittenFile)
{
    auto view = Open(1);
    // Slot 0 is the background. Black brings the question and its Cancel stops the printing; white
    // and the dark red 120, 20, 20 print without being asked about.
    CurrentColorScheme().slot[0] = RGB(0, 0, 0);
    answer = IDCANCEL;
    EXPECT_FALSE(view->PreparePrinting());
    ASSERT_EQ(messages.size(), 1u);
    messages.clear();
    CurrentColorScheme().slot[0] = RGB(255, 255, 255);
    EXPECT_TRUE(view->PreparePrinting());
    EXPECT_TRUE(messages.empty());
    CurrentColorScheme().slot[0] = RGB(120, 20, 20);
    EXPECT_TRUE(view->PreparePrinting());
    EXPECT_TRUE(messages.empty());

    answer = IDOK;
    std::string opened;
    reporttest::FakeReportViewHost host;
    host.openFile = [&](const std::string& p) { opened = p; };
    GridExportChoice choice;
    liststest::FakeGridViewHost lists;
    // Takes the choice by reference, so the path and scope set before each export below are the
    // ones handed out.
    lists.runExportDialog = [&](HWND, const std::string& stem, GridExportChoice* out) {
        EXPECT_EQ(stem, "报表分析");
        *out = choice;
        return IDOK;
    };
    // A file that cannot be made: the table says so, no success question.
    choice.path = folder.winPath() + "missing\\report.txt";
    view->OnExportCommand();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find(analysistest::U8(u"導出成功")), std::string::npos);
    EXPECT_TRUE(opened.empty());
    messages.clear();
    choice.path = folder.winPath() + "report.txt";
    choice.scope = 1;
    view->OnExportCommand();
    // One message again, this time the question after the written file; the answer IDOK makes the
    // view hand the path to the host.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(opened, choice.path);
    // Opened as binary so that the line ends are counted as they were written.
    std::ifstream in(plat::ToNativePath(choice.path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    // The title line, the header and every row.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), view->Shown()->nav.rowCount + 2);
}

TEST_F(HisViewTest, ADroppedSecurityGoesToTheChartWhichDropsItsListWithoutIt)
{
    testnav::Kept();
    FakeChartView chart;
    reporttest::FakeReportViewHost host;
    host.viewAt = [&](QPoint) -> CTerminalView* { return &chart; };
    auto view = Open(1);
    ASSERT_GT(view->Shown()->nav.rowCount, 3);
    // Below the header and two full rows, plus 5 pixels: that is the third row, index 2, the one
    // read from the table as the dragged security.
    const int y = view->Shown()->nav.headerHeight + view->Shown()->nav.rowHeight * 2 + 5;
    view->OnLButtonDown(100, y);
    const int16_t dragged = view->Shown()->rows[2];
    // Moves 20 across and 30 down with the button held, far enough to count as a drag and not a
    // click.
    view->OnMouseMove(120, y + 30);
    EXPECT_TRUE(view->Dragging());
    // The point itself does not matter, because the fake host answers with the chart for any
    // position.
    view->OnLButtonUp(QPoint(900, 900));
    EXPECT_FALSE(view->Dragging());
    EXPECT_EQ(chart.shows, 1);
    // The chart said it does not hold the security, so its list is taken away with a count of -1
    // and it will not page through a list that lacks what it shows.
    EXPECT_EQ(chart.listCount, -1);
    const StockRecord* r = store->GetStock(dragged);
    ASSERT_NE(r, nullptr);
    // The code field may be full without a terminating zero, so its length is bounded by the size
    // of the field.
    EXPECT_EQ(testnav::Kept().chart.code, std::string(r->code, strnlen(r->code, sizeof r->code)));
    // A chart whose list holds it keeps the list.
    chart.listCount = 5;
    chart.holds = true;
    view->OnLButtonDown(100, y);
    view->OnMouseMove(120, y + 30);
    view->OnLButtonUp(QPoint(900, 900));
    EXPECT_EQ(chart.shows, 2);
    EXPECT_EQ(chart.listCount, 5);
    view->Invalidate();
    view->update();
    QApplication::processEvents();
    EXPECT_TRUE(analysistest::SaveWindowShot(view.get(), "analysis_report_view"));
}

} // namespace
