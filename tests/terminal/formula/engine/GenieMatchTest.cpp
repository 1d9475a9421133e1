// The keyboard genie's security candidates and their order.

#include "terminal/formula/engine/GenieMatch.h"
#include "terminal/view/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks which candidate numbers the matchers return for a typed text, in what order, and how the
// maximum and the table's capacity cut the list. Rec and Row build zeroed entries; Candidates and
// GenieWorld::Match run a matcher over them and hand back the filled part of the output. A later
// test matches over a generated stock folder loaded through CStockDataStore, and the last one
// compares the matchers with PlainSecurities and PlainExtended, reference versions written out
// here. The store test flips the shared TableState().extMarketOn, so the order of its steps
// matters.
StockRecord Rec(const char* code, const char* spell, const char* name = "")
{
    StockRecord r;
    // strncpy writes no terminator when the source fills its limit. Copying at most size - 1 bytes
    // into a zeroed field keeps the last byte zero, so these strings end inside their fields.
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.code, code, sizeof r.code - 1);
    std::strncpy(r.spell, spell, sizeof r.spell - 1);
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

// Runs the matcher with one slot more than the capacity it is told. The -7 in that slot is no
// candidate number, so a write past cap shows up, and the result is cut to the returned count.
std::vector<int32_t> Candidates(const std::vector<StockRecord>& recs, const char* text, int max = 100, int cap = 100)
{
    std::vector<int32_t> out(cap + 1, -7);
    const int n = MatchGenieSecurities(text, recs.data(), int(recs.size()), max, out.data(), cap);
    EXPECT_EQ(out[cap], -7); // nothing past the table
    out.resize(n);
    return out;
}

