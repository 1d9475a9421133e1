#pragma once
// The small window long operations show while they run on the GUI thread: a
// status text, the gradient bar and a cancel button. The operation calls
// back regularly to advance the bar and to let pending input through, which
// is where Esc or a click on the cancel button is noticed. The title shows
// the percentage reached.

#include "platform/wnd/Wnd.h"
#include "shared/ui/PercentProgressCtrl.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <string>

class CWaitProgressWnd : public QWidget, public plat::Wnd {
public:
    static constexpr int kTextId = 11;
    static constexpr int kBarId = 501;
    static constexpr int kCancelId = 10;

    // The main window the modal run disables (the active window when unset).
    static void SetMainWindow(QWidget* main);

    // title: display text; null gives the default "Progress".
    CWaitProgressWnd(QWidget* parent = nullptr, const char* title = nullptr, BOOL smooth = FALSE);
    ~CWaitProgressWnd() override;

    BOOL ShowModal(const char* title = nullptr, BOOL smooth = FALSE);
    void SetRange(int lower, int upper, int step = 1);
    int SetStep(int step);
    int SetPos(int pos);
    int StepIt();
    // printf rules into 512 bytes of display text; FALSE without a window.
    BOOL SetText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Non-zero when the operation is to stop.
    BOOL PumpAndCheckCancel(BOOL escCancels = TRUE);
    void Cancel();

    // The percentage of a position within the range, 0 to 100; 0 for an
    // empty or reversed range.
    static int Percent(int lower, int upper, int pos);

    bool cancelled() const { return m_cancelled; }
    bool modal() const { return m_modal; }
    const std::string& title() const { return m_title; }
    CPercentProgressCtrl* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* statusText() const { return m_text; }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* widget() override { return this; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void Create(BOOL smooth);
    void Layout();
    QWidget* MainWindow() const;

    bool m_cancelled = false;
    bool m_modal = false;
    int m_pos = 0;
    int m_lastPercent = -1;
    int m_step = 1;
    int m_upper = 100;
    int m_lower = 0;
    int m_lines = 2;
    QLabel* m_text = nullptr;
    CPercentProgressCtrl* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    std::string m_title;
    QString m_cancelText;
    QPointer<QWidget> m_disabledMain;
    bool m_pumping = false;
    bool m_escCancels = false;
};
