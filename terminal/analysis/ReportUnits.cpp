/*
 * Draws and exports report tables as numbered rows under a caption. CReportUnit does the shared
 * work: its ProcessMsg turns messages into painting, scrolling and row selection, and Paint asks
 * Caption and RowTitle for the text. The report classes add their own captions and dates, and the
 * hot-block table also supplies its own rows. They share the nav state, whose row count, top row
 * and current row must fit the list last filled. When exportFile is set, the same Paint writes
 * text instead of drawing.
 */
#include "terminal/analysis/ReportUnits.h"

#include "terminal/core/ColorScheme.h"
#include "terminal/core/HistoryFile.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/core/StockKind.h"
#include "terminal/core/BlockFile.h"
#include "terminal/core/TradeClock.h"
#include "terminal/core/UserSettingsRecord.h"

#include "platform/gdi/Gdi.h"
#include "shared/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

std::string ReportField(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// Works on a running day number, so month ends and leap years come out right: 20240229 plus 1
// gives 20240301. An invalid date, such as 0, comes back unchanged.
int AddDaysToDate(int date, int days)
{
    if (!IsValidDate(date))
        return date;
    return CivilFromDays(DaysFromCivil(date / 10000, date / 100 % 100, date % 100) + days);
}

// Writes one export line: the fields with a tab after each.
void WriteReportLine(FILE* f, const std::vector<std::string>& fields)
{
    for (const std::string& s : fields) {
        std::fputs(s.c_str(), f);
        std::fputc('\t', f);
    }
    std::fputs("\n", f);
}

} // namespace

// One set of indicators is shared by its callers; it is built on the first call and lives until
// the program ends.
RankIndicators& ReportIndicators()
{
    static RankIndicators r;
    return r;
}

// The head is the title band plus 20 pixels for the column captions. Paint and the row hit test
// both start the rows below it, so they must keep using the same height.
CReportUnit::CReportUnit(int report, const UnitCreateInfo* info) : CGridUnit(2, 0, info), m_report(report)
{
    nav.headerHeight = titleBandHeight + 20;
    nav.rowHeight = 20;
    nav.columnCount = 3;
}

// The base takes the new category first. The cursor and scroll position then return to the top,
// since the old ones belonged to the previous list.
void CReportUnit::SetCategory(int blockIn, int kind)
{
    CGridUnit::SetCategory(blockIn, kind);
    nav.currentRow = nav.topRow = 0;
    ++fills;
    Repaint(1);
}

void CReportUnit::Fill()
{
    SetCategory(block, listKind);
}

// Repaints without rebuilding the rows, so the cursor and scroll position survive, unlike after
// Fill.
void CReportUnit::Refresh()
{
    ++refreshes;
    Repaint(1);
}

void CReportUnit::OnKeyDown(int key, int repeat, int flags)
{
    CGridUnit::OnKeyDown(key, repeat, flags);
    Repaint(1);
}

// Joins code and name with a tab, which Paint splits again at the first tab. A row outside the
// list or without a record gives an empty string.
std::string CReportUnit::RowTitle(int row) const
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store && row >= 0 && row < nav.rowCount ? store->GetStock(rows[row]) : nullptr;
    return r ? ReportField(r->code, sizeof r->code) + "\t" + ReportField(r->name, sizeof r->name) : std::string();
}

