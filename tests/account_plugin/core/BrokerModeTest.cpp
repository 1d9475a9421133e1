// Broker mode through the data client: the download link made by Start,
// the calendar handed to it, and the panes' readers routed to it; and the
// download link's bad stored files.
#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/net/SocketHelpers.h"

#include "terminal/market/HistoryFile.h"
#include "tests/account_plugin/data/FigureRows.h"
#include "tests/peers/broker_server/BrokerServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The client is driven as the host would drive it, against an in-process server with seeded users,
// and its answers are compared with the server's own lists. The index file has to exist before
// Start, as the 20 trading days come from it.
TEST(BrokerMode, TheDataClientRoutesToTheDownloadLink)
{
    brokersrv::Options o;
    o.seed = 17;
    o.users = 15;
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));

    qortest::TempFolder program, data;
    // The calendar's index: 20 trading days.
    std::string index;
    // One raw record per trading day, appended back to back with no header, so the file's length
    // alone gives the day count.
    for (const int32_t d : Weekdays(20)) {
        DayFileRecord r = {};
        r.date = d;
        r.close = 300000;
        index.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    program.write("vipdoc/sh/lday/sh999999.day", index);
    // The proxy settings are shared by the whole process; zeroing them before the client exists
    // keeps leftovers from another test out of this connection.
    std::memset(&BrokerProxy(), 0, sizeof(BrokerProxySettings));

    CBrokerData client(program.winPath(), data.winPath());
    client.SetLoginName("branch");
    ASSERT_EQ(client.Start(1, false), 1);
    EXPECT_EQ(client.DayCount(), 20);
    // Start chose broker mode: the download link exists and the account store does not. Code that
    // reaches for AccountStore() must expect null here.
    ASSERT_NE(client.DownloadLink(), nullptr);
    EXPECT_EQ(client.AccountStore(), nullptr);
    client.Connect("127.0.0.1", server.Port());
    // Everything below compares downloaded data, so a download that does not finish ends the test
    // here.
    ASSERT_TRUE(client.DownloadLink()->WaitDownload(30000));

    EXPECT_EQ(client.UserCount(), 15);
    EXPECT_EQ(client.UserAt(0)->id, server.Users()[0].id);
    EXPECT_EQ(FieldString(client.GetUser(server.Users()[3].id)->nickname), server.Users()[3].nickname);
    EXPECT_EQ(FieldString(client.GetUser(1)->nickname), "") << "an id not in the list";
    // AddUser answers 1 even here, but the list stays at the server's 15 users; the return value
    // does not show that a user was added.
    EXPECT_EQ(client.AddUser("new", "pw"), 1);
    EXPECT_EQ(client.UserCount(), 15);
    EXPECT_EQ(client.GetUserPaths(), nullptr);

    // Held to the end of the test, so the reads per user and the statistics calls after the loop
    // all run under the module's lock.
    plat::CsLock lock(ModuleSync().sync);
    for (const brokersrv::User& u : server.Users()) {
        SCOPED_TRACE(u.id);
        // A null buffer asks for the record count only.
        EXPECT_EQ(client.ReadHoldings(u.id, nullptr), int(u.holdings.size()));
        EXPECT_EQ(client.ReadJournal(u.id, nullptr), int(u.journal.size()));
        ASSERT_NE(client.GetUserSummary(u.id), nullptr);
        EXPECT_EQ(client.HasDayStates(u.id), 1);
        EXPECT_EQ(client.DayStateArray(u.id)->size(), 20u);
        EXPECT_EQ(client.FirstCachedJournalRecord(u.id) != nullptr, !u.journal.empty());
    }
    client.RefreshStatistics();
    client.RequestHeldQuotes();
    EXPECT_EQ(client.HoldingsMap()->size(), 15u);
    EXPECT_EQ(client.HolderCountMap()->size(), client.HoldersBySecurity()->size());
    const uint32_t id = server.Users()[0].id;
    client.ComputeDayStates(id, -1);
    // With -1 as the day, the computation covers the whole calendar, hence 20 computed days.
    EXPECT_EQ(client.DownloadLink()->JournalCaches().at(id).computedDays, 20);
}

