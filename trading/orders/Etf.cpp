/*
 * Serves one order form for several kinds of business: ETF and fund subscription or redemption,
 * stock and cash subscription, offer acceptance and release, and dividend modes. m_functionId and
 * m_mode together choose captions, layout and requests, so both have to be set before
 * OnInitialUpdate arranges the form once. A six-character code starts a lookup that locks the
 * entry, settles the shareholder and asks for quote and limits; the answer handlers fill the
 * fields and unlock it. OnSubmit checks the fields, asks for confirmation and sends the order,
 * whose answer arrives in OnOrderAnswer. Lists arrive in pages, and m_queryFunction records which
 * query the next page belongs to.
 */
#include "trading/orders/Etf.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "outside/ordicom/Ordicom.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/HoldingsRefresh.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/formkit/UpDown.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/OrderLog.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/settings/PersonalSettings.h"

using formkit::DictList;
using formkit::FormReply;

namespace {

constexpr COLORREF kEtfTitleRed = RGB(255, 0, 0);
constexpr COLORREF kEtfRowBlue = RGB(0, 0, 255);
constexpr int kEtfEntryX = 16, kEtfValueX = 100;

const formkit::QuotePanelIds& EtfQuoteIds()
{
    return formkit::OrderQuoteIds(formkit::QuoteLayout::Fund);
}

bool EtfFundId(int id) { return id == 3067 || id == 3068; }
bool EtfOfferId(int id) { return id == 3075 || id == 3076; }
// For these ids the shareholder box lists every market that has a row format; the other ids list
// market 1 only.
bool EtfAllMarkets(int id) { return EtfFundId(id) || EtfOfferId(id); }
bool EtfPlainEtfId(int id) { return id == 3048 || id == 3049 || id == 3050 || id == 3054; }

// A code refused here does not decide the market in SelectHolderInCombo, which then uses the
// market its caller passes.
bool EtfUsableCode(const std::string& code)
{
    return (code.size() == 4 || code.size() == 6) && code != "000000" && code != "000003" && code != "0003";
}

// The repo markets' default shareholders are not the fund forms'.
int EtfDefaultKind(int marketType)
{
    // -1 means no default kind, and FillHolderCombo then looks for no preferred shareholder.
    return marketType == 16 || marketType == 17 ? -1 : formkit::DefaultKindOfMarket(marketType);
}

const char* EtfSeparator()
{
    return formkit::BrokerJoint(",证券系统返回的原因:\r\n", ",");
}

} // namespace

// Registers answer handlers and settings first and builds the controls last. Both DictLists start
// without a list control and are made anew once BuildControls has created m_list.
CEtf::CEtf()
    : formkit::OrderForm(IDD, EtfQuoteIds(), 3048), m_pages(nullptr, 1115), m_saved(nullptr, 1161)
{
    Answers<CEtf>({{803, &CEtf::OnMaxAnswer}, {804, &CEtf::OnOrderAnswer}, {805, &CEtf::OnListAnswer},
                   {808, &CEtf::OnQuoteAnswer}, {879, &CEtf::OnOrderAnswer}, {880, &CEtf::OnEtfInfoAnswer},
                   {911, &CEtf::OnOrderAnswer}, {912, &CEtf::OnOrderAnswer}, {913, &CEtf::OnDividendModes},
                   {914, &CEtf::OnDividendSet}});
    Setting(FormSetting::FunctionId, [this](int id) { TakeFunctionId(id); });
    // The range 0 to 6 matches the seven rows of the caption table in OnInitialUpdate, which
    // m_mode indexes.
    for (FormSetting mode : {FormSetting::Slot, FormSetting::Mode})
        Setting(mode, [this](int value) { m_mode = std::clamp(value, 0, 6); });
    // Accepted only before the first show, because ApplyLayout decides once whether the list is
    // built or hidden.
    Setting(FormSetting::SellSide, [this](int sell) {
        if (!m_initialised)
            m_listFlag = sell && !m_releaseMode ? 1 : 0;
    });
    OnCall(FormCall::ClearEntry, [this](int keepCode, int focus) { return ClearEntry(keepCode, focus), 1; });
    OnCall({FormCall::ActivateForm}, [this] { ActivateForm(); });
    OnCall({FormCall::FillHolderCombo}, [this] { FillHolderCombo(); });
    OnCall({FormCall::QueryHoldings}, [this] { QueryHoldings(); });
    BuildControls();
    m_pages = DictList(m_list, 1115);
    m_saved = DictList(m_list, 1161);
    // Gives the releasable shares a part list of their own, so that a holdings query, which frees
    // the common one, does not remove them.
    m_saved.SetParts(&m_savedPage);
    SetFormTag(m_functionId);
}

CEtf::~CEtf()
{
    // m_savedPage belongs to this form, so its reply parts are freed here.
    FreeReplyParts(m_savedPage);
    ForgetForm(GetSafeHwnd());
}

// Places the controls of all kinds at the positions of the stock subscription, the fullest one;
// ApplyLayout later hides and moves what a kind does not use.
void CEtf::BuildControls()
{
    const int lx = kEtfEntryX, vx = kEtfValueX;
    PlaceLabel(0, u"股東代碼:", lx, 36, 82);
    m_holderCombo = Place(IDC_HOLDER, new QComboBox, vx, 36, 170, 22);
    PlaceLabel(IDC_CODE_LABEL, u"ETF代碼:", lx, 63, 82);
    m_code = PlaceEdit(IDC_CODE, vx, 63, 120, 6, "[0-9]*");
    PlaceLabel(IDC_NAME_LABEL, u"ETF名稱:", lx, 90, 82);
    PlaceValue(IDC_NAME, vx, 90, 170);
    PlaceLabel(IDC_AVAILABLE_LABEL, u"可用資金:", lx, 117, 82);
    PlaceValue(IDC_AVAILABLE, vx, 117, 120);
    PlaceLabel(IDC_AVAILABLE_UNIT, u"元", vx + 124, 117, 30);
    // Shares its place with the available amount and stays hidden until ApplyLayout shows it for
    // mode 6.
    m_dividend = Place(IDC_DIVIDEND, new QComboBox, vx, 117, 170, 22);
    m_dividend->hide();
    PlaceLabel(IDC_PART_LABEL, u"成分股代碼:", lx, 144, 82);
    m_part = PlaceEdit(IDC_PART, vx, 144, 120, 6, "[0-9]*");
    PlaceLabel(IDC_PART_NAME_LABEL, u"成份股名稱:", lx, 171, 82);
    PlaceValue(IDC_PART_NAME, vx, 171, 170);
    m_price = PlaceEdit(IDC_PRICE, vx, 198, 104, 9, "[0-9.]*");
    auto* priceSpin = Place(IDC_PRICE_SPIN, new CUpDown, vx + 104, 198, 16, 22);
    PlaceLabel(IDC_PRICE_UNIT, u"元", vx + 124, 198, 30);
    PlaceLabel(IDC_LIMIT_LABEL, u"申購上限:", lx, 225, 82);
    PlaceValue(IDC_LIMIT, vx, 225, 120);
    PlaceLabel(IDC_LIMIT_UNIT, u"份", vx + 124, 225, 30);
    PlaceLabel(IDC_QUANTITY_LABEL, u"申購份額:", lx, 252, 82);
    m_quantity = PlaceEdit(IDC_QUANTITY, vx, 252, 104, 9, "[0-9]*");
    auto* spin = Place(IDC_QUANTITY_SPIN, new CUpDown, vx + 104, 252, 16, 22);
    spin->SetHandler([this](int d) { StepQuantity(d); });
    PlaceLabel(IDC_QUANTITY_UNIT, u"份", vx + 124, 252, 30);
    auto* submit = Place(IDC_SUBMIT, new CDlgButton, vx, 282, 100, 26);
    submit->setText(QString::fromUtf16(u"下 單"));
    formkit::PlaceQuotePanel(*this, EtfQuoteIds(), IDC_DASH_1, IDC_DASH_2, true);
    formkit::PlaceBondBox(*this, EtfQuoteIds(), 308, 330);
    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 390, 780, 200);
    ServeList(m_list);
    m_overlay = PlaceOverlay(580, 340);
    // The viewport receives the mouse events of the rows, so the filter that detects double clicks
    // sits there and not on the list itself.
    m_list->viewport()->installEventFilter(this);
    for (QLineEdit* e : {m_code, m_part, m_quantity, m_price})
        e->installEventFilter(this);
    SetReportList(m_list);
    (void)priceSpin;

    connect(m_code, &QLineEdit::textEdited, this, [this] { OnCodeEdited(); });
    connect(m_part, &QLineEdit::textEdited, this, [this] { OnPartEdited(); });
    connect(m_quantity, &QLineEdit::textEdited, this, [this] { OnQuantityEdited(); });
    connect(submit, &QPushButton::clicked, this, [this] { OnSubmit(); });
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so filling or
    // selecting from code starts no query here. The item data is the index into the shareholder
    // table.
    connect(m_holderCombo, qOverload<int>(&QComboBox::activated), this, [this](int) {
        RestartIdleTimer();
        const int entry = m_holderCombo->currentData().toInt();
        formkit::Shell().rememberedEntry = entry;
        if (m_functionId == 3076)
            QueryList();
    });
}

