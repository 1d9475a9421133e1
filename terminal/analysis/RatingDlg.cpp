/*
 * Lists institution ratings from an in-memory table as sortable text rows under three tabs.
 * Opening the window copies the table into m_records; FillList filters those records by tab into
 * m_rows, and a header click sorts m_rows without reading the records again. A timer compares the
 * active view's security with m_stock and, when they differ, sends the window its own message, so
 * that timer and outside callers share OnShowSecurity. Records must be loaded before the list is
 * filled.
 */
#include "terminal/analysis/RatingDlg.h"

#include "shared/controls/LinkStatic.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/lists/GenieKeyWnd.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/Messages.h"
#include "shared/TextConvert.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

constexpr ListColumn kRatingColumns[8] = {
    {"证券名", 70}, {"评级日期", 60}, {"评级", 60}, {"本年EPS", 55},
    {"下年EPS", 55}, {"后年EPS", 55}, {"目标价", 80}, {"机构代码", 60},
};
// The institution codes ("T" and digits) compare as texts: as numbers they
// would all be equal.
constexpr bool kRatingNumeric[8] = {false, true, false, true, true, true, true, false};

// Takes at most n bytes, because a field that fills its whole array has no terminating zero.
std::string RatingField(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// Splits yyyymmdd by division: 20240315 gives month 3 and day 15. Days up to 31 pass in whatever
// month, 20060101 itself is refused, and so are dates after the trading date.
bool ValidRatingDate(int date, int tradingDate)
{
    const int m = date / 100 % 100, d = date % 100;
    return m >= 1 && m <= 12 && d >= 1 && d <= 31 && date > 20060101 && date <= tradingDate;
}

} // namespace

const char* RatingText(int rating)
{
    static const char* const kTexts[6] = {"无", "卖出", "减持", "持有", "增持", "买入"};
    return rating >= 1 && rating <= 5 ? kTexts[rating] : kTexts[0];
}

// The result indexes m_icons, so the order of ids in OnInitDialog matters. Rating 1 takes the
// first icon, and an unrated record shares index 2 with rating 3.
int RatingIcon(int rating) { return rating >= 1 && rating <= 5 ? rating - 1 : 2; }

CRatingDlg::CRatingDlg(HWND frame, QWidget* parent)
    : CRankedListDlg(frame, IDD, u"機構評測", {}, parent)
{
    m_note = new CLinkStatic(this, IDC_NOTE);
    // Index 0 puts the note before the buttons the base has already laid out, and stretch 1 gives
    // it the spare width.
    m_buttons->insertWidget(0, m_note, 1);
    m_note->SetTextColour(RGB(255, 0, 0));
    m_note->setMinimumHeight(18);
    m_note->setMinimumWidth(280);
}

void CRatingDlg::OnTabChanged(int tab)
{
    m_tab = tab;
    FillList(tab);
}

BOOL CRatingDlg::OnInitDialog()
{
    {
        // Removing and adding tabs changes the current index. With signals blocked, no tab change
        // is reported before the icons and records are loaded.
        const QSignalBlocker quiet(m_tabs);
        while (m_tabs->count())
            m_tabs->removeTab(0);
        for (const char* t : {"最新评测", "所有评测", "个股评测"})
            m_tabs->addTab(ShownText(t));
        m_tabs->setCurrentIndex(m_tab);
    }
    m_note->SetWindowText(ConvertText("各大機構的評級和預測數據僅供參考."));
    m_icons.clear();
    for (int id : {9120, 771, 9119, 9121, 9122})
        m_icons.push_back(TerminalIcon(id));
    SetListColumns(m_list, kRatingColumns, 8);
    LoadRecords();
    FillList(m_tab);
    StartTimer(kTimer, 500);
    return TRUE;
}

void CRatingDlg::LoadRecords()
{
    m_records.clear();
    CBaseInfoStore* base = GetBaseInfoStore(StockStore());
    const GradeEntry* table = nullptr;
    const int n = base ? base->GetGradeTable(&table) : 0;
    if (n <= 0 || !table)
        return;
    m_records.resize(static_cast<size_t>(n));
    // Copies n times 52 bytes straight over the records, so GradeEntry must have exactly the
    // packed layout of RatingRecord.
    std::memcpy(m_records.data(), table, static_cast<size_t>(n) * sizeof(RatingRecord));
}

