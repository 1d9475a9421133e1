/*
 * Runs one dialog in two modes that share the base form's submit, reply and error paths: changing
 * the trade password, or giving up a won allotment. The overrides branch on m_mode, which the
 * GiveUp setting raises to 1. The password path goes through CheckEntries, AcceptNewPassword,
 * SendChange and OnChanged. The give-up path resolves the code when the quantity edit gets the
 * focus, sends an order in GiveUp and finishes in OnGiveUpReply or OnErrorReply, with m_guard
 * blocking a second order meanwhile.
 */
#include "trading/account/WTChangePwdDlg.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/AnswerFault.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/SecureForm.h"
#include "trading/account/WTChangeBankPwdDlg.h"
#include "trading/account/WTChangeZjMm.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"

namespace {

const formkit::PwdChangeShape kTradePasswordShape = {
    "修改交易密码失败!", 107, "提示", 64, "交易密码已经更改,请记住新交易密码!", "修改密码",
    formkit::PwdChangeForm::IDC_CURRENT, "两次输入的交易密码不一致,请重新输入!", true,
};

// Serves both as the form tag of the give-up mode and as the tag passed with the order.
constexpr int kGiveUpTag = 3047;

// A digits-only edit: a change that does not pass goes back to the last
// text that did.
void KeepDigitsOnly(QLineEdit* edit, std::function<void()> after)
{
    // Shared by later runs of the handler and empty at first, so a bad first input leaves the edit
    // empty.
    auto last = std::make_shared<QString>();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, last, after](const QString& text) {
        if (!ValidateInputText(text.toStdString(), 1)) {
            // Without the blocker, putting the old text back would raise textChanged and enter
            // this handler again.
            const QSignalBlocker block(edit);
            edit->setText(*last);
            edit->setCursorPosition(int(last->size()));
        }
        // The callback runs before the text is remembered, because it may rewrite the edit: after
        // "007" has become "7", the text to go back to is "7".
        if (after)
            after();
        *last = edit->text();
    });
}

std::string GiveUpTrim(const QString& text)
{
    return wtshell::TrimWhite(text.toStdString());
}

} // namespace

CWTChangePwdDlg::CWTChangePwdDlg() : formkit::PwdChangeForm(IDD, kTradePasswordShape)
{
    // A non-zero setting has to arrive before OnInitialUpdate, which picks the visible controls,
    // the title and the first focus from m_mode.
    Setting(FormSetting::GiveUp, [this](int giveUp) {
        if (!giveUp)
            return;
        m_mode = 1;
        SetFormTag(kGiveUpTag);
    });
    resize(530, 320);
    SetFormTag(3005);
    PlacePasswordRows({IDC_CURRENT_LABEL, IDC_NEW_LABEL, IDC_CONFIRM_LABEL},
                      {u"當前交易密碼:", u"新交易密碼:", u"確認新交易密碼:"}, 60, 190, g_brokerSettings.PwdMaxLength,
                      g_brokerSettings.pwdType);
    PlaceChangeControls(190, 162, 60, 204, u"交易密碼必須輸入數字");
    // The give-up controls.
    PlaceLabel(IDC_HOLDER_LABEL, u"股東代碼:", 60, 62, 100);
    m_holder = Place(IDC_HOLDER, new QComboBox, 170, 60, 200, 22);
    PlaceLabel(IDC_CODE_LABEL, u"證券代碼:", 60, 94, 100);
    m_code = PlaceEdit(IDC_CODE, 170, 92, 120, 6, nullptr);
    PlaceLabel(IDC_QUANTITY_LABEL, u"放棄股數:", 60, 126, 100);
    m_quantity = PlaceEdit(IDC_QUANTITY, 170, 124, 120, 9, nullptr);
    PlaceLabel(IDC_UNIT, u"股", 300, 126, 40);
    auto* giveUp = Place(IDC_GIVE_UP, new QPushButton(QString::fromUtf16(u"確 定")), 170, 162, 100, 26);
    connect(giveUp, &QPushButton::clicked, this, [this] { GiveUp(); });
    KeepDigitsOnly(m_code, [this] { m_code->update(); });
    // Leading zeros go: "007" reads 7.
    KeepDigitsOnly(m_quantity, [this] {
        const QString text = m_quantity->text();
        if (text.isEmpty())
            return;
        // An emptied edit has already returned, so the field can be cleared without a 0 appearing
        // in it. "0" itself prints as "0" and stays unchanged.
        long v = std::strtol(text.toStdString().c_str(), nullptr, 10);
        char number[24];
        std::snprintf(number, sizeof(number), "%ld", v < 0 ? 0L : v);
        if (text != QLatin1String(number)) {
            const QSignalBlocker block(m_quantity);
            m_quantity->setText(QLatin1String(number));
        }
    });
    m_holder->installEventFilter(this);
}

