// The install journal a dead run left: read in time proportional to its
// length, whatever it names.

#include "tests/support/TempFolder.h"
#include "tools/update/UpdateInstall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

std::string Journal(int entries, const std::string& entry)
{
    std::string j = "QORUPDATEJOURNAL 1\nB 11:Update\\bak\\\n";
    j.reserve(j.size() + entry.size() * size_t(entries));
    for (int i = 0; i < entries; ++i)
        j += entry;
    return j;
}

TEST(InstallJournal, ALongJournalIsReadInTimeProportionalToItsLength)
{
    qortest::TempFolder program;
    // 400,000 entries (4.8 MB); the last names a place outside the folder,
    // so the journal is refused once read and nothing is touched. Each entry
    // used to measure the rest of the journal: 17 s for this one, hours for
    // one of the 64 MB the reader takes.
    std::string j = Journal(400000, "F 0 644 1:x\n");
    j += "F 0 644 8:..\\x.txt\n";
    program.write("Update/install.journal", j);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RecoverInterruptedInstall(program.winPath()));
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_LT(spent, std::chrono::seconds(5));
    EXPECT_TRUE(program.exists("Update/install.journal")); // kept for a later try
}

TEST(InstallJournal, EntriesReadAsBeforeTheirNames)
{
    qortest::TempFolder program;
    program.write("a.txt", "new");
    program.write("Update/bak/a.txt", "old");
    // The mode and the name's length as the installer writes them; a
    // journal whose entry lacks its name is refused.
    program.write("Update/install.journal", "QORUPDATEJOURNAL 1\nB 11:Update\\bak\\\nF 1 600 5:a.txt\n");
    EXPECT_TRUE(RecoverInterruptedInstall(program.winPath()));
    EXPECT_EQ(program.read("a.txt"), "old");
    EXPECT_FALSE(program.exists("Update/install.journal"));
    program.write("Update/install.journal", "QORUPDATEJOURNAL 1\nF 1 600 \n");
    EXPECT_FALSE(RecoverInterruptedInstall(program.winPath()));
}

} // namespace
