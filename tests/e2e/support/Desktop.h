#pragma once
// What the end-to-end tests drive: an X display of their own (Xvfb), the
// real programs started on it, real input through xdotool on windows found
// by their titles, and pictures of the screen saved after every step.

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// Polls until the condition holds or the time runs out (events of this
// process are served meanwhile).
bool WaitFor(const std::function<bool()>& condition, int timeoutMs, int stepMs = 100);

struct Window {
    unsigned long id = 0;
    QString title;
    QRect frame; // on the root window
    explicit operator bool() const { return id != 0; }
};

class Desktop {
public:
    Desktop() = default;
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Starts Xvfb on a free display; false (with the reason in Error()) when
    // it cannot.
    bool Start(int width = 1280, int height = 1024);
    QString Display() const { return m_display; }
    const std::string& Error() const { return m_error; }

    // The environment of a program on this display, its per-user folders in
    // home (runtime sockets and settings kept out of the tester's own).
    QProcessEnvironment ProgramEnvironment(const QString& home) const;

    // Mapped windows whose title matches the pattern (a regular expression).
    std::vector<Window> Windows(const QString& titlePattern) const;
    Window Find(const QString& titlePattern) const;
    Window WaitWindow(const QString& titlePattern, int timeoutMs) const;
    bool WaitGone(const QString& titlePattern, int timeoutMs) const;

    // Input. Clicks are at a point of the window (its own coordinates); keys
    // go to the focused window. A bare X server has no window manager, so a
    // click or Focus() gives the focus.
    bool Click(const Window& w, int x, int y, int button = 1) const;
    bool DoubleClick(const Window& w, int x, int y) const;
    // The pointer to a point of the window, no button (opens a menu's pop-up).
    bool Move(const Window& w, int x, int y) const;
    // The same at a point of the screen (a menu item the program logged).
    bool ClickAt(QPoint screen, int button = 1) const;
    bool MoveAt(QPoint screen) const;
    bool DoubleClickAt(QPoint screen) const;
    // Asks the window to close, as a window manager's close button does.
    bool Close(const Window& w) const;
    bool Focus(const Window& w) const;
    // Maps the window again, as a task bar restores a minimised window.
    bool Map(const Window& w) const;
    bool Key(const QString& keys, int times = 1) const; // e.g. "Return", "ctrl+a", "F5"
    // Types the text a key every delayMs; 0 types it as fast as the X server
    // takes keys, faster than any typist.
    bool Type(const QString& text, int delayMs = 40) const;

    // The whole screen now.
    QImage Grab() const;
    // Waits until the screen stops changing (two pictures quietMs apart
    // are the same); false when it still changes after timeoutMs.
    bool WaitStill(int quietMs, int timeoutMs) const;
    // Saves the screen as <folder>/<NN>-<name>.png and keeps it as the last
    // picture; returns the path.
    QString Shot(const QString& name);
    QString LastShot() const { return m_lastShot; }
    const QImage& LastImage() const { return m_lastImage; }
    void SetShotFolder(const QString& folder);
    QString ShotFolderPath() const { return m_folder; }

private:
    bool Xdotool(const QStringList& args, QString* out = nullptr) const;

    QString m_display;
    pid_t m_pid = -1;
    std::string m_error;
    void* m_connection = nullptr;
    QString m_folder;
    int m_shots = 0;
    QString m_lastShot;
    QImage m_lastImage;
};

// Pixels of the rectangle that differ from the colour (beyond a small
// tolerance per channel).
int CountUnlike(const QImage& image, const QRect& area, QRgb colour, int tolerance = 24);
// The share of pixels that differ between two pictures in the rectangle.
double ChangedShare(const QImage& a, const QImage& b, const QRect& area);

// A program started on the desktop, its output kept for failure messages.
class Program {
public:
    Program() = default;
    ~Program();
    bool Start(const Desktop& desktop, const QString& binary, const QStringList& args, const QString& folder,
               const QString& home);
    // Set for the next Start (e.g. QOR_UI_LOG).
    void SetVariable(const QString& name, const QString& value) { m_variables.insert(name, value); }
    bool Running() const;
    // Ends it politely first (SIGTERM), then for good.
    void Stop(int graceMs = 5000);
    bool WaitExit(int timeoutMs);
    int ExitCode() const;
    QString Output();

private:
    std::unique_ptr<QProcess> m_process;
    QString m_output;
    QProcessEnvironment m_variables;
};

// The folder the pictures of a test go to: <build>/e2e/<name>/ (emptied).
QString ShotFolder(const QString& name);
QString BinaryPath(const QString& name);
// Runs a script of the source tree (e.g. "scripts/lib/layout-qorw") with
// bash; true when it ends with 0. Its output goes to output.
bool RunScript(const QString& relative, const QStringList& args, QString* output);

} // namespace e2e