// Each control belongs to one of the two lists and is both shown and enabled, or hidden and
// disabled, by mode. A control added to the dialog needs a place in one of them, or it appears in
// both modes. The int casts give the second list one element type, as its ids come from this class
// and from the base.
void CWTChangePwdDlg::ApplyMode()
{
    const bool giveUp = m_mode == 1;
    for (int id : {IDC_HOLDER_LABEL, IDC_CODE_LABEL, IDC_QUANTITY_LABEL, IDC_UNIT, IDC_HOLDER, IDC_CODE, IDC_QUANTITY,
                   IDC_GIVE_UP}) {
        ShowItem(id, giveUp);
        EnableItem(id, giveUp);
    }
    for (int id : {int(IDC_RULE), int(IDC_CURRENT_LABEL), int(IDC_NEW_LABEL), int(IDC_CONFIRM_LABEL),
                   int(IDC_CURRENT), int(IDC_NEW), int(IDC_CONFIRM), int(IDC_CHANGE), int(IDC_KEYBOARD)}) {
        ShowItem(id, !giveUp);
        EnableItem(id, !giveUp);
    }
}

void CWTChangePwdDlg::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    ResetCaption();
    ApplyMode();
    if (m_mode == 1) {
        SetTitle("放 弃 中 签", m_holder->x(), 8, RGB(255, 0, 0));
        FillHolderCombo();
        FocusItem(IDC_CODE);
        RestartIdleTimer();
        return;
    }
    SetTitle("修 改 密 码", 100, 8, RGB(255, 0, 0));
    const int type = g_brokerSettings.pwdType;
    char rule[64];
    std::snprintf(rule, sizeof(rule), "交易密码必须输入%s", type == 1 ? "数字" : type == 2 ? "字母" : "数字和字母");
    SetItemText(IDC_RULE, rule);
    RestartIdleTimer();
    OpenKeyboard();
}

// In give-up mode the chosen shareholder stays, and only the code and the quantity are cleared.
// ResolveCode also uses this when the typed code is unknown.
void CWTChangePwdDlg::ResetForm()
{
    if (m_mode == 0) {
        PwdChangeForm::ResetForm();
        return;
    }
    m_code->clear();
    m_quantity->clear();
}

void CWTChangePwdDlg::Submit()
{
    if (m_mode == 1)
        GiveUp();
    else
        Change();
}

// Enter submits from the last entry of the mode: the quantity when giving up, the confirmation
// when changing the password.
bool CWTChangePwdDlg::EnterSubmits(int controlId)
{
    return controlId == (m_mode == 1 ? int(IDC_QUANTITY) : int(IDC_CONFIRM));
}

void CWTChangePwdDlg::EnablePair(bool enable)
{
    EnableItem(m_mode == 1 ? int(IDC_GIVE_UP) : int(IDC_CHANGE), enable);
}

// ---- trade password ----

