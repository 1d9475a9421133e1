// Custom screening's figures on one fixture record and quote against
// values worked out by hand, the cases where a figure is false, the
// comparisons and the one day-bar load per security.

#include "terminal/formula/select/CustomSelect.h"
#include "tests/terminal/formula/select/SelectFixture.h"

#include <cmath>
#include <set>

using namespace selecttest;

namespace {

void PutFloat(StockRecord& r, size_t offset, float v) { std::memcpy(reinterpret_cast<char*>(&r) + offset, &v, 4); }

class CustomCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calc.Init("/p/", "/u/", "/p/Qorw.ini", ""));
        SelectSecurity& s = data.Add(0, "600001");
        StockRecord& r = s.record;
        r.lotSize = 100;
        r.tradableShares = 5000;
        // ZGB GJG FQRFRG FRG BG HG ZGG ZZC LDZC GDZC WXZC CQTZ LDFZ CQFZ ZBGJJ JZC ZYSY ZYLY QTLY YYLY TZSY
        // BTSY YYWSZ SNSYTZ LYZE SHLY JLY WFPLY TZMGJZ, from byte 92.
        const float fin[29] = {10000, 1, 2, 3, 400, 500, 6, 80000, 30000, 7, 1100, 1200, 1300, 1400, 1500,
                               40000, 2600, 8, 1700, 1800, 1900, 2000, 2100, 2200, 2300, 2400, 6000, 2700, 3.5f};
        for (int k = 0; k < 29; ++k)
            PutFloat(r, 92 + 4 * size_t(k), fin[k]);
        PutFloat(r, 208, 6); // half a year's report
        const int32_t perMinute = 50;
        std::memcpy(reinterpret_cast<char*>(&r) + 42, &perMinute, 4);
        s.quote.prevClose = 10;
        s.quote.open = 10.2f;
        s.quote.high = 11;
        s.quote.low = 9.5f;
        s.quote.last = 10.5f;
        s.quote.volume = 12000;
        s.quote.amount = 1.26e7f;
        data.minutes = 120;
        data.listedDays = 730;
        std::vector<float> closes;
        for (int i = 0; i < 60; ++i)
            closes.push_back(10 + float(i % 7) * 0.3f + float(i) * 0.05f);
        s.bars[CALC_PERIOD_DAY] = SCloses(closes);
        for (CalcBarRecord& b : s.bars[CALC_PERIOD_DAY])
            b.volume = 1000 + (b.day % 5) * 300;
    }
    double Field(CCustomSelectCore& core, int id, const QuoteSnapshot* q, bool* ok)
    {
        double v = 0;
        *ok = core.FieldValue(id, &data.securities[0].record, q, &v);
        return v;
    }
    CalcInterface calc;
    FakeSelectData data;
};

// The last value of an indicator line over the fixture's bars.
double IndicatorLast(CalcInterface& calc, const StockRecord& r, FakeSelectData& data, const char* name, int line)
{
    const int n = data.LoadBars(calc, &r, CALC_PERIOD_DAY, 280, 0, 0);
    std::vector<std::vector<float>> out(16, std::vector<float>(size_t(n) * 8));
    float* lines[16];
    for (int k = 0; k < 16; ++k)
        lines[k] = out[size_t(k)].data();
    EXPECT_EQ(calc.Calc(0, calc.GetIndexNo(0, name), lines), 0);
    return out[size_t(line)][size_t(n - 1)];
}

} // namespace

TEST_F(CustomCore, TheFiftyFiguresOfTheFixture)
{
    const StockRecord& r = data.securities[0].record;
    const double kdjJ = IndicatorLast(calc, r, data, "KDJ", 2), rsi = IndicatorLast(calc, r, data, "RSI", 0);
    const double adx = IndicatorLast(calc, r, data, "DMI", 2), wr = IndicatorLast(calc, r, data, "WR", 0);
    const double vr = IndicatorLast(calc, r, data, "VR", 0);
    const double eps = 6000.0 * 12 / 6 / 10000; // 1.2 a year
    const std::map<int, double> expected = {
        {0, 10000},  {1, 5000},  {4, 400},   {5, 500},   {7, (10000 - 500) * 10.5}, {8, 5000 * 10.5},
        {9, 80000},  {10, 30000}, {11, 1100}, {12, 1200}, {13, 1300}, {14, 1400}, {15, 1500}, {16, 1700},
        {17, 1800},  {18, 1900}, {19, 2000},  {20, 2100}, {21, 2200}, {22, 6000}, {23, 2700}, {24, 40000},
        {25, 4},     {26, 0.15}, {27, 0.27},  {28, 0.6},  {29, 50},   {30, 1500}, {31, 2600}, {32, 2300},
        {33, 2400},  {34, 15},   {40, 10.5},  {41, 11},   {42, 9.5},  {43, 10.2}, {44, 10},   {45, 12000},
        {46, 1.26e7}, {47, 5},   {48, 15},    {49, 10.5 / eps},       {50, 100.0 * 12000 / (5000 * 100)},
        {51, 12000.0 / 120 / 50}, {60, 730},  {61, kdjJ}, {62, rsi},  {63, adx},  {64, wr},   {65, vr},
    };
    ASSERT_EQ(expected.size(), size_t(kCustomFieldCount));
    CCustomSelectCore core(&calc, &data);
    const QuoteSnapshot q = data.securities[0].quote;
    std::set<int> ids;
    for (int k = 0; k < kCustomFieldCount; ++k) {
        const CustomField& f = CustomFieldTable()[k];
        ids.insert(f.id);
        ASSERT_TRUE(expected.count(f.id)) << f.id;
        bool ok = false;
        const double v = Field(core, f.id, &q, &ok);
        EXPECT_TRUE(ok) << f.id;
        EXPECT_NEAR(v, expected.at(f.id), 1e-4 * std::max(1.0, std::fabs(expected.at(f.id)))) << f.id;
        EXPECT_EQ(f.valueType, f.id >= 60 ? 1 : 0) << f.id;
        EXPECT_EQ(f.tab, f.id >= 60 ? 2 : f.id >= 40 ? 1 : 0) << f.id;
    }
    EXPECT_EQ(ids.size(), size_t(kCustomFieldCount));
    // Every indicator figure came from one load of the day bars.
    EXPECT_EQ(core.Loads(), 1);
    bool ok = true;
    Field(core, 3, &q, &ok);
    EXPECT_FALSE(ok); // not a field of the table
}

