// The broker-server download against the test broker server over TCP on
// 127.0.0.1: the user list in pages, each user's files byte for byte, the
// requests as Python's struct packs them, the server's faults, the offline
// start from the last download, and no customer password kept anywhere.
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/net/BrokerReplies.h"
#include "account_plugin/net/SocketHelpers.h"
#include "account_plugin/net/UserDataIO.h"

#include "tests/account_plugin/data/FigureRows.h"
#include "tests/account_plugin/net/TraceCapture.h"
#include "tests/peers/broker_server/BrokerServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives two lower-case digits for each byte, as Python's hex() does, so requests can be compared
// as text: bytes 01 and 00 become "0100".
std::string Hex(const std::vector<uint8_t>& b)
{
    std::string s;
    char t[3];
    for (const uint8_t c : b) {
        std::snprintf(t, sizeof t, "%02x", c);
        s += t;
    }
    return s;
}

// The requests as Python's struct module packs them, one hex line each:
// 6001 for the login, then 6003 and 6004 for each id.
std::vector<std::string> PythonRequests(const std::string& login, const std::vector<uint32_t>& ids)
{
    // The comma after the last id is legal in a Python list: ids 7 and 9 give [7,9,], and no ids
    // give an empty list, leaving the 6001 line alone.
    std::string idList;
    for (const uint32_t id : ids)
        idList += std::to_string(id) + ",";
    // The login travels as hex, so no byte of it can upset the quotes of the script. The "<" packs
    // little-endian without padding: the login request is 64 bytes, of which 54 are the function
    // number, the 50 login bytes and the last word. An id request is 20 bytes, with 10 for the
    // function number and two four-byte values. All the 6003 lines come before the first 6004
    // line.
    const std::string script = "import struct\n"
                               "login=bytes.fromhex('" + Hex(std::vector<uint8_t>(login.begin(), login.end())) + "')\n"
                               "print(struct.pack('<BHHBHHH50sH',1,0,0,0,54,54,6001,login,0).hex())\n"
                               "ids=[" + idList + "]\n"
                               "for f in (6003,6004):\n"
                               "  for i in ids: print(struct.pack('<BHHBHHHII',1,0,0,0,10,10,f,i,0).hex())\n";
    qortest::TempFolder dir;
    dir.write("requests.py", script);
    const std::string command = "python3 '" + (dir.path() / "requests.py").string() + "'";
    std::vector<std::string> lines;
    FILE* p = popen(command.c_str(), "r");
    // A command that can't be started gives an empty list, which the callers' comparison with the
    // recorded requests shows up.
    if (!p)
        return lines;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string l = line;
        // Strips the line end so that the text equals what Hex returns.
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        lines.push_back(l);
    }
    pclose(p);
    return lines;
}

// A priced market for the pool of securities the server draws from.
void PriceThePool(TestMarket& m)
{
    m.SetQuote(1, "600000", 10.5f);
    m.SetQuote(1, "600036", 33.2f, 34.0f);
    m.SetQuote(0, "000001", 12.25f);
    m.SetQuote(0, "000002", 8.0f);
    m.SetQuote(1, "900901", 0.55f);
    m.SetQuote(0, "200002", 7.1f);
}

// Runs a whole download in its constructor, so a test sets the server's faults first and then
// reads the outcome from the members. Since io is declared after dir and market, it is destroyed
// before them.
struct Download {
    explicit Download(brokersrv::BrokerServer& server, const std::string& login = "branch-login", int waitMs = 30000)
    {
        PriceThePool(market);
        // The proxy settings are shared by the process, so they are zeroed lest an earlier test's
        // values steer this connection.
        std::memset(&BrokerProxy(), 0, sizeof(BrokerProxySettings));
        io = std::make_unique<CUserDataIO>(dir.winPath(), market);
        io->SetLoginName(login);
        io->SetTradingCalendar(Weekdays(40));
        io->replyWaitSeconds = 2;
        io->Connect("127.0.0.1", server.Port());
        connected = io->Connected();
        io->Start();
        // Gives false when the time runs out, and the object stays usable, which the
        // stalled-server test relies on.
        finished = io->WaitDownload(waitMs);
    }
    // A missing file reads as empty text and so equals the bytes of a user without records; has()
    // is what tells a missing file from an empty one.
    std::string file(const std::string& relative) const { return dir.exists(relative) ? dir.read(relative) : ""; }
    bool has(uint32_t id, const char* ext) const
    {
        return dir.exists("Broker/" + std::to_string(id) + "/" + std::to_string(id) + ext);
    }
    std::string read(uint32_t id, const char* ext) const
    {
        return file("Broker/" + std::to_string(id) + "/" + std::to_string(id) + ext);
    }
    qortest::TempFolder dir;
    TestMarket market;
    std::unique_ptr<CUserDataIO> io;
    bool connected = false;
    bool finished = false;
};