void CReportUnit::Paint()
{
    // Exporting needs no device context and returns before anything is drawn. The file stays open
    // here, so closing it is up to whoever set exportFile.
    if (exportFile) {
        WriteReportLine(exportFile, {"序号", "代码", "名称"});
        const int first = exportAllRows ? 0 : nav.topRow;
        // Without exportAllRows only the rows in view are written: top row 40, 25 visible and 50
        // in the list give indexes 40 to 49, numbered 41 to 50.
        const int last = exportAllRows ? nav.rowCount : std::min(nav.rowCount, nav.topRow + nav.visibleRows);
        for (int i = first; i < last; ++i) {
            std::string t = RowTitle(i);
            const size_t tab = t.find('\t');
            // With no tab in the title, substr takes the whole string as the code and the name
            // stays empty, so an empty title still gives a numbered line.
            WriteReportLine(exportFile, {std::to_string(i + 1), t.substr(0, tab),
                                         tab == std::string::npos ? std::string() : t.substr(tab + 1)});
        }
        return;
    }
    CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr;
    if (!dc)
        return;
    const RECT a = GetArea();
    dc->FillSolidRect(&a, SchemeColour(kSlotBackground));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(SchemeColour(kSlotTitle));
    const std::string caption = Caption();
    dc->TextOut(a.left + 6, a.top + 3, ConvertText(caption.c_str()));
    const int top = a.top + titleBandHeight;
    dc->SetTextColor(SchemeColour(kSlotAxisText));
    dc->TextOut(a.left + 4, top + 2, ConvertText("序号"));
    dc->TextOut(a.left + rowNumberWidth + 6, top + 2, ConvertText("代码"));
    dc->TextOut(a.left + rowNumberWidth + 86, top + 2, ConvertText("名称"));
    // Recomputed before the loop because the loop is bounded by visibleRows.
    CalcVisible();
    for (int i = 0; i < nav.visibleRows && nav.topRow + i < nav.rowCount; ++i) {
        const int row = nav.topRow + i;
        const int y = a.top + nav.headerHeight + i * nav.rowHeight;
        // The highlight is filled before the texts, which would otherwise be painted over.
        if (row == nav.currentRow) {
            const RECT hl{a.left + 1, y + 1, a.right - 1, y + nav.rowHeight - 1};
            dc->FillSolidRect(&hl, SchemeColour(kSlotAxes));
        }
        const std::string t = RowTitle(row);
        const size_t tab = t.find('\t');
        char number[16];
        std::snprintf(number, sizeof number, "%d", row + 1);
        dc->SetTextColor(SchemeColour(kSlotAxisText));
        dc->TextOut(a.left + 4, y + 2, number);
        dc->SetTextColor(SchemeColour(29));
        dc->TextOut(a.left + rowNumberWidth + 6, y + 2, ConvertText(t.substr(0, tab).c_str()));
        // Names are in the display script already.
        if (tab != std::string::npos)
            dc->TextOut(a.left + rowNumberWidth + 86, y + 2, t.substr(tab + 1).c_str());
    }
    // Each acquired context is given back; the early returns above happen before one is held.
    ownerView->ReleaseUnitDC(dc);
}

int CReportUnit::ProcessMsg(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_PLACE: {
        // The base handles the placement first, because the next lines work from rect.
        CUnit::ProcessMsg(message, wParam, lParam);
        SetAreaRect(rect);
        CalcVisible();
        return 1;
    }
    case UM_PAINT: Paint(); return 1;
    case UM_KEYDOWN: OnKeyDown(static_cast<int>(wParam), 1, 0); return 1;
    case 2129: OnHScroll(static_cast<int>(wParam)); return 1;
    case 2130: OnVScroll(static_cast<int>(wParam)); Repaint(1); return 1;
    case 513: {
        const int y = static_cast<int>(lParam >> 16);
        // Turns the y in the high word into a row of the visible part. With the unit at 0, a head
        // of 40 and rows of 20, y 130 gives row 4, to which topRow is added. The max prevents a
        // division by zero.
        const int row = (y - rect.top - nav.headerHeight) / std::max(1, nav.rowHeight);
        if (row >= 0 && nav.topRow + row < nav.rowCount) {
            nav.currentRow = nav.topRow + row;
            Repaint(1);
        }
        return 1;
    }
    case 517: ++menuRequests; return 1;
    default: return CUnit::ProcessMsg(message, wParam, lParam);
    }
}

// ---- report 0: hot blocks

CRmReportUnit::CRmReportUnit(const UnitCreateInfo* info) : CReportUnit(0, info)
{
    firstDay = lastDay = TableState().dataDate;
}

std::string CRmReportUnit::Caption() const
{
    static const char* const kClasses[6] = {"所有板块", "自定义板块", "地区板块", "行业板块", "概念板块", "组合板块"};
    char text[96];
    // The clamp keeps a class outside 0 to 5 from indexing past the names.
    std::snprintf(text, sizeof text, "热门板块报表 %s %d-%d", kClasses[std::clamp(blockClass, 0, 5)], firstDay, lastDay);
    return text;
}

void CRmReportUnit::SetBlockClass(int c)
{
    blockClass = std::clamp(c, 0, 5);
    Fill();
}

void CRmReportUnit::SetInterval(int first, int last)
{
    firstDay = first;
    lastDay = last;
    Fill();
}

