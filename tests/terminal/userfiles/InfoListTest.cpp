// Company, branch and information-tree lists from qorinfo.ini, the
// function-tree rows, navigation selection, help, link templates and the
// adapter address.

#include "terminal/userfiles/InfoLists.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "tests/support/AnsweringNotice.h"
#include "tests/support/TempFolder.h"

#include "shared/Base64Codec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace {

// Gives each test its own folder and store, and catches what would be opened on the desktop in
// notice.opened.
class InfoListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.SetUserFolder(folder.winPath());
        CoreGlobals().programFolder = folder.winPath();
    }
    // Tests point these globals at their own local vectors, which are gone once the body ends.
    // Without the reset the next test would start with dangling pointers and old options.
    void TearDown() override
    {
        CoreGlobals().programFolder.clear();
        CoreGlobals().navInfoList = nullptr;
        UrlOptions() = UrlTemplateOptions{};
        InfoRows() = InfoTreeRows{};
    }
    qortest::TempFolder folder;
    CStockDataStore store;
    // Addresses and documents go to the desktop through the notice.
    qortest::AnsweringNotice notice;
    // Declared after notice so that it is destroyed first; the route must not outlive the object
    // it points to.
    plat::ScopedRoute<UserNotice> noticeRoute{&notice};
};

TEST_F(InfoListTest, CompanyAndBranchCounts)
{
    // The same count rules hold for companies and branches: 45 and 1000000000 are held to 30, -1
    // becomes 0, junk reads as 0, and a missing key (the nullptr row) counts as 1.
    const struct {
        const char* value;
        int count;
    } cases[] = {{"45", 30}, {"-1", 0}, {"1000000000", 30}, {"3", 3}, {nullptr, 1}, {"junk", 0}};
    for (const auto& c : cases) {
        std::string ini = "[company]\r\n";
        if (c.value)
            ini += std::string("company_num=") + c.value + "\r\n";
        // Keys count from 01 while the arrays count from 0, so companyid_01 lands in companies[0].
        // Company 2 has a group flag but no name, to show the placeholder.
        ini += "companyid_01=7\r\ncompanystr_01=" + std::string(40, 'c') + "\r\nismeta_02=1\r\n";
        ini += "[branch]\r\n";
        if (c.value)
            ini += std::string("branch_num=") + c.value + "\r\n";
        ini += "[Gn]\r\nExpandAllTree=0\r\n";
        folder.write("qorinfo.ini", ini);
        LoadCompanyBranchLists();
        const CompanyBranchLists& l = CompanyBranches();
        EXPECT_EQ(l.companyCount, c.count) << (c.value ? c.value : "missing");
        EXPECT_EQ(l.branchCount, c.count);
        EXPECT_EQ(l.expandAllTree, 0);
        // The checks read index 1, so they need at least two loaded entries.
        if (c.count >= 2) {
            EXPECT_EQ(l.companies[0].id, 7);
            // The 40-letter name is cut to 27.
            EXPECT_EQ(std::string(l.companies[0].name), std::string(27, 'c'));
            EXPECT_EQ(l.companies[1].isGroup, 1);
            EXPECT_STREQ(l.companies[1].name, "***");
            EXPECT_STREQ(l.branches[1].name, "***");
        }
    }
}

TEST_F(InfoListTest, TreeNodesByUserLevel)
{
    // The first argument of LoadInfoTree picks the section, so 2 reads infotree_2. Node 2 carries
    // nodeqx 2, which is compared with the level passed as the last argument.
    folder.write("qorinfo.ini",
                 "[infotree_2]\r\nnode_num=3\r\n"
                 "noderid_01=11\r\nnodestr_01=Open\r\nnodeurl_01=http://a/xxxxxx\r\nnodefile_01=a.txt\r\n"
                 "noderid_02=12\r\nnodestr_02=" + std::string(30, 'p') + "\r\nnodeqx_02=2\r\n"
                 "noderid_03=13\r\nnodeurl_03=" + std::string(300, 'u') + "\r\n"
                 "[infotree_3]\r\nnode_num=1000000000\r\n");
    InfoTreeRecord tree;
    LoadInfoTree(2, &tree, 2);
    ASSERT_EQ(tree.count, 3);
    EXPECT_EQ(tree.nodes[0].id, 11);
    EXPECT_STREQ(tree.nodes[0].caption, "Open");
    EXPECT_STREQ(tree.nodes[0].url, "http://a/xxxxxx");
    EXPECT_STREQ(tree.nodes[0].file, "a.txt");
    // Thirty letters come back as 17 and a star.
    EXPECT_EQ(std::string(tree.nodes[1].caption), std::string(17, 'p') + "*");
    EXPECT_STREQ(tree.nodes[2].caption, "***");
    EXPECT_EQ(std::strlen(tree.nodes[2].url), 197u);
    // Level 1 is below the 2 that node 2 asks for, so that node is left out and the count falls
    // from 3 to 2.
    LoadInfoTree(2, &tree, 1);
    ASSERT_EQ(tree.count, 2);
    EXPECT_EQ(tree.nodes[1].id, 13); // the later node moved up
    // The same record is filled again on purpose: the huge node_num is held to 100, and the
    // missing section 9 must then bring the count back to 0.
    LoadInfoTree(3, &tree, 0);
    EXPECT_EQ(tree.count, 100);
    LoadInfoTree(9, &tree, 0);
    EXPECT_EQ(tree.count, 0);
}