TEST(GenieMatch, OrderingsOfTheTypedText)
{
    // The position in this list is the candidate number expected below, so a new record belongs at
    // the end. Inserting one earlier shifts the numbers in the cases.
    const std::vector<StockRecord> recs = {
        Rec("000600", "JTGF"),   // 0
        Rec("600000", "PFYH"),   // 1
        Rec("600600", "QDPJ"),   // 2
        Rec("006000", "CSHY"),   // 3
        Rec("001234", "STAB"),   // 4
        Rec("601234", "*STCD"),  // 5
        Rec("000002", "NKA"),    // 6
        Rec("600036", "ZSYH"),   // 7
        Rec("300001", "XDKJ"),   // 8
        Rec("300002", "HTZQ"),   // 9
    };
    struct Case {
        const char* text;
        std::vector<int32_t> want;
    };
    // A spell is compared from its first letter, which is why "KA" finds nothing although "NKA"
    // holds it, while digits are looked for anywhere in the code: "600" finds 006000 from its
    // third digit.
    const std::vector<Case> cases = {
        {"600", {2, 0, 1, 3, 7}},   // 600600 first, then every code holding 600
        {"60", {0, 1, 2, 3, 5, 7}}, // two digits form no code
        {"1234", {4, 5}},           // 001234 first, then 601234
        {"6", {0, 1, 2, 3, 5, 7}},
        {"PFYH", {1}},
        {"ST", {4, 5}},             // "ST" itself and "*ST"
        {"st", {}},                 // the spell tests are case-exact
        {"*ST", {5}},
        {"KA", {}},
        {"NKA", {6}},
        {"LKA", {6}},               // N and L are heard alike
        {"CSYH", {7}},              // Z and C likewise
        {"ZSHY", {3}},
        {"HTKJ", {8}},              // a stored X and D take a typed H and T
        {"XDZQ", {}},               // but not the other way round
        {"", {}},
        {"ABCDEFGHIJKLMNOPQ", {}},  // longer than any field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Candidates(recs, c.text), c.want);
    }
    // The maximum cuts the formed codes and those holding the text alike,
    // in their order; a code with a wildcard is both a formed code and one
    // holding the text.
    EXPECT_EQ(Candidates(recs, "600", 1), (std::vector<int32_t>{2}));
    // "600" forms 600600, record 2, which takes the first of the three places. Records 0 and 1
    // fill the other two, and 3 and 7 are cut.
    EXPECT_EQ(Candidates(recs, "600", 3), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(Candidates(recs, "1234", 1), (std::vector<int32_t>{4}));
    std::vector<StockRecord> wild = recs;
    wild.push_back(Rec("60060?", "WILD")); // 10
    // Record 10 appears twice: its '?' stands for the last digit of 600600, and its own text also
    // holds "600". Record 2 equals the formed code and is listed once.
    EXPECT_EQ(Candidates(wild, "600"), (std::vector<int32_t>{2, 10, 0, 1, 3, 7, 10}));
}

TEST(GenieMatch, StopsAtTheMaximumAndTheTable)
{
    std::vector<StockRecord> recs;
    // Odd records get the code 600001, so 25 of the 50 hold "600". Multiples of three get "*STXX",
    // which gives 17 of those against 33 "STXX".
    for (int i = 0; i < 50; ++i)
        recs.push_back(Rec(i % 2 ? "600001" : "000001", i % 3 ? "STXX" : "*STXX"));
    EXPECT_EQ(Candidates(recs, "600", 10).size(), 10u);
    // Both codes hold "0000", so all 50 records qualify and the maximum of 100 leaves them alone.
    // The capacity of 7 is what stops the list.
    EXPECT_EQ(Candidates(recs, "0000", 100, 7).size(), 7u);
    // Both "*ST" and "ST" candidates count against the table.
    EXPECT_EQ(Candidates(recs, "ST", 100, 5).size(), 5u);
    EXPECT_EQ(Candidates(recs, "ST", 0).size(), 0u);
    // Records without terminators are read within their fields.
    StockRecord full;
    // Filling the whole record leaves no zero byte in code or spell, so a search that relied on a
    // terminator would run on into the next field. The record is still expected once.
    std::memset(&full, 'A', sizeof full);
    EXPECT_EQ(Candidates({full}, "AAAA"), (std::vector<int32_t>{0}));
    // A missing record array or text gives 0 even with a positive count and capacity. The output
    // pointer is null as well, so nothing may be written first.
    EXPECT_EQ(MatchGenieSecurities("ST", nullptr, 5, 10, nullptr, 10), 0);
    EXPECT_EQ(MatchGenieSecurities(nullptr, recs.data(), 5, 10, nullptr, 10), 0);
}

} // namespace

#include "terminal/market/BaseInfoStore.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "shared/TextConvert.h"

#include "outside/qalcen/CalcInterface.h"

namespace {

GenieTableRow Row(const char* key, int kind, int number)
{
    GenieTableRow r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.text, key, sizeof r.text - 1);
    // The key is copied as raw bytes without room kept for a terminator, unlike the text above. A
    // key as long as the field fills it, and a shorter one is followed by zeros.
    std::memcpy(r.key, key, std::min(std::strlen(key), sizeof r.key));
    r.kind = kind;
    r.number = number;
    return r;
}

// A small set of sources for the full matcher. src holds pointers into the members beside it, so a
// copied world would still refer to the original's data, and a test that refills a vector must set
// the pointer and the count again.
struct GenieWorld {
    std::vector<GenieTableRow> table;
    std::vector<CustomLayoutEntry> layouts;
    std::vector<UserBlockEntry> blocks;
    std::vector<StockRecord> recs, ext;
    std::vector<const StockRecord*> extPtrs;
    std::vector<ProfileEntry> profiles;
    CalcInterface engine;
    GenieSources src;

