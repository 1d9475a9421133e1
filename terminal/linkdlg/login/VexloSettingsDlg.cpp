/*
 * Edits two settings, automatic login and role, held in the shared object that TheVexloSettings
 * returns. OnInitDialog copies that object into the public fields and the controls. OnOK goes the
 * other way, from the controls through the fields into the shared object, and then saves it.
 */
#include "terminal/linkdlg/login/VexloSettingsDlg.h"

#include "shared/controls/LinkStatic.h"
#include "terminal/link/external/VexloSettings.h"

#include "platform/fs/Path.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

CVexloSettingsDlg::CVexloSettingsDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"QorVexlo使用設置"_qs);
    auto* box = new QVBoxLayout(this);
    m_auto = new QCheckBox(u"每次進入系統后自動登錄QorVexlo"_qs, this);
    SetItemId(m_auto, IDC_AUTO_LOGIN);
    box->addWidget(m_auto);
    // Filled in the order of the list below, so index 0 is the customer button and 1 the broker
    // button.
    QRadioButton* roles[2];
    box->addLayout(plat::RadioRow(this, {{IDC_AS_CUSTOMER, u"以客戶身份登錄"_qs}, {IDC_AS_BROKER, u"以經紀人身份登錄"_qs}},
                                  roles));
    m_customer = roles[0];
    m_broker = roles[1];
    m_note = new CLinkStatic(this, IDC_NOTE);
    SetItemId(m_note, IDC_NOTE);
    // The link control serves as a plain coloured note here, so its link behaviour is turned off.
    m_note->EnableLink(FALSE);
    m_note->SetWindowText(plat::EncodeText(950, u"以客戶身份登錄，需要不定期登錄交易后臺進行驗證。以經紀人身份會彈出登錄畫面輸入經紀人用戶名和密碼。"_qs).c_str());
    m_note->setMinimumHeight(40);
    box->addWidget(m_note);
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
    resize(418, 182);
}

BOOL CVexloSettingsDlg::OnInitDialog()
{
    m_note->SetTextColour(RGB(255, 0, 0));
    const VexloSettings& s = TheVexloSettings();
    autoLogin = s.autoConnect ? 1 : 0;
    role = s.asBroker ? 1 : 0;
    m_auto->setChecked(autoLogin != 0);
    (role ? m_broker : m_customer)->setChecked(true);
    return TRUE;
}

void CVexloSettingsDlg::OnOK()
{
    // The fields are refreshed too, so a caller reading them after IDOK sees the values that were
    // saved.
    autoLogin = m_auto->isChecked() ? 1 : 0;
    role = m_broker->isChecked() ? 1 : 0;
    VexloSettings& s = TheVexloSettings();
    s.autoConnect = autoLogin;
    s.asBroker = role;
    SaveVexloSettings(s, programFolder.empty() ? plat::GetProgramFolder() : programFolder);
    EndDialog(IDOK);
}
