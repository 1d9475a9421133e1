/*
 * Tests the news view: which titles a category lists, which text a title shows and how titles and
 * texts come over the quote link. The first fixture sets up local files and one server category,
 * and the view reads them from disk. NewsTransferTest builds on it with a fake link that records
 * each request, and the tests play the server by handing replies to OnReply. Arriving titles and
 * texts are written to info_cache, from which the view can show them again offline. The category
 * table, the keyword lists and the shell state are global, so the fixtures set them before the
 * view is initialised.
 */
#include "tests/terminal/info/views/ViewsTestSupport.h"

#include "platform/fs/File.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/controls/RichTextCtrl.h"
#include "terminal/info/views/InfoSearch.h"
#include "terminal/info/views/NewsView.h"
#include "terminal/link/HqProtocol.h"

#include <QTextBlock>
#include <QTreeWidget>

#include <cstring>

#include <sys/stat.h>

namespace {

class NewsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().newsKeywordLists = NewsKeywordLists{};
        const std::string root = folder.program.winPath();
        NewsCategoryTable& t = NewsCategories();
        t = NewsCategoryTable{};
        // The order matters, since the tests select categories by index. Entries 0 to 5 are local
        // and 6 is the server's; the view adds two rows of its own after them, 7 for Merolin and 8
        // for the search results.
        t.entries = {{"深交所公告", 118, 0, root + "sz\\"},
                     {"公司新闻", 117, 0, root + "one.txt"},
                     {"每日快讯", 125, 2, root + "daily\\KX_YYYYMMDD.txt"},
                     {"周报", 126, 0, root + "week\\WYYMMDD*.TXT"},
                     {"信息", 120, 0, root + "xx\\"},
                     {"紧急通告", 130, 0, folder.user("tmp\\urgent.dat")},
                     {"券商资讯", 124, 0, "1216"}};
        t.localCount = 6;
    }
    void TearDown() override
    {
        NewsCategories() = NewsCategoryTable{};
        AppGlobals().newsKeywordLists = NewsKeywordLists{};
    }
    // Encodes the titles to code page 950, so they compare byte for byte with what ConvertText
    // returns for a Chinese literal.
    std::vector<std::string> Titles(const CNewsView& v)
    {
        std::vector<std::string> out;
        for (int i = 0; i < v.Titles()->topLevelItemCount(); ++i)
            out.push_back(plat::EncodeText(950, v.Titles()->topLevelItem(i)->text(0)));
        return out;
    }
    static std::string Shown(const CNewsView& v) { return plat::EncodeText(950, v.Text()->toPlainText()); }
    ViewsFolder folder;
};

// LatestWeekday keeps a weekday as it is, while PreviousWeekday goes back at least one day. On
// Friday 1218 they give 1218 and 1217; on Saturday and Sunday both give Friday 1218.
TEST(NewsWeekdayTest, WeekendsTakeTheFridayBefore)
{
    struct Case {
        int date, latest, previous;
    } cases[] = {
        {20261218, 20261218, 20261217}, // Friday
        {20261219, 20261218, 20261218}, // Saturday
        {20261220, 20261218, 20261218}, // Sunday
        {20261221, 20261221, 20261218}, // Monday: the Friday before
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CNewsView::LatestWeekday(c.date), c.latest) << c.date;
        EXPECT_EQ(CNewsView::PreviousWeekday(c.date), c.previous) << c.date;
    }
}

