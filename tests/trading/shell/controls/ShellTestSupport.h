#pragma once
// Small helpers of the shell's tests: a window that records the messages it
// gets, a stand-in connection object, and where screenshots go.

#include "platform/wnd/Wnd.h"
#include "tests/support/TempFolder.h"
#include "trading/link/transport/WtLinkState.h"

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace shelltest {

struct Msg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingWnd : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({message, wParam, lParam});
        return 0;
    }
    std::vector<Msg> messages;
};

// Marks a trading connection object as existing for the test's scope.
class ConnectionPresent {
public:
    ConnectionPresent() : m_old(g_linkState.connection)
    {
        g_linkState.connection = reinterpret_cast<CWtConnection*>(&m_dummy);
    }
    ~ConnectionPresent() { g_linkState.connection = m_old; }

private:
    CWtConnection* m_old;
    int m_dummy = 0;
};

inline std::filesystem::path ScreenshotPath(const char* name)
{
    std::filesystem::path dir = qortest::BuildDir() / "screenshots";
    std::filesystem::create_directories(dir);
    return dir / name;
}

} // namespace shelltest
