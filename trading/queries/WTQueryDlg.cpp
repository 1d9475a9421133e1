/*
 * Runs one form that serves many trade queries, with the function and request numbers choosing its
 * inputs, columns, row colours and action button. Settings arrive first, then the first update
 * lays the form out. A query checks the inputs, sends a request and collects the answer parts in a
 * chain, asking for the next part until the total is reached, and then the list is filled from
 * that chain. Each detail row keeps the part and line of its record, so cancels and jumps reopen
 * the record and do not read it from the cells. The shared idle flag and the fill block are taken
 * before a query starts and must be given back on every path that ends it.
 */
#include "trading/queries/WTQueryDlg.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormList.h"
#include "trading/formkit/DateEdit.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/FundCaches.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/controls/XHeaderCtrl.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/queries/QueryCodeBox.h"
#include "trading/queries/QueryJumps.h"

namespace {

constexpr COLORREF kQueryRed = RGB(255, 0, 0);
constexpr COLORREF kQueryBlue = RGB(0, 0, 255);
constexpr COLORREF kQueryBlack = RGB(0, 0, 0);
constexpr COLORREF kQueryNavy = RGB(0, 0, 128);
// Cells are read up to 198 bytes.
constexpr int kQueryCellBytes = 199;

QString QueryRes(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Measures the converted text as it is drawn, in pixels of the given font, so the result can serve
// directly as a column width.
int QueryMeasure(const QFontMetrics& metrics, const std::string& big5)
{
    return metrics.horizontalAdvance(wtshell::DisplayText(ConvertToGbkText(big5.c_str())));
}

// Cells, colours, filters and the arguments of cancels all read their fields through here, so they
// see the same cut of a long value.
std::string QueryField(const COrdicom& line, int fieldId)
{
    return formkit::DictList::Field(line, fieldId, kQueryCellBytes - 1);
}

// A missing or unreadable number is read as 0 by atof and so comes out black, the same as a true
// zero.
COLORREF QuerySignColour(double v)
{
    return v > 0 ? kQueryRed : v < 0 ? kQueryBlue : kQueryBlack;
}

bool QueryIsAny(int v, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

// A format with a single %d may leave out b, as surplus arguments are ignored. Longer results are
// cut at 255 bytes.
std::string QueryFormat(const char* format, int a, int b = 0)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

// Falls back to the first shareholder when none is current. The result is null when the account
// has no shareholders, so callers must test it; they then send market 0 and an empty holder code.
const ShareholderEntry* QueryDefaultEntry()
{
    if (const ShareholderEntry* e = g_wtSession.CurrentShareholder())
        return e;
    return g_wtSession.shareholderCount > 0 ? &g_wtSession.shareholders[0] : nullptr;
}

} // namespace

// What a list does with button 1048.
struct CWTQueryDlg::Action {
    // The kind chooses the request that SendAction sends. Jump sends none and is handled by
    // RunJump.
    enum Kind { Cancel, GiveUp, FundCancel, EtfCancel, Jump };
    Kind kind;
    // True for lists worked by tick boxes through RunBatch, false for those that act on the
    // selected row through RunSingle.
    bool batch;
    // Tag of the answer that belongs to this action. EndBatch chooses its closing text by it.
    int answerTag;
    const char* noun;           // single-cancel noun
    const char* noTicked;       // batch: nothing ticked (before sending)
    const char* noneSent;       // batch: nothing ticked after the loop
    const char* confirmAll;     // several ticked
    const char* confirmRow;     // one row ("%d")
    const char* summary;        // "%d" sent, "%d" succeeded
    const char* caption;
};

namespace {

const char kCancelCaption[] = "撤单提示";

// What an answer tag stands for: the function cached or the structure of
// the rows; 0 for a tag not in the table.
struct TagValue {
    int tag, value;
};
// The array size is deduced from the table, so a row can be added without changing a count.
// Callers get 0 for an unknown tag and use it as a structure or function number.
template <size_t N> int ValueOfTag(const TagValue (&table)[N], int tag)
{
    for (const TagValue& t : table)
        if (t.tag == tag)
            return t.value;
    return 0;
}

} // namespace

namespace {

std::string QueryCodeBoxText()
{
    // A routed box wins over the frame. In the frame, a disabled or hidden box counts as no
    // filter, whatever text it still holds.
    if (QueryCodeBox* box = QueryCodeBox::Get())
        return box->CodeBoxText();
    CMainFrame* frame = CMainFrame::Current();
    if (!frame || !frame->CodeFilter() || !frame->CodeFilter()->isEnabled() || frame->CodeFilter()->isHidden())
        return std::string();
    return frame->CodeFilterText();
}

} // namespace

CWTQueryDlg::CWTQueryDlg(int slot) : formkit::FormBase(IDD), m_slot(slot)
{
    // Ties answer tags to handlers. Several tags share a handler, which then looks at the tag in
    // the reply header to tell them apart, so a new tag also needs a row in that handler's table.
    Answers<CWTQueryDlg>({{805, &CWTQueryDlg::OnQueryAnswer}, {885, &CWTQueryDlg::OnQueryAnswer},
                          {829, &CWTQueryDlg::OnCacheAnswer}, {833, &CWTQueryDlg::OnCacheAnswer},
                          {868, &CWTQueryDlg::OnCacheAnswer}, {876, &CWTQueryDlg::OnCacheAnswer},
                          {806, &CWTQueryDlg::OnCancelAnswer}, {819, &CWTQueryDlg::OnCancelAnswer},
                          {826, &CWTQueryDlg::OnCancelAnswer}, {881, &CWTQueryDlg::OnCancelAnswer},
                          {804, &CWTQueryDlg::OnFundsAnswer}, {808, &CWTQueryDlg::OnRevalueAnswer},
                          {858, &CWTQueryDlg::OnCostAnswer}});
    // Apart from the slot, these settings are just stored. The layout and the columns are worked
    // out from them once, in OnInitialUpdate, so they have to be given before the first update.
    Setting(FormSetting::FunctionId, [this](int id) { m_functionId = id; });
    Setting(FormSetting::Slot, [this](int slot) {
        m_slot = slot;
        SetFormTag(slot);
    });
    Setting(FormSetting::ListIndex, [this](int index) { m_wtgnIndex = index; });
    Setting(FormSetting::FundQuery, [this](int v) { m_fundQuery = v; });
    Setting(FormSetting::FundCancel, [this](int v) { m_fundCancel = v; });
    Setting(FormSetting::EtfQuery, [this](int v) { m_etfQuery = v; });
    Setting(FormSetting::EtfCancel, [this](int v) { m_etfCancel = v; });
    Setting(FormSetting::FunctionNumber, [this](int function) { m_function = function; });
    // Keeps the low 16 bits as the request number: 0x1045A becomes 0x045A, which is 1114. Bits
    // above that would make every comparison with a request number fail.
    Setting(FormSetting::RequestFunction, [this](int request) { m_request = request & 0xFFFF; });
    SettingText(FormSetting::Title, [this](const std::string& gbk) { m_title = gbk; });
    // The function is not known yet, so the controls of all functions are created here and
    // LayOutTopRow later shows the ones that are needed.
    BuildControls();
    SetFormTag(slot);
}

// ---- controls ----

void CWTQueryDlg::BuildControls()
{
    auto label = [&](int id, const char16_t* text, int x, int w) {
        auto* l = Place(id, new QLabel(QueryRes(text)), x, 10, w, 20);
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    };
    label(IDC_START_LABEL, u"起始日期:", 8, 64);
    m_dates.start = formkit::PlaceDateEdit(*this, IDC_START, 74, 8, 110);
    label(IDC_END_LABEL, u"終止日期:", 194, 64);
    m_dates.end = formkit::PlaceDateEdit(*this, IDC_END, 260, 8, 110);
    // The code box has the same place as the start date. LayOutTopRow shows one or the other,
    // never both.
    m_code = Place(IDC_CODE, new QLineEdit, 74, 8, 80, 22);
    m_code->setMaxLength(6);
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_code));
    label(IDC_HOLDER_LABEL, u"證券代碼:", 380, 64);
    m_holder = Place(IDC_HOLDER, new QComboBox, 446, 8, 150, 22);
    // Shares its place with the end date, which is hidden while the batch number of function 3016
    // is asked for.
    m_batch = Place(IDC_BATCH, new QLineEdit, 260, 8, 90, 22);
    // Nine digits at most keep the number within an int: 999999999 is below 2147483647, so the
    // atoi in StartQuery cannot overflow.
    m_batch->setMaxLength(9);
    m_batch->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_batch));
    label(IDC_BANK_LABEL, u"銀行:", 380, 40);
    m_bank = Place(IDC_BANK, new QComboBox, 420, 8, 170, 22);
    label(IDC_CURRENCY_LABEL, u"幣種:", 600, 40);
    m_currency = Place(IDC_CURRENCY, new QComboBox, 640, 8, 90, 22);
    label(IDC_RMB_LABEL, u"人民幣:", 8, 60);
    label(IDC_USD_LABEL, u"美  元:", 8, 60);
    label(IDC_HKD_LABEL, u"港  幣:", 8, 60);
    for (int id : {IDC_RMB, IDC_USD, IDC_HKD}) {
        auto* s = Place(id, new CLinkStatic(nullptr, 0, CLinkStatic::Kind::Link), 70, 10, 500, 20);
        s->EnableLink(0);
        s->SetTextColour(kQueryBlue);
    }
    auto* status = Place(IDC_STATUS, new CLinkStatic(nullptr, 0, CLinkStatic::Kind::Link), 8, 0, 160, 20);
    status->EnableLink(0);
    status->SetTextColour(kQueryRed);
    m_cellEdit = Place(IDC_CELL_EDIT, new QLineEdit, 0, 0, 60, 20);
    m_cellEdit->setMaxLength(9);
    m_cellEdit->hide();
    // The filter sees the edit lose focus, which is what commits the typed cell.
    m_cellEdit->installEventFilter(this);

    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 38, 780, 480);
    SetReportList(m_list);
    // A scroll area gets its mouse events on the viewport, so the double click has to be watched
    // there and not on the list itself.
    m_list->viewport()->installEventFilter(this);

    auto button = [&](int id, const char16_t* text) {
        // All buttons start at the origin; OnFormSize gives them their places once it is known
        // which of them are shown.
        auto* b = Place(id, new QPushButton(QueryRes(text)), 0, 0, 84, 26);
        return b;
    };
    connect(button(IDC_REFRESH, u"刷  新"), &QPushButton::clicked, this, [this] { OnRefreshButton(); });
    connect(button(IDC_ACTION, u"撤  單"), &QPushButton::clicked, this, [this] { OnActionButton(); });
    auto* output = button(IDC_OUTPUT, u"輸 出");
    // There is nothing to export before the first fill. EnableButtons turns this one on when a
    // query has ended.
    output->setEnabled(false);
    connect(output, &QPushButton::clicked, this, [this] {
        RestartIdleTimer();
        PostMessage(m_list->GetSafeHwnd(), WM_COMMAND, ID_LIST_OUTPUT, 0);
    });
    connect(button(IDC_TICK_ALL, u"全部選中"), &QPushButton::clicked, this, [this] { TickAll(1); });
    connect(button(IDC_UNTICK_ALL, u"全部取消"), &QPushButton::clicked, this, [this] { TickAll(0); });
    connect(button(IDC_COST, u"修改成本"), &QPushButton::clicked, this, [this] { OnCostButton(); });

    // This signal also comes when the program sets the text, so OnCodeEdited compares with the
    // last code it saw to avoid starting a query it should not.
    connect(m_code, &QLineEdit::textChanged, this, [this] { OnCodeEdited(); });
    // Activated comes from the user's choice and not from setCurrentIndex, so FillHolderChoice can
    // select a row without running this.
    connect(m_holder, qOverload<int>(&QComboBox::activated), this, [this](int) {
        RestartIdleTimer();
        const int entry = m_holder->currentData().toInt();
        // The item data is an index into the shareholder table, checked here against the table as
        // it is now.
        if (entry >= 0 && entry < g_wtSession.shareholderCount)
            g_wtSession.SetCurrentShareholder(entry);
    });
    // A new currency filters the rows already received and sends no request. The posted message
    // carries market 0, which has no effect because RowPasses does not look at the market while a
    // currency index is set.
    connect(m_currency, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        RestartIdleTimer();
        m_currencySelection = index;
        m_currencyIndex = index;
        PostMessage(GetSafeHwnd(), formkit::kMsgMarketFilter, 0, 0);
    });
}

