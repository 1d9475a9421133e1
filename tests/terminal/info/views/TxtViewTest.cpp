// The fundamentals text view: its transfers on a fake link and against the
// test quote server over TCP, the category buttons, browsing, the kinds and
// the financial page of a fixture security.
#include "tests/terminal/info/views/ViewsTestSupport.h"

#include "tests/support/TestViewHost.h"
#include "tests/support/market_gen/MarketGen.h"
#include "tests/terminal/link/FramedPeer.h"

#include "platform/fs/FileOps.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"
#include "shared/TextConvert.h"
#include "terminal/controls/RichTextCtrl.h"
#include "shared/controls/buttons/TextButton.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/info/views/F10FinancePage.h"
#include "terminal/info/views/InfoSearch.h"
#include "terminal/info/views/TxtView.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/AdList.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "platform/ui/MessageBox.h"
#include "tests/terminal/view/TestNavigator.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QScrollBar>

#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

namespace {

// The quote link as the fetch sees it: every body sent, with its link.
struct F10Link : IHqSender {
    explicit F10Link(int link = 0) : link(link) {}
    // The body is copied because the pointer belongs to the caller. No reply is produced here, so
    // a test supplies each one by hand through OnReply.
    int Send(const QuoteRequest&, const void* body, int length) override
    {
        const auto* b = static_cast<const uint8_t*>(body);
        sent.emplace_back(b, b + length);
        links.push_back(link);
        return 0; // taken

    }
    // A request opens with its function number in two bytes, low byte first: 0xC7 0x02 is 711.
    uint16_t Function(size_t i) const { return uint16_t(sent[i][0] | sent[i][1] << 8); }
    // Copied bytewise because the position need not be aligned: chunk requests keep their text
    // offset at byte 2, right behind the function number.
    uint32_t U32(size_t i, size_t at) const
    {
        uint32_t v = 0;
        std::memcpy(&v, sent[i].data() + at, 4);
        return v;
    }
    // Returns the requests in the order sent, so one comparison also catches an extra, a missing
    // or a misplaced request.
    std::vector<uint16_t> Functions() const
    {
        std::vector<uint16_t> out;
        for (size_t i = 0; i < sent.size(); ++i)
            out.push_back(Function(i));
        return out;
    }
    int link;
    std::vector<int> links;
    std::vector<std::vector<uint8_t>> sent;
};

// The reply to 711: nothing but the length of the whole text as a 4-byte integer. The fetch judges
// that length before it asks for a chunk.
std::vector<uint8_t> F10Head(int32_t total)
{
    std::vector<uint8_t> r(4);
    std::memcpy(r.data(), &total, 4);
    return r;
}

// The count in the first two bytes and the number of bytes that follow are set apart, so a chunk
// can claim more than it carries. F10Chunk(2048, 100, 'a') is 102 bytes long and opens with 0x00
// 0x08.
std::vector<uint8_t> F10Chunk(int claimed, int bytes, char fill)
{
    std::vector<uint8_t> r(2 + size_t(bytes), uint8_t(fill));
    r[0] = uint8_t(claimed & 0xFF);
    r[1] = uint8_t(claimed >> 8);
    return r;
}

// A category list of 714 (24-byte entries) or 719 (152-byte entries).
std::vector<uint8_t> F10List(int countByte, const std::vector<std::string>& names, size_t entry)
{
    // Byte 0 is the count as the server claims it, byte 1 stays zero, and the entries start at
    // byte 2. The count is independent of names.size(), so a list can promise more entries than it
    // holds, or a negative number: -3 is sent as 0xFD.
    std::vector<uint8_t> r(2 + entry * names.size(), 0);
    r[0] = uint8_t(int8_t(countByte));
    for (size_t i = 0; i < names.size(); ++i) {
        // At most 15 bytes, so the zero fill still ends the name before the position at byte 16 of
        // a short entry.
        std::memcpy(r.data() + 2 + entry * i, names[i].data(), std::min(names[i].size(), size_t(15)));
        const int32_t position = int32_t(10 * i);
        // The short entry tells where the category starts in the whole text, here 0, 10, 20 and so
        // on. The long entry has no position; at byte 64 it carries the name by which its segment
        // is asked for, such as "req0".
        if (entry == 24)
            std::memcpy(r.data() + 2 + entry * i + 16, &position, 4);
        else
            std::memcpy(r.data() + 2 + entry * i + 64, ("req" + std::to_string(i)).c_str(), 4);
    }
    return r;
}

// The length sits at bytes 10 and 11, low byte first, and the text starts at byte 12. The length
// is passed separately from the text so that a reply can contradict itself; -1 becomes 0xFF 0xFF.
std::vector<uint8_t> F10Segment(int length, const std::string& text)
{
    std::vector<uint8_t> r(12 + text.size(), 0);
    r[10] = uint8_t(length & 0xFF);
    r[11] = uint8_t((length >> 8) & 0xFF);
    std::memcpy(r.data() + 12, text.data(), text.size());
    return r;
}

// Drives CF10Fetch without a view or a network. A test calls Fetch, looks at what the fake link
// received, then feeds the answer through Reply and examines both the returned Step and the cache
// file.
class F10FetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The category tables and the advertising lines are process-wide, so what an earlier test
        // left would show up in the counts and texts here.
        InfoTextTables() = InfoTables{};
        F10AdLines() = AdF10Lines{};
        proto.Init(&link, &link1);
        fetch.setup.proto = &proto;
        fetch.setup.online = true;
        fetch.setup.textsOffered = true;
        fetch.setup.programFolder = folder.program.winPath();
    }
    void TearDown() override { InfoTextTables() = InfoTables{}; }
    // Uses the tag of the current fetch, so the reply counts as current. Tests of late replies
    // call OnReply themselves with an older tag.
    CF10Fetch::Step Reply(int16_t routing, const std::vector<uint8_t>& body)
    {
        return fetch.OnReply(fetch.Tag(), routing, body.data(), int(body.size()));
    }
    std::string Cache(const char* code = "600000", const char* folderName = "RemoteSH")
    {
        const std::string rel = std::string(folderName) + "/" + code + ".Txt";
        return folder.program.exists(rel) ? folder.program.read(rel) : std::string("<none>");
    }
    ViewsFolder folder;
    // proto keeps the addresses of both links, so they are declared before it and destroyed after
    // it.
    F10Link link{0}, link1{1};
    CHqProtocol proto;
    CF10Fetch fetch;
};

