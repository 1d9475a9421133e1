// The ETF basket modes of the sell form (3063 buy, 3064 sell, 3065 top-up):
// the ETF's components from the gateway, the customer's holdings beside
// them, one order row per component generated from a number of baskets, a
// price level and an adjustment, rows edited in place, and one basket order
// per row under one batch number.
#include "trading/orders/WTSellDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "platform/text/CodePage.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

using formkit::FormReply;

namespace {

constexpr COLORREF kBasketBlue = RGB(0, 0, 255);
// Red is used for the component quantity per basket and for values that were generated or typed;
// the values loaded from the replies are mostly blue.
constexpr COLORREF kBasketRed = RGB(255, 0, 0);

// One column of the basket list: its title and the dictionary field id that picks its column kind.
// The order of the entries is the column order, and the fill code addresses columns by number, so
// moving an entry means changing those numbers too.
struct BasketColumn {
    const char* title; // GBK
    int fieldId;
};
const BasketColumn kBuyBasketColumns[] = {
    {"证券代码", 140}, {"证券名称", 141}, {"系统数量", 200}, {"持仓数量", 200}, {"成本价", 202},
    {"当前价", 949},   {"股东代码", 123}, {"买入数量", 217}, {"买入价格", 216},
};
// The sell list has one column more than the buy list, the sellable quantity at index 4, so cost,
// current price and holder sit one further right. Both tables end with holder, quantity, price;
// the generating and editing code counts those three back from the end.
const BasketColumn kSellBasketColumns[] = {
    {"证券代码", 140}, {"证券名称", 141}, {"系统数量", 200}, {"持仓数量", 200}, {"可卖数量", 201},
    {"成本价", 202},   {"当前价", 949},   {"股东代码", 123}, {"卖出数量", 219}, {"卖出价格", 218},
};
// The index into these names is also the combo box index and the level that BasketPrice uses, so
// the order must stay first to fifth.
const char* const kBidLevels[5] = {"买一价", "买二价", "买三价", "买四价", "买五价"};
const char* const kAskLevels[5] = {"卖一价", "卖二价", "卖三价", "卖四价", "卖五价"};

// Picks the kind that the list header is given for a column: 2 for the quantity fields, 3 for the
// price fields, 1 for codes and names.
int BasketColumnKind(int fieldId)
{
    switch (fieldId) {
    case 200: case 201: case 217: case 219: return 2;
    case 202: case 216: case 218: case 949: return 3;
    default: return 1;
    }
}

const char* BasketPriceFormat(const char* code)
{
    return GetPriceDecimalsOfCode(code) == 3 ? "%.3f" : "%.2f";
}

} // namespace

// Walks the text one GBK character at a time and stops before the one that would pass maxBytes, so
// a two-byte character is never split. With a limit of 18, seventeen ASCII bytes followed by a
// two-byte character give 17 bytes, since 17 + 2 is over the limit. A step of zero or less also
// ends the walk, which keeps it from looping forever.
std::string CutAtWholeCharacter(const std::string& gbk, int maxBytes)
{
    int cut = 0;
    while (cut < int(gbk.size())) {
        const int step = plat::CharBytes(CP_GBK, gbk.c_str() + cut, int(gbk.size()) - cut);
        if (step <= 0 || cut + step > maxBytes)
            break;
        cut += step;
    }
    return gbk.substr(0, size_t(cut));
}

// Quantity of one component for a number of baskets. With 3 baskets of 200 the wanted amount is
// 600: a buy takes 600, a sell with 450 available takes 450, and a top-up with 250 held takes 350.
// A top-up with 700 held gives -100, which the clamp turns into 0, and a zero row is later left
// out of the order.
int CWTSellDlg::BasketQuantity(int functionId, int baskets, int componentQuantity, int available, int holding)
{
    // The product is formed in 64 bits because two ints can exceed the int range: 30000 baskets of
    // 100000 are 3000000000, which the clamp below brings down to 2147483647.
    const long long wanted = (long long)baskets * componentQuantity;
    long long q = wanted;
    if (functionId == 3064)
        q = std::min<long long>(available, wanted);
    else if (functionId == 3065)
        q = wanted - holding;
    return int(std::clamp<long long>(q, 0, 0x7fffffff));
}

float CWTSellDlg::BasketPrice(int functionId, const float bid[5], const float ask[5], int level, float adjustment)
{
    const int l = std::clamp(level, 0, 4);
    return functionId == 3064 ? bid[l] - adjustment : ask[l] + adjustment;
}

const char* CWTSellDlg::BasketWord() const
{
    return m_functionId == 3064 ? "卖篮" : m_functionId == 3065 ? "补篮" : "买篮";
}

// ---- layout ----

