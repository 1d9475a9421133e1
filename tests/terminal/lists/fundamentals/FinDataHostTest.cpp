// The fundamentals data host: report periods, period keywords and field
// references, the function files, and the figures of the stand-in library
// in a real program folder.

#include "FundamentalsTestSupport.h"

#include "terminal/lists/fundamentals/JbfxListStyle.h"

#include "terminal/view/ColorScheme.h"

#include <cstring>
#include <fstream>
#include <iterator>

using marketgen::FisdatFieldDef;
using marketgen::FisdatRow;
using marketgen::FisdatStructDef;

namespace {

std::string FinFixture(const char* name)
{
    std::ifstream in(qortest::SourceDir() / "tests/terminal/lists/fundamentals/fixtures" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A structure of every kind of field, and two securities with records.
FisdatStructDef SampleStruct()
{
    return FisdatStructDef{1,
                           "sample",
                           {{'f', 4, 0, "F4"},
                            {'f', 8, 4, "F8"},
                            {'i', 2, 12, "I2"},
                            {'i', 4, 14, "I4"},
                            {'i', 8, 18, "I8"},
                            {'c', 12, 26, "NAME"},
                            {'f', 2, 38, "F2"},
                            {'x', 4, 40, "X4"},
                            {'c', 0, 44, "C0"},
                            {'c', 40000, 0, "CHUGE"},
                            {'c', 8, 32764, "CEDGE"},
                            {'i', 4, -4, "INEG"}}};
}

std::string SampleRecord(const FisdatStructDef& s, double f4, const std::string& name)
{
    std::string r;
    PutField(r, s.fields[0], f4);
    PutField(r, s.fields[1], -2.5);
    PutField(r, s.fields[2], -1234);
    PutField(r, s.fields[3], 2000000000);
    PutField(r, s.fields[4], 9000000000000.0);
    PutText(r, s.fields[5], name);
    return r;
}

} // namespace

// Reference values from Python's datetime: the quarter ends before the
// start of the date's quarter, back to the fourth year before it.
TEST(FinReportPeriods, NewestFirstByTheDatesQuarter)
{
    const struct {
        int date;
        int count;
        int first[3];
        const char* firstText;
    } cases[] = {
        {20070215, 16, {200612, 200609, 200606}, "200612 年报"},
        {20070815, 18, {200706, 200703, 200612}, "200706 中报"},
        {20071231, 19, {200709, 200706, 200703}, "200709 三季"},
        {20070401, 17, {200703, 200612, 200609}, "200703 一季"},
        {20070930, 18, {200706, 200703, 200612}, "200706 中报"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        CFinDataHost host;
        host.BuildReportPeriods(c.date);
        ASSERT_EQ(host.PeriodCount(), c.count);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(host.Periods()[i].period, c.first[i]);
        EXPECT_STREQ(host.Periods()[0].text, c.firstText);
        EXPECT_EQ(host.Periods()[c.count - 1].period, 200303);
        EXPECT_STREQ(host.Periods()[c.count - 1].text, "200303 一季");
    }
    CFinDataHost host;
    host.BuildReportPeriods(20070815);
    EXPECT_STREQ(host.Periods()[1].text, "200703 一季");
    EXPECT_STREQ(host.Periods()[2].text, "200612 年报");
}

TEST(FinReportPeriods, KeywordsAndFieldReferences)
{
    const struct {
        const char* keyword;
        int period;
    } keywords[] = {{"THIS1", 200703},     {"this4", 200712},  {"LAST2", 200606},  {"Last4", 200612},
                    {"LASTLAST4", 200512}, {"lastlast1", 200503}, {"THIS5", 0},    {"THIS", 0},
                    {"NEXT1", 0},          {"", 0},           {"LAST44", 0}};
    for (const auto& k : keywords)
        EXPECT_EQ(FinPeriodOfKeyword(k.keyword, 2007), k.period) << k.keyword;

    TableState().tradingDate = 20070612;
    const struct {
        const char* formula;
        const char* structText;
        const char* field;
        int period;
    } refs[] = {
        {"CW0001.MGSY(LASTLAST4)", "CW0001", "MGSY", 200512},
        {"CW0001.MGSY", "CW0001", "MGSY", 0},
        {"CW12.A.B(THIS2)", "CW12", "A.B", 200706},
        {"CW0001.MGSY(THIS2", "CW0001", "MGSY", 200706},
        {"CW0001.MGSY()", "CW0001", "MGSY", 0},
        {"CW0001", "CW0001", "", 0},
        {"", "", "", 0},
    };
    for (const auto& r : refs) {
        SCOPED_TRACE(r.formula);
        std::string s, f;
        int period = -1;
        CFinDataHost::ParseFieldRef(r.formula, &s, &f, &period);
        EXPECT_EQ(s, r.structText);
        EXPECT_EQ(f, r.field);
        EXPECT_EQ(period, r.period);
    }
    TableState().tradingDate = 0;
}

TEST_F(FundamentalsFolder, FunctionFilesParsedFieldByField)
{
    program.write("CwCfg/maingn.dat", FinFixture("maingn.dat"));
    program.write("CwCfg/gncfg1.dat", FinFixture("gncfg1.dat"));
    program.write("CwCfg/gncfg7.dat", FinFixture("gncfg7.dat"));
    CurrentColorScheme().slot[21] = 0x112233;
    CurrentColorScheme().slot[23] = 0x0000FF;
    CFinDataHost h;
    h.LoadFunctionConfig();
    const FinFunctionConfig& c = FinConfig();
    // GNNum 1000 is cut to 20; entries past the file's take the defaults.
    ASSERT_EQ(c.mains.size(), 20u);
    ASSERT_EQ(c.subs.size(), 20u);
    EXPECT_STREQ(c.mains[0].name, "财务分析");
    EXPECT_STREQ(c.mains[0].desc, "主要财务数据");
    EXPECT_EQ(c.mains[0].switchColor, 255);
    EXPECT_EQ(c.mains[0].index, 1);
    // 16 characters in 27 bytes: 13 whole ones.
    EXPECT_STREQ(c.mains[1].name, "一二三四五六七八九十一二三");
    EXPECT_STREQ(c.mains[1].desc, "N/A");
    EXPECT_EQ(c.mains[1].switchColor, 0x00FF00);
    EXPECT_EQ(c.mains[1].index, 7);
    EXPECT_STREQ(c.mains[5].name, "");
    EXPECT_EQ(c.mains[5].index, 0);
    // gncfg7.dat: GNNum -1 is 0; gncfg0.dat is missing.
    EXPECT_TRUE(c.subs[1].empty());
    EXPECT_TRUE(c.subs[5].empty());

    ASSERT_EQ(c.subs[0].size(), 3u);
    const GnRecord& a = c.subs[0][0];
    EXPECT_STREQ(a.name, "主要指标");
    EXPECT_STREQ(a.desc, "历年主要指标");
    EXPECT_EQ(a.switchColor, 16711680);
    EXPECT_EQ(a.indent, 1);
    EXPECT_EQ(a.type, kGnTypeSingle);
    EXPECT_EQ(a.assisGraph, 2);
    EXPECT_EQ(a.domainType, kGnDomainFixed);
    EXPECT_EQ(a.domainGP, "1:600000,0:000001,1:999998");
    const uint8_t options[kGnListOptions] = {1, 1, 0, 1, 1, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(a.listOptions, options, sizeof options), 0);
    ASSERT_EQ(a.columnCount, 3);
    ASSERT_EQ(a.columns.size(), 3u);
    EXPECT_STREQ(a.columns[0].title, "报告期");
    EXPECT_STREQ(a.columns[0].name, "&ReportYM");
    EXPECT_EQ(a.columns[0].dataType, 0);
    const GnColumn& eps = a.columns[1];
    EXPECT_STREQ(eps.title, "每股收益");
    EXPECT_STREQ(eps.name, "mgsy");
    EXPECT_EQ(eps.width, 80);
    EXPECT_EQ(eps.decimalDigits, 3);
    EXPECT_EQ(eps.align, 2);
    EXPECT_EQ(eps.headAlign, 1);
    EXPECT_EQ(eps.dataType, 1);
    EXPECT_EQ(eps.formatType, 4);
    EXPECT_EQ(eps.formatZero, 1);
    EXPECT_EQ(eps.formatInvalid, 0);
    EXPECT_EQ(eps.dataColorMode, 0);
    EXPECT_STREQ(eps.outName, "EPS");
    EXPECT_STREQ(eps.formula, "CW0001.MGSY(LAST4)");
    // A column without any key.
    const GnColumn& bare = a.columns[2];
    EXPECT_STREQ(bare.title, "***");
    EXPECT_STREQ(bare.name, "col3");
    EXPECT_EQ(bare.dataType, 1);
    EXPECT_EQ(bare.formatInvalid, 1);
    EXPECT_EQ(bare.dataColorMode, 1);
    EXPECT_STREQ(bare.formula, "");

    // Missing keys, DomainGP skipped for a domain that is not FIXED,
    // LIST_COLNUM -5 is 0 and 1000 is 50.
    const GnRecord& b = c.subs[0][1];
    EXPECT_STREQ(b.name, "N/A");
    EXPECT_STREQ(b.desc, "N/A");
    EXPECT_EQ(b.type, kGnTypeMulti);
    EXPECT_EQ(b.domainType, kGnDomainAllGp);
    EXPECT_TRUE(b.domainGP.empty());
    EXPECT_EQ(b.columnCount, 0);
    const uint8_t defaults[kGnListOptions] = {1, 1, 1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b.listOptions, defaults, sizeof defaults), 0);
    const GnRecord& g3 = c.subs[0][2];
    EXPECT_EQ(g3.type, kGnTypeOther);
    EXPECT_EQ(g3.domainType, kGnDomainAllJj);
    ASSERT_EQ(g3.columnCount, 50);
    EXPECT_STREQ(g3.columns[49].name, "col50");
    EXPECT_NE(c.Find(0, 2), nullptr);
    EXPECT_EQ(c.Find(0, 3), nullptr);
    EXPECT_EQ(c.Find(20, 0), nullptr);
    EXPECT_EQ(c.Find(-1, 0), nullptr);

    // The list style is refilled from the scheme with each reading.
    const JbfxListStyleRecord& st = JbfxListStyle();
    EXPECT_EQ(st.words[0], 0xC0C0C0u);
    EXPECT_EQ(st.words[1], 0x112233u);
    EXPECT_EQ(st.words[6], 0x112233u ^ 0x0000FFu);
    EXPECT_EQ(st.words[14], 0x00FF91u);
    EXPECT_EQ(st.words[19], 14u);
    EXPECT_EQ(st.words[23], 500u);
    const unsigned char face[] = {0xB2, 0xD3, 0xA9, 0xFA, 0xC5, 0xE9, 0};
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&st.words[26]), face, sizeof face), 0);
    EXPECT_EQ(std::memcmp(&st.words[19], &st.words[34], 60), 0);
    CurrentColorScheme() = kDefaultColorScheme;

    // Missing files: no functions, and the last reading is gone.
    std::filesystem::remove_all(program.path() / "CwCfg");
    h.LoadFunctionConfig();
    EXPECT_TRUE(FinConfig().mains.empty());
}