// The head announces a total, then each chunk reply triggers the request for the next offset. The
// transfer ends on an empty, short or broken chunk, or once the total is passed. After it ends the
// category list is asked for with 714; a refused head leads to no request at all.
TEST_F(F10FetchTest, WholeTextsComeInChunksAndEndSafely)
{
    struct Case {
        const char* name;
        bool big;
        int32_t total;
        std::vector<std::pair<int, int>> chunks; // claimed, bytes in the body
        std::vector<uint32_t> offsets;           // chunk requests made
        std::string stored;                      // size of the cache file, or "<none>"
        bool categoriesAsked;                    // 714 after the transfer
    } cases[] = {
        {"4096 bytes in three requests", false, 4096, {{2048, 2048}, {2048, 2048}, {0, 0}}, {0, 2048, 4096}, "4096", true},
        {"a short last chunk", false, 3000, {{2048, 2048}, {952, 952}}, {0, 2048}, "3000", true},
        {"a chunk longer than its body", false, 4096, {{2048, 100}}, {0}, "100", true},
        {"full chunks past the total", false, 3000, {{2048, 2048}, {2048, 2048}}, {0, 2048}, "3000", true},
        {"a broken chunk of one byte", false, 4096, {{2048, 2048}, {-1, 0}}, {0, 2048}, "2048", true},
        {"large chunks of 715", true, 20480, {{10240, 10240}, {10240, 10240}, {0, 0}}, {0, 10240, 20480}, "20480", true},
        {"a head of 0", false, 0, {}, {}, "<none>", false},
        {"a head of 10,485,761", false, 10485761, {}, {}, "<none>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one security, so a cache file left by the row before could turn a
        // transfer into a mere request for the list.
        std::filesystem::remove_all(folder.program.path() / "RemoteSH");
        fetch.setup.bigChunks = c.big;
        link.sent.clear();
        fetch.Fetch("600000", 1, 0);
        ASSERT_EQ(link.Functions(), std::vector<uint16_t>{711});
        // Dropping the 711 leaves just the requests caused by the replies below.
        link.sent.clear();
        const CF10Fetch::Step head = Reply(CF10Fetch::kRouteHead, F10Head(c.total));
        if (c.total <= 0 || c.total > CF10Fetch::kMaxTextLength) {
            EXPECT_EQ(head.text, ConvertText("该股票无相应的基本资料."));
        }
        for (const auto& [claimed, bytes] : c.chunks) {
            // A negative claim stands for a body of one byte, too short even for the two-byte
            // count. What came before it is kept: the row stores 2048 bytes.
            if (claimed < 0) {
                const std::vector<uint8_t> broken(1, 'z');
                fetch.OnReply(fetch.Tag(), CF10Fetch::kRouteChunk, broken.data(), 1);
            } else {
                Reply(CF10Fetch::kRouteChunk, F10Chunk(claimed, bytes, 'a'));
            }
        }
        std::vector<uint32_t> offsets;
        // The trailing 714 is left out, because its bytes are no text offset. Large chunks are
        // asked for with 715, small ones with 707.
        for (size_t i = 0; i < link.sent.size(); ++i)
            if (link.Function(i) == (c.big ? 715 : 707))
                offsets.push_back(link.U32(i, 2));
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_FALSE(fetch.Transferring());
        const std::string stored = Cache();
        EXPECT_EQ(stored == "<none>" ? stored : std::to_string(stored.size()), c.stored);
        // The check for an empty list comes first, since refused heads send nothing and there is
        // no last request to look at.
        EXPECT_EQ(!link.sent.empty() && link.Function(link.sent.size() - 1) == 714, c.categoriesAsked);
    }
}

// The file gets the whole text while the pane stops at the buffer. Adding up the texts of the
// steps that change the pane shows how much reached the screen.
TEST_F(F10FetchTest, TextBeyondTheBufferIsStoredButNotShown)
{
    fetch.setup.bigChunks = true;
    const int32_t total = 300000;
    fetch.Fetch("600000", 1, 0);
    Reply(CF10Fetch::kRouteHead, F10Head(total));
    size_t shown = 0;
    int chunks = 0;
    // The cap of 40 keeps a transfer that never ends from hanging the test.
    while (fetch.Transferring() && chunks < 40) {
        // The size follows from what the fetch has received: 29 chunks of 10240 make 296960 bytes,
        // which leaves 3040 for the thirtieth.
        const int n = std::min<int>(CF10Fetch::kLargeChunk, total - fetch.Received());
        const CF10Fetch::Step s = Reply(CF10Fetch::kRouteChunk, F10Chunk(n, n, char('a' + chunks % 26)));
        shown += s.pane == CF10Fetch::Step::Pane::Keep ? 0 : s.text.size();
        ++chunks;
    }
    EXPECT_EQ(chunks, 30); // 29 full chunks and a short one
    EXPECT_EQ(Cache().size(), size_t(total));
    // Together the two bounds say that whole chunks are shown until the next one no longer fits,
    // so less than one chunk of room stays unused.
    EXPECT_LT(shown, size_t(CF10Fetch::kBufferSize - 1));
    EXPECT_GT(shown, size_t(CF10Fetch::kBufferSize - CF10Fetch::kLargeChunk - 1));
}

// The stored text has the announced length of 3000 in each row, so its age alone decides. At 59
// minutes, or 3540 seconds, only the category list is asked for; at 3600 the text is fetched
// again. A file dated ahead counts as stale too.
TEST_F(F10FetchTest, ACachedTextIsFetchedAgainFromOneHourOfAge)
{
    struct Case {
        const char* name;
        int64_t age; // seconds; negative: dated ahead
        bool fetched;
    } cases[] = {
        {"30 minutes", 30 * 60, false}, {"59 minutes", 59 * 60, false}, {"one hour", 3600, true},
        {"25 hours", 25 * 3600, true},  {"exactly 48 hours", 48 * 3600, true}, {"two hours ahead", -2 * 3600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.program.write("RemoteSZ/000001.Txt", std::string(3000, 'c'));
        const std::string path = folder.program.winPath() + "RemoteSZ\\000001.Txt";
        // Asserted, because with a failed change of date the file would count as new and the row
        // would prove nothing.
        ASSERT_TRUE(plat::SetFileTime(path, int64_t(std::time(nullptr)) - c.age));
        fetch.Fetch("000001", 0, 0);
        link.sent.clear();
        const CF10Fetch::Step s = Reply(CF10Fetch::kRouteHead, F10Head(3000));
        // The stored text is shown at once either way.
        EXPECT_EQ(s.pane, CF10Fetch::Step::Pane::Replace);
        EXPECT_EQ(s.text, std::string(3000, 'c'));
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(link.Function(0), c.fetched ? 707 : 714);
        // Ends a transfer that the row may have begun, so the next row does not start in the
        // middle of it.
        fetch.Abandon();
    }
    // A cached text of another length is fetched whatever its age.
    folder.program.write("RemoteSZ/000001.Txt", std::string(10, 'c'));
    // The file was written a moment ago, so it is the mismatch of 10 stored and 3000 announced
    // bytes that forces the fetch.
    fetch.Fetch("000001", 0, 0);
    link.sent.clear();
    Reply(CF10Fetch::kRouteHead, F10Head(3000));
    EXPECT_EQ(link.Functions(), std::vector<uint16_t>{707});
}

// A usable code has exactly six characters, letters or digits. "..\x00" and "60 000" are six long
// as well, so they are refused for their characters, which keeps a code from climbing out of the
// cache folder. Market 0 goes to RemoteSZ; markets 1 and 3 share RemoteSH.
TEST_F(F10FetchTest, CachePathsOnlyFromSafeCodes)
{
    const std::string root = folder.program.winPath();
    struct Case {
        const char* code;
        int market;
        std::string path;
    } cases[] = {
        {"000001", 0, root + "RemoteSZ\\000001.Txt"}, {"600000", 1, root + "RemoteSH\\600000.Txt"},
        {"HK0005", 3, root + "RemoteSH\\HK0005.Txt"}, {"..\\x00", 0, ""}, {"60000", 1, ""},
        {"6000001", 1, ""},                           {"60 000", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CF10Fetch::CachePath(root, c.code, c.market), c.path) << c.code;
    // A security whose code cannot name a file is still shown, not stored.
    fetch.Fetch("..\\x00", 0, 0);
    Reply(CF10Fetch::kRouteHead, F10Head(5));
    const CF10Fetch::Step s = Reply(CF10Fetch::kRouteChunk, F10Chunk(5, 5, 'q'));
    // The text still reaches the pane, and the check below shows that not even the cache folder
    // was made.
    EXPECT_EQ(s.text, "qqqqq");
    EXPECT_FALSE(folder.program.exists("RemoteSZ"));
}

// A plain file with the folder's name makes the folder impossible to create. The fetch gives up at
// the head: the step reports the failure, and neither a chunk nor the category list is asked for.
TEST_F(F10FetchTest, ACacheThatCannotBeMadeFetchesNothing)
{
    folder.program.write("RemoteSH", "a file where the folder should be");
    fetch.Fetch("600000", 1, 0);
    link.sent.clear();
    const CF10Fetch::Step s = Reply(CF10Fetch::kRouteHead, F10Head(100));
    EXPECT_TRUE(s.storeFailed);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_FALSE(fetch.Transferring());
}

TEST_F(F10FetchTest, LateRepliesAndForeignRoutingsAreDropped)
{
    fetch.Fetch("600000", 1, 0);
    // The second Fetch takes a new tag, which turns this one into the tag of an earlier request.
    const uint16_t old = fetch.Tag();
    fetch.Fetch("600001", 1, 0);
    link.sent.clear();
    const std::vector<uint8_t> head = F10Head(100);
    fetch.OnReply(old, CF10Fetch::kRouteHead, head.data(), int(head.size()));
    // The tag is current here and in the next call, but the routings are not ones the fetch knows,
    // so a matching tag alone is not enough.
    fetch.OnReply(fetch.Tag(), 99, head.data(), int(head.size()));
    fetch.OnReply(fetch.Tag(), 157, head.data(), int(head.size()));
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(GetRequestOwner(fetch.Tag()), ReqWndTxtView);
    // The proper head still works afterwards, so the dropped replies left the waiting fetch
    // undisturbed.
    Reply(CF10Fetch::kRouteHead, head);
    EXPECT_EQ(link.Functions(), std::vector<uint16_t>{707});
}

// The number listed is bounded three ways: a negative count gives 0, a count of 41 gives 40, and a
// count of 5 with two entries in the body gives 2. Both entry sizes follow the same bounds.
TEST_F(F10FetchTest, CategoryCountsAreClampedAndSegmentLengthsChecked)
{
    struct Count {
        int countByte;
        size_t sent;
        int listed;
    } counts[] = {{-3, 2, 0}, {41, 41, 40}, {2, 2, 2}, {5, 2, 2}};
    for (const Count& c : counts) {
        std::vector<std::string> names;
        for (size_t i = 0; i < c.sent; ++i)
            names.push_back("C" + std::to_string(i));
        fetch.setup.segmented = false;
        fetch.Fetch("600000", 1, 0);
        const CF10Fetch::Step s = Reply(CF10Fetch::kRouteCategories, F10List(c.countByte, names, 24));
        EXPECT_TRUE(s.categoriesChanged) << c.countByte;
        EXPECT_EQ(fetch.CategoryCount(), c.listed) << c.countByte;
        fetch.setup.segmented = true;
        fetch.Fetch("600000", 1, 0);
        const CF10Fetch::Step t = Reply(CF10Fetch::kRouteSegmentList, F10List(c.countByte, names, 152));
        EXPECT_EQ(fetch.CategoryCount(), c.listed) << c.countByte;
        // postCategory names the category the caller should choose next. An empty list has none to
        // choose, hence -1.
        EXPECT_EQ(t.postCategory, c.listed > 0 ? 0 : -1) << c.countByte;
    }

    F10AdLines().first = "AD ONE";
    F10AdLines().second = "AD TWO";
    // A length is valid from 1 to 30720 and no longer than the text that came with it; otherwise
    // the pane gets the no-data note. A zero byte inside a valid text becomes a blank, so "ab\0cd"
    // is not cut after "ab".
    struct Segment {
        int length;
        std::string body;
        std::string shown; // prefix of the pane's text
    } segments[] = {
        {0, "", ConvertText("尚未有相关资料!")},
        {30721, std::string(30721, 's'), ConvertText("尚未有相关资料!")},
        {-1, "x", ConvertText("尚未有相关资料!")},
        {50, "short", ConvertText("尚未有相关资料!")}, // longer than its body
        {5, std::string("ab\0cd", 5), "ab cd\r\n"},
        {30720, std::string(30720, 's'), std::string(30720, 's') + "\r\n"},
    };
    // The last row of counts left two categories, so 1 is a valid choice. The replies below all
    // answer this one request.
    fetch.SelectCategory(1);
    for (const Segment& g : segments) {
        SCOPED_TRACE(g.length);
        const CF10Fetch::Step s = Reply(CF10Fetch::kRouteSegment, F10Segment(g.length, g.body));
        ASSERT_GE(s.text.size(), g.shown.size());
        EXPECT_EQ(s.text.substr(0, g.shown.size()), g.shown);
        EXPECT_TRUE(s.caretToStart);
    }
    const CF10Fetch::Step s = Reply(CF10Fetch::kRouteSegment, F10Segment(4, "text"));
    // The rule is 43 characters long. The expected text is built in UTF-8 and converted as a
    // whole, since the step's text is in the converted encoding.
    std::string rule;
    for (int i = 0; i < 43; ++i)
        rule += "─";
    EXPECT_EQ(s.text, ConvertText(("text\r\n" + rule +
                                   "\r\nAD ONE\r\nAD TWO\r\n\r\n提示:空格键到下一分类,退格键到上一分类,Ctrl+PageUp/PageDown到上/下股票")
                                      .c_str()));
}

// Markets 0 and 1 use functions 719 and 720 on link 0, market 3 uses 9400 and 9401 on link 1. The
// layout of the requests is the same on both links.
TEST_F(F10FetchTest, SegmentsOfMarketsAboveOneGoOverLinkOne)
{
    struct Case {
        int market;
        uint16_t list, segment;
        int link;
    } cases[] = {{0, 719, 720, 0}, {1, 719, 720, 0}, {3, 9400, 9401, 1}};
    fetch.setup.segmented = true;
    for (const Case& c : cases) {
        link.sent.clear();
        link1.sent.clear();
        fetch.Fetch("HK0005", c.market, 2);
        F10Link& used = c.link ? link1 : link;
        // The link is chosen from the expected row, so a request sent over the wrong link fails
        // here before its bytes are read.
        ASSERT_EQ(used.sent.size(), 1u) << c.market;
        EXPECT_EQ(used.Function(0), c.list);
        EXPECT_EQ(used.sent[0].size(), 14u);
        EXPECT_EQ(used.sent[0][10], 2); // the kind
        Reply(CF10Fetch::kRouteSegmentList, F10List(3, {"A", "B", "C"}, 152));
        EXPECT_TRUE(fetch.Ready());
        // With three categories listed, 7 is out of range, and the request falls back to category
        // 0 and its name "req0".
        fetch.SelectCategory(7); // outside the table: the first
        ASSERT_EQ(used.sent.size(), 2u) << c.market;
        EXPECT_EQ(used.Function(1), c.segment);
        EXPECT_EQ(used.sent[1].size(), 104u);
        // A segment request holds the category at byte 10, the name from the list at byte 12 and
        // the kind at byte 100, whereas the list request above holds the kind at byte 10.
        EXPECT_EQ(used.sent[1][10], 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(used.sent[1].data()) + 12), "req0");
        EXPECT_EQ(used.sent[1][100], 2);
    }
    // Buttons do nothing until the list came.
    fetch.Fetch("600000", 1, 0);
    link.sent.clear();
    fetch.SelectCategory(0);
    EXPECT_TRUE(link.sent.empty());
}

TEST(F10FinancePageTest, TheFixtureSecurityMatchesTheGoldenPage)
{
    F10PageInput in;
    // A reference into the input, so the later changes to r alter what the next call of
    // BuildF10FinancePage sees.
    StockRecord& r = in.record;
    std::memcpy(r.code, "600123", 7);
    std::memcpy(r.name, "TESTCO", 7);
    r.market = 1;
    r.financeDate = 20260930;
    r.reportMonths = 9;
    r.region = 6;
    r.industry = 3;
    r.tradableShares = 30000;
    const std::pair<FinanceField, float> figures[] = {
        {FIN_ZGB, 50000},     {FIN_BG, 1000},     {FIN_HG, 500},       {FIN_ZZC, 800000},  {FIN_LDZC, 300000},
        {FIN_GDZC, 200000},   {FIN_WXZC, 10000},  {FIN_CQTZ, 50000},   {FIN_LDFZ, 150000}, {FIN_CQFZ, 100000},
        {FIN_ZBGJJ, 60000},   {FIN_JZC, 400000},  {FIN_ZYSY, 250000},  {FIN_ZYLY, 80000},  {FIN_QTLY, 20000},
        {FIN_YYLY, 60000},    {FIN_TZSY, 5000},   {FIN_BTSY, 40000},   {FIN_YYWSZ, 30000}, {FIN_SNSYTZ, 70000},
        {FIN_LYZE, 55000},    {FIN_SHLY, 45000},  {FIN_JLY, 44000},    {FIN_WFPLY, 90000}, {FIN_TZMGJZ, 7.75f}};
    for (const auto& [field, value] : figures)
        r.finance[field] = value;
    in.kind = 10;
    // Builds one capital change. The four values have no fixed meaning here; the category decides
    // how the page words them, which is why the list below mixes several categories.
    auto change = [](int32_t date, uint8_t category, float v1, float v2, float v3, float v4) {
        CapitalChangeRecord c{};
        c.market = 1;
        std::memcpy(c.code, "600123", 7);
        c.date = date;
        c.category = category;
        c.value1 = v1;
        c.value2 = v2;
        c.value3 = v3;
        c.value4 = v4;
        return c;
    };
    in.changes = {change(20240601, 1, 1.5f, 0, 2.0f, 0),       change(20240901, 6, 0, 8.5f, 1200.5f, 0),
                  change(20250101, 2, 1000, 2000, 1100, 2100), change(20250301, 11, 0, 0, 1.25f, 0),
                  change(20250601, 13, 4.5f, 0, 3.0f, 0),      change(20250901, 0, 9, 9, 9, 9)};
    // Fills the entry by byte offset: the old name at 8, the date at 17, the reason at 21. The
    // date lies at an odd offset and is therefore copied bytewise. The zeroed entry supplies the
    // ends of the strings.
    auto rename = [](const char* old, int32_t date, const char* reason) {
        ProfileEntry e{};
        auto* b = reinterpret_cast<uint8_t*>(&e);
        std::memcpy(b + 8, old, std::strlen(old));
        std::memcpy(b + 17, &date, 4);
        std::memcpy(b + 21, reason, std::strlen(reason));
        return e;
    };
    in.renames = {rename("OLDA", 20200101, "merge"), rename("OLDB", 20220101, "rename")};
    in.ad1 = "ADLINE1";
    in.ad2 = "ADLINE2";
    // Opened as binary so that line ends reach the comparison unchanged on any platform.
    std::ifstream golden(qortest::SourceDir() / "tests/fixtures/info/f10_finance_page.txt", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    // A fixture that cannot be opened reads as an empty string; this stops the test with a plain
    // cause before the page is compared.
    ASSERT_GT(expected.size(), 2000u);
    const std::string page = BuildF10FinancePage(in);
    EXPECT_EQ(page, ConvertText(expected.c_str()));

    // Warrants print their asset items as 0 and the exercise price; an
    // index and a security without a report date show their notes.
    in.kind = 11;
    const std::string warrant = BuildF10FinancePage(in);
    // The same record has current assets of 300000, so the 0.00 comes from the kind and not from
    // missing data.
    EXPECT_NE(warrant.find(ConvertText("流动资产:          0.00万元")), std::string::npos);
    EXPECT_NE(warrant.find(ConvertText("行权价:           8.000元\r\n")), std::string::npos);
    EXPECT_EQ(warrant.find(ConvertText("季报调整净资")), std::string::npos);
    in.kind = 7;
    in.dualTradable = 777;
    // Both figures are now 30000. In that case the page prints dualTradable, 777, as the count of
    // A shares.
    r.finance[FIN_BG] = r.tradableShares; // the same: the A share's count
    const std::string bShare = BuildF10FinancePage(in);
    EXPECT_NE(bShare.find(ConvertText("港币")), std::string::npos);
    EXPECT_NE(bShare.find(ConvertText("           流通A股:        777.00万股")), std::string::npos);
    in.index = true;
    EXPECT_EQ(BuildF10FinancePage(in), ConvertText("指数没有财务数据."));
    // Switched back so that the missing report date alone decides the last page.
    in.index = false;
    r.financeDate = 0;
    EXPECT_EQ(BuildF10FinancePage(in), ConvertText("该股票无财务数据.按TAB键或点击右键切换其它类型的基本资料"));
}

} // namespace

namespace {

// The main window as the view's browsing sees it: message 4058 refills the
// list through the paging record (here: every number of the window + 1).
class F10MainWindow : public QWidget, public plat::Wnd {
public:
    // wParam carries the address of the caller's record, which is changed in place. The view
    // therefore finds the new window in its own record as soon as SendMessage returns.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CTxtView::kMsgRefillList) {
            auto* record = reinterpret_cast<GridListState*>(wParam);
            starts.push_back(record->Int(GridListState::kWindowStart));
            // Slot i gets refill + i over the whole list length, so a number also tells its place
            // in the list: with refill 10, slot 4 holds 14.
            for (int i = 0; i < record->Int(GridListState::kListLength); ++i)
                record->numbers[i] = int16_t(refill + i);
            record->SetInt(GridListState::kLoadedCount, 4);
            return 0;
        }
        // Other messages keep their normal handling.
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    int refill = 20;
    std::vector<int> starts;
};

// Gives the view a generated market of 24 securities, a fake link and a main window. The view is
// controlled from outside through shared state, which is why SetUp and TearDown reset so many
// globals.
class TxtViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableState() = StockTableState{};
        InfoTextTables() = InfoTables{};
        F10AdLines() = AdF10Lines{};
        DispatchShared() = DispatchState{};
        testnav::Kept().text = SecurityRef{};
        HqServer() = HqServerState{};
        // Two information sources are offered and the third name is empty, so the kinds run from
        // -1, the financial page, through 0 to 1.
        HqServer().indexedInfo = true;
        HqServer().infoSourceCount = 2;
        HqServer().infoSourceNames = {"资料甲", "资料乙", ""};
        // Numbers 0 to 11 are Shenzhen securities and 12 to 23 Shanghai ones; the tests choose
        // their numbers by this.
        options.szCount = 12;
        options.shCount = 12;
        options.extCount = 0;
        // The market files must be on disk before the store loads its tables from the same folder.
        ASSERT_TRUE(marketgen::WriteFolder(AppGlobals().userFolder, marketgen::Generate(options), options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(AppGlobals().userFolder);
        ASSERT_EQ(store->LoadStockTables(1), 1);
        proto.Init(&link, &link1);
        SetHqProtocol(&proto);
        Shell().online = true;
        qortest::TestHost().mainWindow = main.GetSafeHwnd();
    }
    void TearDown() override
    {
        qortest::ResetTestHost();
        // The global pointer refers to a member of this fixture and has to be withdrawn before
        // that member is destroyed.
        SetHqProtocol(nullptr);
        Shell().online = false;
        HqServer() = HqServerState{};
        DispatchShared() = DispatchState{};
        InfoTextTables() = InfoTables{};
    }
    // strnlen bounds the read to the six characters of a code, whether or not a zero follows.
    // number must lie in the loaded table, since the record is used without a check.
    std::string Code(int number) const
    {
        const StockRecord* r = store->GetStock(int16_t(number));
        return std::string(r->code, strnlen(r->code, 6));
    }
    // The view takes no arguments: ShowCurrentSecurity reads the security from the navigator and
    // the kind from textPage, so both must be set before the call.
    void Show(CTxtView& v, int number, int kind)
    {
        testnav::Kept().text = SecurityRef{Code(number), int16_t(store->GetStock(int16_t(number))->market)};
        DispatchShared().textPage = kind;
        v.ShowCurrentSecurity();
    }
    // Goes through the view's own OnReply, so the buttons and the pane are updated as well as the
    // fetch.
    void Reply(CTxtView& v, int16_t routing, const std::vector<uint8_t>& body)
    {
        v.OnReply(v.Fetcher().Tag(), routing, body.data(), int(body.size()));
    }
    static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        // sendEvent delivers at once, so the direct effects of the key are in place when Key
        // returns.
        QApplication::sendEvent(w, &press);
    }
    static std::vector<std::string> Names(int n)
    {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i)
            names.push_back("Cat" + std::to_string(i));
        return names;
    }
    ViewsFolder folder;
    marketgen::Options options;
    std::unique_ptr<CStockDataStore> store;
    F10Link link{0}, link1{1};
    CHqProtocol proto;
    F10MainWindow main;
};