// The configured kind steers the inputs in LayOutTopRow: 1 asks for nothing, 2 and 5 ask for
// dates, and a value below 1 leaves the choice to the built-in function lists. With entries 1104
// of kind 2 and 1110 of kind 1, function 1110 gives 1, and an unlisted function gives 2.
int CWTQueryDlg::WtgnKind() const
{
    const BrokerSettings& b = g_brokerSettings;
    const int n = std::min(b.wtgnCount, BrokerSettings::kMaxFunctions);
    for (int i = 0; i < n; ++i)
        if (b.wtgnId[i] == m_function)
            return b.wtgnValue[i];
    // Not listed: the first entry's kind (none listed: no kind).
    return n > 0 ? b.wtgnValue[0] : 0;
}

// Brings the combo box and the session to the same shareholder. If the current one has no row in
// the box, the first row is selected and becomes the session's current shareholder.
void CWTQueryDlg::FillHolderChoice()
{
    formkit::HolderCombo combo(m_holder);
    combo.Fill(false);
    const int current = g_wtSession.CurrentShareholderIndex();
    if (!combo.SelectEntry(current) && combo.Rows() > 0)
        m_holder->setCurrentIndex(0);
    // Read back after the selection, as the row chosen may differ from the one asked for. A
    // negative entry leaves the session as it was.
    const int chosen = combo.SelectedEntry();
    if (chosen >= 0)
        g_wtSession.SetCurrentShareholder(chosen);
}

// Each item carries its index in the bank table, so StartQuery finds the bank's code without
// taking the shown text apart.
void CWTQueryDlg::FillBankChoice()
{
    m_bank->clear();
    for (int i = 0; i < g_bankTable.count && i < kMaxBanks; ++i) {
        const BankEntry& e = g_bankTable.banks[i];
        // The table fields are copied by their full size and need not end in a zero. The zeroed
        // buffers supply the terminator as long as the fields stay shorter than 31 bytes.
        char code[31] = {}, name[31] = {};
        std::memcpy(code, e.code, sizeof(e.code));
        std::memcpy(name, e.name, sizeof(e.name));
        char text[80];
        if (g_brokerSettings.QSUID == 3)
            std::snprintf(text, sizeof(text), "%s", name);
        else
            std::snprintf(text, sizeof(text), "%s %s", code, name);
        m_bank->addItem(wtshell::DisplayText(text), i);
    }
    if (m_bank->count() > 0)
        m_bank->setCurrentIndex(0);
}

void CWTQueryDlg::LayOutTopRow()
{
    // The configured kind is looked at first and the function lists afterwards, so a broker's
    // settings can change which inputs a function shows.
    const int kind = WtgnKind();
    const int F = m_function, W = m_request;
    ShowItem(IDC_BATCH, false);
    ShowItem(IDC_HOLDER_LABEL, false);
    bool holder = false;
    // Function 3014 needs two inputs in one row, so the end date's label is reused for the holder.
    // The other holder forms show both dates and need the separate label.
    if (F == 3014) {
        SetItemText(IDC_END_LABEL, "股东代码:");
        holder = true;
    } else if (F == 1148 || kind == 5) {
        SetItemText(IDC_HOLDER_LABEL, "股东代码:");
        ShowItem(IDC_HOLDER_LABEL, true);
        holder = true;
    }
    ShowItem(IDC_HOLDER, holder);
    if (holder)
        FillHolderChoice();

    enum { None, Dates, Etf, Bank } inputs;
    const bool plain = QueryIsAny(F, {3004, 1100, 1102, 2136, 1108, 5000, 1506, 1502, 2106, 2116, 2124, 2126, 2134,
                                      1134, 1138, 1140, 1508}) ||
                       W == 1114 || (F == 2108 && m_fundCancel);
    const bool dated = QueryIsAny(F, {1110, 1104, 1106, 1112, 1118, 1120, 1132, 2112, 2108, 2128, 2138});
    // The order of these tests matters. Function 1110 with kind 0 is found in the dated list and
    // gets two dates. With kind 3 it skips both lists, is no ETF function and ends at the bank
    // inputs. Function 902 with kind 0 is in no list and gets the bank inputs too.
    if (kind == 1 || (kind < 1 && plain))
        inputs = None;
    else if (kind == 2 || kind == 5 || (kind < 1 && dated))
        inputs = Dates;
    else if (QueryIsAny(F, {3012, 3014, 3016}))
        inputs = Etf;
    else if (F == 1116 || F == 1126)
        inputs = Dates;
    else
        inputs = Bank;

    const bool dates = inputs == Dates;
    ShowItem(IDC_START_LABEL, dates || inputs == Etf);
    ShowItem(IDC_START, dates);
    // The end label has three uses: the end date, the transfer date beside a bank, and the second
    // ETF input. Function 3012 has just the code to enter, so the label is hidden there.
    ShowItem(IDC_END_LABEL, dates || inputs == Bank || (inputs == Etf && F != 3012));
    ShowItem(IDC_END, dates || inputs == Bank);
    ShowItem(IDC_CODE, inputs == Etf);
    ShowItem(IDC_BANK, inputs == Bank);
    ShowItem(IDC_BANK_LABEL, inputs == Bank);
    if (inputs == Etf) {
        SetItemText(IDC_START_LABEL, "ETF代码:");
        if (F == 3016) {
            SetItemText(IDC_END_LABEL, "批次号:");
            ShowItem(IDC_BATCH, true);
        }
    }
    if (inputs == Bank) {
        SetItemText(IDC_END_LABEL, "转帐日期:");
        FillBankChoice();
    }
    // The end date (or transfer date) sits where the row needs it.
    if (inputs == Bank) {
        // The start date is hidden here, so the transfer date moves into its place and the bank
        // follows it.
        item(IDC_END_LABEL)->move(8, 10);
        m_dates.end->move(74, 8);
        item(IDC_BANK_LABEL)->move(194, 10);
        m_bank->move(234, 8);
    }

    const bool currencyLines = F == 3010;
    for (int id : {IDC_RMB_LABEL, IDC_USD_LABEL, IDC_HKD_LABEL, IDC_RMB, IDC_USD, IDC_HKD})
        ShowItem(id, currencyLines);
    // Functions whose rows can be told apart by currency get the box, but futures accounts do not,
    // nor does function 902 at broker kind 7.
    const bool currency = QueryIsAny(F, {1118, 902, 1120, 1132}) && !g_loginFacts.futuresAccount &&
                          !(F == 902 && g_brokerSettings.QSUID == 7);
    ShowItem(IDC_CURRENCY, currency);
    ShowItem(IDC_CURRENCY_LABEL, currency);
    // An index of -1 means there is no currency box; RowPasses then filters by market instead, and
    // SendPart sends -1. Index 3 is the last entry, all currencies. The entries must already be in
    // the box, which OnInitialUpdate sees to.
    m_currencyIndex = currency ? 3 : -1;
    if (currency)
        m_currency->setCurrentIndex(3);

    // A list without this button can still have an action. Request 1102, for instance, cancels the
    // selected order by a double click or the Enter key.
    const bool action = QueryIsAny(F, {1100, 1126, 2106}) || (W == 2108 && m_fundCancel) ||
                        ((F == 3004 || F == 3016) && m_etfCancel) || W == 1114;
    ShowItem(IDC_ACTION, action);
    if (W == 1114)
        SetItemText(IDC_ACTION, "卖出股票");
    else if (F == 2106)
        SetItemText(IDC_ACTION, "赎回基金");
    // The hidden button stays disabled afterwards, because EnableButtons passes over hidden
    // buttons other than the output one.
    if (!action)
        EnableItem(IDC_ACTION, false);
}