    GenieWorld()
    {
        // Row i answers as 20000 + i, and the empty row of kind 0 ends the table. The three kind 2
        // rows meet the oftenUsedLimit of 2 set below, so ".301" and ".302" are offered and ".303"
        // is not.
        table = {Row("61", 1, 61), Row("K", 1, 3), Row(".301", 2, 301), Row(".302", 2, 302), Row(".303", 2, 303),
            Row("", 0, 0)};
        CustomLayoutEntry l;
        l.shortcut = ".007";
        layouts = {l};
        blocks = {{"科技", "KJ"}, {"银行", "YH"}};
        recs = {Rec("600000", "PFYH", "PFYH"), Rec("000002", "WKA"), Rec("600036", "ZSYH"), Rec("000001", "PAYH")};
        ext = {Rec("IF0001", "HSGZ"), Rec("HSI", "HSZS")};
        for (const StockRecord& r : ext)
            extPtrs.push_back(&r);
        ProfileEntry p;
        std::memset(&p, 0, sizeof p);
        p.market = 0;
        // Market 0 and code 000002 are those of recs[1], which ties this former name to that
        // security. The test of unchanged names depends on the pair.
        std::strcpy(p.code, "000002");
        std::memcpy(p.data, "SZWKA", 5); // a former name, letters spell themselves
        profiles = {p};
        recs[1].market = 0;
        // The vectors must be complete before their addresses are taken here, since a later
        // push_back could move the elements.
        src.table = table.data();
        src.tableRows = static_cast<int>(table.size());
        src.oftenUsedLimit = 2;
        src.layouts = &layouts;
        src.engine = &engine;
        src.extMarketCount = 2;
        src.userBlocks = &blocks;
        src.conceptNames = {"RJGN"};
        src.specialBlockNames = {"ST板块"};
        src.records = recs.data();
        src.count = static_cast<int>(recs.size());
        src.extOn = true;
        src.extRecords = extPtrs.data();
        src.extCount = static_cast<int>(extPtrs.size());
        src.profiles = profiles.data();
        src.profileCount = static_cast<int>(profiles.size());
    }
    // Same guard slot as in Candidates, but over all the sources. With functions false only
    // securities, former names and extended entries are expected.
    std::vector<int32_t> Match(const char* text, bool functions = true, int max = 100, int cap = 200)
    {
        std::vector<int32_t> out(cap + 1, -7);
        const int n = MatchGenieCandidates(text, functions, max, out.data(), cap, src);
        EXPECT_EQ(out[cap], -7);
        out.resize(n);
        return out;
    }
};

TEST(GenieCandidates, EveryNamespaceInItsOrder)
{
    GenieWorld w;
    // Indicator numbers are asked from the engine and offset by 30000, so the expected lists don't
    // depend on where the engine keeps an indicator.
    const int macd = w.engine.GetIndexNo(0, "MACD");
    const int ma = w.engine.GetIndexNo(0, "MA");
    const int kdj = w.engine.GetIndexNo(0, "KDJ");
    ASSERT_GE(macd, 0);
    struct Case {
        const char* text;
        bool functions;
        std::vector<int32_t> want;
    };
    // The range of a number tells its source: small numbers are record positions, 10000 up former
    // names, 20000 up table rows and then layouts, 30000 up indicators, 40000 up blocks and 55000
    // up extended entries. For "K" the chart commands at 39800 still come before the table row
    // 20001, so the list isn't sorted by number.
    const std::vector<Case> cases = {
        // Chart commands, the table's "K", the indicators beginning with K,
        // the user block "KJ" and the industry "KFQ".
        {"K", true, {39800, 39801, 20001, 30000 + kdj, 40002, 40202 + 30}},
        {"KR", true, {39801}},
        // The often-used rows beyond the limit are left out.
        {".30", true, {20002, 20003}},
        {".007", true, {20001 + 5}},      // after the five table entries
        {"MA", true, {30000 + w.engine.GetIndexNo(0, "MA"), 30000 + macd, 30000 + w.engine.GetIndexNo(0, "MA2")}},
        {"ZX", true, {30000 + w.engine.GetIndexNo(0, "ZXNH"), 40000, 40202 + 31}}, // "ZXG", "ZXC"
        {"TJ", true, {40001, 40102 + 8}},     // "TJBK" is a region too
        {"301", true, {39000}},
        {"30", true, {39000, 39001, 55000}}, // markets 301 and 302, IF0001 read as 300001
        {"52", true, {40003}},
        {"YH", true, {40003}},
        {"RJ", true, {40402}},
        {"STB", true, {40302, 40102 + 14}}, // "SDBK": a stored D takes a typed T
        {"HLJ", true, {40102}},
        {"JRHY", true, {40202}},
        {"LLBK", true, {40106}},
        {"NLBK", true, {40106}},              // N and L heard alike
        {"ZSYH", false, {2}},
        {"CSYH", false, {2}},                 // Z and C
        {"PFYH", false, {0}},
        {"HSZ", false, {55001}},              // extended spell codes after the others
        {"HSG", false, {55000}},
        {"SZWKA", false, {10000}},            // former name of 000002
        {"WKA", false, {1}},
        {"K", false, {}},
    };
    (void)ma;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(w.Match(c.text, c.functions), c.want);
    }
}

