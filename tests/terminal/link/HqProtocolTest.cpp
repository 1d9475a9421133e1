/*
 * Tests both directions of CHqProtocol without a network. Requests go through a sender that keeps
 * their bodies, which are compared byte for byte with written-out hex. Replies are assembled with
 * wire::Writer and handed to the parsers, whose effects are then looked up in return values,
 * process-wide state, the security table and files in the user folder. Many replies claim more
 * than they contain, to fix whether a parser cuts the data or refuses it.
 */
#include "terminal/link/HqProtocol.h"

#include "tests/support/AnsweringNotice.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"
#include "tests/support/market_gen/MarketGen.h"
#include "tests/peers/quote_server/MarketWire.h"

#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps a copy of each body, since nothing is known about the builder's buffer after Send returns.
// The answer 0 makes a request report 1, while -1 makes it report 0.
class RecordingSender : public IHqSender {
public:
    std::vector<std::string> sent;
    int answer = 0;
    int Send(const QuoteRequest&, const void* body, int length) override
    {
        sent.emplace_back(static_cast<const char*>(body), static_cast<size_t>(length));
        return answer;
    }
};

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned char so that bytes from 0x80 up do not turn into negative indexes after
    // the shift.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// "0D 00 01" plus "..." followed by a count of zero bytes to pad with: the
// tail of most bodies is zero.
std::string Expect(const std::string& head, size_t total)
{
    std::string out = head;
    // n bytes in hex take 3n - 1 characters, so "05 00" with five gives (5 + 1) / 3 = 2. An empty
    // head is handled apart and counts as no bytes.
    size_t n = head.empty() ? 0 : (head.size() + 1) / 3;
    for (; n < total; ++n)
        out += out.empty() ? "00" : " 00";
    return out;
}

