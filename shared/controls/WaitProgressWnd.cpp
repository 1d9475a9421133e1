/*
 * Keeps a progress window alive during a long operation that holds the GUI thread. The constructor
 * builds, places and shows the window; the operation then calls SetPos or StepIt to advance, and
 * PumpAndCheckCancel to let events through and learn whether to stop. Esc, the button and direct
 * calls all end in Cancel, which sets a flag that is not cleared again, so each run needs a new
 * object. ShowModal disables the main window, and the destructor enables it again.
 */
#include "shared/controls/WaitProgressWnd.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "platform/gdi/SysColor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cstdarg>
#include <cstdio>

namespace {

// The guarded pointer turns null when the window is destroyed, after which MainWindow falls back
// to the active window.
QPointer<QWidget>& mainWindow()
{
    static QPointer<QWidget> w;
    return w;
}

constexpr int kEdge = 2; // the system's edge width and height

} // namespace

void CWaitProgressWnd::SetMainWindow(QWidget* main) { mainWindow() = main; }

QWidget* CWaitProgressWnd::MainWindow() const
{
    if (mainWindow())
        return mainWindow();
    QWidget* active = QApplication::activeWindow();
    // The progress window may itself be the active one and must not be taken for the window to
    // disable.
    return active != this ? active : nullptr;
}

CWaitProgressWnd::CWaitProgressWnd(QWidget* parent, const char* title, BOOL smooth)
    : QWidget(parent ? parent : mainWindow().data(), Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    m_title = title ? title : ConvertText("Progress");
    m_cancelText = plat::DecodeText(950, ConvertText(" 取消 "));
    Create(smooth);
}

CWaitProgressWnd::~CWaitProgressWnd()
{
    // The modal state ends here and not in Cancel, so the main window stays disabled until this
    // object is destroyed. The guarded pointer skips a main window that is already gone.
    if (m_modal) {
        m_modal = false;
        if (m_disabledMain) {
            m_disabledMain->setEnabled(true);
            m_disabledMain->raise();
            m_disabledMain->activateWindow();
        }
    }
    qApp->removeEventFilter(this);
}

void CWaitProgressWnd::Create(BOOL smooth)
{
    (void)smooth; // the painted bar looks the same either way
    setObjectName(u"WaitProgress"_qs);
    setWindowTitle(plat::DecodeText(950, m_title.c_str()));
    setCursor(Qt::BusyCursor);
    m_text = new QLabel(this);
    m_text->setObjectName(QString::number(kTextId));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(false);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_bar = new CPercentProgressCtrl(this, kBarId);
    m_cancel = new QPushButton(m_cancelText, this);
    m_cancel->setObjectName(QString::number(kCancelId));
    // Goes through OnMessage, so a click and a WM_COMMAND with kCancelId take the same path to
    // Cancel.
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { OnMessage(WM_COMMAND, MAKEWPARAM(kCancelId, 0), 0); });
    Layout();
    // Centred on the owner (or the screen).
    const QWidget* owner = parentWidget();
    const QRect area = owner ? owner->frameGeometry()
                             : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, 1024, 768));
    move(area.center() - rect().center());
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
}

// Works from the text down: button right-aligned below it, bar in the space to its left. The + 1
// terms are there because QRect's right and bottom are inclusive. With a line height of 16 and two
// lines the text ends at 41, the button runs from 52 to 75 and the window is 86 high.
void CWaitProgressWnd::Layout()
{
    const QFontMetrics fm(font());
    const int textWidth = 210;
    const int lineHeight = fm.height();
    const QRect text(10, 10, textWidth, lineHeight * m_lines);
    const int buttonWidth = fm.horizontalAdvance(m_cancelText + u"  "_qs) + 5 * kEdge;
    const int buttonHeight = fm.height() + 4 * kEdge;
    const QRect button(text.right() + 1 - buttonWidth, text.bottom() + 1 + 10, buttonWidth, buttonHeight);
    const QRect bar(text.left(), button.top() + kEdge, button.left() - 10 - text.left(), buttonHeight - 2 * kEdge);
    m_text->setGeometry(text);
    m_cancel->setGeometry(button);
    m_bar->setGeometry(bar);
    setFixedSize(textWidth + 20, button.bottom() + 1 + 10);
}

