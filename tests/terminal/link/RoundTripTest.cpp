// The protocol object against the test server's market over real TCP.

#include "tests/terminal/link/FramedPeer.h"

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/RequestTag.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include "platform/fs/File.h"
#include "shared/TextConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Drives the protocol object against a generated market served over TCP and checks both the
// decoded replies and what they leave in global state, the user folder and the stock store. The
// fixture starts the server, connects the client and hands it to the protocol; a test then passes
// a request builder's result to Ask and feeds the returned body to the matching reader. Tests that
// write a user folder call ServerOptions with the fixture's counts, so that with the fixed seed
// the folder and the server describe the same market.
marketgen::Options ServerOptions(int sz, int sh)
{
    marketgen::Options o;
    o.szCount = sz;
    o.shCount = sh;
    o.extCount = 100;
    o.seed = 3;
    return o;
}

// Members are destroyed in reverse order: the protocol goes before the client it was given, and
// the server before the market it serves.
class RoundTrip : public ::testing::Test {
protected:
    explicit RoundTrip(int sz = 300, int sh = 300) : market(ServerOptions(sz, sh)) {}
    void SetUp() override
    {
        // Replies write into these process-wide states, so values from an earlier test are cleared
        // before anything is asked.
        TableState() = StockTableState{};
        HqServer() = HqServerState{};
        server = std::make_unique<MarketTcpServer>(market);
        ASSERT_NE(server->port(), 0);
        ASSERT_TRUE(client.Connect(server->port()));
        ASSERT_EQ(proto.Init(&client), 1);
    }
    // This setting is also process-wide and must not reach the next test.
    void TearDown() override { SetServerThreeDecimals(false); }
    // Sends what a builder built and waits for the echoed reply.
    std::string Ask(int built)
    {
        // The builder ran as the argument, so its request is already on the way. Requests go out
        // one at a time, which is why the next reply must carry the tag, routing and mode of req.
        // EXPECT is used because ASSERT cannot leave a function that returns a value.
        EXPECT_EQ(built, 1);
        ReceivedReply r;
        EXPECT_TRUE(client.Receive(&r));
        EXPECT_EQ(r.tag, req.tag);
        EXPECT_EQ(r.routing, req.routing);
        EXPECT_EQ(r.mode, req.mode);
        return r.body;
    }
    // The pointer is valid only while the string lives, so tests keep a reply in a named variable
    // before reading it.
    static const uint8_t* B(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
    static int L(const std::string& s) { return static_cast<int>(s.size()); }

    quotesrv::MarketHandlers market;
    std::unique_ptr<MarketTcpServer> server;
    BlockingHqClient client;
    CHqProtocol proto;
    QuoteRequest req{0x1805, 40, kRequestModeAuto};
    qortest::TempFolder folder;
};

TEST_F(RoundTrip, HeartbeatAndNotice)
{
    // The server information says the notice comes with the user's text.
    market.noticeWithText = true;
    market.lastMessage = 9;
    std::string info = Ask(proto.ReqServerInfo(req, true));
    // Starts at 1 so that the 0 checked below must have come from the reader.
    uint8_t result = 1;
    ASSERT_EQ(proto.GetServerInfo(B(info), L(info), nullptr, &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(HqServer().noticeWithText);
    EXPECT_TRUE(HqServer().level2);
    EXPECT_EQ(TableState().tradingDate, market.date);

    // The message number moves from 9 to 11 after the server information, so the first heartbeat
    // reports news with 1; the second finds 11 unchanged and gives 0.
    market.lastMessage = 11;
    market.newestMessage = 4321;
    market.infoStamp = 77;
    std::string hb = Ask(proto.ReqHeartbeat(req));
    uint32_t newest = 0, stamp = 0;
    EXPECT_EQ(proto.GetHeartbeat(B(hb), L(hb), &newest, &stamp), 1);
    EXPECT_EQ(newest, 4321u);
    EXPECT_EQ(stamp, 77u);
    hb = Ask(proto.ReqHeartbeat(req));
    EXPECT_EQ(proto.GetHeartbeat(B(hb), L(hb), &newest, &stamp), 0);

    CStockDataStore store;
    // GetNotice saves the notice as tmp/urgent.dat under the user folder, so the folder has to be
    // set before the reply is read.
    store.SetUserFolder(folder.winPath());
    const std::string notice = Ask(proto.ReqNotice(req, "trader"));
    // The command is two bytes, low byte first, and the user name follows with its closing zero.
    // The name is sent because the server information read above turned noticeWithText on.
    EXPECT_EQ(market.requests.back().substr(0, 2), std::string("\x0A\x00", 2));
    EXPECT_EQ(market.requests.back().substr(2, 7), std::string("trader\0", 7));
    ASSERT_EQ(proto.GetNotice(B(notice), L(notice)), 1);
    const std::string file = folder.read("tmp/urgent.dat");
    ASSERT_EQ(file.size(), sizeof(NoticeRecord));
    NoticeRecord rec;
    std::memcpy(&rec, file.data(), sizeof rec);
    EXPECT_EQ(std::string(rec.body), std::string(ConvertText(market.noticeBody.c_str())));
}

TEST_F(RoundTrip, FileChunksRebuildTheFile)
{
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content.push_back(static_cast<char>((i * 131) & 0xFF));
    content.replace(100, 4, "\xB1\xCB\x74\x00", 4); // a sync word inside a reply
    market.files["hostbak.ini"] = content;

    const std::string head = Ask(proto.ReqFileInfo(req, "hostbak.ini"));
    int32_t size;
    uint8_t flag;
    char md5[33];
    ASSERT_EQ(proto.GetReplyHead(B(head), L(head), &size, &flag, md5), 5000);

    std::string rebuilt;
    // The loop asks from the number of bytes it already holds and stops at the first chunk below
    // kFileChunkMax. The guard ends it if the server keeps sending full chunks.
    for (int guard = 0; guard < 10; ++guard) {
        const std::string r = Ask(proto.ReqFileChunk(req, static_cast<uint32_t>(rebuilt.size()), "hostbak.ini"));
        uint8_t chunk[kFileChunkMax];
        const int n = proto.GetFileChunk(B(r), L(r), chunk, sizeof chunk);
        rebuilt.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
        if (n < kFileChunkMax)
            break;
    }
    EXPECT_EQ(rebuilt, content);

    market.files["news.txt"] = "headline";
    const std::string info = Ask(proto.ReqInfoFile(req, 0, "news.txt"));
    char text[64];
    // The result counts the 8 letters without the closing zero, which the reader also writes.
    EXPECT_EQ(proto.GetInfoFile(B(info), L(info), text, sizeof text), 8);
    EXPECT_STREQ(text, "headline");
}

// The news service: titles in pages of 18, the text's length, then its
// chunks of 2048 bytes.
TEST_F(RoundTrip, NewsTitlesAndTexts)
{
    market.newsTitleTotal = 40;
    // 40 titles fill two pages of 18 and leave 4; a start at 40 lists nothing but still reports
    // the total.
    struct Case {
        int first, listed;
    } pages[] = {{0, 18}, {18, 18}, {36, 4}, {40, 0}};
    for (const Case& c : pages) {
        const std::string r = Ask(proto.ReqNewsTitles(req, 1, c.first));
        char titles[18][74];
        int total = 0;
        EXPECT_EQ(proto.GetNewsTitles(B(r), L(r), titles, 18, &total), c.listed) << c.first;
        EXPECT_EQ(total, 40);
        if (c.listed > 0) {
            // Titles are numbered from 1 while the request counts from 0, so the page starting at
            // 18 opens with number 19.
            EXPECT_STREQ(titles[0], ConvertText(("公告 " + std::to_string(c.first + 1)).c_str()));
        }
    }
    // Exactly two chunks of 2048. A full last chunk does not show that the text is over, so a
    // third, empty reply is needed to end the loop.
    market.newsText = std::string(4096, 'n');
    const std::string head = Ask(proto.ReqNewsText(req, 1, 0));
    ASSERT_EQ(head.size(), 4u);
    int32_t length = 0;
    std::memcpy(&length, head.data(), 4);
    EXPECT_EQ(length, 4096);
    std::string text;
    int asked = 0;
    for (; asked < 5; ++asked) {
        const std::string r = Ask(proto.ReqNewsItems(req, 1, 0, static_cast<uint32_t>(text.size())));
        // The chunk opens with its length in two bytes, low byte first.
        const int n = r.size() >= 2 ? (uint8_t(r[0]) | uint8_t(r[1]) << 8) : 0;
        text += r.substr(2, size_t(n));
        if (n < 2048)
            break;
    }
    // The loop leaves before the counter moves on, so three requests leave it at 2.
    EXPECT_EQ(asked, 2); // the third request is answered empty
    EXPECT_EQ(text, market.newsText);
}

TEST_F(RoundTrip, InformationTexts)
{
    // With two bytes to a Chinese character this is 3000 + 8 + 2 + 10 + 8 + 3 = 3031 bytes, the
    // length the fault table below expects.
    market.infoText = std::string(3000, 'x') + "公司概况\r\n" + std::string(10, 'y') + "财务分析end";
    // 711: the length of the whole text; then its chunks of 2048 bytes.
    const std::string head = Ask(proto.ReqInfoCategories(req, "000001", 0));
    int32_t size = 0;
    uint8_t flag = 0;
    char md5[33];
    EXPECT_EQ(proto.GetReplyHead(B(head), L(head), &size, &flag, md5), static_cast<int>(market.infoText.size()));
    std::string text;
    for (int guard = 0; guard < 5; ++guard) {
        const std::string r = Ask(proto.ReqInfoText(req, "000001", 0, static_cast<uint32_t>(text.size()), false));
        std::vector<char> buf(4096);
        const int n = proto.GetTextReply(B(r), L(r), buf.data(), static_cast<int>(buf.size()));
        // The raw bytes behind the two-byte length are collected rather than buf, so the result
        // can be compared with the text as the market holds it.
        text += r.substr(2, size_t(n));
        if (n < 2048)
            break;
    }
    EXPECT_EQ(text, market.infoText);

    // 714: a count byte, one more, then 24-byte entries whose positions
    // count characters of the text (a GBK pair and a CR LF as one).
    const std::string cats = Ask(proto.ReqInfoIndex(req, "000001", 0));
    // Two bytes in front and two entries of 24 make 50.
    ASSERT_EQ(L(cats), 2 + 2 * 24);
    EXPECT_EQ(proto.GetInfoCategories(B(cats), L(cats)), 2);
    EXPECT_STREQ(InfoTextTables().categories[1].data(), ConvertText("财务分析"));
    int32_t position = 0;
    // An entry starts with its title and holds the position at byte 16.
    std::memcpy(&position, InfoTextTables().categories[0].data() + 16, 4);
    EXPECT_EQ(position, 3000);
    std::memcpy(&position, InfoTextTables().categories[1].data() + 16, 4);
    // Four characters of the first heading, one for the line end and ten letters give 3015;
    // counted in bytes it would be 3020.
    EXPECT_EQ(position, 3000 + 4 + 1 + 10);

    // 719 and 720: the segmented form.
    market.infoSegments = {"概况正文", "财务正文"};
    const std::string titles = Ask(proto.ReqInfoTitles(req, "000001", 0, 0));
    EXPECT_EQ(proto.GetInfoTitles(B(titles), L(titles)), 2);
    const std::string body = Ask(proto.ReqInfoSearch(req, "000001", 0, 1, "title", 1, 2, 3));
    // One byte more than the longest text, for the closing zero.
    std::vector<char> out(kMaxInfoText + 1);
    EXPECT_EQ(proto.GetInfoText(B(body), L(body), out.data(), static_cast<int>(out.size())), 8);
    EXPECT_STREQ(out.data(), ConvertText("财务正文"));

    // The faults the script sets, as the readers take them.
    struct Fault {
        const char* line;
        int head, categories, segment, chunk; // chunk: the length it claims
    } faults[] = {
        {"service info-fault head-zero", 0, 2, 8, 983},
        {"service info-fault head-huge", 10485761, 2, 8, 983},
        {"service info-fault count-41", 3031, 40, 8, 983},
        {"service info-fault count-negative", 3031, 0, 8, 983},
        {"service info-fault segment-empty", 3031, 2, 0, 983},
        {"service info-fault segment-huge", 3031, 2, 0, 983},
        {"service info-fault long-chunk", 3031, 2, 8, 2048},
        {"service info-fault past-total", 3031, 2, 8, 2048},
        {"service info-fault none", 3031, 2, 8, 983},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.line);
        // A new fault line replaces the one before it; the closing "none" row takes the fault away
        // and shows the normal values again.
        ASSERT_EQ(market.ServiceCommand(f.line), "ok");
        const std::string h = Ask(proto.ReqInfoCategories(req, "000001", 0));
        EXPECT_EQ(proto.GetReplyHead(B(h), L(h), &size, &flag, md5), f.head);
        const std::string c = Ask(proto.ReqInfoIndex(req, "000001", 0));
        EXPECT_EQ(proto.GetInfoCategories(B(c), L(c)), f.categories);
        const std::string t = Ask(proto.ReqInfoTitles(req, "000001", 0, 0));
        EXPECT_EQ(proto.GetInfoTitles(B(t), L(t)), f.categories);
        const std::string g = Ask(proto.ReqInfoSearch(req, "000001", 0, 1, "title", 1, 2, 3));
        EXPECT_EQ(proto.GetInfoText(B(g), L(g), out.data(), static_cast<int>(out.size())), f.segment);
        // Asks from 2048, which leaves 3031 - 2048 = 983 bytes of the text.
        const std::string k = Ask(proto.ReqInfoText(req, "000001", 0, 2048, false));
        ASSERT_GE(k.size(), 2u);
        // Reads the claimed length straight from the reply, so a claim beyond the body is seen
        // before a reader could cut it.
        EXPECT_EQ(uint8_t(k[0]) | uint8_t(k[1]) << 8, f.chunk);
    }
    EXPECT_EQ(market.ServiceCommand("service info-fault sometimes"), "bad info fault");
}

TEST_F(RoundTrip, ServiceRepliesLandWhereTheyBelong)
{
    // The counts equal the fixture's defaults, so the securities the store loads are those the
    // server answers for.
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), ServerOptions(300, 300)));
    BaseInfoSources::Provide(&BaseInfoFiles());
    CStockDataStore store;
    store.SetUserFolder(folder.winPath());
    ASSERT_EQ(store.LoadStockTables(1), 1);
    // The menu list is global; emptied here, its size below comes from this reply alone.
    InfoMenuList().clear();

    const std::string config = Ask(proto.ReqMessageConfig(req));
    EXPECT_EQ(proto.GetMessageConfig(B(config), L(config)), 2);
    EXPECT_EQ(InfoMenuList().size(), 2u);
    // Two bytes in front and two records of 64 make 130.
    EXPECT_EQ(folder.read("tmp/rxxm.cfg").size(), 2u + 64 * 2);

    uint8_t result = 0, flag = 0;
    char text[49];
    std::string r = Ask(proto.ReqLogin(req, "user", "secret", 0));
    EXPECT_EQ(proto.GetLoginReply(B(r), L(r), &result, text, &flag), 1);
    // An empty user name is refused, and the reader returns 0 for it.
    r = Ask(proto.ReqLogin(req, "", "", 0));
    EXPECT_EQ(proto.GetLoginReply(B(r), L(r), &result, text, &flag), 0);

    char reason[64];
    r = Ask(proto.ReqPassInfo(req, "QSID", 1.0f));
    // An accepted answer leaves needautoup.dat in the user folder; the refused one below returns 0
    // and fills in a reason.
    EXPECT_EQ(proto.GetPassInfo(B(r), L(r), reason, sizeof reason), 1);
    EXPECT_TRUE(folder.exists("tmp/needautoup.dat"));
    r = Ask(proto.ReqPassInfo(req, "WRONG", 1.0f));
    EXPECT_EQ(proto.GetPassInfo(B(r), L(r), reason, sizeof reason), 0);
    EXPECT_STRNE(reason, "");

    // Set before the warning events are made, because they and the capital change checked at the
    // end take their dates from it.
    market.date = GetTodayDate();
    r = Ask(proto.ReqServerDate(req));
    EXPECT_EQ(proto.GetServerDate(B(r), L(r)), market.date);

    ServerWarnItem warnings[2];
    r = Ask(proto.ReqMessagesFirst(req));
    EXPECT_EQ(proto.GetServerWarnings(B(r), L(r), warnings, 2), 2); // three sent, room for two
    EXPECT_EQ(warnings[1].number, 1001);
    // Scripted warning events 31-50: 4102 gives those above 40, at most as
    // many as asked and the caller holds, and 4103 those of a day range.
    for (uint32_t n = 31; n <= 50; ++n) {
        quotesrv::MarketHandlers::WarnEvent e;
        e.number = n;
        e.condition = 1000 + static_cast<int32_t>(n % 3);
        // Events 31 to 35 fall on the earlier date and 36 to 50 on the current one. The earlier
        // date is just the number less one, and the range requests below use the same number.
        e.date = n <= 35 ? market.date - 1 : market.date;
        e.hhmm = 930;
        e.market = 1;
        e.code = "600000";
        market.warnEvents.push_back(e);
    }
    // A message record takes 27 bytes, with its number at byte 0 and its condition at byte 4; this
    // holds 50 of them.
    uint8_t list[27 * 50];
    r = Ask(proto.ReqMessagesSince(req, 40));
    // Ten events lie above 40, but the caller offers room for four, so the list stops after 41 to
    // 44.
    EXPECT_EQ(proto.GetMessageList(B(r), L(r), list, 4), 4);
    EXPECT_EQ(HqGet32(list), 41u);
    r = Ask(proto.ReqMessagesSince(req, 40));
    ASSERT_EQ(proto.GetMessageList(B(r), L(r), list, 50), 10);
    EXPECT_EQ(HqGet32(list + 27 * 9), 50u);
    // Event 50 leaves 2 when divided by 3, hence condition 1002.
    EXPECT_EQ(HqGet32(list + 27 * 9 + 4), 1002u);
    // A range of one day with no lower number gives the five events 31 to 35.
    r = Ask(proto.ReqMessagesRange(req, static_cast<uint32_t>(market.date - 1), static_cast<uint32_t>(market.date - 1), 0));
    EXPECT_EQ(proto.GetMessageList(B(r), L(r), list, 50), 5);
    // Both days are in range, but only numbers above 45 count: 46 to 50.
    r = Ask(proto.ReqMessagesRange(req, static_cast<uint32_t>(market.date - 1), static_cast<uint32_t>(market.date), 45));
    EXPECT_EQ(proto.GetMessageList(B(r), L(r), list, 50), 5);
    // A count past the body is cut to the events the body holds; a batch
    // sent twice holds each event twice (the frame keeps them once).
    market.warnFault = "beyond";
    r = Ask(proto.ReqMessagesSince(req, 40));
    EXPECT_EQ(proto.GetMessageList(B(r), L(r), list, 50), 10);
    market.warnFault = "twice";
    r = Ask(proto.ReqMessagesSince(req, 45));
    // Five events above 45 sent twice make ten records, and the equal first two show that a repeat
    // directly follows its event.
    EXPECT_EQ(proto.GetMessageList(B(r), L(r), list, 50), 10);
    EXPECT_EQ(HqGet32(list), HqGet32(list + 27));
    market.warnFault.clear();
    market.warnEvents.clear();

    // Base data and capital changes for a few securities of the table.
    std::vector<HqSecurityKey> keys;
    for (int i = 0; i < 5; ++i) {
        HqSecurityKey k;
        k.market = 1;
        // Seven bytes are the six digits of the code and its closing zero.
        std::memcpy(k.code, market.table(1)[static_cast<size_t>(i)].code, 7);
        keys.push_back(k);
    }
    r = Ask(proto.ReqBaseDataList16(req, keys.data(), 5));
    EXPECT_EQ(proto.GetBaseDataList(B(r), L(r)), 5);
    // A security whose table entry has no positive share count is expected to hold 1e8 in the
    // store.
    EXPECT_EQ(store.FindStock(keys[0].code, 1)->tradableShares,
              market.table(1)[0].tradableShares > 0 ? market.table(1)[0].tradableShares : 1e8f);
    r = Ask(proto.ReqBaseDataList15(req, keys.data(), 5));
    int securities = 0;
    ASSERT_EQ(proto.MergeCapitalChanges(B(r), L(r), &securities), 1);
    EXPECT_EQ(securities, 5);
    CBaseInfoStore* info = GetBaseInfoStore(&store);
    ASSERT_NE(info, nullptr);
    CapitalChangeRecord changes[4];
    // The reply is merged into the store's base information, so the change of the third security
    // is read back from there and not from the reply.
    EXPECT_EQ(info->GetCapitalChanges(store.FindStock(keys[2].code, 1), changes, 4, 0), 1);
    EXPECT_EQ(changes[0].date, market.date);
}

