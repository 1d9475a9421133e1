/*
 * Puts a window around a CFluxMeter: the buttons change the meter's state, a window timer asks it
 * to count, and Refresh copies its texts into the labels. The timer runs while the meter counts;
 * OnStartPause starts and stops it, and each WM_TIMER reaches OnTick through OnMessage. Create and
 * CreateRunningHidden share m_created, so whichever comes first restores the saved state and the
 * later one leaves it alone.
 */
#include "terminal/linkdlg/hosts/FluxMeterDlg.h"

#include "terminal/link/HqLink.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/Messages.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// ConvertText turns the GBK bytes into bytes that are read as code page 950, so the two calls
// belong together.
QString ShownFluxMeterDlg(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

} // namespace

CFluxMeterDlg::CFluxMeterDlg(const std::string& userFolder, bool littleFlux, int32_t maxFluxCount, QWidget* parent)
    : plat::Dialog(parent), m_meter(std::make_unique<CFluxMeter>(userFolder, littleFlux, maxFluxCount))
{
    SetItemId(this, IDD);
    setWindowTitle(u"網絡流量統計"_qs);
    auto* grid = new QGridLayout(this);
    auto value = [this](int id) {
        auto* l = new QLabel(this);
        SetItemId(l, id);
        l->setMinimumWidth(160);
        return l;
    };
    grid->addWidget(new QLabel(u"起始時間"_qs, this), 0, 0);
    grid->addWidget(m_startTime = value(IDC_START_TIME), 0, 1);
    grid->addWidget(new QLabel(u"終止時間"_qs, this), 1, 0);
    grid->addWidget(m_endTime = value(IDC_END_TIME), 1, 1);
    grid->addWidget(new QLabel(u"流量(入)"_qs, this), 2, 0);
    grid->addWidget(m_received = value(IDC_RECEIVED), 2, 1);
    grid->addWidget(new QLabel(u"流量(出)"_qs, this), 3, 0);
    grid->addWidget(m_sent = value(IDC_SENT), 3, 1);
    auto* row = new QHBoxLayout;
    m_start = new QPushButton(u"開始"_qs, this);
    m_reset = new QPushButton(u"復位"_qs, this);
    auto* hideButton = new QPushButton(u"隱藏"_qs, this);
    SetItemId(m_start, IDC_START);
    SetItemId(m_reset, IDC_RESET);
    SetItemId(hideButton, IDCANCEL);
    hideButton->setProperty("qorRouted", true);
    row->addWidget(m_start);
    row->addWidget(m_reset);
    row->addWidget(hideButton);
    grid->addLayout(row, 4, 0, 1, 2);
    connect(m_start, &QPushButton::clicked, this, [this] { OnStartPause(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(hideButton, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CFluxMeterDlg::~CFluxMeterDlg() { KillTimer(kTimerId); }

void CFluxMeterDlg::Create()
{
    if (!m_created) {
        m_created = true;
        OnInitDialog();
    }
    show();
}

// OnStartPause is a toggle, so it is called here only when the meter stands still; on a running
// meter it would pause the counting.
void CFluxMeterDlg::CreateRunningHidden()
{
    if (!m_created) {
        m_created = true;
        OnInitDialog();
    }
    if (!m_meter->Running())
        OnStartPause();
    hide();
}

BOOL CFluxMeterDlg::OnInitDialog()
{
    // The limited edition gets no reset button, as a reset would clear the count that the limit is
    // measured on.
    m_reset->setEnabled(!m_meter->LittleFlux());
    m_meter->Restore();
    Refresh();
    return TRUE;
}

void CFluxMeterDlg::Refresh()
{
    m_startTime->setText(ShownFluxMeterDlg(m_meter->StartText()));
    m_endTime->setText(ShownFluxMeterDlg(m_meter->EndText()));
    m_received->setText(ShownFluxMeterDlg(FluxCountText(m_meter->ShownReceived())));
    m_sent->setText(ShownFluxMeterDlg(FluxCountText(m_meter->ShownSent())));
    // An empty button text from the meter leaves the caption as it is.
    if (*m_meter->ButtonText())
        m_start->setText(ShownFluxMeterDlg(m_meter->ButtonText()));
}

void CFluxMeterDlg::OnReset()
{
    m_meter->Reset();
    Refresh();
}

void CFluxMeterDlg::OnStartPause()
{
    // The timer follows the real change of state: when StartPause leaves the meter as it was, the
    // timer is not touched.
    const bool wasRunning = m_meter->Running();
    m_meter->StartPause();
    if (wasRunning && !m_meter->Running())
        KillTimer(kTimerId);
    else if (!wasRunning && m_meter->Running())
        SetTimer(kTimerId, kTimerMs);
    Refresh();
}

void CFluxMeterDlg::OnTick()
{
    const CFluxMeter::Tick t = m_meter->OnTimer();
    Refresh();
    if (t != CFluxMeter::Tick::LimitReached)
        return;
    // Stopped before the message box, whose own message loop would otherwise keep delivering ticks
    // and could report the limit again.
    KillTimer(kTimerId);
    HWND frame = TheHqLinkShell().mainWindow;
    AppMessageBox(frame, m_meter->LimitText().c_str(), MB_OK | MB_ICONINFORMATION);
    // Has to be set before WM_CLOSE is posted, so that it already holds when the frame handles the
    // message.
    QuitWithoutAsking() = true;
    if (frame)
        PostMessage(frame, WM_CLOSE, 0, 0);
}

LRESULT CFluxMeterDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A tick still queued after a pause is swallowed here without counting.
    if (message == WM_TIMER && wParam == kTimerId) {
        if (m_meter->Running())
            OnTick();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}