// ---- dispatcher ----

const char* CEtf::Title() const
{
    // Tested before the id, because in release mode m_functionId has been changed to 3075 and
    // would give the acceptance title.
    if (m_releaseMode)
        return "要 约 解 除";
    switch (m_functionId) {
    case 3048: return "E T F 申 购";
    case 3049: return "E T F 赎 回";
    case 3054: return "股 票 认 购";
    case 3050: return "现 金 认 购";
    case 3067: return "基 金 申 购";
    case 3068: return "基 金 赎 回";
    case 3075: return "要 约 申 报";
    case 3076: return "要 约 解 除";
    case 3077: return "基 金 分 红 查 询 设 置";
    default: return "";
    }
}

// A positive dy moves upwards, and an id without a control is ignored.
void CEtf::MoveUp(int id, int dy)
{
    if (QWidget* w = item(id))
        w->move(w->x(), w->y() - dy);
}

void CEtf::TakeFunctionId(int id)
{
    m_functionId = id;
    m_releaseMode = 0;
    // The release runs inside the acceptance view for this broker.
    if (g_brokerSettings.GTUID == 5 && id == 3076) {
        // From here on the id says acceptance and only m_releaseMode tells the two apart, so a
        // test for a release has to look at both.
        m_functionId = 3075;
        m_releaseMode = 1;
        m_listFlag = 0;
    }
    SetFormTag(m_functionId);
    // Before the first show the labels are left alone; OnInitialUpdate applies them after the
    // captions of the mode.
    if (m_initialised)
        ApplyLabels();
    update();
}

void CEtf::OnInitialUpdate()
{
    // The layout moves controls relative to where they stand, so a second run would shift them
    // again.
    if (!FirstShown())
        return;
    formkit::SyncDefaultShareholders();
    ClearEntry(0, 1);
    // The same switch as in TakeFunctionId, for an id that is still 3076 when the form is first
    // shown. It has to come before the captions and the layout, which read the id.
    if (g_brokerSettings.GTUID == 5 && m_functionId == 3076) {
        m_functionId = 3075;
        m_releaseMode = 1;
        m_listFlag = 0;
        SetFormTag(m_functionId);
    }
    // The captions each kind of the form shows in place of the subscription's;
    // none where the kind keeps it.
    struct Captions {
        const char *limit, *quantity, *limitUnit, *available, *availableUnit, *quantityUnit, *submit;
    };
    // Indexed by m_mode: 0 subscription, 1 redemption, 2 subscription with stock, 3 with cash, 4
    // offer acceptance, 5 offer release, 6 dividend mode.
    static constexpr Captions kCaptions[] = {
        {nullptr, "申购份额:", "份", nullptr, nullptr, "份", nullptr},
        {"赎回上限:", "赎回份额:", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"成份股可用:", "认购数量:", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"认购上限:", "认购份额:", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"申报上限:", "预受数量:", nullptr, "可用股数:", "股", nullptr, "确 定"},
        {"解除上限:", "解除数量:", "股", "可用股数:", "股", "股", "确 定"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "确 定"},
    };
    if (m_mode >= 0 && m_mode < int(std::size(kCaptions))) {
        Captions c = kCaptions[m_mode];
        // A fund subscription is entered as an amount of money, not as a number of shares, so
        // caption and units change.
        if (m_mode == 0 && m_functionId == 3067) {
            c.quantity = "申购金额:";
            c.quantityUnit = c.limitUnit = "元";
        }
        const std::pair<int, const char*> texts[] = {
            {IDC_LIMIT_LABEL, c.limit},           {IDC_QUANTITY_LABEL, c.quantity}, {IDC_LIMIT_UNIT, c.limitUnit},
            {IDC_AVAILABLE_LABEL, c.available},   {IDC_AVAILABLE_UNIT, c.availableUnit},
            {IDC_QUANTITY_UNIT, c.quantityUnit},  {IDC_SUBMIT, c.submit}};
        for (const auto& [id, text] : texts)
            if (text)
                SetItemText(id, text);
    }
    if (m_mode == 4)
        ShowItem(IDC_LIMIT_UNIT, false);
    // The list each kind asks: the holdings, or the releasable shares.
    if (m_mode == 2 || m_mode == 4 || (m_mode == 1 && m_functionId == 3068))
        m_listFunction = 1114;
    else if (m_mode == 5 || m_mode == 6)
        m_listFunction = 1160;
    // Starts out equal to the list's own function; it differs only while a holdings query runs for
    // a form whose list asks something else.
    m_queryFunction = m_listFunction;
    // Needs m_mode, m_listFunction and the final function id, so it must follow the steps above.
    ApplyLayout();
    // A release takes its code from a row of the list, not from typing.
    m_code->setReadOnly(m_functionId == 3076);
    const formkit::QuotePanelIds& q = EtfQuoteIds();
    HideQuoteBars(q, IDC_DASH_1, IDC_DASH_2);
    ShowItem(q.summaryBox, false);
    ShowItem(q.summaryText, false);
    SetPriceMode(1);
    // Comes after the captions of the mode, because the wording for the function id has the last
    // word.
    ApplyLabels();
    FillHolderCombo();
    ResetCaption();
    RestartIdleTimer();
}

// Turns the common arrangement into that of the current kind. The order matters: rows are hidden
// and moved first, then the offer fields are placed, and the list goes below the result.
void CEtf::ApplyLayout()
{
    if (m_listFlag) {
        formkit::SetUpFormList(m_list, GetSafeHwnd(), "");
        // One column set, the list function's answer's: both lists share
        // the control, and a second build would replace the first one's
        // columns (the holdings of 3054 and 3068 then showed no cell).
        m_pages.SetStructure(m_listFunction + 1);
        if (m_listFunction == 1160)
            m_saved.BuildColumns();
        else
            m_pages.BuildColumns();
    } else {
        EnableItem(IDC_LIST, false);
        ShowItem(IDC_LIST, false);
    }
    // No kind of this form lets the user enter a price, so the price row is switched off for all
    // of them.
    for (int id : {int(IDC_PRICE), int(IDC_PRICE_UNIT), int(IDC_PRICE_SPIN)}) {
        EnableItem(id, false);
        ShowItem(id, false);
    }
    // Only mode 2 uses the component stock fields; acceptance keeps the edit box alone and reuses
    // it for a second code.
    if (m_mode != 2) {
        const bool keepPart = m_functionId == 3075;
        for (int id : {int(IDC_PART), int(IDC_PART_LABEL), int(IDC_PART_NAME_LABEL), int(IDC_PART_NAME)}) {
            if (id == IDC_PART && keepPart)
                continue;
            EnableItem(id, false);
            ShowItem(id, false);
        }
        // The distance between the rows closes the gap the hidden fields leave: 225 - 144 = 81, so
        // the quantity goes from 252 to 171.
        const int dy = item(IDC_LIMIT_LABEL)->y() - item(IDC_PART_LABEL)->y();
        for (int id : {int(IDC_LIMIT_LABEL), int(IDC_LIMIT), int(IDC_LIMIT_UNIT), int(IDC_QUANTITY_LABEL),
                       int(IDC_QUANTITY), int(IDC_QUANTITY_SPIN), int(IDC_QUANTITY_UNIT), int(IDC_SUBMIT)})
            MoveUp(id, dy);
        if (m_mode == 6) {
            for (int id : {int(IDC_LIMIT_LABEL), int(IDC_LIMIT), int(IDC_LIMIT_UNIT), int(IDC_AVAILABLE),
                           int(IDC_AVAILABLE_UNIT), int(IDC_QUANTITY_LABEL), int(IDC_QUANTITY),
                           int(IDC_QUANTITY_UNIT), int(IDC_QUANTITY_SPIN)}) {
                EnableItem(id, false);
                ShowItem(id, false);
            }
            // Shown but disabled, as there is nothing to choose until OnDividendModes has filled
            // it.
            ShowItem(IDC_DIVIDEND, true);
            EnableItem(IDC_DIVIDEND, false);
            SetItemText(IDC_AVAILABLE_LABEL, "分红方式:");
            QWidget* submit = item(IDC_SUBMIT);
            submit->move(submit->x(), item(IDC_PRICE)->y() + 5);
        }
    }
    if (m_functionId == 3075) {
        QWidget* limit = item(IDC_LIMIT);
        // Puts the second code into the place of the limit. This has to follow the move above, or
        // the box would land on the old row.
        m_part->setGeometry(limit->geometry());
        ShowItem(IDC_LIMIT, false);
        ShowItem(IDC_PART, true);
        EnableItem(IDC_PART, true);
        SetItemText(IDC_LIMIT_LABEL, "收购人代码:");
        if (g_brokerSettings.GTUID == 5) {
            SetItemText(IDC_LIMIT_LABEL, "要约代码:");
            for (int id : {int(IDC_AVAILABLE), int(IDC_AVAILABLE_LABEL), int(IDC_AVAILABLE_UNIT)})
                ShowItem(id, false);
            // With the available amount hidden, the rows below it move up by one more row.
            const int dy = item(IDC_AVAILABLE)->height() + 3;
            for (int id : {int(IDC_LIMIT_LABEL), int(IDC_PART), int(IDC_QUANTITY), int(IDC_QUANTITY_UNIT),
                           int(IDC_QUANTITY_LABEL), int(IDC_QUANTITY_SPIN), int(IDC_SUBMIT)})
                MoveUp(id, dy);
        }
    }
    if (m_listFlag) {
        // Takes the lower edge of the quote panel's bond box or the submit button, whichever is
        // further down, so the list covers neither.
        const int below = std::max(item(EtfQuoteIds().bondBox)->geometry().bottom(),
                                   item(IDC_SUBMIT)->geometry().bottom()) + 2;
        m_list->setGeometry(0, below, m_list->width(), m_list->height());
    }
}