void CWTSellDlg::SetUpBasketMode()
{
    // The components are paged into their own part list, apart from the holdings, because
    // FillBasketList needs both sets at the same time.
    m_components.SetParts(&g_auxReplyParts);
    m_listRequest = 1114;
    m_listReply = 1115;
    m_holdings.SetStructure(1115);
    // These items of the single-order form are hidden but not destroyed. Their positions are read
    // below to place the basket items, and AskRowQuote still writes to the code and name items.
    for (int id : {1013, 1552, 1553, int(IDC_NAME), int(IDC_CODE), int(IDC_CODE_LABEL), int(IDC_FUNDS), int(IDC_MAX),
                   int(IDC_MAX_LABEL), int(IDC_MAX_UNIT), int(IDC_QUANTITY_LABEL), int(IDC_DATE_LABEL), int(IDC_DATE),
                   int(IDC_PERIOD), 1690, 1678, 1080, 1679, 1078}) {
        ShowItem(id, false);
        EnableItem(id, false);
    }
    for (int id : {int(IDC_ETF_CODE), int(IDC_ETF_LABEL), int(IDC_PRICE_LEVEL), int(IDC_BASKET)}) {
        ShowItem(id, true);
        EnableItem(id, true);
    }
    auto moveTo = [&](int id, int x, int y) {
        if (QWidget* w = item(id))
            w->move(x, y);
    };
    const QWidget* codeRow = item(IDC_CODE);
    const QWidget* nameRow = item(IDC_NAME);
    const QWidget* fundsRow = item(IDC_FUNDS);
    const QWidget* maxRow = item(IDC_MAX);
    // The ETF code takes the code's row, the price levels the name's.
    moveTo(IDC_ETF_LABEL, item(IDC_CODE_LABEL)->x(), codeRow->y());
    moveTo(IDC_ETF_CODE, codeRow->x(), codeRow->y());
    moveTo(IDC_PRICE_LEVEL, nameRow->x(), nameRow->y());
    // The number of baskets moves up to the funds' row.
    const int dx = fundsRow->x() - m_quantity->x();
    for (int id : {int(IDC_QUANTITY), int(IDC_QUANTITY_SPIN), int(IDC_QUANTITY_UNIT)})
        if (QWidget* w = item(id))
            w->move(w->x() + dx, fundsRow->y());
    moveTo(IDC_ORDER, maxRow->x(), maxRow->y() + 5);
    moveTo(IDC_BASKET, maxRow->x() + 110, maxRow->y() + 5);
    auto* levels = qobject_cast<QComboBox*>(item(IDC_PRICE_LEVEL));
    levels->clear();
    const char* const* names = m_functionId == 3064 ? kBidLevels : kAskLevels;
    for (int i = 0; i < 5; ++i)
        levels->addItem(wtshell::DisplayText(names[i]));
    levels->setCurrentIndex(0);
    levels->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 16px; }"));
    SetItemText(IDC_PRICE_LABEL, "调整价格:");
    SetItemText(IDC_NAME_LABEL, m_functionId == 3064 ? "卖出价位:" : "买入价位:");
    SetItemText(IDC_FUNDS_LABEL, m_functionId == 3064 ? "卖出篮数:" : m_functionId == 3065 ? "补买篮数:" : "买入篮数:");
    SetItemText(IDC_ORDER, m_functionId == 3064 ? "卖  篮" : m_functionId == 3065 ? "补  篮" : "买  篮");
    SetItemText(IDC_QUANTITY_UNIT, "篮");
    SetItemText(IDC_BASKET, "生成清单");
    SetItemText(IDC_QUANTITY, "1");
    m_lastQuantityText = "1";
    m_cellEdit = qobject_cast<QLineEdit*>(item(IDC_CELL_EDIT));
    if (m_cellEdit) {
        // The editor becomes a child of the list's viewport so that cell rectangles can be used
        // directly as its geometry.
        m_cellEdit->setParent(m_list->viewport());
        m_cellEdit->installEventFilter(this);
    }
    connect(qobject_cast<QPushButton*>(item(IDC_BASKET)), &QPushButton::clicked, this, [this] { GenerateBasket(); });
    auto* etf = qobject_cast<QLineEdit*>(item(IDC_ETF_CODE));
    // textEdited fires for the user's typing but not for text set by the program. A load starts as
    // soon as the code has six characters; shorter or longer text does nothing here.
    connect(etf, &QLineEdit::textEdited, this, [this, etf] {
        RestartIdleTimer();
        if (etf->text().size() == 6)
            LoadBasketEtf();
    });
    m_list->EnableColumnClick(1);
}

