/*
 * Simulates failed logins to check in which order the chooser offers hosts. Target reports the
 * host to try now without moving on, and Next records a failure and picks what follows: a retry, a
 * backup of the current host, or another host from the list. Callbacks supply the backups, the
 * user's answer to a switch and the random numbers, so each test controls them. NotRetried from
 * Next, or false from Target, ends a run.
 */
#include "terminal/link/LoginHostChooser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<HostList> Hosts(int count, const char* prefix = "h")
{
    auto list = std::make_unique<HostList>();
    list->count = count;
    for (int i = 0; i < count && i < kMaxHosts; ++i) {
        std::snprintf(list->name[i], kHostTextSize, "%s%d", prefix, i);
        std::snprintf(list->address[i], kHostTextSize, "10.0.0.%d", i);
        list->port[i] = static_cast<uint16_t>(7709 + i);
    }
    return list;
}

// Runs failed attempts until the chooser gives up; returns the hosts tried.
std::vector<std::string> TriedUntilGivingUp(CLoginHostChooser& chooser, int limit = 1000)
{
    std::vector<std::string> tried;
    for (int i = 0; i < limit; ++i) {
        LoginHostTarget t;
        // An empty list ends here, before anything is recorded.
        if (!chooser.Target(t))
            break;
        // Recorded before Next is called, so the last host tried is in the result too. The limit
        // stops a chooser that never gives up.
        tried.push_back(t.name);
        if (chooser.Next() == NextHostResult::NotRetried)
            break;
    }
    return tried;
}

TEST(LoginHostChooser, FailedAttemptsWalkRetriesBackupsAndHosts)
{
    struct Case {
        int hosts;
        int primary;
        int reConnectNum;
        int backupsOfFirst;
        std::vector<std::string> expected;
    };
    // reConnectNum counts the attempts after the first, so 2 gives h0 three times. In the fifth
    // row the one retry is spent on h0, which leaves h1 and h2 a single attempt each.
    const Case cases[] = {
        {1, 0, 0, 0, {"h0"}},                               // one host: no switch
        {1, 0, 2, 0, {"h0", "h0", "h0"}},                   // retries on the same host
        {3, 0, 0, 0, {"h0", "h1", "h2"}},                   // each host once
        {3, 1, 0, 0, {"h1", "h2", "h0"}},                   // from the primary, wrapping
        {3, 0, 1, 0, {"h0", "h0", "h1", "h2"}},             // retries count once per run
        {2, 0, 0, 3, {"h0", "b0", "b1", "b2", "h1"}},       // backups before the next host
        {0, 0, 0, 0, {}},                                   // empty list: nothing to try
    };
    for (const Case& k : cases) {
        auto list = Hosts(k.hosts);
        list->primary = k.primary;
        LoginHostOptions options;
        options.reConnectNum = k.reConnectNum;
        CLoginHostChooser chooser(*list, options);
        int asked = 0;
        // Counts the question and agrees to the switch.
        chooser.SetQuestion([&](const std::string&) { return ++asked, true; });
        chooser.SetBackupReader([&](const std::string& address, HostList& backups) {
            // Only h0 gets backups; for other addresses the list is left as it came in. Backups
            // made by Hosts reuse the same addresses, so the b prefix is what tells them apart in
            // the result.
            if (address == "10.0.0.0") {
                auto b = Hosts(k.backupsOfFirst, "b");
                backups = *b;
            }
        });
        EXPECT_EQ(TriedUntilGivingUp(chooser), k.expected) << k.hosts << " hosts, primary " << k.primary;
        // The question comes once per switch to another listed host, so three hosts mean two
        // questions. Retries and backups are not asked about.
        EXPECT_EQ(asked, k.hosts > 1 ? k.hosts - 1 : 0);
    }
}

