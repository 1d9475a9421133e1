#pragma once
// What the gateway and the relay connection dialogs share: the caption, the
// status line with the settings, OK and Cancel buttons, the window that
// takes the link's messages, one connection attempt to a host of the table,
// the answers' header, and the gateway configuration that ends both.
#include <QDialog>

#include <cstdint>
#include <memory>

#include "platform/wnd/Messages.h"

class CWtRequest;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
struct WtReplyHeader;

class CConnectDlgBase : public QDialog {
public:
    ~CConnectDlgBase() override;

    QWidget* item(int id) const;
    QString StatusText() const;
    // IDOK, IDCANCEL, or 0 while it runs.
    int Outcome() const { return m_outcome; }

    virtual void OnOk() = 0;
    // Gives up: no connection, the dialog ends with IDCANCEL.
    void OnCancel();
    virtual void OnConnectStep(int next) = 0;
    virtual void OnConnectResult(int outcome) = 0;
    virtual void OnTimer(int id) = 0;
    void OnErrorReply();
    void SetIdle(bool idle);

protected:
    static constexpr int kReplyTimer = 64;
    static constexpr int kConnectTimer = 144;

    // stepMessage runs the next connection step (wParam 0 starts with the
    // chosen host, 1 goes on to the next one).
    CConnectDlgBase(QWidget* parent, int idd, UINT stepMessage);

    // An answer of the link, once its header is read.
    virtual void OnAnswer(CWtRequest& r, const WtReplyHeader& h, const uint8_t* d, int n) = 0;
    // What a dialog does more when it ends, before it closes.
    virtual void OnFinish() {}

    QLabel* Label(int id, const char* text);
    // The status line at row, the settings, OK and Cancel buttons below it.
    void AddStatusAndButtons(QGridLayout* grid, int row);
    // The name of host i of the table, as shown.
    static QString HostName(int i);
    void Status(const char* text);
    void PostStep(int next);
    // Shows item i of the host list without running its change handlers.
    static void ShowHostItem(QComboBox* list, int i);
    // With the switch hint on and more than one host, asks whether to try
    // host i of the table, another one of what (a GBK noun); false when
    // the user declines.
    bool MayTryOther(const char* what, int host) const;
    // Idle again, then the next host.
    void Next();
    void DropConnection();
    // A new connection to host i of the table; false (the reason in the
    // status line) when it could not even start.
    bool ConnectTo(int host, const char* text);
    // Given up waiting for the connection: the next host.
    void ConnectTimedOut(const char* text);
    // The relay configuration was taken: the broker settings it names, the
    // host remembered under whichKey.
    void ConfigTaken(const char* whichKey);
    // Asks for the gateway configuration; without it the dialog ends.
    void AskGatewayConfig(CWtRequest& r);
    // The gateway configuration (may be empty) ends the dialog with OK.
    void TakeGatewayConfig(const uint8_t* d, int n);
    void Finish(int outcome);
    void SetTimer(int id, unsigned ms);
    void KillTimer(int id);

    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_settings = nullptr;
    int m_count = 0;
    int m_first = 0;
    int m_current = 0;
    bool m_connecting = false;
    bool m_idle = true;
    int m_outcome = 0;

private:
    class Sink;
    void OnReplyReady();

    std::unique_ptr<Sink> m_sink;
    UINT m_stepMessage;
};