void CWTSellDlg::SetUpBasketColumns()
{
    const BasketColumn* columns = m_functionId == 3064 ? kSellBasketColumns : kBuyBasketColumns;
    const int n = m_functionId == 3064 ? int(std::size(kSellBasketColumns)) : int(std::size(kBuyBasketColumns));
    formkit::CellTexts cells(m_list->font());
    for (int i = 0; i < n; ++i) {
        // The column structure only points at this text, so the string has to stay alive until
        // InsertColumn has been called.
        const std::string shown = cells.Shown(columns[i].title);
        LVCOLUMN col;
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        col.fmt = LVCFMT_CENTER;
        col.pszText = shown.c_str();
        col.cx = cells.Width(shown);
        m_list->InsertColumn(i, &col);
        m_list->GetHeader()->SetColumnKind(i, BasketColumnKind(columns[i].fieldId));
    }
    // The count is kept because later code finds the holder, quantity and price columns relative
    // to it.
    m_basketColumns = n;
}

void CWTSellDlg::FitBasketColumns()
{
    // Widths fit the widest text of each column, its title included.
    const BasketColumn* columns = m_functionId == 3064 ? kSellBasketColumns : kBuyBasketColumns;
    formkit::CellTexts cells(m_list->font());
    for (int c = 0; c < m_basketColumns; ++c) {
        // Starting from the title's width means that a column with short or empty cells, or a list
        // without rows, still shows its title in full.
        int width = cells.Width(cells.Shown(columns[c].title));
        for (int r = 0; r < m_list->GetItemCount(); ++r)
            width = std::max(width, cells.Width(m_list->GetCellText(r, c)));
        m_list->SetColumnWidth(c, width);
    }
}

// ---- loading an ETF ----

void CWTSellDlg::LoadBasketEtf()
{
    const std::string etf = wtshell::TrimWhite(ItemText(IDC_ETF_CODE));
    if (etf.empty()) {
        FocusItem(IDC_ETF_CODE);
        formkit::SetFormIdle(1);
        return;
    }
    // The same code again is not queried a second time; the loaded components and any generated or
    // typed rows stay as they are.
    if (etf == m_loadedEtf) {
        m_basketReload = false;
        formkit::SetFormIdle(1);
        return;
    }
    // The code is stored before the request goes out because the requests for further pages and
    // the later basket orders take it from here, not from the input field.
    m_loadedEtf = etf;
    m_basket.clear();
    m_basketRows = 0;
    // Tells the first answer to size a fresh array. The pages after it must not do so, or they
    // would wipe what the array holds.
    m_basketReload = true;
    KillTimer(formkit::kRevalueTimer);
    // The inputs stay locked over the whole chain of component pages and holdings query;
    // EndBasketLoad is what unlocks them when the chain stops early.
    SetInputReady(false);
    EnableOrderControls(false);
    FreeReplyPartList();
    FreeAuxReplyPartList();
    m_components.BeginPaging();
    m_basketPhase = BasketPhase::Loading;
    formkit::SetFormIdle(0);
    // When the request cannot be sent no answer will come to continue the chain, so the load is
    // ended here.
    if (!g_linkState.request ||
        g_linkState.request->SendQueryEtfComponents(GetSafeHwnd(), etf.c_str(), short(m_functionId)) <= 0)
        EndBasketLoad();
}

void CWTSellDlg::OnComponentsAnswer(const FormReply& r)
{
    bool again = false;
    COrdicom rows(&g_wtDict);
    if (r.HasPayload() && r.GatewayError() == 0 && r.Open(rows, 3013) && rows.GetReturnNo() == 0) {
        const int lines = rows.GetLineCount();
        const ReplyPartNode& head = g_auxReplyParts;
        // A head node without a payload means that no page has been stored yet. Only that first
        // page supplies the total; later pages use the total recorded in the head, so the end of
        // paging is judged against one number.
        const bool first = head.payload == nullptr;
        const int total = first ? rows.GetTotalReturn() : head.totalRows;
        if (first && m_basketReload) {
            // One entry more than the reported total is allocated, and a negative total counts as
            // zero, so the array has at least one element after a good first answer.
            m_basket.assign(size_t(std::max(total, 0)) + 1, BasketEntry {});
            m_basketReload = false;
        }
        // Lines past the array are not kept: the fill never walks past it.
        const int received = head.rowsReceived + lines;
        if (lines > 0 && head.rowsReceived < int(m_basket.size()) &&
            AppendReplyPart(g_auxReplyParts, r.Payload(), r.PayloadLength(), total, received)) {
            g_auxReplyParts.totalRows = total;
            g_auxReplyParts.rowsReceived = received;
            // Another page is asked for only if this one was stored and rows are still due. With a
            // total of 250 and pages of 100, the received counts 100 and 200 ask again and 250
            // stops. An empty or failed page also stops, which prevents endless requests.
            again = received < total;
        }
    }
    if (r.HasPayload())
        ReleaseRequestSlot();
    // The slot has been released just above, so the next page can be requested. If that send
    // fails, the load goes on with the pages already received.
    if (again && g_linkState.request &&
        g_linkState.request->SendQueryEtfComponents(GetSafeHwnd(), m_loadedEtf.c_str(), short(m_functionId)) > 0)
        return;
    AskBasketHoldings();
}

