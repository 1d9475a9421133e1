/*
 * Shows one function record as a window: a painted title band, a list below it and, for MULTI
 * functions without a fixed group, a category bar at the bottom. Create builds the parts, chooses
 * what to show and fills the list. Later changes come through ShowSecurity for a single security
 * or through WM_COMMAND for a category, and both lead to Fill. The single table draws on m_stock
 * and has one row for each report period; the multi table draws on m_stocks and has one row for
 * each security. Figures come from CFinDataHost as text and are turned into typed cells.
 */
#include "terminal/lists/fundamentals/JbfxGnWnd.h"

#include "terminal/lists/HqGridUnit.h"
#include "terminal/lists/SwitchBar.h"
#include "terminal/lists/fundamentals/JbfxListStyle.h"

#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/StockRecord.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/Navigator.h"

#include "outside/listaro/Listaro.h"
#include "shared/TextConvert.h"

#include "platform/wnd/Messages.h"

#include <QResizeEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr UINT kJbfxCategoryMenuCommand = 455;

// Takes six bytes at most, so a code that fills them needs no terminator; a null record gives an
// empty code.
std::string JbfxCodeOf(const StockRecord* s) { return s ? std::string(s->code, strnlen(s->code, 6)) : std::string(); }

// A cell of the column's type from the fetched text (GBK).
ListExCell JbfxCell(int dataType, const char* text)
{
    // An empty text stays empty in a text cell but becomes 0 in a numeric one, as strtoll and
    // strtod return 0 when there is nothing to parse. An integer column also drops decimals:
    // "12.750000" gives 12.
    ListExCell c;
    if (dataType == 0) {
        c.type = LISTEX_TEXT;
        c.text = *text ? ConvertText(text) : "";
    } else if (dataType == 2) {
        c.type = LISTEX_INTEGER;
        c.integer = std::strtoll(text, nullptr, 10);
    } else {
        c.type = LISTEX_REAL;
        c.real = std::strtod(text, nullptr);
    }
    return c;
}

bool JbfxNameIs(const GnColumn& c, const char* name) { return strcasecmp(c.name, name) == 0; }

} // namespace

SecurityRef JbfxCurrentSecurity()
{
    if (FundamentalsHost* host = FundamentalsHost::Get())
        return host->CurrentSecurity();
    return LastShown(SecurityView::Chart);
}

