/*
 * Collects a registration mode, name and password and leaves them in entry when the user confirms.
 * The radio buttons drive OnMode(), which stores the mode and enables the edits. OnOK() reads the
 * edits, has CheckSignUp() judge them and closes only if they pass. The caller sets
 * hasAutoRelation and hasWebRelation before the dialog opens, as OnInitDialog() reads them once.
 */
#include "terminal/linkdlg/SignUpDlg.h"

#include "platform/text/CodePage.h"
#include "shared/AppMessageBox.h"

#include <openssl/crypto.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

std::string Typed(const QLineEdit* edit)
{
    // The checks see code page 936 bytes, where a Chinese character takes two, whereas
    // setMaxLength() counts UTF-16 units.
    return plat::EncodeText(936, edit->text());
}

void Wipe(std::string& s)
{
    // Cleansed before clear(), which only resets the length and can leave the old bytes in the
    // buffer.
    if (!s.empty())
        OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

} // namespace

CSignUpDlg::CSignUpDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"填寫注冊信息"_qs);
    auto* grid = new QGridLayout(this);
    const QString texts[3] = {u"系統自動完成注冊"_qs, u"我要注冊一新用戶名"_qs, u"與我已有的網站用戶名關聯起來"_qs};
    const int ids[3] = {IDC_AUTO, IDC_NEW_NAME, IDC_WEB_NAME};
    // The loop index is at once the button, its grid row and the mode passed to OnMode(), so the
    // order of texts and ids must match the mode values.
    for (int i = 0; i < 3; ++i) {
        m_radio[i] = new QRadioButton(texts[i], this);
        SetItemId(m_radio[i], ids[i]);
        grid->addWidget(m_radio[i], i, 0, 1, 2);
        QObject::connect(m_radio[i], &QRadioButton::clicked, this, [this, i] { OnMode(i); });
    }
    grid->addWidget(new QLabel(u"用 戶 名:"_qs, this), 3, 0);
    m_user = new QLineEdit(this);
    SetItemId(m_user, IDC_USER);
    m_user->setMaxLength(kSignUpNameMax);
    grid->addWidget(m_user, 3, 1);
    grid->addWidget(new QLabel(u"密    碼:"_qs, this), 4, 0);
    m_password = new QLineEdit(this);
    SetItemId(m_password, IDC_PASSWORD);
    m_password->setMaxLength(kPasswordEditMax);
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_password, 4, 1);
    grid->addWidget(new QLabel(u"確認密碼:"_qs, this), 5, 0);
    m_confirm = new QLineEdit(this);
    SetItemId(m_confirm, IDC_CONFIRM);
    m_confirm->setMaxLength(kPasswordEditMax);
    m_confirm->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_confirm, 5, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(u"確定"_qs, this);
    auto* cancel = new QPushButton(u"取消"_qs, this);
    ok->setDefault(true);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    row->addWidget(ok);
    row->addWidget(cancel);
    grid->addLayout(row, 6, 0, 1, 2);
}

BOOL CSignUpDlg::OnInitDialog()
{
    m_radio[0]->setVisible(hasAutoRelation);
    m_radio[2]->setVisible(hasWebRelation);
    m_radio[kRegisterModeNewName]->setChecked(true);
    OnMode(kRegisterModeNewName);
    m_user->setFocus();
    return FALSE;
}

void CSignUpDlg::OnMode(int mode)
{
    m_mode = mode;
    // setChecked() does not emit clicked, so this does not call OnMode() again.
    m_radio[mode]->setChecked(true);
    const bool typed = mode != 0;
    m_user->setEnabled(typed);
    m_password->setEnabled(typed);
    m_confirm->setEnabled(typed);
}

void CSignUpDlg::OnOK()
{
    // Starts from an empty entry, so automatic mode returns without a name or password from an
    // earlier attempt.
    entry = SignUpEntry{};
    entry.mode = m_mode;
    if (m_mode == 0) {
        EndDialog(IDOK);
        return;
    }
    std::string name = Typed(m_user);
    std::string password = Typed(m_password);
    std::string confirm = Typed(m_confirm);
    const SignUpCheck check = CheckSignUp(m_mode, &name, &password, &confirm);
    // No longer needed after the comparison, so it is wiped whether or not the check passed.
    Wipe(confirm);
    if (check != SignUpCheck::Ok) {
        Wipe(password);
        // The dialog stays open with the edits unchanged. Focus goes to the name if it is empty,
        // and to the password for the other errors.
        AppMessageBox(GetSafeHwnd(), SignUpCheckText(check), MB_ICONWARNING);
        (check == SignUpCheck::EmptyName ? m_user : m_password)->setFocus();
        return;
    }
    entry.name = name;
    entry.password = password;
    // Clears only the local copy; entry.password still holds the plain text for the caller to use
    // and wipe.
    Wipe(password);
    EndDialog(IDOK);
}