void CWTSellDlg::AskBasketHoldings()
{
    // Without a single component there is nothing to set holdings beside, so the load ends without
    // a holdings query.
    if (g_auxReplyParts.rowsReceived <= 0 || m_basket.empty()) {
        EndBasketLoad();
        return;
    }
    m_basketPhase = BasketPhase::None;
    // FillBasketList returns at once while this flag is set, so the list is not rebuilt from a
    // half-received set of holdings. If the query cannot be sent, the flag is taken back and the
    // list is filled from the components alone.
    formkit::Shell().listFillBlocked = 1;
    m_holdings.BeginPaging();
    if (SendListQuery(0) <= 0) {
        formkit::Shell().listFillBlocked = 0;
        FillBasketList();
        EndBasketLoad();
    }
}

void CWTSellDlg::EndBasketLoad()
{
    m_basketPhase = BasketPhase::None;
    SetInputReady(true);
    EnableOrderControls(true);
    formkit::SetFormIdle(1);
    RunLookupAfterList();
}

// ---- the list ----

int CWTSellDlg::BasketIndexOfCode(const std::string& code) const
{
    // Finds a component by code because sorting can change the list's row order while m_basket
    // keeps the order of the reply. Callers holding a list row must translate it through its code
    // cell. If a code occurs twice the first entry is found; -1 means none.
    for (int i = 0; i < m_basketRows && i < int(m_basket.size()); ++i)
        if (code == m_basket[size_t(i)].code)
            return i;
    return -1;
}

int CWTSellDlg::FillBasketList()
{
    if (formkit::Shell().listFillBlocked)
        return 0;
    if (m_cellEdit)
        m_cellEdit->hide();
    // The rebuild discards an open cell edit, since its row number would no longer point at the
    // same component.
    m_editRow = m_editColumn = -1;
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    // Sorting is off during the fill because the holdings pass below uses an index into m_basket
    // as the list row as well. The two agree only while rows stay in insertion order.
    m_list->DisableSort(1);
    const bool sell = m_functionId == 3064;
    // Moves the columns from the cost onwards one to the right in the sell list, to make room for
    // the sellable quantity.
    const int shift = sell ? 1 : 0;
    const COLORREF back = wtshell::SchemeColour(4);
    ShareholderEntry holder {};
    int entry = formkit::Shell().rememberedEntry;
    // The remembered holder comes first and the one selected in the form is the fallback. If
    // neither gives an entry, the rows get an empty holder.
    if (entry < 0)
        entry = m_holders.SelectedEntry();
    if (const ShareholderEntry* e = EntryAt(entry))
        holder = *e;
    int row = 0;
    m_components.ForEachLine([&](const COrdicom& line, int) {
        // Returning false stops the walk, so lines beyond the array's size get neither an entry
        // nor a list row.
        if (row >= int(m_basket.size()))
            return false;
        BasketEntry& b = m_basket[size_t(row)];
        // The old entry is copied before the reset so that a refill can restore its order values.
        // The holding and available quantities are not restored: they start again at zero and come
        // from the holdings pass.
        const BasketEntry kept = b;
        b = BasketEntry {};
        const std::string code = formkit::DictList::Field(line, 140, 6);
        std::snprintf(b.code, sizeof(b.code), "%s", code.c_str());
        b.shareholder = holder;
        b.componentQuantity = std::atoi(formkit::DictList::Field(line, 200).c_str());
        // What was generated or typed for the same component stays.
        if (std::strcmp(kept.code, b.code) == 0) {
            b.price = kept.price;
            b.quantity = kept.quantity;
            b.adjustment = kept.adjustment;
            b.level = kept.level;
            b.baskets = kept.baskets;
        }
        const int r = m_list->InsertRow(row, ConvertToBig5Text(code.c_str()), kBasketBlue, back, 0);
        m_list->SetCellText(r, 1, ConvertToBig5Text(formkit::DictList::Field(line, 141).c_str()), kBasketBlue, back);
        m_list->SetCellText(r, 2, std::to_string(b.componentQuantity).c_str(), kBasketRed, back);
        m_list->SetCellText(r, 5 + shift, formkit::DictList::Field(line, 949).c_str(), kBasketBlue, back);
        m_list->SetRowValue(r, row + 1);
        ++row;
        return true;
    });
    m_basketRows = row;
    m_list->ClearClickColumns();
    // The last two columns, order quantity and order price, are the ones that react to clicks;
    // these are the same two that EditBasketCell accepts.
    m_list->AddClickColumn(m_basketColumns - 2);
    m_list->AddClickColumn(m_basketColumns - 1);
    const std::string holderCode = formkit::EntryCodeText(holder);
    m_holdings.ForEachLine([&](const COrdicom& line, int) {
        // Holdings are joined to the components by code and holder. Securities outside the basket
        // and positions of another account are skipped; components without a matching holding keep
        // their zero quantities.
        const int i = BasketIndexOfCode(formkit::DictList::Field(line, 140));
        if (i < 0 || formkit::DictList::Field(line, 123) != holderCode)
            return true;
        BasketEntry& b = m_basket[size_t(i)];
        b.holding = std::atoi(formkit::DictList::Field(line, 200).c_str());
        m_list->SetCellText(i, 3, std::to_string(b.holding).c_str(), kBasketBlue, back);
        if (sell) {
            b.available = std::atoi(formkit::DictList::Field(line, 201).c_str());
            m_list->SetCellText(i, 4, std::to_string(b.available).c_str(), kBasketBlue, back);
        }
        m_list->SetCellText(i, 4 + shift, formkit::DictList::Field(line, 202).c_str(), COLORREF(-1), back);
        const std::string price = formkit::DictList::Field(line, 949);
        // A price in the holdings reply replaces the one from the component line; an empty one
        // leaves that price standing.
        if (!price.empty())
            m_list->SetCellText(i, 5 + shift, price.c_str(), kBasketBlue, back);
        m_list->SetCellText(i, 6 + shift, holderCode.c_str(), COLORREF(-1), back);
        return true;
    });
    m_list->DisableSort(0);
    FitBasketColumns();
    // The sort is posted, not called, so it runs after this function has returned and no longer
    // depends on row numbers.
    PostMessage(m_list->GetSafeHwnd(), formkit::kMsgListSort, 0, 0);
    m_list->setUpdatesEnabled(true);
    m_list->update();
    return m_basketRows;
}