CJbfxGnWnd::CJbfxGnWnd(const GnRecord& record, QWidget* parent) : plat::WndWidget(parent), m_record(record)
{
    // Qt then leaves the background alone, so OnPaint has to cover the whole window, the area
    // below the band included.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CJbfxGnWnd::~CJbfxGnWnd()
{
    // Goes back to the library that made it, while this window still exists.
    if (m_list)
        DeleteListCtrlEx(m_list);
    m_list = nullptr;
}

// Only changes m_stock, which is null without a store or a code; the caller has to follow with
// Fill to change the table.
void CJbfxGnWnd::SetSecurity(int market, const char* code)
{
    CStockDataStore* store = StockStore();
    m_stock = store && code && *code ? store->FindStock(code, market) : nullptr;
}

void CJbfxGnWnd::ShowSecurity(int market, const char* code)
{
    const std::string wanted = code ? std::string(code, strnlen(code, 6)) : std::string();
    // The same security again costs no fetch. The codes are compared on six bytes on both sides.
    if (m_stock && m_stock->market == static_cast<uint8_t>(market) && JbfxCodeOf(m_stock) == wanted)
        return;
    SetSecurity(market, code);
    // The rows of a MULTI table do not depend on the current security, so they stay.
    if (!IsMulti())
        Fill();
    Invalidate();
    update();
}

// The list has to exist before a security or category is chosen, because Fill does nothing without
// it. On false the window is never shown.
bool CJbfxGnWnd::Create(const CRect& rect, int id)
{
    setObjectName(QString::number(id));
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    // 1. The category bar of MULTI functions that are not FIXED.
    if (IsMulti() && m_record.domainType != kGnDomainFixed)
        CreateBar();
    // 2.
    CreateList();
    if (!m_list)
        return false;
    // 3.
    if (!IsMulti()) {
        const SecurityRef current = JbfxCurrentSecurity();
        SetSecurity(current.market, current.code.c_str());
        Fill();
    } else if (m_record.domainType == kGnDomainFixed) {
        ReadFixedGroup();
        Fill();
    } else {
        // ChooseCategory fills the table itself, so no Fill follows here as in the branches above.
        ChooseCategory(static_cast<int>(kFavouritesCommand));
    }
    // setGeometry ran before the bar and the list existed, so they get their places only now.
    Relayout();
    show();
    return true;
}

void CJbfxGnWnd::CreateBar()
{
    const HWND self = GetSafeHwnd();
    m_bar = new CSwitchBar(self, this, this);
    m_bar->SetDlgCtrlID(kBarId);
    const uint32_t* w = JbfxListStyle().words;
    if (UserSettings().TranparentTab)
        m_bar->SetColors(w[1], w[1], w[1], w[1], w[9], w[4], w[12], w[4], w[9], 15, "Arial");
    else
        m_bar->SetColors(w[1], 110, 0x969696, 0x2D2D2D, w[1], w[1], 0xFFFF80, w[1], 110, 15, "Arial");
    m_bar->InsertItem(0, ConvertText("分类"), WM_COMMAND, kJbfxCategoryMenuCommand, 3, 1, 0);
    m_bar->leadingItem = 1;
    // Position 0 belongs to the item above. The index grows only with an inserted tab, so the
    // skipped kind leaves no gap.
    int index = 1;
    for (const QuoteTabEntry& t : QuoteTabList()) {
        if (t.kind == 1)
            continue;
        const std::string name = CutTrailingBlockWord(t.caption);
        m_bar->InsertItem(index++, ConvertText(name.c_str()), t.message, t.command, t.parameter, t.menu, 0);
    }
    m_bar->show();
}

void CJbfxGnWnd::CreateList()
{
    // Flag i belongs to listOptions[i], in the order in which the configuration reader fills them.
    static const DWORD kOptionFlags[kGnListOptions] = {LISTEX_AUTOARRANGE, LISTEX_COLUMNHEADER, LISTEX_SORTCOLUMN,
                                                       LISTEX_HEADERONTOP, LISTEX_HASLISTGRID, LISTEX_CHANGEMODE,
                                                       LISTEX_SAVEOUT,     LISTEX_CANFILTER,   LISTEX_SUMMARY};
    DWORD flags = 0;
    for (int i = 0; i < kGnListOptions; ++i)
        if (m_record.listOptions[i])
            flags |= kOptionFlags[i];
    // The size does not matter yet, as Relayout places the list.
    const RECT empty{0, 0, 0, 0};
    m_list = CreateNewListCtrlEx(flags, GetSafeHwnd(), &empty, kListId, 0);
    if (!m_list)
        return;
    const JbfxListStyleRecord& rec = JbfxListStyle();
    ListExStyle style;
    // The current style is fetched first so that words not copied below keep their values.
    m_list->GetStyle(&style);
    // The record has one word more in front, so style word i comes from record word i + 1: 0 from
    // 1, 13 from 14. The four copies cover style words 0 to 32 except word 5, which keeps the
    // list's own value.
    std::memcpy(&style.words[0], &rec.words[1], 5 * sizeof(uint32_t));
    std::memcpy(&style.words[6], &rec.words[7], 7 * sizeof(uint32_t));
    std::memcpy(&style.words[13], &rec.words[14], 5 * sizeof(uint32_t));
    std::memcpy(&style.words[18], &rec.words[19], 60);
    m_list->SetStyle(style);
    ListExFont font;
    m_list->GetFont(&font);
    // Bytes 0 to 59 and 60 to 119 receive the same font, taken from record word 34, just behind
    // the last style word copied.
    std::memcpy(&font.bytes[0], &rec.words[34], 60);
    std::memcpy(&font.bytes[60], &rec.words[34], 60);
    m_list->SetFont(font);
    m_list->ResetColumns(-1, TRUE);
    for (size_t i = 0; i < m_record.columns.size(); ++i) {
        const GnColumn& c = m_record.columns[i];
        ListExColumn col;
        m_list->BeginColumn(&col);
        col.title = ConvertText(c.title);
        col.name = c.name;
        col.decimalDigits = c.decimalDigits;
        col.align = c.align;
        col.headAlign = c.headAlign;
        // Has to agree with JbfxCell, which picks the type of each cell by the same rule.
        col.dataType = c.dataType == 0 ? LISTEX_TEXT : c.dataType == 2 ? LISTEX_INTEGER : LISTEX_REAL;
        col.formatType = c.formatType;
        col.formatZero = c.formatZero;
        col.dataColorMode = c.dataColorMode;
        col.outName = c.outName;
        // The last argument is true for the final column alone; AddRow is told of the final row in
        // the same way.
        m_list->AddColumn(col, i + 1 == m_record.columns.size());
    }
    m_list->SetListName(m_record.name);
}

// Returns false for a command that is no category and leaves the table as it was; OnMessage relies
// on that to pass other commands on.
bool CJbfxGnWnd::ChooseCategory(int command)
{
    int block = -1, kind = -1;
    if (!CategoryOfCommand(command, &block, &kind))
        return false;
    std::vector<int16_t> numbers(kMaxStocks + 64);
    // The call gets a pointer but no size, hence the 64 spare entries. The clamp turns a negative
    // count into 0 and holds the copy to kMaxStocks.
    const int n = std::clamp(GetCategoryStocks(block, kind, numbers.data()), 0, kMaxStocks);
    m_stocks.assign(numbers.begin(), numbers.begin() + n);
    m_listTitle = CategoryTitle(block, kind);
    Fill();
    return true;
}

// "1:600000, 0:000001" gives code 600000 in market 1 and code 000001 in market 0, the blank before
// the second item being trimmed. Order and repeated items are kept; a malformed item is skipped
// without ending the list.
void CJbfxGnWnd::ReadFixedGroup()
{
    m_stocks.clear();
    m_listTitle = "固定股票组";
    CStockDataStore* store = StockStore();
    if (!store)
        return;
    const std::string& text = m_record.domainGP;
    size_t at = 0;
    // Once no comma is left, end is the size and at moves one past it, which ends the loop. An
    // empty text gives one empty item, which the length test drops.
    while (at <= text.size() && static_cast<int>(m_stocks.size()) < kMaxStocks) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(at, end - at);
        at = end + 1;
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.erase(0, 1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '\r'))
            item.pop_back();
        // A market digit, one separator and a code of six characters at most.
        if (item.size() < 3 || item.size() > 8 || item[0] < '0' || item[0] > '9')
            continue;
        // The character at index 1 is passed over whatever it is, so "1:600000" and "1 600000"
        // mean the same.
        const std::string code = item.substr(2);
        const int16_t number = store->GetNumberByCodeInMarket(code.c_str(), item[0] - '0');
        if (number >= 0)
            m_stocks.push_back(number);
    }
}