// Wraps round when n exceeds the list: three users and n = 4 give the ids of users 0, 1, 2 and 0.
// The list must not be empty unless n is 0.
std::vector<uint32_t> IdsOf(const std::vector<brokersrv::User>& users, size_t n)
{
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < n; ++i)
        ids.push_back(users[i % users.size()].id);
    return ids;
}

} // namespace

TEST(BrokerDownload, TwoRepliesGiveTheListAndEveryUsersFilesAsSent)
{
    brokersrv::Options o;
    o.seed = 7;
    o.users = 42;
    o.pages = {30, 12};
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    TraceCapture trace;
    Download d(server);
    ASSERT_TRUE(d.connected);
    ASSERT_TRUE(d.finished);

    // A fatal check, because the loop below indexes both lists up to 42.
    ASSERT_EQ(d.io->UserCount(), 42);
    for (size_t i = 0; i < 42; ++i) {
        EXPECT_EQ(d.io->Users()[i].id, server.Users()[i].id);
        EXPECT_EQ(FieldString(d.io->Users()[i].nickname), server.Users()[i].nickname);
    }
    // 42 records of 563 bytes each.
    EXPECT_EQ(d.file("Broker/Users.icq").size(), 23646u);
    bool syncWordSeen = false;
    for (const brokersrv::User& u : server.Users()) {
        SCOPED_TRACE(u.id);
        EXPECT_EQ(d.has(u.id, ".now"), !u.holdings.empty());
        EXPECT_EQ(d.read(u.id, ".now"), server.HoldingBytes(u.id));
        EXPECT_EQ(d.has(u.id, ".his"), !u.journal.empty());
        EXPECT_EQ(d.read(u.id, ".his"), server.JournalBytes(u.id));
        // 7654321 is 0x0074CBB1, stored low byte first as B1 CB 74 00. The length 4 is given
        // because the pattern ends in a zero byte, which would otherwise cut it to three.
        if (d.read(u.id, ".his").find("\xB1\xCB\x74\x00", 0, 4) != std::string::npos)
            syncWordSeen = true;
    }
    EXPECT_TRUE(syncWordSeen) << "the amount 7654321 arrives unchanged";

    const std::vector<brokersrv::SeenRequest> seen = server.Requests();
    // One login request, 42 for holdings and 42 for journals make 85 lines, compared in the order
    // they were sent.
    const std::vector<std::string> expected = PythonRequests("branch-login", IdsOf(server.Users(), 42));
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(Hex(seen[i].wire), expected[i]) << "request " << i;

    // The statistics and the three-day states were made after the download.
    EXPECT_FALSE(d.io->Statistics().summaries.empty());
    // The loop has no break, so this ends as the last user with a journal.
    const brokersrv::User* traded = nullptr;
    for (const brokersrv::User& u : server.Users())
        if (!u.journal.empty())
            traded = &u;
    ASSERT_NE(traded, nullptr);
    // Three days are computed, while the day list is as long as the calendar of 40 weekdays that
    // Download sets.
    EXPECT_EQ(d.io->JournalCaches()[traded->id].computedDays, 3);
    EXPECT_EQ(d.io->JournalCaches()[traded->id].days.size(), 40u);
}

