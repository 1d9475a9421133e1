// The function trees built without a window: rows for the login facts and
// broker settings, against golden dumps and the rules that matter most.

#include "trading/shell/trees/FunctionTreeBuilder.h"

#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

using namespace trees;

namespace {

// The broker's list as a Pelwo.ini would give it (names in display form).
struct ListEntry {
    int fn;
    // The name as written in this source; SetList converts it with ConvertToBig5Text before the
    // builder sees it.
    const char* gbk;
};
// The order matters, because slots are handed out in list order. On the stock page 104 gets slot
// 5, 1108 slot 6, 1110 slot 7 and 1112 slot 8; 1114 uses none, so 1118 gets slot 9. Moving an
// entry changes the ids expected below and the golden dumps.
const ListEntry kFullList[] = {
    {104, "资金查询"},   {1108, "股份查询"},  {1110, "当日委托"}, {1112, "当日成交"},   {1114, "资金股份"},
    {1118, "历史成交"},  {122, "资金流水"},   {108, "修改资金密码"}, {204, "转股回售"}, {900, "银证转帐"},
    {902, "转帐查询"},   {904, "银行余额"},   {906, "修改银行密码"}, {908, "转帐流水"}, {4102, "合作配售"},
    {4106, "合作回购"},  {4110, "合作申购"},  {4100, "代理服务"}, {2104, "基金转换"},   {2106, "基金份额"},
    {2108, "基金委托"},  {2112, "基金成交"},  {2114, "分红设置"}, {2116, "基金代码"},   {2124, "基金公司"},
    {2126, "基金帐户"},  {2128, "基金历史"},  {2130, "定投设置"}, {2132, "定投取消"},   {2134, "定投品种"},
    {2136, "定投查询"},  {2138, "基金分红"},  {1502, "期货持仓"}, {1506, "合约查询"},   {1100, "撤单"},
    {5600, "外部功能"},  {3000, "买入"},      {1200, "新股配号"}};
// Functions the dictionary lacks.
const std::set<int> kUnsupported = {906, 1200};

// Fills the settings as if the list had been read from a file. n is not checked, so it must not
// exceed the number of entries BrokerSettings can hold.
void SetList(BrokerSettings& b, const ListEntry* list, int n)
{
    b.wtgnCount = n;
    for (int i = 0; i < n; ++i) {
        b.wtgnId[i] = list[i].fn;
        // strncpy adds no terminator when a name fills all 29 bytes, so the field is cleared
        // first.
        std::memset(b.wtgnName[i], 0, sizeof b.wtgnName[i]);
        std::strncpy(b.wtgnName[i], ConvertToBig5Text(list[i].gbk), 29);
    }
}

// An account kind with the login flags the builder sees and the pages to dump for it.
struct Account {
    const char* name;
    bool futures, fundOnly, fundBank;
    // Must not be empty: Dump takes the first entry as the current page.
    std::vector<int> pages;
};
const Account kAccounts[] = {
    {"stock", false, false, false, {kStockPage}},
    {"stock-fund-etf", false, false, true, {kStockPage, kFundPage, kEtfPage}},
    {"fund", false, true, true, {kFundPage}},
    {"futures", true, false, false, {kFuturesPage, kEtfPage}},
};

struct Switches {
    const char* name;
    // A plain function pointer, so the lambdas below may not capture anything. They change the
    // settings and the inputs in place.
    void (*apply)(BrokerSettings&, TreeInputs&);
};
const Switches kSwitches[] = {
    {"plain", [](BrokerSettings&, TreeInputs&) {}},
    {"hxstyle", [](BrokerSettings& b, TreeInputs&) {
         b.HXSTYLE = 1; b.YYYW = 1; b.QZJY = 1; b.QZAPPLYCANCEL = 1; b.LOF = 1;
     }},
    {"yyyw-lof-mock", [](BrokerSettings& b, TreeInputs&) {
         b.YYYW = 1; b.LOF = 1; b.MOCK = 1; b.QZJY = 1; b.fqzq = 1; b.WLTP = 1;
     }},
    {"services", [](BrokerSettings& b, TreeInputs& in) {
         in.wtFace = 3; in.treeQuit = 1; in.saveWtInfo = 1; b.CLIENTINFO = 1; b.SPECTRADE = 1; b.CallCenter = 1;
         b.Invest = 1; b.WLTP = 1; b.SIGNAGREEMENT = 1; b.KFSJJKH = 1; b.KFSJJZC = 1; b.KFSJJXGZL = 1;
         b.KFSJJYYRG = 1; b.HZHG = 1; b.HZSG = 1; b.CANSELTYPE = 1; in.account = "Y0012345";
     }},
};

// Inputs for an ordinary account. They keep the address of b, so b must outlive them. A later
// change to b also shows in the next build, and several tests rely on that.
TreeInputs BaseInputs(BrokerSettings& b)
{
    TreeInputs in;
    in.broker = &b;
    in.supported = [](int fn) { return !kUnsupported.count(fn); };
    in.account = "10012345";
    return in;
}

// Gives the trees of all pages of one account kind as a single text.
std::string Dump(const Account& a, int brokerId, const Switches& s)
{
    BrokerSettings b;
    b.QSUID = brokerId;
    SetList(b, kFullList, int(std::size(kFullList)));
    TreeInputs in = BaseInputs(b);
    in.futuresAccount = a.futures;
    in.fundOnlyAccount = a.fundOnly;
    in.fundBankFlag = a.fundBank;
    // Applied after the account flags and the base inputs, so a switch set can override them, as
    // "services" does with the account number.
    s.apply(b, in);
    in.customGroups = {{"\xA6\xDB\xA9\x77\xB8\x73", {"\xA4\x40", "\xA4\x47"}}}; // 自定組: 一, 二 (Big5)
    in.modules = {{0, "Stock module", {"Page A", "Page B"}}, {3, "Fund module", {"Page C"}}};
    std::string out;
    for (int page : a.pages) {
        // Stays on the account's first page for the whole loop, so the further pages are built as
        // pages that are not the current one.
        in.currentPageId = a.pages.front();
        char head[32];
        std::snprintf(head, sizeof head, "== page %d\n", page);
        out += head;
        out += DumpTreeRows(BuildFunctionTreeRows(page, in).rows);
    }
    return out;
}

// A file that cannot be opened gives an empty string, so a missing golden file shows up as a
// failed comparison. Binary mode keeps the line ends as they are on disk.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Returns the first row with this id, or null. The pointer leads into rows, so the caller must
// keep that vector alive and not pass a temporary.
const TreeRow* Find(const std::vector<TreeRow>& rows, int id)
{
    for (const TreeRow& r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

} // namespace

// Every account kind, the broker ids that change single steps and the
// switches of the trees, against dumps checked once by hand against the
// tables; QOR_UPDATE_GOLDEN=1 writes them anew.
TEST(TreeBuilder, GoldenDumps)
{
    const auto dir = qortest::SourceDir() / "tests/fixtures/trees";
    // Only the presence of the variable counts, so even QOR_UPDATE_GOLDEN=0 writes the files.
    // Nothing is compared in that mode.
    const bool update = std::getenv("QOR_UPDATE_GOLDEN") != nullptr;
    for (const Account& a : kAccounts)
        for (int broker : {0, 4, 7, 14})
            for (const Switches& s : kSwitches) {
                const std::string got = Dump(a, broker, s);
                // Four account kinds, four broker ids and four switch sets give 64 files, named
                // like "stock-q0-plain.txt".
                const std::string name = std::string(a.name) + "-q" + std::to_string(broker) + "-" + s.name + ".txt";
                if (update) {
                    std::filesystem::create_directories(dir);
                    std::ofstream(dir / name, std::ios::binary) << got;
                    continue;
                }
                EXPECT_EQ(ReadFile(dir / name), got) << name;
            }
}

// Checks the row ids, which hold the function in the upper 16 bits and the slot in the lower ones,
// and the start function chosen for each page. For example, (3010 << 16) | 2 is 197263362.
TEST(TreeBuilder, SlotCountersAndStartIndexes)
{
    BrokerSettings b;
    SetList(b, kFullList, int(std::size(kFullList)));
    TreeInputs in = BaseInputs(b);

    const auto stock = BuildFunctionTreeRows(kStockPage, in);
    EXPECT_EQ(stock.qdjm, 3010); // unset QDJM on the current page names "资金股份"
    ASSERT_TRUE(Find(stock.rows, (3010 << 16) | 2));
    EXPECT_EQ(Find(stock.rows, (3010 << 16) | 2)->startIndex, 0);
    // The first listed query takes slot 5: 104 is the first supported one.
    ASSERT_TRUE(Find(stock.rows, (104 << 16) | 5));
    EXPECT_TRUE(Find(stock.rows, (1108 << 16) | 6)->roles & kRoleQuery);
    for (const TreeRow& r : stock.rows)
        EXPECT_NE(r.id >> 16, 1114) << "1114 is not listed again beside 资金股份";
    EXPECT_TRUE(Find(stock.rows, (1118 << 16) | 9));
    // The bank children continue the counter; 900 keeps slots 0 and 1.
    EXPECT_TRUE(Find(stock.rows, 900 << 16));
    EXPECT_TRUE(Find(stock.rows, (900 << 16) | 1));

    in.currentPageId = kFundPage;
    const auto fund = BuildFunctionTreeRows(kFundPage, in);
    EXPECT_EQ(fund.qdjm, 2106);
    // startIndex depends on the page: 0 for the stock start item, 1 here and 2 for the futures one
    // in the next test.
    EXPECT_EQ(Find(fund.rows, (2106 << 16) | 51)->startIndex, 1);
    EXPECT_TRUE(Find(fund.rows, (2108 << 16) | 52)); // collected queries from 52, in list order
    EXPECT_TRUE(Find(fund.rows, (2112 << 16) | 53));
    EXPECT_TRUE(Find(fund.rows, (2108 << 16) | 50)); // 撤单
    EXPECT_TRUE(Find(fund.rows, (2116 << 16) | 56)); // 基金代码 after the four collected queries
    const TreeRow* periodic = Find(fund.rows, (2134 << 16) | 60);
    ASSERT_TRUE(periodic);
    EXPECT_EQ(periodic->recordText, "申购品种");

    in.currentPageId = kFuturesPage;
    const auto futures = BuildFunctionTreeRows(kFuturesPage, in);
    EXPECT_EQ(futures.qdjm, 1502);
    // 104 has slot 4 here but slot 5 on the stock page, so an id is only meaningful together with
    // its page.
    EXPECT_TRUE(Find(futures.rows, (104 << 16) | 4));
    EXPECT_TRUE(Find(futures.rows, (1108 << 16) | 5));
    const auto etf = BuildFunctionTreeRows(kEtfPage, in);
    // The same function is listed twice; only the slots 100 and 101 keep the two ids apart.
    EXPECT_TRUE(Find(etf.rows, (3004 << 16) | 100));
    EXPECT_TRUE(Find(etf.rows, (3004 << 16) | 101));

    // QDJM already set: no tree changes it.
    in.qdjm = 1110;
    in.currentPageId = kStockPage;
    EXPECT_EQ(BuildFunctionTreeRows(kStockPage, in).qdjm, 1110);
}

// With 1502 at the head of the list the futures slots can be followed directly: 1502 gets 4, 1506
// gets 5 and 1108 gets 6.
TEST(TreeBuilder, FuturesStartFunctionIsThePositionQuery)
{
    BrokerSettings b;
    const ListEntry list[] = {{1502, "期货持仓"}, {1506, "合约查询"}, {1108, "股份"}};
    SetList(b, list, 3);
    TreeInputs in = BaseInputs(b);
    in.currentPageId = kFuturesPage;
    const auto futures = BuildFunctionTreeRows(kFuturesPage, in);
    EXPECT_EQ(futures.qdjm, 1502);
    EXPECT_EQ(Find(futures.rows, (1502 << 16) | 4)->startIndex, 2);
    EXPECT_TRUE(Find(futures.rows, (1506 << 16) | 5));
    EXPECT_TRUE(Find(futures.rows, (1108 << 16) | 6)->roles & kRoleQuery);
}

TEST(TreeBuilder, TakeoverOfferMovesF11AndForcedStartItems)
{
    BrokerSettings b;
    // The first five entries do not contain 1100, so the cancel row expected below is added by the
    // builder and not taken from the list.
    SetList(b, kFullList, 5);
    TreeInputs in = BaseInputs(b);
    // Builds the tree anew on each call and captures by reference, so it sees the switches set
    // between the calls. It returns 0 when no row has the cancel role.
    auto cancelId = [&] {
        for (const TreeRow& r : BuildFunctionTreeRows(kStockPage, in).rows)
            if (r.roles & kRoleCancel)
                return r.id;
        return 0;
    };
    EXPECT_EQ(cancelId(), (1100 << 16) | 3);
    b.YYYW = 1;
    EXPECT_EQ(cancelId(), 3076);
    b.HXSTYLE = 1; // the offer items move into "其他交易", F11 with them
    EXPECT_EQ(cancelId(), 3076);

    // Returns the id of the row marked as forced start, or 0 if there is none, and also checks
    // that no more than one row is marked.
    auto forced = [&] {
        int id = 0, count = 0;
        for (const TreeRow& r : BuildFunctionTreeRows(kStockPage, in).rows)
            if (r.roles & kRoleForcedStart) {
                id = r.id;
                ++count;
            }
        EXPECT_LE(count, 1);
        return id;
    };
    EXPECT_EQ(forced(), 0);
    in.weakPassword = true;
    EXPECT_EQ(forced(), 3005);
    in.securityUpgrade = true; // no 安全管理 without the relay link
    EXPECT_EQ(forced(), 3005);
    in.wtFace = 3;
    EXPECT_EQ(forced(), 3007); // the later assignment wins
    // With the security item hidden the choice falls back to 3005, because weakPassword is still
    // set.
    in.securityHidden = true;
    EXPECT_EQ(forced(), 3005);
}

TEST(TreeBuilder, CustomGroupsAreCappedAtTenAndNine)
{
    qortest::TempFolder dir;
    // Both counts ask for 12 and go over the limits. Only the first group gets a sub-item count.
    std::string ini = "[PAGEFUNC]\r\nFUNCNUM=12\r\nFUNC1SUBNUM=12\r\n";
    for (int g = 1; g <= 12; ++g) {
        ini += "FUNC" + std::to_string(g) + "=G" + std::to_string(g) + std::string(50, 'x') + "\r\n";
        for (int j = 1; j <= 12; ++j)
            ini += "FUNC" + std::to_string(g) + "_" + std::to_string(j) + "=S" + std::to_string(j) + ";tail\r\n";
    }
    dir.write("Pelwo.ini", ini);
    const std::string path = dir.winPath() + "Pelwo.ini";
    const auto groups = ReadPageFuncGroups(path.c_str());
    ASSERT_EQ(groups.size(), 10u);
    EXPECT_EQ(groups[0].subs.size(), 9u);
    EXPECT_EQ(groups[1].subs.size(), 0u); // FUNC2SUBNUM missing
    // The title in the file has 52 characters, "G1" and 50 times 'x', and is cut to 39.
    EXPECT_EQ(groups[0].title.size(), 39u);
    // The file has "S1;tail"; the text from the semicolon on is dropped.
    EXPECT_EQ(groups[0].subs[0], "S1");

    BrokerSettings b;
    TreeInputs in = BaseInputs(b);
    in.customGroups = groups;
    const auto rows = BuildFunctionTreeRows(kStockPage, in).rows;
    // Group ids go up in tens from 3600 and sub-items add 1 to 9, so nine is the most that fits
    // before the next group. 3611 is absent because the second group has no sub-items; 3690 is the
    // tenth group, and 3700 would be an eleventh.
    for (int j = 1; j <= 9; ++j)
        EXPECT_TRUE(Find(rows, 3600 + j)) << j;
    EXPECT_FALSE(Find(rows, 3610 + 1));
    EXPECT_TRUE(Find(rows, 3690));
    EXPECT_FALSE(Find(rows, 3700));

    // A negative count gives no groups.
    dir.write("Pelwo.ini", "[PAGEFUNC]\r\nFUNCNUM=-1\r\n");
    EXPECT_TRUE(ReadPageFuncGroups(path.c_str()).empty());
}

// A long list with long names from the settings file: the trees take the
// 50 entries the settings hold, names cut at 29 bytes.
TEST(TreeBuilder, LongBrokerListsFromTheSettingsFile)
{
    qortest::TempFolder dir;
    std::string ini = "[TOTAL]\r\nWTGN=60\r\n";
    for (int i = 1; i <= 60; ++i) {
        char line[128];
        // The ids run from 1002 to 1120, and the 50th is 1000 + 2 * 50 = 1100. The last entry kept
        // is therefore the cancel function, which explains the 49 in the count below.
        std::snprintf(line, sizeof line, "WTGN_%02d=%d,%s,0\r\n", i, 1000 + 2 * i, std::string(40, 'N').c_str());
        ini += line;
    }
    dir.write("Pelwo.ini", ini);
    const std::string path = dir.winPath() + "Pelwo.ini";
    // ApplyBrokerSettings fills the global settings. The result is copied out and the old state
    // put back before the first check, so a failing ASSERT cannot leave the long list behind for
    // other tests.
    BrokerSettings saved = g_brokerSettings;
    ApplyBrokerSettings(path.c_str(), (dir.winPath() + "newmodem.ini").c_str());
    BrokerSettings b = g_brokerSettings;
    g_brokerSettings = saved;
    ASSERT_EQ(b.wtgnCount, 50);
    TreeInputs in = BaseInputs(b);
    const auto rows = BuildFunctionTreeRows(kStockPage, in).rows;
    int queries = 0;
    for (const TreeRow& r : rows)
        if (r.id >= 65536) {
            ++queries;
            EXPECT_LE(r.text.size(), 29u);
        }
    // The cancel item, 资金股份 and the 49 listed functions but 1100.
    EXPECT_EQ(queries, 51);
}

// Compares the registered flag of each stock page row with IsUnregisteredGroupId. The two switches
// and the custom group are there to bring more kinds of groups into the tree.
TEST(TreeBuilder, RegistrationFollowsTheGroupIds)
{
    BrokerSettings b;
    b.YYYW = 1;
    b.QZJY = 1;
    SetList(b, kFullList, int(std::size(kFullList)));
    TreeInputs in = BaseInputs(b);
    in.customGroups = {{"G", {"a"}}};
    for (const TreeRow& r : BuildFunctionTreeRows(kStockPage, in).rows)
        EXPECT_EQ(r.registered, !IsUnregisteredGroupId(r.id)) << r.id;
    // These ids are checked directly, whether or not the tree above contains them: 2000 counts as
    // an unregistered group, while its neighbours 2002 and 2006 do not.
    EXPECT_TRUE(IsUnregisteredGroupId(2000));
    EXPECT_FALSE(IsUnregisteredGroupId(2002));
    EXPECT_FALSE(IsUnregisteredGroupId(2006));
    EXPECT_TRUE(IsUnregisteredGroupId(3071));
    EXPECT_TRUE(IsUnregisteredGroupId(3074));
    EXPECT_FALSE(IsUnregisteredGroupId(3600));
}
