/*
 * Lists share reform plans with the gains worked out from them, and shows the plan text of the
 * selected row below the list. OpenShareReformList makes sure the records are loaded and keeps a
 * single window; OnInitDialog copies the records to m_records and builds the columns from
 * kShareReformColumnDefs. FillPlanRows then adds a row for each record that passes the filter,
 * with GetCellValue working out the cells. Each row carries its index in m_records, and
 * SelectedRecord uses it to get back to the record. Selection, activation and filter choices
 * travel as window messages to OnMessage.
 */
#include "terminal/info/reform/ShareReform.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The position in the table, not the first number of an entry, is the column number that
// GetCellValue switches on: the entry starting with 14 is column 7. The third value is the kind (0
// text, 1 real, 2 integer) and the last one the decimals. An "&" in a title becomes a line break
// in the header.
const ShareReformColumnDef kShareReformColumnDefs[kShareReformColumns] = {
    {0, "证券名称", 0, 1, 0},      {1, "送股", 1, 1, 2},          {2, "派现", 1, 1, 2},
    {3, "权证", 0, 1, 0},          {4, "扩缩", 1, 1, 2},          {5, "折算获股", 1, 1, 3},
    {6, "F股送&股率% ", 1, 1, 2},  {14, "股改日&收益%", 1, 4, 2}, {15, "当前日&收益%", 1, 4, 2},
    {16, " 性质 ", 0, 1, 0},       {17, " 实施日期 ", 2, 1, 0},
};

// Indexed by a record's status. Filter numbers are one higher, because filter 0 means all.
const char* const kShareReformStatusNames[7] = {"未列入计划", "尚无方案", "已有方案", "投票通过",
                                                "投票未通过", "方案已实施", "其他"};