void CJbfxGnWnd::Fill()
{
    if (!m_list)
        return;
    // Emptied before anything can return early, so a fill without security, store or host leaves
    // an empty table and not the rows of the previous choice.
    m_list->DeleteRows(-1, TRUE);
    if (IsMulti())
        FillMulti();
    else
        FillSingle();
    Invalidate();
    update();
}

void CJbfxGnWnd::FillSingle()
{
    CFinDataHost* host = FinDataHost();
    if (!m_stock || !host)
        return;
    const size_t columns = m_record.columns.size();
    std::vector<FieldRef> refs(columns);
    // Parsed once for each column, not for each row. A period keyword in the formula has no effect
    // here, since each row asks for its own period.
    for (size_t c = 0; c < columns; ++c)
        refs[c] = CFinDataHost::ParseFieldRef(m_record.columns[c].formula);
    const std::string code = JbfxCodeOf(m_stock);
    std::vector<ListExCell> cells(columns);
    char text[1024];
    const int periods = host->PeriodCount();
    for (int p = 0; p < periods; ++p) {
        const ReportPeriod& period = host->Periods()[p];
        for (size_t c = 0; c < columns; ++c) {
            const GnColumn& col = m_record.columns[c];
            if (JbfxNameIs(col, "&ReportYM")) {
                ListExCell cell;
                cell.type = LISTEX_TEXT;
                cell.text = ConvertText(period.text);
                cells[c] = cell;
                continue;
            }
            // Cleared for each cell, or a column without a reference would repeat the figure to
            // its left.
            text[0] = 0;
            if (!refs[c].structText.empty() && !refs[c].fieldName.empty())
                host->GetFieldText(refs[c].structText.c_str(), refs[c].fieldName.c_str(), m_stock->market,
                                   code.c_str(), period.period, text, sizeof text);
            cells[c] = JbfxCell(col.dataType, text);
        }
        const int row = m_list->AddRow(cells.data(), static_cast<int>(columns), p + 1 == periods);
        m_list->SetRowData(row, row);
    }
}