bool CWTChangePwdDlg::CheckEntries()
{
    if (RefuseEmpty({{IDC_CURRENT, "请输入当前交易密码!"}, {IDC_NEW, "请输入新交易密码!"},
                     {IDC_CONFIRM, "请确认新交易密码!"}}))
        return false;
    // Checked here against the password of the login: a wrong one is never sent.
    if (!Password(0)->IsSameSecureText(&g_wtSession.tradePassword)) {
        Box("当前交易密码不正确,请重新输入!", 48, "提示");
        FocusItem(IDC_CURRENT);
        return false;
    }
    // AcceptNewPassword and SendChange both read this record, so it is filled here, once nothing
    // can refuse the entries any more.
    Password(1)->GetSecureText(&NewRecord());
    return true;
}

// A new password that is not weak passes without a question. For a weak one only IDYES goes on;
// since answer starts at 0, any other outcome counts as no, empties the new entries and stops the
// change.
bool CWTChangePwdDlg::AcceptNewPassword()
{
    if (!formkit::IsWeakNewPassword(*Password(1), NewRecord()))
        return true;
    int answer = 0;
    Box("新密码过于简单或太有规律!\r\n\r\n确认要修改吗？是就改，否不改 ", 64, "提示", 4, &answer);
    if (answer == IDYES)
        return true;
    EmptyNewEntries();
    return false;
}

int CWTChangePwdDlg::SendChange()
{
    return g_linkState.request
               ? g_linkState.request->SendChangeTradePassword(GetSafeHwnd(), NewRecord(), short(FormTag()))
               : 0;
}

// From here on CheckEntries compares the current-password entry with the new password, so a second
// change in the same session must start from it.
void CWTChangePwdDlg::OnChanged()
{
    // Every later request sends the new password as 134.
    g_wtSession.tradePassword = NewRecord();
}

// ---- give-up ----

void CWTChangePwdDlg::FillHolderCombo()
{
    formkit::SyncDefaultShareholders();
    const QSignalBlocker block(m_holder);
    m_holder->clear();
    const int kind = g_loginParams.accountType;
    std::string preferred;
    // The account type is used as an array index, so it is checked against kMarkets first. The
    // code is read with strnlen because it may fill its array without a terminating zero.
    if (kind >= 0 && kind < ShareholderDefaults::kMarkets && g_shareholderDefaults.set[kind])
        preferred.assign(g_shareholderDefaults.code[kind],
                         strnlen(g_shareholderDefaults.code[kind], sizeof(g_shareholderDefaults.code[kind])));
    int chosen = -1;
    for (const formkit::HeldEntry& held : formkit::AccountEntries()) {
        // The repo kinds are not given up.
        const char* format = formkit::StockHolderRowFormat(held.entry->market);
        if (!format)
            continue;
        formkit::AddHolderRow(m_holder, format, held.code, held.index);
        if (chosen < 0 && !preferred.empty() && held.code == preferred)
            chosen = m_holder->count() - 1;
    }
    // The preferred shareholder wins if it has a row, otherwise the first row is taken, and -1
    // leaves an empty combo without a selection.
    m_holder->setCurrentIndex(chosen >= 0 ? chosen : (m_holder->count() > 0 ? 0 : -1));
    m_holderText = m_holder->currentText().toStdString();
}