// ---- generating ----

void CWTSellDlg::GenerateBasket()
{
    RestartIdleTimer();
    if (m_busy || m_list->GetItemCount() == 0 || m_basketRows == 0)
        return;
    // Set before the checks and the confirmation box, so a second press while the box is open
    // returns at the test above.
    m_busy = true;
    char text[512];
    const int entry = m_holders.SelectedEntry();
    auto* levels = qobject_cast<QComboBox*>(item(IDC_PRICE_LEVEL));
    const int level = levels ? levels->currentIndex() : -1;
    const int baskets = std::atoi(ItemText(IDC_QUANTITY).c_str());
    if (!EntryAt(entry)) {
        std::snprintf(text, sizeof(text), "请选择%s股东!", BasketWord());
        return FailCheck(text, 64, IDC_HOLDER, false);
    }
    if (level < 0 || level > 4) {
        std::snprintf(text, sizeof(text), "请选择%s价位!", BasketWord());
        return FailCheck(text, 64, IDC_PRICE_LEVEL, false);
    }
    if (baskets <= 0) {
        std::snprintf(text, sizeof(text), "请输入%s数量!", BasketWord());
        return FailCheck(text, 64, IDC_QUANTITY, false);
    }
    const ShareholderEntry holder = *EntryAt(entry);
    const std::string adjustmentText = ItemText(IDC_PRICE);
    const char* const* names = m_functionId == 3064 ? kBidLevels : kAskLevels;
    std::snprintf(text, sizeof(text),
                  "你确定要用该标准来生成这一篮子股票清单吗?\r\n\r\n股东代码:%s\r\n委托价位:%s\r\n调整价格:%s 元\r\n委托数量:%d篮子",
                  formkit::EntryCodeText(holder).c_str(), names[level], adjustmentText.c_str(), baskets);
    if (!Confirm(text)) {
        m_busy = false;
        return;
    }
    EnableOrderControls(false);
    SetInputReady(false);
    KillTimer(formkit::kQuoteTimer);
    // The series counts one quote request per component and finds the moment when all of them are
    // answered or have failed.
    if (!m_series.Begin(m_basketRows)) {
        m_busy = false;
        SetInputReady(true);
        EnableOrderControls(true);
        return;
    }
    m_basketPhase = BasketPhase::Generating;
    const float adjustment = float(std::atof(adjustmentText.c_str()));
    for (int i = 0; i < m_basketRows; ++i) {
        BasketEntry& b = m_basket[size_t(i)];
        b.shareholder = holder;
        b.baskets = baskets;
        b.level = level;
        b.quantity = BasketQuantity(m_functionId, baskets, b.componentQuantity, b.available, b.holding);
        b.adjustment = adjustment;
        // The price is cleared first, so a component whose quote fails keeps 0 and is left out by
        // SendBasket unless the user types a price.
        b.price = 0;
        if (g_linkState.request && g_linkState.request->SendQueryQuote(GetSafeHwnd(), b.shareholder.market, b.code,
                                                                       short(m_functionId), 0, 0, 1) > 0) {
            m_basketCurrent = i;
            m_series.Sent();
        } else {
            m_series.NotSent();
        }
        // The series can be over before the loop is, in which case the remaining components are
        // not asked for.
        if (!m_series.Running())
            return;
    }
    m_series.AllSent();
    // Covers the case where nothing is outstanding after the last send, for example when every
    // request failed to go out. Otherwise the last answer ends the series in CountBasketAnswer.
    if (m_series.TryEnd())
        ShowGeneratedBasket();
}