// Up to 16 categories get buttons 76 wide, more than that get 62. When one row does not do, the
// buttons are split over two, and at a width of 800 only 20 of the 40 categories have a visible
// button.
TEST_F(TxtViewTest, ButtonsFillOneOrTwoCentredRows)
{
    struct Case {
        int categories, width;
        int buttonWidth, firstRow, secondRow; // buttons per row
    } cases[] = {
        {3, 800, 76, 3, 0},   {16, 1500, 76, 16, 0}, {16, 1400, 76, 8, 8},
        {17, 1500, 62, 17, 0}, {40, 800, 62, 10, 10}, {21, 800, 62, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.categories);
        CTxtView v;
        v.resize(c.width, 500);
        Show(v, 0, 0);
        Reply(v, CF10Fetch::kRouteCategories, F10List(c.categories, Names(c.categories), 24));
        int rows[2] = {0, 0};
        for (int i = 0; i < CTxtView::kButtons; ++i) {
            CTextButton* b = v.Button(i);
            if (b->isHidden())
                continue;
            EXPECT_EQ(b->width(), c.buttonWidth) << i;
            EXPECT_EQ(b->height(), 25);
            // y is 1 in the upper row, so any other position counts as the second.
            ++rows[b->y() == 1 ? 0 : 1];
        }
        EXPECT_EQ(rows[0], c.firstRow);
        EXPECT_EQ(rows[1], c.secondRow);
        // Neighbours overlap by one pixel; the row is centred.
        const int span = c.firstRow * c.buttonWidth - (c.firstRow - 1);
        // For three buttons of 76 the row spans 3 * 76 - 2 = 226 pixels, and at a width of 800 it
        // starts at (800 - 226) / 2 = 287.
        EXPECT_EQ(v.Button(0)->x(), (c.width - span) / 2);
        EXPECT_EQ(v.Button(1)->x() - v.Button(0)->x(), c.buttonWidth - 1);
        EXPECT_EQ(plat::EncodeText(950, QString::fromStdString(v.Button(1)->GetWindowText())), "Cat1");
        // The text starts at 60, below the two button rows, even when the second row is empty; 440
        // is what remains of the height of 500.
        EXPECT_EQ(v.Text()->geometry(), QRect(16, 60, c.width - 14, 440));
    }
    // The financial page has no buttons and the whole height.
    CTxtView v;
    v.resize(800, 500);
    Show(v, 0, -1);
    EXPECT_TRUE(v.Button(0)->isHidden());
    EXPECT_EQ(v.Text()->geometry(), QRect(16, 0, 784, 500));
}