// Works from the typed code to exchange, market and bond kind, then to the unit and the matching
// shareholder row. GiveUp sends the m_unit left here, so this must run again after the code
// changes; eventFilter sees to that whenever the quantity edit gets the focus.
void CWTChangePwdDlg::ResolveCode()
{
    std::string code = GiveUpTrim(m_code->text());
    switch (formkit::TakeTypedCode(code)) {
    case formkit::TypedCode::None: return;
    case formkit::TypedCode::Unknown: ResetForm(); return;
    case formkit::TypedCode::Expanded: m_code->setText(QString::fromLatin1(code.c_str())); break;
    case formkit::TypedCode::Typed: break;
    }
    m_exchange = AskExchangeOfCode(code.c_str(), this);
    m_market = formkit::MarketTypeOr(code, m_exchange);
    m_bondKind = GetBondKindOfCode(code, int16_t(m_exchange));
    // A negative kind means the code is not a bond: the unit goes back to shares and m_unit to 0,
    // but only if an earlier code had changed them.
    if (m_bondKind < 0) {
        if (m_unitShown) {
            SetItemText(IDC_UNIT, "股");
            m_unitShown = 0;
            m_unit = 0;
        }
        m_repo = 0;
    } else {
        // Exchange 1 reads SHGZDW and any other exchange reads SZGZDW. A non-zero setting gives
        // unit 1, shown as 手, and zero gives unit 2, shown as 张. So exchange 1 with SHGZDW at 0
        // shows 张 and sends 2.
        const int lots = m_exchange == 1 ? g_brokerSettings.SHGZDW : g_brokerSettings.SZGZDW;
        m_unit = lots ? 1 : 2;
        SetItemText(IDC_UNIT, m_unit == 1 ? "手" : "张");
        m_unitShown = 1;
        if (m_bondKind != 0)
            m_repo = m_bondKind == 3 ? 1 : 0;
    }
    const int line = m_holder->currentIndex();
    const int entry = line >= 0 ? m_holder->itemData(line).toInt() : -1;
    if (entry < 0 || entry >= g_wtSession.shareholderCount)
        return;
    // A copy, so choosing another shareholder for the code does not alter the session's own list.
    m_chosen = g_wtSession.shareholders[entry];
    SelectShareholderForCode(m_chosen, code.c_str(), m_repo);
    const std::string chosenCode = formkit::EntryCodeText(m_chosen);
    for (int row = 0; row < m_holder->count(); ++row) {
        const int i = m_holder->itemData(row).toInt();
        if (i < 0 || i >= g_wtSession.shareholderCount)
            continue;
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        // Code and market must both match, so a row with the same code in another market is passed
        // over. The matching row also becomes the session's current shareholder.
        if (formkit::EntryCodeText(e) == chosenCode && e.market == m_market) {
            const QSignalBlocker block(m_holder);
            m_holder->setCurrentIndex(row);
            g_wtSession.SetCurrentShareholder(i);
            break;
        }
    }
    m_holderText = m_holder->currentText().toStdString();
}

// Lets the next give-up start. Each way out of GiveUp that leaves no request waiting must come
// through here, or the button would do nothing from then on.
void CWTChangePwdDlg::EndGiveUp()
{
    m_guard = 0;
}

// The guard is taken before the first message box and, after a successful send, stays taken until
// the reply or the error reply. A second Enter or click in that time returns at once.
void CWTChangePwdDlg::GiveUp()
{
    RestartIdleTimer();
    if (m_guard)
        return;
    m_guard = 1;
    const int line = m_holder->currentIndex();
    const int entry = line >= 0 ? m_holder->itemData(line).toInt() : -1;
    if (entry < 0 || entry >= g_wtSession.shareholderCount) {
        Box("请选择股东代码!", 64, "提示");
        FocusItem(IDC_HOLDER);
        return EndGiveUp();
    }
    const ShareholderEntry e = g_wtSession.shareholders[entry];
    const std::string code = GiveUpTrim(m_code->text());
    if (code.empty()) {
        Box("请输入证券代码!", 64, "提示");
        FocusItem(IDC_CODE);
        return EndGiveUp();
    }
    const std::string quantity = GiveUpTrim(m_quantity->text());
    const long number = std::strtol(quantity.c_str(), nullptr, 10);
    // strtol gives 0 for an empty text, so an empty quantity and a typed 0 are refused by the same
    // test.
    if (number <= 0) {
        Box("请输入放弃股数!", 64, "提示");
        FocusItem(IDC_QUANTITY);
        return EndGiveUp();
    }
    const std::string holder = formkit::EntryCodeText(e);
    char text[256];
    std::snprintf(text, sizeof(text), "你确定要放弃%s的中签吗?\r\n股东代码:%s\r\n放弃股数:%s", code.c_str(),
                  holder.c_str(), quantity.c_str());
    int answer = 0;
    Box(text, 32, "提示", 1, &answer);
    if (answer == IDCANCEL)
        return EndGiveUp();
    SetBusy(true);
    EnablePair(false);
    // Keeps the shareholder the order is sent with, so the reply message names that one even if
    // the combo has changed since.
    m_chosen = e;
    // The quantity goes as typed, in the unit the code resolved.
    const OrderTicket ticket {code, e.market, holder, 1.0f, int(number), 65, m_unit, ""};
    const int sent = g_linkState.request ? g_linkState.request->SendOrder(GetSafeHwnd(), ticket, kGiveUpTag) : 0;
    // Nothing went out, so no reply will come to undo the busy state. It is undone here, before
    // the message is shown.
    if (sent <= 0) {
        SetBusy(false);
        EnablePair(true);
        EndGiveUp();
        Box("放弃中签失败!", 16, "错误");
    }
}