TEST_F(NewsViewTest, LocalCategoriesListTheirTitles)
{
    Shell().today = 20261220; // Sunday: the Friday 1218 is the day
    folder.program.write("sz/1218001.txt", "head\r\nBoard meeting results\r\nbody");
    folder.program.write("sz/1217001.txt", "head\r\nOld\r\n");
    folder.program.write("sz/jy261217.txt", "Trading summary\r\n...");
    folder.program.write("one.txt", "The whole company text");
    folder.program.write("daily/KX_20261218.txt", "line one\r\nMarket flash\r\n");
    folder.program.write("week/W261218A.TXT", "a");
    folder.program.write("week/W261214B.TXT", "b");
    // Counted back from Friday 1218, the weekdays are 17, 16, 15, 14, 11 and 10. The weekend of
    // the 12th and 13th is skipped, which makes the 10th the sixth and the 9th the seventh.
    folder.program.write("week/W261210C.TXT", "c"); // the sixth weekday before
    folder.program.write("week/W261209D.TXT", "d"); // the seventh: not listed
    folder.program.write("xx/gs261218.txt", "x");
    // Each line of this list ends in a file name, and the text before it is the title. The empty
    // line adds no entry.
    folder.program.write("xx/xwlist.lst", "Exchange notice 12180001.TXT\r\n\r\n");
    CNewsView v;
    v.resize(800, 500);
    v.OnInitialUpdate();
    ASSERT_EQ(v.Categories()->topLevelItemCount(), 9);
    EXPECT_EQ(plat::EncodeText(950, v.Categories()->topLevelItem(7)->text(0)), ConvertText("Merolin资讯"));
    EXPECT_EQ(plat::EncodeText(950, v.Categories()->topLevelItem(8)->text(0)), ConvertText("检索结果"));

    v.SelectCategory(0);
    // 1218001.txt takes its title from its second line and jy261217.txt from its first. The jy
    // file is listed although it carries the 17th, while 1217001.txt of the same day is left out.
    EXPECT_EQ(Titles(v), (std::vector<std::string>{"Board meeting results", "Trading summary"}));
    EXPECT_EQ(v.TitleFiles()[1], "jy261217.txt");
    EXPECT_NE(Shown(v).find("Board meeting results"), std::string::npos);
    v.SelectCategory(1);
    // The text of a local file is shown after one empty line, which the expected string has to
    // include.
    EXPECT_EQ(Shown(v), "\nThe whole company text");
    v.SelectCategory(2);
    EXPECT_EQ(Titles(v), std::vector<std::string>{"Market flash"});
    v.SelectCategory(3);
    EXPECT_EQ(Titles(v), (std::vector<std::string>{"W261218A.TXT", "W261214B.TXT", "W261210C.TXT"}));
    v.SelectCategory(4);
    ASSERT_EQ(Titles(v).size(), 2u);
    EXPECT_EQ(Titles(v)[0], std::string("gs261218.txt         ") + ConvertText("深交所公司信息"));
    EXPECT_EQ(v.TitleFiles()[1], "12180001.TXT");
    v.SelectTitle(1); // named in the list, not there
    EXPECT_EQ(Shown(v), ConvertText("该报道仅为标题新闻!"));
}