void CWTSellDlg::OnBasketQuoteAnswer(const FormReply& r)
{
    COrdicom rows(&g_wtDict);
    const bool ok = m_basketPhase == BasketPhase::Generating && m_basketCurrent >= 0 &&
                    m_basketCurrent < int(m_basket.size()) && r.OpenFirstLine(rows, 103);
    if (ok) {
        formkit::QuoteData q;
        formkit::ReadQuoteLine(rows, q);
        BasketEntry& b = m_basket[size_t(m_basketCurrent)];
        b.price = BasketPrice(m_functionId, q.bidPrice, q.askPrice, b.level, b.adjustment);
    }
    CountBasketAnswer(r, ok, false);
}

// Shared end of quote and order answers: count the result, release the slot if a payload came,
// then try to close the series. The phase test keeps an answer that arrives in another phase from
// finishing the wrong job, and TryEnd lets only the closing answer go on to the result.
void CWTSellDlg::CountBasketAnswer(const FormReply& r, bool ok, bool ordering)
{
    if (ok)
        m_series.Succeeded();
    else
        m_series.Failed();
    if (r.HasPayload())
        ReleaseRequestSlot();
    const BasketPhase phase = ordering ? BasketPhase::Ordering : BasketPhase::Generating;
    if (m_basketPhase != phase || !m_series.TryEnd())
        return;
    if (ordering)
        FinishBasketOrders();
    else
        ShowGeneratedBasket();
}

void CWTSellDlg::ShowGeneratedBasket()
{
    m_basketPhase = BasketPhase::None;
    m_basketCurrent = -1;
    SetInputReady(true);
    EnableOrderControls(true);
    const COLORREF back = wtshell::SchemeColour(4);
    const int n = m_basketColumns;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        // The rows may have been sorted since the fill, so each is matched to its entry by code
        // and not by row number.
        const int i = BasketIndexOfCode(m_list->GetCellText(row, 0));
        if (i < 0)
            continue;
        const BasketEntry& b = m_basket[size_t(i)];
        m_list->SetCellText(row, n - 3, formkit::EntryCodeText(b.shareholder).c_str(), kBasketRed, back);
        m_list->SetCellText(row, n - 2, std::to_string(b.quantity).c_str(), kBasketRed, back);
        m_list->SetCellText(row, n - 1, formkit::FormatValue(BasketPriceFormat(b.code), b.price).c_str(), kBasketRed,
                            back);
    }
    FitBasketColumns();
    PostMessage(m_list->GetSafeHwnd(), formkit::kMsgListSort, 0, 0);
    m_list->update();
    m_busy = false;
    Box("一篮子股票清单生成完毕!\r\n\r\n在对应列上单击右键可以修改委托数量和委托价格!", 64);
}

// ---- editing ----

void CWTSellDlg::AskRowQuote(int row)
{
    const int i = BasketIndexOfCode(m_list->GetCellText(row, 0));
    if (i < 0)
        return;
    // Puts the row's component into the form's own code field, so the normal quote request and its
    // timer serve the basket row too and the panel shows the prices while the user edits.
    m_lastCode = m_basket[size_t(i)].code;
    SetItemText(IDC_CODE, m_lastCode);
    m_orderMarketType = m_basket[0].shareholder.market;
    m_priceFormat = BasketPriceFormat(m_lastCode.c_str());
    KillTimer(formkit::kQuoteTimer);
    m_panel.QuoteAnswered();
    SetItemText(IDC_NAME, {});
    m_panel.ResetSummary();
    RequestQuote();
    // The setting is in seconds and the timer takes milliseconds: 5 becomes 5000.
    SetTimer(formkit::kQuoteTimer, UINT(g_tradeSettings.quoteSeconds * 1000));
}

