/*
 * Runs a private Xvfb server, starts programs on it, and lets a test find windows, send input and
 * compare pictures. The display is reached in two ways: a kept xcb connection answers queries,
 * grabs the screen and sends close requests, while pointer, key, focus and map actions go through
 * a short-lived xdotool process. Desktop::Start has to succeed first, because it sets the display
 * name and the connection the other methods read. Program takes its environment from that started
 * Desktop and gathers the child's output, and WaitFor is the polling loop under the waits on
 * windows and pixels.
 */
#include "tests/e2e/support/Desktop.h"

#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace e2e {

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. The
// limit is looked at only between tests, so a slow condition or the last step can carry the wait
// past timeoutMs.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs, int stepMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        // This returns early when nothing is pending, so the sleep below sets the pace. With a
        // steady flow of events one step can last about twice stepMs.
        QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
        QThread::msleep(unsigned(stepMs));
    }
}

// The connection is closed before its server is ended. The server then gets SIGTERM and up to 50
// looks 100 ms apart, about 5 seconds, before SIGKILL.
Desktop::~Desktop()
{
    if (m_connection)
        xcb_disconnect(static_cast<xcb_connection_t*>(m_connection));
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            QThread::msleep(100);
        // A result of 0 means the child still runs. When the loop has already reaped it, this call
        // gives -1, so no signal goes to a process number that is no longer ours.
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
}

// Xvfb chooses a free display itself and writes its number, ended by a newline, to the pipe named
// by -displayfd. The parent waits up to 20 seconds for that line and then opens its own connection
// to the display.
bool Desktop::Start(int width, int height)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        m_error = "no pipe";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The write end stays open across exec under the same number, so the server can be told of it
    // as plain text.
    const std::string fd = std::to_string(fds[1]);
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = "cannot fork";
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Kept before the server has answered, so that the destructor ends and reaps the child even
    // when a later step returns false.
    m_pid = pid;
    std::string number;
    pollfd p {fds[0], POLLIN, 0};
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && number.find('\n') == std::string::npos) {
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char c;
        // The parent has closed its copy of the write end, so a read of 0 bytes means the child is
        // gone, for example because exec failed. The wait then ends at once and not after 20
        // seconds.
        if (::read(fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    // With the line end cut off, "42\n" is "42" and gives the display ":42". Nothing at all, or
    // anything but digits, counts as a failed start.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        m_error = "Xvfb did not start (is the package xvfb installed? scripts/setup installs it)";
        return false;
    }
    m_display = QString::fromStdString(":" + number);
    xcb_connection_t* c = xcb_connect(m_display.toLatin1().constData(), nullptr);
    // xcb_connect reports failure as an error state on the object it returns, and that object
    // still has to be released with xcb_disconnect.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        m_error = "cannot open the display " + m_display.toStdString();
        return false;
    }
    m_connection = c;
    return true;
}

// Starts from the tester's own environment and overrides what would lead a program out of the
// test. Of the folders named here only home/run is created.
QProcessEnvironment Desktop::ProgramEnvironment(const QString& home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_qs, m_display);
    // Together with the xcb platform below, this keeps a Qt program from opening its windows in
    // the tester's Wayland session.
    env.remove(u"WAYLAND_DISPLAY"_qs);
    env.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
    env.insert(u"HOME"_qs, home);
    env.insert(u"XDG_RUNTIME_DIR"_qs, home + u"/run"_qs);
    env.insert(u"QOR_RUNTIME_DIR"_qs, home + u"/run/qor"_qs);
    env.insert(u"QOR_CONFIG_DIR"_qs, home + u"/config"_qs);
    env.insert(u"XDG_CONFIG_HOME"_qs, home + u"/config"_qs);
    QDir().mkpath(home + u"/run"_qs);
    // The XDG base directory specification wants the runtime folder open to its owner alone, and
    // mkpath leaves the mode to the umask.
    QFile::setPermissions(home + u"/run"_qs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return env;
}

namespace {

// The length 1024 counts 32-bit units, so at most 4096 bytes of the property are fetched. A window
// without the property gives an empty string, which Windows() uses to try the next title.
QString PropertyText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    if (!r)
        return {};
    const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    return QString::fromUtf8(bytes);
}

// The 0 asks the server to create the atom when it does not exist yet, so XCB_ATOM_NONE comes back
// only when the request itself fails.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!r)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = r->atom;
    free(r);
    return a;
}

} // namespace

