#pragma once
// The gateway connection dialog: the customer picks a trading gateway and
// confirms (which is also the consent to the broker's risk disclosure); the
// dialog connects, takes the gateway's configuration and code table, and
// ends with OK. Further gateways are tried on failure; Cancel ends the
// program.
#include "trading/shell/login/ConnectDlgBase.h"

class QComboBox;

class CGatewayConnectDlg : public CConnectDlgBase {
public:
    static constexpr int IDD = 1000;
    explicit CGatewayConnectDlg(QWidget* parent = nullptr);

    int DoModal();
    // The start as the dialog does it when shown: with AUTOIN or RELOGIN
    // the OK press happens by itself.
    bool AutoStarts() const { return m_autoStart; }

    void OnOk() override;
    void OnConnectStep(int next) override;
    void OnConnectResult(int outcome) override;
    void OnTimer(int id) override;
    void ShowRiskNoticeLayout(bool shown);

private:
    void OnAnswer(CWtRequest& r, const WtReplyHeader& h, const uint8_t* d, int n) override;
    void FillList();

    QComboBox* m_list;
    QLabel* m_risk[3];
    bool m_autoStart = false;
};