// Lists blocks instead of securities and keeps ids and names in two parallel vectors. User blocks
// use their index and the others start at 300, so three user blocks and two special ones give 0,
// 1, 2, 300, 301.
void CRmReportUnit::Fill()
{
    blocks.clear();
    blockNames.clear();
    const bool all = blockClass == 0;
    if (all || blockClass == 1)
        for (size_t i = 0; i < UserBlockList().size() && i < 100; ++i) {
            blocks.push_back(static_cast<int>(i));
            // Converted at this point because Paint draws the part after the tab as it stands.
            blockNames.push_back(ConvertText(UserBlockList()[i].name.c_str()));
        }
    if (all || blockClass == 4)
        for (int i = 0; i < std::min(SpecialBlocks().count, kMaxSpecialBlocks); ++i) {
            blocks.push_back(300 + i);
            blockNames.push_back(
                ConvertText(ReportField(SpecialBlocks().entries[i].name, sizeof SpecialBlocks().entries[i].name).c_str()));
        }
    nav.rowCount = std::min(static_cast<int>(blocks.size()), kMaxRows);
    nav.currentRow = nav.topRow = 0;
    ++fills;
    Repaint(1);
}

// The block id takes the place of the code. The bound is the size of blocks, as no security
// numbers stand behind these rows.
std::string CRmReportUnit::RowTitle(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= blocks.size())
        return std::string();
    return std::to_string(blocks[size_t(row)]) + "\t" + blockNames[size_t(row)];
}

// An empty list still has currentRow 0, so the size check is what yields -1.
int CRmReportUnit::CurrentBlock() const
{
    return nav.currentRow >= 0 && static_cast<size_t>(nav.currentRow) < blocks.size() ? blocks[size_t(nav.currentRow)]
                                                                                     : -1;
}

// ---- report 1: a past day's quotes

CZbReportUnit::CZbReportUnit(const UnitCreateInfo* info) : CReportUnit(1, info)
{
    firstDay = lastDay = TableState().dataDate;
}

std::string CZbReportUnit::Caption() const
{
    char text[64];
    std::snprintf(text, sizeof text, "历史行情报表 %d 指标%d个", firstDay, ReportIndicators().count);
    return text;
}

void CZbReportUnit::LoadDay(int day)
{
    firstDay = lastDay = day;
    Fill();
}

// Direction 1 goes forward and other values go back. From Friday 20240315 a forward step passes
// Saturday and Sunday and stops at 20240318. Nothing is loaded when the result lies after the data
// date; firstDay then stays as it was.
void CZbReportUnit::StepDay(int direction)
{
    if (TableState().dataDate <= 0) {
        AppMessageBox(ownerView ? ownerView->UnitHostWindow() : nullptr, "没有可用的数据,请下载数据!", MB_OK);
        return;
    }
    // The calendar's neighbour, weekends skipped; the local files decide
    // once the report reads them.
    int day = firstDay;
    for (int i = 0; i < 7; ++i) {
        day = AddDaysToDate(day, direction == 1 ? 1 : -1);
        const int wd = GetWeekday(day);
        if (wd != 0 && wd != 6)
            break;
    }
    if (direction == 1 && day > TableState().dataDate) {
        AppMessageBox(ownerView ? ownerView->UnitHostWindow() : nullptr,
                      "本地无此日的数据(可能没有下载数据或此日非交易日)!", MB_OK);
        return;
    }
    LoadDay(day);
}

// ---- report 2: strength against a benchmark

CQrReportUnit::CQrReportUnit(const UnitCreateInfo* info) : CReportUnit(2, info) {}

std::string CQrReportUnit::Caption() const
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store && benchmark >= 0 ? store->GetStock(benchmark) : nullptr;
    const std::array<int, 5>& p = UserSettings().QRParam;
    char text[128];
    // The temporary name string lives until snprintf returns, so its pointer is valid for the
    // call. A benchmark without a record shows as a dash.
    std::snprintf(text, sizeof text, "强弱分析报表 基准:%s %d/%d/%d/%d/%d", r ? ReportField(r->name, sizeof r->name).c_str() : "-",
                  p[0], p[1], p[2], p[3], p[4]);
    return text;
}

// ---- report 3: interval reports

CQjReportUnit::CQjReportUnit(const UnitCreateInfo* info) : CReportUnit(3, info)
{
    lastDay = TableState().dataDate;
    // Thirty calendar days back: 20240315 gives 20240214. Without a valid data date both ends are
    // the same value.
    firstDay = AddDaysToDate(lastDay, -30);
}

std::string CQjReportUnit::Caption() const
{
    static const char* const kKinds[4] = {"区间涨跌幅度", "区间换手率排名", "区间量变幅度", "区间振荡幅度"};
    char text[96];
    std::snprintf(text, sizeof text, "%s %d-%d", kKinds[std::clamp(kind, 0, 3)], firstDay, lastDay);
    return text;
}

void CQjReportUnit::SetInterval(int first, int last)
{
    firstDay = first;
    lastDay = last;
    ++recalcs;
    // Refresh rather than Fill, so a new interval keeps the current row.
    Refresh();
}
