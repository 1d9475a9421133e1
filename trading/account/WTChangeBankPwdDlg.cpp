/*
 * Collects a bank, the fund password, the current transfer password and a new one typed twice,
 * then sends them as one change request through the shared password form. CheckEntries refuses
 * incomplete input and copies the edits into records, SendChange passes those records on and wipes
 * the two this class owns, and OnErrorReply opens the form for another try. CheckEntries has to
 * succeed before SendChange, which reads only the stored bank code and records, not the edits.
 */
#include "trading/account/WTChangeBankPwdDlg.h"

#include <QComboBox>
#include <QLabel>

#include "trading/formkit/BankRows.h"
#include "trading/formkit/SecureForm.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/controls/PwdEdit.h"

namespace {

const formkit::PwdChangeShape kBankPasswordShape = {
    "银行密码修改失败!", 907, "修改银密", 16, "密码已经更改，请记住新银行密码!", "修改银密",
    CWTChangeBankPwdDlg::IDC_BANK, "两次输入的新密码不一致!", false,
};

} // namespace

// Password edits are known by index: 0 fund, 1 current, 2 new, 4 confirmation. Index 3 is not
// used, and KeyboardFocusIndex relies on the 4. A fund length setting of 0 falls back to 8, while
// a setting of 6 gives 6.
CWTChangeBankPwdDlg::CWTChangeBankPwdDlg() : formkit::PwdChangeForm(IDD, kBankPasswordShape)
{
    Setting(FormSetting::Slot, [this](int slot) { SetFormTag(slot); });
    resize(480, 300);
    PlaceLabel(0, u"銀行:", 50, 42, 118);
    m_bank = Place(IDC_BANK, new QComboBox, 170, 40, 220, 22);
    PlaceLabel(0, u"資金密碼:", 50, 74, 118);
    PlacePassword(IDC_FUND_PASSWORD, 0, 170, 72, 150,
                  unsigned(g_brokerSettings.ZJPwdMaxLength ? g_brokerSettings.ZJPwdMaxLength : 8),
                  g_brokerSettings.ZJpwdType);
    PlaceKeyboardButton(330, 71);
    PlaceLabel(0, u"原來轉帳密碼:", 50, 106, 118);
    PlacePassword(IDC_BANK_PASSWORD, 1, 170, 104, 150, 8, CPwdEdit::kKindDigits);
    PlaceLabel(0, u"新轉帳密碼:", 50, 138, 118);
    PlacePassword(IDC_NEW, 2, 170, 136, 150, 8, CPwdEdit::kKindDigits);
    PlaceLabel(0, u"確認新轉帳密碼:", 50, 170, 118);
    PlacePassword(IDC_CONFIRM, 4, 170, 168, 150, 8, CPwdEdit::kKindDigits);
    PlaceChangeControls(170, 206, 50, 246, u"轉帳密碼必須輸入數字");
}

CWTChangeBankPwdDlg::~CWTChangeBankPwdDlg()
{
    formkit::WipeRecord(m_fundRecord);
    formkit::WipeRecord(m_currentRecord);
}

void CWTChangeBankPwdDlg::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    ResetCaption();
    formkit::FillBankCombo(m_bank);
    RestartIdleTimer();
    OpenKeyboard();
}

void CWTChangeBankPwdDlg::WipeRecords()
{
    formkit::WipeRecord(m_fundRecord);
    formkit::WipeRecord(m_currentRecord);
    PwdChangeForm::WipeRecords();
}

void CWTChangeBankPwdDlg::EnablePair(bool enable)
{
    PwdChangeForm::EnablePair(enable);
    EnableItem(IDC_BANK, enable);
}

int CWTChangeBankPwdDlg::KeyboardFocusIndex()
{
    // The confirmation's index opens the keyboard on the new password.
    return LastPasswordEdit() == 4 ? 2 : LastPasswordEdit();
}

// The passwords are copied only after the bank and all four fields have passed, so a refused entry
// puts nothing into the records.
bool CWTChangeBankPwdDlg::CheckEntries()
{
    m_bankCode = formkit::BankCodeAt(m_bank->currentIndex());
    if (m_bankCode.empty()) {
        Box("银行选择有误!", 48, "提示");
        FocusItem(IDC_BANK);
        return false;
    }
    if (RefuseEmpty({{IDC_FUND_PASSWORD, "请输入资金密码"}, {IDC_BANK_PASSWORD, "请输入原来密码!"},
                     {IDC_NEW, "请输入新密码!"}, {IDC_CONFIRM, "请确认新密码!"}}))
        return false;
    Password(2)->GetSecureText(&NewRecord());
    Password(0)->GetSecureText(&m_fundRecord);
    Password(1)->GetSecureText(&m_currentRecord);
    return true;
}

// The two current passwords are wiped once the call returns, whether or not it was sent, so
// another try must go through CheckEntries to fill them again.
int CWTChangeBankPwdDlg::SendChange()
{
    if (!g_linkState.request)
        return 0;
    const int sent = g_linkState.request->SendChangeBankPassword(GetSafeHwnd(), m_bankCode.c_str(), m_fundRecord,
                                                                 m_currentRecord, NewRecord(), short(FormTag()));
    formkit::WipeRecord(m_fundRecord);
    formkit::WipeRecord(m_currentRecord);
    return sent;
}

void CWTChangeBankPwdDlg::OnErrorReply()
{
    WipeRecords();
    SetBusy(false);
    EnablePair(true);
    ResetForm();
    FocusItem(IDC_BANK);
}

void RegisterBankPasswordForm()
{
    dispatch::RegisterForm<CWTChangeBankPwdDlg>(dispatch::FormClass::WTChangeBankPwdDlg);
}
