/*
 * Gives the dialog tests a throwaway program and user folder, scripted answers to message boxes,
 * and timers that act on a dialog while its own event loop runs. Constructing a Folders redirects
 * process-wide state (an environment variable, the program folder, the application globals and the
 * message box hook), and its destructor resets that state, so two of them must not overlap. A test
 * typically writes its ini files, registers a WhenShown action and then opens the modal dialog;
 * the action has to be registered first because the opening call blocks. The pending timers sit in
 * one shared list that CancelWatchers empties.
 */
#include "tests/terminal/linkdlg/hosts/ConnsetSupport.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace connset {

QString Shown(const char* gbk)
{
    // The converted bytes are read as code page 950, Big5, so the result holds traditional
    // characters although the input is GBK.
    return plat::DecodeText(950, ConvertText(gbk));
}

Folders::Folders()
{
    setenv("QOR_CONFIG_DIR", (m_tmp.path() / "cfg").c_str(), 1);
    // The empty files exist to bring both folders into being before their paths are handed out.
    m_tmp.write("prog/.keep", "");
    m_tmp.write("user/.keep", "");
    plat::SetProgramFolder(program());
    AppGlobals().programFolder = program();
    AppGlobals().userFolder = user();
    // The hook keeps a pointer to this object, so the destructor has to remove it. With answers
    // {IDNO} the first box returns IDNO and the next one IDOK.
    plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
        boxes.push_back({text, type});
        if (answers.empty())
            return IDOK;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
}

Folders::~Folders()
{
    // Actions still waiting may refer to the finished test's locals, so their timers go before
    // anything else is taken down.
    CancelWatchers();
    plat::SetMessageBoxHook({});
    AppGlobals().programFolder.clear();
    AppGlobals().userFolder.clear();
    unsetenv("QOR_CONFIG_DIR");
}

void Folders::WriteProgram(const std::string& name, const std::string& text) const
{
    m_tmp.write("prog/" + name, text);
}

void Folders::WriteUser(const std::string& name, const std::string& text) const
{
    m_tmp.write("user/" + name, text);
}

std::string Folders::ReadProgram(const std::string& name) const
{
    // A missing file and an empty one both read as an empty string.
    return m_tmp.exists("prog/" + name) ? m_tmp.read("prog/" + name) : std::string();
}

std::string Folders::ReadUser(const std::string& name) const
{
    return m_tmp.exists("user/" + name) ? m_tmp.read("user/" + name) : std::string();
}

std::string Folders::Ini(const std::string& file, const char* section, const char* key) const
{
    char text[2048] = {};
    GetPrivateProfileStringA(section, key, "<none>", text, sizeof text, file.c_str());
    return text;
}

std::string HostSection(const char* section, const std::vector<int>& ports, int primary)
{
    std::string s = "[" + std::string(section) + "]\r\nHostNum=" + std::to_string(ports.size()) +
                    "\r\nPrimaryHost=" + std::to_string(primary) + "\r\n";
    for (size_t i = 0; i < ports.size(); ++i) {
        // Keys count from 01 while the vector counts from 0: ports {7001, 7002} give Port01=7001
        // and Port02=7002.
        char line[160];
        std::snprintf(line, sizeof line, "HostName%02zu=host %zu\r\nIPAddress%02zu=127.0.0.1\r\nPort%02zu=%d\r\n", i + 1,
                      i + 1, i + 1, i + 1, ports[i]);
        s += line;
    }
    return s;
}

std::string HostSection(const char* section, int count, int port)
{
    // Parentheses matter here: braces could make a vector holding the two numbers instead of count
    // copies of port. The count must not be negative, since size_t would turn it into a huge one.
    return HostSection(section, std::vector<int>(size_t(count), port));
}

void AddHost(HostList& list, const char* name, uint16_t port, int weight)
{
    // The new entry takes the old count as its index. No bound is checked, so the caller must
    // leave room in the list's arrays.
    const int i = list.count++;
    std::snprintf(list.name[i], kHostTextSize, "%s", name);
    std::snprintf(list.address[i], kHostTextSize, "127.0.0.1");
    list.port[i] = port;
    list.weight[i] = weight;
}

namespace {
// QPointer turns null once its timer is destroyed, so entries of finished watches can stay in the
// list and deleting them does nothing.
std::vector<QPointer<QTimer>>& Watchers()
{
    static std::vector<QPointer<QTimer>> timers;
    return timers;
}
} // namespace

void CancelWatchers()
{
    for (QPointer<QTimer>& t : Watchers())
        delete t.data();
    Watchers().clear();
}

void WhenShown(const QString& objectName, std::function<void(QWidget*)> act)
{
    // Needs a living QApplication as parent. The ten seconds run from this call, not from the
    // first poll.
    auto* timer = new QTimer(qApp);
    Watchers().push_back(timer);
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, objectName, act, deadline] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == objectName && w->isVisible()) {
                // Stopped before act runs, because act may enter another event loop in which this
                // timer would fire again. Nothing touches w afterwards, since act may have closed
                // it.
                timer->stop();
                timer->deleteLater();
                act(w);
                return;
            }
        }
        // Giving up is silent; the test has to notice by itself that act did not run.
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

bool Spin(const std::function<bool()>& until, int ms)
{
    QDeadlineTimer deadline(ms);
    // The predicate is tested before the deadline, so a condition that already holds succeeds even
    // with ms of 0, and the last round of events still counts.
    while (!until()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool SaveShot(QWidget* w, const QString& name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    // An unset or empty variable falls back to the system's temp folder.
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    if (!root.mkpath(u"gallery"_qs))
        return false;
    const QImage image = w->grab().toImage();
    return !image.isNull() && image.save(root.filePath(u"gallery/"_qs + name + u".png"_qs), "PNG");
}

} // namespace connset
