/*
 * Runs the dialog in which one prepared order is entered or changed, and hands the finished record
 * back. A code that is typed or preset starts a chain of posted message 0x5541, LookUpName, a
 * first request whose answer (tag 824) brings the name, and a second whose answer (tag 823) brings
 * the prices; the dialog stays busy across both. OnOK reads the values back from the controls,
 * then overwrites the caller's record or posts a new one to the registered window. Answers reach
 * the dialog through g_linkState.preOrderDialog, which is set during initialisation and withdrawn
 * at the end.
 */
#include "trading/orders/preorders/MaidanEntryDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormText.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormBase.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/settings/PersonalSettings.h"

namespace {

// Window that receives new records and the notice of a cancelled dialog; null while none is
// registered, which OnOK and OnCancel both check.
HWND g_maidanWindow = nullptr;

// Unit 1 gives 手 and unit 2 gives 张; any other value falls back to 股.
const char* MaidanUnitText(int unit)
{
    return unit == 1 ? "手" : unit == 2 ? "张" : "股";
}

void MaidanColour(QLabel* label, QColor colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

void RegisterMaidanWindow(HWND window)
{
    g_maidanWindow = window;
}

HWND MaidanWindow()
{
    return g_maidanWindow;
}

// Builds the controls and their connections; the values are filled in later by OnInitDialog, which
// also tells an edit from a new order.
CMaidanEntryDlg::CMaidanEntryDlg(HWND form, QWidget* parent) : plat::Dialog(parent), m_form(form)
{
    setObjectName(QString::number(IDD));
    resize(424, 310);
    auto* grid = new QGridLayout(this);
    auto label = [&](const char16_t* text, int row, int col) {
        grid->addWidget(new QLabel(QString::fromUtf16(text), this), row, col);
    };
    auto value = [&](int id, int row, int col) {
        auto* l = new QLabel(this);
        SetItemId(l, id);
        l->setMinimumWidth(70);
        grid->addWidget(l, row, col);
        return l;
    };
    label(u"股東代碼:", 0, 0);
    m_holderBox = new QComboBox(this);
    SetItemId(m_holderBox, IDC_HOLDER);
    grid->addWidget(m_holderBox, 0, 1, 1, 3);
    auto edit = [&](int id, int maxLength, int row, int span) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(maxLength);
        SetItemId(e, id);
        grid->addWidget(e, row, 1, 1, span);
        return e;
    };
    label(u"股票代碼:", 1, 0);
    m_code = edit(IDC_CODE, 6, 1, 3);
    label(u"交易類型::", 2, 0);
    m_buy = new QRadioButton(QString::fromUtf16(u"買入"), this);
    m_sell = new QRadioButton(QString::fromUtf16(u"賣出"), this);
    SetItemId(m_buy, IDC_BUY);
    SetItemId(m_sell, IDC_SELL);
    auto* group = new QButtonGroup(this);
    group->addButton(m_buy, 0);
    group->addButton(m_sell, 1);
    grid->addWidget(m_buy, 2, 1);
    grid->addWidget(m_sell, 2, 2);
    label(u"漲停:", 3, 0);
    MaidanColour(value(IDC_LIMIT_UP, 3, 1), QColor(255, 0, 0));
    label(u"跌停:", 3, 2);
    MaidanColour(value(IDC_LIMIT_DOWN, 3, 3), QColor(0, 128, 0));
    label(u"昨收:", 4, 0);
    value(IDC_CLOSE, 4, 1);
    label(u"現價:", 4, 2);
    value(IDC_LAST, 4, 3);
    label(u"交易價格:", 5, 0);
    m_price = edit(IDC_PRICE, 7, 5, 3);
    label(u"交易數量:", 6, 0);
    m_quantity = edit(IDC_QUANTITY, 9, 6, 2);
    value(IDC_UNIT, 6, 3)->setText(QString::fromUtf16(u"股"));
    auto* ok = new QPushButton(QString::fromUtf16(u"確  定"), this);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取   消"), this);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    // Without auto-default, Enter in a field does not press a button; OnKey decides what Enter
    // does.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    grid->addWidget(ok, 7, 1);
    grid->addWidget(cancel, 7, 2);
    // The helper places a label in a single cell, so the status line is taken out of the grid and
    // put back across all four columns.
    m_statusLabel = value(IDC_STATUS, 8, 0);
    grid->removeWidget(m_statusLabel);
    grid->addWidget(m_statusLabel, 8, 0, 1, 4);
    MaidanColour(m_statusLabel, QColor(0, 0, 255));
    // The dialog base routes the clicks of IDOK and IDCANCEL; a second
    // connection here stored every clicked order twice.
    connect(m_code, &QLineEdit::textEdited, this, [this] { OnCodeChanged(); });
    // textEdited fires for the user's typing but not for setText, so the handlers can rewrite
    // their own field through SetText without being called again.
    connect(m_price, &QLineEdit::textEdited, this, [this] { OnPriceChanged(); });
    connect(m_quantity, &QLineEdit::textEdited, this, [this] { OnQuantityChanged(); });
    // The filter is what brings key presses and focus changes of these six inputs to eventFilter;
    // an input left out would lose the Enter and arrow navigation.
    for (QWidget* w : {static_cast<QWidget*>(m_holderBox), static_cast<QWidget*>(m_code),
                       static_cast<QWidget*>(m_price), static_cast<QWidget*>(m_quantity),
                       static_cast<QWidget*>(m_buy), static_cast<QWidget*>(m_sell)})
        w->installEventFilter(this);
}

CMaidanEntryDlg::~CMaidanEntryDlg()
{
    // The receive path must not post to a dialog that is gone.
    if (g_linkState.preOrderDialog == GetSafeHwnd())
        g_linkState.preOrderDialog = nullptr;
}

// The status is returned from m_status because its label holds converted text, while callers
// expect the GBK bytes. An id that is neither an edit nor a label gives an empty string.
std::string CMaidanEntryDlg::Text(int id) const
{
    if (id == IDC_STATUS)
        return m_status;
    QWidget* w = item(id);
    QString t;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        t = e->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
        t = l->text();
    return t.toStdString(); // digits, points and ASCII only are read back
}

void CMaidanEntryDlg::SetText(int id, const std::string& gbk)
{
    QWidget* w = item(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(wtshell::DisplayText(gbk));
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(wtshell::DisplayText(gbk));
}

// Gives 1 for sell, 0 for buy and -1 while neither button is checked.
int CMaidanEntryDlg::Direction() const
{
    return m_sell->isChecked() ? 1 : m_buy->isChecked() ? 0 : -1;
}

void CMaidanEntryDlg::ShowStatus(const std::string& gbk)
{
    m_status = gbk;
    m_statusLabel->setText(wtshell::DisplayText(gbk));
}

void CMaidanEntryDlg::ShowUnit()
{
    SetText(IDC_UNIT, MaidanUnitText(m_unit));
}

// Dropping m_gatewayLimits together with the labels keeps a flag from the previous code from being
// applied to the next one.
void CMaidanEntryDlg::ClearQuoteFields()
{
    for (int id : {int(IDC_LIMIT_UP), int(IDC_LIMIT_DOWN), int(IDC_CLOSE), int(IDC_LAST)})
        SetText(id, {});
    m_gatewayLimits = 0;
}

// m_idle is 0 while an answer is awaited, and OnCancel relies on it to know whether a request slot
// must be released.
void CMaidanEntryDlg::SetBusy(bool busy)
{
    m_idle = busy ? 0 : 1;
    if (QWidget* ok = item(IDOK))
        ok->setEnabled(!busy);
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// Fills the controls from the record or with defaults, builds the holder list, registers the
// dialog for answers and starts the first look-up. The registration comes before the look-up is
// posted, so an answer finds its window.
BOOL CMaidanEntryDlg::OnInitDialog()
{
    if (m_edit && m_record) {
        m_unit = std::clamp(int(m_record->unit), 0, 2);
        setWindowTitle(wtshell::DisplayText("修改埋单"));
        m_direction = m_record->direction == '1' ? 1 : 0;
        // The record's code is six characters without a guaranteed terminator; the seventh zero
        // byte ends the string.
        char code[7] = {};
        std::memcpy(code, m_record->code, 6);
        SetText(IDC_CODE, code);
        SetText(IDC_QUANTITY, std::to_string(std::max<int32_t>(m_record->quantity, 0)));
        const float price = m_record->price;
        // Written as a negated comparison so that a NaN price, like one above kMaidanNoPrice,
        // leaves the field empty.
        if (!(price <= kMaidanNoPrice))
            SetText(IDC_PRICE, {});
        else
            SetText(IDC_PRICE, formkit::FormatValue(GetPriceDecimalsOfCode(code) == 2 ? "%.2f" : "%.3f", price));
    } else {
        setWindowTitle(wtshell::DisplayText("添加埋单"));
        m_direction = 0;
        m_unit = 0;
    }
    (m_direction == 1 ? m_sell : m_buy)->setChecked(true);
    ShowUnit();
    // These three texts are what TakeTyped restores when a keystroke is refused, so they must
    // start out equal to the fields.
    m_lastCodeText = Text(IDC_CODE);
    m_lastPriceText = Text(IDC_PRICE);
    m_lastQuantityText = Text(IDC_QUANTITY);
    formkit::SyncDefaultShareholders();
    m_holderBox->clear();
    const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        const std::string code = formkit::EntryCodeText(e);
        if (code.empty())
            break;
        const char* format = formkit::HolderRowFormat(e.market);
        if (!format)
            continue;
        char row[96];
        std::snprintf(row, sizeof(row), format, code.c_str());
        // The table index travels as item data because skipped entries make row and index differ:
        // if entry 1 of three is skipped, rows 0 and 1 carry 0 and 2.
        m_holderBox->addItem(wtshell::DisplayText(row), i);
        // strnlen stops at 12 characters, so a holder field without a terminator is not read past
        // that length.
        if (m_edit && m_record && code == std::string(m_record->shareholder, strnlen(m_record->shareholder, 12)))
            chosen = m_holderBox->count() - 1;
    }
    // An empty list gets index -1, which OnOK refuses.
    m_holderBox->setCurrentIndex(m_holderBox->count() > 0 ? chosen : -1);
    ShowStatus("就绪.");
    RestartIdleTimer();
    g_linkState.preOrderDialog = GetSafeHwnd();
    const std::string code = Text(IDC_CODE);
    // An edit looks its code up even if it equals the last one; a new order with an unchanged code
    // sends nothing.
    if (code != m_lastCode || m_edit) {
        m_lastCode = code;
        ClearQuoteFields();
        // Posted rather than called, so the request goes out from the message loop after
        // initialisation has returned.
        PostMessage(GetSafeHwnd(), 0x5541, 0, 0);
    }
    return TRUE;
}

// Returns true with the new text if it is empty or passes the check. Otherwise the last accepted
// text is put back with the cursor at its end, and the caller must leave its remembered text
// alone.
bool CMaidanEntryDlg::TakeTyped(int id, QLineEdit* edit, int check, const std::string& last, std::string& text)
{
    text = Text(id);
    if (text.empty() || ValidateInputText(text, check))
        return true;
    SetText(id, last);
    edit->setCursorPosition(int(last.size()));
    return false;
}

void CMaidanEntryDlg::OnCodeChanged()
{
    std::string text;
    if (!TakeTyped(IDC_CODE, m_code, 1, m_lastCodeText, text))
        return;
    m_lastCodeText = text;
    // The flag follows the first two digits of a full code: 580001 sets it, 600000 clears it.
    // Shorter text leaves the former value standing.
    if (text.size() == 6)
        m_warrant = text.rfind("58", 0) == 0 || text.rfind("03", 0) == 0 || text.rfind("08", 0) == 0;
    // Moving the focus away from the code also triggers the look-up, through the focus-out branch
    // of eventFilter.
    if (g_accountSwitches.gpAutoConfirm && text.size() == 6)
        m_price->setFocus();
}

void CMaidanEntryDlg::OnPriceChanged()
{
    std::string text;
    if (TakeTyped(IDC_PRICE, m_price, 4, m_lastPriceText, text))
        m_lastPriceText = text;
}

void CMaidanEntryDlg::OnQuantityChanged()
{
    std::string text;
    if (!TakeTyped(IDC_QUANTITY, m_quantity, 1, m_lastQuantityText, text))
        return;
    // Going through a number removes leading zeros, so 007 becomes 7. Empty text is left alone,
    // otherwise the field could not be cleared.
    if (!text.empty()) {
        const long long v = std::clamp(std::atoll(text.c_str()), 0LL, 999999999LL);
        if (std::to_string(v) != text)
            SetText(IDC_QUANTITY, std::to_string(v));
    }
    // Read again from the field, since the line above may have replaced what was typed.
    m_lastQuantityText = Text(IDC_QUANTITY);
}

// Finds the holder entry that goes with the current code, starting from the listed choice. With
// moveList it also moves the list and the session's current shareholder; LookUpName passes false
// and changes neither.
void CMaidanEntryDlg::ChooseShareholder(bool moveList)
{
    const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    m_selected = ShareholderEntry {};
    if (m_holderBox->currentIndex() >= 0) {
        const int entry = m_holderBox->currentData().toInt();
        if (entry >= 0 && entry < count)
            m_selected = g_wtSession.shareholders[entry];
    }
    // m_repo must already match the code here, which is why LookUpCode works out the bond kind
    // before choosing the holder.
    SelectShareholderForCode(m_selected, Text(IDC_CODE).c_str(), m_repo);
    m_selectedMarket = m_selected.market;
    if (!moveList)
        return;
    const std::string chosen = formkit::EntryCodeText(m_selected);
    int passed = 0;
    int found = -1;
    for (int i = 0; i < count; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        // Entries of markets 8 and 9 are not candidates, and they are counted so that the table
        // index can be turned into a list row below.
        if (e.market == 8 || e.market == 9) {
            ++passed;
            continue;
        }
        if (formkit::EntryCodeText(e) == chosen) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        g_wtSession.SetCurrentShareholder(found);
        // With entry 0 in market 8 and the match at entry 2, passed is 1 and the row is 1. A row
        // outside the list falls back to the first.
        const int row = found - passed;
        m_holderBox->setCurrentIndex(row >= 0 && row < m_holderBox->count() ? row : 0);
    } else if (m_holderBox->count() > 0) {
        m_holderBox->setCurrentIndex(0);
    }
}

// Runs after the code field loses the focus. It completes a four-digit code, sets exchange, bond
// kind, unit and holder, and posts the name look-up if the code is new.
void CMaidanEntryDlg::LookUpCode()
{
    std::string code = Text(IDC_CODE);
    // Other lengths and these placeholder codes get no request; the prices are blanked so that
    // none from an earlier code stay on view.
    if (!((code.size() == 4 || code.size() == 6) && code != "000000" && code != "000003" && code != "0003")) {
        ClearQuoteFields();
        return;
    }
    if (code.size() == 4) {
        char buffer[16] = {};
        std::memcpy(buffer, code.data(), 4);
        if (!ExpandFourDigitCode(buffer)) {
            ClearQuoteFields();
            return;
        }
        if (std::strlen(buffer) == 6) {
            code = buffer;
            SetText(IDC_CODE, code);
            // The expanded code becomes the accepted text, so a refused keystroke returns to the
            // six digits and not to the four.
            m_lastCodeText = code;
        }
    }
    m_exchange = AskExchangeOfCode(code.c_str(), this);
    // A negative kind means shares: no repo and unit 0. For the others kind 3 counts as repo, and
    // the broker's setting for the exchange picks unit 1 (手) or 2 (张).
    m_kind = GetBondKindOfCode(code, int16_t(m_exchange));
    if (m_kind < 0) {
        m_repo = 0;
        m_unit = 0;
    } else {
        m_repo = m_kind == 3 ? 1 : 0;
        m_unit = (m_exchange == 0 ? g_brokerSettings.SZGZDW : g_brokerSettings.SHGZDW) ? 1 : 2;
    }
    ChooseShareholder(true);
    (Direction() == 1 ? m_sell : m_buy)->setFocus();
    ShowUnit();
    // The field may lose the focus many times with the same code; comparing with m_lastCode keeps
    // that from repeating the requests.
    if (code != m_lastCode) {
        m_lastCode = code;
        ClearQuoteFields();
        PostMessage(GetSafeHwnd(), 0x5541, 0, 0);
    }
}

// Sends the first of the two requests. Busy is set before sending and taken back if nothing went
// out, because then no answer would come to end it.
void CMaidanEntryDlg::LookUpName()
{
    const std::string code = Text(IDC_CODE);
    if (code.size() != 6)
        return;
    SetBusy(true);
    ChooseShareholder(false);
    const std::string holder = formkit::EntryCodeText(m_selected);
    const int sent = g_linkState.request
                         ? g_linkState.request->SendQueryMaxTradable(m_form, m_selectedMarket, holder.c_str(),
                                                                     code.c_str(), 0, kSubTag, 1, 71)
                         : 0;
    if (sent <= 0) {
        SetBusy(false);
        ClearQuoteFields();
    }
}

// Handles both answers of the chain, told apart by the tag. Answers with another sub-tag or tag
// only release the slot and leave the fields as they are.
void CMaidanEntryDlg::OnReply()
{
    formkit::FormReply r;
    r.header = ReadReplyHeader(g_linkState.lastReplyHeader);
    const int tag = r.header.answerTag;
    if (r.header.subTag != kSubTag || (tag != 823 && tag != 824) || !g_linkState.request ||
        !g_linkState.request->replyBuffer) {
        ReleaseRequestSlot();
        return;
    }
    r.data = g_linkState.request->replyBuffer;
    // The length announced in the header is capped at the size of the buffer it describes.
    r.length = std::min<int>(r.header.plainLength, CWtRequest::kReplyBufferSize);
    COrdicom rows(&g_wtDict);
    const bool good = r.OpenFirstLine(rows, tag == 824 ? 1125 : 103);
    if (!good) {
        if (r.HasPayload())
            ReleaseRequestSlot();
        SetBusy(false);
        ClearQuoteFields();
        return;
    }
    if (tag == 824) {
        // The name is kept in m_name because the limit calculation after the second answer needs
        // it.
        m_name = formkit::DictList::Field(rows, 141, 49);
        ReleaseRequestSlot();
        // The second request starts only after the first slot is released. If it goes out, busy
        // stays on until its answer arrives.
        const int sent = g_linkState.request ? g_linkState.request->SendQueryQuote(
                                                   m_form, m_selectedMarket, Text(IDC_CODE).c_str(), kSubTag, 0, 1, 0)
                                             : 0;
        if (sent <= 0) {
            SetBusy(false);
            ClearQuoteFields();
        }
        return;
    }
    // All values are copied into strings before the slot is released; nothing below reads the
    // reply again.
    m_gatewayLimits = std::atoi(formkit::DictList::Field(rows, 956).c_str());
    const std::string close = formkit::DictList::Field(rows, 946);
    const std::string last = formkit::DictList::Field(rows, 949);
    const std::string up = formkit::DictList::Field(rows, 940);
    const std::string down = formkit::DictList::Field(rows, 941);
    ReleaseRequestSlot();
    SetBusy(false);
    const std::string code = Text(IDC_CODE);
    const int exchange = GetExchangeOfCode(code.c_str());
    const float closeValue = float(std::atof(close.c_str()));
    float limitUp = CalcOrderLimitPrice(m_name.c_str(), code.c_str(), exchange, closeValue, 1);
    float limitDown = CalcOrderLimitPrice(m_name.c_str(), code.c_str(), exchange, closeValue, 0);
    // Bonds get the widest range in place of a calculated one, so with these limits the question
    // in OnOK appears only for prices above 99999.99 or below 0.01.
    if (m_kind >= 0) {
        limitUp = 99999.99f;
        limitDown = 0.01f;
    }
    SetText(IDC_CLOSE, close);
    SetText(IDC_LAST, last);
    // Limits sent by the gateway take precedence and are shown as received. Calculated ones
    // follow, blank if not positive, and warrants without gateway limits show none.
    if (m_gatewayLimits) {
        SetText(IDC_LIMIT_UP, up);
        SetText(IDC_LIMIT_DOWN, down);
    } else if (!m_warrant) {
        const char* format = GetPriceDecimalsOfCode(code.c_str()) == 3 ? "%.3f" : "%.2f";
        SetText(IDC_LIMIT_UP, limitUp > 0 ? formkit::FormatValue(format, limitUp) : std::string());
        SetText(IDC_LIMIT_DOWN, limitDown > 0 ? formkit::FormatValue(format, limitDown) : std::string());
    } else {
        SetText(IDC_LIMIT_UP, {});
        SetText(IDC_LIMIT_DOWN, {});
    }
    const float lastValue = float(std::atof(last.c_str()));
    auto* lastLabel = qobject_cast<QLabel*>(item(IDC_LAST));
    // Red marks a last price above the previous close, green one below it, and the normal text
    // colour an equal one.
    if (lastLabel)
        MaidanColour(lastLabel, lastValue > closeValue   ? QColor(255, 0, 0)
                                : lastValue < closeValue ? QColor(0, 128, 0)
                                                         : palette().color(QPalette::WindowText));
}

// Shows the reason and puts the focus on the field at fault with its text selected, so that typing
// replaces it. The dialog stays open.
void CMaidanEntryDlg::Refuse(const std::string& gbk, int focus)
{
    ShowStatus(gbk);
    if (QWidget* w = item(focus)) {
        w->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
    }
}

// Checks code, price, quantity, limits and holder in that order and stops at the first refusal, so
// nothing is stored until all have passed.
void CMaidanEntryDlg::OnOK()
{
    // A key or click that arrives after the end hands over no second record.
    if (m_ended)
        return;
    const std::string code = Text(IDC_CODE);
    if (code.size() != 6 || code == "000000")
        return Refuse("请输入六位股票代码和正确的代码!", IDC_CODE);
    const std::string priceText = Text(IDC_PRICE);
    if (priceText.empty())
        return Refuse("请输入交易价格!", IDC_PRICE);
    const float price = float(std::atof(priceText.c_str()));
    // The negated form also refuses NaN; the second test keeps the price within the bound that
    // OnInitDialog can show again.
    if (!(price > 0.0f) || price > kMaidanNoPrice)
        return Refuse("请输入有效的交易价格!", IDC_PRICE);
    const std::string quantityText = Text(IDC_QUANTITY);
    const long quantity = std::atol(quantityText.c_str());
    if (quantityText.empty() || quantity <= 0)
        return Refuse("请输入交易数量!", IDC_QUANTITY);
    // The limits are read back from the labels. An empty label counts as 0, so while no upper
    // limit is shown any valid price brings up the question.
    if (m_gatewayLimits || !m_warrant) {
        const float up = float(std::atof(Text(IDC_LIMIT_UP).c_str()));
        const float down = float(std::atof(Text(IDC_LIMIT_DOWN).c_str()));
        std::string warning;
        // Both sides pass through the same text-to-float conversion, so a price typed exactly at
        // the limit compares equal and raises no question.
        if (up < price)
            warning = "交易价格高于涨停价,";
        else if (down > price)
            warning = "交易价格低于跌停价,";
        if (!warning.empty()) {
            warning += "\r\n你确定要生成这笔预埋单吗?";
            // A price outside the limits is not forbidden; anything but OK returns to the open
            // dialog with the entries kept.
            if (ShowTradeMessageBox(warning.c_str(), "提示", 1, 32, 0) != IDOK)
                return;
        }
    }
    if (m_holderBox->currentIndex() < 0) {
        ShowStatus("请选择股东代码!");
        m_holderBox->setFocus();
        return;
    }
    // The item data is a table index taken when the list was built, so it is checked against the
    // present count before use.
    const int entry = m_holderBox->currentData().toInt();
    if (entry < 0 || entry >= std::min(g_wtSession.shareholderCount, kMaxShareholders)) {
        ShowStatus("请选择股东代码!");
        m_holderBox->setFocus();
        return;
    }
    const ShareholderEntry& e = g_wtSession.shareholders[entry];
    MaidanOrderRecord record {};
    // Clears padding bytes as well as members, so the record carries no leftover memory contents.
    std::memset(&record, 0, sizeof(record));
    record.market = e.market;
    const std::string holder = formkit::EntryCodeText(e);
    // At most 11 characters are copied, which leaves a zero within the 12 that OnInitDialog reads.
    std::memcpy(record.shareholder, holder.data(), std::min<size_t>(holder.size(), 11));
    record.direction = Direction() == 1 ? '1' : '0';
    std::memcpy(record.code, code.data(), 6);
    record.price = price;
    // The field takes nine characters at most, so the value fits into 32 bits.
    record.quantity = int32_t(quantity);
    record.unit = m_unit;
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    // Packs the local date as year, month and day in one number; tm counts years from 1900 and
    // months from 0, hence the two additions.
    record.date = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    // An edit is written straight into the caller's record, so that record must outlive the
    // dialog; no message is posted for it.
    if (m_edit && m_record) {
        std::memset(m_record, 0, sizeof(*m_record));
        *m_record = record;
    } else {
        auto* posted = new MaidanOrderRecord(record);
        // The view takes the record and frees it; without a view it goes here.
        if (!g_maidanWindow || !PostMessage(g_maidanWindow, kMsgMaidanRecord, WPARAM(posted), LPARAM(-1)))
            delete posted;
    }
    RestartIdleTimer();
    End(IDOK);
}

// The slot has to be released before End, because End clears the busy state that shows a request
// is still out.
void CMaidanEntryDlg::OnCancel()
{
    if (!m_idle)
        ReleaseRequestSlot();
    RestartIdleTimer();
    End(IDCANCEL);
    if (g_maidanWindow)
        PostMessage(g_maidanWindow, kMsgMaidanClosed, 0, 0);
}

// Common end of OK and cancel. The dialog is withdrawn from the receive path before it closes, and
// m_ended blocks a second OnOK.
void CMaidanEntryDlg::End(int result)
{
    m_ended = true;
    if (g_linkState.preOrderDialog == GetSafeHwnd())
        g_linkState.preOrderDialog = nullptr;
    SetBusy(false);
    EndDialog(result);
}

LRESULT CMaidanEntryDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case 0x5541: LookUpName(); return 0;
    case formkit::kMsgReply: OnReply(); return 0;
    case kMsgMaidanCancel: OnCancel(); return 0;
    default: return plat::Dialog::OnMessage(message, wParam, lParam);
    }
}

