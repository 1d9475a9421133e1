/*
 * Asks for a branch, an account kind, an account and its password, and hands them on as a
 * TradeAccountEntry. The caller sets accountInputOnly, miscJyStyle and choices before the dialog
 * opens; OnInitDialog fills the controls from them and from the branch table. OnOK checks the
 * input, fills entry and updates choices for the next time. Rows of the branch box and indexes of
 * the table are the same numbers, so the table must not change while the dialog is open.
 */
#include "terminal/linkdlg/login/TradeAccountDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <openssl/crypto.h>

#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QString ShownTradeAccountDlg(const char* gbk)
{
    return plat::DecodeText(950, ConvertText(gbk));
}

std::string TypedTradeAccountDlg(const QLineEdit* edit)
{
    return plat::EncodeText(936, edit->text());
}

} // namespace

// The branch table is kept by reference and must outlive the dialog.
CTradeAccountDlg::CTradeAccountDlg(const BranchTable& branches, std::string programDir, QWidget* parent)
    : plat::Dialog(parent), m_branches(branches), m_programDir(std::move(programDir))
{
    SetItemId(this, IDD);
    setWindowTitle(u"進行交易驗證"_qs);
    auto* grid = new QGridLayout(this);
    m_heading = new QLabel(u"請輸入您的交易帳號信息,以校驗您的身份:"_qs, this);
    SetItemId(m_heading, IDC_HEADING);
    grid->addWidget(m_heading, 0, 0, 1, 2);

    grid->addWidget(new QLabel(u"營 業 部:"_qs, this), 1, 0);
    m_branch = new QComboBox(this);
    SetItemId(m_branch, IDC_BRANCH);
    grid->addWidget(m_branch, 1, 1);

    grid->addWidget(new QLabel(u"帳號類型:"_qs, this), 2, 0);
    m_kind = new QComboBox(this);
    SetItemId(m_kind, IDC_KIND);
    for (int i = 0; i < kAccountKindCount; ++i)
        m_kind->addItem(ShownTradeAccountDlg(AccountKindText(i)));
    grid->addWidget(m_kind, 2, 1);

    m_accountLabel = new QLabel(this);
    SetItemId(m_accountLabel, IDC_ACCOUNT_LABEL);
    grid->addWidget(m_accountLabel, 3, 0);
    m_account = new QLineEdit(this);
    SetItemId(m_account, IDC_ACCOUNT);
    m_account->setMaxLength(kTradeAccountEditMax);
    grid->addWidget(m_account, 3, 1);

    m_password = plat::AddEditRow(grid, 4, u"交易密碼:"_qs, IDC_PASSWORD, kTradeAccountEditMax, true);

    m_remember = new QCheckBox(u"記住帳號"_qs, this);
    SetItemId(m_remember, IDC_REMEMBER);
    grid->addWidget(m_remember, 5, 1);

    grid->addLayout(plat::OkCancelRow(this, u"確定"_qs).row, 6, 0, 1, 2);

    // Connected after the box is filled, because adding the first item already changes the current
    // index. OnInitDialog sets the label itself.
    QObject::connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) { OnKindChanged(index); });
}

BOOL CTradeAccountDlg::OnInitDialog()
{
    if (accountInputOnly)
        m_heading->setText(ShownTradeAccountDlg("请输入交易帐号信息:"));
    m_branch->clear();
    for (const BranchEntry& e : m_branches.entries) {
        // A name that fills its whole field has no terminating zero. The copy is one byte longer
        // and zeroed, so it ends in one.
        char name[sizeof(e.name) + 1] = {};
        std::memcpy(name, e.name, sizeof(e.name));
        m_branch->addItem(ShownTradeAccountDlg(name));
    }
    const int count = int(m_branches.entries.size());
    // A preselection outside the table falls back to the first row: with 3 branches, 2 is kept,
    // while -1 and 3 become 0.
    if (count > 0)
        m_branch->setCurrentIndex(m_branches.primary >= 0 && m_branches.primary < count ? m_branches.primary : 0);

    m_remember->setChecked(choices->rememberAccount);
    // In a plain registration the kind is fixed to the fund account and the box is locked; either
    // switch frees it and restores the remembered kind.
    if (!accountInputOnly && !miscJyStyle) {
        m_kind->setCurrentIndex(kFundAccountKind);
        m_kind->setEnabled(false);
    } else {
        m_kind->setCurrentIndex(choices->accountKindIndex);
    }
    // The box signals only when its index changes. If the wanted kind was already current, the
    // label would stay empty without this call.
    OnKindChanged(m_kind->currentIndex());
    if (choices->rememberAccount) {
        m_account->setText(plat::DecodeText(936, choices->account.c_str()));
        m_password->setFocus();
    } else {
        m_account->setFocus();
    }
    return FALSE;
}

void CTradeAccountDlg::OnKindChanged(int index)
{
    m_accountLabel->setText(ShownTradeAccountDlg(AccountLabelText(index).c_str()));
}

void CTradeAccountDlg::OnOK()
{
    const int index = m_branch->currentIndex();
    const int count = int(m_branches.entries.size());
    if (index < 0 || index >= count)
        return;
    // Stored before the account is checked, so the branch is kept as the next preselection even if
    // the check below fails.
    WritePrimaryBranch(m_programDir, index);
    chosenBranch = index;

    std::string account = TypedTradeAccountDlg(m_account);
    std::string password = TypedTradeAccountDlg(m_password);
    const TradeAccountCheck check = CheckTradeAccount(index, count, &account, &password);
    if (check != TradeAccountCheck::Ok) {
        AppMessageBox(GetSafeHwnd(), TradeAccountCheckText(check), MB_ICONWARNING);
        (check == TradeAccountCheck::EmptyAccount ? m_account : m_password)->setFocus();
        return;
    }
    const int kind = m_kind->currentIndex();
    const BranchEntry& branch = m_branches.entries[size_t(index)];
    // The number may fill its field without a terminating zero, so strnlen stops at the field's
    // size.
    entry.branchNumber.assign(branch.number, strnlen(branch.number, sizeof(branch.number)));
    entry.kindCode = AccountKindCode(kind);
    entry.account = account;
    entry.password = password;
    OPENSSL_cleanse(password.data(), password.size());
    // A box without a selection gives -1; the fallback keeps a valid index for the next
    // OnInitDialog.
    choices->accountKindIndex = kind >= 0 && kind < kAccountKindCount ? kind : kFundAccountKind;
    choices->rememberAccount = m_remember->isChecked();
    // The cut to 19 bytes affects just the remembered copy; entry keeps the whole account.
    if (choices->rememberAccount)
        choices->account = account.substr(0, 19);
    EndDialog(IDOK);
}