void CWTQueryDlg::OnInitialUpdate()
{
    // A second run would add the currency names again and insert the columns twice.
    if (!FirstUpdate())
        return;
    ResetCaption();
    const int W = m_request, F = m_function;
    // The currency names are the client's own texts, shown converted as
    // the other currency lists show them.
    static const char* const kCurrencies[] = {"人民币", "美元", "港币", "所有币种"};
    for (const char* c : kCurrencies)
        m_currency->addItem(wtshell::DisplayText(c));
    m_currency->setCurrentIndex(3);
    m_currencySelection = 3;
    ShowItem(IDC_CELL_EDIT, false);

    // These are the lists whose action works on ticked rows. The flag has to be set before the
    // list is set up and before OnFormSize, since both depend on it, and it should agree with the
    // batch entries of ActionOfList.
    m_checkMode = W == 1100 || W == 1126 || (W == 2108 && m_fundCancel) || ((F == 3004 || F == 3016) && m_etfCancel);
    // The cost button is left visible just for broker kind 4 with request 1114; all other cases
    // hide it.
    if (g_brokerSettings.QSUID == 4) {
        if (QueryIsAny(W, {1110, 1118, 2112}))
            SetItemText(IDC_REFRESH, "开始查询");
        if (W != 1114)
            ShowItem(IDC_COST, false);
    } else {
        ShowItem(IDC_COST, false);
        EnableItem(IDC_COST, false);
    }
    m_dates.Limit();
    if (m_checkMode) {
        SetItemText(IDC_ACTION, W == 1126 ? "放弃中签" : "撤  单");
    } else {
        for (int id : {IDC_TICK_ALL, IDC_UNTICK_ALL}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    const QDateTime now = QDateTime::currentDateTime();
    m_dates.end->setDateTime(now);
    // Three functions start with today as both dates. For the others the start goes back by the
    // configured days: with lsDay at 7, a form opened on the 20th starts at the 13th.
    const int days = QueryIsAny(F, {1106, 1112, 2112}) ? 0 : g_brokerSettings.lsDay;
    m_dates.start->setDateTime(now.addDays(-days));

    formkit::SetUpFormList(m_list, GetSafeHwnd(), m_title.empty() ? std::string("查询") : m_title, m_checkMode);
    if (F == 3010)
        m_list->SetExportOption(1);
    if (!g_loginFacts.futuresAccount)
        m_list->EnableSummaryMenu(1);
    if (W == 1126) {
        // Column 3 is the give-up quantity, which BuildColumns puts at that fixed place for this
        // request. The two numbers must change together, and SendAction also reads that column.
        m_list->AddClickColumn(3);
        m_list->EnableColumnClick(1);
    }
    LayOutTopRow();
    BuildColumns();
    // The cells typed into: the give-up quantity, or the cost price of
    // broker kind 4.
    m_cellEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(W == 1126 ? "[0-9]*" : "-?[0-9]*\\.?[0-9]*"), m_cellEdit));
    // The cost price is field 202, whose column depends on the dictionary, so it is looked up
    // after BuildColumns. With a negative index no column takes clicks and the cost cannot be
    // typed.
    if (g_brokerSettings.QSUID == 4 && W == 1114) {
        for (int i = 0; i < m_columns.count; ++i)
            if (m_columns.fieldIds[i] == 202)
                m_costColumn = i;
        if (m_costColumn >= 0) {
            m_list->AddClickColumn(m_costColumn);
            m_list->EnableColumnClick(1);
        }
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    m_wtgnIndex = std::clamp(m_wtgnIndex, 0, std::max(g_brokerSettings.wtgnCount, 0));
    // Comes last because the places of the list and the buttons depend on which controls the steps
    // above have shown.
    OnFormSize(width(), height());
}

// ---- columns ----

void CWTQueryDlg::BuildColumns()
{
    // The columns follow the dictionary's description of the reply. Here i counts the list's
    // columns and k the dictionary's fields: a hidden field moves k alone and an added column
    // moves i alone. For request 1126 with no hidden fields, fields 0 to 2 take columns 0 to 2,
    // the give-up quantity takes column 3, and field 3 lands in column 4.
    const int structure = ReplyStructure();
    const int n = g_wtDict.GetFieldNum(structure);
    m_columns = SummaryConditionBlock {};
    m_columnKinds.clear();
    m_columnFormats.clear();
    m_titleWidths.clear();
    m_rankFirst = m_rankSecond = -1;
    const QFontMetrics metrics(m_list->GetHeader() ? m_list->GetHeader()->font() : m_list->font());
    const bool mockRank = g_brokerSettings.MOCK && m_request == 5000;
    int k = 0;
    // Never more columns than the block holds.
    for (int i = 0; i < SummaryConditionBlock::kMax;) {
        int id = 0, kind = 1, format = -1;
        std::string title;
        if (m_request == 1126 && i == 3) {
            id = kGiveUpColumnId;
            title = "放弃数量";
        } else if (mockRank && i == 0) {
            // The rank has no field in the reply. Its cells stay empty during the fill until
            // RankRows writes them.
            id = kRankColumnId;
            title = "名次";
        } else {
            if (k >= n)
                break;
            const int d = g_wtDict.GetFieldID(structure, k++);
            const _FIELDINFO* info = g_wtDict.GetFieldInfo(d);
            if (!info || info->hidden)
                continue;
            // One byte longer than the dictionary's title and zeroed, so a title that fills its
            // whole field still ends.
            char text[sizeof(info->title) + 1] = {};
            std::memcpy(text, info->title, sizeof(info->title));
            id = d;
            title = text;
            kind = formkit::ColumnKindOfFieldType(info->type);
            format = info->format;
        }
        // Remembers where the two values that decide the rank are shown, as RankRows compares the
        // cells and not the records.
        if (mockRank && id == 351)
            m_rankFirst = i;
        if (mockRank && id == 352)
            m_rankSecond = i;
        m_columns.fieldIds[i] = id;
        // Copies at most one byte less than the name's size, so the zero left by the reset above
        // ends a long title.
        std::strncpy(m_columns.names[i], title.c_str(), sizeof(m_columns.names[i]) - 1);
        const std::string shown = ConvertToBig5Text(m_columns.names[i]);
        LVCOLUMN col;
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        col.fmt = LVCFMT_CENTER;
        col.cx = QueryMeasure(metrics, shown);
        col.pszText = shown.c_str();
        m_list->InsertColumn(i, &col);
        m_list->GetHeader()->SetColumnKind(i, kind);
        m_columnKinds.push_back(kind);
        m_columnFormats.push_back(format);
        // The title's width is the least width of the column; FillList starts from it and widens
        // for the cells.
        m_titleWidths.push_back(col.cx);
        ++i;
        m_columns.count = i;
    }
    m_groupPreset = false;
    // Broker kind 4 gets a total row for request 1110 without being asked. The columns are chosen
    // in the order of the ids, not of the list: with field 152 in column 5 and 154 in column 2,
    // chosen begins 5, 2. Fields missing from the dictionary are passed over, and with none found
    // no grouping is set.
    if (g_brokerSettings.QSUID == 4 && m_request == 1110) {
        // Sums of the amounts, in one total row.
        int n = 0;
        for (int id : {152, 154, 210, 212, 207, 209})
            for (int i = 0; i < m_columns.count; ++i)
                if (m_columns.fieldIds[i] == id && n < SummaryConditionBlock::kMax)
                    m_columns.chosen[n++] = i;
        m_columns.chosenCount = n;
        // Keeps the detail rows in the list beside the total row.
        m_columns.onlySummaryRows = 0;
        m_groupPreset = n > 0;
        m_valueGrouping = n > 0;
    }
    // The state OnRefreshButton returns to when it leaves the quick summary.
    m_savedColumns = m_columns;
}

// Each reply's structure number is one above its request number, so request 1114 is read with
// structure 1115.
int CWTQueryDlg::ReplyStructure() const
{
    return m_request + 1;
}

// The parts belong to shared storage, not to this form: a fund list has a cache of its own that
// outlives the query, and the other requests use the one common chain, which the next query frees.
ReplyPartNode& CWTQueryDlg::PartsOfList() const
{
    ReplyPartNode* cache = FundCacheOf(m_request);
    return cache ? *cache : g_replyParts;
}

// Finds the record behind a row again from the part and line that FillList stored in it. It fails
// for rows outside the list, for summary rows, whose value is -1, and for rows with value 0. The
// stored position holds as long as the parts it was made from are still there.
bool CWTQueryDlg::OpenRowLine(int row, COrdicom& line) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return false;
    const int value = m_list->GetRowValue(row);
    if (value == -1 || value == 0)
        return false;
    line.SetDict(&g_wtDict);
    return OpenReplyPartLine(PartsOfList(), line, value, ReplyStructure()) != 0;
}

// ---- filling ----

COLORREF CWTQueryDlg::RowColour(const COrdicom& line) const
{
    const int F = m_function, W = m_request;
    // Coloured by the sign of field 204: above zero red, below zero blue, zero black.
    if (W == 1114 || F == 5000 || W == 1140)
        return QuerySignColour(std::atof(QueryField(line, 204).c_str()));
    if (F == 902) {
        // An empty currency field reads as 0 here and comes out red.
        switch (std::atoi(QueryField(line, 132).c_str())) {
        case 0: return kQueryRed;
        case 1: return kQueryBlue;
        case 2: return kQueryBlack;
        default: return kQueryNavy; // outside the known currencies
        }
    }
    if (QueryIsAny(F, {1100, 1102, 1104, 1106, 1108, 1110, 1112, 1126, 1134, 1138, 2108, 2128, 2136, 3012, 3014,
                       3016})) {
        const std::string kind = QueryField(line, 130);
        // An empty kind must not pass for kind 0, which atoi would make of it, so it is turned
        // into -1 and gets navy. Kind 6 gives red and kind 4 gives navy.
        switch (kind.empty() ? -1 : std::atoi(kind.c_str())) {
        case 0: case 6: return kQueryRed;
        case 1: case 7: return kQueryBlue;
        case 2: case 8: return kQueryBlack;
        default: return kQueryNavy; // 3 to 5 and any kind above 8
        }
    }
    if (QueryIsAny(F, {1118, 1120, 1132}))
        return QuerySignColour(std::atof(QueryField(line, 303).c_str()));
    return kQueryNavy;
}