namespace {

// Ratios, prices and cash that aren't above this count as not given, which also keeps tiny prices
// out of the divisions in GetCellValue.
constexpr double kReformEpsilon = 0.0001;

std::string ReformShown(const char* gbk) { return ConvertText(gbk); }

// Text made only of blanks comes back empty, as the first loop then runs to the end.
std::string ReformTrim(const std::string& s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

std::vector<ShareReformRecord> LoadedShareReformRecords()
{
    const std::vector<uint8_t>& bytes = ShareReformRecords();
    // The division rounds down, so an incomplete record at the end of the bytes is left out.
    std::vector<ShareReformRecord> out(bytes.size() / sizeof(ShareReformRecord));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(ShareReformRecord));
    // Forces an end on the six-character code, which is later handed on as a C string.
    for (ShareReformRecord& r : out)
        r.code[6] = 0;
    return out;
}

// A warrant needs both a ratio and an exercise price; one alone doesn't count.
bool HasCall(const ShareReformRecord& r) { return r.callRatio > kReformEpsilon && r.callPrice > kReformEpsilon; }
bool HasPut(const ShareReformRecord& r) { return r.putRatio > kReformEpsilon && r.putPrice > kReformEpsilon; }

// For types 0, 1 and 3 the ratio is new shares per ten held: 1000 shares with ratio 5 become 1000
// * (0.5 + 1) = 1500. Other types leave the tradable shares as they were. Fractions of a share are
// cut off.
double CirculatingSharesAfter(const ShareReformRecord& r)
{
    const double cb = r.tradableBefore;
    if (r.type == 0 || r.type == 1 || r.type == 3)
        return std::trunc(cb * (r.ratio * 0.1 + 1));
    return cb;
}

double NonCirculatingSharesAfter(const ShareReformRecord& r)
{
    const double nb = r.nonTradableBefore;
    if (r.type == 0)
        return std::trunc(nb - r.tradableBefore * r.ratio * 0.1);
    if (r.type == 2) // single precision, as the plan's ratio is kept
        return std::trunc(static_cast<double>(static_cast<float>(r.nonTradableBefore) * r.ratio));
    return nb;
}

// The text holds many plans, each after a line of "###", the market number and the code, such as
// "###1123456" for market 1 and code 123456. The result is the trimmed part up to the next "###"
// or the end, or empty when the plan isn't there.
std::string GetPlanText(const std::string& text, int market, const char* code)
{
    if (!code)
        return {};
    char head[32];
    // The precision limits the code to six characters, so the line fits in head with any market
    // number.
    std::snprintf(head, sizeof head, "###%d%.6s\n", market, code);
    const size_t at = text.find(head);
    if (at == std::string::npos)
        return {};
    const size_t from = at + std::strlen(head);
    // The search begins after the heading, or it would find that heading's own "###".
    const size_t to = text.find("###", from);
    return ReformTrim(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
}

// Puts the warrant terms, if there are any, in front of the plan text. The result is still GBK;
// OnPlanSelected converts it.
std::string BuildPlanInfoText(const ShareReformRecord& r, const std::string& planText)
{
    std::string out;
    char line[160];
    if (HasCall(r) || HasPut(r))
        out += "权证信息:\n";
    if (HasCall(r)) {
        std::snprintf(line, sizeof line, "认购比例:%.3f 行权价格:%.3f 行权日期:%d\n", r.callRatio, r.callPrice, r.callDate);
        out += line;
    }
    if (HasPut(r)) {
        std::snprintf(line, sizeof line, "认沽比例:%.3f 行权价格:%.3f 行权日期:%d\n", r.putRatio, r.putPrice, r.putDate);
        out += line;
    }
    // Appended directly and not through line, so its length isn't limited to that buffer.
    out += planText;
    return out;
}

// Works out one cell; column is the position in kShareReformColumnDefs. A column out of range
// gives an untouched cell. last is the current price and matters only for column 8.
ListExCell GetCellValue(const ShareReformRecord& r, int column, const StockRecord* stock, double last)
{
    ListExCell cell;
    if (column < 0 || column >= kShareReformColumns)
        return cell;
    const int kind = kShareReformColumnDefs[column].kind;
    cell.type = kind == 1 ? LISTEX_REAL : kind == 2 ? LISTEX_INTEGER : LISTEX_TEXT;
    // Without a stock each column becomes an empty text cell, so numeric columns stay blank
    // instead of showing 0.
    if (!stock) {
        cell.type = LISTEX_TEXT;
        return cell;
    }
    const double cb = r.tradableBefore, nb = r.nonTradableBefore;
    const double c = r.cash, p0 = r.priceBefore, p1 = r.priceOnDate, ratio = r.ratio;
    const double ca = CirculatingSharesAfter(r), na = NonCirculatingSharesAfter(r);
    switch (column) {
    case 0: cell.text = std::string(stock->name, strnlen(stock->name, sizeof stock->name)); break;
    // The ratio has its own meaning for each type: types 0 and 1 show it here as bonus shares,
    // types 2 and 3 in column 4 as a scaling.
    case 1: cell.real = r.type == 0 || r.type == 1 ? ratio : 0; break;
    case 2: cell.real = c; break;
    case 3: {
        const char* w = HasCall(r) && HasPut(r) ? "认购+认沽" : HasCall(r) ? "认购" : HasPut(r) ? "认沽" : "";
        cell.text = ReformShown(w);
        break;
    }
    case 4: cell.real = r.type == 2 || r.type == 3 ? ratio : 0; break;
    case 5:
        // Expresses shares and cash together as shares received per ten held, with cash also given
        // per ten shares. With cb 1000, ca 1500, p0 10 and c 2 it is (15000 + 200 - 10000) / 10 *
        // 10 / 1000 = 5.2, which is 5 shares plus cash worth 0.2. Without cash or a price the
        // plain ratio is used.
        if (c > kReformEpsilon && p0 > kReformEpsilon && cb > kReformEpsilon)
            cell.real = (ca * p0 + c * cb * 0.1 - cb * p0) / p0 * 10 / cb;
        else if (r.type == 0 || r.type == 1 || r.type == 3)
            cell.real = ratio;
        else if (r.type == 2)
            cell.real = 0;
        else
            cell.type = LISTEX_TEXT; // no value
        break;
    // The change of the non-tradable shares in percent of what they were: from 2000 to 1500 gives
    // 25. The test for 0 avoids a division by zero.
    case 6: cell.real = nb != 0 ? std::fabs(nb - na) * 100 / nb : 0; break;
    case 7:
        // Gain of a tradable holder on the reform day, in percent of the earlier value. With cb
        // 1000, ca 1500, p0 10, p1 8 and c 2 it is (12000 + 200 - 10000) * 100 / 10000 = 22. If
        // the share count or either price is missing, it shows 0.
        cell.real = cb >= 1 && p0 >= kReformEpsilon && p1 >= kReformEpsilon
                        ? (ca * p1 + cb * c * 0.1 - cb * p0) * 100 / (cb * p0)
                        : 0;
        break;
    case 8:
        // The same gain at the current price, but with the tradable shares from the stock record
        // in place of ca, so later changes of that number show up here.
        cell.real = cb >= 1 && p0 >= kReformEpsilon
                        ? (cb * c * 0.1 + last * stock->tradableShares - cb * p0) * 100 / (cb * p0)
                        : 0;
        break;
    case 9:
        // A status outside the name table gives an empty cell instead of reading past its end.
        cell.text = r.status >= 0 && r.status < 7 ? ReformShown(kShareReformStatusNames[r.status]) : std::string();
        break;
    case 10: cell.integer = r.date; break;
    default: break;
    }
    return cell;
}

// Filter n stands for status n - 1, so filter 3 gives name 2, 已有方案. Numbers out of range are
// called 全部, all.
const char* ShareReformFilterName(int filter)
{
    if (filter <= 0 || filter >= kShareReformFilters)
        return "全部";
    return kShareReformStatusNames[filter - 1];
}

// Filter 0 lets each record through, even one whose status has no name.
bool PassesShareReformFilter(const ShareReformRecord& r, int filter)
{
    return filter <= 0 || r.status == filter - 1;
}

// ---- the window -------------------------------------------------------------

namespace {

COLORREF ReformSlot(int slot) { return SchemeColour(slot); }

// The stock belongs to the store. The result is null when there is no store or it doesn't know the
// code.
StockRecord* ReformStock(const ShareReformRecord& r)
{
    CStockDataStore* store = StockStore();
    return store ? store->FindStock(r.code, r.market) : nullptr;
}

// Falls back to the stored close when there is no quote or its last price is practically zero, so
// the current gain isn't worked out from a price of 0. Without a stock the result is 0.
double ReformLastPrice(StockRecord* stock)
{
    CStockDataStore* store = StockStore();
    if (!store || !stock)
        return 0;
    QuoteSnapshot q{};
    double last = store->GetQuote(stock, &q) ? q.last : 0;
    if (last < kReformEpsilon)
        last = stock->storedClose;
    return last;
}

} // namespace

CShareReformListDlg::CShareReformListDlg(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(plat::DecodeText(950, ConvertText("股改收益分析")));
    setModal(false);
    resize(760, 520);
}

// m_list is cleared before the list is deleted, so a handler called during the deletion finds null
// and returns.
CShareReformListDlg::~CShareReformListDlg()
{
    if (m_list) {
        CListCtrlEx* list = m_list;
        m_list = nullptr;
        DeleteListCtrlEx(list);
    }
}

// Returns FALSE when there isn't even one full record, and the caller must then delete the window.
// The other controls are made only after this test.
BOOL CShareReformListDlg::OnInitDialog()
{
    if (ShareReformRecords().size() < sizeof(ShareReformRecord))
        return FALSE;
    RefreshAllQuotesIfDue(600);
    m_records = LoadedShareReformRecords();
    m_band = new QWidget(this);
    m_band->setAutoFillBackground(true);
    m_title = new CLinkStatic(this, IDC_TITLE);
    m_title->SetTextColour(ReformSlot(3)).SetBackColour(ReformSlot(0)).SetFontBold(TRUE);
    m_button = new QPushButton(u">>"_qs, this);
    m_button->setObjectName(u"9006"_qs);
    QObject::connect(m_button, &QPushButton::clicked, this, [this] { ShowFilterMenu(); });
    Layout();
    const QRect r = rect();
    // The list starts below the 24-pixel band and takes 56% of the height: at 520 it ends at 24 +
    // 291 = 315. Layout uses the same numbers, so the two have to be changed together.
    const RECT box{0, 24, r.width() + 1, 24 + static_cast<int>(0.56 * r.height())};
    m_list = CreateNewListCtrlEx(344162, reinterpret_cast<HWND>(GetSafeHwnd()), &box, IDC_LIST, 0);
    // If no list can be made, the window still opens with its title. m_info is then never created
    // either, which is why the other methods test both for null.
    if (!m_list) {
        m_title->SetWindowText(ConvertText("股权改革方案一览表"));
        return TRUE;
    }
    if (QWidget* w = m_list->Widget())
        w->setParent(this), w->show();
    ListExStyle style{};
    m_list->GetStyle(&style);
    style.words[0] = style.words[1] = ReformSlot(0);
    style.words[3] = ReformSlot(9);
    style.words[5] = ReformSlot(15);
    style.words[6] = 0;
    style.words[7] = 13290186;
    style.words[8] = ReformSlot(1);
    m_list->SetStyle(style);
    m_list->ResetColumns(-1, FALSE);
    m_list->DeleteRows(-1, FALSE);
    for (int i = 0; i < kShareReformColumns; ++i) {
        const ShareReformColumnDef& d = kShareReformColumnDefs[i];
        ListExColumn col;
        m_list->BeginColumn(&col);
        std::string title = ConvertText(d.title);
        std::replace(title.begin(), title.end(), '&', '\n');
        col.title = title;
        col.name = title;
        col.decimalDigits = d.decimals;
        col.dataType = d.kind == 1 ? LISTEX_REAL : d.kind == 2 ? LISTEX_INTEGER : LISTEX_TEXT;
        col.align = d.kind == 0 ? 0 : 2;
        // The last argument is true only for the final column; FillPlanRows marks its final row in
        // the same way.
        m_list->AddColumn(col, i == kShareReformColumns - 1);
    }
    if (QTableView* view = m_list->View()) {
        // The signals are turned into messages to this window, so OnMessage is the one place that
        // handles them. A selection change may come before m_info exists, and OnPlanSelected
        // allows for that.
        QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                         [this] { SendMessage(GetSafeHwnd(), kMsgSelected, 0, 0); });
        QObject::connect(view, &QTableView::activated, this, [this] { SendMessage(GetSafeHwnd(), kMsgActivated, 0, 0); });
        QObject::connect(view, &QTableView::doubleClicked, this, [this] { SendMessage(GetSafeHwnd(), kMsgActivated, 0, 0); });
    }
    m_info = new QTextEdit(this);
    m_info->setObjectName(u"9033"_qs);
    m_info->setReadOnly(true);
    m_info->setContextMenuPolicy(Qt::NoContextMenu);
    m_info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_info->show();
    // Called a second time because the list and the text box did not exist at the first call.
    Layout();
    FillPlanRows(0);
    return TRUE;
}

// Can run at any stage of the setup, since a resize may come before the controls are made; hence a
// test for each one. The std::max calls keep sizes from going negative in a very small window.
void CShareReformListDlg::Layout()
{
    const QRect r = rect();
    if (m_band)
        m_band->setGeometry(0, 0, r.width(), 24);
    if (m_title)
        m_title->setGeometry(3, 5, std::max(r.width() - 50 - 6, 0), 19);
    if (m_button)
        m_button->setGeometry(std::max(r.width() - 50, 0) + 3, 1, 44, 22);
    const int listBottom = 24 + static_cast<int>(0.56 * r.height());
    if (m_list && m_list->Widget())
        m_list->Widget()->setGeometry(0, 24, r.width() + 1, listBottom - 24);
    if (m_info)
        m_info->setGeometry(0, listBottom, r.width(), std::max(r.height() - listBottom, 0));
}

void CShareReformListDlg::resizeEvent(QResizeEvent* e)
{
    plat::Dialog::resizeEvent(e);
    Layout();
}

std::string CShareReformListDlg::TitleText() const { return m_title ? m_title->GetWindowText() : std::string(); }

// Goes from the current row to the record index stored with it. With a filter on, the two differ:
// row 2 may be record 17. The result is -1 when nothing is selected or the stored index doesn't
// fit m_records.
int CShareReformListDlg::SelectedRecord() const
{
    if (!m_list || !m_list->View())
        return -1;
    const int row = m_list->View()->currentIndex().row();
    if (row < 0 || row >= m_list->RowCount())
        return -1;
    const int index = m_list->RowData(row);
    return index >= 0 && index < static_cast<int>(m_records.size()) ? index : -1;
}

void CShareReformListDlg::FillPlanRows(int filter)
{
    if (!m_list)
        return;
    m_filter = std::clamp(filter, 0, kShareReformFilters - 1);
    // Read before the rows are deleted, as the current row is lost with them. What is kept is the
    // position in the list, not the record that was selected.
    int noted = m_list->View() ? m_list->View()->currentIndex().row() : 0;
    m_list->DeleteRows(-1, FALSE);
    if (noted < 0 || noted >= static_cast<int>(m_records.size()))
        noted = 0;
    // AddRow has to be told which row is the last one, so the last record that passes is looked up
    // before any row is added.
    int lastPassing = -1;
    for (size_t i = 0; i < m_records.size(); ++i)
        if (PassesShareReformFilter(m_records[i], m_filter))
            lastPassing = static_cast<int>(i);
    int rows = 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const ShareReformRecord& r = m_records[i];
        if (!PassesShareReformFilter(r, m_filter))
            continue;
        StockRecord* stock = ReformStock(r);
        // Looked up once per record and handed to all the columns, so they share one price.
        const double last = ReformLastPrice(stock);
        ListExCell cells[kShareReformColumns];
        for (int c = 0; c < kShareReformColumns; ++c)
            cells[c] = GetCellValue(r, c, stock, last);
        const int row = m_list->AddRow(cells, kShareReformColumns, static_cast<int>(i) == lastPassing);
        // This index is what SelectedRecord reads back; without it a filtered row couldn't be
        // traced to its record.
        m_list->SetRowData(row, static_cast<int>(i));
        ++rows;
    }
    // Goes back to the old position, or to the last row when the new list is shorter: row 10 with
    // 4 rows left becomes row 3.
    if (QTableView* view = m_list->View())
        if (rows > 0)
            view->selectRow(std::min(noted, rows - 1));
    std::string title = "股权改革方案一览表 (";
    title += ShareReformFilterName(m_filter);
    title += ":" + std::to_string(rows) + ")";
    if (m_title)
        m_title->SetWindowText(ConvertText(title.c_str()));
    // Called directly because an empty list or an unchanged row may give no selection signal, and
    // the old plan text would stay.
    OnPlanSelected();
}

