/*
 * Checks how a backslash path, a handle and an argument string become a program, a working folder
 * and an argument list, and that real programs start from them. The first test compares the pieces
 * alone; the next two write shell scripts into a temporary folder, start them and read back what
 * they recorded. Since the scripts report only through files, those tests poll with WaitForFile
 * before looking. The last test covers the range set on a date control.
 */
#include "terminal/shell/app/ProgramStart.h"

#include "platform/fs/Path.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDateTimeEdit>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

TEST(ProgramStart, LaunchPieces)
{
    // The program's file name decides what special and handle do: with special 1, Pelwo.exe gets
    // "onlyone" in place of its arguments while news.exe keeps "x y"; ORDENTA.exe gets the handle
    // in hex, 0x1A2B as "1A2B".
    struct Case {
        const char* path;
        uintptr_t handle;
        const char* arguments;
        int special;
        std::string program;
        std::string workDir;
        std::vector<std::string> args;
    } cases[] = {
        {"tool.exe", 0, nullptr, 0, ".\\tool.exe", ".", {}},
        {"C:\\Qor\\Pelwo.exe", 0, "ignored", 1, "C:\\Qor\\Pelwo.exe", "C:\\Qor", {"onlyone"}},
        {"C:\\Qor\\Pelwo.exe", 0, "a b", 0, "C:\\Qor\\Pelwo.exe", "C:\\Qor", {"a", "b"}},
        {"C:\\Qor\\ORDENTA.exe", 0x1A2B, "x", 1, "C:\\Qor\\ORDENTA.exe", "C:\\Qor", {"1A2B"}},
        {"C:\\Qor\\news.exe", 0, "x y", 1, "C:\\Qor\\news.exe", "C:\\Qor", {"x", "y"}},
        {"C:\\My Tools\\v.exe", 0, nullptr, 1, "C:\\My Tools\\v.exe", "C:\\My Tools", {}},
        {"C:\\Qor\\v.exe", 0, "\"two words\" \"a\\\"b\" ;rm", 0, "C:\\Qor\\v.exe", "C:\\Qor",
         {"two words", "a\"b", ";rm"}},
        // The trail byte 0x5C of a double-byte name is not a folder separator.
        {"\xB9\x5C.exe", 0, nullptr, 0, ".\\\xB9\x5C.exe", ".", {}},
    };
    for (const Case& c : cases) {
        const ProgramLaunch l = MakeProgramLaunch(c.path, c.handle, c.arguments, c.special);
        EXPECT_EQ(l.program, c.program) << c.path;
        EXPECT_EQ(l.workDir, c.workDir) << c.path;
        EXPECT_EQ(l.args, c.args) << c.path;
    }
    EXPECT_TRUE(MakeProgramLaunch(nullptr, 0, nullptr, 0).program.empty());
    EXPECT_EQ(StartProgram(nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(StartProgram("", 0, nullptr, 0), 0);
}

// Polls up to 500 times, 10 ms apart, so it gives up after about five seconds. The scripts write a
// .tmp file and rename it, so the awaited name appears only with its full content.
bool WaitForFile(const std::filesystem::path& p)
{
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        if (std::filesystem::exists(p, ec) && std::filesystem::file_size(p, ec) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProgramStart, RunsInItsOwnFolderWithItsArguments)
{
    qortest::TempFolder dir;
    // The program's name is given in another letter case than on disk.
    dir.write("Tools/Report.sh", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > out.tmp\n"
                                 "mv out.tmp out.txt\n");
    // Without the execute bit the script could not be started through its #! line.
    std::filesystem::permissions(dir.path() / "Tools/Report.sh", std::filesystem::perms::owner_all);

    const std::string program = dir.winPath() + "tools\\REPORT.sh";
    ASSERT_EQ(StartProgram(program.c_str(), 0, "\"a b\" $(touch pwned) ;x", 0), 1);
    const auto out = dir.path() / "Tools/out.txt";
    ASSERT_TRUE(WaitForFile(out));
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    // Both sides are made canonical because pwd may spell the folder differently, for instance
    // through a symbolic link.
    EXPECT_EQ(std::filesystem::canonical(line), std::filesystem::canonical(dir.path() / "Tools"));
    std::vector<std::string> args;
    while (std::getline(in, line))
        args.push_back(line);
    // No shell expands the string: quotes group "a b", but $(touch pwned) is merely split at its
    // blank into two arguments.
    EXPECT_EQ(args, (std::vector<std::string>{"[a b]", "[$(touch]", "[pwned)]", "[;x]"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Tools/pwned"));

    EXPECT_EQ(StartProgram((dir.winPath() + "missing.exe").c_str(), 0, nullptr, 0), 0);
}

TEST(ProgramStart, RelativePathRunsFromTheCurrentFolder)
{
    qortest::TempFolder dir;
    dir.write("Bin/run.sh", "#!/bin/sh\npwd > here.tmp\nmv here.tmp here.txt\n");
    std::filesystem::permissions(dir.path() / "Bin/run.sh", std::filesystem::perms::owner_all);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const int started = StartProgram("Bin\\run.sh", 0, nullptr, 0);
    // Restored before the assertions, since a failing ASSERT returns at once and would leave later
    // tests in the temporary folder.
    std::filesystem::current_path(saved);
    ASSERT_EQ(started, 1);
    ASSERT_TRUE(WaitForFile(dir.path() / "Bin/here.txt"));
}

TEST(ProgramStart, DateControlRange)
{
    QDateTimeEdit edit;
    SetDateCtrlWideRange(&edit);
    const QDateTime now = QDateTime::currentDateTime();
    // 864000000 seconds are 10000 days of 86400; the 120 allow for time passing between the calls.
    EXPECT_NEAR(static_cast<double>(edit.minimumDateTime().secsTo(now)), 864000000.0, 120.0);
    EXPECT_NEAR(static_cast<double>(now.secsTo(edit.maximumDateTime())), 864000000.0, 120.0);
    SetDateCtrlWideRange(nullptr);
}

} // namespace