TEST(LoginHostChooser, BackupTargetsCarryTheirOwnAddressAndPort)
{
    auto list = Hosts(2);
    CLoginHostChooser chooser(*list, {});
    chooser.SetBackupReader([](const std::string&, HostList& backups) {
        backups.count = 1;
        std::strcpy(backups.name[0], "bk");
        std::strcpy(backups.address[0], "192.168.1.9");
        backups.port[0] = 443;
    });
    LoginHostTarget t;
    ASSERT_TRUE(chooser.Target(t));
    EXPECT_FALSE(t.backup);
    EXPECT_STREQ(LoginHostStatus(t), "正在连接到主站,请稍等...");
    // Backups of the failed host come before the second host in the list.
    EXPECT_EQ(chooser.Next(), NextHostResult::BackupHost);
    ASSERT_TRUE(chooser.Target(t));
    EXPECT_TRUE(t.backup);
    EXPECT_EQ(t.address, "192.168.1.9");
    EXPECT_EQ(t.port, 443);
    EXPECT_STREQ(LoginHostStatus(t), "正在连接到备份主站,请稍等...");
}

TEST(LoginHostChooser, DeclinedQuestionAndNlbDecideTheSwitch)
{
    auto list = Hosts(3);
    {
        CLoginHostChooser chooser(*list, {});
        std::string askedFor;
        chooser.SetQuestion([&](const std::string& name) { return askedFor = name, false; });
        LoginHostTarget t;
        chooser.Target(t);
        EXPECT_EQ(chooser.Next(), NextHostResult::NotRetried);
        // The question names the host that would come next, not the one that failed.
        EXPECT_EQ(askedFor, "h1");
        // Declining leaves the selection where it was.
        EXPECT_EQ(chooser.Current(), 0);
    }
    {
        LoginHostOptions options;
        options.nlb = true;
        CLoginHostChooser chooser(*list, options);
        chooser.SetQuestion([](const std::string&) { ADD_FAILURE() << "asked with NLB on"; return false; });
        // With NLB on the walk still covers all three hosts, just without questions.
        EXPECT_EQ(TriedUntilGivingUp(chooser).size(), 3u);
    }
}

TEST(LoginHostChooser, RandomSwitchTriesEachHostOnceForTheWholeRun)
{
    auto list = Hosts(3);
    LoginHostOptions options;
    options.randSwitch = true;
    options.hintSwitch = false;
    CLoginHostChooser chooser(*list, options);
    // A generator stuck on tried hosts for a while must still end.
    int draws = 0;
    // Draws that name a host already tried are passed over: the zeros and the second 2 are
    // dropped, 2 leads to h2 and 1 to h1.
    const int sequence[] = {0, 0, 2, 2, 0, 1};
    // The index wraps, so further draws stay inside the array.
    chooser.SetRandom([&] { return sequence[draws++ % 6]; });
    std::vector<std::string> tried = TriedUntilGivingUp(chooser);
    EXPECT_EQ(tried, (std::vector<std::string>{"h0", "h2", "h1"}));
    // A later login of the same run switches no more.
    chooser.SelectHost(0);
    // Selecting a host by hand does not clear the record of tried hosts, so nothing is left to
    // switch to.
    EXPECT_EQ(chooser.Next(), NextHostResult::NotRetried);
}

TEST(LoginHostChooser, OddListsStayInBounds)
{
    auto huge = Hosts(kMaxHosts);
    huge->count = 200;     // more than a list holds
    huge->primary = 500;   // outside the list
    CLoginHostChooser chooser(*huge, {});
    LoginHostTarget t;
    ASSERT_TRUE(chooser.Target(t));
    // The primary is pulled back to the last valid index: 500 becomes 149, as a list holds 150
    // hosts.
    EXPECT_EQ(t.name, "h149");
    // The count of 200 is cut to 150, and the walk wraps from h149 to h0 and tries each host once.
    // No question callback is set, and the switches go ahead without one.
    EXPECT_EQ(TriedUntilGivingUp(chooser).size(), static_cast<size_t>(kMaxHosts));

    auto names = Hosts(1);
    std::memset(names->name[0], 'n', kHostTextSize); // no terminator
    CLoginHostChooser unterminated(*names, {});
    ASSERT_TRUE(unterminated.Target(t));
    // The name fills its whole field, so copying must stop at the field size instead of searching
    // for a terminator.
    EXPECT_EQ(t.name.size(), static_cast<size_t>(kHostTextSize));
}

} // namespace
