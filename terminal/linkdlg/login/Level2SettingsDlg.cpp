/*
 * Shows the Level2 login settings and writes them back. OnInitDialog loads them from the user's
 * ini path into the fields, OnType enables the fields that fit the chosen login type, and OnOK
 * hands the edited values to SaveLevel2Settings, closing only when that returns Ok. User name and
 * password are code page 936 bytes in the settings but Unicode in the fields, so both directions
 * convert.
 */
#include "terminal/linkdlg/login/Level2SettingsDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/UrlLink.h"
#include "terminal/shell/app/AppGlobals.h"

#include <openssl/crypto.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Takes GBK text through ConvertText and decodes the result as code page 950, so the argument must
// not already be Big5.
QString ShownLevel2SettingsDlg(const char* gbk)
{
    return plat::DecodeText(950, ConvertText(gbk));
}

CUrlLink* Link(QWidget* parent, int id, const char16_t* text, const std::string& url)
{
    auto* link = new CUrlLink(parent, id);
    link->SetWindowText(plat::EncodeText(950, QString::fromUtf16(text)).c_str());
    link->SetTarget(url.c_str());
    link->SetColors(0x0000FF, 0x408080);
    link->Attach();
    // The link is as large as its text; the layout keeps that size.
    link->setFixedSize(link->size());
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

} // namespace

CLevel2SettingsDlg::CLevel2SettingsDlg(std::string userIni, const std::string& registerUrl,
                                       const std::string& userInfoUrl, QWidget* parent)
    : plat::Dialog(parent), m_userIni(std::move(userIni))
{
    SetItemId(this, IDD);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(u"登錄方式:"_qs, this), 0, 0);
    m_type = new QComboBox(this);
    SetItemId(m_type, IDC_TYPE);
    // The item index is the type number itself: OnInitDialog selects by it and OnOK reads it back,
    // so the order must stay 0, 1, 2.
    for (int i = 0; i < 3; ++i)
        m_type->addItem(ShownLevel2SettingsDlg(Level2TypeText(i)));
    grid->addWidget(m_type, 0, 1);
    m_user = plat::AddEditRow(grid, 1, u"用 戶 名:"_qs, IDC_USER, 19);
    m_password = plat::AddEditRow(grid, 2, u"密    碼:"_qs, IDC_PASSWORD, 19, true);
    m_apply = Link(this, IDC_APPLY_LINK, u"了解和申請Level2服務", registerUrl);
    m_info = Link(this, IDC_INFO_LINK, u"我的Level2帳戶信息", userInfoUrl);
    auto* links = new QHBoxLayout;
    links->addWidget(m_apply);
    links->addWidget(m_info);
    links->addStretch(1);
    grid->addLayout(links, 3, 0, 1, 2);
    grid->addLayout(plat::OkCancelRow(this, u"保存設置"_qs).row, 4, 0, 1, 2);
    // Connected only after the combo is filled and the edits exist, because adding the first item
    // changes the index and OnType uses both edits.
    QObject::connect(m_type, &QComboBox::currentIndexChanged, this, [this](int t) { OnType(t); });
}

BOOL CLevel2SettingsDlg::OnInitDialog()
{
    setWindowTitle(ShownLevel2SettingsDlg((AppGlobals().productName + " 高级设置").c_str()));
    Level2Settings s = LoadLevel2Settings(m_userIni);
    m_user->setText(plat::DecodeText(936, s.userName.c_str()));
    m_password->setText(plat::DecodeText(936, s.password.c_str()));
    OPENSSL_cleanse(s.password.data(), s.password.size());
    m_type->setCurrentIndex(s.type);
    // Selecting index 0 when it is already current emits no signal, so the fields' state is set
    // here explicitly.
    OnType(s.type);
    if (s.type == 1) {
        if (m_user->text().isEmpty())
            m_user->setFocus();
        else if (m_password->text().isEmpty())
            m_password->setFocus();
        else
            item(IDOK)->setFocus();
    }
    return FALSE;
}

void CLevel2SettingsDlg::OnType(int type)
{
    // Only type 1 uses an account. Disabled fields keep their text, and OnOK still passes it on.
    m_user->setEnabled(type == 1);
    m_password->setEnabled(type == 1);
}

void CLevel2SettingsDlg::OnOK()
{
    Level2Settings s;
    s.type = m_type->currentIndex();
    s.userName = plat::EncodeText(936, m_user->text());
    s.password = plat::EncodeText(936, m_password->text());
    const Level2Check check = SaveLevel2Settings(s, m_userIni);
    // Wiped before the result is examined, so the failure path clears this copy too.
    OPENSSL_cleanse(s.password.data(), s.password.size());
    if (check != Level2Check::Ok) {
        AppMessageBox(GetSafeHwnd(), Level2CheckText(check), MB_ICONWARNING);
        (check == Level2Check::EmptyUser ? m_user : m_password)->setFocus();
        return;
    }
    EndDialog(IDOK);
}