// Returns at once and runs no event loop; the caller goes on working and must pump for itself.
BOOL CWaitProgressWnd::ShowModal(const char* title, BOOL smooth)
{
    (void)title; // an existing window keeps its caption
    (void)smooth;
    if (QWidget* main = MainWindow(); main && main != this) {
        main->setEnabled(false);
        m_disabledMain = main;
    }
    // Must follow the disabling above: if the main window is the parent, this window was disabled
    // along with it. Qt lets a window be enabled under a disabled parent.
    setEnabled(true);
    m_modal = true;
    show();
    return TRUE;
}

void CWaitProgressWnd::SetRange(int lower, int upper, int step)
{
    m_lower = lower;
    m_upper = upper;
    m_step = step;
    m_bar->SetRange32(lower, upper);
    m_bar->SetStep(step);
}

int CWaitProgressWnd::SetStep(int step)
{
    const int old = m_step;
    m_step = step;
    m_bar->SetStep(step);
    return old;
}

int CWaitProgressWnd::Percent(int lower, int upper, int pos)
{
    if (lower >= upper)
        return 0;
    // Widened before subtracting and multiplying, so extreme int ranges cannot overflow. For a
    // range of 100 to 300, position 150 gives 50 * 100 / 200 = 25.
    const long long p = (static_cast<long long>(pos) - lower) * 100 / (static_cast<long long>(upper) - lower);
    return static_cast<int>(p < 0 ? 0 : (p > 100 ? 100 : p));
}

int CWaitProgressWnd::SetPos(int pos)
{
    // A hidden window comes back on the next step, but not after a cancel.
    if (isHidden() && !m_cancelled)
        show();
    m_pos = pos;
    const int percent = Percent(m_lower, m_upper, pos);
    // The caption is rebuilt only when the whole percentage changes, which spares work in tight
    // loops. The initial -1 makes the first call write it even at 0 %.
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        char title[600];
        std::snprintf(title, sizeof title, "%s [%d%%]", m_title.c_str(), percent);
        setWindowTitle(plat::DecodeText(950, title));
    }
    return m_bar->SetPos(pos);
}

int CWaitProgressWnd::StepIt() { return SetPos(m_pos + m_step); }

BOOL CWaitProgressWnd::SetText(const char* format, ...)
{
    if (!format)
        return FALSE;
    char buf[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 bytes plus the terminator.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    m_text->setText(plat::DecodeText(950, buf));
    return TRUE;
}

void CWaitProgressWnd::Cancel()
{
    // Set before anything else, since SetPos would otherwise show the window again and the event
    // filter would go on acting.
    m_cancelled = true;
    if (QWidget* main = m_disabledMain ? m_disabledMain.data() : MainWindow()) {
        main->raise();
        main->activateWindow();
    }
    hide();
    if (m_modal)
        OnMessage(WM_CLOSE, 0, 0);
}

LRESULT CWaitProgressWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kCancelId) {
            Cancel();
            return 0;
        }
        break;
    case WM_CLOSE:
        hide();
        return 0;
    case WM_ERASEBKGND: return 1;
    default: break;
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

bool CWaitProgressWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (m_pumping && !m_cancelled) {
        if (event->type() == QEvent::KeyPress && m_escCancels &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Cancel();
            return true;
        }
        // Consuming the release keeps the button from also emitting clicked, so Cancel does not
        // run twice. The widget test passes over the same event on its way through Qt's native
        // window object.
        if (event->type() == QEvent::MouseButtonRelease && m_modal && watched->isWidgetType()) {
            // A release over the cancel button counts, wherever the press began.
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            const QRect button(m_cancel->mapToGlobal(QPoint(0, 0)), m_cancel->size());
            if (button.contains(global)) {
                Cancel();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CWaitProgressWnd::keyPressEvent(QKeyEvent* e)
{
    // Esc is honoured only where the operation asks for it (the pump).
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Runs the pending events once and does not wait for more. Other handlers of the program can run
// inside this call, so the operation must be in a consistent state when it calls.
BOOL CWaitProgressWnd::PumpAndCheckCancel(BOOL escCancels)
{
    if (m_modal && !hasFocus() && isVisible())
        setFocus();
    // After a cancel no further events are let through; the answer stays TRUE.
    if (m_cancelled)
        return TRUE;
    m_escCancels = escCancels != FALSE;
    m_pumping = true;
    // Installed on the application, the filter sees events before their receivers do, whichever
    // widget they are for. It stays in place only for the pump.
    qApp->installEventFilter(this);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
    m_pumping = false;
    return m_cancelled ? TRUE : FALSE;
}

void CWaitProgressWnd::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.fillRect(e->rect(), plat::ToQColor(GetSysColor(COLOR_BTNFACE)));
}