TEST(HqBuilders, GoldenBodies)
{
    RecordingSender link;
    CHqProtocol p;
    ASSERT_EQ(p.Init(&link), 1);
    // The cases depend on their order. This switch selects the short notice request; the case
    // "notice with text" turns it on, and "notice with branch" after it relies on that.
    HqServer().noticeWithText = false;
    HqSecurityKey keys[2] = {{0, "000001"}, {1, "600000"}};
    // Numbers are sent low byte first, the request number included: 0x01020304 appears as 04 03 02
    // 01, and the date 20261216, which is 0x01352960, as 60 29 35 01. Texts sit in zero-padded
    // fields and are cut when too long; the login name keeps 12 characters and a terminator, so
    // the password after it does not move.
    const struct {
        const char* name;
        std::function<int()> build;
        std::string expected;
    } cases[] = {
        {"message config", [&] { return p.ReqMessageConfig({}); }, "02 00"},
        {"heartbeat", [&] { return p.ReqHeartbeat({}); }, "04 00"},
        {"notice", [&] { return p.ReqNotice({}, "abc"); }, "05 00"},
        {"notice with text", [&] { HqServer().noticeWithText = true; return p.ReqNotice({}, "abc"); },
         Expect("0A 00 61 62 63", 56)},
        {"notice with branch", [&] { return p.ReqNotice({}, "", 7); }, Expect("0A 00 30 30 30 37", 56)},
        {"login alt", [&] { return p.ReqLoginAlt({}, "user", "x"); }, Expect("0C 00 02 02 75 73 65 72", 17) + " 78" + Expect("", 20).insert(0, " ")},
        {"server info", [&] { return p.ReqServerInfo({}, false); }, "0D 00 01"},
        {"server info level 2", [&] { return p.ReqServerInfo({}, true); }, "0D 00 02"},
        {"base data 15", [&] { return p.ReqBaseDataList15({}, keys, 2); },
         "0F 00 02 00 00 30 30 30 30 30 31 01 36 30 30 30 30 30"},
        {"base data 16", [&] { return p.ReqBaseDataList16({}, keys, 1); }, "10 00 01 00 00 30 30 30 30 30 31"},
        {"login", [&] { return p.ReqLogin({}, "abcdefghijklmnopqrst", "pw", 3); },
         "1E 00 61 62 63 64 65 66 67 68 69 6A 6B 6C 00 70 77 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00"},
        {"file chunk", [&] { return p.ReqFileChunk({}, 0x01020304, "hostbak.ini"); },
         Expect("C0 02 04 03 02 01 68 6F 73 74 62 61 6B 2E 69 6E 69", 46)},
        {"file info", [&] { return p.ReqFileInfo({}, "a"); }, Expect("C5 02 61", 42)},
        {"code table chunk", [&] { return p.ReqCodeTableChunk({}, 1, 20261216); }, "4E 04 01 00 60 29 35 01"},
        {"code table head", [&] { return p.ReqCodeTableHead({}, 0, 300); }, "50 04 00 00 2C 01"},
        {"info file", [&] { return p.ReqInfoFile({}, 5, "n.txt"); },
         Expect("B9 06 05 00 00 00 30 75 00 00 6E 2E 74 78 74", 110)},
        {"pass info", [&] { return p.ReqPassInfo({}, "QS1", 1.5f); },
         Expect("DB 0F 51 53 31 00 00 00 00 00 00 00 00 00 00 C0 3F 03", 32)},
        {"server date", [&] { return p.ReqServerDate({}); }, "DE 0F"},
        {"messages first", [&] { return p.ReqMessagesFirst({}); }, "05 10 C8 00 00 00 00 00"},
        {"messages since", [&] { return p.ReqMessagesSince({}, 9); }, "06 10 32 00 09 00 00 00 00 00 00 00"},
        {"messages range", [&] { return p.ReqMessagesRange({}, 1, 2, 3); },
         "07 10 32 00 01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00"},
        {"news titles", [&] { return p.ReqNewsTitles({}, 3, 20); }, "BE 02 03 00 14 00"},
        {"news items", [&] { return p.ReqNewsItems({}, 3, 4, 5); }, "C2 02 03 00 04 00 05 00 00 00"},
        {"info text", [&] { return p.ReqInfoText({}, "600000", 1, 2048, false); },
         "C3 02 00 08 00 00 01 00 36 30 30 30 30 30"},
        {"info text big", [&] { return p.ReqInfoText({}, "600000", 1, 0, true); },
         "CB 02 00 00 00 00 01 00 36 30 30 30 30 30"},
        {"news text", [&] { return p.ReqNewsText({}, 1, 2); }, "C6 02 01 00 02 00"},
        {"info categories", [&] { return p.ReqInfoCategories({}, "000001", 0); }, "C7 02 00 00 30 30 30 30 30 31"},
        {"info index", [&] { return p.ReqInfoIndex({}, "000001", 0); }, "CA 02 00 00 30 30 30 30 30 31"},
        {"info titles", [&] { return p.ReqInfoTitles({}, "000001", 0, 6); },
         "CF 02 00 00 30 30 30 30 30 31 06 00 00 00"},
    };
    for (const auto& c : cases) {
        link.sent.clear();
        EXPECT_EQ(c.build(), 1) << c.name;
        // The list was cleared just before, so this also proves that one call sends exactly one
        // body.
        ASSERT_EQ(link.sent.size(), 1u) << c.name;
        EXPECT_EQ(Hex(link.sent[0]), c.expected) << c.name;
    }
    // The switch outlives the test, so it is put back for those that follow.
    HqServer().noticeWithText = false;
}

