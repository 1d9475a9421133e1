/*
 * Exercises the report list and its header by sending window messages and calling their methods,
 * then reading back cells, checks, selection, painted pixels and the messages an owner window
 * recorded. A sort is only requested by the header and takes effect when the message queue is
 * pumped, so tests pump before they look at the row order. Clicks on the list itself are handled
 * within the send. Busy flags are shared by the whole process, and the fixture resets them after
 * each test. Checking a box also needs a connection object, which tests create where they want
 * checks to succeed.
 */
#include "trading/shell/controls/WtReportCtrl.h"
#include "tests/trading/link/TradeShellRecorder.h"

#include "ShellTestSupport.h"
#include "shared/TextConvert.h"
#include "trading/shell/ShellEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <string>
#include <vector>

using shelltest::RecordingWnd;

namespace {

class ReportList : public testing::Test {
protected:
    void SetUp() override
    {
        list.resize(400, 300);
        list.SetKeepText(1);
        // The owner receives the list's notifications; tests read them from its messages vector.
        list.SetOwnerWindow(owner.GetSafeHwnd());
        // Every test starts with these three columns, so valid column numbers are 0 to 2. The
        // widths are the requested ones; the list adds its padding on top.
        for (int w : {60, 80, 80}) {
            LVCOLUMN col;
            col.mask = LVCF_WIDTH | LVCF_TEXT;
            col.cx = w;
            col.pszText = "col";
            list.InsertColumn(list.GetColumnCount(), &col);
        }
        list.show();
    }
    void TearDown() override
    {
        // These flags outlive the fixture. One left set by a test that stopped early would make
        // the clicks of later tests do nothing.
        wtshell::BusyFlags() = wtshell::ShellBusyFlags();
        g_linkState.requestBusy = 0;
    }
    int AddRow(const std::vector<std::string>& cells)
    {
        // Appends at the end, so the result is the former row count. The first cell goes in with
        // the row and the others follow one by one, which means cells must hold at least one text.
        const int row = list.InsertRow(list.GetItemCount(), cells[0].c_str(), 0, 0xFFFFFF, 0);
        for (size_t c = 1; c < cells.size(); ++c) list.SetCellText(row, int(c), cells[c].c_str(), 0xFFFFFFFF, 0xFFFFFFFF);
        return row;
    }
    std::vector<std::string> Column(int column)
    {
        std::vector<std::string> out;
        for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetCellText(r, column));
        return out;
    }
    // A left click at the middle of a cell, through the window's messages.
    void Click(int row, int column, UINT message = WM_LBUTTONDOWN)
    {
        CRect r;
        // A failed assertion returns from this helper only: no click is sent and the calling test
        // carries on with a recorded failure.
        ASSERT_TRUE(list.GetCellRect(row, column, LVIR_BOUNDS, &r));
        // The point lies 4 pixels inside the cell's left edge and halfway down the row; in column
        // 0 that is on the check box.
        SendMessage(list.GetSafeHwnd(), message, MK_LBUTTON, MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2));
    }
    void ClickHeader(int column)
    {
        CRect r;
        ASSERT_TRUE(list.GetHeader()->GetItemRect(column, &r));
        SendMessage(list.GetHeader()->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
                    MAKELPARAM((r.left + r.right) / 2, 5));
        // The click only queues the sort request. Pumping here lets callers read the sorted rows
        // and the cleared busy mark straight away.
        plat::PumpMessages();
    }

    // Declared before the list, so the window outlives the list that holds its handle.
    RecordingWnd owner;
    CWtReportCtrl list;
};