// Decides whether a record is listed. A code in the code box overrides the other filters:
// currency, market and the test for today's date are then not looked at.
bool CWTQueryDlg::RowPasses(const COrdicom& line, int market, const std::string& codeBox) const
{
    if (!codeBox.empty())
        return QueryField(line, 140) == codeBox;
    if (m_currencyIndex >= 0) {
        // Selection 3 stands for all currencies and lets each row through; otherwise field 132
        // must equal the box's index.
        if (m_currencySelection != 3 && std::atoi(QueryField(line, 132).c_str()) != m_currencySelection)
            return false;
    } else if (market != -1) {
        // Futures rows name their market in field 100. For the others it is worked out from the
        // code in field 140. A market of -1 turns this filter off.
        const int rowMarket = g_loginFacts.futuresAccount ? std::atoi(QueryField(line, 100).c_str())
                                                   : GetMarketTypeOfCode(QueryField(line, 140).c_str());
        if (rowMarket != market)
            return false;
    }
    // With this setting the fund cancel list shows today's orders alone. The dates are compared as
    // text, so on 5 March 2024 field 142 must read 20240305. A row with an empty date is kept.
    if (g_brokerSettings.JJCDSHOWTODAY && m_function == 2108 && m_fundCancel) {
        const std::string day = QueryField(line, 142);
        char today[16];
        const std::time_t t = std::time(nullptr);
        std::strftime(today, sizeof(today), "%Y%m%d", std::localtime(&t));
        if (!day.empty() && day != today)
            return false;
    }
    return true;
}

// Rebuilds the list from the parts in memory and sends nothing. It returns the rows listed,
// summary rows included, or 0 while fills are blocked, so 0 does not prove that the query found
// nothing.
int CWTQueryDlg::FillList(int market, int noTotals)
{
    formkit::FormShellState& shell = formkit::Shell();
    if (shell.listFillBlocked)
        return 0;
    // The open cell edit belongs to a row that is about to be deleted, so it has to close first.
    CloseCellEdit();
    SetItemText(IDC_STATUS, "");
    m_rowsInserted = 0;
    m_totals = FundSummary {};
    m_revalued.clear();
    // Painting stays off until the widths are set. A return added between here and the matching
    // call below would leave the list frozen.
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    const COLORREF back = wtshell::SchemeColour(4);
    formkit::CellTexts cells(m_list->font());
    std::vector<int> widths = m_titleWidths;
    widths.resize(size_t(m_columns.count), 0);
    const std::string codeBox = QueryCodeBoxText();
    int part = 0;
    // The part number goes up even when a part is skipped by continue, so it stays equal to the
    // node's place in the chain, which OpenRowLine relies on.
    for (const ReplyPartNode* node = &PartsOfList(); node && node->payload; node = node->next, ++part) {
        COrdicom rows(&g_wtDict);
        if (rows.CreateStruct(ReplyStructure(), node->payload, node->length) != 0)
            continue;
        const int lines = rows.GetLineCount();
        // Lines of a reply count from 1, and the row value stores that number.
        for (int l = 1; l <= lines; ++l) {
            if (rows.MoveToLine(l) != 0)
                break;
            // Runs before the filters, so the totals cover the whole account and not just the rows
            // that are listed.
            if (m_request == 1114 && !noTotals)
                AddRowToTotals(rows);
            // Only the summary rows are listed (ranks need their rows first).
            if (m_columns.onlySummaryRows && m_columns.chosenCount > 0 && m_request != 5000)
                continue;
            if (!RowPasses(rows, market, codeBox))
                continue;
            const COLORREF colour = RowColour(rows);
            // Inserting the first column makes the row; the remaining columns are set on the index
            // it returned. A negative index means the row was not made, and the record is dropped.
            int row = -1;
            for (int i = 0; i < m_columns.count; ++i) {
                const int id = m_columns.fieldIds[i];
                std::string shown;
                COLORREF cellColour = colour;
                if (id == kGiveUpColumnId && m_request == 1126) {
                    // The give-up cell starts out with the full quantity of field 172. The user
                    // may type a smaller one into it, and the cell's text is what gets sent.
                    shown = QueryField(rows, 172);
                    cellColour = kQueryBlue;
                } else if (id != kGiveUpColumnId && id != kRankColumnId) {
                    shown = cells.Shown(FormatFieldValue(id, QueryField(rows, id).c_str()));
                }
                if (i == 0)
                    row = m_list->InsertRow(m_rowsInserted, shown.c_str(), cellColour, back, 0);
                else
                    m_list->SetCellText(row, i, shown.c_str(), cellColour, back);
                if (row < 0)
                    break;
                // A format of -1 marks a column for which none was given, such as the added ones.
                if (size_t(i) < m_columnFormats.size() && m_columnFormats[size_t(i)] >= 0)
                    m_list->SetCellFormat(row, i, m_columnFormats[size_t(i)]);
                int w = cells.Width(shown);
                // The tick box stands in the first column, so that cell needs about a square of
                // the row's height more.
                if (i == 0 && m_checkMode)
                    w += m_list->GetRowHeight();
                widths[size_t(i)] = std::max(widths[size_t(i)], w);
                if (id == 121 && m_request == 5000)
                    m_list->SetRowAux(row, i);
            }
            if (row < 0)
                continue;
            // Keeps the original quantity with the row, because the cell itself can be changed by
            // typing.
            if (m_request == 1126)
                m_list->SetRowTag(row, std::atoi(QueryField(rows, 172).c_str()));
            if (g_brokerSettings.QSUID == 4 && m_request == 1114)
                m_list->SetRowExtraFloat(row, float(std::atof(QueryField(rows, 949).c_str())));
            // This value links the row to its record. Sorting can move rows about, so the row
            // number itself says nothing about the record.
            m_list->SetRowValue(row, MakePartAndLine(part, l));
            ++m_rowsInserted;
        }
    }
    if (m_request == 5000 && m_rankFirst >= 0)
        RankRows(back);
    // Taken before the summary rows are added, so that the detail rows can be told from them
    // below.
    const int detailRows = m_list->GetItemCount();
    if (m_columns.chosenCount > 0)
        AddSummaryRows(market, codeBox, back, widths);
    // An empty list drops the summary-only state, so that the next fill shows its details. For
    // request 5000 the details had to be there for the ranking and are removed now: with three
    // details and two summary rows, row 0 is deleted three times and the two summaries remain.
    if (m_list->GetItemCount() == 0)
        m_columns.onlySummaryRows = 0;
    else if (m_request == 5000 && m_columns.onlySummaryRows && m_columns.chosenCount > 0)
        for (int r = 0; r < detailRows; ++r)
            m_list->DeleteRow(0);
    for (size_t i = 0; i < widths.size(); ++i)
        m_list->SetColumnWidth(int(i), widths[i]);
    // A ranked list is already in its final order, and a further sort could undo it.
    if (m_rankFirst < 0 || m_request != 5000)
        PostMessage(m_list->GetSafeHwnd(), formkit::kMsgListSort, 0, 0);
    m_list->setUpdatesEnabled(true);
    m_list->update();
    SetItemText(IDC_STATUS, QueryFormat("总:%d ", m_rowsInserted));
    return m_list->GetItemCount();
}

void CWTQueryDlg::RankRows(COLORREF back)
{
    // The rows must be in order first, since the loop compares each row just with the one before
    // it. The sort column is cleared again afterwards.
    m_list->GetHeader()->SortByColumn(m_rankFirst, 2);
    m_list->SortRows();
    m_list->GetHeader()->ClearSortColumn();
    int rank = 0;
    std::string lastValue, lastSecond;
    formkit::CellTexts cells(m_list->font());
    int width = 0;
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        const std::string value = m_list->GetCellText(r, m_rankFirst);
        const std::string second = m_rankSecond >= 0 ? m_list->GetCellText(r, m_rankSecond) : std::string();
        // The values are compared as numbers, so 9.5 and 9.50 are a tie. Both values must match:
        // rows with 9.5, 9.5 and 8 and equal second values get ranks 1, 1 and 2. Without the
        // second column its text is empty on every row and counts as equal.
        const bool same = r > 0 && std::atof(value.c_str()) == std::atof(lastValue.c_str()) &&
                          std::atof(second.c_str()) == std::atof(lastSecond.c_str());
        if (!same)
            ++rank; // ties do not skip numbers
        lastValue = value;
        lastSecond = second;
        const std::string text = QueryFormat("%d", rank);
        m_list->SetCellText(r, 0, text.c_str(), m_list->GetRowTextColour(r), back);
        width = std::max(width, cells.Width(text));
    }
    if (!m_titleWidths.empty())
        m_titleWidths[0] = std::max(m_titleWidths[0], width);
}

// ---- starting a query ----

void CWTQueryDlg::EnableButtons(bool enable)
{
    // Passes over hidden buttons, so one that LayOutTopRow disabled is not switched on again by
    // accident. Output is set in any case.
    for (int id : {IDC_REFRESH, IDC_ACTION, IDC_OUTPUT, IDC_UNTICK_ALL, IDC_TICK_ALL, IDC_COST})
        if (ItemShown(id) || id == IDC_OUTPUT)
            EnableItem(id, enable);
}

// Marks that an answer is due. OnErrorReply acts only in this state, and OnActionButton refuses to
// start. Every call needs a LeaveWait on each path that ends the wait.
void CWTQueryDlg::EnterWait()
{
    m_notWaiting = 0;
    SetInputReady(false);
    EnableButtons(false);
}

// Does not enable the buttons or free the idle flag; callers do that themselves, since some go on
// to a message box or a new query first.
void CWTQueryDlg::LeaveWait()
{
    m_notWaiting = 1;
    SetInputReady(true);
}

void CWTQueryDlg::Box(const std::string& text, int icon, const char* caption)
{
    ShowTradeMessageBox(text.c_str(), caption, 0, icon, 0);
}

// Returns the button pressed. Callers that pass kind 4 compare with IDYES, the ones that use the
// default kind compare with IDOK.
int CWTQueryDlg::Ask(const std::string& text, const char* caption, int kind)
{
    return ShowTradeMessageBox(text.c_str(), caption, kind, 32, 0);
}

