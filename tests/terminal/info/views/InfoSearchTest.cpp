/*
 * Tests the keyword search over news and fundamentals texts, from the typed words to the result
 * dialog. The fixture points the category table and the RemoteSZ and RemoteSH sources at its own
 * folder, and a replacement runner answers the keyword dialog. A search writes a results file, and
 * ReadSearchResults and CInfoSearchResultDlg read that file back, so the file is the link between
 * the two halves. The tables, keyword lists and remembered rows are global, so a change made by
 * one test lasts until something resets it.
 */
#include "tests/terminal/info/views/ViewsTestSupport.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/info/views/InfoSearch.h"
#include "terminal/lists/SearchDialogs.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QLabel>
#include <QTreeWidget>

#include <cstring>
#include <filesystem>
#include <random>

namespace {

class InfoSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().newsKeywordLists = NewsKeywordLists{};
        NewsCategoryTable& t = NewsCategories();
        t = NewsCategoryTable{};
        const std::string root = folder.program.winPath();
        // One search has to cross several path forms: a folder ending in a backslash, a single
        // file and a file name with a date pattern. The urgent notices lie in the user folder
        // instead of under the program's news folder.
        t.entries = {{"Exchange", 118, 0, root + "news\\sz\\"},
                     {"Company", 117, 0, root + "news\\one.txt"},
                     {"Daily", 125, 0, root + "news\\daily\\YYYYMMDD.txt"},
                     {"紧急通告", 130, 0, folder.user("tmp\\urgent.dat")},
                     {"Server", 124, 0, "1216"}};
        // The first four entries count as local. "Server" at index 4 comes after them, and its
        // path is the month and day 1216, not a file.
        t.localCount = 4;
        ProgramSettings().jbzl = JbzlSources{};
        ProgramSettings().jbzl.count = 1;
        ProgramSettings().jbzl.names[0] = "基本资料1";
        ProgramSettings().jbzl.szFolder[0] = root + "RemoteSZ\\";
        ProgramSettings().jbzl.shFolder[0] = root + "RemoteSH\\";
    }
    void TearDown() override
    {
        // The table's paths point into this test's folder, so they are dropped with it.
        NewsCategories() = NewsCategoryTable{};
        AppGlobals().newsKeywordLists = NewsKeywordLists{};
    }
    // Runs the search command with the dialog answered by text and range.
    int Search(SearchMode mode, const char* text, int range, bool* open)
    {
        // The keyword dialog as the user fills it.
        struct Typed final : KeywordDialogRunner {
            const char* text;
            int range;
            int RunKeywords(CInfoSearchDlg& dlg) override
            {
                // The dialog itself is not shown, so the runner fills its fields and answers IDOK.
                // For "rates + banks" the split leaves two terms, "rates" and "banks", and a
                // termCount of 2.
                dlg.searchText = text;
                dlg.termCount = CInfoSearchDlg::SplitTerms(text, dlg.terms, CInfoSearchDlg::kMaxTerms);
                dlg.rangeChoice = range;
                return IDOK;
            }
        } typed;
        typed.text = text;
        typed.range = range;
        // The route points at the local runner, so it must be declared after it: locals are
        // destroyed in reverse order, and the route ends while the runner still exists.
        plat::ScopedRoute<KeywordDialogRunner> route(&typed);
        return RunInfoSearch(mode, nullptr, open);
    }
    // Reads the finds back from the results file and joins category and path, as in
    // "0:...1216a.txt", so one comparison covers order, category and path.
    std::vector<std::string> NewsPaths()
    {
        SearchResults r;
        EXPECT_TRUE(ReadSearchResults(SearchMode::News, &r, NewsCategories().localCount, 1));
        std::vector<std::string> out;
        for (const NewsFindRecord& n : r.news)
            out.push_back(std::to_string(n.category) + ":" + n.path);
        return out;
    }
    ViewsFolder folder;
};