TEST_F(ReportList, SortsEachKindInBothDirections)
{
    // Kind 1 compares leading integers, kind 2 texts and kind 3 decimals; direction 1 is ascending
    // and 2 descending. Leading spaces do not count, so as text " 3" sorts between "10" and "9". A
    // text that is no number counts as zero, which puts "x" between "-2" and "1.25". With kind 1,
    // "5a", "5b" and "05c" are all 5 and stay in the order they were added.
    struct Case {
        int kind;
        int direction;
        std::vector<std::string> in, out;
    } cases[] = {
        {1, 1, {"10", "9", " 3 ", "-2"}, {"-2", " 3 ", "9", "10"}},
        {1, 2, {"10", "9", " 3 ", "-2"}, {"10", "9", " 3 ", "-2"}},
        {2, 1, {"10", "9", " 3", "b", "B"}, {"10", " 3", "9", "B", "b"}},
        {2, 2, {"10", "9", "b"}, {"b", "9", "10"}},
        {3, 1, {"1.5", "-2", "10.25", "1.25", "x"}, {"-2", "x", "1.25", "1.5", "10.25"}},
        {3, 2, {"1.5", "-2", "10.25"}, {"10.25", "1.5", "-2"}},
        // Equal keys keep their order.
        {1, 1, {"5a", "1", "5b", "05c"}, {"1", "5a", "5b", "05c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " dir " << c.direction);
        list.DeleteAllRows();
        for (const std::string& t : c.in) AddRow({"x", t, "y"});
        list.GetHeader()->SetColumnKind(1, c.kind);
        list.GetHeader()->SortByColumn(1, c.direction);
        plat::PumpMessages();
        EXPECT_EQ(Column(1), c.out);
    }
    // A column never given a kind compares all rows equal.
    list.DeleteAllRows();
    for (const char* t : {"2", "10", "1"}) AddRow({"x", "y", t});
    // Numeric order would give 1, 2, 10 and text order 1, 10, 2, so the unchanged 2, 10, 1 shows
    // that neither comparison ran.
    list.GetHeader()->SortByColumn(2, 1);
    plat::PumpMessages();
    EXPECT_EQ(Column(2), (std::vector<std::string>{"2", "10", "1"}));
}

TEST_F(ReportList, HeaderClicksToggleTheDirectionAndIgnoreClicksWhileBusy)
{
    for (const char* t : {"9", "10", "1"}) AddRow({t, t, t});
    list.GetHeader()->SetColumnKind(0, 1);
    list.GetHeader()->SetColumnKind(2, 1);
    // The first click on a column sorts ascending and a second one on the same column descending.
    // Moving to another column starts at ascending again.
    ClickHeader(0);
    EXPECT_EQ(list.GetHeader()->sortDirection(), 1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "9", "10"}));
    EXPECT_EQ(list.GetHeader()->sortBusy(), 0);
    ClickHeader(0);
    EXPECT_EQ(list.GetHeader()->sortDirection(), 2);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"10", "9", "1"}));
    ClickHeader(2);
    EXPECT_EQ(list.GetHeader()->sortColumn(), 2);
    EXPECT_EQ(list.GetHeader()->sortDirection(), 1);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "9", "10"}));
    // The row position before the sort is kept in the row.
    EXPECT_EQ(list.GetRowSortIndex(0), 2);

    // A click while the earlier request is pending does nothing.
    list.GetHeader()->setSortBusy(1);
    ClickHeader(0);
    EXPECT_EQ(list.GetHeader()->sortColumn(), 2);
    list.GetHeader()->setSortBusy(0);

    // Sorting disabled: the order stays, and the busy mark still clears.
    list.DisableSort(1);
    // The direction still flips while sorting is off, although the rows stay. It goes from 1 to 2
    // here, back to 1 with the first click after sorting is enabled, which gives 1, 9, 10, and to
    // 2 with the next, which gives 10, 9, 1.
    ClickHeader(2);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "9", "10"}));
    EXPECT_EQ(list.GetHeader()->sortBusy(), 0);
    list.DisableSort(0);
    ClickHeader(2);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "9", "10"}));
    ClickHeader(2);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"10", "9", "1"}));

    // A click right of the last column asks for nothing and leaves no busy mark.
    SendMessage(list.GetHeader()->GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(390, 5));
    EXPECT_EQ(list.GetHeader()->sortBusy(), 0);
}