TEST_F(NewsViewTest, UrgentServerCacheResultsAndKeywords)
{
    NoticeRecord n{};
    std::snprintf(n.title, sizeof n.title, "%s", "Holiday");
    std::snprintf(n.second, sizeof n.second, "%s", "Exchange");
    std::snprintf(n.body, sizeof n.body, "%s", "Closed on Friday");
    n.stamp = 20261216;
    // The file is the raw record. The string is built with an explicit length, because the record
    // holds zero bytes that would otherwise end it early.
    folder.writeUser("tmp/urgent.dat", std::string(reinterpret_cast<const char*>(&n), sizeof n));
    // The cache list of server category 1 on 1216; a title naming another
    // file than a cache text is not opened.
    folder.writeUser("info_cache/26121601.lst", "12160101.TXTRates rise\n\n12160102.TXTBanks gain\n\n"
                                                "..\\..\\x.TXTEvil\n\nshort\n");
    // The name is built from the month and day 1216, the server category 01 and the title number
    // 01, counted from one.
    folder.writeUser("info_cache/12160101.TXT", "Rates rise by a quarter; rates stay high");
    CNewsView v;
    v.resize(800, 500);
    v.OnInitialUpdate();
    v.SelectCategory(5);
    EXPECT_EQ(Shown(v), ConvertText("\nHoliday\n\n通告来源：Exchange\nClosed on Friday"));
    // News texts are marked with the words of the second list, the one a news search fills. It is
    // set before the category is selected, since that already shows the first text.
    AppGlobals().newsKeywordLists.second[0] = "rates";
    v.SelectCategory(6);
    // Three lines are long enough for a twelve-character file name and a title. "short" has five
    // characters and is left out.
    ASSERT_EQ(Titles(v).size(), 3u);
    EXPECT_EQ(Titles(v)[0], "Rates rise");
    EXPECT_NE(Shown(v).find("by a quarter"), std::string::npos);
    // Both "rates" of the text are red; the caret at the first.
    int red = 0;
    // Qt splits a block into fragments wherever the character format changes, so the words are
    // counted inside the red fragments.
    for (QTextBlock b = v.Text()->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().foreground().color() == QColor(255, 0, 0))
                red += int(it.fragment().text().count(QStringLiteral("rates")));
    EXPECT_EQ(red, 1); // "Rates" differs in case; the later "rates" is marked
    // The leading line break and the 25 characters up to the lower-case "rates" put the caret at
    // 26.
    EXPECT_EQ(v.Text()->textCursor().position(), int(std::string("\nRates rise by a quarter; ").size()));
    ShootWindow(v, "news_view");
    v.SelectTitle(2);
    EXPECT_EQ(Shown(v), "");

    // The results row lists the last search.
    std::string results(255, '\0');
    std::memcpy(results.data(), "rates", 5);
    NewsFindRecord r{};
    r.category = 1;
    std::snprintf(r.path, sizeof r.path, "%s", (folder.program.winPath() + "one.txt").c_str());
    results.append(reinterpret_cast<const char*>(&r), sizeof r);
    folder.writeUser("tmp/newsfind.dat", results);
    folder.program.write("one.txt", "rates again");
    // Message 2229 selects rows up to Merolin's, not the results row.
    SendMessage(v.GetSafeHwnd(), CNewsView::kMsgShowRow, 701 + 8, 0);
    EXPECT_EQ(v.CurrentCategory(), 6);
    SendMessage(v.GetSafeHwnd(), CNewsView::kMsgShowRow, 701 + 1, 0);
    EXPECT_EQ(v.CurrentCategory(), 1);
    // Opening a result moves the view to row 8 by itself, although the message could not. The
    // title there is the category's name, a colon and the path.
    v.OpenSearchResult(0);
    EXPECT_EQ(v.CurrentCategory(), 8);
    ASSERT_EQ(Titles(v).size(), 1u);
    EXPECT_EQ(Titles(v)[0], ConvertText(("公司新闻: " + folder.program.winPath() + "one.txt").c_str()));
    EXPECT_EQ(Shown(v), "\nrates again");

    // Full window and the memo.
    SendMessage(v.GetSafeHwnd(), WM_COMMAND, CNewsView::kCmdFullWindow, 0);
    EXPECT_TRUE(v.Categories()->isHidden());
    // With the category list hidden, the text starts at x 16 and takes the remaining 784 of the
    // 800 pixels.
    EXPECT_EQ(v.Text()->geometry(), QRect(16, 0, 784, 500));
    // The text is selected before the command runs; the memo file then starts with 71 asterisks
    // and holds the text further on.
    v.Text()->selectAll();
    SendMessage(v.GetSafeHwnd(), WM_COMMAND, CNewsView::kCmdMemo, 0);
    const std::string memo = folder.program.read("V0002/Zezuzuri.Txt");
    EXPECT_EQ(memo.substr(0, 71), std::string(71, '*'));
    EXPECT_NE(memo.find("rates again"), std::string::npos);
}

} // namespace