TEST_F(InfoListTest, FunctionTreeRowsAndNavigation)
{
    std::vector<std::string> rows(3, "fixed");
    InfoTreeRows& r = InfoRows();
    r.rows = &rows;
    // Rows from index 2 on are rebuilt, so the third "fixed" row disappears. Two menus, the
    // financial tree and the service entry follow, giving 4 as the result although rows then holds
    // 6.
    r.firstInfoRow = 2;
    // The 90-letter menu name is cut to 70.
    r.customMenus = {"Menu one", std::string(90, 'm')};
    r.financialTree = true;
    r.serviceInfoName = "x";
    EXPECT_EQ(FillInfoTreeEntries(), 4);
    EXPECT_EQ(rows, (std::vector<std::string>{"fixed", "fixed", "Menu one", std::string(70, 'm'), "财经资讯树", "服务资讯"}));

    std::vector<NavInfo> nav(3);
    nav[0].selected = 1;
    CoreGlobals().navInfoList = &nav;
    SelectNavInfoItem(2);
    EXPECT_EQ(IsNavInfoItemSelected(0), 0);
    EXPECT_EQ(IsNavInfoItemSelected(2), 1);
    // Index 7 is outside the three items: the old selection is cleared and no new one is made.
    SelectNavInfoItem(7);
    EXPECT_EQ(IsNavInfoItemSelected(2), 0);
    // Asking about an index outside the list gives 0 instead of reading past it.
    EXPECT_EQ(IsNavInfoItemSelected(-1), 0);
    EXPECT_EQ(IsNavInfoItemSelected(3), 0);
}

TEST_F(InfoListTest, HelpAndLinkTemplates)
{
    std::vector<std::string>& opened = notice.opened;
    OpenHelp();
    folder.write("connect.cfg", "[Other]\r\nHelpURL=help.example/qorw\r\n");
    OpenHelp();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].substr(opened[0].size() - 8), "qorw.chm");
    EXPECT_EQ(opened[1], "http://help.example/qorw");

    StockRecord r{};
    std::strcpy(r.code, "600000");
    // Each xxxxxx becomes the stock code, however often it occurs. The !! mark becomes sh for
    // market 1 and sz for market 0, but stays as it is for market 28.
    const struct {
        int market;
        const char* before;
        const char* after;
    } cases[] = {{1, "a/xxxxxx/b/xxxxxx?m=!!", "a/600000/b/600000?m=sh"},
                 {0, "!!xxxxxx!!", "sz600000sz"},
                 {28, "x=xxxxxx&m=!!", "x=600000&m=!!"}};
    for (const auto& c : cases) {
        r.market = static_cast<uint8_t>(c.market);
        std::string s = c.before;
        ExpandUrlTemplate(s, &r);
        EXPECT_EQ(s, c.after);
    }
    // Without a record there is no code to insert, so the placeholder stays.
    std::string none = "xxxxxx";
    ExpandUrlTemplate(none, nullptr);
    EXPECT_EQ(none, "xxxxxx");

    UrlOptions().partnerCode = true;
    std::string s = "p=qor_ombrixcode&q=qor_ombrixcode";
    ExpandUrlTemplate(s, nullptr);
    CBase64Codec codec;
    // The expected text is encoded here the same way and cut to 32 characters; both occurrences in
    // the link must receive it.
    std::string text = "000000000000|0001|" + UrlOptions().partnerNumber, encoded;
    codec.EncodeToString(std::vector<uint8_t>(text.begin(), text.end()), encoded);
    EXPECT_EQ(s, "p=" + encoded.substr(0, 32) + "&q=" + encoded.substr(0, 32));
}

TEST(AdapterAddress, FirstNonZeroAddress)
{
    using A = std::array<uint8_t, 6>;
    // An address counts as zero only if all six bytes are zero, so DEADBEEF0001 qualifies despite
    // its zero byte. The first one that qualifies wins, and with none the text is empty.
    const struct {
        std::vector<A> list;
        const char* text;
    } cases[] = {
        {{A{0, 0, 0, 0, 0, 0}, A{0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0xef}}, "001A2BC3D4EF"},
        {{A{0xde, 0xad, 0xbe, 0xef, 0, 1}, A{1, 2, 3, 4, 5, 6}}, "DEADBEEF0001"},
        {{A{0, 0, 0, 0, 0, 0}}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstAdapterAddressText(c.list), c.text);
    // Twelve hex digits and the terminator fill 13 bytes. Filling with x first makes a missing
    // terminator show up as length 13 below.
    char out[13];
    std::memset(out, 'x', sizeof out);
    GetMacAddressText(out);
    size_t n = strnlen(out, sizeof out);
    // An empty result is accepted because the machine running the test may have no usable adapter.
    ASSERT_TRUE(n == 0 || n == 12) << n;
    for (size_t i = 0; i < n; ++i)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(out[i])) && !std::islower(static_cast<unsigned char>(out[i])));
}

} // namespace
