/*
 * Checks the updater's start at two levels: the command-line functions called directly, and the
 * built Kelvamor program run as a child process. The direct tests split a raw line into
 * lower-cased parts and, when there are three, check them for a usable address. The program tests
 * start the binary from the build folder's bin, unattended and in a temporary folder, and judge it
 * by exit code, standard error and the files left behind. Shown passes each expected message
 * through the display conversion first, because the child prints converted text.
 */
#include "platform/ipc/NamedMutex.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "tests/support/TempFolder.h"
#include "tools/update/KelvamorApp.h"
#include "tools/update/UpdateCommandLine.h"
#include "tests/tools/update/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <string>
#include <vector>

namespace {

struct CommandLineCase {
    const char* line;
    std::vector<std::string> parts;
    const char* error; // the start's error text, "" when it starts
};

TEST(UpdateCommandLine, PartsAndStartErrors)
{
    const CommandLineCase cases[] = {
        // Unquoted program name: its first word is never an argument.
        {"kelvamor http://h/up/pkg.zip&QorW&5.59", {"http://h/up/pkg.txt", "qorw", "5.59"}, ""},
        {"\"/opt/q w/kelvamor\" http://h/up/pkg.zip&qorw&5.59", {"http://h/up/pkg.txt", "qorw", "5.59"}, ""},
        {"KELVAMOR HTTP://H/UP/PKG.ZIP&QORW&6.0", {"http://h/up/pkg.txt", "qorw", "6.0"}, ""},
        // Only one "&": one part.
        {"kelvamor http://h/up/pkg.zip&qorw", {"http://h/up/pkg.txt"}, "启动参数错误!"},
        {"kelvamor", {}, "启动参数错误!"},
        {"\"/opt/kelvamor\"", {}, "启动参数错误!"},
        // No "/" in the list address, no "." in its file name.
        {"kelvamor pkg.zip&qorw&1", {"pkg.txt", "qorw", "1"}, "升级地址错误!"},
        {"kelvamor http://h/abcdef&qorw&1", {"http://h/abctxt", "qorw", "1"}, "升级文件无扩展名!"},
        // A blank inside the argument: only its first word counts.
        {"kelvamor http://h/a/p.zip&qorw&5.59 extra", {"http://h/a/p.txt", "qorw", "5.59"}, ""},
        {"kelvamor http://h/my pkg.zip&qorw&1", {"http://htxt"}, "启动参数错误!"},
        // Under three characters before "&": just "txt".
        {"kelvamor ab&q&1", {"txt", "q", "1"}, "升级地址错误!"},
        // An unclosed quote gives no argument.
        {"\"/opt/kelvamor http://h/p.zip&q&1", {}, "启动参数错误!"},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> parts;
        const int n = ParseUpdateCommandLine(c.line, parts);
        EXPECT_EQ(n, int(c.parts.size()));
        EXPECT_EQ(parts, c.parts);
        std::string stem, error;
        // CheckUpdateParts is called only with three parts. For another count the test supplies
        // the text itself, and the comma expression makes ok 0.
        const int ok = n == 3 ? CheckUpdateParts(parts, stem, error) : (error = "启动参数错误!", 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ok != 0, std::string(c.error).empty());
    }
}

TEST(UpdateCommandLine, LowerCasesAsciiOnlyAndKeepsGbk)
{
    // "升" is C9 FD, "表" is B1 ED; "癬" has a trail byte 'A'..'Z' range in
    // some pairs: 0x85 0x41 must stay as it is.
    const std::string gbkName = std::string("\x85\x41\xC9\xFD", 4);
    std::vector<std::string> parts;
    // Alone, 0x41 is "A", but here it is the second half of a GBK character. Lower-casing byte by
    // byte would make it 0x61 and change the folder's name.
    ASSERT_EQ(ParseUpdateCommandLine("k http://H/" + gbkName + "/P.ZIP&QorW&5", parts), 3);
    EXPECT_EQ(parts[0], "http://h/" + gbkName + "/p.txt");
    EXPECT_EQ(parts[1], "qorw");
}

TEST(UpdateCommandLine, JoinQuotesTheProgramAndNotTheArguments)
{
    const char* argv[] = {"/opt/q w/Kelvamor", "http://h/p.zip&qorw&1", "second word"};
    EXPECT_EQ(JoinUpdateCommandLine(3, argv), "\"/opt/q w/Kelvamor\" http://h/p.zip&qorw&1 second word");
    std::vector<std::string> parts;
    // The argument ends at its first blank, so "second word" is dropped and the third part stays
    // "1".
    EXPECT_EQ(ParseUpdateCommandLine(JoinUpdateCommandLine(3, argv), parts), 3);
    EXPECT_EQ(parts[2], "1");
}

// The display text of a GBK message, as the unattended program prints it.
std::string Shown(const char* gbk)
{
    return plat::DecodeText(CP_BIG5, ConvertText(gbk)).toUtf8().toStdString();
}

QString Program() { return QString::fromStdString((qortest::BuildDir() / "bin" / "Kelvamor").string()); }

struct RunResult {
    int exitCode;
    std::string err;
};

RunResult RunKelvamor(const QStringList& args, const std::string& folder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QOR_UNATTENDED", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(folder));
    p.start(Program(), args);
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a time-out
    // the exit code means nothing.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardError().toStdString()};
}

TEST(KelvamorProgram, StartErrorsAreShownWithTheProgramsCaption)
{
    qortest::TempFolder folder;
    const struct {
        QStringList args;
        const char* text;
    } cases[] = {
        {{}, "启动参数错误!"},
        {{"http://h/p.zip&qorw"}, "启动参数错误!"},
        {{"pkg.zip&qorw&1"}, "升级地址错误!"},
        {{"http://h/abcdef&qorw&1"}, "升级文件无扩展名!"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunKelvamor(c.args, folder.path().string());
        EXPECT_NE(r.err.find("Kelvamor: " + Shown(c.text)), std::string::npos) << r.err;
    }
}

TEST(KelvamorProgram, ASecondUpdaterEndsSilently)
{
    qortest::TempFolder folder;
    // This process holds the name while the child runs, so the child finds it taken. Without the
    // ownership check below, a failed claim here would go unnoticed.
    plat::NamedMutex first(CKelvamorApp::kMutexName);
    ASSERT_TRUE(first.Owned());
    const RunResult r = RunKelvamor({"http://h/p.zip&qorw&1"}, folder.path().string());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.find("Kelvamor:"), std::string::npos) << r.err;
}

TEST(KelvamorProgram, RunsALocalUpdateWithoutTheWizard)
{
    qortest::TempFolder folder, server;
    folder.write("a.dll", "old a");
    server.write("files/a.dll", "new a");
    // The argument names pkg.zip, but the program reads pkg.txt in its place, so that is what is
    // served. The 5 is the byte length of "new a", the same text the digest is made from.
    server.write("pkg.txt", "5.60\n1\nfile://" + server.path().string() + "/files\na.dll\n5\nthe a\n"
                                + updtest::Md5Hex("new a") + "\nnotes\n");
    const RunResult r = RunKelvamor({QString::fromStdString("file://" + server.path().string() + "/pkg.zip&QorW&5.59")},
                                    folder.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(Shown("更新文件成功!")), std::string::npos) << r.err;
    EXPECT_EQ(folder.read("a.dll"), "new a");
    EXPECT_FALSE(folder.exists("Update/install.journal"));
}

} // namespace