namespace {

// The quote link as the view's requests see it: every body sent is kept.
struct NewsFakeLink : IHqSender {
    int Send(const QuoteRequest&, const void* body, int length) override
    {
        const auto* b = static_cast<const uint8_t*>(body);
        // The bytes are copied, because the body belongs to the caller and the tests look at it
        // long after the call.
        sent.emplace_back(b, b + length);
        return 1;
    }
    // Reads the low byte first. The request i must exist and hold at least two bytes from the
    // offset on; nothing checks this here.
    uint16_t U16(size_t i, size_t at) const { return uint16_t(sent[i][at] | sent[i][at + 1] << 8); }
    uint32_t U32(size_t i, size_t at) const
    {
        uint32_t v = 0;
        // Copied instead of read through a cast pointer, since the offsets used, such as 6, need
        // not be aligned for a 32-bit value.
        std::memcpy(&v, sent[i].data() + at, 4);
        return v;
    }
    std::vector<std::vector<uint8_t>> sent;
};

// Two bytes of total, low byte first, then one zero-filled 74-byte slot per title: 18 titles make
// 1334 bytes. The first title of each page holds a line break, so the tests can see how the view
// treats it.
std::vector<uint8_t> TitlesReply(int total, int first, int count)
{
    std::vector<uint8_t> r(2 + 74 * size_t(count), 0);
    r[0] = uint8_t(total & 0xFF);
    r[1] = uint8_t(total >> 8);
    for (int i = 0; i < count; ++i)
        std::snprintf(reinterpret_cast<char*>(r.data() + 2 + 74 * i), 74, "Title %d%s", first + i, i == 0 ? "\r\nX" : "");
    return r;
}

std::vector<uint8_t> HeadReply(int32_t total)
{
    std::vector<uint8_t> r(4);
    std::memcpy(r.data(), &total, 4);
    return r;
}

// The claimed length and the real number of bytes are set apart, so a reply can promise 2048 bytes
// and carry 100.
std::vector<uint8_t> ChunkReply(int claimed, int bytes, char fill)
{
    std::vector<uint8_t> r(2 + size_t(bytes), uint8_t(fill));
    r[0] = uint8_t(claimed & 0xFF);
    r[1] = uint8_t(claimed >> 8);
    return r;
}

class NewsTransferTest : public NewsViewTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first, because OnInitialUpdate builds its rows from the category
        // table. The protocol and the online flag are also set before the view starts.
        NewsViewTest::SetUp();
        proto.Init(&link);
        SetHqProtocol(&proto);
        Shell().online = true;
        view.resize(800, 500);
        view.OnInitialUpdate();
    }
    void TearDown() override
    {
        SetHqProtocol(nullptr);
        Shell().online = false;
        NewsViewTest::TearDown();
    }
    void Reply(int16_t routing, const std::vector<uint8_t>& body)
    {
        // Uses the view's current tag, so the reply counts as the answer to its latest request. A
        // late reply has to be sent through OnReply with an older tag.
        view.OnReply(view.RequestTag(), routing, body.data(), int(body.size()));
    }
    // The order of the members matters: they are destroyed in reverse, so the view goes before the
    // protocol and the protocol before the link it points to.
    NewsFakeLink link;
    CHqProtocol proto;
    CNewsView view;
};

