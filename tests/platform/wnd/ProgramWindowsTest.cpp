/*
 * Starts a second process and talks to it through windows found by name, with registered messages
 * and WM_COPYDATA. Both sides meet in one runtime folder: the fixture sets QOR_RUNTIME_DIR before
 * the peer starts, and the peer inherits it. The order of steps matters: the peer must report that
 * it is ready before it is looked up, the local window must be registered before the broadcast so
 * that the answer can reach it, and the quit message comes last because the send after it expects
 * nobody there.
 */
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/sys/LastError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// Keeps the number and the first parameter of what arrives; the second parameter is dropped.
struct WindowRecorder : plat::Wnd {
    std::vector<std::pair<UINT, WPARAM>> got;
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM) override
    {
        got.push_back({m, w});
        return 0;
    }
};

// Messages from the other process reach the local window only while the event loop runs. After ten
// seconds the wait ends and the condition's last state is returned, so a lost answer fails the
// test instead of hanging it.
template <class F>
bool PumpWindowsUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

QString PeerPath() { return QString::fromStdString((qortest::BuildDir() / "bin" / "ipc_peer").string()); }

class Ipc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mode 0700 lets only the owner into the folder that both processes use.
        chmod(folder.path().c_str(), 0700);
        setenv("QOR_RUNTIME_DIR", folder.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("QOR_RUNTIME_DIR"); }
    qortest::TempFolder folder;
};

} // namespace

TEST_F(Ipc, TwoProcessesExchangeARegisteredMessageAndACopyDataPayload)
{
    QProcess peer;
    peer.start(PeerPath(), {QStringLiteral("serve")});
    // Blocks until the peer has written something; looking for its window earlier could miss it.
    ASSERT_TRUE(peer.waitForReadyRead(10000));
    ASSERT_TRUE(peer.readAllStandardOutput().startsWith("ready"));

    WindowRecorder local;
    ASSERT_TRUE(plat::RegisterTopLevelWindow(&local, "ipc_test", "test"));
    EXPECT_EQ(plat::FindProgramWindow("ipc_test"), local.GetSafeHwnd());
    const HWND remote = plat::FindProgramWindow("IPC_PEER");
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(plat::IsRemoteHandle(remote));
    // A title that does not match gives null, just as an unknown name does.
    EXPECT_EQ(plat::FindProgramWindow("ipc_peer", "no such title"), nullptr);
    EXPECT_EQ(plat::FindProgramWindow("nobody"), nullptr);

    const UINT ping = RegisterWindowMessageA("QorIpcPing");
    const UINT pong = RegisterWindowMessageA("QorIpcPong");
    // The ping carries 41 and the pong must carry 42. The pong is searched for by its number, so
    // other recorded messages do not disturb the check.
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, ping, 41, 0));
    EXPECT_TRUE(PumpWindowsUntil([&] {
        for (auto [m, w] : local.got)
            if (m == pong)
                return true;
        return false;
    }));
    for (auto [m, w] : local.got)
        if (m == pong) {
            EXPECT_EQ(w, 42u);
        }

    char bytes[] = {1, 2, 3, 4, 5};
    // Only four of the five bytes are sent, and 1010 is the peer's reply to exactly these. The
    // next one states five bytes and must get 0.
    COPYDATASTRUCT cds{1, 4, bytes};
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, reinterpret_cast<WPARAM>(local.GetSafeHwnd()), reinterpret_cast<LPARAM>(&cds)), 1010);
    COPYDATASTRUCT wrong{1, 5, bytes};
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&wrong)), 0);
    // States a size above the limit while the buffer holds five bytes, so the size has to be
    // refused before the data is read.
    COPYDATASTRUCT huge{1, plat::kMaxCopyData + 1, bytes};
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&huge)), 0);
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, 0), 0);
    // Local numbers mean nothing over there: refused before they leave.
    EXPECT_FALSE(PostMessage(remote, WM_USER + 1, 0, 0));
    EXPECT_FALSE(PostMessage(HWND_BROADCAST, WM_USER + 1, 0, 0));
    // A name the peer never registered is ignored there; it still answers afterwards.
    EXPECT_TRUE(PostMessage(remote, RegisterWindowMessageA("QorIpcUnknown"), 1, 2));
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1010);

    // Garbage on the socket does not bring the peer down.
    {
        // Both sockets close at the end of this block, so the peer also sees its connections end
        // after the garbage. The send that follows must still be answered.
        QLocalSocket junk;
        junk.connectToServer(QString::fromStdString(plat::RuntimeFolder() + "/wnd-" + std::to_string(peer.processId()) + ".sock"));
        ASSERT_TRUE(junk.waitForConnected(2000));
        junk.write(QByteArray("\xff\xff\xff\x7f garbage", 12));
        junk.waitForBytesWritten(2000);
        QLocalSocket junk2;
        junk2.connectToServer(QString::fromStdString(plat::RuntimeFolder() + "/wnd-" + std::to_string(peer.processId()) + ".sock"));
        ASSERT_TRUE(junk2.waitForConnected(2000));
        // The length is given because the data holds zero bytes; without it QByteArray would stop
        // after the first byte.
        junk2.write(QByteArray("\x03\x00\x00\x00\x04\x01\x02", 7));
        junk2.waitForBytesWritten(2000);
    }
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1010);

    EXPECT_TRUE(PostMessage(remote, RegisterWindowMessageA("QorIpcQuit"), 0, 0));
    EXPECT_TRUE(peer.waitForFinished(10000));
    // The handle outlives its process: sending to it must return 0 and not wait for an answer.
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
    // The window was registered by its address and lives on this stack, so it is taken out before
    // it goes.
    plat::UnregisterTopLevelWindow(&local);
}