TEST_F(InfoSearchTest, TwoWordsFindExactlyTheFilesWithBoth)
{
    const std::string root = folder.program.winPath();
    folder.program.write("news/sz/1216a.txt", "rates rise; banks gain");
    folder.program.write("news/sz/1216b.txt", "rates fall");
    folder.program.write("news/sz/.hidden", "rates banks");
    folder.program.write("news/sz/empty.txt", "");
    folder.program.write("news/sz/sub/deep.txt", "rates banks");
    folder.program.write("news/one.txt", "banks and rates");
    folder.program.write("news/daily/20261216.txt", "banks only");
    folder.program.write("news/daily/20261215.txt", "old rates, old banks");
    folder.writeUser("tmp/urgent.dat", "rates banks");
    folder.writeUser("info_cache/12160101.TXT", "server: rates banks");
    folder.writeUser("info_cache/12150101.TXT", "yesterday rates banks");
    bool open = false;
    // The data date picks the server texts to scan: 12160101.TXT belongs to 1216 and is found,
    // while 12150101.TXT holds both words but belongs to the day before.
    TableState().dataDate = 20261216;
    // Each miss has its own reason: 1216b.txt and the daily file of 1216 hold one word, the hidden
    // file and the subfolder are not scanned, and the urgent notices are not searched. The daily
    // file of 1215 counts, so range 1 reaches past days.
    ASSERT_EQ(Search(SearchMode::News, "rates + banks", 1, &open), 4);
    TableState().dataDate = 0;
    EXPECT_TRUE(open);
    // A news search leaves its words in the second list and does not touch the first.
    EXPECT_EQ(AppGlobals().newsKeywordLists.second[0], "rates");
    EXPECT_EQ(AppGlobals().newsKeywordLists.second[1], "banks");
    EXPECT_TRUE(AppGlobals().newsKeywordLists.first[0].empty());
    EXPECT_EQ(NewsPaths(), (std::vector<std::string>{"0:" + root + "news\\sz\\1216a.txt",
                                                      "1:" + root + "news\\one.txt",
                                                      "2:" + root + "news\\daily\\20261215.txt",
                                                      "-1:" + folder.user("info_cache\\12160101.TXT")}));
    EXPECT_EQ(RememberedResultRow(SearchMode::News), -1);
    EXPECT_FALSE(SearchScanRunning());

    // The current text only: the old results go, the command lists nothing.
    ASSERT_EQ(Search(SearchMode::News, "rates", 0, &open), 0);
    EXPECT_FALSE(open);
    // With no finds the results file is absent, not a bare header, and the dialog still opens with
    // an empty list and the "no results" heading.
    EXPECT_FALSE(folder.program.exists("V0002/tmp/newsfind.dat"));
    CInfoSearchResultDlg dlg(SearchMode::News);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
    EXPECT_EQ(dlg.Heading()->text().toStdString(), plat::DecodeText(950, ConvertText("无检索结果")).toStdString());
}