// Builds the rows anew in table order. Cells are pushed in the order of kRatingColumns, which the
// column numbers used for sorting rely on.
void CRatingDlg::FillList(int tab)
{
    m_rows.clear();
    CStockDataStore* store = StockStore();
    const int trading = TableState().tradingDate;
    for (const RatingRecord& rec : m_records) {
        if (!store || !ValidRatingDate(rec.date, trading))
            continue;
        const std::string code = RatingField(rec.code, sizeof rec.code);
        if (tab == 0 && DaysBetweenDates(trading, rec.date) > 7)
            continue;
        if (tab == 2 && m_stock && code != RatingField(m_stock->code, sizeof m_stock->code))
            continue;
        // A code the store doesn't know gives a negative number, and its record is left out.
        const int16_t number = store->GetNumberByCode(code.c_str());
        const StockRecord* r = number >= 0 ? store->GetStock(number) : nullptr;
        if (!r)
            continue;
        ListRow row;
        row.number = number;
        row.icon = RatingIcon(rec.rating);
        row.shownColumn = 0;
        char text[48];
        row.cells.push_back(RatingField(r->name, sizeof r->name));
        std::snprintf(text, sizeof text, "%d", rec.date);
        row.cells.push_back(text);
        row.cells.push_back(RatingText(rec.rating));
        for (float eps : rec.eps) {
            // Forecasts of zero or below give an empty cell instead of a number.
            if (eps > 0.0001f)
                std::snprintf(text, sizeof text, "%.3f", eps);
            else
                text[0] = 0;
            row.cells.push_back(text);
        }
        row.cells.push_back(RatingField(rec.targetPrice, sizeof rec.targetPrice));
        // Pads to three digits, so 7 becomes T007 and the text comparison keeps codes up to 999 in
        // numeric order.
        std::snprintf(text, sizeof text, "T%03d", rec.institution);
        row.cells.push_back(text);
        m_rows.push_back(std::move(row));
    }
    ShowListRows(m_list, m_rows, m_icons);
}

// Moves the tab bar silently; the caller fills the list itself.
void CRatingDlg::SetTab(int tab)
{
    m_tab = tab;
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(tab);
}

void CRatingDlg::OnShowSecurity(int number, int open)
{
    CStockDataStore* store = StockStore();
    m_stock = store && number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (m_stock)
        m_tabs->setTabText(2, u"["_qs + DisplayText(RatingField(m_stock->name, sizeof m_stock->name)) + u"]"_qs +
                                  ShownText("评测"));
    else
        m_tabs->setTabText(2, ShownText("个股评测"));
    // Only an open value of 1 switches to the third tab and refills. The timer sends 0, which
    // changes the caption and leaves the shown rows alone.
    if (open == 1) {
        SetTab(2);
        FillList(2);
    }
}

void CRatingDlg::OnColumnClick(int column)
{
    if (column < 0 || column >= 8)
        return;
    // The click must update the sort state first, as the next line reads the direction from it.
    m_sort.Click(column);
    SortListRows(m_rows, column, kRatingNumeric[column], m_sort.descending);
    ShowListRows(m_list, m_rows, m_icons);
}

void CRatingDlg::OnTimer()
{
    const int active = GetActiveViewStock();
    CStockDataStore* store = StockStore();
    const StockRecord* shown = store && active >= 0 ? store->GetStock(static_cast<int16_t>(active)) : nullptr;
    // Comparing record pointers keeps the timer from resending the same security. With no active
    // security the last one stays.
    if (shown && shown != m_stock)
        SendMessage(GetSafeHwnd(), kMsgShowSecurity, static_cast<WPARAM>(active), 0);
}

LRESULT CRatingDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgShowSecurity) {
        // Going through intptr_t brings a negative number back with its sign, and OnShowSecurity
        // then clears the security.
        OnShowSecurity(static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
        return 0;
    }
    if (message == WM_TIMER && wParam == kTimer) {
        OnTimer();
        return 0;
    }
    return CRankedListDlg::OnMessage(message, wParam, lParam);
}