// The same fixture with larger tables; the folder written in the test must be generated with these
// same counts.
class CodeTableDownload : public RoundTrip {
protected:
    CodeTableDownload() : RoundTrip(3000, 2500) {}
};

TEST_F(CodeTableDownload, LandsInTheStoreEqualToTheServerTable)
{
    // The rest of a user folder from the same market, then the downloaded tables.
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), ServerOptions(3000, 2500)));
    for (int m = 0; m < 2; ++m) {
        // Judging by the replies, ReqCodeTableChunk brings the number of records and
        // ReqCodeTableHead the records themselves, starting at a given index.
        const std::string head = Ask(proto.ReqCodeTableChunk(req, m, static_cast<uint32_t>(market.date)));
        const int count = CHqProtocol::GetReplyCount(B(head), L(head));
        ASSERT_EQ(count, static_cast<int>(market.table(m).size()));
        std::vector<StockRecord> records(static_cast<size_t>(count));
        int got = 0;
        while (got < count) {
            const std::string r = Ask(proto.ReqCodeTableHead(req, m, got));
            // The reader gets only the room that is left, so the last reply cannot write past the
            // end of records.
            const int n = proto.GetCodeRecords(B(r), L(r), records.data() + got, count - got);
            // A reply without records would keep the loop running forever, so it ends the test.
            ASSERT_GT(n, 0);
            got += n;
        }
        for (int i = 0; i < count; ++i) {
            StockRecord& r = records[static_cast<size_t>(i)];
            const StockRecord& s = market.table(m)[static_cast<size_t>(i)];
            // The test sets market and category itself before the records are turned into file
            // bytes.
            r.market = static_cast<uint8_t>(m);
            r.category = 1;
            ASSERT_STREQ(r.code, s.code);
            // The field's 8 bytes, less a last character they hold only half of.
            const std::string served(s.name, strnlen(s.name, sizeof s.name));
            size_t kept = 0;
            while (kept < served.size()) {
                // A byte from 0x81 up opens a two-byte character. With seven single-byte letters
                // followed by such a pair, 7 + 2 is more than 8, so only the seven are kept.
                const size_t step = static_cast<unsigned char>(served[kept]) >= 0x81 ? 2 : 1;
                if (kept + step > 8)
                    break;
                kept += step;
            }
            ASSERT_EQ(std::string(r.name), served.substr(0, kept)) << r.code;
        }
        ASSERT_TRUE(plat::WriteFileAtomic(folder.winPath() + (m == 0 ? "hq_cache\\szex.tnf" : "hq_cache\\shex.tnf"),
                                          marketgen::CodeTableBytes(records, market.date)));
    }
    // A new store knows only what it loads from the folder, so the comparison covers the download,
    // the file format and the loader together.
    CStockDataStore store;
    store.SetUserFolder(folder.winPath());
    ASSERT_EQ(store.LoadStockTables(1), 1);
    for (int m = 0; m < 2; ++m) {
        ASSERT_EQ(store.Count(m), static_cast<int>(market.table(m).size()));
        for (const StockRecord& s : market.table(m)) {
            const StockRecord* r = store.FindStock(s.code, m);
            ASSERT_NE(r, nullptr) << s.code;
            // The plus makes a plain number of the field, so a one-byte value is printed as a
            // number and not as a character when the check fails.
            EXPECT_EQ(+r->priceDecimals, +s.priceDecimals);
            EXPECT_EQ(+r->storedClose, +s.storedClose);
            EXPECT_EQ(+r->lotSize, +s.lotSize);
        }
    }
}

} // namespace