void CShareReformListDlg::OnPlanSelected()
{
    if (!m_info)
        return;
    // Cleared before the test, so the box is empty when no row is selected.
    m_info->clear();
    const int index = SelectedRecord();
    if (index < 0)
        return;
    const ShareReformRecord& r = m_records[static_cast<size_t>(index)];
    const std::string text = BuildPlanInfoText(r, GetPlanText(ShareReformText(), r.market, r.code));
    m_info->setPlainText(plat::DecodeText(950, ConvertText(text.c_str())));
}

void CShareReformListDlg::OnPlanActivated()
{
    const int index = SelectedRecord();
    if (index < 0)
        return;
    const ShareReformRecord& r = m_records[static_cast<size_t>(index)];
    // The chart opens only for a stock the store knows.
    if (ReformStock(r))
        OpenStockChart(r.code, r.market, 0);
}

void CShareReformListDlg::ChooseFilter(int filter) { FillPlanRows(filter); }

void CShareReformListDlg::ShowFilterMenu()
{
    QMenu menu(this);
    for (int i = 0; i < kShareReformFilters; ++i) {
        QAction* a = menu.addAction(plat::DecodeText(950, ConvertText(ShareReformFilterName(i))));
        a->setCheckable(true);
        a->setChecked(i == m_filter);
        // The command id is 9400 plus the filter number; OnMessage subtracts it again.
        a->setData(9400 + i);
    }
    QAction* chosen = menu.exec(m_button->mapToGlobal(QPoint(0, m_button->height())));
    // A dismissed menu returns null and changes nothing. A choice goes out as WM_COMMAND, so it
    // takes the same path as a filter command sent from elsewhere.
    if (chosen)
        SendMessage(GetSafeHwnd(), WM_COMMAND, static_cast<WPARAM>(chosen->data().toInt()), 0);
}