void CJbfxGnWnd::FillMulti()
{
    CFinDataHost* host = FinDataHost();
    CStockDataStore* store = StockStore();
    if (!store)
        return;
    const size_t columns = m_record.columns.size();
    enum Kind { kCode, kName, kField, kNone };
    // Settled before the rows, so names and formulas are examined once for each column and not
    // again for each security.
    std::vector<Kind> kinds(columns, kNone);
    std::vector<FieldRef> refs(columns);
    for (size_t c = 0; c < columns; ++c) {
        const GnColumn& col = m_record.columns[c];
        if (JbfxNameIs(col, "&Code")) {
            kinds[c] = kCode;
        } else if (JbfxNameIs(col, "&Name")) {
            kinds[c] = kName;
        } else {
            refs[c] = CFinDataHost::ParseFieldRef(col.formula);
            // A column with neither a special name nor a complete reference still gets cells, made
            // from an empty text.
            kinds[c] = !refs[c].structText.empty() && !refs[c].fieldName.empty() ? kField : kNone;
        }
    }
    std::vector<ListExCell> cells(columns);
    char text[1024];
    // Numbers without a record are sorted out first, because the last row is recognised by
    // rows.size(); skipping them inside the loop could leave the list without its final row.
    std::vector<StockRecord*> rows;
    rows.reserve(m_stocks.size());
    for (int16_t number : m_stocks)
        if (StockRecord* s = store->GetStock(number))
            rows.push_back(s);
    for (size_t r = 0; r < rows.size(); ++r) {
        const StockRecord* s = rows[r];
        const std::string code = JbfxCodeOf(s);
        // Columns run inside securities so that neighbouring figures of one structure and period
        // come from the record the host still holds; with the loops swapped, each security would
        // need a new fetch.
        for (size_t c = 0; c < columns; ++c) {
            ListExCell& cell = cells[c];
            switch (kinds[c]) {
            case kCode:
                cell.type = LISTEX_TEXT;
                cell.text = code;
                break;
            case kName:
                cell.type = LISTEX_TEXT;
                cell.text.assign(s->name, strnlen(s->name, sizeof s->name)); // display text already
                break;
            case kField:
                // Without a host the code and name columns still fill, while the figures are made
                // from this empty text.
                text[0] = 0;
                if (host)
                    host->GetFieldText(refs[c].structText.c_str(), refs[c].fieldName.c_str(), s->market,
                                       code.c_str(), refs[c].period, text, sizeof text);
                cell = JbfxCell(m_record.columns[c].dataType, text);
                break;
            case kNone: cell = JbfxCell(m_record.columns[c].dataType, ""); break;
            }
        }
        const int row = m_list->AddRow(cells.data(), static_cast<int>(columns), r + 1 == rows.size());
        m_list->SetRowData(row, row);
    }
}