TEST_F(TxtViewTest, CategoryKeysWrapAndScrollTheWholeText)
{
    CTxtView v;
    v.resize(800, 400);
    // The view is shown because the scroll positions checked below need a text that has been laid
    // out.
    v.show();
    Show(v, 0, 0);
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    // The text is 1890 bytes: 80 for the first ten lines, 810 for the next ninety and 1000 for the
    // last hundred. That is less than one small chunk, so a single reply completes the transfer.
    Reply(v, CF10Fetch::kRouteHead, F10Head(int32_t(text.size())));
    std::vector<uint8_t> chunk(2 + text.size());
    chunk[0] = uint8_t(text.size() & 0xFF);
    chunk[1] = uint8_t(text.size() >> 8);
    std::memcpy(chunk.data() + 2, text.data(), text.size());
    Reply(v, CF10Fetch::kRouteChunk, chunk);
    ASSERT_EQ(link.Function(link.sent.size() - 1), 714);
    // Three categories at lines 0, 100 and 150 ("line N\n" of 7 to 9 characters).
    auto at = [](int line) { return line < 10 ? 7 * line : line < 100 ? 70 + 8 * (line - 10) : 790 + 9 * (line - 100); };
    std::vector<uint8_t> list = F10List(3, Names(3), 24);
    for (int i = 0; i < 3; ++i) {
        const int32_t position = at(i == 0 ? 0 : i == 1 ? 100 : 150);
        std::memcpy(list.data() + 2 + 24 * i + 16, &position, 4);
    }
    Reply(v, CF10Fetch::kRouteCategories, list);
    // Several rounds, since handling one event may post another.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // Three spaces go 1, 2 and back to 0, then backspace wraps from 0 to 2. The checked button,
    // the category and the top line must agree after each key.
    struct Step {
        int key;
        int category, line;
    } steps[] = {{Qt::Key_Space, 1, 100}, {Qt::Key_Space, 2, 150}, {Qt::Key_Space, 0, 0},
                 {Qt::Key_Backspace, 2, 150}, {Qt::Key_Backspace, 1, 100}};
    for (const Step& s : steps) {
        // The key goes to the text control, where the focus would be, and the view must still act
        // on it.
        Key(v.Text(), s.key);
        EXPECT_EQ(v.Fetcher().CurrentCategory(), s.category);
        EXPECT_EQ(v.Button(s.category)->GetChecked(), 1);
        EXPECT_EQ(v.TopLine(), s.line) << s.category;
    }
    // A button command does the same.
    SendMessage(v.GetSafeHwnd(), WM_COMMAND, CTxtView::kFirstButton + 2, 0);
    EXPECT_EQ(v.TopLine(), 150);
    ShootWindow(v, "txt_view");
}