TEST_F(InfoSearchTest, TheFiveHundredAndFirstIsWrittenNotListedAndACancelKeepsTheFinds)
{
    for (int i = 0; i < 501; ++i)
        folder.program.write("RemoteSZ/" + std::to_string(600000 + i) + ".txt", "profit warning");
    // Holds "profit" but not "warning", so it must not raise the count above 501.
    folder.program.write("RemoteSH/600999.txt", "profit");
    bool open = false;
    ASSERT_EQ(Search(SearchMode::Fundamentals, "warning", 1, &open), 501);
    // The file is a 255-byte header and one 257-byte record per find. All 501 records are on disk;
    // the limit of 500 applies to the dialog's list.
    EXPECT_EQ(folder.program.read("V0002/tmp/txtfind.dat").size(), 255u + 501u * 257u);
    // Set after the search and before the dialog is initialised, because OnInitDialog makes the
    // remembered row current. OnOK later replaces the 7 with the chosen row 3.
    RememberedResultRow(SearchMode::Fundamentals) = 7;
    CInfoSearchResultDlg dlg(SearchMode::Fundamentals);
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 500);
    EXPECT_EQ(dlg.List()->indexOfTopLevelItem(dlg.List()->currentItem()), 7);
    EXPECT_TRUE(dlg.Heading()->text().startsWith(QStringLiteral("\"warning\" ")));
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(3));
    dlg.OnOK();
    EXPECT_EQ(dlg.chosen, 3);
    EXPECT_EQ(RememberedResultRow(SearchMode::Fundamentals), 3);
    const std::string code = ResultSecurityCode(dlg.Results().texts[3].path);
    EXPECT_EQ(code.size(), 6u);
    ShootWindow(dlg, "search_results");

    // Cancelled after ten files: the ten tested stay.
    int calls = 0;
    // The callback is asked before a file is tested. Calls 1 to 10 return true and the 11th
    // returns false, so the 11th file is not read and ten finds remain.
    const int found = ScanFundamentalTexts("warning", [&](const std::string&, const std::string&, int) {
        return ++calls <= 10;
    });
    EXPECT_EQ(found, 10);
    SearchResults r;
    ASSERT_TRUE(ReadSearchResults(SearchMode::Fundamentals, &r, 0, 1));
    EXPECT_EQ(r.texts.size(), 10u);
}

// The results file holds the new header alone from the scan's start (the
// old results are gone), the records at the end; where it cannot be
// created, the scan does not start.
TEST_F(InfoSearchTest, TheHeaderStandsFromTheStartAndAFileThatCannotBeMadeStopsTheScan)
{
    folder.program.write("RemoteSZ/600000.txt", "profit warning");
    folder.program.write("RemoteSZ/600001.txt", "profit");
    // A stale file with 40 records. If the scan left it in place until the end, the callback would
    // see 10535 bytes instead of 255.
    folder.writeUser("tmp/txtfind.dat", std::string(255 + 40 * 257, 'x'));
    // The scan is called directly here, without the command that fills the keyword lists, so the
    // test sets the fundamentals word itself.
    AppGlobals().newsKeywordLists.first[0] = "warning";
    std::vector<size_t> sizes;
    const int found = ScanFundamentalTexts("warning", [&](const std::string&, const std::string&, int) {
        const std::string now = folder.program.read("V0002/tmp/txtfind.dat");
        sizes.push_back(now.size());
        // The C string stops at the first zero byte, which compares the search text without the
        // header's padding.
        EXPECT_EQ(std::string(now.c_str()), "warning");
        return true;
    });
    EXPECT_EQ(found, 1);
    EXPECT_EQ(sizes, (std::vector<size_t>{255u, 255u}));
    EXPECT_EQ(folder.program.read("V0002/tmp/txtfind.dat").size(), 255u + 257u);

    std::filesystem::remove_all(folder.program.path() / "V0002" / "tmp");
    // A plain file named tmp blocks the folder, so the results file cannot be created. The scans
    // answer -1, which callers can tell from 0 finds, and the callback is not asked once.
    folder.writeUser("tmp", "a file where the folder belongs");
    int asked = 0;
    const auto count = [&](const std::string&, const std::string&, int) { return ++asked > 0; };
    EXPECT_EQ(ScanFundamentalTexts("warning", count), -1);
    EXPECT_EQ(ScanNewsTexts(NewsCategories(), 1216, "warning", count), -1);
    EXPECT_EQ(asked, 0);
}