void CWTSellDlg::EditBasketCell(int row, int column)
{
    // Only the last two columns can be edited: 7 and 8 of the nine buy columns, 8 and 9 of the ten
    // sell columns.
    RestartIdleTimer();
    if (!IsBasketMode() || !m_cellEdit || row < 0 || row >= m_list->GetItemCount() ||
        column < m_basketColumns - 2 || column >= m_basketColumns || m_basket.empty())
        return;
    m_editRow = row;
    m_editColumn = column;
    AskRowQuote(row);
    RECT cell {};
    if (!m_list->GetCellRect(row, column, LVIR_BOUNDS, &cell))
        return;
    const bool price = column == m_basketColumns - 1;
    // The price accepts digits with at most one decimal point, the quantity digits only. Both
    // patterns also accept an empty text, which CommitCellEdit reads as zero.
    m_cellEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(price ? QStringLiteral("[0-9]*\\.?[0-9]*") : QStringLiteral("[0-9]*")), m_cellEdit));
    // Four pixels inside the cell's left and top edges.
    m_cellEdit->setGeometry(cell.left + 4, cell.top + 4, std::max(int(cell.right - cell.left) - 4, 20),
                            std::max(int(cell.bottom - cell.top) - 4, 12));
    m_cellEdit->setText(QString::fromLatin1(m_list->GetCellText(row, column).c_str()));
    m_cellEdit->show();
    m_cellEdit->raise();
    m_cellEdit->setFocus();
    m_cellEdit->selectAll();
}

void CWTSellDlg::CommitCellEdit()
{
    if (!m_cellEdit || m_editRow < 0 || m_editColumn < 0)
        return;
    const int row = m_editRow, column = m_editColumn;
    // The edit position is cleared before the editor is hidden. Hiding a focused widget moves the
    // focus, and if that leads back into this function the second call returns at the first test
    // and does not commit twice.
    m_editRow = m_editColumn = -1;
    m_cellEdit->hide();
    if (row >= m_list->GetItemCount())
        return;
    const int i = BasketIndexOfCode(m_list->GetCellText(row, 0));
    if (i < 0)
        return;
    const std::string text = m_cellEdit->text().toLatin1().toStdString();
    BasketEntry& b = m_basket[size_t(i)];
    // The typed value goes into m_basket, which is what the orders are built from; the cell text
    // is only its display. Typing 0 or nothing takes the row out of the order.
    if (column == m_basketColumns - 1)
        b.price = float(std::atof(text.c_str()));
    else
        b.quantity = std::max(0, std::atoi(text.c_str()));
    m_list->SetCellText(row, column, text.c_str(), kBasketRed, wtshell::SchemeColour(4));
    formkit::CellTexts cells(m_list->font());
    RECT cell {};
    // The column is only ever widened here, and only when the typed text does not fit the cell.
    if (m_list->GetCellRect(row, column, LVIR_BOUNDS, &cell) && cells.Width(text) > int(cell.right - cell.left))
        m_list->SetColumnWidth(column, cells.Width(text));
    m_list->update();
}

// ---- sending ----

void CWTSellDlg::SendBasket()
{
    // Looks for the first row that can be ordered, one with both a quantity and a price. If there
    // is none the press ends without a message; otherwise this row's market goes into the batch
    // number request.
    int first = -1;
    for (int i = 0; i < m_basketRows && first < 0; ++i)
        if (m_basket[size_t(i)].quantity != 0 && m_basket[size_t(i)].price != 0)
            first = i;
    if (first < 0) {
        m_busy = false;
        return;
    }
    char text[128];
    std::snprintf(text, sizeof(text), "你确定要%s这一篮子股票吗?",
                  m_functionId == 3063 ? "买入" : m_functionId == 3064 ? "卖出" : "补买");
    if (!Confirm(text)) {
        m_busy = false;
        return;
    }
    EnableOrderControls(false);
    SetInputReady(false);
    m_basketPhase = BasketPhase::Ordering;
    // The orders themselves are sent from OnBatchNumberAnswer, since each must carry the number.
    // The old one is cleared so that it cannot be taken for this basket's.
    m_batchNumber.clear();
    if (!g_linkState.request ||
        g_linkState.request->SendGetEtfBatchNo(GetSafeHwnd(), m_basket[size_t(first)].shareholder.market,
                                               short(m_functionId)) <= 0)
        EndBasketFailure("取批次号请求发送失败!");
}

void CWTSellDlg::EndBasketFailure(const char* text)
{
    m_basketPhase = BasketPhase::None;
    Box(text, 64);
    m_busy = false;
    EnableOrderControls(true);
    SetInputReady(true);
}