// Returns true when the key is used up. Enter and Down go from holder to code, direction, price
// and quantity, Up goes back, and Enter on the quantity confirms.
bool CMaidanEntryDlg::OnKey(QObject* watched, int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    QRadioButton* chosen = Direction() == 1 ? m_sell : m_buy;
    const bool radio = watched == m_buy || watched == m_sell;
    if (enter && watched == m_code) {
        const std::string code = Text(IDC_CODE);
        if (code.size() == 3 || code.size() == 4) {
            // Short codes are completed before the focus moves on, so the look-up sees six digits:
            // 519 becomes 600519 and 2001 becomes 002001.
            SetText(IDC_CODE, (code.size() == 3 ? "600" : "00") + code);
            m_lastCodeText = Text(IDC_CODE);
        }
    }
    if (enter || key == Qt::Key_Down) {
        if (watched == m_holderBox)
            m_code->setFocus();
        else if (watched == m_code)
            chosen->setFocus();
        else if (radio)
            m_price->setFocus();
        else if (watched == m_price)
            m_quantity->setFocus();
        else if (watched == m_quantity && enter)
            OnOK();
        // Consumed even where no move was made, so Down on the holder box changes the field and
        // not the chosen holder.
        return true;
    }
    // With two buttons both arrows lead to the other one; the exclusive group unchecks the first.
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && radio) {
        QRadioButton* other = watched == m_buy ? m_sell : m_buy;
        other->setChecked(true);
        other->setFocus();
        return true;
    }
    if (key == Qt::Key_Up) {
        if (watched == m_price)
            chosen->setFocus();
        else if (radio)
            m_code->setFocus();
        else if (watched == m_quantity)
            m_price->setFocus();
        else if (watched == m_code)
            m_holderBox->setFocus();
        return true;
    }
    return false;
}

bool CMaidanEntryDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        RestartIdleTimer();
        if (OnKey(watched, static_cast<QKeyEvent*>(event)->key()))
            return true;
    } else if (event->type() == QEvent::FocusOut && watched == m_code) {
        // Delayed until the focus change is complete, because LookUpCode moves the focus itself.
        // With the dialog as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] { LookUpCode(); });
    } else if (event->type() == QEvent::FocusIn) {
        // Selecting at once would be undone by the mouse press that brought the focus, so it waits
        // for the next turn of the event loop.
        if (auto* e = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, e, [e] { e->selectAll(); });
    }
    return plat::Dialog::eventFilter(watched, event);
}