void CWTQueryDlg::OnRefreshButton()
{
    RestartIdleTimer();
    if (!formkit::FormIdle())
        return;
    if (g_querySummaryDisplay) {
        // Back from the quick summary to the details.
        g_querySummaryDisplay = 0;
        SetItemText(IDC_REFRESH, "刷新");
        m_columns = m_savedColumns;
        m_columns.onlySummaryRows = 0;
    }
    // StartQuery expects both flags to be set like this and gives them back itself if nothing is
    // sent.
    formkit::SetFormIdle(0);
    formkit::Shell().listFillBlocked = 1;
    StartQuery();
}

void CWTQueryDlg::SetDates(int startYmd, int endYmd)
{
    // A date edit pulls a date below its minimum up to that minimum, so the limit is lowered
    // before the dates are set.
    m_dates.start->setMinimumDate(QDate(1900, 1, 1));
    m_dates.end->setMinimumDate(QDate(1900, 1, 1));
    m_dates.Set(startYmd, endYmd);
}

// Setting the index by program does not emit activated, so the two fields that the filter and the
// request read must be set here as well.
void CWTQueryDlg::SetCurrencyChoice(int index)
{
    m_currency->setCurrentIndex(index);
    m_currencySelection = index;
    m_currencyIndex = index;
}

void CWTQueryDlg::StartQuery()
{
    // Called with FormIdleFlag already cleared and the fills blocked. The
    // answers come to the form that asked.
    auto idle = [] {
        // Gives back what the caller took. Each path below that returns without a request on its
        // way has to call it.
        formkit::SetFormIdle(1);
        formkit::Shell().listFillBlocked = 0;
    };
    const int F = m_function, W = m_request;
    m_lastReason.clear();
    // A fund list that is already cached is shown without a request. The fill must come after
    // idle(), because a blocked FillList does nothing.
    if (ReplyPartNode* cache = FundCacheOf(W)) {
        if (cache->payload) {
            idle();
            FillList(-1, 0);
            EnableButtons(true);
            return;
        }
        FreeReplyParts(*cache);
        // The company table is built up again from the parts of this answer, so old entries go
        // before the request is sent.
        if (W == 2124)
            ClearFundCompanies();
        EnterWait();
        if (SendFundListRequest(W) <= 0) {
            LeaveWait();
            EnableButtons(true);
            idle();
        }
        return;
    }
    // The ETF queries cannot run without a code, so the cursor goes to the box and no message is
    // shown.
    if ((F == 3012 || F == 3014 || F == 3016) && m_code->text().isEmpty()) {
        FocusItem(IDC_CODE);
        idle();
        return;
    }
    const QDate start = m_dates.start->date(), end = m_dates.end->date();
    // The bank query uses a single date, the transfer date in the end control. The start control
    // is hidden and is not checked.
    if (F == 902) {
        if (m_bank->currentIndex() < 0) {
            Box("银行选择有误!", 48);
            FocusItem(IDC_BANK);
            idle();
            return;
        }
        if (end.year() < 1990) {
            Box("日期输入不合法!", 48);
            FocusItem(IDC_END);
            idle();
            return;
        }
    } else {
        if (start.year() < 1990 || end.year() < 1990 || start > end) {
            Box("日期输入不合法!", 48);
            FocusItem(IDC_START);
            idle();
            return;
        }
        const int months = g_brokerSettings.MaxLSCXTime;
        // A month counts as 30 days, and 0 turns the limit off. With a limit of 3, 90 days are
        // allowed: in a common year 1 January to 1 April passes and 1 January to 2 April is
        // refused.
        if (months != 0 && start.daysTo(end) > 30LL * months) {
            Box(QueryFormat("查询间隔不能大于%d个月", months), 48);
            FocusItem(IDC_START);
            idle();
            return;
        }
    }
    EnterWait();
    // No price refresh may start while the rows it would work on are being replaced. The timer is
    // set again once the request has gone out.
    if (W == 1114)
        KillTimer(formkit::kRevalueTimer);
    // The rows still on the screen refer to these parts. With the buttons off and the fills
    // blocked, nothing should use them until the new answer has been listed.
    FreeReplyParts(g_replyParts);
    char text[16];
    // The dates and the extra text are kept in members so that SendPart asks for later parts with
    // the same terms, even if the controls have changed by then. 5 March 2024 becomes 20240305.
    std::snprintf(text, sizeof(text), "%04d%02d%02d", start.year(), start.month(), start.day());
    m_startText = text;
    std::snprintf(text, sizeof(text), "%04d%02d%02d", end.year(), end.month(), end.day());
    m_endText = text;
    m_extraText.clear();
    const std::string code = m_code->text().toStdString();
    if (F == 1116 || F == 1126)
        m_extraText = g_brokerSettings.QSUID == 7 ? std::string() : code;
    else if (F == 902 && m_bank->currentIndex() >= 0) {
        const int i = m_bank->currentData().toInt();
        if (i >= 0 && i < kMaxBanks) {
            char bank[31] = {};
            std::memcpy(bank, g_bankTable.banks[i].code, sizeof(g_bankTable.banks[i].code));
            m_extraText = bank;
        }
    }
    int sent = 0;
    if (g_linkState.request) {
        if (F == 3012) {
            sent = g_linkState.request->SendQueryEtfComponents(GetSafeHwnd(), code.c_str(), short(m_slot));
        } else if (F == 3014 || F == 3016) {
            ShareholderEntry chosen {};
            // Takes the holder shown in the combo box, or the session's current one if the box has
            // no selection. With neither valid, the zeroed entry is used.
            const int entry = m_holder->currentData().isValid() ? m_holder->currentData().toInt()
                                                                : g_wtSession.CurrentShareholderIndex();
            if (entry >= 0 && entry < g_wtSession.shareholderCount)
                chosen = g_wtSession.shareholders[entry];
            // The market and holder code are taken from the entry after this call, so the order
            // has to stay.
            SelectShareholderForCode(chosen, code.c_str(), 0);
            const std::string holder = formkit::EntryCodeText(chosen);
            m_extraText = code;
            sent = g_linkState.request->SendQuery(
                GetSafeHwnd(), W, 0, chosen.market, holder.c_str(), code.c_str(), m_startText.c_str(),
                m_endText.c_str(), std::atoi(m_batch->text().toStdString().c_str()), short(m_slot), 0, 0, m_etfCancel);
        } else {
            // Starts at row 0; the later parts pass the number of rows received so far.
            sent = SendPart(0);
        }
    }
    // Nothing went out, so no answer will come to end the wait, and it has to be undone here.
    if (sent <= 0) {
        LeaveWait();
        EnableButtons(true);
        idle();
        return;
    }
    // The setting is in minutes and the timer in milliseconds: 5 gives 300000. A value of 0 or
    // less is raised to one minute.
    if (W == 1114)
        SetTimer(formkit::kRevalueTimer, UINT(std::max(g_brokerSettings.REFRESHTIME, 1) * 60000));
}

// Sends the query from the given row onwards, with the terms StartQuery stored. It returns 0
// without a link; callers take anything not above 0 as not sent.
int CWTQueryDlg::SendPart(int rowsReceived)
{
    if (!g_linkState.request)
        return 0;
    const ShareholderEntry* e = QueryDefaultEntry();
    const std::string holder = e ? formkit::EntryCodeText(*e) : std::string();
    const int F = m_function;
    // These three functions go out under the form's own number, the others under the request
    // number given in the settings.
    const int function = (F == 1116 || F == 1126 || F == 902) ? F : m_request;
    return g_linkState.request->SendQuery(GetSafeHwnd(), function, rowsReceived, e ? e->market : 0, holder.c_str(),
                                          m_extraText.c_str(), m_startText.c_str(), m_endText.c_str(),
                                          F == 1116 || F == 1126 ? -1 : m_currencyIndex, short(m_slot), 0, 0, 0);
}

// ---- answers ----

void CWTQueryDlg::OnReply()
{
    // Posted, so the list gets the focus after the answer has been handled.
    PostMessage(GetSafeHwnd(), formkit::kMsgActivate, 0, 0);
    DeliverReply();
}

// Takes in one part of the answer and then asks for the next part or ends the query. On every path
// the request slot is released before anything else is sent or the list is filled.
void CWTQueryDlg::OnQueryAnswer(const formkit::FormReply& r)
{
    setFocus();
    ReplyPartNode& parts = g_replyParts;
    // Parts received earlier are kept, so a query that breaks off midway still lists what it has.
    if (!r.HasPayload()) {
        ReleaseRequestSlot();
        FinishQuery();
        return;
    }
    if (const int error = r.GatewayError()) {
        m_lastReason = GetGatewayErrorText(error);
        ReleaseRequestSlot();
        FinishQuery();
        return;
    }
    COrdicom rows(&g_wtDict);
    if (!r.Open(rows, ReplyStructure())) {
        m_lastReason = "创建字典数据失败!";
        ReleaseRequestSlot();
        FinishQuery();
        return;
    }
    // Return number 0 is a normal answer and 2 means there are too many records. Any other number
    // is a refusal, and its reason is kept for the message.
    const int ret = rows.GetReturnNo();
    if (ret != 0 && ret != 2) {
        m_lastReason = formkit::RefusalReason(rows);
        ReleaseRequestSlot();
        FinishQuery();
        return;
    }
    const int lines = rows.GetLineCount();
    // An empty chain marks the first part, which is also the one the total is taken from.
    const bool first = parts.payload == nullptr;
    if (first && r.PayloadLength() > kMaxFirstPart) {
        m_lastReason = "重新查询失败!";
        ReleaseRequestSlot();
        FinishQuery();
        return;
    }
    if (lines > 0) {
        // With a total of 250 and parts of 100 lines, the count goes 100, 200, 250. The next
        // requests start from 100 and 200, and the third part ends the query.
        const int total = first ? rows.GetTotalReturn() : parts.totalRows;
        const int received = (first ? 0 : parts.rowsReceived) + lines;
        // The counters go up only if the part was stored. Otherwise rows that are not in memory
        // would be counted as received.
        if (AppendReplyPart(parts, r.Payload(), r.PayloadLength(), total, received)) {
            parts.totalRows = total;
            parts.rowsReceived = received;
        }
    }
    ReleaseRequestSlot();
    // The user decides whether to go on. A refusal ends the query and lists the parts received so
    // far.
    if (ret == 2) {
        if (Ask("记录太多,是否继续查询未完记录?", "提示", 4) != IDYES) {
            FinishQuery();
            return;
        }
    } else if (lines <= 0 || !parts.payload || parts.rowsReceived >= parts.totalRows) {
        FinishQuery();
        return;
    }
    if (lines <= 0 && ret != 2) {
        FinishQuery();
        return;
    }
    if (SendPart(parts.payload ? parts.rowsReceived : 0) <= 0)
        FinishQuery();
}