// Labels that follow the current function id.
void CEtf::ApplyLabels()
{
    // Offers use the wording for securities whatever the LOF setting says, so they are settled
    // before it is tested.
    if (EtfOfferId(m_functionId) || m_releaseMode) {
        SetItemText(IDC_CODE_LABEL, "证券代码:");
        SetItemText(IDC_NAME_LABEL, "证券名称:");
        SetItemText(IDC_QUANTITY_UNIT, "股");
        SetItemText(IDC_LIMIT_UNIT, "股");
        return;
    }
    // Without the LOF setting the captions set up at the start remain.
    if (!g_brokerSettings.LOF)
        return;
    const bool fund = EtfFundId(m_functionId) || m_functionId == 3077;
    SetItemText(IDC_CODE_LABEL, fund ? "基金代码:" : "ETF代码:");
    SetItemText(IDC_NAME_LABEL, fund ? "基金名称:" : "ETF名称:");
    if (m_functionId == 3067) {
        SetItemText(IDC_QUANTITY_LABEL, "申购金额:");
        SetItemText(IDC_QUANTITY_UNIT, "元");
        SetItemText(IDC_LIMIT_UNIT, "元");
    } else if (m_mode == 0) {
        SetItemText(IDC_QUANTITY_LABEL, "申购份额:");
        SetItemText(IDC_QUANTITY_UNIT, "份");
        SetItemText(IDC_LIMIT_UNIT, "");
    }
}

void CEtf::OnFormSize(int width, int height)
{
    if (!m_listFlag)
        return;
    // The first size message is let pass, which leaves the list as ApplyLayout placed it; later
    // ones stretch it to the form.
    if (m_firstSize) {
        m_firstSize = false;
        return;
    }
    // One pixel stays free at the bottom and the list keeps at least 40: height 600 with its top
    // at 392 gives 207.
    m_list->setGeometry(m_list->x(), m_list->y(), width, std::max(height - m_list->y() - 1, 40));
}

// ---- entry ----

std::string CEtf::Code() const
{
    return wtshell::TrimWhite(ItemText(IDC_CODE));
}

// Reads the copy in m_holder and not the box, so TakeSelectedHolder has to run first after a
// change of selection.
std::string CEtf::HolderCode() const
{
    return formkit::EntryCodeText(m_holder);
}

// Besides opening or closing the input, this state holds back the quote timer, see OnTimer.
void CEtf::SetReadyState(int ready)
{
    SetInputReady(ready != 0);
}

void CEtf::EnableSubmit(int enable)
{
    EnableItem(IDC_SUBMIT, enable != 0);
}

// Clears the fields and the busy mark. A keepCode of 1 leaves the typed code in place, and a
// focusCode of 1 moves the focus to it.
void CEtf::ClearEntry(int keepCode, int focusCode)
{
    m_busy = false;
    // Forgetting the last code lets the same code be looked up again; StartLookup would otherwise
    // only move the focus.
    m_lastCode.clear();
    for (int id : {int(IDC_LIMIT), int(IDC_PART), int(IDC_PART_NAME), int(IDC_NAME), int(IDC_PRICE),
                   int(IDC_QUANTITY), int(IDC_AVAILABLE)})
        SetItemText(id, {});
    m_nameReceived.clear();
    if (keepCode != 1)
        SetItemText(IDC_CODE, {});
    // The remembered texts follow the fields, so the next keystroke is compared with what is
    // really shown.
    m_lastCodeText = ItemText(IDC_CODE);
    m_lastPartText.clear();
    m_lastQuantityText.clear();
    SetPriceMode(1);
    ClearQuote();
    if (focusCode == 1)
        FocusItem(IDC_CODE);
}

// Fills the box with the shareholders this kind may use and selects the default or the remembered
// one. Each item carries its index in the shareholder table, because skipped entries make row and
// index differ.
void CEtf::FillHolderCombo()
{
    m_holderCombo->blockSignals(true);
    m_holderCombo->clear();
    const bool all = EtfAllMarkets(m_functionId) || m_releaseMode;
    const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    const int kind = EtfDefaultKind(g_currentMarketType);
    std::string preferred;
    // The kind is tested first, since -1 must not be used as an index.
    if (kind >= 0 && g_defaultShareholders.slot[kind].present == 1)
        preferred = g_defaultShareholders.slot[kind].code;
    const bool remember = EtfPlainEtfId(m_functionId);
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        const std::string code = formkit::EntryCodeText(e);
        // An entry without a code is taken as the end of the table, not as a gap.
        if (code.empty())
            break;
        // A null format leaves the entry out: for ETF kinds any market other than 1, otherwise the
        // markets HolderRowFormat has no row for.
        const char* format = all ? formkit::HolderRowFormat(e.market) : (e.market == 1 ? "沪A %s" : nullptr);
        if (!format)
            continue;
        char row[96];
        std::snprintf(row, sizeof(row), format, code.c_str());
        m_holderCombo->addItem(wtshell::DisplayText(row), i);
        // The later of the default and the remembered entry wins.
        if ((!preferred.empty() && code == preferred) || (remember && i == formkit::Shell().rememberedEntry))
            chosen = m_holderCombo->count() - 1;
    }
    // With neither default nor remembered entry in the box the first row is taken; an empty box
    // keeps -1.
    if (chosen < 0 && m_holderCombo->count() > 0)
        chosen = 0;
    m_holderCombo->setCurrentIndex(chosen);
    m_holderCombo->blockSignals(false);
    if (chosen >= 0)
        formkit::Shell().rememberedEntry = m_holderCombo->currentData().toInt();
}

// Selects the shareholder that fits the code or the one handed over by another step. Fund and
// offer kinds search the table by market, while the rest look only for the handed code and
// otherwise keep the present choice.
void CEtf::SelectHolderInCombo(int marketType)
{
    dispatch::HandedCode& s = Handed();
    auto selectEntry = [&](int entry) {
        for (int row = 0; row < m_holderCombo->count(); ++row)
            if (m_holderCombo->itemData(row).toInt() == entry) {
                m_holderCombo->setCurrentIndex(row);
                return true;
            }
        return false;
    };
    const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    if (EtfAllMarkets(m_functionId) || m_releaseMode) {
        std::string code = Code();
        int wanted = -1;
        if (EtfUsableCode(code)) {
            // A four-digit code is written back to the field only if the expansion really gave six
            // digits.
            if (code.size() == 4) {
                code = formkit::ExpandedCode(code);
                if (code.size() == 6)
                    SetItemText(IDC_CODE, code);
            }
            wanted = g_brokerSettings.QSUID == 7 && m_repo ? GetRepoMarketOfCode(code.c_str())
                                                             : GetMarketTypeOfCode(code.c_str());
        }
        // With no usable code, or one without a known market, the caller's market is used.
        if (wanted == -1)
            wanted = marketType;
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i) {
            const ShareholderEntry& e = g_wtSession.shareholders[i];
            if (e.market == wanted && (s.shareholder.empty() || formkit::EntryCodeText(e) == s.shareholder))
                found = i;
        }
        // Falls back to the first row when no entry fits, or when the entry found is not in the
        // box.
        if ((found < 0 || !selectEntry(found)) && m_holderCombo->count() > 0)
            m_holderCombo->setCurrentIndex(0);
        if (m_holderCombo->currentIndex() >= 0)
            formkit::Shell().rememberedEntry = m_holderCombo->currentData().toInt();
    } else {
        if (!s.shareholder.empty()) {
            bool found = false;
            for (int row = 0; row < m_holderCombo->count() && !found; ++row) {
                const int entry = m_holderCombo->itemData(row).toInt();
                if (entry >= 0 && entry < count &&
                    formkit::EntryCodeText(g_wtSession.shareholders[entry]) == s.shareholder) {
                    m_holderCombo->setCurrentIndex(row);
                    found = true;
                }
            }
            if (!found && m_holderCombo->count() > 0)
                m_holderCombo->setCurrentIndex(0);
        }
        if (m_holderCombo->currentIndex() >= 0) {
            const int entry = m_holderCombo->currentData().toInt();
            // In the ETF kinds the choice also becomes the session's current shareholder and
            // market; the branch above only remembers the entry.
            g_wtSession.SetCurrentShareholder(entry);
            if (entry >= 0 && entry < count)
                g_currentMarketType = g_wtSession.shareholders[entry].market;
        }
    }
    // The handed shareholder is used once. Left in place, it would pin later selections to the
    // same account.
    s.shareholder.clear();
}