void CWTSellDlg::OnBatchNumberAnswer(const FormReply& r)
{
    COrdicom rows(&g_wtDict);
    if (!OpenAnswerLine(r, rows, 3009)) {
        EndBasketFailure("取ETF批次号失败!");
        return;
    }
    // The batch number goes at most 18 characters, cut at a whole one.
    m_batchNumber = CutAtWholeCharacter(formkit::DictList::Field(rows, 606), 18);
    ReleaseRequestSlot();
    // The rows are counted with the same test as in the sending loop below. The two must stay
    // alike, because the series waits for exactly this many results.
    int count = 0;
    for (int i = 0; i < m_basketRows; ++i)
        if (m_basket[size_t(i)].quantity != 0 && m_basket[size_t(i)].price != 0)
            ++count;
    m_basketReason.clear();
    if (!m_series.Begin(count)) {
        EndBasketFailure("发送委托请求全部失败!");
        return;
    }
    // The order kind is 1 for selling a basket and 0 for both buying and topping up.
    const int kind = m_functionId == 3064 ? 1 : 0;
    for (int i = 0; i < m_basketRows; ++i) {
        const BasketEntry& b = m_basket[size_t(i)];
        if (b.quantity == 0 || b.price == 0)
            continue;
        if (!g_linkState.connection || !g_linkState.request) {
            // The link went: the rows not sent count as failed and the
            // series ends with its summary.
            m_series.NotSent();
            continue;
        }
        // The row structure is given a pointer into this string, so it must live until the send
        // call has returned.
        const std::string holder = formkit::EntryCodeText(b.shareholder);
        WtBasketRow row;
        row.code = b.code;
        row.shareholder = holder.c_str();
        row.market = int16_t(b.shareholder.market);
        row.price = b.price;
        row.quantity = b.quantity;
        if (g_linkState.request->SendEtfBasketOrder(GetSafeHwnd(), kind, m_loadedEtf.c_str(), m_batchNumber.c_str(),
                                                    row, short(m_functionId)) > 0)
            m_series.Sent();
        else
            m_series.NotSent();
        if (!m_series.Running())
            return;
    }
    m_series.AllSent();
    // If not one order went out there is no result to sum up, so the series is closed and a single
    // failure box replaces the summary. With at least one sent, the summary reports the successes.
    if (m_series.SucceededCount() == 0 && m_series.FailedCount() >= m_series.Parts() && m_series.SentCount() == 0) {
        m_series.TryEnd();
        EndBasketFailure("发送委托请求全部失败!");
        return;
    }
    if (m_series.TryEnd())
        FinishBasketOrders();
}

void CWTSellDlg::OnBasketOrderAnswer(const FormReply& r)
{
    COrdicom rows(&g_wtDict);
    bool ok = false;
    if (!r.HasPayload()) {
        // Nothing came back: counted as failed, no reason to show.
    } else if (r.GatewayError() != 0) {
        // Each failure with a reason overwrites the one before, and successes leave it alone, so
        // the summary shows the last reason received.
        m_basketReason = GetGatewayErrorText(r.GatewayError());
    } else if (!r.Open(rows, 3011)) {
        m_basketReason = "创建字典数据错误";
    } else if (rows.GetReturnNo() != 0) {
        m_basketReason = formkit::RefusalReason(rows);
    } else {
        rows.MoveToLine(1);
        if (g_tradeSettings.saveWtInfo) {
            char error[100] = {};
            AppendOrderLog(formkit::DictList::Field(rows, 146).c_str(), 1, error);
        }
        // A refused log write does not matter here: the order counts as successful once the
        // gateway has accepted it.
        ok = true;
    }
    CountBasketAnswer(r, ok, true);
}

void CWTSellDlg::FinishBasketOrders()
{
    m_basketPhase = BasketPhase::None;
    SetInputReady(true);
    const int failed = m_series.FailedCount();
    char text[512];
    if (failed > 0) {
        std::snprintf(text, sizeof(text), "一篮子股票交易请求提交有%d次成功,批次号为:%s", m_series.SucceededCount(),
                      m_batchNumber.c_str());
        Box(std::string(text) + formkit::BrokerJoint("\r\n\r\n证券系统返回的原因:", ",\r\n\r\n") + m_basketReason, 48);
    } else {
        std::snprintf(text, sizeof(text), "一篮子股票交易请求提交成功,成功次数%d,批次号:%s", m_series.SucceededCount(),
                      m_batchNumber.c_str());
        Box(text, 64, "提交成功");
    }
    // After any failure the entry is kept, even when the client is set to clear it, so the user
    // still has the basket in front of him.
    if (failed > 0 || !g_clientConfig.clean)
        m_busy = false;
    else
        ClearEntry(0, 1);
    EnableOrderControls(true);
}