// Looks at the direct children of the root only. With no window manager to wrap them in frames,
// that is where top-level windows are. The server lists them from bottom to top, and the result
// keeps that order.
std::vector<Window> Desktop::Windows(const QString& titlePattern) const
{
    std::vector<Window> out;
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    if (!c)
        return out;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return out;
    const QRegularExpression pattern(titlePattern);
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        const xcb_window_t w = children[i];
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        // A window can vanish between the tree query and this one; the reply is then null and the
        // window is skipped. The same goes for the geometry below.
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        if (!viewable)
            continue;
        QString title = PropertyText(c, w, netName, utf8);
        if (title.isEmpty())
            title = PropertyText(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        // The match is not anchored: "Log" also finds "Login", and an empty pattern finds each
        // viewable window. Use ^ and $ for an exact title.
        if (!pattern.match(title).hasMatch())
            continue;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (!g)
            continue;
        out.push_back(Window {w, title, QRect(g->x, g->y, g->width, g->height)});
        free(g);
    }
    free(tree);
    return out;
}

Window Desktop::Find(const QString& titlePattern) const
{
    const std::vector<Window> all = Windows(titlePattern);
    // The last match is the topmost window, because Windows() keeps the stacking order.
    return all.empty() ? Window {} : all.back();
}

Window Desktop::WaitWindow(const QString& titlePattern, int timeoutMs) const
{
    Window found;
    WaitFor([&] { return bool(found = Find(titlePattern)); }, timeoutMs);
    return found;
}

// A window that is merely unmapped counts as gone, and so does one that never appeared. Wait for
// the window first when the test means to see it close.
bool Desktop::WaitGone(const QString& titlePattern, int timeoutMs) const
{
    return WaitFor([&] { return !Find(titlePattern); }, timeoutMs);
}

// Blocks until xdotool ends, for at most 10 seconds. An xdotool that cannot be started, hangs,
// crashes or ends with another code than 0 gives false.
bool Desktop::Xdotool(const QStringList& args, QString* out) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_qs, m_display);
    // A UTF-8 locale lets xdotool decode text beyond ASCII in its arguments, whatever the tester's
    // locale is.
    env.insert(u"LC_ALL"_qs, u"C.UTF-8"_qs);
    p.setProcessEnvironment(env);
    p.start(u"xdotool"_qs, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    // Let the program take the event before the next step looks.
    QCoreApplication::processEvents();
    QThread::msleep(60);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool Desktop::Click(const Window& w, int x, int y, int button) const
{
    return Xdotool({u"mousemove"_qs, u"--window"_qs, QString::number(w.id), QString::number(x), QString::number(y),
                    u"click"_qs, QString::number(button)});
}

// Both clicks are made by one xdotool call, 80 ms apart. Two calls of Click() would add a process
// start and a 60 ms pause between them, which may be too slow for a double click.
bool Desktop::DoubleClick(const Window& w, int x, int y) const
{
    return Xdotool({u"mousemove"_qs, u"--window"_qs, QString::number(w.id), QString::number(x), QString::number(y),
                    u"click"_qs, u"--repeat"_qs, u"2"_qs, u"--delay"_qs, u"80"_qs, u"1"_qs});
}

bool Desktop::Move(const Window& w, int x, int y) const
{
    return Xdotool({u"mousemove"_qs, u"--window"_qs, QString::number(w.id), QString::number(x), QString::number(y)});
}

bool Desktop::ClickAt(QPoint screen, int button) const
{
    return Xdotool({u"mousemove"_qs, QString::number(screen.x()), QString::number(screen.y()), u"click"_qs,
                    QString::number(button)});
}

bool Desktop::DoubleClickAt(QPoint screen) const
{
    return Xdotool({u"mousemove"_qs, QString::number(screen.x()), QString::number(screen.y()), u"click"_qs,
                    u"--repeat"_qs, u"2"_qs, u"--delay"_qs, u"80"_qs, u"1"_qs});
}

bool Desktop::MoveAt(QPoint screen) const
{
    return Xdotool({u"mousemove"_qs, QString::number(screen.x()), QString::number(screen.y())});
}

// True means that the request was sent, not that the window closed: the program may ask the user
// first or ignore it. Follow it with WaitGone().
bool Desktop::Close(const Window& w) const
{
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    if (!c || !w)
        return false;
    xcb_client_message_event_t e {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(w.id);
    e.type = Atom(c, "WM_PROTOCOLS");
    e.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, xcb_window_t(w.id), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    // xcb only queues the event; without the flush it could stay in the buffer until some later
    // request.
    xcb_flush(c);
    return true;
}

// windowfocus sets the input focus directly at the server, so it works without a window manager.
bool Desktop::Focus(const Window& w) const
{
    return Xdotool({u"windowfocus"_qs, QString::number(w.id)});
}

bool Desktop::Map(const Window& w) const
{
    return Xdotool({u"windowmap"_qs, QString::number(w.id)});
}

bool Desktop::Key(const QString& keys, int times) const
{
    return Xdotool({u"key"_qs, u"--repeat"_qs, QString::number(std::max(times, 1)), u"--delay"_qs, u"60"_qs, keys});
}

// The 10 second limit of Xdotool() covers the whole text: at 40 ms a key that is fewer than 250
// keys in one call.
bool Desktop::Type(const QString& text, int delayMs) const
{
    return Xdotool({u"type"_qs, u"--delay"_qs, QString::number(std::max(delayMs, 0)), text});
}

QImage Desktop::Grab() const
{
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    if (!c)
        return {};
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, 0, 0, s->width_in_pixels, s->height_in_pixels, ~0u),
        nullptr);
    if (!r)
        return {};
    const int length = xcb_get_image_data_length(r);
    QImage image;
    // At depth 24 a pixel is expected to take 4 bytes, so 1280 x 1024 needs 5242880. A shorter
    // reply gives a null image, since QImage would read past its end.
    if (length >= int(s->width_in_pixels) * s->height_in_pixels * 4) {
        // The QImage made here only borrows the reply's memory, so it has to be copied before the
        // reply is freed.
        image = QImage(xcb_get_image_data(r), s->width_in_pixels, s->height_in_pixels, QImage::Format_RGB32).copy();
    }
    free(r);
    return image;
}