void CEtf::TakeSelectedHolder()
{
    // Emptied first, so that a missing or invalid selection leaves a blank holder and not the
    // previous one.
    m_holder = ShareholderEntry {};
    if (m_holderCombo->currentIndex() < 0)
        return;
    const int entry = m_holderCombo->currentData().toInt();
    if (entry >= 0 && entry < std::min(g_wtSession.shareholderCount, kMaxShareholders))
        m_holder = g_wtSession.shareholders[entry];
}

void CEtf::ActivateForm()
{
    FocusItem(IDC_CODE);
    // Posted, not sent, so the list query starts after the activation has returned.
    PostMessage(GetSafeHwnd(), formkit::kMsgStart, 0, 0);
}

void CEtf::QueryHoldings()
{
    // The previous holdings are dropped before the new pages arrive, or both would be counted
    // together.
    FreeReplyPartList();
    if (formkit::AskChosenHolderList(GetSafeHwnd(), 1114, 0, 0, m_functionId) > 0) {
        // Tells OnListAnswer to read the next pages as holdings, even when the form's own list
        // asks 1160.
        m_queryFunction = 1114;
    } else {
        // Nothing was asked, so no answer will come to unlock the entry.
        SetReadyState(1);
        EnableSubmit(1);
    }
}

// What both lookups do first; false when no lookup runs (the focus moves
// to next when the code is the one looked up last).
bool CEtf::StartLookup(const std::string& code, int next)
{
    // Only a six-character code is looked up; shorter input sends the focus back to the code.
    if (code.size() != 6) {
        FocusItem(IDC_CODE);
        return false;
    }
    // The code looked up last is not asked again, which also lets callers use the lookup simply to
    // move on to the next field.
    if (code == m_lastCode) {
        FocusItem(next);
        return false;
    }
    TakePriceFormat(code);
    m_exchange = AskExchangeOfCode(code.c_str(), this);
    // An exchange other than 0 or 1 counts as 0, so the bond test and the broadcast below get a
    // valid one.
    if (m_exchange != 0 && m_exchange != 1)
        m_exchange = 0;
    // A negative kind means no bond. Kind 0 switches the panel to net prices, other kinds switch
    // it back, and kind 3 marks a repo, which changes how the shareholder is chosen.
    m_bondKind = GetBondKindOfCode(code, int16_t(m_exchange));
    if (m_bondKind < 0) {
        m_bondKindKnown = 0;
        if (m_netPrice)
            SetPriceMode(1);
        m_repo = 0;
    } else {
        m_bondKindKnown = 1;
        if (m_bondKind == 0) {
            if (!m_netPrice) {
                SetPriceMode(0);
                SetItemText(EtfQuoteIds().fullPrice, {});
                SetItemText(EtfQuoteIds().interest, {});
            }
        } else {
            if (m_netPrice)
                SetPriceMode(1);
            m_repo = m_bondKind == 3 ? 1 : 0;
        }
    }
    m_lastCode = code;
    formkit::BroadcastStock(formkit::StockDigit(m_exchange), code);
    // Locks the entry until the answer arrives. Callers that then fail to send a request have to
    // unlock it themselves.
    SetReadyState(0);
    EnableSubmit(0);
    return true;
}