std::string CJbfxGnWnd::BandText() const
{
    std::string text;
    if (IsMulti()) {
        // One conversion at a time: they share one buffer.
        text = ConvertText(m_listTitle.c_str());
        text += " ";
        text += ConvertText(m_record.desc);
    } else {
        const std::string name = m_stock ? std::string(m_stock->name, strnlen(m_stock->name, sizeof m_stock->name))
                                         : std::string();
        // Code and name go in as they are and only the description is converted, so the shared
        // buffer is used once in this expression.
        text = JbfxCodeOf(m_stock) + " " + name + " " + ConvertText(m_record.desc);
    }
    return text;
}

void CJbfxGnWnd::OnPaint(CDC* dc)
{
    const uint32_t* w = JbfxListStyle().words;
    const int width = this->width();
    dc->FillSolidRect(0, 0, width, kTitleBand, w[1]);
    CPen grey(PS_SOLID, 1, 0x808080);
    CPen* oldPen = dc->SelectObject(&grey);
    dc->MoveTo(0, kTitleBand - 1);
    // LineTo leaves out its end point, so the line ends at width - 1, in the lowest row of the
    // band.
    dc->LineTo(width, kTitleBand - 1);
    // The old pen goes back before the grey one is destroyed at the end of the method, as a
    // selected object must not be deleted; the font below is handled the same way.
    dc->SelectObject(oldPen);
    // The list font's face at the height and weight of the style's copy.
    LOGFONT lf = JbfxListStyle().Font();
    const LOGFONT copy = JbfxListStyle().FontCopy();
    lf.lfHeight = copy.lfHeight;
    lf.lfWeight = copy.lfWeight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(w[11]);
    // Five pixels of margin on the left, and the row of the grey line stays free.
    CRect band(5, 0, width, kTitleBand - 1);
    const std::string text = BandText();
    dc->DrawText(text.c_str(), -1, &band, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    dc->SelectObject(oldFont);
    // Below the band the list and the bar cover the window.
    if (height() > kTitleBand)
        dc->FillSolidRect(0, kTitleBand, width, height() - kTitleBand, w[1]);
}

// Also runs from resizeEvent, which can come before Create has made the children, hence the tests
// for null.
void CJbfxGnWnd::Relayout()
{
    const int w = width(), h = height();
    int listBottom = h;
    if (m_bar) {
        // The bar keeps below the band: in a low window the list shrinks to nothing first, and
        // then the bar gets what is left.
        listBottom = std::max(kTitleBand, h - kBarHeight);
        m_bar->SetWindowPos(0, listBottom, w, h - listBottom);
    }
    if (m_list)
        m_list->Widget()->setGeometry(0, kTitleBand, w, std::max(0, listBottom - kTitleBand));
}

void CJbfxGnWnd::resizeEvent(QResizeEvent* e)
{
    plat::WndWidget::resizeEvent(e);
    Relayout();
}

LRESULT CJbfxGnWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The low word holds the command. ChooseCategory is both test and action, and a command it
    // refuses goes on to the base class.
    if (message == WM_COMMAND && ChooseCategory(static_cast<int>(wParam & 0xFFFF)))
        return 0;
    // Reports the background as erased, since OnPaint fills it; erasing first would only flicker.
    if (message == WM_ERASEBKGND)
        return 1;
    return plat::WndWidget::OnMessage(message, wParam, lParam);
}