TEST(HqBuilders, SearchTextIsCutAndLongListsAreRefused)
{
    RecordingSender link;
    CHqProtocol p;
    ASSERT_EQ(p.Init(&link), 1);
    const std::string text(80, 'T');
    ASSERT_EQ(p.ReqInfoSearch({}, "000001", 0, 2, text.c_str(), 7, 8, 9), 1);
    const std::string& b = link.sent.at(0);
    ASSERT_EQ(b.size(), 104u);
    // The text field starts at offset 12 and holds at most 78 characters. The three numbers begin
    // at 92 whatever the length of the text, so a longer text may not push them.
    EXPECT_EQ(b.substr(12, 78), std::string(78, 'T'));
    EXPECT_EQ(b[90], 0);
    EXPECT_EQ(Hex(b.substr(92)), "07 00 00 00 08 00 00 00 09 00 00 00");

    // 292 keys of seven bytes plus a four-byte head make exactly 2048 bytes. One key more, or a
    // negative count, is refused instead of being cut.
    std::vector<HqSecurityKey> keys(293);
    EXPECT_EQ(p.ReqBaseDataList15({}, keys.data(), 293), 0);
    EXPECT_EQ(p.ReqBaseDataList16({}, keys.data(), -1), 0);
    EXPECT_EQ(p.ReqBaseDataList16({}, keys.data(), 292), 1);
    EXPECT_EQ(link.sent.back().size(), 4u + 7 * 292);
    EXPECT_EQ(p.ReqCodeTableChunk({}, 5, 1), 0);

    link.answer = -1; // not connected
    EXPECT_EQ(p.ReqHeartbeat({}), 0);
    CHqProtocol none;
    EXPECT_EQ(none.Init(nullptr), 0);
    // Without a sender a request must report 0 and not use the null pointer.
    EXPECT_EQ(none.ReqHeartbeat({}), 0);
}

// Parsers over a generated market in a temporary user folder.
class HqParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These three objects are shared by the whole process; without the reset, a message number
        // or menu from one test could decide the outcome of another.
        TableState() = StockTableState{};
        HqServer() = HqServerState{};
        InfoMenuList().clear();
        marketgen::Options o;
        o.szCount = 200;
        o.shCount = 200;
        o.extCount = 0;
        market = marketgen::Generate(o);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, o));
        // The base information source must be in place before the merge test asks for the store of
        // capital changes.
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        ASSERT_EQ(proto.Init(&link), 1);
    }
    int Len(const wire::Writer& w) { return static_cast<int>(w.bytes.size()); }
    const uint8_t* Body(const wire::Writer& w) { return reinterpret_cast<const uint8_t*>(w.bytes.data()); }

    qortest::TempFolder folder;
    marketgen::Market market;
    std::unique_ptr<CStockDataStore> store;
    // Declared before the protocol object, which receives its address, and so destroyed after it.
    RecordingSender link;
    CHqProtocol proto;
    // The server's web address goes to the desktop through the notice.
    qortest::AnsweringNotice notice;
    // Takes the address of notice and must stay below it: members are destroyed in reverse order,
    // so the route ends before its target does.
    plat::ScopedRoute<UserNotice> noticeRoute{&notice};
    std::vector<std::string>& opened = notice.opened;
};

// Builds a complete reply in wire order, with the parts the tests vary as parameters. The two sets
// of eight minutes differ by one throughout, so a check can tell which set was used.
wire::Writer ServerInfoReply(uint8_t sources, const std::string& second, bool open, const std::string& url)
{
    wire::Writer w;
    w.U8(0).U16(2026).U8(16).U8(12).U8(31).U8(10).U8(0).U8(5);
    for (uint16_t m : {570, 690, 780, 900, 900, 900, 900, 900})
        w.U16(m);
    for (uint16_t m : {571, 691, 781, 901, 901, 901, 901, 901})
        w.U16(m);
    w.U8(1).I32(20261216).I32(11).I32(20261215).I32(12);
    w.U8(0x08 | 0x20 | 0x02).U8(1).U8(1).U8(5).U8(0).U8(1).U8(sources).U8(1).U8(1).U8(open);
    w.Text("srv", 21).Text(url, 70).Text("#F10A", 10).Text(second, 10);
    return w;
}