void CEtf::AskQuoteNow()
{
    // Kept apart from m_holder, so the timed quotes stay with the market of this lookup even when
    // another holder is taken later.
    m_quoteMarket = m_holder.market;
    // Sent and not posted, so the quote refresh is handled before the caller's own query goes out.
    SendMessage(GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
    // The setting is held between 1 second and 1 hour: 5 gives 5000 ms, while 0 gives 1000 ms and
    // not a timer without pause.
    SetTimer(formkit::kQuoteTimer, UINT(std::clamp(g_tradeSettings.quoteSeconds, 1, 3600) * 1000));
}

// The lookup of the ETF kinds. It uses the shareholder selected in the box as it stands, whereas
// LookUpCode may choose another account for the code.
void CEtf::LookUpEtfCode()
{
    const std::string code = Code();
    if (!StartLookup(code, m_mode == 2 ? IDC_PART : IDC_QUANTITY))
        return;
    TakeSelectedHolder();
    // The old name must go at once, because the confirmation text is built from it.
    m_nameReceived.clear();
    SetItemText(IDC_NAME, {});
    AskQuoteNow();
    const int sent = g_linkState.request
                         ? g_linkState.request->SendQueryEtfInfo(
                               GetSafeHwnd(), uint8_t(m_mode), m_holder.market, HolderCode().c_str(), code.c_str(),
                               wtshell::TrimWhite(ItemText(IDC_PART)).c_str(), short(m_functionId))
                         : 0;
    // With no link or a failed send no answer will come, so the lock set by StartLookup is undone
    // here.
    if (sent <= 0) {
        SetReadyState(1);
        EnableSubmit(1);
    }
    FocusItem(m_mode == 2 ? IDC_PART : IDC_QUANTITY);
}

// The lookup of the fund and offer kinds: it finds the fitting account, shows it in the box, takes
// it over and asks for the largest tradable quantity. The letter is passed on to that query.
void CEtf::LookUpCode(int letter)
{
    const std::string code = Code();
    if (!StartLookup(code, m_functionId == 3075 ? IDC_PART : IDC_QUANTITY))
        return;
    TakeSelectedHolder();
    dispatch::HandedCode& s = Handed();
    // For this broker a repo code tries the repo accounts first; the ordinary choice runs only
    // when that does not apply or finds none.
    if (!(g_brokerSettings.QSUID == 7 && m_repo && SelectRepoShareholder(m_holder, code.c_str())))
        SelectShareholderForCode(m_holder, code.c_str(), m_repo);
    // Handed over this way, the account is what SelectHolderInCombo looks for below.
    s.shareholder = HolderCode();
    if (!m_repo) {
        // A holding of the code with something available decides the account.
        std::string other;
        bool own = false;
        // The chosen account stays if it has a nonzero available quantity of the code. Otherwise
        // the last other account with one replaces it, and with none at all the choice is
        // unchanged.
        DictList holdings(nullptr, 1115);
        holdings.ForEachLine([&](const COrdicom& line, int) {
            if (DictList::Field(line, 140) != code || std::atol(DictList::Field(line, 201).c_str()) == 0)
                return true;
            const std::string holder = DictList::Field(line, 123);
            if (holder == s.shareholder) {
                own = true;
                return false;
            }
            other = holder;
            return true;
        });
        if (!own && !other.empty())
            s.shareholder = other;
    }
    // The box is set first and then read back, so the request carries the account the user sees.
    SelectHolderInCombo(1);
    TakeSelectedHolder();
    AskQuoteNow();
    const int sent =
        g_linkState.request
            ? g_linkState.request->SendQueryMaxTradable(GetSafeHwnd(), m_holder.market, HolderCode().c_str(),
                                                        code.c_str(), m_mode, short(m_functionId), 0, uint8_t(letter))
            : 0;
    if (sent <= 0) {
        SetReadyState(1);
        EnableSubmit(1);
    }
    FocusItem(m_functionId == 3075 ? IDC_PART : IDC_QUANTITY);
}

// Largest whole hundred of shares the funds can pay after the fee. Funds 10000, rate 0.003,
// minimum 5 and price 1.25 give a fee of 30, then 9970 / 1.25 = 7976, so 7900.
long CEtf::CashLimit(float funds, float rate, float minimumFee, float price)
{
    // Written as a negated comparison so that a price that is not a number is refused as well.
    if (!(price > 0.0f))
        return 0;
    // The minimum fee counts for small sums: 1000 at 0.003 would be 3, so a minimum of 5 is
    // deducted instead.
    const float fee = std::max(rate * funds, minimumFee);
    const float shares = (funds - fee) / price;
    // The upper bound keeps the conversion to long within 32 bits; beyond it the limit counts as
    // unknown.
    if (!(shares > 0.0f) || !std::isfinite(shares) || shares > 2.0e9f)
        return 0;
    return long(shares) / 100 * 100;
}

// Takes the funds from the field on screen, so that field has to be filled before the call, as
// OnEtfInfoAnswer does.
void CEtf::UpdateCashLimit()
{
    const float price = float(std::atof(m_cashPrice.c_str()));
    if (!(price > 0.0f)) {
        SetItemText(IDC_LIMIT, {});
        return;
    }
    const float funds = float(std::atof(ItemText(IDC_AVAILABLE).c_str()));
    float minimum = 0;
    const float rate = GetDefaultFeeRate(&minimum, Code().c_str(), 1);
    const long limit = CashLimit(funds, rate, minimum, price);
    // A limit of 0 is shown as an empty field, and OnSubmit gives no limit warning for an empty
    // field.
    SetItemText(IDC_LIMIT, limit > 0 ? std::to_string(limit) : std::string());
}

void CEtf::QueryDividendModes()
{
    if (m_holderCombo->currentIndex() < 0) {
        Box("请选择股东代码!", 64);
        FocusItem(IDC_HOLDER);
        m_busy = false;
        return;
    }
    TakeSelectedHolder();
    if (g_linkState.request)
        g_linkState.request->SendQueryListedFundDividendMode(GetSafeHwnd(), 3077, Code().c_str(), m_holder.market,
                                                             HolderCode().c_str());
}

// A text with other characters than digits goes back to the last one.
void CEtf::OnCodeEdited()
{
    if (!TypedFullCode(IDC_CODE, m_code, m_lastCodeText))
        return;
    // Fund and offer kinds ask for the largest quantity, 3077 asks for the dividend modes of the
    // fund, and the remaining ids ask for the ETF data.
    if (EtfFundId(m_functionId))
        LookUpCode(76);
    else if (EtfOfferId(m_functionId))
        LookUpCode(71);
    else if (m_functionId == 3077)
        QueryDividendModes();
    else
        LookUpEtfCode();
}

void CEtf::OnPartEdited()
{
    // The lookup works with the main code. If that was looked up before, the call only moves the
    // focus on.
    if (TypedFullCode(IDC_PART, m_part, m_lastPartText))
        LookUpCode(71);
}

void CEtf::OnQuantityEdited()
{
    TypedQuantity(IDC_QUANTITY, m_quantity, m_lastQuantityText, 999999999LL);
}

void CEtf::StepQuantity(int delta)
{
    RestartIdleTimer();
    // The spin's step is negative upwards: the quantity moves by 100 per step.
    const long long v = std::atoll(ItemText(IDC_QUANTITY).c_str()) + 100LL * delta;
    // Kept within 0 and 999999999, the same upper bound as for typed quantities.
    SetItemText(IDC_QUANTITY, std::to_string(std::clamp(v, 0LL, 999999999LL)));
    // Setting the text from code does not run OnQuantityEdited, so the remembered text is brought
    // up to date here.
    m_lastQuantityText = ItemText(IDC_QUANTITY);
}

// ---- submit ----

void CEtf::Fail(const std::string& text, int icon, int focus)
{
    FailCheck(text, icon, focus, false);
}

// Checks the fields in the order of the form and stops at the first one missing, with a message
// and the focus on it. Only a confirmed question reaches SendOrder.
void CEtf::OnSubmit()
{
    if (!BeginOrder())
        return;
    if (m_holderCombo->currentIndex() < 0)
        return Fail("请选择股东代码!", 64, IDC_HOLDER);
    // Read again at this point, because the user may have chosen another shareholder since the
    // lookup.
    TakeSelectedHolder();
    const std::string code = Code();
    SetItemText(IDC_CODE, code);
    if (code.empty())
        return Fail(EtfFundId(m_functionId) || m_functionId == 3077 ? "请输入基金代码!"
                    : EtfOfferId(m_functionId)                      ? "请输入证券代码!"
                                                                    : "请输入ETF代码!",
                    64, IDC_CODE);
    const std::string part = wtshell::TrimWhite(ItemText(IDC_PART));
    // For this broker an offer is not complete without the second code.
    if (EtfOfferId(m_functionId) && g_brokerSettings.GTUID == 5 && part.empty())
        return Fail("请输入要约代码!", 64, IDC_PART);
    // A change of the dividend mode has no quantity, so it leaves before the quantity is checked.
    if (m_functionId == 3077) {
        if (m_dividend->currentIndex() < 0)
            return Fail("请选择分红方式!", 64, IDC_DIVIDEND);
        return SendDividendMode();
    }
    if (m_mode == 2 && part.empty())
        return Fail("请输入成份股代码!", 64, IDC_PART);
    const std::string quantity = ItemText(IDC_QUANTITY);
    // Covers an empty field too, as atol gives 0 for it.
    if (std::atol(quantity.c_str()) <= 0) {
        const char* text = "";
        // A release under id 3075 has to fall through to the next test, otherwise it would ask for
        // the quantity of an acceptance.
        if (m_functionId == 3075 && !m_releaseMode)
            text = "请输入预受数量!";
        else if (EtfOfferId(m_functionId))
            text = "请输入解除数量!";
        else if (m_mode == 0)
            text = "请输入申购份额!";
        else if (m_mode == 1)
            text = "请输入赎回份额!";
        else if (m_mode == 2)
            text = "请输入用于认购的成份股数量!";
        else
            text = "请输入现金认购份额!";
        return Fail(text, 64, IDC_QUANTITY);
    }
    const std::string holder = HolderCode();
    char question[1024] = {};
    const char* warning = nullptr;
    const char* word = m_mode == 0 ? "申购" : "赎回";
    switch (m_mode) {
    case 0:
    case 1:
        // The same question in two forms: a fund subscription names an amount of money, the others
        // a number of shares.
        if (m_functionId == 3067)
            std::snprintf(question, sizeof(question), "你确定要%s %s %s吗?\r\n\r\n股东代码: %s\r\n%s金额: %s 元", word,
                          code.c_str(), m_nameReceived.c_str(), holder.c_str(), word, quantity.c_str());
        else
            std::snprintf(question, sizeof(question), "你确定要%s %s %s吗?\r\n\r\n股东代码: %s\r\n%s份额: %s 份", word,
                          code.c_str(), m_nameReceived.c_str(), holder.c_str(), word, quantity.c_str());
        if (m_mode == 0)
            warning = m_functionId == 3067 ? "申购金额大于申购上限," : "申购份额大于申购上限,";
        else if (m_functionId != 3067)
            warning = "赎回份额大于赎回上限,";
        break;
    case 2:
        std::snprintf(question, sizeof(question), "你确定要用股票 %s %s 认购 %s %s吗?\r\n\r\n股东代码: %s\r\n认购数量: %s 股",
                      part.c_str(), ItemText(IDC_PART_NAME).c_str(), code.c_str(), m_nameReceived.c_str(),
                      holder.c_str(), quantity.c_str());
        warning = "用于认购的股数大于该股票的持仓!";
        break;
    case 3:
        std::snprintf(question, sizeof(question), "你确定要用现金认购 %s %s 吗?\r\n\r\n股东代码: %s\r\n认购份额: %s 份",
                      code.c_str(), m_nameReceived.c_str(), holder.c_str(), quantity.c_str());
        warning = "认购份额大于认购上限,";
        break;
    // Modes 4 and 5 get here; they set no warning, so their question carries no note about the
    // limit.
    default:
        std::snprintf(question, sizeof(question),
                      m_mode == 4 ? "你确定进行要约申报 %s %s 吗?\r\n\r\n股东代码: %s\r\n预受数量: %s 股"
                                  : "你确定进行要约解除 %s %s 吗?\r\n\r\n股东代码: %s\r\n解除数量: %s 股",
                      code.c_str(), m_nameReceived.c_str(), holder.c_str(), quantity.c_str());
        break;
    }
    std::string text = question;
    const std::string limit = ItemText(IDC_LIMIT);
    // Going over the limit adds a note to the question but does not stop the order: limit 500 and
    // quantity 600 show it, while an empty limit shows none.
    if (warning && !limit.empty() && std::atol(limit.c_str()) < std::atol(quantity.c_str()))
        text += std::string("\r\n\r\n\r\n") + warning + "交易可能不会成功!";
    if (!Confirm(text)) {
        // Declining has to free the form, or the next submit would still find it busy.
        m_busy = false;
        return;
    }
    SendOrder();
}

// Sends the confirmed order with the request that belongs to the function id. After a successful
// send the form stays locked and busy until OnOrderAnswer.
void CEtf::SendOrder()
{
    SetReadyState(0);
    EnableSubmit(0);
    const std::string code = Code();
    const std::string part = wtshell::TrimWhite(ItemText(IDC_PART));
    const std::string quantityText = ItemText(IDC_QUANTITY);
    const int quantity = int(std::atol(quantityText.c_str()));
    const std::string holder = HolderCode();
    CWtRequest* req = g_linkState.request;
    int sent = 0;
    const char* failed = "下单请求提交失败";
    int icon = 64;
    const char* caption = "提示";
    switch (m_functionId) {
    case 3067:
    case 3068:
        failed = m_functionId == 3067 ? "基金申购失败!" : "基金赎回失败!";
        icon = 16;
        caption = "错误";
        // The price is a fixed 1.0 because the form has no price entry; for 3067 the quantity
        // field carries the amount of money.
        sent = req ? req->SendOrder(GetSafeHwnd(),
                                    {code, m_holder.market, holder, 1.0f, quantity,
                                     uint8_t(m_functionId == 3067 ? 79 : 80), 0, ""},
                                    short(m_functionId))
                   : 0;
        break;
    case 3075:
        icon = 16;
        caption = "错误";
        // Both orders go out under id 3075; only the release flag decides which request is built,
        // and the second code goes along in either case.
        if (m_releaseMode) {
            failed = "预受要约解除失败!";
            sent = req ? req->SendSolverOfferRelease(GetSafeHwnd(), m_holder.market, holder.c_str(), code.c_str(), 0.0f,
                                                     quantity, 3075, part.c_str())
                       : 0;
        } else {
            failed = "预受要约申报失败!";
            sent = req ? req->SendSolverOfferAccept(GetSafeHwnd(),
                                                    {code, m_holder.market, holder, 0.0f, quantity, 0, 0, ""}, 3075,
                                                    part.c_str())
                       : 0;
        }
        break;
    case 3076:
        icon = 16;
        caption = "错误";
        failed = "预受要约解除失败!";
        sent = req ? req->SendSolverOfferRelease(GetSafeHwnd(), m_holder.market, holder.c_str(), code.c_str(), 0.0f,
                                                 quantity, 3076, "")
                   : 0;
        break;
    default:
        // The ETF request takes the quantity as the typed text, not as the converted number.
        sent = req ? req->SendEtfOrder(GetSafeHwnd(), uint8_t(m_mode), m_holder.market, holder.c_str(), code.c_str(),
                                       part.c_str(), quantityText.c_str(), short(m_functionId))
                   : 0;
        break;
    }
    // Nothing went out, so no answer will unlock the form; lock and busy mark are undone before
    // the message is shown.
    if (sent <= 0) {
        SetReadyState(1);
        EnableSubmit(1);
        m_busy = false;
        Box(failed, icon, caption);
    }
}

void CEtf::SendDividendMode()
{
    const std::string code = Code();
    char question[512];
    // The text comes from m_dividendTexts, which has the same order as the box; the bounds test
    // turns a missing selection into an empty text.
    std::snprintf(question, sizeof(question), "你确定要把 %s %s 的分红方式改为 %s 吗?", code.c_str(),
                  m_nameReceived.c_str(), size_t(m_dividend->currentIndex()) < m_dividendTexts.size() ? m_dividendTexts[size_t(m_dividend->currentIndex())].c_str() : "");
    if (!Confirm(question)) {
        m_busy = false;
        return;
    }
    // The mode sent is the item data from field 444, not the position in the box.
    const int mode = m_dividend->currentData().toInt();
    const int sent = g_linkState.request
                         ? g_linkState.request->SendSetListedFundDividendMode(GetSafeHwnd(), code.c_str(), mode, 3077,
                                                                              m_holder.market, HolderCode().c_str())
                         : 0;
    if (sent <= 0) {
        SetReadyState(1);
        EnableSubmit(1);
        m_busy = false;
        Box("基金分红设置请求提交失败!", 48);
    }
}

// ---- answers ----

void CEtf::OnMaxAnswer(const FormReply& r)
{
    SetReadyState(1);
    COrdicom rows(&g_wtDict);
    // Without a usable line the limits stay as they are, but the user may still submit.
    if (!OpenAnswerLine(r, rows, 1125)) {
        EnableSubmit(1);
        return;
    }
    // For offers the available quantity is not taken from this answer; EndListAnswer sums it from
    // the holdings.
    if (!EtfOfferId(m_functionId))
        SetItemText(IDC_AVAILABLE, formkit::FormatValue(m_priceFormat, std::atof(DictList::Field(rows, 301).c_str())));
    // For 3076 the limit came from the picked row (field 192) and must not be overwritten.
    if (m_functionId != 3076 || m_releaseMode)
        SetItemText(IDC_LIMIT, DictList::Field(rows, 211));
    ReleaseRequestSlot();
    EnableSubmit(1);
    // Second stage for offers: the form is locked again and the holdings are asked, so that the
    // available quantity can be worked out.
    if (EtfOfferId(m_functionId)) {
        SetReadyState(0);
        QueryHoldings();
    }
}

void CEtf::OnEtfInfoAnswer(const FormReply& r)
{
    SetReadyState(1);
    COrdicom rows(&g_wtDict);
    if (!OpenAnswerLine(r, rows, 3003)) {
        EnableSubmit(1);
        m_entryFromList = 0;
        m_listPickAllowed = 1;
    } else {
        SetItemText(IDC_AVAILABLE, formkit::FormatValue("%.2f", std::atof(DictList::Field(rows, 301).c_str())));
        m_nameReceived = DictList::Field(rows, 602);
        SetItemText(IDC_NAME, m_nameReceived);
        // The cash subscription gets no ready limit; its price is kept and the limit is computed
        // from it below.
        if (m_mode == 3)
            m_cashPrice = formkit::FormatValue("%.3f", std::atof(DictList::Field(rows, 145).c_str()));
        // In mode 2 the limit is the holding of the component stock and is set by OnListPick.
        if (m_mode == 0 || m_mode == 1)
            SetItemText(IDC_LIMIT, DictList::Field(rows, 201));
        ReleaseRequestSlot();
        // Must follow the available amount above, which it reads back from the field.
        if (m_mode == 3)
            UpdateCashLimit();
        EnableSubmit(1);
    }
    FocusItem(m_mode == 2 ? IDC_PART : IDC_QUANTITY);
}

void CEtf::OnQuoteAnswer(const FormReply& r)
{
    m_panel.QuoteAnswered();
    COrdicom rows(&g_wtDict);
    if (!OpenQuoteLine(r, rows)) {
        ClearQuote();
        return;
    }
    formkit::QuoteData q;
    formkit::ReadQuoteLine(rows, q);
    ReleaseRequestSlot();
    // An empty name in the quote leaves the name from an earlier answer in place.
    if (!q.name.empty()) {
        m_nameReceived = q.name;
        SetItemText(IDC_NAME, q.name);
    }
    // The view computes its limits; the accrued interest has no source.
    q.limitsInQuote = 0;
    q.interest = 0;
    ShowQuoteAndChange(q, m_exchange, m_bondKind);
    const formkit::QuotePanelIds& ids = EtfQuoteIds();
    // Emptied after the panel was shown, because with the interest set to 0 neither field has a
    // figure to offer.
    SetItemText(ids.fullPrice, {});
    SetItemText(ids.interest, {});
}

// Handles the answers 804, 879, 911 and 912. The first part tells the user the outcome, from no
// data over gateway error and unreadable answer to refusal or success; the switch at the end
// reloads what the order may have changed.
void CEtf::OnOrderAnswer(const FormReply& r)
{
    SetReadyState(1);
    const int tag = r.header.answerTag;
    // The entry is copied before any branch runs, since ClearEntry empties the fields the messages
    // quote.
    const std::string holder = HolderCode();
    const std::string code = Code();
    const std::string quantity = ItemText(IDC_QUANTITY);
    // The answer's tag decides the structure its rows are read with; 911 is the remaining case and
    // uses 1163.
    const int structure = tag == 804 ? 203 : tag == 879 ? 3001 : tag == 912 ? 1165 : 1163;
    const char* noData = tag == 879 ? "交易请求提交不成功!" : "交易请求不成功!";
    COrdicom rows(&g_wtDict);
    bool success = false;
    if (!r.HasPayload()) {
        Box(noData, 48);
        m_busy = false;
    } else if (r.GatewayError() != 0) {
        ReleaseRequestSlot();
        Box(std::string(noData) + GetGatewayErrorText(r.GatewayError()), tag == 879 ? 64 : 48);
        m_busy = false;
    } else if (!r.Open(rows, structure)) {
        ReleaseRequestSlot();
        Box(tag == 879 ? "创建字典数据错误,建议立刻查询当日委托!" : "创建字典数据错误!", 64);
        m_busy = false;
    } else if (rows.GetReturnNo() != 0) {
        // The reason is copied out while the slot is still held, and only then is the slot
        // released.
        const std::string reason = formkit::RefusalReason(rows);
        ReleaseRequestSlot();
        std::string text;
        if (tag == 912 || tag == 911)
            text = "以股东代码 " + holder + (tag == 912 ? "进行要约申报" : "进行要约解除") + code + "  数量" + quantity +
                   " 失败!\r\n 原因:" + reason;
        else
            text = "以股东代码 " + holder + "进行交易" + EtfSeparator() + reason;
        Box(text, 48);
        m_busy = false;
    } else if (tag == 911) {
        // A successful release asks whether to reload the list; the answer is acted on only after
        // the entry has been cleaned up.
        int answer = 0;
        const std::string text = "以股东代码 " + holder + "进行要约解除" + code + "  数量" + quantity + " 成功!" +
                                 "\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)";
        Box(text, 64, "提示", 1, &answer);
        ReleaseRequestSlot();
        // ClearEntry resets the busy mark itself, so the other branch has to do it by hand.
        if (g_clientConfig.clean)
            ClearEntry(0, 1);
        else
            m_busy = false;
        if (answer == IDOK)
            QueryList();
        success = true;
    } else {
        ShowContract(rows, holder);
        if (g_clientConfig.clean)
            ClearEntry(0, 1);
        else
            m_busy = false;
        success = true;
        // The login account text is preferred and the customer account stands in when it is empty;
        // the test for empty below protects the access to the first character.
        const std::string& account =
            g_wtSession.loginAccountText.empty() ? g_wtSession.customerAccount : g_wtSession.loginAccountText;
        if ((tag == 804 || tag == 879) && g_brokerSettings.LESSPRESSURE && !account.empty() && account[0] == 'Y') {
            const ShareholderEntry e = formkit::ChosenShareholder();
            const int sent = g_linkState.request
                                 ? g_linkState.request->SendQueryFunds(GetSafeHwnd(), e.market,
                                                                       formkit::EntryCodeText(e).c_str(),
                                                                       GetCurrencyOfMarketType(e.market),
                                                                       short(m_functionId), 0, 1, 0)
                                 : 0;
            if (sent <= 0)
                EnableSubmit(1);
            ReleaseRequestSlot();
        }
    }
    (void)success;
    // Runs after failures as well as successes, so each case enables the submit button again.
    switch (tag) {
    case 804:
        EnableSubmit(1);
        if (m_functionId != 3075) {
            FreeReplyPartList();
            ReleaseRequestSlot();
            QueryHoldings();
        }
        break;
    case 879:
        EnableSubmit(1);
        if (r.HasPayload()) {
            FocusItem(IDC_CODE);
            // Holds back list filling until EndListAnswer lifts the block, so the old rows are not
            // drawn while new ones are on the way.
            formkit::Shell().listFillBlocked = 1;
            if (m_mode == 2)
                QueryList();
        }
        break;
    default:
        EnableSubmit(1);
        ReleaseRequestSlot();
        break;
    }
}

void CEtf::OnDividendModes(const FormReply& r)
{
    COrdicom rows(&g_wtDict);
    if (!r.HasPayload()) {
        EnableSubmit(1);
        return;
    }
    if (r.GatewayError() != 0 || !r.Open(rows, 2141)) {
        ReleaseRequestSlot();
        EnableSubmit(1);
        return;
    }
    // Both lists are emptied together, and a refused answer leaves them empty, so no mode of an
    // earlier fund can be chosen.
    m_dividend->clear();
    m_dividendTexts.clear();
    if (rows.GetReturnNo() == 0) {
        const int lines = rows.GetLineCount();
        // Lines count from 1, and a line that cannot be reached ends the loop with what was read
        // so far.
        for (int i = 1; i <= lines; ++i) {
            if (rows.MoveToLine(i) != 0)
                break;
            // Text and item are added in pairs; SendDividendMode relies on both having the same
            // index.
            m_dividendTexts.push_back(DictList::Field(rows, 445));
            m_dividend->addItem(wtshell::DisplayText(m_dividendTexts.back()),
                                std::atoi(DictList::Field(rows, 444).c_str()));
        }
        ReleaseRequestSlot();
        if (m_dividend->count() > 0) {
            m_dividend->setEnabled(true);
            m_dividend->setCurrentIndex(0);
            m_busy = false;
        } else {
            Box("没有可用的分红方式", 64);
        }
    } else {
        ReleaseRequestSlot();
    }
    EnableSubmit(1);
}

void CEtf::OnDividendSet(const FormReply& r)
{
    SetReadyState(1);
    COrdicom rows(&g_wtDict);
    if (!r.HasPayload()) {
        Box("开放式基金分红设置请求不成功!", 48);
    } else if (r.GatewayError() != 0) {
        ReleaseRequestSlot();
        Box(std::string("开放式基金分红设置请求不成功!") + GetGatewayErrorText(r.GatewayError()), 48);
    } else if (!r.Open(rows, 2143)) {
        ReleaseRequestSlot();
        Box("创建字典数据错误", 64);
    } else if (rows.GetReturnNo() != 0) {
        const std::string reason = formkit::RefusalReason(rows);
        ReleaseRequestSlot();
        Box(std::string("开放式基金分红设置") + EtfSeparator() + reason, 48);
    } else {
        // The contract number is read from the first line, so the row position is set before the
        // field is fetched.
        rows.MoveToLine(1);
        const std::string contract = DictList::Field(rows, 146);
        ReleaseRequestSlot();
        Box("开放式基金分红设置,证券系统返回的合同号:" + contract, 64);
    }
    EnableSubmit(1);
    // The entry is cleared after a refusal too, so a new attempt starts with the fund code.
    ClearEntry(0, 1);
    m_busy = false;
    FocusItem(IDC_CODE);
}

// ---- quote ----

void CEtf::RequestQuote()
{
    AskQuote(Code(), m_quoteMarket, m_functionId, [this] {
        ClearQuote();
    });
}

void CEtf::ClearQuote()
{
    m_panel.Clear();
}

// The argument runs opposite to the member: 0 turns the net price display on and sets m_netPrice
// to 1, any other value turns it off.
void CEtf::SetPriceMode(int current)
{
    m_panel.SetNetPriceMode(current == 0, false);
    m_netPrice = current == 0 ? 1 : 0;
}

// ---- list ----

int CEtf::SendListPage(int function, int rowsReceived)
{
    // List pages go out with the first shareholder of the session, whatever the box shows, or with
    // a blank entry when there is none. rowsReceived is 0 for the first page and the rows already
    // taken for the following ones.
    const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    ShareholderEntry e {};
    if (count > 0)
        e = g_wtSession.shareholders[0];
    if (!g_linkState.request)
        return 0;
    return g_linkState.request->SendQuery(GetSafeHwnd(), function, rowsReceived, e.market,
                                          formkit::EntryCodeText(e).c_str(), "", "", "", -1, short(m_functionId), 0, 0,
                                          0);
}

// Starts the form's own list from the first page. Returns 1 when a request went out; with 0 no
// answer will come, and a caller that blocked the filling has to lift the block.
int CEtf::QueryList()
{
    if (g_brokerSettings.GTUID == 5 && EtfOfferId(m_functionId))
        return 0;
    if (!m_listFunction)
        return 0;
    SetReadyState(0);
    EnableSubmit(0);
    // Both stores are emptied before the request, so pages of the old and the new answer do not
    // mix.
    FreeReplyPartList();
    FreeReplyParts(m_savedPage);
    m_savedPage = ReplyPartNode {};
    // Attached again after the node was reset, so that m_saved reads the empty list.
    m_saved.SetParts(&m_savedPage);
    m_savedTaken = false;
    if (SendListPage(m_listFunction, 0) > 0) {
        m_queryFunction = m_listFunction;
        return 1;
    }
    SetReadyState(1);
    EnableSubmit(1);
    return 0;
}

void CEtf::OnListAnswer(const FormReply& r)
{
    // The answer's structure is the function plus one: 1114 is read as 1115 and 1160 as 1161. A
    // holdings query may run while the list's own function is 1160, hence the separate test.
    m_pages.SetStructure(m_queryFunction == 1114 ? 1115 : m_listFunction + 1);
    // An answer without rows, or with a gateway error, fails the page.
    const bool answered = r.HasPayload() && r.GatewayError() == 0;
    const DictList::Page page = answered ? m_pages.TakePage(r) : DictList::Page::Failed;
    if (r.HasPayload())
        ReleaseRequestSlot();
    if (page == DictList::Page::Failed) {
        SetReadyState(1);
        EnableSubmit(1);
        // A failure after some pages still shows the rows that did arrive.
        if (m_pages.TotalRows() > 0) {
            formkit::Shell().listFillBlocked = 0;
            FillList();
        }
        return;
    }
    // More rows are waiting: the next page is asked and the form stays locked. If that request
    // fails, the code below ends the list with what is there.
    if (page == DictList::Page::More && SendListPage(m_queryFunction, m_pages.RowsReceived()) > 0)
        return;
    if (page == DictList::Page::Done && m_listFunction == 1160 && m_queryFunction == 1160 && !m_savedTaken) {
        // The page that completed the answer is the one listed.
        m_savedTaken = true;
        COrdicom rows(&g_wtDict);
        // An answer that cannot be opened counts as 0 lines and is not stored.
        const int lines = r.Open(rows, 1161) ? rows.GetLineCount() : 0;
        if (lines > 0)
            AppendReplyPart(m_savedPage, r.Payload(), r.PayloadLength(), rows.GetTotalReturn(), lines);
    }
    EndListAnswer(true);
}

// Common end of a complete list answer: unlocks the form, fills the list and, for offers, works
// out the available quantity.
void CEtf::EndListAnswer(bool fill)
{
    SetReadyState(1);
    // Has to be lifted before FillList, which does nothing while the block is set.
    formkit::Shell().listFillBlocked = 0;
    // For an offer only the releasable shares are listed; the holdings fetched for an acceptance
    // serve the sum below.
    if (fill && (!EtfOfferId(m_functionId) || m_listFunction == 1160) && m_listFlag)
        FillList();
    ReleaseRequestSlot();
    EnableSubmit(1);
    if (EtfOfferId(m_functionId) && m_queryFunction == 1114)
        SetItemText(IDC_AVAILABLE, std::to_string(SumHeldQuantity()));
    // The holdings query was a detour; the next answer is again expected to belong to the form's
    // own list.
    m_queryFunction = m_listFunction;
}

int CEtf::FillList()
{
    if (formkit::Shell().listFillBlocked || !m_listFlag)
        return 0;
    const COLORREF back = wtshell::SchemeColour(4);
    if (m_functionId == 3076) {
        const int rows = m_saved.Fill({}, back);
        // Writes every cell again with its own text to give the rows of a release the blue colour.
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < m_list->GetColumnCount(); ++col)
                m_list->SetCellText(row, col, m_list->GetCellText(row, col).c_str(), kEtfRowBlue, back);
        return rows;
    }
    m_pages.SetStructure(m_listFunction + 1);
    // Normally only securities of market 1 are listed; for a redemption at this broker the filter
    // is dropped.
    const bool all = m_functionId == 3068 && g_brokerSettings.GTUID == 5;
    return m_pages.Fill(
        [&](const COrdicom& line) {
            return all || GetMarketTypeOfCode(DictList::Field(line, 140).c_str()) == 1;
        },
        back);
}

