/*
 * Shows one CDataUpdate at work and passes replies to it. The update gets this dialog as its view,
 * so control goes round: OnHqReply feeds m_update, which reports back through Status, Progress,
 * Message and Close. The file-level pointer g_active lets outside code find the dialog.
 */
#include "terminal/linkdlg/download/DataUpdateDlg.h"

#include "shared/ui/AppMessageBox.h"
#include "shared/ui/PercentProgressCtrl.h"
#include "shared/TextConvert.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
CDataUpdateDlg* g_active = nullptr;
}

CDataUpdateDlg* CDataUpdateDlg::Active() { return g_active; }

CDataUpdateDlg::CDataUpdateDlg(QWidget* parent, CHqProtocol* protocol, int kind)
    : plat::Dialog(parent), m_update(protocol ? protocol : HqProtocol(), this, kind >= 0 ? kind : DataUpdateKindSlot())
{
    setObjectName(QString::number(IDD));
    auto* status = new QLabel(this);
    SetItemId(status, IDC_STATUS);
    status->setMinimumWidth(240);
    m_progress = new CPercentProgressCtrl(this, IDC_PROGRESS);
    m_progress->setMinimumHeight(16);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(cancel, IDCANCEL);
    auto* top = new QVBoxLayout(this);
    top->addWidget(status);
    top->addWidget(m_progress);
    top->addWidget(cancel, 0, Qt::AlignHCenter);
    g_active = this;
}

CDataUpdateDlg::~CDataUpdateDlg()
{
    // A dialog created later has replaced the pointer, so only the one still registered clears it.
    if (g_active == this)
        g_active = nullptr;
}

BOOL CDataUpdateDlg::OnInitDialog()
{
    setWindowTitle(QString::fromUtf16(u"更新數據"));
    // The run starts here and not in the constructor, where m_update is built before the controls
    // that Status and Progress write to.
    m_update.Open();
    return TRUE;
}

void CDataUpdateDlg::OnCancel()
{
    // Ends the run, which closes the dialog; late replies find no receiver.
    if (m_update.result() == CDataUpdate::Result::Running)
        m_update.Cancel();
    else
        EndDialog(IDCANCEL);
}

void CDataUpdateDlg::OnHqReply(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    m_update.OnReply(tag, routing, body, length);
}

void CDataUpdateDlg::Status(const std::string& text) { SetDlgItemText(IDC_STATUS, ConvertText(text.c_str())); }

void CDataUpdateDlg::Progress(int range, int position)
{
    // A negative range is shown as 0 to 0.
    m_progress->SetRange32(0, std::max(range, 0));
    m_progress->SetPos(position);
}

void CDataUpdateDlg::Message(const char* text, UINT type) { AppMessageBox(GetSafeHwnd(), text, type); }

void CDataUpdateDlg::Close()
{
    // Only Failed and Cancelled give IDCANCEL; each other result closes with IDOK.
    EndDialog(m_update.result() == CDataUpdate::Result::Failed || m_update.result() == CDataUpdate::Result::Cancelled
                  ? IDCANCEL
                  : IDOK);
}