TEST_F(HqParserTest, ServerInformationSetsClockTablesAndSwitches)
{
    auto reply = ServerInfoReply(2, "other", true, "https://example.invalid/n");
    HqCodeTableInfo tables;
    uint8_t result = 9;
    ASSERT_EQ(proto.GetServerInfo(Body(reply), Len(reply), &tables, &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TableState().tradingDate, 20261216);
    EXPECT_TRUE(TableState().notCurrent);
    EXPECT_TRUE(TableState().smeBoard);
    EXPECT_FALSE(TableState().separateFunds);
    // This switch came from the reply's flag byte together with others; separateFunds above shows
    // that a flag left out reads as false.
    EXPECT_TRUE(ServerHasThreeDecimals());
    // 571 belongs to the second set of minutes, not to the 570 of the first.
    EXPECT_EQ(TradeClock().shanghai.open(0), 571);
    EXPECT_TRUE(TradeClock().serverTimeKnown);
    EXPECT_EQ(tables.szVersion, 11);
    EXPECT_EQ(tables.shDate, 20261215);
    const HqServerState& s = HqServer();
    EXPECT_TRUE(s.WarningsOffered());
    EXPECT_EQ(s.listProtocol, 5);
    EXPECT_EQ(s.lastMessageNumber, 5);
    EXPECT_EQ(s.infoSourceCount, 2);
    // A source name counts only with a leading '#', which is dropped. "other" has none, so the
    // second source gets its built-in name with its number.
    EXPECT_EQ(s.infoSourceNames[0], "F10A");
    EXPECT_EQ(s.infoSourceNames[1], "基本资料2");
    EXPECT_TRUE(s.noticeWithText);
    EXPECT_EQ(s.shortText, "srv");
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/n"});
    // SetUp does not touch this switch directly, so the test turns it off itself. The second reply
    // carries the same flags and makes this necessary again at the end.
    SetServerThreeDecimals(false);

    // Odd source counts read as one; a text that is no web address is not opened.
    opened.clear();
    auto other = ServerInfoReply(9, "x", true, "calc.exe");
    // The caller may pass null for the code table information when it does not want it.
    ASSERT_EQ(proto.GetServerInfo(Body(other), Len(other), nullptr, &result), 1);
    EXPECT_EQ(HqServer().infoSourceCount, 1);
    EXPECT_TRUE(opened.empty());
    // A reply too short for its fields is not taken.
    EXPECT_EQ(proto.GetServerInfo(Body(other), 40, nullptr, &result), 0);
    SetServerThreeDecimals(false);
}

TEST_F(HqParserTest, HeartbeatReportsNewNoticesOnce)
{
    HqServer().lastMessageNumber = 5;
    wire::Writer w;
    // Ten bytes in all: message number, newest notice and stamp. The number 7 against the
    // remembered 5 is news and returns 1; the parser then stores 7, so the same reply returns 0
    // the second time.
    w.U16(7).U32(1234).U32(99);
    uint32_t newest = 0, stamp = 0;
    EXPECT_EQ(proto.GetHeartbeat(Body(w), Len(w), &newest, &stamp), 1);
    EXPECT_EQ(newest, 1234u);
    EXPECT_EQ(stamp, 99u);
    EXPECT_EQ(HqServer().lastMessageNumber, 7);
    EXPECT_EQ(proto.GetHeartbeat(Body(w), Len(w), &newest, &stamp), 0);
    EXPECT_EQ(proto.GetHeartbeat(Body(w), 9, &newest, &stamp), 0); // short
}

TEST_F(HqParserTest, NoticeIsWrittenWithItsTextsCutToTheirFields)
{
    wire::Writer none;
    none.U8(0);
    // A reply without a notice still creates the file, with no content, and returns 0.
    EXPECT_EQ(proto.GetNotice(Body(none), Len(none)), 0);
    EXPECT_TRUE(folder.exists("tmp/urgent.dat"));
    EXPECT_EQ(folder.read("tmp/urgent.dat").size(), 0u);

    const std::string title(100, 'a'), body = "body text";
    wire::Writer w;
    // The lengths come first and the texts follow back to back. The title is stored with 90
    // characters, but the parser has to step over all 100 to find the second text. The body claims
    // 5000 bytes and gets the nine that are there.
    w.U8(1).U32(4242).U16(100).U16(3).U16(5000).Raw(title.data(), 100).Raw("sec", 3).Raw(body.data(), body.size());
    EXPECT_EQ(proto.GetNotice(Body(w), Len(w)), 1); // body claims more than is there
    const std::string file = folder.read("tmp/urgent.dat");
    ASSERT_EQ(file.size(), sizeof(NoticeRecord));
    NoticeRecord rec;
    std::memcpy(&rec, file.data(), sizeof rec);
    EXPECT_EQ(std::string(rec.title), std::string(90, 'a'));
    EXPECT_STREQ(rec.second, "sec");
    EXPECT_EQ(+rec.stamp, 4242);
    EXPECT_EQ(std::string(rec.body), body);
}

TEST_F(HqParserTest, CountedListsAreCutToBodyAndCaller)
{
    // Warnings: n = -1 copies nothing; more than the body holds is cut.
    wire::Writer neg;
    // The count is read as signed, so 0xFFFF means -1 and not 65535 items.
    neg.U16(0xFFFF);
    ServerWarnItem items[4];
    EXPECT_EQ(proto.GetServerWarnings(Body(neg), Len(neg), items, 4), 0);
    wire::Writer w;
    w.U16(9);
    for (int i = 0; i < 3; ++i) {
        w.I32(100 + i).U8(1).U32(0);
        w.Text(std::string(95, 'c'), 91); // no terminator in the field
    }
    // Nine items are claimed, three are present and there is room for four, so the smallest number
    // wins. With room for two, the caller's limit decides.
    EXPECT_EQ(proto.GetServerWarnings(Body(w), Len(w), items, 4), 3);
    EXPECT_EQ(items[2].number, 102);
    // The text field is filled to its end, so the parser must add the terminators itself and cut
    // each part to the size of its own member.
    EXPECT_EQ(std::strlen(items[2].shortName), 13u);
    EXPECT_EQ(std::strlen(items[2].description), 49u);
    EXPECT_EQ(proto.GetServerWarnings(Body(w), Len(w), items, 2), 2);

    uint8_t msgs[27 * 2];
    wire::Writer m;
    m.U16(5).Text("m1", 27).Text("m2", 27).Text("m3", 27);
    // Five claimed, three present, room for two. The buffer has exactly two records of 27 bytes,
    // so a third would be written past its end.
    EXPECT_EQ(proto.GetMessageList(Body(m), Len(m), msgs, 2), 2);

    // Fundamentals categories: more than 40 keeps 40; negative keeps none.
    wire::Writer cats;
    cats.U8(50).U8(0);
    for (int i = 0; i < 50; ++i)
        cats.Text("cat" + std::to_string(i), 24);
    EXPECT_EQ(proto.GetInfoCategories(Body(cats), Len(cats)), 40);
    EXPECT_EQ(InfoTextTables().categories.size(), 40u);
    EXPECT_STREQ(InfoTextTables().categories[39].data(), "cat39");
    wire::Writer negCats;
    // Here the count is a single signed byte, so this one reads as -3.
    negCats.U8(static_cast<uint8_t>(-3)).U8(0).Text("x", 24);
    EXPECT_EQ(proto.GetInfoCategories(Body(negCats), Len(negCats)), 0);
    wire::Writer titles;
    titles.U8(3).U8(0).Text("t1", 152).Text("t2", 152);
    // Three titles are claimed but two are present, and the result is the number actually held.
    EXPECT_EQ(proto.GetInfoTitles(Body(titles), Len(titles)), 2);

    // Code records beyond the caller's room are not written.
    wire::Writer codes;
    codes.U16(3);
    for (int i = 0; i < 3; ++i)
        codes.Text("60000" + std::to_string(i), 6).U16(100).Text("n", 8).U32(0).U8(2).F32(1).U16(1).U16(1);
    StockRecord recs[2];
    EXPECT_EQ(proto.GetCodeRecords(Body(codes), Len(codes), recs, 2), 2);
    // One byte less leaves two whole records; the incomplete third is dropped, not read in part.
    EXPECT_EQ(proto.GetCodeRecords(Body(codes), Len(codes) - 1, recs, 2), 2);
    // The count comes straight from the head of the reply, not cut to the body or to any buffer.
    EXPECT_EQ(CHqProtocol::GetReplyCount(Body(codes), Len(codes)), 3);
}

TEST_F(HqParserTest, TextRepliesAndFileReplies)
{
    wire::Writer text;
    text.U16(5).U32(0).U32(0).U16(30721).Text("abc", 3);
    // Filled beforehand to show that a refused reply leaves the caller's text alone. A text length
    // of 30721 is refused as a whole rather than cut to the three bytes present.
    char out[64] = "keep";
    EXPECT_EQ(proto.GetInfoText(Body(text), Len(text), out, sizeof out), 0);
    EXPECT_STREQ(out, "keep");
    wire::Writer good;
    good.U16(5).U32(0).U32(0).U16(3).Text("abc", 3);
    EXPECT_EQ(proto.GetInfoText(Body(good), Len(good), out, sizeof out), 3);
    EXPECT_STREQ(out, "abc");

    wire::Writer reply;
    reply.U16(2048).Text("hello", 5);
    // The result is the number in the reply's head, 2048, not the amount copied. The text itself
    // is cut to three characters and a terminator to fit four bytes.
    EXPECT_EQ(proto.GetTextReply(Body(reply), Len(reply), out, 4), 2048);
    EXPECT_STREQ(out, "hel");

    uint8_t chunk[16];
    // The same bytes read as a file chunk give 5, the data really present, although the head
    // claims 2048.
    EXPECT_EQ(proto.GetFileChunk(Body(reply), Len(reply), chunk, sizeof chunk), 5);

    wire::Writer head;
    head.I32(777).U8(1).Text(std::string(40, 'f'), 40);
    int32_t size;
    uint8_t flag;
    char md5[33];
    EXPECT_EQ(proto.GetReplyHead(Body(head), Len(head), &size, &flag, md5), 777);
    // The field is longer than the digest; 32 characters are taken and the 33rd byte of the buffer
    // holds the terminator.
    EXPECT_EQ(std::string(md5), std::string(32, 'f'));

    wire::Writer login;
    login.U8(1).Text("welcome", 50).U8(1).U16(4).Text("e1", 26).Text("e2", 26);
    uint8_t result, listFlag;
    char msg[49];
    EXPECT_EQ(proto.GetLoginReply(Body(login), Len(login), &result, msg, &listFlag), 1);
    EXPECT_STREQ(msg, "welcome");
    // Four entries are claimed and two fit in the body, so two are kept.
    EXPECT_EQ(HqServer().loginEntries.size(), 2u);

    wire::Writer pass;
    pass.U8(1).U8(0x5A).Text("", 51).U8(2).F32(2.5f).Text("pkg.zip", 120).Text("notes", 10);
    char reason[32];
    // An accepted login leaves its update details in a file, which is read back as a record. A
    // refused one returns 0 and gives its text to the caller instead.
    EXPECT_EQ(proto.GetPassInfo(Body(pass), Len(pass), reason, sizeof reason), 1);
    VersionNoticeRecord v;
    const std::string f = folder.read("tmp/needautoup.dat");
    ASSERT_EQ(f.size(), sizeof v);
    std::memcpy(&v, f.data(), sizeof v);
    EXPECT_EQ(v.updateKind, 2);
    EXPECT_EQ(+v.version, 2.5f);
    EXPECT_STREQ(v.text, "pkg.zip");
    EXPECT_STREQ(v.notes, "notes");
    EXPECT_EQ(v.carried, 0x5A);
    wire::Writer refused;
    refused.U8(0).U16(0).Text("too old", 20);
    EXPECT_EQ(proto.GetPassInfo(Body(refused), Len(refused), reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "too old");
}

TEST_F(HqParserTest, BaseDataLandsInTheSecurityTable)
{
    wire::Writer w;
    w.U16(3);
    uint8_t fields[132];
    // The values rise by one, so a block copied to the wrong offset would not compare equal.
    for (int i = 0; i < 132; ++i)
        fields[i] = static_cast<uint8_t>(i);
    w.U8(1).Text("600000", 6).F32(1.5e9f).Raw(fields, 132);
    w.U8(0).Text("999998", 6).F32(1).Raw(fields, 132); // unknown
    w.U8(0).Text("000001", 6).F32(2.5e9f).Raw(fields, 100); // cut short
    // The unknown security is complete and therefore counted, though there is no record to fill.
    // The third entry has 100 of its 132 field bytes and is neither counted nor applied.
    EXPECT_EQ(proto.GetBaseDataList(Body(w), Len(w)), 2);
    const StockRecord* r = store->FindStock("600000", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->tradableShares, 1.5e9f);
    // The 132 bytes are copied unchanged to offset 80 of the record. The members from there on
    // must keep their order and sizes, or the values land in the wrong ones.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(r) + 80, fields, 132), 0);
    EXPECT_NE(+store->FindStock("000001", 0)->tradableShares, 2.5e9f);
}

TEST_F(HqParserTest, CapitalChangesMergeIntoTheFile)
{
    marketgen::HistoryOptions ho;
    ho.maxSecurities = 3;
    ho.dayCount = 300;
    marketgen::WriteHistory(folder.winPath() + "vipdoc\\", folder.winPath(), market, ho);
    const std::string before = folder.read("hq_cache/gbbq");
    int32_t oldCount;
    // The file begins with a four-byte record count, followed by records of 29 bytes.
    std::memcpy(&oldCount, before.data(), 4);
    ASSERT_GT(oldCount, 0);

    auto record = [](uint8_t m, const char* code, int32_t date, float v) {
        CapitalChangeRecord r{};
        r.market = m;
        std::memcpy(r.code, code, 6);
        r.date = date;
        r.category = 1;
        r.value1 = v;
        return r;
    };
    // A security with no records yet, and one replaced by a single record.
    const StockRecord& known = *store->FindStock(market.sz[0].code, 0);
    CapitalChangeRecord fresh[2] = {record(1, "688999", 20250101, 0.1f), record(1, "688999", 20260101, 0.2f)};
    CapitalChangeRecord one = record(0, known.code, 20240505, 0.3f);
    wire::Writer w;
    // Each security is sent as market, code and number of records, followed by the records
    // themselves. The raw copies require CapitalChangeRecord to be exactly 29 bytes without
    // padding.
    w.U16(2).U8(1).Text("688999", 6).U16(2).Raw(fresh, sizeof fresh).U8(0).Text(known.code, 6).U16(1).Raw(&one, 29);
    int securities = 0;
    ASSERT_EQ(proto.MergeCapitalChanges(Body(w), Len(w), &securities), 1);
    EXPECT_EQ(securities, 2);

    CBaseInfoStore* bi = GetBaseInfoStore(store.get());
    ASSERT_NE(bi, nullptr);
    ASSERT_GT(bi->LoadCapitalChanges(), 0);
    int sameOld = 0;
    for (const auto& r : bi->Records())
        sameOld += (r.market == 0 && std::strncmp(r.code, known.code, 6) == 0);
    // Replacement is by market and code: the sent record takes the place of the security's former
    // ones and is not added to them.
    EXPECT_EQ(sameOld, 1);
    int added = 0;
    for (const auto& r : bi->Records())
        added += std::strncmp(r.code, "688999", 6) == 0;
    EXPECT_EQ(added, 2);
    const std::string after = folder.read("hq_cache/gbbq");
    int32_t newCount;
    std::memcpy(&newCount, after.data(), 4);
    // The size must match the new count exactly, so no bytes of a former longer file may remain
    // behind the last record.
    EXPECT_EQ(after.size(), 4 + 29 * size_t(newCount));
}

TEST_F(HqParserTest, MessageConfigFillsTheMenuAndItsFile)
{
    wire::Writer w;
    // All names come first and all ids after them, so the place of the ids depends on the count.
    w.U16(2).Text("first name that is long", 22).Text("second", 22).U16(117).U16(3);
    EXPECT_EQ(proto.GetMessageConfig(Body(w), Len(w)), 2);
    ASSERT_EQ(InfoMenuList().size(), 2u);
    // The name is cut twice: 23 characters to the 22 of the field on the wire, then to 17 in the
    // menu.
    EXPECT_EQ(InfoMenuList()[0].name.size(), 17u);
    EXPECT_EQ(InfoMenuList()[0].id, 117);
    EXPECT_EQ(InfoMenuList()[1].id, 124);
    // Two bytes of count and 64 bytes for each of the two entries.
    EXPECT_EQ(folder.read("tmp/rxxm.cfg").size(), 2u + 64 * 2);
    // A claimed count beyond the body is refused.
    EXPECT_EQ(proto.GetMessageConfig(Body(w), Len(w) - 1), 0);
}

} // namespace