TEST_F(ReportList, ColumnKindsOutsideTheHeaderReadAsText)
{
    list.GetHeader()->SetColumnKind(1, 1);
    // Column 2 exists but 7 is no known kind, and column 3 does not exist. Both read back as 2,
    // the text kind, as do the indexes -1 and 45.
    list.GetHeader()->SetColumnKind(2, 7);
    list.GetHeader()->SetColumnKind(3, 1);
    EXPECT_EQ(list.GetHeader()->GetColumnKind(1), 1);
    EXPECT_EQ(list.GetHeader()->GetColumnKind(2), 2);
    EXPECT_EQ(list.GetHeader()->GetColumnKind(3), 2);
    EXPECT_EQ(list.GetHeader()->GetColumnKind(-1), 2);
    EXPECT_EQ(list.GetHeader()->GetColumnKind(45), 2);
}

// The first column of x where a text pixel (not the header's background)
// appears between the rows y0 and y1.
int FirstInk(const QImage& img, COLORREF back, int x0, int x1, int y0, int y1)
{
    // Scans column by column from the left, so the first hit is the leftmost one. x1 and y1 are
    // exclusive, and an area of background only gives -1.
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            if (plat::FromQColor(img.pixelColor(x, y)) != back) return x;
    return -1;
}

TEST_F(ReportList, HeaderCentresTextsThatFitAndMarksTheSortedColumn)
{
    // A header without a list takes widths as given: the first column covers x 0 to 119 and the
    // second 120 to 159. White and black are set explicitly so that the pixel tests do not depend
    // on the system colours.
    CXHeaderCtrl header;
    header.SetBackColour(RGB(255, 255, 255));
    header.SetTextColour(RGB(0, 0, 0));
    header.InsertItem(0, "ab", 120, HDF_STRING);
    header.InsertItem(1, "a rather long column title", 40, HDF_STRING);
    header.ClearSortColumn();
    QImage img(200, CXHeaderCtrl::kHeight, QImage::Format_RGB32);
    {
        // The block ends the device context before the image's pixels are read.
        CDC dc(&img);
        header.PaintTo(&dc, CRect(0, 0, 200, CXHeaderCtrl::kHeight));
    }
    const COLORREF white = RGB(255, 255, 255);
    // The short title is centred in 120 pixels, so its first ink comes after x = 40. The long one
    // does not fit in 40 pixels and starts at the column's left edge, before x = 126.
    EXPECT_GT(FirstInk(img, white, 2, 117, 4, 16), 40);
    EXPECT_LT(FirstInk(img, white, 122, 158, 4, 16), 126);
    // Ascending: a red triangle at the sorted column's left.
    header.SortByColumn(0, 1);
    {
        CDC dc(&img);
        header.PaintTo(&dc, CRect(0, 0, 200, CXHeaderCtrl::kHeight));
    }
    int red = 0, green = 0;
    // Only the leftmost 9 pixels are counted, the place of the sort mark. Direction 1 must draw it
    // in red with no trace of green.
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < CXHeaderCtrl::kHeight; ++y) {
            const COLORREF c = plat::FromQColor(img.pixelColor(x, y));
            red += c == RGB(255, 0, 0);
            green += c == RGB(0, 128, 0);
        }
    EXPECT_GT(red, 10);
    EXPECT_EQ(green, 0);
}

TEST_F(ReportList, HeaderTakesTheSystemColoursAgainAfterTheyChange)
{
    CXHeaderCtrl* header = list.GetHeader();
    // Colours unlike any in the palette below, so reading the palette's values afterwards proves
    // that the explicit ones were dropped.
    header->SetBackColour(RGB(1, 2, 3));
    header->SetTextColour(RGB(4, 5, 6));
    const QPalette old = QApplication::palette();
    QPalette changed = old;
    changed.setColor(QPalette::Button, QColor(10, 20, 30));
    QApplication::setPalette(changed);
    QApplication::processEvents();
    EXPECT_EQ(header->BackColour(), RGB(10, 20, 30));
    EXPECT_EQ(header->TextColour(), GetSysColor(COLOR_BTNTEXT));
    // The palette belongs to the application, so the old one is put back and its change delivered
    // before other tests paint.
    QApplication::setPalette(old);
    QApplication::processEvents();
}