bool Desktop::WaitStill(int quietMs, int timeoutMs) const
{
    QImage last = Grab();
    return WaitFor(
        [&] {
            // A condition that never holds turns WaitFor into a pause that still serves events. It
            // goes in steps of 100 ms, so a quietMs of 250 lasts about 300.
            WaitFor([] { return false; }, quietMs);
            QImage now = Grab();
            const bool same = now == last;
            last = std::move(now);
            return same;
        },
        timeoutMs, 10);
}

void Desktop::SetShotFolder(const QString& folder)
{
    m_folder = folder;
    m_shots = 0;
}

// The picture is kept for LastImage() even when no folder is set; the path returned is then empty
// and LastShot() stays as it was.
QString Desktop::Shot(const QString& name)
{
    m_lastImage = Grab();
    if (m_folder.isEmpty())
        return {};
    // The first picture named "login" becomes 01-login.png. The arg() calls apply to the literal
    // alone, so a % in the folder's name is left as it is.
    m_lastShot = m_folder + u"/%1-%2.png"_qs.arg(++m_shots, 2, 10, QChar(u'0')).arg(name);
    m_lastImage.save(m_lastShot);
    return m_lastShot;
}

// One channel beyond the tolerance is enough: with 24, a channel of 100 still matches 124 but not
// 125. The area is cut to the image, and an area wholly outside counts 0.
int CountUnlike(const QImage& image, const QRect& area, QRgb colour, int tolerance)
{
    const QRect r = area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) > tolerance || std::abs(qGreen(p) - qGreen(colour)) > tolerance ||
                std::abs(qBlue(p) - qBlue(colour)) > tolerance)
                ++n;
        }
    return n;
}

// Pixels are compared exactly, without a tolerance. The share is of the area that lies in both
// pictures: 5 changed pixels in 10 x 10 give 0.05. An empty area gives 0 and avoids a division by
// zero.
double ChangedShare(const QImage& a, const QImage& b, const QRect& area)
{
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    if (r.isEmpty())
        return 0;
    long changed = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return double(changed) / double(r.width() * r.height());
}

Program::~Program()
{
    Stop(2000);
}

// Replacing the QProcess kills a program still running from an earlier Start; text already
// gathered in m_output stays. True means only that the process started, so wait for its window
// before sending input.
bool Program::Start(const Desktop& desktop, const QString& binary, const QStringList& args, const QString& folder,
                    const QString& home)
{
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = desktop.ProgramEnvironment(home);
    // Inserted last, so a variable set by the test wins over the one the desktop chose.
    for (const QString& name : m_variables.keys())
        env.insert(name, m_variables.value(name));
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(folder);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(binary, args);
    return m_process->waitForStarted(10000);
}

bool Program::Running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

void Program::Stop(int graceMs)
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(graceMs)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    // Fetches what the program wrote up to its end, so that the text is complete after the process
    // is gone.
    Output();
}

bool Program::WaitExit(int timeoutMs)
{
    return !m_process || m_process->state() == QProcess::NotRunning || m_process->waitForFinished(timeoutMs);
}

int Program::ExitCode() const
{
    return m_process ? m_process->exitCode() : -1;
}

// readAll empties the process's buffer, so the text is added to m_output and each call returns
// everything since the first Start.
QString Program::Output()
{
    if (m_process)
        m_output += QString::fromUtf8(m_process->readAll());
    return m_output;
}

// Calling this a second time with the same name deletes the pictures already saved there.
QString ShotFolder(const QString& name)
{
    const QString folder = QString::fromStdString((qortest::BuildDir() / "e2e").string()) + u"/"_qs + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

QString BinaryPath(const QString& name)
{
    return QString::fromStdString((qortest::BuildDir() / "bin").string()) + u"/"_qs + name;
}

bool RunScript(const QString& relative, const QStringList& args, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(u"bash"_qs, QStringList {QString::fromStdString((qortest::SourceDir() / relative.toStdString()).string())} + args);
    // After 30 seconds the script counts as failed. What it had written by then still goes to
    // output, and it is killed when p is destroyed.
    const bool done = p.waitForFinished(30000);
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace e2e
