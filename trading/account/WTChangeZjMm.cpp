/*
 * Takes the current fund password and a new one typed twice, and sends both in one request tagged
 * 3011. CheckEntries moves the edits into records and SendChange passes the records on, so the
 * first must succeed before the second runs.
 */
#include "trading/account/WTChangeZjMm.h"

#include <QLabel>

#include "trading/formkit/SecureForm.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/controls/PwdEdit.h"

namespace {

const formkit::PwdChangeShape kFundPasswordShape = {
    "修改资金密码失败!", 109, "提示", 64, "资金密码已经更改,请记住新资金密码!", "修改密码",
    formkit::PwdChangeForm::IDC_CURRENT, "两次输入的资金密码不一致,请重新输入!", true,
};

} // namespace

CWTChangeZjMm::CWTChangeZjMm() : formkit::PwdChangeForm(IDD, kFundPasswordShape)
{
    resize(480, 300);
    SetFormTag(3011);
    PlacePasswordRows({0, 0, 0}, {u"當前資金密碼:", u"新資金密碼:", u"確認新資金密碼:"}, 50, 170,
                      g_brokerSettings.ZJPwdMaxLength, g_brokerSettings.ZJpwdType);
    PlaceChangeControls(170, 162, 50, 204, u"資金密碼必須輸入數字");
}

CWTChangeZjMm::~CWTChangeZjMm()
{
    formkit::WipeRecord(m_currentRecord);
}

void CWTChangeZjMm::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    ResetCaption();
    RestartIdleTimer();
    OpenKeyboard();
}

void CWTChangeZjMm::WipeRecords()
{
    formkit::WipeRecord(m_currentRecord);
    PwdChangeForm::WipeRecords();
}

bool CWTChangeZjMm::CheckEntries()
{
    if (RefuseEmpty({{IDC_CURRENT, "请输入当前资金密码!"}, {IDC_NEW, "请输入新资金密码!"},
                     {IDC_CONFIRM, "请确认新资金密码!"}}))
        return false;
    // The copies are made only when all three fields are filled, so a refused entry leaves no
    // password in the records.
    Password(1)->GetSecureText(&NewRecord());
    Password(0)->GetSecureText(&m_currentRecord);
    return true;
}

// The current password is wiped once the call returns, sent or not, so another try must pass
// through CheckEntries, which fills the record again.
int CWTChangeZjMm::SendChange()
{
    if (!g_linkState.request)
        return 0;
    const int sent =
        g_linkState.request->SendChangeFundPassword(GetSafeHwnd(), m_currentRecord, NewRecord(), short(FormTag()));
    formkit::WipeRecord(m_currentRecord);
    return sent;
}

void RegisterFundPasswordForm()
{
    dispatch::RegisterForm<CWTChangeZjMm>(dispatch::FormClass::WTChangeZjMm);
}