TEST_F(ReportList, WhileTheSessionIsBusyClicksDoNothing)
{
    tradetest::TradeShellRecorder shell;
    int& idleRestarts = shell.idleRestarts;
    // Checks fail without a connection, so one is present here to leave the busy flags as the only
    // reason for a box to stay empty.
    shelltest::ConnectionPresent connection;
    list.SetCheckBoxes(1);
    AddRow({"a", "1", "2"});
    AddRow({"b", "3", "4"});
    g_linkState.requestBusy = 1;
    Click(0, 0);
    ClickHeader(1);
    EXPECT_EQ(list.GetCellCheck(0, 0), 0);
    EXPECT_EQ(list.GetSelectedRow(), -1);
    // Direction 0 means that no sort has been asked for yet; the header click must leave it so.
    EXPECT_EQ(list.GetHeader()->sortDirection(), 0);
    g_linkState.requestBusy = 0;
    // A form's operation that must not be interrupted holds the clicks too.
    wtshell::SetFormInputReady(0);
    Click(0, 0);
    EXPECT_EQ(list.GetCellCheck(0, 0), 0);
    wtshell::SetFormInputReady(1);
    Click(0, 0);
    EXPECT_EQ(list.GetCellCheck(0, 0), 1);
    EXPECT_EQ(list.GetSelectedRow(), 0);
    // Every left click restarts the idle lock, busy or not.
    EXPECT_EQ(idleRestarts, 4);
}

