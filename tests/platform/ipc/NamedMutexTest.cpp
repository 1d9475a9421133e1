/*
 * Tests the private runtime folder and the named mutex that relies on it. The fixture points
 * QOR_RUNTIME_DIR at a temporary folder for each test, and the folder's mode is then varied to see
 * when it is turned down. Whether a mutex is held is judged from outside by starting a helper
 * program that tries the same name and prints what it found.
 */
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/sys/LastError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// The helper is expected in the bin folder of the build, so it has to be built before these tests
// run.
QString PeerPath() { return QString::fromStdString((qortest::BuildDir() / "bin" / "ipc_peer").string()); }

class Ipc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mode must exclude group and others, or RuntimeFolder() returns an empty string and
        // no mutex can be owned.
        chmod(folder.path().c_str(), 0700);
        setenv("QOR_RUNTIME_DIR", folder.path().c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    void TearDown() override { unsetenv("QOR_RUNTIME_DIR"); }
    qortest::TempFolder folder;
};

QString RunMutexPeer(const char* name)
{
    QProcess p;
    p.start(PeerPath(), {QStringLiteral("mutex"), QString::fromLatin1(name)});
    // Also false when the program could not be started, so "hung" can mean a missing helper as
    // well as one that took over ten seconds.
    if (!p.waitForFinished(10000))
        return QStringLiteral("hung");
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST_F(Ipc, RuntimeFolderIsPrivate)
{
    const std::string f = plat::RuntimeFolder();
    EXPECT_EQ(f, folder.path().string());
    // A folder others can enter, or a link in its place, is not used.
    chmod(folder.path().c_str(), 0755);
    EXPECT_EQ(plat::RuntimeFolder(), "");
    chmod(folder.path().c_str(), 0700);
    const std::string link = (folder.path() / "link").string();
    ASSERT_EQ(symlink(folder.path().c_str(), link.c_str()), 0);
    // The link leads to a folder that has just been given a proper mode, so it can only be the
    // link itself that is refused.
    setenv("QOR_RUNTIME_DIR", link.c_str(), 1);
    EXPECT_EQ(plat::RuntimeFolder(), "");
    // Without a runtime folder the mutex is still constructed but is not owned.
    plat::NamedMutex none("x");
    EXPECT_FALSE(none.Owned());
}

TEST_F(Ipc, ASecondProcessSeesTheNamedMutexTaken)
{
    const char* name = "C:\\Program Files\\Qor\\QorW";
    {
        // The inner block sets the lifetime: both mutex objects are gone before the last check,
        // which expects the name to be free.
        plat::NamedMutex mine(name);
        ASSERT_TRUE(mine.Owned());
        EXPECT_FALSE(mine.AlreadyExists());
        EXPECT_EQ(RunMutexPeer(name), QStringLiteral("taken"));
        EXPECT_EQ(RunMutexPeer("C:\\Program Files\\Qor\\Other"), QStringLiteral("free"));
        // A second object in the same process also learns that the name is taken, and the last
        // error says so.
        plat::NamedMutex again(name);
        EXPECT_TRUE(again.AlreadyExists());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    EXPECT_EQ(RunMutexPeer(name), QStringLiteral("free"));
}