// Unlike a whole text, a segmented one has no head and no chunks: the list comes first, then each
// category is a request of its own, sent when that category is chosen.
TEST_F(TxtViewTest, SegmentedTextsComeCategoryByCategory)
{
    HqServer().flags = 0x08;
    CTxtView v;
    v.resize(900, 500);
    link.sent.clear();
    Show(v, 3, 1);
    ASSERT_EQ(link.Functions(), std::vector<uint16_t>{719});
    EXPECT_EQ(link.sent[0][10], 1); // the kind
    Reply(v, CF10Fetch::kRouteSegmentList, F10List(4, Names(4), 152));
    // The current category's button is pressed for it.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // The 720 went out without a key or a click: the list reply names the category to choose, and
    // the view presses that button itself.
    ASSERT_EQ(link.Functions(), (std::vector<uint16_t>{719, 720}));
    // The keyword is set just before the reply and removed right after it, since colouring happens
    // while the reply is shown and the list is process-wide.
    AppGlobals().newsKeywordLists.first[0] = "world";
    Reply(v, CF10Fetch::kRouteSegment, F10Segment(11, "hello world"));
    AppGlobals().newsKeywordLists = NewsKeywordLists{};
    // The control holds a line end as a single "\n", so the "\r\n" added behind the segment reads
    // as one character.
    EXPECT_EQ(v.ShownText().substr(0, 12), "hello world\n");
    // The fundamentals keywords are red; the caret stays at the start.
    QString red;
    // Walks the text fragment by fragment and gathers the red ones, so a red "hello" would fail
    // just as a missing "world" would.
    for (QTextBlock b = v.Text()->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().foreground().color() == QColor(255, 0, 0))
                red += it.fragment().text();
    EXPECT_EQ(red, QStringLiteral("world"));
    EXPECT_EQ(v.Text()->textCursor().position(), 0);
    // Web addresses of a text are links; other addresses stay text.
    const std::string linked = "see http://example.com/a or file:///etc/passwd";
    Reply(v, CF10Fetch::kRouteSegment, F10Segment(int(linked.size()), linked));
    const QString html = v.Text()->document()->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"http://example.com/a\"")));
    EXPECT_FALSE(html.contains(QStringLiteral("href=\"file:")));
    Key(v.Text(), Qt::Key_Space);
    ASSERT_EQ(link.sent.size(), 3u);
    // Byte 10 is the category and byte 12 starts the name that the list gave for it, so the key
    // moved on from category 0 to 1.
    EXPECT_EQ(link.sent[2][10], 1); // category 1
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(link.sent[2].data()) + 12), "req1");
    // With the setting off the whole text is asked for.
    UserSettings().F10Segment = 0;
    // The server flag is still set here, so it takes both the flag and the setting to get
    // segments.
    link.sent.clear();
    Show(v, 3, 1);
    EXPECT_EQ(link.Functions(), std::vector<uint16_t>{711});
}