TEST(BrokerMode, BadStoredFilesAndJournalsOutOfOrder)
{
    BrokerRig rig(Weekdays(10));
    rig.market.SetQuote(1, "600000", 10.0f);
    // Rows out of date order, a kind no table knows, a code of none.
    rig.Add(4, {Held('1', "600000", 300), Held('Z', "600000", 5)},
        {Row(20260114, "4012", '1', "600000", 100, -1), Row(20260106, "4012", '1', "600000", 200, -1),
            Row(20260115, "4012", 'Q', "600000", 100, -1), Row(20260113, "", '1', "600000", 0, 0)});
    rig.Add(6, {});
    // Users.icq with a trailing part: the whole records only.
    WriteUsersFile(rig.dir.winPath() + "Broker\\Users.icq", rig.users);
    std::string icq = rig.dir.read("Broker/Users.icq");
    icq.append(100, 'x');
    CUserDataIO io(rig.dir.winPath(), rig.market);
    io.SetTradingCalendar(rig.calendar);
    rig.dir.write("Broker/Users.icq", icq);
    io.Start();
    EXPECT_EQ(io.UserCount(), 2);
    io.ComputeDayStates(4, -1);
    const JournalCache& cache = io.JournalCaches().at(4);
    ASSERT_EQ(cache.days.size(), 10u);
    EXPECT_EQ(cache.days[9].quantities[0].at("1600000"), 300);
    // The walk stops at a row dated before the day and undoes the rows
    // out of order when it reaches their neighbours' day.
    EXPECT_EQ(cache.days[7].quantities[0].at("1600000"), 300);
    // Days are walked from the newest back, rows from the last up. At 20260113 (index 6) row 3
    // matches and row 2, dated 20260115, is taken along; row 1, dated 20260106, stops the walk.
    // That makes rows 2 to 3.
    EXPECT_EQ(cache.days[6].firstRow, 2);
    EXPECT_EQ(cache.days[6].lastRow, 3);
    EXPECT_EQ(cache.days[1].quantities[0].at("1600000"), 300);
    // Undoing row 1 (200) and row 0 (100) on 20260106 takes 300 down to 0, and a code with nothing
    // left has no entry rather than a zero.
    EXPECT_EQ(cache.days[0].quantities[0].count("1600000"), 0u);
    // User 6 has neither holdings nor journal, and its states were not asked for above, yet its
    // cache holds one entry per calendar day.
    EXPECT_EQ(io.JournalCaches().at(6).days.size(), 10u);
    std::vector<float> prices(10, 0.0f);
    // The prices are not compared: the calls have to get through an unordered journal and an empty
    // one. The buffer needs one float per calendar day.
    io.ComputeCostSeries(4, 1, "600000", prices.data(), 10);
    io.ComputeCostSeries(6, 1, "600000", prices.data(), 10);
}

TEST(BrokerMode, TheSecondJournalReadComesFromTheCache)
{
    BrokerRig rig(Weekdays(5));
    rig.Add(3, {}, {Row(20260105, "4012", '1', "600000", 100, -1), Row(20260106, "4011", '1', "600000", -100, 1)});
    CUserDataIO& io = rig.Start();
    std::vector<JournalRecord> first(2), second(2);
    ASSERT_EQ(io.ReadJournal(3, first.data()), 2);
    // The stored journal is replaced by zero bytes between the two reads. A second read from disk
    // could not return the same two records, so the equal memory below shows the cache answered.
    rig.dir.write("Broker/3/3.his", std::string(200, '\0'));
    ASSERT_EQ(io.ReadJournal(3, second.data()), 2);
    EXPECT_EQ(std::memcmp(first.data(), second.data(), 2 * sizeof(JournalRecord)), 0);
    EXPECT_GE(io.JournalCaches().at(3).readCount, 1);
    EXPECT_EQ(io.ReadHoldings(99, nullptr), 0) << "no file";
}

TEST(BrokerMode, ConnectTakesDottedAddressesOnly)
{
    brokersrv::BrokerServer server;
    ASSERT_TRUE(server.Start(0));
    BrokerRig rig(Weekdays(5));
    CUserDataIO io(rig.dir.winPath(), rig.market);
    // Connect returns 1 for the name as well as for the dotted address, so callers have to ask
    // Connected() to learn the outcome.
    EXPECT_EQ(io.Connect("localhost", server.Port()), 1); // no name look-up
    EXPECT_FALSE(io.Connected());
    EXPECT_EQ(io.Connect("127.0.0.1", server.Port()), 1);
    EXPECT_TRUE(io.Connected());
}