LRESULT CShareReformListDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgSelected: OnPlanSelected(); return 0;
    case kMsgActivated: OnPlanActivated(); return 0;
    case WM_COMMAND: {
        const int id = static_cast<int>(LOWORD(wParam));
        if (id == IDC_FILTER) {
            ShowFilterMenu();
            return 0;
        }
        // The whole range 9400 to 9409 is taken here, but only ids that belong to a filter have an
        // effect.
        if (id >= 9400 && id <= 9409) {
            if (id - 9400 < kShareReformFilters)
                ChooseFilter(id - 9400);
            return 0;
        }
        break;
    }
    default: break;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

void CShareReformListDlg::keyPressEvent(QKeyEvent* e)
{
    // Navigation keys go to the list; typing starts the keyboard genie in
    // the main window.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnPlanActivated();
        return;
    case Qt::Key_Escape: close(); return;
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (m_list && m_list->View()) {
            // The view gets its own event object. sendEvent works synchronously and doesn't take
            // ownership, so it can live on the stack.
            QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text());
            QApplication::sendEvent(m_list->View(), &copy);
        }
        return;
    default: break;
    }
    // Typing starts the keyboard genie in the main window ("`" types "0").
    QString text = e->text();
    if (text == u"`"_qs)
        text = u"0"_qs;
    // Anything but a single character becomes a null character, which fails the tests below and
    // goes to the base class.
    const QChar c = text.size() == 1 ? text[0] : QChar();
    // isLetter is also true for Chinese characters, so the limit of 128 keeps only the plain
    // letters that the key arithmetic below can handle.
    if (c.isDigit() || (c.isLetter() && c.unicode() < 128) || c == u'.' || c == u'?') {
        if (CMainFrame* frame = Shell().mainFrame) {
            // Works the key code out of the character, as Qt's digit and letter keys are numbered
            // in order: "b" gives Key_A + 1, which is Key_B.
            const int key = c.isDigit() ? Qt::Key_0 + (c.unicode() - u'0')
                            : c == u'.' ? Qt::Key_Period
                            : c == u'?' ? Qt::Key_Question
                                        : Qt::Key_A + (c.toUpper().unicode() - u'A');
            frame->activateWindow();
            // postEvent takes ownership and delivers later, so this event must be on the heap,
            // unlike the copy sent to the list.
            QCoreApplication::postEvent(frame, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        }
        return;
    }
    plat::Dialog::keyPressEvent(e);
}

// Brings the existing window to the front or opens a new one. The QPointer turns null when the
// window deletes itself on closing, so the next call creates a fresh one.
void OpenShareReformList(CMainFrame* frame)
{
    static QPointer<CShareReformListDlg> window;
    if (window) {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        return;
    }
    // When no record is loaded, the frame first gets its command; SendMessage returns only once
    // that has been handled. Then the cache is loaded and tested again, and if it is still empty
    // no window opens.
    if (ShareReformRecords().size() < sizeof(ShareReformRecord)) {
        if (frame)
            SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33501, 0);
        LoadShareReformCache();
        if (ShareReformRecords().size() < sizeof(ShareReformRecord))
            return;
    }
    auto* dlg = new CShareReformListDlg(frame);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // OnInitDialog is called by hand before the window is shown. If it fails, the window is
    // deleted without ever appearing, and window is still null for the next try.
    if (!dlg->OnInitDialog()) {
        delete dlg;
        return;
    }
    window = dlg;
    dlg->show();
}