TEST(GenieCandidates, TheMaximumCountsSecuritiesOnly)
{
    GenieWorld w;
    w.recs.clear();
    for (int i = 0; i < 50; ++i)
        w.recs.push_back(Rec("600001", i % 2 ? "STXX" : "*STXX"));
    // The vector was refilled and may have moved, so the pointer and the count are set again
    // before matching.
    w.src.records = w.recs.data();
    w.src.count = 50;
    w.src.extOn = false;
    // "K" with functions, then ten securities for "6": functions never count.
    const std::vector<int32_t> six = w.Match("6", true, 10);
    ASSERT_EQ(six.size(), 11u);
    EXPECT_EQ(six[0], 20000); // the table's "61"
    // Record positions run from 0 to 49 here, so a value below 50 is a security.
    EXPECT_EQ(std::count_if(six.begin(), six.end(), [](int32_t v) { return v < 50; }), 10);
    // "ST": the "*ST" records and the "ST" records both, within the table.
    EXPECT_EQ(w.Match("ST", false, 100, 30).size(), 30u);
    // The maximum of 4 holds for the securities, and matching functions such as the "ST板块" block
    // come on top. The total is therefore checked as a range.
    const std::vector<int32_t> st = w.Match("ST", true, 4);
    EXPECT_GE(st.size(), 4u);
    EXPECT_LE(st.size(), 5u + 1u);
    // A former name whose security keeps that name is no candidate.
    GenieWorld same;
    // The name field was zeroed by Rec, so the five letters stay terminated. The current name now
    // answers the typed text itself: record 1 is returned in place of 10000.
    std::memcpy(same.recs[1].name, "SZWKA", 5);
    EXPECT_EQ(same.Match("SZWKA", false), (std::vector<int32_t>{1}));
    // The loaded table's names are in the display script: a GBK former name
    // is compared as it is shown.
    GenieWorld shown;
    // The old letters are cleared first so that nothing of "SZWKA" is left behind the new name.
    std::memset(shown.profiles[0].data, 0, 8);
    std::strcpy(reinterpret_cast<char*>(shown.profiles[0].data), "万科A");
    std::memset(shown.recs[1].name, 0, sizeof shown.recs[1].name);
    std::strcpy(shown.recs[1].name, ConvertText("万科A"));
    // Without the flag the stored former name is compared as its raw bytes, which differ from the
    // converted current name, so both the security and its former name are listed.
    EXPECT_EQ(shown.Match("WKA", false), (std::vector<int32_t>{1, 10000}));
    shown.src.namesConverted = true;
    EXPECT_EQ(shown.Match("WKA", false), (std::vector<int32_t>{1}));
    // A table without its end row is read within its rows.
    GenieWorld open;
    open.table.pop_back();
    open.src.table = open.table.data();
    open.src.tableRows = static_cast<int>(open.table.size());
    // The last row, formerly ".303", gets a key without any zero byte. Its kind becomes 1 because
    // as the third row of kind 2 it would fall to the often-used limit. It is row 4, hence 20004.
    std::memset(open.table.back().key, 'Q', sizeof open.table.back().key);
    open.table.back().kind = 1;
    EXPECT_EQ(open.Match("QQQQQQQQ", true), (std::vector<int32_t>{20004}));
    EXPECT_EQ(open.Match("", true), (std::vector<int32_t>{}));
    EXPECT_EQ(MatchGenieCandidates("K", true, 10, nullptr, 10, open.src), 0);
    EXPECT_EQ(MatchGenieCandidates("K", true, 10, nullptr, 0, GenieSources{}), 0);
    std::vector<int32_t> two(2);
    // "K" has more than two function candidates. The maximum doesn't count them, but the capacity
    // still stops the list at two.
    EXPECT_EQ(MatchGenieCandidates("K", true, 10, two.data(), 2, open.src), 2);
}

} // namespace