TEST_F(TxtViewTest, BrowsingWrapsThroughTheListOrTheTable)
{
    const int total = store->GetStockCount(10);
    CTxtView v;
    v.resize(800, 500);
    // start is the number of a security, not its place in the list: in {5, 7, 9} the start 9 is
    // the last entry, and going forward wraps to 5.
    struct Case {
        const char* name;
        std::vector<int16_t> list; // empty: none
        int start;
        bool forward;
        int expected;
    } cases[] = {
        {"Ctrl+PageDown on the last of the list", {5, 7, 9}, 9, true, 5},
        {"Ctrl+PageUp on the first of the list", {5, 7, 9}, 5, false, 9},
        {"within the list", {5, 7, 9}, 5, true, 7},
        {"the last security of the table", {}, total - 1, true, 0},
        {"the first security of the table", {}, 0, false, total - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetStockList takes no kind, so the kind for the list rows has to be set beforehand.
        DispatchShared().textPage = 0;
        if (c.list.empty()) {
            // The view is shared by the rows, so the list of an earlier row is taken away before
            // browsing in the table.
            v.SetStockList(nullptr, 0, -1, nullptr);
            Show(v, c.start, 0);
        } else {
            v.SetStockList(c.list.data(), int(c.list.size()), c.start, nullptr);
        }
        EXPECT_EQ(v.Number(), c.start);
        Key(v.Text(), c.forward ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(v.Number(), c.expected);
        // Browsing also updates the navigator's security, so other code that reads it follows the
        // view.
        EXPECT_EQ(testnav::Kept().text.code, Code(c.expected));
    }
    // A security shown from elsewhere drops the list.
    const std::vector<int16_t> list = {5, 7, 9};
    v.SetStockList(list.data(), 3, 7, nullptr);
    Show(v, 2, 0);
    EXPECT_EQ(v.ListCount(), -1);
    // After 2 comes 3, the neighbour in the table, and not an entry of the dropped list.
    EXPECT_EQ(v.Next(), 3);
    // On the financial page the keys do nothing.
    Show(v, 4, -1);
    Key(v.Text(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(v.Number(), 4);
}

TEST_F(TxtViewTest, LeavingTheLoadedPartRefillsTheListThroughTheMainWindow)
{
    // A window of 4 loaded entries onto a list of 8 of category 0.
    GridListState state{};
    // The state describes a window into a longer list: eight entries in all, of which the four
    // from place 0 are loaded. The zeros in the list are places not loaded yet.
    state.SetInt(GridListState::kWindow, 1);
    state.SetInt(GridListState::kCategory, 0);
    state.SetSortField(14);
    state.SetInt(GridListState::kWindowStart, 0);
    state.SetInt(GridListState::kListLength, 8);
    state.SetInt(GridListState::kWindowSize, 4);
    state.SetInt(GridListState::kLoadedCount, 4);
    const std::vector<int16_t> list = {1, 2, 3, 4, 0, 0, 0, 0};
    CTxtView v;
    v.resize(800, 500);
    DispatchShared().textPage = 0;
    // Number 4 is at place 3, the last loaded one, so the next step forward leaves the loaded
    // part.
    v.SetStockList(list.data(), 8, 4, &state);
    ASSERT_EQ(v.Number(), 4);
    main.refill = 10; // the owner's next window: 10, 11, ...
    Key(v.Text(), Qt::Key_PageDown, Qt::ControlModifier);
    // The refill was asked for once, for a window starting at place 4. The view then reads that
    // place in the refilled record: 10 + 4 = 14.
    ASSERT_EQ(main.starts, std::vector<int>{4});
    EXPECT_EQ(v.Number(), 14);
    // Inside the loaded part nothing is asked.
    Key(v.Text(), Qt::Key_PageDown, Qt::ControlModifier);
    // The new window covers places 4 to 7, so the step to place 5 is served from the record and
    // gives 15.
    EXPECT_EQ(main.starts.size(), 1u);
    EXPECT_EQ(v.Number(), 15);
}

TEST_F(TxtViewTest, TabCyclesTheKindsThroughTheFinancialPage)
{
    CTxtView v;
    v.resize(800, 500);
    Show(v, 1, -1);
    // Tab goes from the financial page, -1, to 0, 1 and back to -1; Shift reverses the order.
    struct Step {
        Qt::KeyboardModifiers mods;
        int kind;
    } steps[] = {{Qt::NoModifier, 0}, {Qt::NoModifier, 1}, {Qt::NoModifier, -1}, {Qt::ShiftModifier, 1},
                 {Qt::ShiftModifier, 0}, {Qt::ShiftModifier, -1}};
    for (const Step& s : steps) {
        // Qt delivers Shift+Tab as Key_Backtab, so sending Key_Tab with the modifier would not be
        // what a keyboard produces.
        Key(v.Text(), s.mods & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, s.mods);
        EXPECT_EQ(v.Kind(), s.kind);
        // The kind is written to the shared state at once, which is how a view created later
        // starts with it.
        EXPECT_EQ(DispatchShared().textPage, s.kind);
        EXPECT_EQ(v.ServerLayout(), s.kind >= 0);
    }
    // The kind outlives the view; one beyond the sources is clamped.
    Key(v.Text(), Qt::Key_Tab);
    {
        // The Tab above moved from -1 to 0, and a new view takes that over without being told.
        CTxtView other;
        EXPECT_EQ(other.Kind(), 0);
    }
    DispatchShared().textPage = 5;
    v.ShowCurrentSecurity();
    // With two sources the highest kind is 1, so 5 is brought down to 1.
    EXPECT_EQ(v.Kind(), 1);
    // Commands choose a kind; the financial page of the security.
    SendMessage(v.GetSafeHwnd(), WM_COMMAND, CTxtView::kCmdFinancePage, 0);
    EXPECT_EQ(v.Kind(), -1);
    EXPECT_NE(v.ShownText().find(ConvertText("基本资料")), std::string::npos);
    ShootWindow(v, "txt_finance");
    SendMessage(v.GetSafeHwnd(), WM_COMMAND, CTxtView::kCmdFirstSource + 1, 0);
    EXPECT_EQ(v.Kind(), 1);
    // The menu words the kinds: the current one checked, sources not
    // offered disabled.
    struct Menu {
        UINT id;
        bool enabled, checked;
    } items[] = {{CTxtView::kCmdFinancePage, true, false}, {CTxtView::kCmdFirstSource, true, false},
                 {CTxtView::kCmdFirstSource + 1, true, true},  {CTxtView::kCmdFirstSource + 2, false, false},
                 {CTxtView::kCmdTextTool, true, false},         {CTxtView::kCmdUnmark, true, true}};
    for (const Menu& m : items) {
        // Both start at the value opposite to that of an ordinary enabled, unchecked entry, so a
        // query that leaves them alone is noticed.
        bool enabled = false, checked = true;
        ASSERT_TRUE(v.QueryCommand(m.id, &enabled, &checked)) << m.id;
        EXPECT_EQ(enabled, m.enabled) << m.id;
        EXPECT_EQ(checked, m.checked) << m.id;
    }
    // A mark command marks the security shown.
    SendMessage(v.GetSafeHwnd(), WM_COMMAND, CTxtView::kCmdFirstMark + 2, 0);
    // Marks count from 1 while the commands count from 0, so the third mark command stores 3. A
    // mark of 0 means none, which is when the unmark entry is checked.
    EXPECT_EQ(store->GetStock(int16_t(v.Number()))->mark, 3);
    bool enabled = false, checked = false;
    v.QueryCommand(CTxtView::kCmdFirstMark + 2, &enabled, &checked);
    EXPECT_TRUE(checked);
    SendMessage(v.GetSafeHwnd(), WM_COMMAND, CTxtView::kCmdUnmark, 0);
    EXPECT_EQ(store->GetStock(int16_t(v.Number()))->mark, 0);
}

// The six x in an address are replaced by the code of the security; an address without them is
// used as it stands. Anything that is no web address gives no strip, so a program path in the
// server's settings is never opened.
TEST_F(TxtViewTest, TheWebStripFollowsTheSecurity)
{
    struct Case {
        const char* address;
        bool strip;
        const char* shown; // "%s" for the code
    } cases[] = {
        {"http://127.0.0.1:9/f10/xxxxxx.html", true, "http://127.0.0.1:9/f10/%s.html"},
        {"http://127.0.0.1:9/f10/", true, "http://127.0.0.1:9/f10/"},
        {"c:\\windows\\calc.exe", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        HqServer().webAddress = c.address;
        CTxtView v;
        v.resize(800, 500);
        Show(v, 3, 0);
        ASSERT_EQ(v.WebStrip() != nullptr, c.strip);
        char expected[128];
        // The rows without a placeholder simply ignore the code passed here.
        std::snprintf(expected, sizeof expected, c.shown, Code(3).c_str());
        EXPECT_EQ(v.WebShown(), expected);
        if (!c.strip) {
            EXPECT_EQ(v.Text()->geometry().height(), 440);
            continue;
        }
        // The strip takes the lowest 66 pixels, 434 to 500. The text shrinks from 440 to 374 and
        // ends where the strip begins: 60 + 374 = 434.
        EXPECT_EQ(v.WebStrip()->geometry(), QRect(0, 434, 804, 66));
        EXPECT_EQ(v.Text()->geometry(), QRect(16, 60, 786, 374));
    }
}

TEST_F(TxtViewTest, NoSecurityAndOfflineCache)
{
    CTxtView v;
    v.resize(800, 500);
    testnav::Kept().text = SecurityRef{};
    v.ShowCurrentSecurity();
    EXPECT_EQ(v.ShownText(), ConvertText("请用键盘精灵选择您要查看资料的股票.按TAB键或点击右键切换其它类型的基本资料."));
    // Offline the stored text is shown as it is, without a request.
    Shell().online = false;
    const int sh = 12; // the first Shanghai security
    // The length 11 is given because the text contains a zero byte; without it the file would end
    // at "stored". The pane shows that byte as a blank.
    folder.program.write("RemoteSH/" + Code(sh) + ".Txt", std::string("stored\0text", 11));
    link.sent.clear();
    Show(v, sh, 0);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(v.ShownText(), "stored text");
    EXPECT_FALSE(v.ServerLayout());
}

TEST_F(TxtViewTest, ASearchResultShowsItsSecurityInItsSource)
{
    const int sh = 14;
    // The result file opens with 255 bytes that hold the search word; the records follow directly
    // behind them.
    std::string results(255, '\0');
    std::memcpy(results.data(), "rates", 5);
    TxtFindRecord r{};
    r.source = 1;
    // The security is found through the file name in the path, and source selects the kind. The
    // record itself holds no number of the security here.
    std::snprintf(r.path, sizeof r.path, "%sRemoteSH\\%s.txt", folder.program.winPath().c_str(), Code(sh).c_str());
    results.append(reinterpret_cast<const char*>(&r), sizeof r);
    folder.writeUser("tmp/txtfind.dat", results);
    CTxtView v;
    v.resize(800, 500);
    Show(v, 0, -1);
    link.sent.clear();
    v.OpenSearchResult(0);
    EXPECT_EQ(v.Kind(), 1);
    EXPECT_EQ(v.Number(), sh);
    EXPECT_EQ(testnav::Kept().text.market, -1); // any market
    ASSERT_EQ(link.Functions(), std::vector<uint16_t>{711});
    // The head request for the whole text carries the code at byte 4.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(link.sent[0].data()) + 4, 6), Code(sh));
}

// The view against the test quote server over TCP: each request goes out,
// its reply comes back with its tag and routing and is handed to the view.
class TxtViewTcpTest : public TxtViewTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first: it loads the market and installs the fake link, which is
        // then replaced by the real client below.
        TxtViewTest::SetUp();
        server = std::make_unique<MarketTcpServer>(market);
        ASSERT_TRUE(client.Connect(server->port()));
        tcp.Init(&client);
        SetHqProtocol(&tcp);
    }
    // Delivers replies until none comes within a short time.
    int Pump(CTxtView& v)
    {
        int n = 0;
        ReceivedReply r;
        for (;;) {
            // Events run before each wait, because the view may send its next request from a
            // posted message.
            QApplication::processEvents();
            if (!client.Receive(&r, 300))
                break;
            // Handling a reply may send the next request, so the loop cannot stop after a fixed
            // number. It ends when the link has been quiet for the wait of 300.
            v.OnReply(r.tag, r.routing, reinterpret_cast<const uint8_t*>(r.body.data()), int(r.body.size()));
            ++n;
        }
        return n;
    }
    // The server works on market, so market is declared first and outlives it.
    quotesrv::MarketHandlers market{marketgen::Options{}};
    std::unique_ptr<MarketTcpServer> server;
    BlockingHqClient client;
    CHqProtocol tcp;
};

TEST_F(TxtViewTcpTest, WholeTextsAndTheirFaults)
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "row " + std::to_string(i) + "\r\n";
    market.infoText = "公司概况\r\n" + text + "财务分析\r\n" + text;
    // The faults are produced on the server's side, so the replies pass through the real framing.
    // They repeat over TCP what the fetch tests do by hand: a chunk claiming too much, a transfer
    // past its total, a head out of range and a bad category count.
    struct Case {
        const char* fault;
        size_t stored;     // bytes of the cache file (0: none)
        int categories;
        const char* shown; // start of the pane's text (GBK), or null
    } cases[] = {
        {"none", market.infoText.size(), 2, "公司概况"},
        {"long-chunk", 100, 2, "公司概况"},
        {"past-total", market.infoText.size(), 2, nullptr},
        {"head-zero", 0, 0, "该股票无相应的基本资料."},
        {"head-huge", 0, 0, "该股票无相应的基本资料."},
        {"count-41", market.infoText.size(), 40, nullptr},
        {"count-negative", market.infoText.size(), 0, nullptr},
    };
    const int sh = 13;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        market.infoFault = std::string(c.fault) == "none" ? "" : c.fault;
        // The rows use one security, so both the tables and its cache file must go, or a row could
        // pass on what the one before left behind.
        InfoTextTables() = InfoTables{};
        std::filesystem::remove_all(folder.program.path() / "RemoteSH");
        CTxtView v;
        v.resize(900, 500);
        Show(v, sh, 0);
        EXPECT_GE(Pump(v), 1);
        EXPECT_FALSE(v.Fetcher().Transferring());
        const std::string rel = "RemoteSH/" + Code(sh) + ".Txt";
        EXPECT_EQ(folder.program.exists(rel) ? folder.program.read(rel).size() : 0u, c.stored);
        EXPECT_EQ(v.Fetcher().CategoryCount(), c.categories);
        if (c.shown) {
            EXPECT_EQ(v.ShownText().substr(0, std::strlen(ConvertText(c.shown))), ConvertText(c.shown));
        }
    }
    // The whole text fetched, its second category scrolls to its line.
    market.infoFault.clear();
    CTxtView v;
    v.resize(900, 500);
    v.show();
    Show(v, sh, 0);
    Pump(v);
    SendMessage(v.GetSafeHwnd(), WM_COMMAND, CTxtView::kFirstButton + 1, 0);
    EXPECT_EQ(v.TopLine(), 401);
    const size_t asked = market.requests.size();
    // Shown again within the hour: from the cache, only the list is asked.
    Show(v, sh, 0);
    Pump(v);
    // Two requests and not one: the head is still asked for, because its length decides whether
    // the stored text is usable.
    ASSERT_EQ(market.requests.size(), asked + 2);
    // The cast to uint8_t matters: 714 is 0xCA 0x02, and 0xCA in a signed char would be extended
    // to a negative number.
    EXPECT_EQ(uint8_t(market.requests[asked + 1][0]) | uint8_t(market.requests[asked + 1][1]) << 8, 714);
}

TEST_F(TxtViewTcpTest, ALateReplyOfAnEarlierSecurityIsDropped)
{
    market.infoText = std::string(5000, 'a');
    CTxtView v;
    v.resize(900, 500);
    Show(v, 13, 0); // its head is on the way
    Show(v, 14, 0); // and another security's
    // Both heads were requested before a reply was read, so the first one arrives when its tag is
    // already out of date. It must not start a transfer or touch the cache.
    EXPECT_GE(Pump(v), 2);
    // Only the second was fetched.
    EXPECT_FALSE(folder.program.exists("RemoteSH/" + Code(13) + ".Txt"));
    EXPECT_EQ(folder.program.read("RemoteSH/" + Code(14) + ".Txt").size(), 5000u);
}

TEST_F(TxtViewTcpTest, SegmentsOverBothLinks)
{
    market.infoSegments = {"概况的正文", "财务的正文"};
    // Link 1 (extended markets) is a second server on the same market.
    MarketTcpServer second(market);
    BlockingHqClient client1;
    ASSERT_TRUE(client1.Connect(second.port()));
    CHqProtocol both;
    // Requests for markets above 1 leave through client1, so the replies must be read from that
    // client as well.
    both.Init(&client, &client1);
    CF10Fetch fetch;
    fetch.setup.proto = &both;
    fetch.setup.online = fetch.setup.textsOffered = fetch.setup.segmented = true;
    fetch.setup.programFolder = folder.program.winPath();
    struct Case {
        int market;
        const char* fault;
        const char* shown;
    } cases[] = {{1, "", "财务的正文"},
                 {3, "", "财务的正文"},
                 {1, "segment-empty", "尚未有相关资料!"},
                 {3, "segment-huge", "尚未有相关资料!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.market);
        market.infoFault = c.fault;
        BlockingHqClient& used = c.market > 1 ? client1 : client;
        fetch.Fetch("600000", c.market, 0);
        ReceivedReply r;
        // There is no view and no pump here: each request is answered by one reply, read in turn
        // from the link it was sent on.
        ASSERT_TRUE(used.Receive(&r));
        CF10Fetch::Step s = fetch.OnReply(r.tag, r.routing, reinterpret_cast<const uint8_t*>(r.body.data()), int(r.body.size()));
        // The category chosen before is asked for again.
        ASSERT_EQ(s.postCategory, fetch.CurrentCategory());
        ASSERT_EQ(fetch.CategoryCount(), 2);
        // The fetch has only named the category to ask for; the segment request goes out when the
        // caller selects one.
        fetch.SelectCategory(1);
        ASSERT_TRUE(used.Receive(&r));
        s = fetch.OnReply(r.tag, r.routing, reinterpret_cast<const uint8_t*>(r.body.data()), int(r.body.size()));
        EXPECT_EQ(s.text.substr(0, std::strlen(ConvertText(c.shown))), ConvertText(c.shown));
        // Both servers share market, so the latest request is found in the same place whichever
        // link carried it.
        const uint16_t function = uint16_t(uint8_t(market.requests.back()[0]) | uint8_t(market.requests.back()[1]) << 8);
        EXPECT_EQ(function, c.market > 1 ? 9401 : 720);
    }
}

} // namespace

namespace {

// The view as the running terminal opens it: the main frame's F10 command
// (622) and Shift+F10 (33687) go through the dispatcher's kind 3.
class TxtViewInFrameTest : public TxtViewTest {
protected:
    void SetUp() override
    {
        // The base fixture supplies the securities and the protocol, which the frame needs when
        // the command opens the view.
        TxtViewTest::SetUp();
        Shell().connect = ConnectConfig{};
        Shell().connect.hasWebInfo = 0;
        // The registry is process-wide. It is emptied so that FindViewByKind can find no view from
        // an earlier test.
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        // Message boxes are answered with IDOK at once, as a real one would wait for a user.
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        frame = std::make_unique<CMainFrame>();
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        frame->resize(1000, 700);
        frame->show();
        RegisterTxtViewKind(frame.get());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The frame goes first, while the store, the protocol and the registered kind it may still
        // use exist. The factory was registered with the frame's address and is cleared next; the
        // base fixture comes last.
        frame.reset();
        ViewKinds().SetFactory("Txt", {});
        plat::SetMessageBoxHook({});
        ViewRegistry().Clear();
        TxtViewTest::TearDown();
    }
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(TxtViewInFrameTest, F10AndShiftF10OpenTheViewOnTheSecurity)
{
    const int number = 15;
    // Number 15 is a Shanghai security, which is why the market is 1. The F10 command carries no
    // security, so the view gets this default one.
    DispatchShared().defaultSecurity = SecurityRef{Code(number), 1};
    link.sent.clear();
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 622, 0);
    QApplication::processEvents();
    auto* view = dynamic_cast<CTxtView*>(FindViewByKind("Txt"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Number(), number);
    EXPECT_EQ(view->Kind(), 0);
    ASSERT_FALSE(link.sent.empty());
    EXPECT_EQ(link.Function(0), 711);
    const char* name = store->GetStockName(int16_t(number));
    // The title is converted back to the encoding of the stock table before it is compared. The
    // name is read with a bound of 16 and may lack a terminator.
    EXPECT_EQ(plat::EncodeText(950, view->windowTitle()),
              std::string(ConvertText("基本资料-")) + std::string(name, strnlen(name, 16)));
    // Shift+F10: the same view on the financial page.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33687, 0);
    QApplication::processEvents();
    // The same pointer shows that the second command reused the open view instead of creating
    // another.
    EXPECT_EQ(dynamic_cast<CTxtView*>(FindViewByKind("Txt")), view);
    EXPECT_EQ(view->Kind(), -1);
    EXPECT_NE(view->ShownText().find(ConvertText("基本资料")), std::string::npos);
    // The genie's choice of another security comes as 2226.
    testnav::Kept().text = SecurityRef{Code(number + 1), 1};
    // The message has no parameters: the security is read from the navigator, so it has to be set
    // there first.
    SendMessage(view->GetSafeHwnd(), CTxtView::kMsgShowSecurity, 0, 0);
    EXPECT_EQ(view->Number(), number + 1);
}

} // namespace
