#pragma once
// The gateway connection dialog: the customer picks a trading gateway and
// confirms (which is also the consent to the broker's risk disclosure); the
// dialog connects, takes the gateway's configuration and code table, and
// ends with OK. Further gateways are tried on failure; Cancel ends the
// program.
#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

class CGatewayConnectDlg : public QDialog {
public:
    static constexpr int IDD = 1000;
    explicit CGatewayConnectDlg(QWidget* parent = nullptr);
    ~CGatewayConnectDlg() override;

    QWidget* item(int id) const;
    QString StatusText() const;
    // IDOK, IDCANCEL, or 0 while it runs.
    int Outcome() const { return m_outcome; }
    int DoModal();
    // The start as the dialog does it when shown: with AUTOIN or RELOGIN
    // the OK press happens by itself.
    bool AutoStarts() const { return m_autoStart; }

    void OnOk();
    void OnCancel();
    void OnConnectStep(int next);
    void OnConnectResult(int outcome);
    void OnGatewayAnswer();
    void OnErrorReply();
    void OnTimer(int id);
    void SetIdle(bool idle);
    void ShowRiskNoticeLayout(bool shown);

private:
    class Sink;
    void Status(const char* text);
    void Next();
    void Finish(int outcome);
    void DropConnection();

    std::unique_ptr<Sink> m_sink;
    QComboBox* m_list;
    QLabel* m_status;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_settings;
    QLabel* m_risk[3];
    int m_count = 0;
    int m_first = 0;
    int m_current = 0;
    bool m_connecting = false;
    bool m_idle = true;
    bool m_autoStart = false;
    int m_outcome = 0;
};
