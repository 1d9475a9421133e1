#pragma once
// Drives the trading client's start-up dialogs from a timer while the
// start runs them modally: OK in the connection dialog, then, once the
// login dialog is idle, the account, the password and the code typed and
// OK pressed. After 3000 ticks every dialog is cancelled.

#include "trading/shell/login/GatewayConnectDlg.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/login/WTLoginDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <string>

namespace shelltest {

template <class T> T* ShownTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<T*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

class LoginDriver {
public:
    LoginDriver(std::string account, std::string password)
        : m_account(std::move(account)), m_password(std::move(password))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(20);
    }
    void Stop() { m_timer.stop(); }
    bool LoginPressed() const { return m_loginDone; }

private:
    void Tick()
    {
        if (++m_ticks > 3000) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
            return;
        }
        if (auto* c = ShownTopLevel<CGatewayConnectDlg>(); c && !m_connectPressed) {
            m_connectPressed = true;
            c->OnOk();
        }
        auto* d = ShownTopLevel<CWTLoginDlg>();
        if (!d || m_loginDone || !d->item(IDOK)->isEnabled())
            return;
        m_loginDone = true;
        qobject_cast<QComboBox*>(d->item(CLoginDlgBase::IDC_ACCOUNT))->setEditText(QString::fromStdString(m_account));
        auto* p = static_cast<CPwdEdit*>(d->item(CLoginDlgBase::IDC_PWD));
        for (char c : m_password)
            p->PutChar(c);
        if (auto* e = qobject_cast<QLineEdit*>(d->item(CLoginDlgBase::IDC_CODE)))
            e->setText(QStringLiteral("1234"));
        qobject_cast<QPushButton*>(d->item(IDOK))->click();
    }

    std::string m_account, m_password;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_connectPressed = false;
    bool m_loginDone = false;
};

} // namespace shelltest