namespace {

const formkit::FaultTexts kGiveUpFaults {"放弃中签请求不成功!", "放弃中签请求不成功!", "创建字典数据错误", "",
                                         {{48, "提示"}, {48, "提示"}, {64, "提示"}, {48, "提示"}}};

} // namespace

// A reply that TakeReply does not accept leaves the form as it is, still waiting. An accepted one
// ends the give-up whether the broker agreed or refused, and either way the guard and the button
// are released.
void CWTChangePwdDlg::OnGiveUpReply()
{
    formkit::FormReply r;
    if (!TakeReply({804}, r))
        return;
    SetBusy(false);
    COrdicom rows(&g_wtDict);
    if (formkit::TakeAnswer(*this, r, rows, 203, kGiveUpFaults)) {
        std::string contract;
        // MoveToLine returns 0 on success. Without a first line the contract number stays empty,
        // and the message is still shown.
        if (rows.MoveToLine(1) == 0)
            contract = formkit::DictList::Field(rows, 146, 198);
        if (g_tradeSettings.saveWtInfo) {
            // A failed log write is only reported, because the broker has already answered the
            // order.
            char error[100] = {};
            if (!AppendOrderLog(contract.c_str(), 1, error))
                Box(std::string("保存本次委托信息失败!") + error, 64, "提示");
        }
        ReleaseRequestSlot();
        char text[320];
        std::snprintf(text, sizeof(text), "以股东代码 %s进行交易,证券系统返回的合同号:%s",
                      formkit::EntryCodeText(m_chosen).c_str(), contract.c_str());
        Box(text, 64, "提示");
        if (g_clientConfig.clean)
            ResetForm();
    }
    EndGiveUp();
    EnablePair(true);
    FocusItem(IDC_CODE);
}

void CWTChangePwdDlg::OnReply()
{
    if (m_mode == 1)
        OnGiveUpReply();
    else
        PwdChangeForm::OnReply();
}

// In give-up mode the code and quantity stay in the edits, so the user can send them again.
// Clearing the guard is what makes that possible.
void CWTChangePwdDlg::OnErrorReply()
{
    if (m_mode == 0) {
        PwdChangeForm::OnErrorReply();
        return;
    }
    SetBusy(false);
    EnablePair(true);
    EndGiveUp();
}

// Down in the quantity edit is taken here and does nothing, so the base form does not get to act
// on it.
bool CWTChangePwdDlg::OnFormKey(int controlId, QKeyEvent* event)
{
    if (m_mode == 1 && controlId == IDC_QUANTITY && event->key() == Qt::Key_Down)
        return true;
    return PwdChangeForm::OnFormKey(controlId, event);
}

// Enter submits from the quantity edit, which has to have the focus for that, so the unit and the
// shareholder have been resolved by then.
bool CWTChangePwdDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (m_mode == 1 && watched == m_quantity && event->type() == QEvent::FocusIn)
        ResolveCode();
    if (m_mode == 1 && watched == m_holder && event->type() == QEvent::FocusIn)
        RestartIdleTimer();
    return PwdChangeForm::eventFilter(watched, event);
}

void RegisterPasswordForms()
{
    dispatch::RegisterForm<CWTChangePwdDlg>(dispatch::FormClass::WTChangePwdDlg);
    RegisterFundPasswordForm();
    RegisterBankPasswordForm();
}
