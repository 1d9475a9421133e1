/*
 * Answers a message box by the first route that applies: the installed hook, stderr plus the
 * default button when there is no QApplication, or a real QMessageBox on the GUI thread. The
 * button list that ButtonsOf derives from the type drives the rest: which buttons appear, their
 * labels, which is the default and which id goes back. Calls may come from any thread, so the
 * hook, the one piece of shared state, is read and replaced under a mutex.
 */
#include "platform/ui/MessageBox.h"

#include "platform/text/CodePage.h"
#include "platform/ui/ModalKeys.h"
#include "platform/ui/UiLog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Guards g_hook and is held just long enough to copy or replace it, never while a hook runs.
std::mutex g_mutexMessageBox;
plat::MessageBoxHook g_hook;

// Ties Qt's button to the id callers expect and to the label that replaces Qt's own text.
struct ButtonDef
{
    QMessageBox::StandardButton button;
    int id;
    const char16_t* label;
};

constexpr ButtonDef kOk{QMessageBox::Ok, IDOK, u"確定"};
constexpr ButtonDef kCancel{QMessageBox::Cancel, IDCANCEL, u"取消"};
constexpr ButtonDef kYes{QMessageBox::Yes, IDYES, u"是(&Y)"};
constexpr ButtonDef kNo{QMessageBox::No, IDNO, u"否(&N)"};
constexpr ButtonDef kAbort{QMessageBox::Abort, IDABORT, u"中止(&A)"};
constexpr ButtonDef kRetry{QMessageBox::Retry, IDRETRY, u"重試(&R)"};
constexpr ButtonDef kIgnore{QMessageBox::Ignore, IDIGNORE, u"略過(&I)"};

// The buttons of a type, left to right as Windows shows them.
std::vector<ButtonDef> ButtonsOf(UINT type)
{
    // An unknown type falls back to a lone OK, so the list is never empty and indexing it with
    // DefaultIndex is valid.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {kOk, kCancel};
    case MB_ABORTRETRYIGNORE: return {kAbort, kRetry, kIgnore};
    case MB_YESNOCANCEL: return {kYes, kNo, kCancel};
    case MB_YESNO: return {kYes, kNo};
    case MB_RETRYCANCEL: return {kRetry, kCancel};
    default: return {kOk};
    }
}

// A default beyond the last button falls back to the first: MB_YESNO with MB_DEFBUTTON3 gives i =
// 2 against a count of 2, so the result is 0, Yes.
size_t DefaultIndex(UINT type, size_t count)
{
    size_t i = 0;
    switch (type & MB_DEFMASK) {
    case MB_DEFBUTTON2: i = 1; break;
    case MB_DEFBUTTON3: i = 2; break;
    default: break;
    }
    return i < count ? i : 0;
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int ShowBox(HWND owner, const QString& text, const QString& caption, UINT type)
{
    plat::BoxOwners* owners = plat::BoxOwners::Get();
    QWidget* parent = owners ? owners->OwnerOf(owner) : nullptr;
    const std::vector<ButtonDef> buttons = ButtonsOf(type);
    QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, parent);
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QMessageBox::StandardButtons set;
    for (const ButtonDef& b : buttons)
        set |= b.button;
    box.setStandardButtons(set);
    // Labels can be set only now, because setStandardButtons has just created the buttons that
    // button() looks up.
    for (const ButtonDef& b : buttons)
        box.button(b.button)->setText(QString::fromUtf16(b.label));
    box.setDefaultButton(buttons[DefaultIndex(type, buttons.size())].button);
    // Escape and the close button answer Cancel where there is one, OK in a
    // one-button box; the other sets must be answered with a button.
    if (set & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.size() == 1)
        box.setEscapeButton(buttons[0].button);
    // Must come before exec(), so that keys typed while the box opens are already being routed to
    // it.
    plat::RouteKeysToModalDialogs();
    const int result = box.exec();
    // exec() returns Qt's button value, not a Windows id, so it is mapped back through the same
    // list.
    for (const ButtonDef& b : buttons) {
        if (result == b.button)
            return b.id;
    }
    return plat::DefaultMessageBoxAnswer(type);
}

} // namespace

int MessageBoxA(HWND owner, const char* textBig5, const char* captionBig5, UINT type)
{
    const QString text = plat::DecodeText(CP_BIG5, textBig5 ? textBig5 : "");
    const QString caption = captionBig5 ? plat::DecodeText(CP_BIG5, captionBig5) : QString::fromUtf16(u"錯誤");
    // Logged before the hook is consulted, so boxes answered by a hook appear in the log too.
    plat::UiLogLine(QStringLiteral("box"), {caption, text});
    plat::MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutexMessageBox);
        // Works on a copy so the hook runs unlocked: it may open another box or replace the hook
        // without deadlocking on this mutex. It runs on the calling thread.
        hook = g_hook;
    }
    if (hook)
        return hook(owner, text, caption, type);
    // Also null when the application object is a plain QCoreApplication, which cannot show
    // widgets.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        const QByteArray line = (caption + QStringLiteral(": ") + text).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
        return plat::DefaultMessageBoxAnswer(type);
    }
    if (QThread::currentThread() != app->thread()) {
        // Widgets live on the GUI thread; a worker waits for the answer there.
        int answer = plat::DefaultMessageBoxAnswer(type);
        // Capturing locals by reference is sound because this call blocks until the lambda has
        // run. The GUI thread must not be waiting for this worker meanwhile, or both stop; on the
        // GUI thread itself a blocking queued call would deadlock, hence the thread check above.
        QMetaObject::invokeMethod(
            app, [&] { answer = ShowBox(owner, text, caption, type); }, Qt::BlockingQueuedConnection);
        return answer;
    }
    return ShowBox(owner, text, caption, type);
}

namespace plat {

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(g_mutexMessageBox);
    // A box call that has already copied the previous hook still uses it.
    g_hook = std::move(hook);
}

int DefaultMessageBoxAnswer(UINT type)
{
    // For example, MB_RETRYCANCEL with MB_DEFBUTTON2 picks index 1 and answers IDCANCEL.
    const std::vector<ButtonDef> buttons = ButtonsOf(type);
    return buttons[DefaultIndex(type, buttons.size())].id;
}

} // namespace plat