// Each function file is read once for a reading of the configuration:
// main functions naming the same gncfg<n>.dat list the same records, and a
// file changed since the last reading is read anew.
TEST_F(FundamentalsFolder, FunctionFilesNamedTwiceAndChangedBetweenReadings)
{
    program.write("CwCfg/maingn.dat", "[MAINGN]\r\nGNNum=3\r\nGNIndex1=4\r\nGNIndex2=5\r\nGNIndex3=4\r\n");
    const auto gn = [](const char* name, int columns) {
        return std::string("[GN]\r\nGNNum=2\r\n[GN2]\r\nName=") + name + "\r\nLIST_COLNUM=" +
               std::to_string(columns) + "\r\nCOL_TITLE_2=T2\r\n";
    };
    program.write("CwCfg/gncfg4.dat", gn("four", 2));
    program.write("CwCfg/gncfg5.dat", gn("five", 1));
    CFinDataHost h;
    h.LoadFunctionConfig();
    {
        const FinFunctionConfig& c = FinConfig();
        ASSERT_EQ(c.subs.size(), 3u);
        ASSERT_EQ(c.subs[0].size(), 2u);
        ASSERT_EQ(c.subs[2].size(), 2u);
        EXPECT_STREQ(c.subs[0][0].name, "N/A");
        EXPECT_STREQ(c.subs[0][1].name, "four");
        EXPECT_STREQ(c.subs[1][1].name, "five");
        EXPECT_STREQ(c.subs[2][1].name, "four");
        ASSERT_EQ(c.subs[2][1].columns.size(), 2u);
        EXPECT_STREQ(c.subs[2][1].columns[0].title, "***");
        EXPECT_STREQ(c.subs[2][1].columns[1].title, "T2");
        EXPECT_EQ(c.subs[1][1].columnCount, 1);
    }
    // Rewritten at once, in the same second and at the same size.
    program.write("CwCfg/gncfg4.dat", gn("FOUR", 2));
    h.LoadFunctionConfig();
    const FinFunctionConfig& c = FinConfig();
    ASSERT_EQ(c.subs.size(), 3u);
    ASSERT_EQ(c.subs[0].size(), 2u);
    ASSERT_EQ(c.subs[2].size(), 2u);
    EXPECT_STREQ(c.subs[0][1].name, "FOUR");
    EXPECT_STREQ(c.subs[2][1].name, "FOUR");
}