// Adds field 201 over all holdings rows of the selected shareholder and the entered code. Rows of
// 300 and 200 give 500; no selection or no holdings gives 0.
int CEtf::SumHeldQuantity()
{
    if (m_holderCombo->currentIndex() < 0)
        return 0;
    const int entry = m_holderCombo->currentData().toInt();
    if (entry < 0 || entry >= std::min(g_wtSession.shareholderCount, kMaxShareholders))
        return 0;
    const std::string holder = formkit::EntryCodeText(g_wtSession.shareholders[entry]);
    const std::string code = Code();
    DictList holdings(nullptr, 1115);
    if (holdings.TotalRows() == 0)
        return 0;
    long long sum = 0;
    holdings.ForEachLine([&](const COrdicom& line, int) {
        // The row's code is expanded before it is compared, since it may be stored in the short
        // form.
        if (formkit::ExpandedCode(DictList::Field(line, 140)) == code && DictList::Field(line, 123) == holder)
            sum += std::atol(DictList::Field(line, 201).c_str());
        return true;
    });
    // Summed in 64 bits and cut to the range of int, so that a large total cannot wrap round.
    return int(std::clamp(sum, -2147483647LL, 2147483647LL));
}

void CEtf::OnListPick(bool doubleClick)
{
    RestartIdleTimer();
    if (!m_listPickAllowed)
        return;
    // Blocks a second pick while this one fills fields and sends requests; it is released at the
    // end of the method.
    m_listPickAllowed = 0;
    const int row = m_list->GetSelectedRow();
    COrdicom line(&g_wtDict);
    dispatch::HandedCode& s = Handed();
    // Double click on a releasable row: the whole quantity of field 192 becomes both the limit and
    // the proposed quantity, and the code is looked up.
    if (row >= 0 && doubleClick && m_functionId == 3076) {
        if (m_saved.OpenRow(row, line)) {
            s.stock = true;
            SetItemText(IDC_CODE, DictList::Field(line, 140));
            SetItemText(IDC_LIMIT, DictList::Field(line, 192));
            SetItemText(IDC_QUANTITY, DictList::Field(line, 192));
            // Text set from code emits no textEdited in Qt, so the remembered text is updated and
            // the lookup called directly.
            m_lastCodeText = ItemText(IDC_CODE);
            LookUpCode(71);
        }
    } else if (row >= 0) {
        m_pages.SetStructure(m_listFunction + 1);
        if (m_pages.OpenRow(row, line)) {
            s.stock = true;
            SetItemText(IDC_PART, DictList::Field(line, 140));
            // In a redemption a double click takes the row's security as the fund code and starts
            // its lookup.
            if (doubleClick && m_functionId == 3068) {
                SetItemText(IDC_CODE, DictList::Field(line, 140));
                m_lastCodeText = ItemText(IDC_CODE);
                SelectHolderInCombo(1);
                m_entryFromList = 1;
                LookUpCode(71);
            } else {
                // Otherwise the row supplies the component stock: its holder is handed to the box,
                // and its available quantity becomes the limit.
                s.shareholder = DictList::Field(line, 123);
                SetItemText(IDC_PART_NAME, DictList::Field(line, 141));
                SetItemText(IDC_LIMIT, DictList::Field(line, 201));
                SelectHolderInCombo(1);
                m_entryFromList = 1;
            }
            FocusItem(IDC_QUANTITY);
        }
    }
    m_listPickAllowed = 1;
}

