/*
 * Collects how a new user is to be named and, for a typed name, the name and password. The index
 * of a radio button is the mode: OnMode stores it in m_mode and enables or disables the edits, and
 * OnOK reads it to decide whether there is typed text to check. entry is rebuilt on each OK and is
 * complete once the dialog ends with IDOK.
 */
#include "terminal/linkdlg/login/SignUpDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

std::string Typed(const QLineEdit* edit)
{
    return plat::EncodeText(936, edit->text());
}

} // namespace

CSignUpDlg::CSignUpDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"填寫注冊信息"_qs);
    auto* grid = new QGridLayout(this);
    const QString texts[3] = {u"系統自動完成注冊"_qs, u"我要注冊一新用戶名"_qs, u"與我已有的網站用戶名關聯起來"_qs};
    const int ids[3] = {IDC_AUTO, IDC_NEW_NAME, IDC_WEB_NAME};
    // i is both the grid row and the mode, so the order of texts and ids fixes the meaning: 0
    // automatic, 1 new name, 2 web name.
    for (int i = 0; i < 3; ++i) {
        m_radio[i] = new QRadioButton(texts[i], this);
        SetItemId(m_radio[i], ids[i]);
        grid->addWidget(m_radio[i], i, 0, 1, 2);
        QObject::connect(m_radio[i], &QRadioButton::clicked, this, [this, i] { OnMode(i); });
    }
    m_user = plat::AddEditRow(grid, 3, u"用 戶 名:"_qs, IDC_USER, kSignUpNameMax);
    m_password = plat::AddEditRow(grid, 4, u"密    碼:"_qs, IDC_PASSWORD, kPasswordEditMax, true);
    m_confirm = plat::AddEditRow(grid, 5, u"確認密碼:"_qs, IDC_CONFIRM, kPasswordEditMax, true);

    grid->addLayout(plat::OkCancelRow(this, u"確定"_qs).row, 6, 0, 1, 2);
}

BOOL CSignUpDlg::OnInitDialog()
{
    m_radio[0]->setVisible(hasAutoRelation);
    m_radio[2]->setVisible(hasWebRelation);
    m_radio[kRegisterModeNewName]->setChecked(true);
    OnMode(kRegisterModeNewName);
    m_user->setFocus();
    // By the Windows convention FALSE says the focus was already set here, so the default focus is
    // not applied.
    return FALSE;
}

void CSignUpDlg::OnMode(int mode)
{
    m_mode = mode;
    m_radio[mode]->setChecked(true);
    const bool typed = mode != 0;
    m_user->setEnabled(typed);
    m_password->setEnabled(typed);
    m_confirm->setEnabled(typed);
}

void CSignUpDlg::OnOK()
{
    entry = SignUpEntry{};
    entry.mode = m_mode;
    // The automatic mode has nothing typed to check, so entry goes out with just its mode set.
    if (m_mode == 0) {
        EndDialog(IDOK);
        return;
    }
    std::string name = Typed(m_user);
    std::string password = Typed(m_password);
    std::string confirm = Typed(m_confirm);
    const SignUpCheck check = CheckSignUp(m_mode, &name, &password, &confirm);
    WipeTyped(&confirm);
    if (check != SignUpCheck::Ok) {
        WipeTyped(&password);
        AppMessageBox(GetSafeHwnd(), SignUpCheckText(check), MB_ICONWARNING);
        (check == SignUpCheck::EmptyName ? m_user : m_password)->setFocus();
        return;
    }
    entry.name = name;
    entry.password = password;
    WipeTyped(&password);
    EndDialog(IDOK);
}