TEST_F(FundamentalsFolder, CellsOfOneRecordCostOneCall)
{
    const FisdatStructDef s = SampleStruct();
    FisdatStructDef other{0x2A, "other", {{'i', 4, 0, "N"}}};
    std::string o;
    PutField(o, other.fields[0], 77);
    WriteData({s, other}, {{{1, "600000", 200612, SampleRecord(s, 1.25, "浦东发展银行股份")},
                            {1, "600000", 200706, SampleRecord(s, 0.5, "x")},
                            {0, "000001", 200612, SampleRecord(s, 3, "深发展")}},
                           {{1, "600000", 200612, o}}});
    Install(QOR_LIB_FisdatCountCalls);
    ASSERT_EQ(Start(), 1);
    using CallsFn = long (*)();
    const auto calls = Export<CallsFn>("FisdatTestGetDataCalls");
    ASSERT_NE(calls, nullptr);
    // The start-up hands over the guest and no password.
    EXPECT_STREQ(Export<const char* (*)()>("FisdatTestInitUser")(), "GUEST");
    EXPECT_EQ(Export<CallsFn>("FisdatTestInitPasswordLength")(), 0);

    const struct {
        const char* field;
        const char* text;
    } cells[] = {
        {"F4", "1.250000"},
        {"f8", "-2.500000"},
        {"I2", "-1234"},
        {"I4", "2000000000"},
        {"I8", "9000000000000"},
        {"NAME", "浦东发展银"}, // 12 bytes hold 11: five whole characters
        {"F2", ""},             // a real of two bytes
        {"X4", ""},             // an unknown type
        {"C0", ""},             // size 0
        {"CHUGE", ""},          // larger than the record
        {"CEDGE", ""},          // runs past the record's end
        {"INEG", ""},           // before the record
        {"NOSUCH", ""},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.field);
        char out[1024];
        host->GetFieldText("CW0001", c.field, 1, "600000", 200612, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    EXPECT_EQ(calls(), 1);
    // Another period, security or structure asks again; back again too.
    EXPECT_EQ(Cell("CW0001.F4", 1, "600000", 200706), "0.500000");
    EXPECT_EQ(Cell("CW0001.F4", 0, "000001", 200612), "3.000000");
    EXPECT_EQ(Cell("CW002A.N", 1, "600000", 200612), "77");
    EXPECT_EQ(Cell("CW0001.F4", 1, "600000", 200612), "1.250000");
    EXPECT_EQ(calls(), 5);
    // A 'c' field cut to the caller's buffer.
    char small[4];
    EXPECT_EQ(host->GetFieldText("CW0001", "NAME", 1, "600000", 200612, small, sizeof small), 1);
    EXPECT_STREQ(small, "浦");
    // No record: empty, and asking again does not read the buffer of the
    // last record that was there.
    EXPECT_EQ(Cell("CW0001.F4", 1, "600000", 200303), "");
    EXPECT_EQ(Cell("CW0001.F4", 1, "600000", 200303), "");
    EXPECT_EQ(calls(), 6);
    // Unknown structures never reach the library.
    EXPECT_EQ(Cell("CW0009.F4", 1, "600000", 200612), "");
    EXPECT_EQ(Cell("CWZZ.F4", 1, "600000", 200612), "");
    EXPECT_EQ(Cell("CW.F4", 1, "600000", 200612), "");
    EXPECT_EQ(Cell("XX0001.F4", 1, "600000", 200612), "");
    EXPECT_EQ(Cell("CW10001.F4", 1, "600000", 200612), "");
    EXPECT_EQ(calls(), 6);
    ASSERT_EQ(host->Catalogue().size(), 2u);
    EXPECT_EQ(host->Catalogue()[0].fields.size(), s.fields.size());
}

TEST_F(FundamentalsFolder, LibraryThatCannotStart)
{
    // Without GetFieldInfo the loader already says no.
    Install(QOR_LIB_FisdatNoFieldInfo);
    EXPECT_EQ(Start(), -1);
    CFinDataHost h;
    EXPECT_EQ(h.Init(FisdatLibrary()), 0);
    EXPECT_FALSE(h.Bound());
    FreeFisdat();
    Install(QOR_LIB_FisdatRefuseInit);
    EXPECT_EQ(Start(), 0);
    EXPECT_FALSE(host->Bound());
    char out[16] = "x";
    EXPECT_EQ(host->GetFieldText("CW0001", "F4", 1, "600000", 200612, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // Periods are built all the same, from the held date.
    EXPECT_EQ(host->Periods()[0].period, 200706);
    // Nothing loaded: the catalogue of an unstarted host is empty.
    EXPECT_TRUE(host->Catalogue().empty());
}

TEST_F(FundamentalsFolder, EmptyOrMissingDataFolder)
{
    Install(QOR_LIB_Fisdat);
    ASSERT_EQ(Start(), 1);
    EXPECT_TRUE(host->Catalogue().empty());
    EXPECT_EQ(Cell("CW0001.F4", 1, "600000", 200612), "");
}

TEST_F(FundamentalsFolder, BrokenCatalogues)
{
    Install(QOR_LIB_FisdatBadCatalogue);
    using SetCountFn = void (*)(int);
    using InfoCallsFn = long (*)();
    const struct {
        int count;
        size_t structs;
        long infoCalls;
    } cases[] = {{-5, 0, 0}, {0, 0, 0}, {2, 2, 2}, {2000000000, 2, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        if (host)
            host->Uninit();
        ASSERT_EQ(Start(), 1);
        Export<SetCountFn>("BadCatalogueSetCount")(c.count);
        const std::vector<FinStructInfo>& cat = host->Catalogue();
        ASSERT_EQ(cat.size(), c.structs);
        EXPECT_EQ(Export<InfoCallsFn>("BadCatalogueInfoCalls")(), c.infoCalls);
        if (c.structs) {
            // Nameless fields are left out; a huge field count stops at the cap.
            EXPECT_EQ(cat[0].fields.size(), 1u);
            EXPECT_EQ(cat[1].fields.size(), 10u);
            EXPECT_EQ(Cell("CW0001.NAMED", 1, "600000", 200612), "xxxxxxx");
        }
    }
}