// Fills one of the shared fund caches. The function comes from the answer's tag, not from
// m_request, so the data goes to the cache it belongs to.
void CWTQueryDlg::OnCacheAnswer(const formkit::FormReply& r)
{
    static const TagValue kCaches[] = {{829, 2116}, {833, 2134}, {868, 2124}, {876, 2126}};
    const int function = ValueOfTag(kCaches, r.header.answerTag);
    ReplyPartNode* cache = FundCacheOf(function);
    bool more = false;
    if (cache && r.HasPayload() && !r.GatewayError()) {
        COrdicom rows(&g_wtDict);
        if (!r.Open(rows, function + 1)) {
            m_lastReason = "创建字典数据失败!";
        } else if (rows.GetReturnNo() != 0 && rows.GetReturnNo() != 2) {
            m_lastReason = formkit::RefusalReason(rows);
        } else {
            const int lines = rows.GetLineCount();
            const bool first = cache->payload == nullptr;
            const int total = first ? rows.GetTotalReturn() : cache->totalRows;
            // A negative line count is taken as 0, so it cannot lower the count of rows received.
            const int received = (first ? 0 : cache->rowsReceived) + std::max(lines, 0);
            if (lines > 0 && AppendReplyPart(*cache, r.Payload(), r.PayloadLength(), total, received)) {
                cache->totalRows = total;
                cache->rowsReceived = received;
                // The company table is filled from each part as it arrives, one entry for every
                // line that can be read.
                if (function == 2124) {
                    for (int l = 1; l <= lines && rows.MoveToLine(l) == 0; ++l)
                        AddFundCompany(QueryField(rows, 426).c_str(), QueryField(rows, 401).c_str());
                }
            }
            if (rows.GetReturnNo() == 2)
                more = Ask("记录太多,是否继续查询未完记录?", "提示", 4) == IDYES;
            else
                more = lines > 0 && received < total;
        }
    } else if (cache && r.HasPayload()) {
        m_lastReason = GetGatewayErrorText(r.GatewayError());
    }
    // Has to come before the request is repeated below.
    ReleaseRequestSlot();
    // These lists carry no row count: the same request again.
    if (more && SendFundListRequest(function) > 0)
        return;
    // Function 2126 alone reports why it failed. For the other lists the reason is dropped, and an
    // empty list gets the general message.
    if (function != 2126)
        m_lastReason.clear();
    FinishQuery();
}

int CWTQueryDlg::SendFundListRequest(int request)
{
    if (!g_linkState.request)
        return 0;
    if (request == 2116 || request == 2134)
        return g_linkState.request->SendQueryFundList(GetSafeHwnd(), m_slot, request);
    if (request == 2124)
        return g_linkState.request->SendQueryFundCompanies(GetSafeHwnd(), short(m_slot), 0);
    // Function 2126 ends up here, as does any number not tested above.
    return g_linkState.request->SendQueryFundAccounts(GetSafeHwnd(), m_slot);
}

void CWTQueryDlg::FinishQuery()
{
    // Must come before the fill. A blocked FillList returns 0, and the user would be told that
    // nothing was found.
    formkit::Shell().listFillBlocked = 0;
    // The fund caches are listed without the market filter, which -1 turns off.
    const int shown = FillList(FundCacheOf(m_request) ? -1 : formkit::MarketFilter(), 0);
    // The wait goes on until the second answer comes. If that request cannot be sent, the query
    // ends here in the usual way.
    if (m_function == 3010 && g_linkState.request) {
        // The funds answer ends the query.
        const ShareholderEntry* e = QueryDefaultEntry();
        const std::string holder = e ? formkit::EntryCodeText(*e) : std::string();
        if (g_linkState.request->SendQueryFunds(GetSafeHwnd(), e ? e->market : 0, holder.c_str(), -1, short(m_slot), -1,
                                                0, 0) > 0)
            return;
    }
    LeaveWait();
    // The reason is shown just when the list stays empty. If some rows did arrive, they are listed
    // without a message.
    if (shown == 0)
        Box(m_lastReason.empty() ? std::string("没有相应的查询信息!") : m_lastReason, 64);
    m_list->setFocus();
    EnableButtons(true);
    // Set last, because the message box above lets other events run and no new query should start
    // while it is open.
    formkit::SetFormIdle(1);
}

void CWTQueryDlg::OnErrorReply()
{
    // Without an outstanding answer there is no wait to end.
    if (m_notWaiting)
        return;
    if (m_revaluing) {
        // What came back stays; the rest will not come.
        m_series.Abandon();
        EndRevalueIfDone();
        return;
    }
    if (m_series.Running()) {
        // The link gave up: what came back is all there will be. A send
        // loop still running stops and ends the batch itself.
        if (!m_series.AllSentFlag())
            m_batchBroken = true;
        else
            EndBatch();
        return;
    }
    // A plain query failed. The flags are given back, and the list is not filled again.
    LeaveWait();
    EnableButtons(true);
    formkit::SetFormIdle(1);
    formkit::Shell().listFillBlocked = 0;
}

// ---- cancels and batch operations ----

const CWTQueryDlg::Action* CWTQueryDlg::ActionOfList() const
{
    // The entries are static, so the returned pointer stays valid. The texts for ticked rows are
    // null in the entries that are not batches, so only RunBatch may use them.
    static const Action kBatchCancel = {Action::Cancel, true, 806, "交易单", "请选择你要撤消的交易单!",
                                        "请选择要撤消的交易单!", "你确定要撤消这些交易单吗?",
                                        "您确定要撤消第%d个交易单吗?", "撤单完成,总撤单次数%d,成功次数%d",
                                        kCancelCaption};
    static const Action kGiveUp = {Action::GiveUp, true, 819, "中签", "请选择你要放弃的中签!", "请选择要放弃的中签!",
                                   "你确定要放弃这些中签吗?", "您确定要放弃第%d个中签吗?",
                                   "放弃中签完成,总次数%d,成功次数%d", "提示"};
    static const Action kFundBatch = {Action::FundCancel, true, 826, "开放式基金委托",
                                      "请选择你要撤消的开放式基金交易单!", "请选择要撤消的开放式基金交易单!",
                                      "你确定要撤消这些开放式基金交易单吗?", "您确定要撤消第%d个开放式基金交易单吗?",
                                      "撤消开放式基金委托完成,总次数%d,成功次数%d", "提示"};
    static const Action kSubscriptionBatch = {Action::EtfCancel, true, 881, "认购单", "请选择你要撤消的认购单!",
                                              "请选择要撤消的开放式基金交易单!", "你确定要撤消这些认购单吗?",
                                              "您确定要撤消第%d个认购单吗?",
                                              "撤消ETF认购单完成,总撤单次数%d,成功次数%d", kCancelCaption};
    static const Action kEtfBatch = {Action::Cancel, true, 806, "ETF交易单", "请选择你要撤消的ETF交易单!",
                                     "请选择要撤消的ETF交易单!", "你确定要撤消这些ETF交易单吗!",
                                     "您确定要撤消第%d个ETF交易单吗?", "撤单完成,总撤单次数%d,成功次数%d",
                                     kCancelCaption};
    static const Action kSingleCancel = {Action::Cancel, false, 806, "交易单", nullptr, nullptr, nullptr, nullptr,
                                         "撤单完成,总撤单次数%d,成功次数%d", "提示"};
    static const Action kSingleFund = {Action::FundCancel, false, 826, "开放式基金委托", nullptr, nullptr, nullptr,
                                       nullptr, "撤消开放式基金委托完成,总次数%d,成功次数%d", "提示"};
    static const Action kSingleSubscription = {Action::EtfCancel, false, 881, "认购单", nullptr, nullptr, nullptr,
                                               nullptr, "撤消ETF认购单完成,总撤单次数%d,成功次数%d", "提示"};
    static const Action kJump = {Action::Jump, false, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "提示"};
    const int F = m_function, W = m_request;
    // The batch forms are tested before the single ones, and the order counts: function 3016 with
    // m_etfCancel set gives the ticked ETF cancel, and without it falls through to the single
    // cancel at the end. The same holds for 2108 and 3004.
    if (F == 1100)
        return &kBatchCancel;
    if (F == 1126)
        return &kGiveUp;
    if (F == 2108 && m_fundCancel)
        return &kFundBatch;
    if (F == 3004 && m_etfCancel)
        return &kSubscriptionBatch;
    if (F == 3016 && m_etfCancel)
        return &kEtfBatch;
    if (W == 1114 || F == 2106)
        return &kJump;
    if (W == 2108)
        return &kSingleFund;
    if (F == 3004)
        return &kSingleSubscription;
    if (W == 1102 || F == 1134 || F == 3016)
        return &kSingleCancel;
    return nullptr;
}

void CWTQueryDlg::OnListDoubleClick()
{
    // Tells RunBatch to act on the clicked row alone. It is cleared afterwards for the actions
    // that do not look at it.
    m_doubleClick = true;
    OnActionButton();
    m_doubleClick = false;
}

void CWTQueryDlg::OnActionButton()
{
    RestartIdleTimer();
    // Not while a price refresh or a query waits for answers.
    if (!formkit::FormIdle() || !m_notWaiting)
        return;
    // Taken here for all three runners. Each has to give it back, either at once or when its last
    // answer has come.
    formkit::SetFormIdle(0);
    m_lastReason.clear();
    const Action* a = ActionOfList();
    if (!a) {
        formkit::SetFormIdle(1);
        return;
    }
    m_list->setFocus();
    if (m_list->GetItemCount() == 0) {
        formkit::SetFormIdle(1);
        return;
    }
    if (a->kind == Action::Jump)
        RunJump();
    else if (a->batch)
        RunBatch(*a);
    else
        RunSingle(*a);
}