// ---- messages ----

void CEtf::OnErrorReply()
{
    // An entry still locked means that a request was out; the error stands in for its answer, so
    // the form is opened again.
    if (!InputReady()) {
        SetReadyState(1);
        EnableSubmit(1);
    }
    m_busy = false;
    m_listPickAllowed = 1;
    if (!m_panel.QuoteDue())
        m_panel.QuoteAnswered();
}

void CEtf::OnTimer(UINT_PTR id)
{
    // No quote is asked while an order or a query is out.
    if (id == formkit::kQuoteTimer && InputReady())
        OrderForm::OnTimer(id);
}

LRESULT CEtf::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgStart:
        // Stock subscription and offer release work from a list, so only these two modes load one
        // when the form starts.
        if (m_mode == 2 || m_mode == 5) {
            formkit::Shell().listFillBlocked = 1;
            // No answer will clear the block when nothing was asked.
            if (!QueryList())
                formkit::Shell().listFillBlocked = 0;
        }
        return 0;
    case formkit::kMsgActivate: FocusItem(IDC_CODE); return 0;
    default: return OrderForm::OnMessage(message, wParam, lParam);
    }
}

// ---- keys ----

bool CEtf::OnFormKey(int id, QKeyEvent* event)
{
    // Handles Tab, Enter and the arrow keys for the entry fields; true reports the key as dealt
    // with here, false leaves it to the default handling.
    RestartIdleTimer();
    const auto [key, enter, down, mock] = formkit::ReadEntryKey(*event);
    // Tab goes from the code to the quantity, from there to the shareholder, and from other fields
    // back to the code. The shareholder box and the price are left to the default.
    if (key == Qt::Key_Tab) {
        if (id == IDC_QUANTITY)
            FocusItem(IDC_HOLDER);
        else if (id == IDC_CODE)
            FocusItem(IDC_QUANTITY, true);
        else if (id != IDC_HOLDER && id != IDC_PRICE)
            FocusItem(IDC_CODE, true);
        else
            return false;
        return true;
    }
    if (id == IDC_LIST) {
        if (enter)
            OnListPick(false);
        return enter;
    }
    if (enter && id == IDC_CODE) {
        const std::string code = Code();
        // Enter completes a short code: 123 becomes 600123 and 1234 becomes 001234. The edit
        // handler is called directly, because text set from code does not trigger it.
        if (code.size() == 3 || code.size() == 4) {
            SetItemText(IDC_CODE, (code.size() == 3 ? "600" : "00") + code);
            OnCodeEdited();
        }
    }
    if (enter || key == Qt::Key_Down) {
        const bool offerCode = EtfOfferId(m_functionId) && g_brokerSettings.GTUID == 5;
        if (m_functionId == 3075 && g_brokerSettings.GTUID != 5 && id == IDC_CODE) {
            FocusItem(IDC_PART, true);
            return true;
        }
        // Only Enter submits from the quantity field; the Down key stays without effect there.
        if (enter && id == IDC_QUANTITY) {
            OnSubmit();
            return true;
        }
        if (id == IDC_CODE && EtfFundId(m_functionId)) {
            LookUpCode(76);
            return false;
        }
        // In the second code field Enter or Down looks up the main code, except for offers at this
        // broker, where the focus simply goes on to the quantity.
        if (id == IDC_PART && !offerCode) {
            LookUpCode(71);
            return true;
        }
        if (id == IDC_HOLDER) {
            FocusItem(IDC_CODE, true);
            return true;
        }
        if (id == IDC_CODE) {
            // The second code field comes next only if the layout shows it for this kind.
            FocusItem(ItemShown(IDC_PART) ? IDC_PART : IDC_QUANTITY, true);
            return true;
        }
        if (id == IDC_PART) {
            FocusItem(IDC_QUANTITY, true);
            return true;
        }
        return id != 0;
    }
    if (key == Qt::Key_Up) {
        if (id == IDC_QUANTITY)
            FocusItem(ItemShown(IDC_PART) ? IDC_PART : IDC_CODE, true);
        else if (id == IDC_PART)
            FocusItem(IDC_CODE, true);
        else if (id == IDC_CODE)
            FocusItem(IDC_HOLDER);
        return id != 0;
    }
    return false;
}

bool CEtf::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        for (QLineEdit* e : {m_code, m_part, m_quantity, m_price})
            if (watched == e) {
                RestartIdleTimer();
                // Deferred to the next turn of the event loop, because the mouse click that gave
                // the focus would otherwise remove the selection again. With the edit as context
                // the call is dropped if the edit is destroyed first.
                if (!e->text().trimmed().isEmpty())
                    QTimer::singleShot(0, e, [e] { e->selectAll(); });
            }
    return FilterOverlayAndList(watched, event, m_list, [this] { PaintOverlay(); }, [this] { OnListPick(true); });
}

void CEtf::PaintOverlay()
{
    formkit::PaintOrderOverlay(m_overlay, *this, Title(), kEtfTitleRed, IDC_DASH_1, IDC_DASH_2, m_panel);
}

void RegisterEtfForm()
{
    dispatch::RegisterForm<CEtf>(dispatch::FormClass::Etf);
}