TEST_F(NewsTransferTest, TitlesComeInPagesOf18UpTo256)
{
    struct Case {
        int total;
        std::vector<int> firsts; // the first title of each page asked
        int listed;
    } cases[] = {
        {40, {0, 18, 36}, 40},
        {18, {0}, 18},
        {300, {0, 18, 36, 54, 72, 90, 108, 126, 144, 162, 180, 198, 216, 234, 252}, 256},
    };
    for (const Case& c : cases) {
        link.sent.clear();
        view.SelectCategory(6);
        size_t asked = 0;
        // Each reply makes the view send its next request at once, so the list of requests grows
        // while the loop runs. It ends when the next request is not for titles or there is none.
        while (asked < link.sent.size() && link.U16(asked, 0) == 702) {
            const int first = link.U16(asked, 4);
            ASSERT_LT(asked, c.firsts.size()) << c.total;
            EXPECT_EQ(first, c.firsts[asked]) << c.total;
            EXPECT_EQ(link.U16(asked, 2), 0); // the first server category
            // The last page carries what is left: for 40 titles, the page starting at 36 holds
            // four.
            Reply(CNewsView::kRouteTitles, TitlesReply(c.total, first, std::min(18, c.total - first)));
            ++asked;
        }
        EXPECT_EQ(asked, c.firsts.size()) << c.total;
        EXPECT_EQ(view.Titles()->topLevelItemCount(), c.listed) << c.total;
        // Then title 0's text is asked for.
        ASSERT_FALSE(link.sent.empty());
        EXPECT_EQ(link.U16(link.sent.size() - 1, 0), 710);
    }
    // The day's cache list: one line per title, line breaks taken out, each
    // title once however often the category was opened.
    const std::string list = folder.program.read("V0002/info_cache/26121601.lst");
    // The carriage return and line feed in "Title 0" each became a space, which keeps the title on
    // one line of the list.
    EXPECT_EQ(list.substr(0, 30), "12160101.TXTTitle 0  X\n\n121601");
    size_t lines = 0;
    // "TXT" occurs once per line, in the file name, so counting it counts the entries. Three
    // openings with 40, 18 and 300 titles leave 256 lines, not 314.
    for (size_t at = list.find("TXT"); at != std::string::npos; at = list.find("TXT", at + 3))
        ++lines;
    EXPECT_EQ(lines, 256u);
    // Opened again with titles the list holds, the list is left as it is:
    // not written anew.
    const std::string listPath = (folder.program.path() / "V0002/info_cache/26121601.lst").string();
    struct stat before {}, after {};
    ASSERT_EQ(::stat(listPath.c_str(), &before), 0);
    view.SelectCategory(6);
    for (int first = 0; first < 40; first += 18)
        Reply(CNewsView::kRouteTitles, TitlesReply(40, first, std::min(18, 40 - first)));
    EXPECT_EQ(view.Titles()->topLevelItemCount(), 40);
    ASSERT_EQ(::stat(listPath.c_str(), &after), 0);
    // A list replaced through a new file would show another inode number even if its bytes were
    // the same, so this catches a rewrite that comparing the contents would miss.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(folder.program.read("V0002/info_cache/26121601.lst"), list);
    // Offline the list is read back and names the cached texts.
    Shell().online = false;
    // Moves to another category first, so that selecting 6 again loads the titles anew, this time
    // from the cache list.
    view.SelectCategory(0);
    view.SelectCategory(6);
    EXPECT_GE(view.Titles()->topLevelItemCount(), 40);
    EXPECT_EQ(view.TitleFiles()[1], "12160102.TXT");
}

TEST_F(NewsTransferTest, TextsComeInChunksAndEndSafely)
{
    // A chunk below 2048 bytes ends the transfer; after a full one the next is asked for unless
    // the total is passed. At 4096 of 4096 a third request still goes out, and the empty reply
    // ends it. At 4096 of 3000 it stops, and the file is cut to 3000 bytes.
    struct Case {
        const char* name;
        int32_t total;
        std::vector<std::pair<int, int>> chunks; // claimed, bytes in the body
        std::vector<uint32_t> offsets;           // chunk requests made
        size_t stored;
    } cases[] = {
        {"4096 bytes in three requests", 4096, {{2048, 2048}, {2048, 2048}, {0, 0}}, {0, 2048, 4096}, 4096},
        {"a short last chunk", 3000, {{2048, 2048}, {952, 952}}, {0, 2048}, 3000},
        {"a chunk longer than its body", 4096, {{2048, 100}}, {0}, 100},
        {"full chunks past the total", 3000, {{2048, 2048}, {2048, 2048}}, {0, 2048}, 3000},
        {"a head of 0", 0, {}, {}, 0},
        {"a head above 10 MB", 10485761, {}, {}, 0},
    };
    // Each case takes the next title, since the text stored by an earlier case would be found in
    // the cache. Title 0 is stored as 12160101.TXT.
    int title = 0;
    for (const Case& c : cases) {
        link.sent.clear();
        view.SelectCategory(6);
        Reply(CNewsView::kRouteTitles, TitlesReply(18, 0, 18));
        view.SelectTitle(title);
        ASSERT_EQ(link.U16(link.sent.size() - 1, 0), 710) << c.name;
        EXPECT_EQ(link.U16(link.sent.size() - 1, 4), title) << c.name;
        // Drops the title and head requests, so that what remains are the chunk requests whose
        // offsets are compared.
        link.sent.clear();
        Reply(CNewsView::kRouteHead, HeadReply(c.total));
        for (const auto& [claimed, bytes] : c.chunks)
            Reply(CNewsView::kRouteChunk, ChunkReply(claimed, bytes, 'a'));
        std::vector<uint32_t> offsets;
        for (size_t i = 0; i < link.sent.size(); ++i) {
            EXPECT_EQ(link.U16(i, 0), 706) << c.name;
            offsets.push_back(link.U32(i, 6));
        }
        EXPECT_EQ(offsets, c.offsets) << c.name;
        EXPECT_FALSE(view.Transferring()) << c.name;
        char name[48];
        std::snprintf(name, sizeof name, "V0002/info_cache/121601%02d.TXT", title + 1);
        if (c.stored)
            EXPECT_EQ(folder.program.read(name).size(), c.stored) << c.name;
        else
            EXPECT_FALSE(folder.program.exists(name)) << c.name;
        ++title;
    }
    // A text cached whole is shown without a transfer; a late reply of an
    // earlier choice is dropped.
    link.sent.clear();
    view.SelectTitle(0);
    const uint16_t old = view.RequestTag();
    Reply(CNewsView::kRouteHead, HeadReply(4096));
    // The head is still asked for, and that is the one request here. Its total of 4096 equals the
    // size stored by the first case, so no chunk follows.
    EXPECT_TRUE(link.sent.size() == 1);
    EXPECT_NE(Shown(view).find("aaaa"), std::string::npos);
    view.SelectTitle(1);
    const std::vector<uint8_t> late = HeadReply(5000);
    view.OnReply(old, CNewsView::kRouteHead, late.data(), int(late.size()));
    // The two requests are the heads of titles 0 and 1. Had the late total of 5000 been accepted,
    // a chunk request would have made it three.
    EXPECT_EQ(link.sent.size(), 2u);
}

} // namespace