void CWTQueryDlg::RunJump()
{
    // A jump waits for no answer, so the flag is given back at once and the form that opens can
    // use it.
    formkit::SetFormIdle(1);
    // While a cell is being typed into, the jump must not take the user away from it.
    if (ItemShown(IDC_CELL_EDIT))
        return;
    const bool sell = m_request == 1114;
    const char* none = sell ? "请选择要卖出的股票!" : "请选择要赎回的开放式基金!";
    const int row = m_list->GetSelectedRow();
    if (row < 0) {
        Box(none, 64);
        return;
    }
    if (m_list->GetRowValue(row) == -1) {
        Box(std::string(none) + ",当前是汇总行!", 64);
        return;
    }
    COrdicom line(&g_wtDict);
    if (!OpenRowLine(row, line))
        return;
    // May be null, in which case the checks still run but nothing opens.
    QueryJumps* jumps = QueryJumps::Get();
    dispatch::HandedCode handed;
    if (sell) {
        handed.SetStock(QueryField(line, 140), QueryField(line, 123));
        if (jumps)
            jumps->OpenSellForm(handed);
    } else {
        handed.code = QueryField(line, 402);
        handed.fund = true;
        if (jumps)
            jumps->OpenRedemptionForm(handed);
    }
}

// Sends the request for one row, with its arguments read from the record. A result above 0 means
// it was sent; without a link it is 0.
int CWTQueryDlg::SendAction(const Action& a, const COrdicom& line, int row, bool batch)
{
    CWtRequest* request = g_linkState.request;
    if (!request)
        return 0;
    auto f = [&](int id) { return QueryField(line, id); };
    switch (a.kind) {
    case Action::Cancel:
        return request->SendCancelOrder(GetSafeHwnd(), f(125).c_str(), f(123).c_str(), f(140).c_str(), f(146).c_str(),
                                        f(100).c_str(), m_slot);
    case Action::GiveUp: {
        const std::string code = f(140);
        // Taken from the cell, because the user may have typed a quantity that differs from the
        // record.
        const std::string quantity = m_list->GetCellText(row, 3);
        // A search from position 0 backwards matches at the very start alone: code 003001 sends 0,
        // while 600003 sends 1.
        return request->SendGiveUpAllotment(GetSafeHwnd(), f(123).c_str(), code.c_str(),
                                            short(code.rfind("003", 0) == 0 ? 0 : 1), quantity.c_str(), short(m_slot));
    }
    case Action::EtfCancel:
        return request->SendCancelEtfOrder(GetSafeHwnd(), f(123).c_str(), f(146).c_str(), m_slot);
    case Action::FundCancel: {
        // Ticked rows send field 414. A single cancel sends field 404 and turns to 414 when 404 is
        // empty, zero or not a number.
        std::string v404 = batch ? f(414) : f(404);
        if (!batch && std::atof(v404.c_str()) == 0)
            v404 = f(414);
        const std::string day = f(142).substr(0, 12);
        return request->SendCancelFundOrder(GetSafeHwnd(), f(402).c_str(), f(146).c_str(), f(405).c_str(), v404.c_str(),
                                            f(131).c_str(), m_slot, day.c_str(), f(426).c_str());
    }
    case Action::Jump: break;
    }
    return 0;
}

void CWTQueryDlg::RunSingle(const Action& a)
{
    const bool fund = a.kind == Action::FundCancel;
    const bool subscription = a.kind == Action::EtfCancel;
    const char* none = fund ? "请选择要撤消的开放式基金委托!" : subscription ? "请选择要撤消的认购单!" : "请选择要撤单的委托!";
    const int row = m_list->GetSelectedRow();
    // A summary row has no order behind it, so it is refused like a missing selection.
    if (row < 0 || m_list->GetRowValue(row) == -1) {
        formkit::SetFormIdle(1);
        Box(row < 0 || subscription ? std::string(none) : std::string(none) + ",当前是汇总行!", 64);
        return;
    }
    char text[160];
    // Rows are counted from 1 for the user, so row 0 is shown as the first.
    std::snprintf(text, sizeof(text), "您确定要撤消第%d个%s吗?", row + 1, a.noun);
    if (Ask(text, "交易确认") != IDOK) {
        formkit::SetFormIdle(1);
        return;
    }
    COrdicom line(&g_wtDict);
    if (!OpenRowLine(row, line)) {
        formkit::SetFormIdle(1);
        return;
    }
    EnterWait();
    m_cancelAnswerTag = a.answerTag;
    // A single cancel runs as a series of one, so OnCancelAnswer and EndBatch handle it in the
    // same way as a batch.
    m_series.Begin(1);
    m_rowBeingProcessed = row;
    m_batchBroken = false;
    if (SendAction(a, line, row, false) > 0) {
        m_series.Sent();
        m_series.AllSent();
        // The answer may already have been handled while the send waited.
        if (m_batchBroken || m_series.SucceededCount() + m_series.FailedCount() >= m_series.Parts())
            EndBatch();
        return;
    }
    // Ends the series, so that a late answer is not counted against it.
    m_series.Abandon();
    Box(fund ? "撤消开放式基金委托请求提交失败!" : subscription ? "撤消认购单请求提交失败!" : "撤单请求提交失败!", 16);
    formkit::SetFormIdle(1);
    LeaveWait();
    EnableButtons(true);
    m_list->HighlightRow(row);
}

void CWTQueryDlg::RunBatch(const Action& a)
{
    // A double click replaces the user's ticks with a tick on the clicked row, and from there on
    // it runs like any batch.
    if (m_doubleClick) {
        const int row = m_list->GetSelectedRow();
        for (int r = 0; r < m_list->GetItemCount(); ++r)
            m_list->SetCellCheck(r, 0, r == row ? 1 : 0);
        m_doubleClick = false;
    }
    // Decides whether each row is asked about. One ticked row gets its own question whatever the
    // setting is. Three rows with cdts at 0 get one question for all; with cdts set, each row is
    // asked about as well.
    bool ask = g_tradeSettings.cdts != 0;
    const int ticked = m_list->CountCheckedRows();
    if (ticked == 0) {
        Box(a.noTicked, 64, a.caption);
        m_list->update();
        formkit::SetFormIdle(1);
        return;
    }
    if (ticked == 1) {
        ask = true;
    } else {
        const bool etf = m_function == 3016;
        const int r = ShowTradeMessageBox(a.confirmAll, a.caption, etf ? 0 : 1, etf ? 64 : 32, 0);
        if (!etf && r != IDOK) {
            m_list->update();
            formkit::SetFormIdle(1);
            return;
        }
    }
    EnterWait();
    m_cancelAnswerTag = a.answerTag;
    // Begun before the first send, since answers can arrive while the loop is still sending and
    // must find a running series.
    m_series.Begin(ticked);
    // Counts the ticked rows the loop came to. With five ticked and the link gone after two, the
    // loop below marks the other three as skipped.
    int seen = 0;
    m_batchBroken = false;
    // The loop stops when the link is gone.
    for (int r = 0; r < m_list->GetItemCount() && g_linkState.request && !m_batchBroken; ++r) {
        if (m_list->GetCellCheck(r, 0) != 1)
            continue;
        ++seen;
        if (ask) {
            char text[160];
            std::snprintf(text, sizeof(text), a.confirmRow, r + 1);
            if (Ask(text, "交易确认") != IDOK) {
                m_series.Skipped();
                continue;
            }
        }
        COrdicom line(&g_wtDict);
        if (!OpenRowLine(r, line)) {
            m_series.Skipped();
            continue;
        }
        if (SendAction(a, line, r, true) > 0) {
            m_rowBeingProcessed = r;
            m_series.Sent();
        } else {
            // Refused before it left: counted apart from what was sent.
            m_list->HighlightRow(r);
            m_series.NotSent();
        }
    }
    // Rows the loop never reached (the link went) are not part of it.
    while (seen < ticked) {
        m_series.Skipped();
        ++seen;
    }
    m_series.AllSent();
    if (m_series.SentCount() > 0) {
        // If all the answers are already in, no later one will end the batch, so it is ended here.
        // Otherwise OnCancelAnswer does it when the last answer arrives.
        if (m_batchBroken || m_series.SucceededCount() + m_series.FailedCount() >= m_series.Parts())
            EndBatch();
        return;
    }
    // Nothing went out.
    m_series.Abandon();
    LeaveWait();
    EnableButtons(true);
    if (m_series.FailedCount() == 0)
        Box(a.noneSent, 64, a.caption);
    formkit::SetFormIdle(1);
}

void CWTQueryDlg::OnCancelAnswer(const formkit::FormReply& r)
{
    bool ok = false;
    if (r.HasPayload() && !r.GatewayError()) {
        // Cancel replies do not follow the rule of request plus one, so the structure is looked up
        // by the answer's tag. The row values are tag and structure.
        static const TagValue kAnswers[] = {{806, 201}, {819, 301}, {826, 2103}, {881, 3007}};
        const int structure = ValueOfTag(kAnswers, r.header.answerTag);
        COrdicom rows(&g_wtDict);
        if (r.Open(rows, structure)) {
            if (rows.GetReturnNo() != 0)
                m_lastReason = formkit::RefusalReason(rows);
            else
                ok = true;
            if (ok && g_brokerSettings.QSUID == 7 && r.header.answerTag == 819 && rows.MoveToLine(1) == 0) {
                // Both quantities whole (not packed into 16 bits each).
                const std::string text = QueryFormat("中签数量: %d\r\n放弃数量: %d",
                                                     std::atoi(QueryField(rows, 172).c_str()),
                                                     std::atoi(QueryField(rows, 200).c_str()));
                // Shown after this handler has returned, so an open box does not hold up releasing
                // the slot and counting the answer. The text is captured by value, as the local
                // one is gone by then.
                QTimer::singleShot(0, this, [text] { ShowTradeMessageBox(text.c_str(), "提示", 0, 64, 0); });
            }
        }
    } else if (r.HasPayload()) {
        m_lastReason = GetGatewayErrorText(r.GatewayError());
    }
    ReleaseRequestSlot();
    // An answer that comes after the series has ended still had to release its slot, but it no
    // longer marks a row or changes a count.
    if (!m_series.Running())
        return;
    if (ok) {
        m_list->ShadeRow(m_rowBeingProcessed);
        m_series.Succeeded();
    } else {
        m_list->HighlightRow(m_rowBeingProcessed);
        m_series.Failed();
    }
    m_list->RedrawRow(m_rowBeingProcessed);
    // While RunBatch is still sending, the batch is not ended here; RunBatch makes the same check
    // itself after its last row.
    if (m_series.AllSentFlag() && m_series.SucceededCount() + m_series.FailedCount() >= m_series.Parts())
        EndBatch();
}