// No page sizes are given, so the server splits the list itself. Comparing ids by index shows a
// user lost, doubled or moved where two pages meet, at 54/55 and 109/110.
TEST(BrokerDownload, PagesOfFiftyFiveUsers)
{
    brokersrv::Options o;
    o.seed = 12;
    o.users = 120; // 55, 55 and 10
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    Download d(server);
    ASSERT_TRUE(d.finished);
    ASSERT_EQ(d.io->UserCount(), 120);
    for (size_t i = 0; i < 120; ++i)
        EXPECT_EQ(d.io->Users()[i].id, server.Users()[i].id);
    EXPECT_EQ(d.file("Broker/Users.icq").size(), 120u * sizeof(UserRecord));
}

TEST(BrokerDownload, LongLoginRaggedCountsAndAUserWithoutData)
{
    brokersrv::Options o;
    o.seed = 11;
    o.users = 12;
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    const uint32_t empty = server.Users()[0].id;
    // One user gets an empty answer while the others' replies carry stray bytes, so both faults
    // are met in a single download.
    server.SetFaultUser(empty);
    server.SetFaults(brokersrv::kEmptyUser | brokersrv::kRaggedBytes);
    TraceCapture trace;
    // Longer than the 50-byte login field, so the client has to cut it and still leave room for
    // the closing zero.
    const std::string login(59, 'L');
    Download d(server, login);
    ASSERT_TRUE(d.finished);

    const std::vector<brokersrv::SeenRequest> seen = server.Requests();
    ASSERT_FALSE(seen.empty());
    // With no ids the script prints the login line alone, and Python fills the 50th byte with
    // zero.
    EXPECT_EQ(Hex(seen[0].wire), PythonRequests(std::string(49, 'L'), {})[0]) << "the login goes out as 49 characters";

    // Thirteen bytes beyond the whole records: the records stay, the next
    // reply is read in step.
    int twoRows = 0;
    for (const brokersrv::User& u : server.Users()) {
        if (u.id == empty)
            continue;
        SCOPED_TRACE(u.id);
        EXPECT_EQ(d.read(u.id, ".now"), server.HoldingBytes(u.id));
        EXPECT_EQ(d.read(u.id, ".his"), server.JournalBytes(u.id));
        if (u.holdings.size() == 2) {
            EXPECT_EQ(d.read(u.id, ".now").size(), 88u) << "88 + 13 bytes give 2 records";
            ++twoRows;
        }
    }
    // Makes sure the seed did produce a user with two holdings; otherwise the size check above
    // would pass without ever running.
    EXPECT_GT(twoRows, 0);
    // Value 0: no file, no trace line.
    EXPECT_FALSE(d.has(empty, ".now"));
    EXPECT_FALSE(d.has(empty, ".his"));
    // rfind from position 0 asks whether the line starts with the id. The space keeps id 12 from
    // matching a line that starts with 123.
    for (const std::string& line : trace.lines())
        EXPECT_NE(line.rfind(std::to_string(empty) + " ", 0), 0u) << line;
}

// Downloads twice into one folder with the same object. The second time the user's answer is
// empty, and the journal file from the first time must stay as it was, neither emptied nor
// removed.
TEST(BrokerDownload, AUserWithoutDataKeepsItsEarlierFiles)
{
    brokersrv::Options o;
    o.seed = 5;
    o.users = 3;
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    const uint32_t id = server.Users()[0].id;
    Download d(server);
    ASSERT_TRUE(d.finished);
    const std::string before = d.read(id, ".his");
    server.SetFaultUser(id);
    server.SetFaults(brokersrv::kEmptyUser);
    // Connect is called again because each round needs its own connection before Start; the faults
    // set just above apply to this round alone.
    d.io->Connect("127.0.0.1", server.Port());
    d.io->Start();
    ASSERT_TRUE(d.io->WaitDownload(30000));
    EXPECT_EQ(d.read(id, ".his"), before);
}