namespace {

// A four-byte length followed by the data, the form of both the Merolin list and its files.
std::vector<uint8_t> FileReply(const std::string& data)
{
    std::vector<uint8_t> r(4 + data.size());
    const int32_t n = int32_t(data.size());
    std::memcpy(r.data(), &n, 4);
    std::memcpy(r.data() + 4, data.data(), data.size());
    return r;
}

TEST_F(NewsTransferTest, TheMerolinListAndItsEntries)
{
    link.sent.clear();
    view.SelectCategory(7);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(link.sent[0].data()) + 2, 0).size(), 0u);
    // A line holds a title and a file name parted by a bar, and further fields may follow. The
    // middle line has no bar and is left out, so two of the three lines become entries.
    Reply(CNewsView::kRouteMerolinList, FileReply("Weekly view|mv1.txt|x\r\n no fields \r\nMorning note|mn.txt\r\n"));
    ASSERT_EQ(view.Titles()->topLevelItemCount(), 2);
    EXPECT_EQ(plat::EncodeText(950, view.Titles()->topLevelItem(1)->text(0)), "Morning note");
    // Entry 0 is selected and asked for by its file name.
    ASSERT_EQ(link.sent.size(), 2u);
    const std::string asked(reinterpret_cast<const char*>(link.sent[1].data()), link.sent[1].size());
    EXPECT_NE(asked.find("mv1.txt"), std::string::npos);
    Reply(CNewsView::kRouteMerolinFile, FileReply("Markets look steady."));
    EXPECT_EQ(Shown(view), "Markets look steady.");
    view.SelectTitle(1);
    // The second file must arrive too, so that going back to entry 0 shows a text which is no
    // longer the latest one received.
    Reply(CNewsView::kRouteMerolinFile, FileReply("Note of the morning"));
    // Back to the first: shown from what came, nothing asked.
    const size_t before = link.sent.size();
    view.SelectTitle(0);
    EXPECT_EQ(link.sent.size(), before);
    EXPECT_EQ(Shown(view), "Markets look steady.");
    // Offline nothing is asked.
    Shell().online = false;
    link.sent.clear();
    view.SelectCategory(7);
    EXPECT_TRUE(link.sent.empty());
}

} // namespace