void CWTQueryDlg::EndBatch()
{
    // The counts are taken before the series is given up below.
    const int sent = m_series.SentCount();
    const int succeeded = m_series.SucceededCount();
    // Includes requests that got no answer at all: with five sent, three accepted and one refused,
    // this is 2.
    const int failedAnswers = sent - succeeded;
    m_series.Abandon();
    LeaveWait();
    formkit::SetFormIdle(1);
    const char* format = "撤单完成,总撤单次数%d,成功次数%d";
    switch (m_cancelAnswerTag) {
    case 819: format = "放弃中签完成,总次数%d,成功次数%d"; break;
    case 881: format = "撤消ETF认购单完成,总撤单次数%d,成功次数%d"; break;
    case 826: format = "撤消开放式基金委托完成,总次数%d,成功次数%d"; break;
    default: break;
    }
    std::string text = QueryFormat(format, sent, succeeded);
    // Each refusal overwrites the reason, so the message gives the last one received.
    if (failedAnswers > 0 && !m_lastReason.empty()) {
        text += g_brokerSettings.QSUID == 5 ? ",\r\n\r\n" : "\r\n\r\n证券系统返回的原因:";
        text += m_lastReason;
    }
    text += "\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)";
    if (Ask(text, "提示") == IDOK) {
        // The same handover as in OnRefreshButton; StartQuery needs both flags set this way.
        formkit::SetFormIdle(0);
        formkit::Shell().listFillBlocked = 1;
        StartQuery();
    } else {
        m_list->update();
        EnableButtons(true);
    }
    // The funds are asked for again whether or not the user chose to refresh the list.
    if (g_brokerSettings.LESSPRESSURE && !g_wtSession.customerAccount.empty() &&
        g_wtSession.customerAccount[0] == 'Y' && g_linkState.request) {
        // Answer 916 is read outside this form.
        const ShareholderEntry* e = QueryDefaultEntry();
        if (e)
            g_linkState.request->SendQueryFunds(GetSafeHwnd(), e->market, formkit::EntryCodeText(*e).c_str(),
                                                GetCurrencyOfMarketType(e->market), short(m_slot), 0, 1, 1);
    }
}

void CWTQueryDlg::TickAll(int state)
{
    // Keeps a second call out while the loop is changing ticks. Being static, the guard is shared
    // by all forms of this class.
    static bool ticking = false;
    if (!formkit::FormIdle() || ticking)
        return;
    const int rows = m_list->GetItemCount();
    // Returns early when each row already has the wanted state.
    if (rows == 0 || (state ? m_list->CountCheckedRows() : m_list->CountUncheckedRows()) == rows)
        return;
    ticking = true;
    for (int r = 0; r < rows; ++r)
        m_list->SetCellCheck(r, 0, state);
    m_list->update();
    ticking = false;
}

// ---- keys, edits, layout ----

void CWTQueryDlg::OnCodeEdited()
{
    const std::string code = m_code->text().toStdString();
    if (code == m_lastCode)
        return;
    // Stored before the query starts, so the same code does not start it a second time.
    m_lastCode = code;
    // The sixth digit starts the query (the batch number follows for 3016).
    if (code.size() == 6 && m_function != 3016)
        OnRefreshButton();
}

void CWTQueryDlg::OnCodeFocusLost()
{
    std::string code = m_code->text().toStdString();
    // May rewrite the code in place, which is why the local copy and not the control's text is
    // used below.
    const formkit::TypedCode typed = formkit::TakeTypedCode(code);
    if (typed == formkit::TypedCode::Unknown) {
        FocusItem(IDC_CODE, true);
    } else if (typed == formkit::TypedCode::Expanded) {
        m_lastCode = code; // an expansion is no typed sixth digit
        m_code->setText(QString::fromLatin1(code.c_str()));
    }
}

bool CWTQueryDlg::OnFormKey(int controlId, QKeyEvent* event)
{
    // Enter is taken by the form even when no action belongs to the function, so it is not handled
    // any further.
    if (formkit::IsEnterKey(event)) {
        const int F = m_function, W = m_request;
        if (QueryIsAny(F, {1100, 3012, 3014, 3016}) || QueryIsAny(W, {1102, 1114, 1126, 2108, 2136})) {
            // With a cost being typed, Enter moves the focus to the list. The edit thereby loses
            // it, and the event filter commits the value.
            if (!ItemShown(IDC_CELL_EDIT))
                OnActionButton();
            else if (W == 1114)
                m_list->setFocus();
        }
        if (F == 1116)
            OnRefreshButton();
        return true;
    }
    (void)controlId;
    return false;
}

bool CWTQueryDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Put off until the list has finished with the click, because the action can open message
    // boxes.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick && InputReady())
        QTimer::singleShot(0, this, [this] { OnListDoubleClick(); });
    if (watched == m_code && event->type() == QEvent::FocusOut)
        OnCodeFocusLost();
    // A row of -1 means no cell is open, so an edit that is merely closing is not committed.
    if (watched == m_cellEdit && event->type() == QEvent::FocusOut && m_editRow >= 0)
        QTimer::singleShot(0, this, [this] { CommitCellEdit(); });
    // The events are watched and passed on, not swallowed.
    return FormBase::eventFilter(watched, event);
}

void CWTQueryDlg::OnFormSize(int width, int height)
{
    // A size event can come before the controls have been made.
    if (!m_list)
        return;
    // The button row stands at the bottom, and the list fills what is left. At height 560, bottom
    // is 528, and a list starting at 38 is 485 high.
    const int buttonH = 26, bottom = height - buttonH - 6;
    const bool currencyLines = m_function == 3010;
    int top = 38;
    if (currencyLines) {
        // Three lines, 22 apart, stand at 8, 30 and 52. That leaves y at 74, and the list starts
        // at 78.
        int y = 8;
        for (auto ids : {std::pair {IDC_RMB_LABEL, IDC_RMB}, {IDC_USD_LABEL, IDC_USD}, {IDC_HKD_LABEL, IDC_HKD}}) {
            item(ids.first)->move(8, y);
            // The six figures of a line take the form's width.
            item(ids.second)->setGeometry(70, y, std::max(width - 78, 200), 20);
            y += 22;
        }
        top = y + 4;
    } else if (!ItemShown(IDC_START) && !ItemShown(IDC_END) && !ItemShown(IDC_CODE)) {
        // Without an input row the list moves up into its space.
        top = 4;
    }
    m_list->setGeometry(0, top, width, std::max(bottom - 5 - top, 40));
    item(IDC_STATUS)->setGeometry(8, bottom + 4, 150, 20);
    auto place = [&](int id, double fraction) {
        // Centres the button on a fraction of the width: at width 800 and fraction 0.5, a button
        // 84 wide starts at 358.
        if (QWidget* w = item(id))
            w->move(int(width * fraction) - w->width() / 2, bottom);
    };
    const bool action = ItemShown(IDC_ACTION);
    if (m_checkMode) {
        place(IDC_TICK_ALL, 0.3);
        place(IDC_UNTICK_ALL, 0.42);
        place(IDC_REFRESH, 0.6);
        place(IDC_ACTION, 0.75);
        place(IDC_OUTPUT, 0.9);
    } else if (!action) {
        place(IDC_REFRESH, 0.5);
        place(IDC_OUTPUT, 0.75);
    } else if (g_brokerSettings.QSUID == 4 && m_request == 1114) {
        place(IDC_REFRESH, 0.25);
        place(IDC_ACTION, 0.5);
        place(IDC_COST, 0.75);
        place(IDC_OUTPUT, 0.9);
    } else {
        place(IDC_REFRESH, 1.0 / 3);
        place(IDC_ACTION, 0.55);
        place(IDC_OUTPUT, 0.8);
    }
}

// ---- messages ----

void CWTQueryDlg::OnStart()
{
    // While another request is running the start is dropped, not queued.
    if (formkit::FormIdle()) {
        formkit::SetFormIdle(0);
        formkit::Shell().listFillBlocked = 1;
        StartQuery();
    }
}

LRESULT CWTQueryDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgActivate:
    case formkit::kMsgListFocus: m_list->setFocus(); return 0;
    // Empties the screen but leaves the received parts alone, so a later fill can list them again.
    case formkit::kMsgResetList:
        SetItemText(IDC_STATUS, "");
        m_list->setUpdatesEnabled(false);
        m_list->DeleteAllRows();
        m_list->setUpdatesEnabled(true);
        return 0;
    case formkit::kMsgColours:
        formkit::ApplyListColours(m_list);
        update();
        return 0;
    case formkit::kMsgExport:
    case 0x506: PostMessage(m_list->GetSafeHwnd(), WM_COMMAND, ID_LIST_OUTPUT, 0); return 0;
    // The market travels in an unsigned parameter. The signed cast brings back -1, which stands
    // for all markets.
    case formkit::kMsgMarketFilter: return FillList(int(intptr_t(wParam)), int(lParam));
    case WM_WT_CHECKTOGGLED: return 0;
    case WM_WT_CLICKCOLUMN: OpenCellEdit(int(wParam), int(lParam)); return 0;
    case formkit::kMsgRevalue: Revalue(); return 0;
    case WM_WT_CONDITIONSUMMARY: OpenSummary(wParam != 0); return 0;
    case WM_TIMER: OnTimer(UINT_PTR(wParam)); return 0;
    default: return FormBase::OnMessage(message, wParam, lParam);
    }
}

// Has to run before the dispatcher is asked to open a form of this class.
void RegisterQueryForm()
{
    dispatch::RegisterForm<CWTQueryDlg>(dispatch::FormClass::WTQueryDlg);
}