#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

namespace {

TEST(GenieCandidates, OverTheLoadedTable)
{
    qortest::TempFolder folder;
    marketgen::Options o;
    o.szCount = 40;
    o.shCount = 40;
    o.extCount = 20;
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), marketgen::Generate(o), o));
    CStockDataStore store;
    store.SetUserFolder(folder.winPath());
    ASSERT_EQ(store.LoadStockTables(1), 1);
    // The switch belongs to state shared with other tests, so its value is kept for the last line
    // of this test to put back.
    const bool savedExt = TableState().extMarketOn;
    TableState().extMarketOn = true;
    store.LoadExtMarketCodes();
    // Entry 2 of the extended table is read below, so at least three must have been loaded.
    ASSERT_GT(store.GetExtCount(), 2);

    // The buffer is longer than the 400 slots the matcher is told of, and out[400] is the guard.
    // The lambda returns a copy because each call overwrites the same buffer.
    std::vector<int32_t> out(500, -7);
    auto match = [&](const char* text, bool functions = false) {
        const int n = MatchGenieStoreCandidates(text, functions, 100, out.data(), 400, nullptr, 0);
        EXPECT_EQ(out[400], -7);
        return std::vector<int32_t>(out.begin(), out.begin() + n);
    };
    const StockRecord* sh = store.GetStockInMarket(1, 3);
    char code[7] = {};
    std::memcpy(code, sh->code, 6);
    const std::vector<int32_t> bySh = match(code);
    ASSERT_FALSE(bySh.empty());
    // Other generated codes may hold the same digits, so only the presence of this security is
    // checked, not its place.
    EXPECT_NE(std::find(bySh.begin(), bySh.end(), store.GetNumberOf(sh)), bySh.end());

    const StockRecord* ext = store.GetExtStock(2);
    char extCode[9] = {};
    // An extended code may fill its nine bytes without a terminator. The length is bounded by
    // strnlen and cut to 8, which keeps the last byte of extCode zero.
    std::memcpy(extCode, ext->code, std::min<size_t>(strnlen(ext->code, 9), 8));
    const std::vector<int32_t> byExt = match(extCode);
    ASSERT_FALSE(byExt.empty());
    EXPECT_EQ(byExt.front(), 55002); // extended codes come first
    TableState().extMarketOn = false;
    const std::vector<int32_t> off = match(extCode);
    EXPECT_EQ(std::count_if(off.begin(), off.end(), [](int32_t v) { return v >= 55000; }), 0);
    // Functions come from the running terminal's tables too; the extended
    // markets are typed as 301 and up while the extended switch is on.
    EXPECT_EQ(match("ZXG", true), (std::vector<int32_t>{40000}));
    TableState().extMarketOn = true;
    ASSERT_GT(ExtMarkets().count, 0);
    const std::vector<int32_t> first = match("301", true);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), 39000);
    TableState().extMarketOn = false;
    // With the switch off the market 301 must be gone, yet "301" may still occur inside a
    // generated security code. An empty list can't be demanded, only that the first candidate
    // isn't 39000.
    EXPECT_TRUE(match("301", true).empty() || match("301", true).front() != 39000);
    TableState().extMarketOn = savedExt;
}

} // namespace

