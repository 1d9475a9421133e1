#pragma once
// A program and a user folder in a temp folder, set as the terminal's,
// message boxes answered and recorded, and modal dialogs driven from a
// timer while their own loop runs.

#include "tests/support/TempFolder.h"

#include "platform/base/WinTypes.h"
#include "terminal/link/HostList.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace connset {

// What the user sees of a GBK text.
QString Shown(const char* gbk);

struct BoxSeen {
    QString text;
    UINT type;
};

class Folders {
public:
    Folders();
    ~Folders();
    std::string program() const { return m_tmp.winPath() + "prog\\"; }
    std::string user() const { return m_tmp.winPath() + "user\\"; }
    const qortest::TempFolder& tmp() const { return m_tmp; }
    void WriteProgram(const std::string& name, const std::string& text) const;
    void WriteUser(const std::string& name, const std::string& text) const;
    std::string ReadProgram(const std::string& name) const;
    std::string ReadUser(const std::string& name) const;
    std::string Ini(const std::string& file, const char* section, const char* key) const;

    // Message boxes shown so far; answers is consulted first-in first-out
    // (IDOK when empty).
    std::vector<BoxSeen> boxes;
    std::vector<int> answers;

private:
    qortest::TempFolder m_tmp;
};

// A [HQHOST]-style section of n hosts "host N" at 127.0.0.1 on the ports.
std::string HostSection(const char* section, const std::vector<int>& ports, int primary = 0);
std::string HostSection(const char* section, int count, int port);
void AddHost(HostList& list, const char* name, uint16_t port, int weight = 0);

// Runs act on the first visible top-level widget with that object name
// once it appears (polled from the event loop; gives up after 10 s).
// Folders stops the watches left when it goes away.
void WhenShown(const QString& objectName, std::function<void(QWidget*)> act);
void CancelWatchers();

// Handles events until the predicate holds or the bound passes.
bool Spin(const std::function<bool()>& until, int ms = 10000);

// Saves a widget's picture as build/gallery/<name>.png; false when it
// cannot.
bool SaveShot(QWidget* w, const QString& name);

} // namespace connset