TEST(BrokerDownload, StoppedPeerStartsOfflineWithTheSameStatistics)
{
    brokersrv::Options o;
    o.seed = 3;
    o.users = 20;
    auto server = std::make_unique<brokersrv::BrokerServer>(o);
    ASSERT_TRUE(server->Start(0));
    // Kept before the server is destroyed, so the offline object tries a port where nobody listens
    // any longer.
    const uint16_t port = server->Port();
    Download d(*server);
    ASSERT_TRUE(d.finished);
    // A copy, taken while the server still ran, to set against what the second object works out
    // from the files alone.
    const HoldingsStatistics online = d.io->Statistics();
    server.reset();

    TraceCapture trace;
    // Shares the first download's folder and market, so equal statistics can come only from the
    // saved files and the same prices and calendar.
    CUserDataIO offline(d.dir.winPath(), d.market);
    offline.SetTradingCalendar(Weekdays(40));
    offline.Connect("127.0.0.1", port);
    EXPECT_FALSE(offline.Connected());
    offline.Start();
    EXPECT_EQ(offline.UserCount(), 20);
    const HoldingsStatistics& s = offline.Statistics();
    // With equal sizes and each online id found by at(), neither side can hold an entry the other
    // lacks. The holders below are checked the same way.
    ASSERT_EQ(s.summaries.size(), online.summaries.size());
    for (const auto& [id, sum] : online.summaries) {
        const UserSummary& o2 = s.summaries.at(id);
        for (int c = 0; c < 3; ++c) {
            EXPECT_DOUBLE_EQ(o2.marketValue[c], sum.marketValue[c]);
            EXPECT_EQ(o2.cash[c], sum.cash[c]);
            EXPECT_EQ(o2.quantities[c], sum.quantities[c]);
        }
    }
    ASSERT_EQ(s.holders.size(), online.holders.size());
    for (const auto& [key, h] : online.holders) {
        EXPECT_EQ(s.holders.at(key).holderIds, h.holderIds);
        EXPECT_EQ(s.holders.at(key).totalQuantity, h.totalQuantity);
    }
    EXPECT_EQ(s.holderCounts, online.holderCounts);
    bool failed = false;
    // One matching line is enough; where it stands in the trace doesn't matter.
    for (const std::string& line : trace.lines())
        failed = failed || line.find("连接经纪人服务器失败!") != std::string::npos;
    EXPECT_TRUE(failed);
}

TEST(BrokerDownload, NoCustomerPasswordIsKept)
{
    brokersrv::Options o;
    o.seed = 9;
    o.users = 10;
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    // Set before the download, so the marker is in what the server sends. The test then looks for
    // it in each place data could remain: the reply buffer, the files, the user list and the
    // trace.
    server.SetFaults(brokersrv::kMarkerFault);
    TraceCapture trace;
    Download d(server);
    ASSERT_TRUE(d.finished);
    ASSERT_EQ(d.io->UserCount(), 10);
    EXPECT_TRUE(d.io->ReplyBufferClear());
    const std::string marker = brokersrv::kMarkerPassword;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(d.dir.path())) {
        // Folders have no content to read, so only regular files are searched.
        if (!entry.is_regular_file())
            continue;
        const std::string rel = std::filesystem::relative(entry.path(), d.dir.path()).string();
        EXPECT_EQ(d.dir.read(rel).find(marker), std::string::npos) << rel;
    }
    // Searches the raw bytes of the whole record, so the marker would also be found behind the
    // closing zero of a shorter text.
    for (const UserRecord& u : d.io->Users())
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&u), sizeof u).find(marker), std::string::npos);
    for (const std::string& line : trace.lines())
        EXPECT_EQ(line.find(marker), std::string::npos) << line;
}