TEST_F(InfoSearchTest, ResultsFilesReadBoundedAndNormalised)
{
    struct Rec {
        int8_t category;
        const char* path;
    };
    // Pads the header to 255 bytes, appends one raw record per entry and then drops the last cut
    // bytes, to imitate a file that ends inside a record.
    auto write = [&](const std::string& header, std::vector<Rec> recs, size_t cut = 0) {
        std::string data = header;
        data.resize(255, '\0');
        for (const Rec& r : recs) {
            NewsFindRecord n{};
            n.category = r.category;
            std::memset(n.path, 'x', sizeof n.path); // no terminator of its own
            std::memcpy(n.path, r.path, std::strlen(r.path));
            data.append(reinterpret_cast<const char*>(&n), sizeof n);
        }
        data.resize(data.size() - cut);
        folder.writeUser("tmp/newsfind.dat", data);
    };
    SearchResults r;
    write("short", {});
    // Five bytes are less than the 255-byte header, so reading must fail.
    folder.writeUser("tmp/newsfind.dat", "short");
    EXPECT_FALSE(ReadSearchResults(SearchMode::News, &r, 4, 1));
    // Four records make 1283 bytes, and the cut leaves 1273; the 1018 after the header hold three
    // whole records. Category -3 is brought to 0, 2 stays, and 4, the first index past the four
    // local categories, becomes -1.
    write("a+b", {{-3, "p1"}, {2, "p2"}, {4, "p3"}, {90, "p4"}}, 10);
    ASSERT_TRUE(ReadSearchResults(SearchMode::News, &r, 4, 1));
    EXPECT_EQ(r.searchText, "a+b");
    ASSERT_EQ(r.news.size(), 3u); // the cut fourth is not read
    EXPECT_EQ(r.news[0].category, 0);
    EXPECT_EQ(r.news[1].category, 2);
    EXPECT_EQ(r.news[2].category, -1); // the local cache
    // The path was filled with "x" to its last byte, so the reader must set the terminator itself;
    // otherwise strlen would run past the field.
    EXPECT_EQ(std::strlen(r.news[0].path), 255u);
    CInfoSearchResultDlg dlg(SearchMode::News);
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 3);
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(0).toStdString(), "Exchange");
    EXPECT_EQ(dlg.List()->topLevelItem(2)->text(0), plat::DecodeText(950, ConvertText("本地缓存")));

    // The fixed seed repeats the same 300 files on each run. Sizes go from 0 to 1999 bytes, from
    // less than a header up to six whole records, and a path that is read must end inside its
    // field.
    std::mt19937 rng(461);
    for (int round = 0; round < 300; ++round) {
        std::string data(rng() % 2000, '\0');
        for (char& c : data)
            c = char(rng() % 256);
        folder.writeUser("tmp/newsfind.dat", data);
        SearchResults any;
        if (ReadSearchResults(SearchMode::News, &any, 4, 1)) {
            for (const NewsFindRecord& n : any.news)
                EXPECT_LT(std::strlen(n.path), sizeof n.path);
        }
    }
}

TEST_F(InfoSearchTest, TheCategoryTableFromTheSettingsAndTheServer)
{
    ProgramFolderSettings& p = ProgramSettings();
    p.infoMenu = {};
    p.infoMenu[0] = XxmMenuEntry{"Local", 118, 0, "C:\\news\\"};
    p.infoMenu[1] = XxmMenuEntry{"紧急通告", 130, 0, folder.user("tmp\\urgent.dat")};
    p.infoMenuCount = 2;
    InfoMenuList().clear();
    // Two local entries and 25 from the server would make 27, but the table stops at 20, so 18
    // server entries are taken.
    for (int i = 0; i < 25; ++i)
        InfoMenuList().push_back(InfoMenuEntry{i == 0 ? 117 : 5, "S" + std::to_string(i), ""});
    BuildNewsCategories(20261216);
    const NewsCategoryTable& t = NewsCategories();
    EXPECT_EQ(t.localCount, 2);
    ASSERT_EQ(t.Total(), 20);
    // Server entries follow the local ones. Kind 117 is kept, while kind 5 becomes 124 and takes
    // the month and day of 20261216 as its path.
    EXPECT_EQ(t.entries[2].kind, 117);
    EXPECT_EQ(t.entries[3].kind, 124);
    EXPECT_EQ(t.entries[3].path, "1216");
    // TearDown does not reset these two, so the test empties them itself.
    InfoMenuList().clear();
    p.infoMenuCount = 0;
}

} // namespace