TEST_F(CustomCore, FiguresThatAreFalse)
{
    SelectSecurity& s = data.securities[0];
    QuoteSnapshot q = s.quote;
    CCustomSelectCore core(&calc, &data);
    auto falseFor = [&](int id, const QuoteSnapshot* quote) {
        bool ok = true;
        Field(core, id, quote, &ok);
        return !ok;
    };
    // Without a quote the quote figures are false; 涨幅 and 振幅 too.
    for (int id : {40, 41, 42, 43, 44, 45, 46, 47, 48, 49})
        EXPECT_TRUE(falseFor(id, nullptr)) << id;
    // A quote without a last price: 现价 false, 涨幅 0.
    QuoteSnapshot noLast = q;
    noLast.last = 0;
    EXPECT_TRUE(falseFor(40, &noLast));
    EXPECT_TRUE(falseFor(49, &noLast));
    bool ok = false;
    EXPECT_EQ(Field(core, 47, &noLast, &ok), 0);
    EXPECT_TRUE(ok);
    // Report months 0: no price-earnings ratio, never an infinite one.
    PutFloat(s.record, 208, 0);
    EXPECT_TRUE(falseFor(49, &q));
    PutFloat(s.record, 208, 6);
    // A loss: no ratio.
    PutFloat(s.record, 196, -10);
    EXPECT_TRUE(falseFor(49, &q));
    PutFloat(s.record, 196, 6000);
    // No traded minutes, no base volume.
    data.minutes = 0;
    EXPECT_TRUE(falseFor(51, &q));
    data.minutes = 120;
    // An index: 股东权益比, 净资产收益率, 市盈率, 换手率, 量比.
    SelectSecurity& index = data.Add(1, "000001");
    index.record = s.record;
    std::memcpy(index.record.code, "000001", 7);
    index.record.market = 1;
    for (int id : {29, 34, 49, 50, 51})
        EXPECT_TRUE(falseFor(id, &q) == false) << id;
    for (int id : {29, 34, 49, 50, 51}) {
        double v;
        EXPECT_FALSE(core.FieldValue(id, &index.record, &q, &v)) << id;
    }
    // The indicators without bars.
    SelectSecurity& bare = data.Add(2, "600009");
    double v;
    for (int id : {61, 62, 63, 64, 65})
        EXPECT_FALSE(core.FieldValue(id, &bare.record, &q, &v)) << id;
}

TEST_F(CustomCore, ComparisonsAndCombination)
{
    CCustomSelectCore core(&calc, &data);
    auto cond = [](int field, int compare, float f, int32_t i) {
        CustomConditionRecord c{};
        c.field = int16_t(field);
        c.compare = compare;
        if (field >= 60)
            SetCustomThreshold(c, i);
        else
            SetCustomThreshold(c, f);
        return c;
    };
    struct Case {
        CustomConditionRecord c;
        bool selected;
    } cases[] = {
        {cond(40, 0, 10.4f, 0), true},     {cond(40, 0, 10.5f, 0), false}, {cond(40, 1, 10.50005f, 0), true},
        {cond(40, 1, 10.5002f, 0), false}, {cond(40, 2, 10.6f, 0), true},  {cond(60, 1, 0, 730), true},
        {cond(60, 0, 0, 730), false},      {cond(60, 2, 0, 731), true},    {cond(3, 0, -1e9f, 0), false},
        {cond(40, 7, 0, 0), false},
    };
    for (const Case& c : cases) {
        core.conditions = {c.c};
        EXPECT_EQ(core.Evaluate(&data.securities[0].record), c.selected) << c.c.field << " " << c.c.compare;
    }
    // 现价 never selects a security without a last price, whatever the comparison.
    data.securities[0].quote.last = 0;
    for (int compare = 0; compare < 3; ++compare) {
        core.conditions = {cond(40, compare, compare == 0 ? -1.0f : compare == 1 ? 0.0f : 1.0f, 0)};
        EXPECT_FALSE(core.Evaluate(&data.securities[0].record)) << compare;
    }
    data.securities[0].quote.last = 10.5f;
    core.conditions = {cond(40, 2, 5, 0), cond(0, 0, 1, 0)};
    core.combination = 0;
    EXPECT_FALSE(core.Evaluate(&data.securities[0].record));
    core.combination = 1;
    EXPECT_TRUE(core.Evaluate(&data.securities[0].record));
    // The display text: "%s %s %.2f%s" or "%s %s %d%s", at most 49 bytes.
    EXPECT_EQ(CustomConditionText(*FindCustomField(40), 0, 10.5f, 0), "现价 > 10.50元");
    EXPECT_EQ(CustomConditionText(*FindCustomField(60), 2, 0, 30), "上市天数 < 30天");
    EXPECT_LE(CustomConditionText(*FindCustomField(24), 1, 1e30f, 0).size(), 49u);
}