// The server's faults, each a row: what the list holds and how the
// download ends.
TEST(BrokerDownload, ServerFaultsEndTheListOrTheDownloadCleanly)
{
    // For a row that expects no users, allFiles is not checked, and the other two flags say that
    // no user files were written.
    struct Case {
        const char* name;
        uint32_t faults;
        int users;             // expected list size
        bool allFiles;         // every user's files as sent
        bool anyHoldingsFile;  // some .now written
        bool firstJournal;     // the first user's .his written
    };
    // Holdings are asked for before journals, which explains the last two rows: a huge count stops
    // the download before any .now file, while a close inside the first journal leaves .now files
    // but no .his for that user. Headers in pieces are no error, so that row expects everything.
    const Case cases[] = {
        {"negative count", brokersrv::kNegativeCount, 0, true, false, false},
        {"56 users in one reply", brokersrv::kOversizeReply, 0, true, false, false},
        {"headers in pieces", brokersrv::kSplitHeaders, 42, true, true, true},
        {"byte count 2^31", brokersrv::kHugeCount, 42, false, false, false},
        {"closed in a record", brokersrv::kCloseMidRecord, 42, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brokersrv::Options o;
        o.seed = 21;
        o.users = 42;
        brokersrv::BrokerServer server(o);
        ASSERT_TRUE(server.Start(0));
        // The first user with a journal is the one the record fault hits.
        uint32_t first = 0;
        // The test on first keeps the earliest match, as the loop runs on to the end.
        for (const brokersrv::User& u : server.Users())
            if (!u.journal.empty() && !first)
                first = u.id;
        server.SetFaultUser(first);
        server.SetFaults(c.faults);
        Download d(server);
        // A failed download must still count as finished; otherwise the wait would run into its
        // limit.
        ASSERT_TRUE(d.finished);
        EXPECT_EQ(d.io->UserCount(), c.users);
        // Whatever part of a reply was read, none of it stays in the buffer.
        EXPECT_TRUE(d.io->ReplyBufferClear());
        EXPECT_EQ(d.file("Broker/Users.icq").size(), size_t(c.users) * sizeof(UserRecord));
        bool all = true, anyNow = false;
        for (const brokersrv::User& u : server.Users()) {
            anyNow = anyNow || d.has(u.id, ".now");
            all = all && d.read(u.id, ".now") == server.HoldingBytes(u.id)
                  && d.read(u.id, ".his") == server.JournalBytes(u.id);
        }
        // Without a list no user is asked for, so comparing the files with the server's data would
        // say nothing.
        if (c.users) {
            EXPECT_EQ(all, c.allFiles);
        }
        EXPECT_EQ(anyNow, c.anyHoldingsFile);
        EXPECT_EQ(d.has(first, ".his"), c.firstJournal);
    }
}

TEST(BrokerDownload, MoreForeverStopsAtTheLargestList)
{
    brokersrv::Options o;
    o.seed = 2;
    o.users = 60;
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    server.SetFaults(brokersrv::kMoreForever);
    Download d(server, "x");
    ASSERT_TRUE(d.finished);
    // 32767 is the largest signed 16-bit number. The list is filled exactly to it and no further,
    // though the server has only 60 users and keeps announcing more.
    EXPECT_EQ(d.io->UserCount(), 32767);
    EXPECT_EQ(d.file("Broker/Users.icq").size(), 32767u * sizeof(UserRecord));
    // The replies still coming would be taken for holdings: nothing more is
    // asked on that connection.
    for (const brokersrv::SeenRequest& r : server.Requests())
        EXPECT_EQ(r.function, 6001);
    EXPECT_FALSE(d.io->Connected());
}

TEST(BrokerDownload, AStalledServerIsLeftWhenTheLinkGoes)
{
    brokersrv::Options o;
    o.seed = 2;
    o.users = 5;
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    server.SetFaults(brokersrv::kStall);
    // Waits 300 ms, well below the two seconds set for a reply, so the download is still under way
    // when the checks run.
    Download d(server, "x", 300);
    EXPECT_EQ(d.io->UserCount(), 5);
    EXPECT_FALSE(d.finished);
    const auto t0 = std::chrono::steady_clock::now();
    // Destroying the object in the middle of a download has to end it; the five-second bound
    // catches a destructor that hangs on the silent server.
    d.io.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(BrokerDownload, ClosingFlagStopsTheDownload)
{
    brokersrv::Options o;
    o.seed = 4;
    o.users = 8;
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    // Set before the object is made, because the constructor runs the download to its end. It is
    // cleared right afterwards, ahead of the first fatal check, so a failure here can't leave it
    // set for later tests.
    ModuleSync().closing = 1;
    Download d(server);
    ModuleSync().closing = 0;
    ASSERT_TRUE(d.finished);
    // The flag doesn't stop the list: all eight users arrive, and only the requests for each
    // user's data are left out.
    EXPECT_EQ(d.io->UserCount(), 8);
    for (const brokersrv::User& u : server.Users())
        EXPECT_FALSE(d.has(u.id, ".now"));
    for (const brokersrv::SeenRequest& r : server.Requests())
        EXPECT_EQ(r.function, 6001);
}

// A holdings reply far larger than one read arrives byte for byte; one that
// announces many megabytes and brings a few ends the download with no file
// (and without taking the announced room first).
TEST(BrokerDownload, LargeRowsWholeAndAnnouncedRowsThatNeverCome)
{
    const size_t wholeBytes = 7000 * sizeof(HoldingRecord); // several reads and growths
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "announced only");
        // Each reply starts with a 16-byte header whose bytes 12 and 13 hold the length of what
        // follows, low byte first. All the replies are laid end to end here, and the peer sends
        // them without waiting for a request.
        std::string wire(16, '\0');
        const size_t listBody = 4 + broker_wire::kUserItemSize;
        wire[12] = char(listBody & 0xFF);
        wire[13] = char(listBody >> 8);
        std::string body(listBody, '\0');
        body[0] = 1; // one user, no more replies
        body[4] = 7; // id 7
        std::memcpy(&body[4 + 6], "seven", 5); // the item's nickname
        wire += body;
        // A 16-byte header and an 8-byte body, whose first four bytes announce the size of the
        // rows that follow.
        std::string rows(24, '\0');
        rows[12] = 8;
        // 60 << 20 is 62914560 bytes, of which only 1000 are sent.
        const uint32_t announced = complete ? uint32_t(wholeBytes) : 60u << 20;
        // Writes the count low byte first; the shift binds before the mask. The complete case has
        // 7000 rows of 44 bytes, 308000 or 0x4B320, and so gives 20 B3 04 00.
        for (int k = 0; k < 4; ++k)
            rows[size_t(16 + k)] = char(announced >> (8 * k) & 0xFF);
        wire += rows;
        std::string sent;
        // The pattern repeats after 251 bytes, a prime, so it doesn't line up with reads in powers
        // of two, and a lost or doubled block shows in the comparison.
        for (size_t i = 0; i < (complete ? wholeBytes : 1000); ++i)
            sent.push_back(char(i * 131 % 251));
        wire += sent;

        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // Needs its own thread: send can block once the socket's buffer is full, until the
        // download reads from the other end. The shutdown afterwards gives the reader an end of
        // stream in place of the missing rows.
        std::thread peer([&] {
            size_t at = 0;
            while (at < wire.size()) {
                // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
                // reader into an error return, where a SIGPIPE would end the whole test program.
                const ssize_t r = ::send(pair[1], wire.data() + at, wire.size() - at, MSG_NOSIGNAL);
                if (r <= 0)
                    break;
                at += size_t(r);
            }
            ::shutdown(pair[1], SHUT_WR);
        });
        qortest::TempFolder dir;
        TestMarket market;
        PriceThePool(market);
        {
            // The inner block destroys the object before peer.join(), so the reading side is
            // finished by the time the test waits for the sender.
            CUserDataIO io(dir.winPath(), market);
            io.SetTradingCalendar(Weekdays(40));
            io.replyWaitSeconds = 2;
            // The ready-made socket takes the place of Connect, so no server or port is needed.
            io.UseSocket(pair[0]);
            io.Start();
            // True in both runs, although the stream holds no journal reply: a download cut short
            // by the end of the stream also counts as finished.
            EXPECT_TRUE(io.WaitDownload(20000));
            ASSERT_EQ(io.UserCount(), 1);
            EXPECT_EQ(io.Users()[0].id, 7u);
        }
        peer.join();
        ::close(pair[1]);
        // The file exists only when all the announced bytes came; the 1000 bytes of the short run,
        // 22 whole rows among them, are not written.
        EXPECT_EQ(dir.exists("Broker/7/7.now"), complete);
        if (complete) {
            EXPECT_EQ(dir.read("Broker/7/7.now"), sent);
        }
    }
}