TEST_F(ReportList, CheckBoxesSingleCheckAndNotifications)
{
    shelltest::ConnectionPresent connection;
    list.SetCheckBoxes(1);
    list.SetSingleCheck(1);
    AddRow({"a", "1", "2"});
    AddRow({"b", "3", "4"});
    // The last argument of 1 makes a row without a check box. It is not counted among the
    // unchecked rows, hence 2 of 3 below, and clicks on it change nothing.
    const int noBox = list.InsertRow(2, "c", 0, 0xFFFFFF, 1);
    EXPECT_EQ(list.CountUncheckedRows(), 2);
    Click(0, 0);
    EXPECT_EQ(list.GetCellCheck(0, 0), 1);
    EXPECT_EQ(list.CheckedRow(), 0);
    // With single check on, checking row 1 clears row 0 by itself.
    Click(1, 0);
    EXPECT_EQ(list.GetCellCheck(0, 0), 0);
    EXPECT_EQ(list.GetCellCheck(1, 0), 1);
    Click(1, 0);
    EXPECT_EQ(list.GetCellCheck(1, 0), 0);
    EXPECT_EQ(list.CheckedRow(), -1);
    EXPECT_EQ(list.CountCheckedRows(), 0);
    Click(noBox, 0);
    EXPECT_EQ(list.GetCellCheck(noBox, 0), 0);
    std::vector<WPARAM> toggled;
    for (const auto& m : owner.messages)
        if (m.message == WM_WT_CHECKTOGGLED) toggled.push_back(m.wParam);
    // wParam carries the row. The three entries are the clicks on rows 0, 1 and 1; clearing row 0
    // on behalf of row 1 sends no message of its own, and neither does the click on the row
    // without a box.
    EXPECT_EQ(toggled, (std::vector<WPARAM>{0, 1, 1}));
    // The space key toggles column 0 of the selected row.
    list.SelectRow(0);
    SendMessage(list.GetSafeHwnd(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(list.GetCellCheck(0, 0), 1);
    // Sorting carries the checked row along.
    list.GetHeader()->SetColumnKind(1, 1);
    // Descending by column 1 puts "b" with 3 above "a" with 1, so the checked row leaves position
    // 0. A check tied to the position instead of the row would now be found on "b".
    list.GetHeader()->SortByColumn(1, 2);
    plat::PumpMessages();
    EXPECT_EQ(list.GetCellText(list.CheckedRow(), 0), "a");
}

TEST_F(ReportList, ChecksNeedAConnectionObject)
{
    list.SetCheckBoxes(1);
    AddRow({"a", "1", "2"});
    // A result of 0 reports the refusal, and the box keeps its state.
    EXPECT_EQ(list.SetCellCheck(0, 0, 1), 0);
    EXPECT_EQ(list.GetCellCheck(0, 0), 0);
    shelltest::ConnectionPresent connection;
    EXPECT_EQ(list.SetCellCheck(0, 0, 1), 1);
    EXPECT_EQ(list.GetCellCheck(0, 0), 1);
    // A cell without a box stays without one.
    EXPECT_EQ(list.SetCellCheck(0, 1, 1), 1);
    EXPECT_EQ(list.GetCellCheck(0, 1), 0);
}

TEST_F(ReportList, RowsWithoutRecordsAndBadArguments)
{
    // An empty list: no row rectangle, a row height of one, clicks on nothing.
    EXPECT_EQ(list.GetRowHeight(), 1);
    SendMessage(list.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
    SendMessage(list.GetSafeHwnd(), WM_KEYDOWN, VK_SPACE, 0);
    // A bare row is in the list but has no records behind it. Reads give an empty text or zero,
    // writes are dropped, and a click does not select it.
    const int bare = list.InsertBareRow(0, "bare");
    EXPECT_EQ(list.InsertRow(-1, "x", 0, 0, 0), -1);
    EXPECT_FALSE(list.HasRecords(bare));
    EXPECT_EQ(list.GetCellText(bare, 0), "");
    // Filled beforehand to show that a failed copy still leaves an empty, terminated string in the
    // caller's buffer.
    char buf[8] = "junk";
    EXPECT_EQ(list.CopyCellText(bare, 0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(list.SetRowValue(bare, 5), 0);
    EXPECT_EQ(list.GetRowValue(bare), 0);
    list.SetRowFloat(bare, 1.5f, 1);
    EXPECT_EQ(list.GetRowFloat(bare, 1), 0.0f);
    Click(bare, 0);
    EXPECT_EQ(list.GetSelectedRow(), -1);
    // Out-of-range rows, columns and slots.
    EXPECT_EQ(list.SetCellText(-1, 0, "x", 0, 0), 0);
    // A null text reports 1 even for a row that does not exist, whereas the negative row above
    // reports 0.
    EXPECT_EQ(list.SetCellText(7, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(list.GetCellText(7, 9), "");
    const int row = AddRow({"a", "b", "c"});
    // The value comes before the slot: this tries to put 3 into slot 5, which is out of range and
    // ignored, while the next call puts 3 into slot 2.
    list.SetRowInt(row, 3, 5);
    EXPECT_EQ(list.GetRowInt(row, 5), 0);
    list.SetRowInt(row, 3, 2);
    EXPECT_EQ(list.GetRowInt(row, 2), 3);
    EXPECT_EQ(list.CopyCellText(row, 0, nullptr, 4), 0);
    EXPECT_EQ(list.CopyCellText(row, 99, buf, sizeof buf), 0);
    EXPECT_FALSE(list.DeleteRow(99));
    EXPECT_TRUE(list.DeleteRow(bare));
    EXPECT_EQ(list.GetItemCount(), 1);
}

TEST_F(ReportList, KeptTextsAreCutAndColoursFollowTheRules)
{
    const std::string longText(120, 'x');
    const int row = AddRow({"a", longText, "c"});
    // Kept texts hold at most 98 bytes; the rest of the 120 is dropped without an error.
    EXPECT_EQ(list.GetCellText(row, 1), std::string(98, 'x'));
    char small[5];
    // A buffer of 5 takes 4 characters and the terminator; the result counts the characters only.
    EXPECT_EQ(list.CopyCellText(row, 1, small, sizeof small), 4);
    EXPECT_STREQ(small, "xxxx");
    // A double-byte character is never split at the cut.
    std::string big5 = std::string(97, 'y') + "\xA4\xA4";
    list.SetCellText(row, 2, big5.c_str(), 0, 0);
    EXPECT_EQ(list.GetCellText(row, 2), std::string(97, 'y'));
    // A null text changes only the colours.
    list.SetCellText(row, 0, nullptr, RGB(1, 2, 3), 0xFFFFFFFF);
    EXPECT_EQ(list.GetCellText(row, 0), "a");
    // The text colour given for column 0 reads back as the colour of the row.
    EXPECT_EQ(list.GetRowTextColour(row), RGB(1, 2, 3));
    // Item texts from SetRowTexts: unterminated entries are read to 30 bytes.
    ReportRowText entries[2];
    entries[0].column = 1;
    std::fill(std::begin(entries[0].text), std::end(entries[0].text), 'z');
    entries[1].column = 0;
    std::strcpy(entries[1].text, "ignored");
    // The entry for column 0 is passed over, yet the call still reports success. Only the item
    // text of column 1 changes; the kept cell text is separate and keeps its 98 characters. A
    // column or row out of range gives 0.
    EXPECT_EQ(list.SetRowTexts(row, 2, entries), 1);
    EXPECT_EQ(list.GetItemText(row, 1), std::string(30, 'z'));
    EXPECT_EQ(list.GetItemText(row, 0), "a");
    EXPECT_EQ(list.GetCellText(row, 1), std::string(98, 'x'));
    entries[0].column = 5;
    EXPECT_EQ(list.SetRowTexts(row, 1, entries), 0);
    EXPECT_EQ(list.SetRowTexts(-1, 1, entries), 0);
}

TEST_F(ReportList, ColumnWidthsGainTheirPadding)
{
    // The fixture asked for 60 and the list added 9.
    EXPECT_EQ(list.GetHeader()->GetItemWidth(0), 69);
    CWtReportCtrl boxes;
    boxes.SetCheckBoxes(1);
    LVCOLUMN col;
    col.mask = LVCF_WIDTH;
    col.cx = 40;
    boxes.InsertColumn(0, &col);
    // With check boxes on, column 0 gains 26 instead of 9, so 40 becomes 66. The padded width is
    // written back into the caller's structure, and reusing that structure unchanged would pad
    // twice. Setting the width later adds the same 26: 10 becomes 36.
    EXPECT_EQ(col.cx, 66);
    boxes.SetColumnWidth(0, 10);
    EXPECT_EQ(boxes.GetHeader()->GetItemWidth(0), 36);
}

TEST_F(ReportList, MenuStatesAndCommands)
{
    struct Seen {
        bool output, summary, refresh;
    };
    // Right-clicks on the given row, or near the top of the empty list for -1, and returns which
    // menu entries were enabled.
    auto open = [&](int row) {
        Seen seen{};
        // The runner takes the place of the pop-up: it notes the states and answers as if the
        // summary entry had been chosen. It refers to this call's seen, so each call installs a
        // new one before it clicks.
        list.SetMenuRunner([&](QMenu& menu, const QPoint&) {
            for (QAction* a : menu.actions()) {
                const int id = a->data().toInt();
                if (id == ID_LIST_OUTPUT) seen.output = a->isEnabled();
                if (id == ID_LIST_SUMMARY) seen.summary = a->isEnabled();
                if (id == ID_LIST_REFRESH) seen.refresh = a->isEnabled();
            }
            return ID_LIST_SUMMARY;
        });
        int y = 5;
        if (row >= 0) {
            CRect r;
            list.GetCellRect(row, 0, LVIR_BOUNDS, &r);
            y = r.top + 2;
        }
        SendMessage(list.GetSafeHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, y));
        return seen;
    };
    // Output needs at least one row, summary also needs to be switched on for the list, and
    // refresh is available even when the list is empty.
    Seen empty = open(-1);
    EXPECT_FALSE(empty.output);
    EXPECT_FALSE(empty.summary);
    EXPECT_TRUE(empty.refresh);
    AddRow({"a", "b", "c"});
    Seen rows = open(0);
    EXPECT_TRUE(rows.output);
    EXPECT_FALSE(rows.summary);
    list.EnableSummaryMenu(1);
    EXPECT_TRUE(open(0).summary);
    plat::PumpMessages();
    EXPECT_TRUE(std::any_of(owner.messages.begin(), owner.messages.end(),
                            [](const shelltest::Msg& m) { return m.message == WM_WT_CONDITIONSUMMARY; }));

    // Refresh asks the current form to query again only for a list form.
    RecordingWnd form;
    // No current form is registered yet, so the command has nobody to ask and the form's window
    // gets nothing.
    list.OnMenuCommand(ID_LIST_REFRESH);
    plat::PumpMessages();
    EXPECT_TRUE(form.messages.empty());
    {
        struct ListForm final : wtshell::CurrentForm {
            HWND window = nullptr;
            int Kind() override { return 1; }
            HWND Window() override { return window; }
            void ActivateRightPane() override {}
        } listForm;
        listForm.window = form.GetSafeHwnd();
        // The route lasts for this block only, so the request is pumped inside it. The message
        // goes to the window that the current form names, not to the list's owner.
        plat::ScopedRoute<wtshell::CurrentForm> current(&listForm);
        list.OnMenuCommand(ID_LIST_REFRESH);
        plat::PumpMessages();
    }
    ASSERT_EQ(form.messages.size(), 1u);
    EXPECT_EQ(form.messages[0].message, WM_WT_REQUERY);
}

TEST_F(ReportList, RightClickOnAClickColumnTellsTheOwner)
{
    AddRow({"a", "b", "c"});
    list.EnableColumnClick(1);
    list.AddClickColumn(2);
    bool menuShown = false;
    list.SetMenuRunner([&](QMenu&, const QPoint&) {
        menuShown = true;
        return 0;
    });
    CRect r;
    list.GetCellRect(0, 2, LVIR_BOUNDS, &r);
    // On a registered column the right click replaces the menu with two messages: an advance
    // notice, then the click itself with the row in wParam and the column in lParam.
    SendMessage(list.GetSafeHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    EXPECT_FALSE(menuShown);
    ASSERT_EQ(owner.messages.size(), 2u);
    EXPECT_EQ(owner.messages[0].message, WM_WT_CLICKCOLUMN_PRE);
    EXPECT_EQ(owner.messages[1].message, WM_WT_CLICKCOLUMN);
    EXPECT_EQ(owner.messages[1].wParam, 0u);
    EXPECT_EQ(owner.messages[1].lParam, 2);
    list.GetCellRect(0, 1, LVIR_BOUNDS, &r);
    // Column 1 is not registered at this point, so the same click still opens the menu.
    SendMessage(list.GetSafeHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    EXPECT_TRUE(menuShown);
    // At most 20 click columns are kept.
    for (int i = 0; i < 30; ++i) list.AddClickColumn(1);
    owner.messages.clear();
    SendMessage(list.GetSafeHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    // Column 1 was added over and over, yet one click still sends just the pair of messages.
    EXPECT_EQ(owner.messages.size(), 2u);
}

TEST_F(ReportList, PaintsTheSchemeBackgroundBoxesAndRowMarks)
{
    QImage empty(list.viewport()->size(), QImage::Format_RGB32);
    {
        // Painting without rows must still fill the whole area, which is sampled near the top left
        // and in the bottom right corner.
        CDC dc(&empty);
        list.PaintRows(&dc, CRect(0, 0, empty.width(), empty.height()));
    }
    EXPECT_EQ(plat::FromQColor(empty.pixelColor(10, 10)), wtshell::SchemeColour(4));
    EXPECT_EQ(plat::FromQColor(empty.pixelColor(empty.width() - 2, empty.height() - 2)), wtshell::SchemeColour(4));

    shelltest::ConnectionPresent connection;
    list.SetCheckBoxes(1);
    list.GetHeader()->SetItemWidth(0, 40);
    for (int i = 0; i < 8; ++i) {
        const std::string code = std::to_string(600000 + i * 17);
        // Column 0 gets no text, so pure red found there later can only come from the check mark.
        // The texts in the other columns use different colours.
        const int row = list.InsertRow(i, "", 0, RGB(255, 255, 255), 0);
        list.SetCellText(row, 1, code.c_str(), RGB(0, 0, 160), 0xFFFFFFFF);
        list.SetCellText(row, 2, std::to_string(i * 1250 + 3).c_str(), RGB(200, 0, 0), 0xFFFFFFFF);
    }
    // Each mark goes on a row of its own, so no mark can cover another when the pixels are
    // sampled.
    list.SetCellCheck(1, 0, 1);
    list.HighlightRow(3);
    list.ShadeRow(5);
    list.SelectRow(6);
    QImage img(list.viewport()->size(), QImage::Format_RGB32);
    {
        CDC dc(&img);
        list.PaintRows(&dc, CRect(0, 0, img.width(), img.height()));
    }
    CRect cell;
    list.GetCellRect(1, 0, LVIR_BOUNDS, &cell);
    // The red check mark in the checked box; the empty box has none.
    int red = 0, redUnchecked = 0;
    CRect other;
    list.GetCellRect(0, 0, LVIR_BOUNDS, &other);
    // Walks the checked cell and the same offsets in row 0 together, so both boxes are counted
    // over areas of equal size.
    for (int y = cell.top; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x) {
            if (plat::FromQColor(img.pixelColor(x, y)) == RGB(255, 0, 0)) ++red;
            if (plat::FromQColor(img.pixelColor(x, other.top + (y - cell.top))) == RGB(255, 0, 0)) ++redUnchecked;
        }
    EXPECT_EQ(red, 21);
    EXPECT_EQ(redUnchecked, 0);
    CRect hl;
    list.GetCellRect(3, 1, LVIR_BOUNDS, &hl);
    // A COLORREF stores blue in the high byte and red in the low one, so this is red 0x1D, green
    // 0xBE, blue 0xC7. The sample lies 2 pixels inside the corner, clear of the grid line.
    EXPECT_EQ(plat::FromQColor(img.pixelColor(hl.left + 2, hl.top + 2)), COLORREF(0xC7BE1D));
    list.GetCellRect(5, 1, LVIR_BOUNDS, &hl);
    EXPECT_EQ(plat::FromQColor(img.pixelColor(hl.left + 2, hl.top + 2)), GetSysColor(COLOR_BTNFACE));
    // The grid is grey.
    EXPECT_EQ(plat::FromQColor(img.pixelColor(hl.left + 5, hl.top)), RGB(128, 128, 128));

    // Saves a picture for viewing; no check depends on it.
    list.grab().save(QString::fromStdString(shelltest::ScreenshotPath("report_list.png").string()));
}

TEST_F(ReportList, TwentyThousandRowsFillAndSort)
{
    list.SetCheckBoxes(0);
    for (int i = 0; i < 20000; ++i) {
        const int row = list.InsertRow(i, std::to_string(i).c_str(), 0, 0xFFFFFF, 0);
        // Scatters the keys: rows 1, 2 and 3 get 7919, 15838 and 3746. As 7919 and 20011 share no
        // factor and there are fewer than 20011 rows, no key occurs twice. The largest product is
        // about 158 million and fits in an int.
        list.SetCellText(row, 1, std::to_string((i * 7919) % 20011).c_str(), 0xFFFFFFFF, 0xFFFFFFFF);
    }
    ASSERT_EQ(list.GetItemCount(), 20000);
    list.GetHeader()->SetColumnKind(1, 1);
    list.GetHeader()->SortByColumn(1, 1);
    plat::PumpMessages();
    // Starts below the smallest key, which is 0 in row 0. The loop stops at the first pair out of
    // order and names the row.
    int prev = -1;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        const int v = std::atoi(list.GetCellText(r, 1).c_str());
        ASSERT_LE(prev, v) << r;
        prev = v;
    }
    // The row height is the height of the cell rectangle plus one, which also explains the height
    // of 1 reported by an empty list.
    EXPECT_EQ(list.GetRowHeight(), 0 + [&] {
        CRect r;
        list.GetCellRect(0, 0, LVIR_BOUNDS, &r);
        return r.Height() + 1;
    }());
}

} // namespace
