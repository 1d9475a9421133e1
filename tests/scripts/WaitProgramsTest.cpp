// scripts/lib/wait-programs, which scripts/run uses to keep the servers up:
// a program that started itself again (a process that is no child of the
// script, in the program's folder) is waited for as well.
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempFolder.h"

namespace {

// Runs a bash snippet with the helpers sourced; its standard output.
QString RunWithHelpers(const QString& snippet, const QStringList& args)
{
    const QString lib = QString::fromStdString((qortest::SourceDir() / "scripts/lib/wait-programs").string());
    QProcess bash;
    bash.start(u"bash"_qs, QStringList {u"-c"_qs, u"source \"$0\"; "_qs + snippet, lib} + args);
    if (!bash.waitForFinished(60000))
        return u"(no end)"_qs;
    return QString::fromLocal8Bit(bash.readAllStandardOutput()).trimmed();
}

TEST(WaitPrograms, AProgramStartedAgainInItsFolderIsWaitedFor)
{
    qortest::TempFolder folder;
    const std::filesystem::path bin = folder.path() / "bin", run = folder.path() / "run";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(run);
    std::filesystem::copy_file("/bin/sleep", bin / "Pelwo");
    const QString exe = QString::fromStdString((bin / "Pelwo").string());
    const QString dir = QString::fromStdString(run.string());
    struct Case {
        const char* name;
        const char* start; // how the program starts itself again
        const char* expected;
    } const cases[] = {
        // The first program ends at once; the one it started (not a child
        // of the script) runs on in the program folder until it ends.
        {"started again", "(cd \"$2\" || exit; \"$1\" 1 </dev/null >/dev/null 2>&1 & echo $! >\"$2/pid\")", "gone"},
        // Started elsewhere: not the program of that folder, not waited for.
        {"another folder", "(cd / || exit; \"$1\" 30 </dev/null >/dev/null 2>&1 & echo $! >\"$2/pid\")", "alive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program runs (its process shows the executable) before the
        // first one ends; an ended one shows none (even while no parent
        // has reaped it).
        const QString snippet = QString::fromUtf8(c.start) +
                                u"; until [ \"$(readlink /proc/$(cat \"$2/pid\")/exe)\" = \"$(readlink -f \"$1\")\" ]; "
                                u"do sleep 0.05; done; true & first=$!; wait_programs \"$1\" \"$2\" -- \"$first\"; "
                                u"if [ \"$(readlink /proc/$(cat \"$2/pid\")/exe)\" = \"$(readlink -f \"$1\")\" ]; "
                                u"then echo alive; else echo gone; fi; "
                                u"kill \"$(cat \"$2/pid\")\" 2>/dev/null || true"_qs;
        EXPECT_EQ(RunWithHelpers(snippet, {exe, dir}).toStdString(), c.expected);
    }
}

TEST(WaitPrograms, NothingLeftRunningEndsTheWait)
{
    EXPECT_EQ(RunWithHelpers(u"true & p=$!; wait_programs /nonexistent/Pelwo /nonexistent -- \"$p\"; echo ended"_qs, {})
                  .toStdString(),
              "ended");
}

} // namespace