// The security and extended steps against their plain form: every code as
// a terminated copy, each test written out, the candidates in one list cut
// at the maximum. Codes with '?', letters, ties, eight and nine bytes.
namespace {

// Stops at the first zero or at the field's size, so a full nine-byte code becomes a proper
// string.
std::string Field(const char* f, size_t size) { return std::string(f, strnlen(f, size)); }

bool PlainContains(const char (&code)[9], const std::string& text)
{
    return Field(code, 9).find(text) != std::string::npos;
}

std::vector<int32_t> PlainSecurities(const std::vector<StockRecord>& recs, const std::string& text)
{
    std::vector<int32_t> firsts, others;
    // Four characters get "00" in front and three get "600": "1234" becomes 001234 and "600"
    // becomes 600600. Other lengths form no code, and every hit then goes to the second list.
    const std::string formed = text.size() == 4 ? "00" + text : text.size() == 3 ? "600" + text : "";
    for (size_t i = 0; i < recs.size(); ++i) {
        const std::string code = Field(recs[i].code, 9);
        if (!formed.empty() && MatchCodePattern(code.c_str(), formed.c_str(), int(formed.size())) == 0)
            firsts.push_back(int32_t(i));
        // Here '?' is an ordinary character. Only a code equal to the formed one is kept out of
        // the second list, so a wildcard code may stand in both.
        if (PlainContains(recs[i].code, text) && (formed.empty() || code != formed))
            others.push_back(int32_t(i));
    }
    firsts.insert(firsts.end(), others.begin(), others.end());
    return firsts;
}

// Codes and spells are separate passes because the matcher lists extended codes before the
// securities and extended spells after them.
std::vector<int32_t> PlainExtended(const std::vector<StockRecord>& ext, const std::string& text, bool bySpell)
{
    std::vector<int32_t> hits;
    const int len = int(text.size()), n = std::min(len, 8);
    // At most eight characters take part in the pattern test: for "123456789012" those from the
    // ninth on don't count.
    for (size_t i = 0; i < ext.size(); ++i) {
        const std::string spell = Field(ext[i].spell, 9), code = Field(ext[i].code, 9);
        bool hit;
        if (bySpell) {
            hit = MatchCodePattern(spell.c_str(), text.c_str(), n) == 0;
        } else {
            const bool future = text[0] == code[0] || (text[0] == '3' && code[0] == 'I');
            // Three ways to hit, joined so that an entry is listed once. Containment needs more
            // than three characters, as "2406" inside IF2406. The futures reading is tried only
            // when the first characters agree or a typed 3 meets an I.
            hit = MatchCodePattern(code.c_str(), text.c_str(), n) == 0 || (len > 3 && PlainContains(ext[i].code, text))
                || (future && MatchIndexFutureCode(text.c_str(), len, code.c_str()) == 1);
        }
        if (hit)
            hits.push_back(kGenieExtStockBase + int32_t(i));
    }
    return hits;
}

// Copies exactly n bytes, so a code of nine fills its field with no terminator, which Rec can't
// produce. Shorter codes keep the zeros behind them.
StockRecord CodeRec(const char* code, size_t n, const char* spell)
{
    StockRecord r = Rec("", spell);
    std::memcpy(r.code, code, std::min(n, sizeof r.code));
    return r;
}

TEST(GenieMatch, DigitsAndExtendedAsThePlainForm)
{
    // The spells are single letters and no text below is one, so PlainSecurities can leave spells
    // out. For "1234" the formed 001234 gives 10 and, through its '?', 13; the codes holding the
    // text follow as 11, 12, 19 and 20.
    const std::vector<StockRecord> recs = {
        CodeRec("600600", 6, "A"), CodeRec("000600", 6, "B"), CodeRec("60060?", 6, "C"), CodeRec("?00600", 6, "D"),
        CodeRec("006000", 6, "E"), CodeRec("600601", 6, "F"), CodeRec("600600", 6, "G"), CodeRec("6006", 4, "H"),
        CodeRec("60060000", 8, "I"), CodeRec("600600600", 9, "J"), CodeRec("001234", 6, "K"), CodeRec("601234", 6, "L"),
        CodeRec("1234", 4, "M"), CodeRec("00123?", 6, "N"), CodeRec("", 0, "O"), CodeRec("6", 1, "P"),
        CodeRec("606060606", 9, "Q"), CodeRec("ZC6001", 6, "R"), CodeRec("A?6", 3, "S"), CodeRec("00001234", 8, "T"),
        CodeRec("123412341", 9, "U"), CodeRec("000000", 6, "V"),
    };
    // Some spells are digits on purpose: "600" must find entry 1 in the spell pass, behind the
    // securities.
    const std::vector<StockRecord> ext = {
        CodeRec("IF2406", 6, "GZQH"), CodeRec("306001", 6, "600"), CodeRec("60060060", 8, "HSI"),
        CodeRec("?1234", 5, "?X"), CodeRec("30062", 5, "XDKJ"), CodeRec("123456789", 9, "6006"),
    };
    std::vector<const StockRecord*> extPtrs;
    for (const StockRecord& r : ext)
        extPtrs.push_back(&r);
    GenieSources src;
    src.records = recs.data();
    src.count = int(recs.size());
    src.extOn = true;
    src.extRecords = extPtrs.data();
    src.extCount = int(extPtrs.size());
    const char* const texts[] = {"6", "60", "600", "6006", "1234", "0", "00", "000", "0000", "00000", "600600",
        "6006000", "60060060", "123412341", "1", "34", "6?", "3", "30", "300", "3006", "2406", "9", "60A",
        "6C", "123456789012"};
    // The 22 records can each stand in two lists and the 6 extended entries in two passes, so no
    // list exceeds 56 and a maximum of 100 cuts nothing.
    for (const char* t : texts)
        for (const int max : {0, 1, 2, 3, 5, 100}) {
            SCOPED_TRACE(std::string(t) + " max " + std::to_string(max));
            std::vector<int32_t> want = PlainSecurities(recs, t);
            want.resize(std::min<size_t>(want.size(), size_t(max)));
            EXPECT_EQ(Candidates(recs, t, max), want);

            std::vector<int32_t> all = PlainExtended(ext, t, false);
            const std::vector<int32_t> secs = PlainSecurities(recs, t), spells = PlainExtended(ext, t, true);
            // Extended codes, securities and extended spells are joined in this order before any
            // cut, so a small maximum may be used up by extended codes alone.
            all.insert(all.end(), secs.begin(), secs.end());
            all.insert(all.end(), spells.begin(), spells.end());
            for (const int cap : {2, 4, 200}) {
                std::vector<int32_t> expected = all;
                // One limit, the smaller of maximum and capacity, applies to the joined list. With
                // a maximum of 3 and a capacity of 2, two candidates remain.
                expected.resize(std::min<size_t>(expected.size(), size_t(std::min(max, cap))));
                std::vector<int32_t> out(cap + 1, -7);
                const int n = MatchGenieCandidates(t, false, max, out.data(), cap, src);
                EXPECT_EQ(out[cap], -7);
                out.resize(size_t(n));
                EXPECT_EQ(out, expected) << "capacity " << cap;
            }
        }
}

} // namespace
