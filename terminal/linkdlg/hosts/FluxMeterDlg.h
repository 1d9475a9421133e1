#pragma once
// The traffic meter window (modeless): received and sent bytes since the
// start time, start/pause and reset; "隱藏" only hides it, the meter keeps
// running. In the limited-traffic edition the monthly limit closes the
// program. The counting itself is CFluxMeter.

#include "platform/ui/Dialog.h"
#include "terminal/link/hosts/FluxMeter.h"

#include <memory>
#include <string>

class QLabel;
class QPushButton;

class CFluxMeterDlg : public plat::Dialog {
public:
    static constexpr int IDD = 11000;
    enum {
        IDC_START = 32923, IDC_RESET = 32924, IDC_START_TIME = 32925, IDC_END_TIME = 32926,
        IDC_RECEIVED = 32927, IDC_SENT = 32928,
    };
    static constexpr int kTimerId = 1;
    static constexpr int kTimerMs = 100;

    CFluxMeterDlg(const std::string& userFolder, bool littleFlux, int32_t maxFluxCount, QWidget* parent = nullptr);
    ~CFluxMeterDlg() override;

    // Opens the window the first time (restores the file) and shows it.
    void Create();
    // The limited edition at start-up: open, start, hide.
    void CreateRunningHidden();

    CFluxMeter& Meter() { return *m_meter; }
    // What the timer does, also for tests that drive the clock.
    void OnTick();
    void OnStartPause();
    void OnReset();
    void Refresh();

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { hide(); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CFluxMeter> m_meter;
    bool m_created = false;
    QLabel* m_received;
    QLabel* m_sent;
    QLabel* m_startTime;
    QLabel* m_endTime;
    QPushButton* m_start;
    QPushButton* m_reset;
};
