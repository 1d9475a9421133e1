// The formula language against hand-computed values over seven bars, its
// line attributes, drawing functions and the errors it reports.
#include "outside/qalcen/FormulaLang.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace qalcen;

namespace {

// Stands for "no value on this bar" in the expected series. NaN compares unequal even to itself,
// so ExpectSeries has to recognise it with isnan and not by comparison.
constexpr double N_ = std::numeric_limits<double>::quiet_NaN();

// Small whole closes keep the table below within reach of hand calculation: MA(C,3) on bar 2 is
// (10+12+11)/3 = 11. They both rise and fall, so comparisons, extremes and crossings have
// something to tell apart. A change to any close invalidates most of the table.
std::vector<CalcBarRecord> SevenBars()
{
    const float closes[] = {10, 12, 11, 13, 15, 14, 16};
    std::vector<CalcBarRecord> bars(7);
    for (int i = 0; i < 7; ++i) {
        CalcBarRecord& b = bars[i];
        std::memset(&b, 0, sizeof b);
        b.close = closes[i];
        // Open, high and low keep a fixed distance from the close, so H-L+O-C is 2 - 0.5 = 1.5 on
        // each bar.
        b.open = closes[i] - 0.5f;
        b.high = closes[i] + 1;
        b.low = closes[i] - 1;
        b.volume = 100 * (i + 1);
        b.amount = b.close * b.volume * 100;
    }
    return bars;
}

// One formula and the series its last output line must give. A function with a full window of n
// has no value on its first n-1 bars, while a window of 0 in SUM and HHV reaches back to the first
// bar. A comparison with a missing value gives 0, not a missing value: REF(C,1)>0 starts with 0. A
// division by zero gives no value, as C/(C-10) does on bar 0.
struct ValueCase {
    const char* text;
    // One entry for each of the seven bars, oldest first. EMA(C,3) weighs the new close by 2/(3+1)
    // = 0.5, hence the same numbers as DMA(C,0.5). SMA(C,3,1) takes a third of the new close and
    // two thirds of the previous result: (12 + 2*10)/3 = 10.666667 on bar 1.
    std::vector<double> expected;
};

// N is the one parameter, 2 here.
const ValueCase kValueCases[] = {
    {"X: C+1;", {11, 13, 12, 14, 16, 15, 17}},
    {"X: MA(C,3);", {N_, N_, 11, 12, 13, 14, 15}},
    {"X: MA(C,N);", {N_, 11, 11.5, 12, 14, 14.5, 15}},
    {"X: REF(C,2);", {N_, N_, 10, 12, 11, 13, 15}},
    {"X: SUM(C,0);", {10, 22, 33, 46, 61, 75, 91}},
    {"X: SUM(C,2);", {N_, 22, 23, 24, 28, 29, 30}},
    {"X: HHV(C,3);", {N_, N_, 12, 13, 15, 15, 16}},
    {"X: HHV(C,0);", {10, 12, 12, 13, 15, 15, 16}},
    {"X: LLV(C,3);", {N_, N_, 10, 11, 11, 13, 14}},
    {"X: LLV(C,4);", {N_, N_, N_, 10, 11, 11, 13}},
    {"X: HHV(C,7);", {N_, N_, N_, N_, N_, N_, 16}},
    {"X: HHV(REF(C,1),2);", {N_, 10, 12, 12, 13, 15, 15}},
    {"X: COUNT(C>REF(C,1),3);", {N_, N_, 1, 2, 2, 2, 2}},
    {"X: CROSS(C,12.5);", {N_, 0, 0, 1, 0, 0, 0}},
    {"X: IF(C>12,1,2);", {2, 2, 2, 1, 1, 1, 1}},
    {"X: BARSLAST(C<12);", {0, 1, 0, 1, 2, 3, 4}},
    {"X: C/(C-10);", {N_, 6, 11, 13.0 / 3, 3, 3.5, 16.0 / 6}},
    {"X: EMA(C,3);", {10, 11, 11, 12, 13.5, 13.75, 14.875}},
    {"X: SMA(C,3,1);", {10, 10.666667, 10.777778, 11.518519, 12.679012, 13.119342, 14.079561}},
    {"X: STD(C,3);", {N_, N_, 1, 1, 2, 1, 1}},
    {"X: STD(C,1);", {N_, N_, N_, N_, N_, N_, N_}}, // the sample deviation of one value is 0/0
    {"X: STD(C,N-1);", {N_, N_, N_, N_, N_, N_, N_}},
    {"X: AVEDEV(C,3);", {N_, N_, 2.0 / 3, 2.0 / 3, 4.0 / 3, 2.0 / 3, 2.0 / 3}},
    {"X: ABS(C-13);", {3, 1, 2, 0, 2, 1, 3}},
    {"X: MAX(C,12)+MIN(C,12);", {22, 24, 23, 25, 27, 26, 28}},
    {"X: C>11 AND C<15;", {0, 1, 0, 1, 0, 1, 0}},
    {"X: C<11 OR NOT(C<15);", {1, 0, 0, 0, 1, 0, 1}},
    {"X: C>11 && C<=13 || C=16;", {0, 1, 0, 1, 0, 0, 1}},
    {"X: C<>12;", {1, 0, 1, 1, 1, 1, 1}},
    {"X: DMA(C,0.5);", {10, 11, 11, 12, 13.5, 13.75, 14.875}},
    {"X: -C+2*3;", {-4, -6, -5, -7, -9, -8, -10}},
    {"A:=C-10; X: A*A;", {0, 4, 1, 9, 25, 16, 36}},
    {"X: V/100;", {1, 2, 3, 4, 5, 6, 7}},
    {"X: H-L+O-C;", {1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5}},
    {"X: 5;", {5, 5, 5, 5, 5, 5, 5}},
    {"X: MA(C,0);", {N_, N_, N_, N_, N_, N_, N_}},
    {"X: MA(C,-3);", {N_, N_, N_, N_, N_, N_, N_}},
    {"X: MA(C,100000);", {N_, N_, N_, N_, N_, N_, N_}},
    {"X: SUM(C,100000)+HHV(C,100000)+STD(C,100000);", {N_, N_, N_, N_, N_, N_, N_}},
    {"X: REF(C,-1);", {N_, N_, N_, N_, N_, N_, N_}},
    {"X: REF(C,BARSLAST(C<12));", {10, 10, 11, 11, 11, 11, 11}},
    {"X: REF(C,1)>0;", {0, 1, 1, 1, 1, 1, 1}},
    {"M:=N*2; X: REF(C,M);", {N_, N_, N_, N_, 10, 12, 11}},
    {"{a note} X: C; // to the end", {10, 12, 11, 13, 15, 14, 16}},
    {"x: ma(c,3);", {N_, N_, 11, 12, 13, 14, 15}},
    {"\xBE\xF9\xD6\xB5: MA(C,3); X: \xBE\xF9\xD6\xB5-1;", {N_, N_, 10, 11, 12, 13, 14}}, // 均值
    {"X: CAPITAL;", {50, 50, 50, 50, 50, 50, 50}},
    {"X: V/capital+Capital;", {52, 54, 56, 58, 60, 62, 64}},
    {"MA: MA(C,3); X: MA+1;", {N_, N_, 12, 13, 14, 15, 16}},
    {"COLORK: C>12; LINETHICKS:=1; X: COLORK+LINETHICKS;", {1, 1, 1, 2, 2, 2, 2}},
};

// Compares bar by bar and names the formula and the bar in each failure. The tolerance of 1e-5
// leaves room for table entries written with six decimals.
void ExpectSeries(const Series& got, const std::vector<double>& want, const std::string& what)
{
    // Must be fatal, because the loop indexes got by the length of want. The assertion only leaves
    // this helper; the calling test goes on with its next case.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        // A missing value has to be missing in the result too. EXPECT_NEAR can't check that, since
        // a difference with NaN is never within the tolerance.
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << what << " bar " << i << " got " << got[i];
        else
            EXPECT_NEAR(got[i], want[i], 1e-5) << what << " bar " << i;
    }
}

} // namespace

TEST(FormulaLang, ValuesAgainstHandComputedTable)
{
    const auto bars = SevenBars();
    // The first slot feeds N, the only parameter name given to Compile. The last slot is what
    // CAPITAL reads, in any letter case: V/capital+Capital on bar 0 is 100/50 + 50 = 52.
    const double p[7] = {2, 0, 0, 0, 0, 0, 50};
    for (const ValueCase& c : kValueCases) {
        FormulaProgram prog;
        LangError err;
        // Fatal, since a program that failed to compile has no lines, and Lines().size() - 1 would
        // wrap round to a huge index below.
        ASSERT_TRUE(prog.Compile(c.text, {"N"}, err)) << c.text << ": " << err.line << ":" << err.column << " " << err.text;
        std::vector<Series> out;
        prog.Run(bars.data(), 7, p, out);
        // The last line is the one checked ("X" or the only one).
        ExpectSeries(out[prog.Lines().size() - 1], c.expected, c.text);
    }
}

TEST(FormulaLang, LineAttributes)
{
    FormulaProgram prog;
    LangError err;
    ASSERT_TRUE(prog.Compile("A: C, COLORSTICK, COLOR0000FF, LINETHICK3; B: C, NODRAW; K: C>O, COLOR5;\n"
                             "D: C, VOLSTICK; E: C, STICK; F: C, LINESTICK; G: C, CIRCLEDOT; H1: C, CROSSDOT; "
                             "I: C, POINTDOT;",
        {}, err))
        << err.text;
    const auto& l = prog.Lines();
    // The checks below index up to l[8], so a wrong count has to end the test here.
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[0].name, "A");
    EXPECT_EQ(l[0].drawType, 2);
    // Six digits after COLOR are read as a hexadecimal colour and raise colourFlag. A single
    // digit, as in COLOR5 on line K, is a colour number and goes to colourNumber instead.
    EXPECT_EQ(l[0].colour, 0x0000FFu);
    EXPECT_EQ(l[0].colourFlag, 1);
    EXPECT_EQ(l[0].width, 3);
    // 255 is the draw type of NODRAW: the line is still listed among the output lines. Without a
    // colour attribute colourFlag stays 0.
    EXPECT_EQ(l[1].drawType, 255);
    EXPECT_EQ(l[1].colourFlag, 0);
    EXPECT_EQ(l[2].colourNumber, 5);
    // In the order of lines D to I: VOLSTICK, STICK, LINESTICK, CIRCLEDOT, CROSSDOT, POINTDOT.
    // COLORSTICK, checked on line A, is type 2.
    const int32_t styles[] = {1, 4, 5, 6, 7, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(l[3 + i].drawType, styles[i]);
}

TEST(FormulaLang, DrawingFunctionsCarryArraysAndMarker)
{
    const auto bars = SevenBars();
    std::vector<std::string> kept;
    // Takes the text of DRAWTEXT during compilation and returns a record number. The formula then
    // carries that number, here 3, as a numeric argument in place of the string.
    const TextRecordFn store = [&](const std::string& t) {
        kept.push_back(t);
        return 3;
    };
    FormulaProgram prog;
    LangError err;
    ASSERT_TRUE(prog.Compile("DRAWKLINE(H,O,L,C); STICKLINE(C>12,C,O,2,0); DRAWICON(C>14,L,1); "
                             "DRAWTEXT(C>15,H,'\xC2\xF2');",
        {}, err, store))
        << err.text;
    ASSERT_EQ(prog.Lines().size(), 4u);
    // The text arrives without its quotes and as the same GBK bytes that stood in the formula.
    EXPECT_EQ(kept, std::vector<std::string>{"\xC2\xF2"});
    std::vector<Series> out;
    // No parameter array is needed, because the program was compiled without parameter names.
    prog.Run(bars.data(), 7, nullptr, out);
    const int n = 7;
    for (int l = 0; l < 4; ++l) {
        // A drawing line yields six blocks of n values, one for each argument slot, and one marker
        // behind them. Argument k on bar i is at k*n + i, so with seven bars the series has 43
        // values and the marker is at index 42.
        ASSERT_EQ(out[l].size(), size_t(6 * n + 1));
        // The four functions stand in the order of their markers, DRAWKLINE 1 to DRAWTEXT 4, which
        // lets the line index serve as the expected value. Reordering the formula breaks this
        // check.
        EXPECT_EQ(out[l][6 * n], l + 1) << "marker of line " << l;
    }
    EXPECT_EQ(out[0][0 * n + 2], 12);  // H of bar 2
    EXPECT_EQ(out[0][3 * n + 2], 11);  // C of bar 2
    EXPECT_EQ(out[1][0 * n + 3], 1);   // 13 > 12
    // A constant argument is spread over the bars like any series, so the width can be read on the
    // last bar too.
    EXPECT_EQ(out[1][3 * n + 6], 2);   // width
    // Bar 0 closes at 10, so the condition C>14 fails there, yet the icon number is present: the
    // condition doesn't blank the other arguments.
    EXPECT_EQ(out[2][2 * n + 0], 1);   // icon number
    EXPECT_EQ(out[3][2 * n + 6], 3);   // text record
    EXPECT_EQ(out[3][0 * n + 6], 1);   // 16 > 15
    // DRAWKLINE has four arguments, which leaves slots 4 and 5 without data.
    EXPECT_TRUE(std::isnan(out[0][4 * n])); // unused argument slot
}

namespace {
// A formula that must be refused, with the place and the reason. Lines and columns count from 1,
// and an error at the end of the text points one past the last byte: "X: C+" has five bytes and
// reports column 6.
struct ErrorCase {
    std::string text;
    int line, column;
    const char* message; // GBK, part of the error text
};
} // namespace

TEST(FormulaLang, ErrorsGiveLineColumnAndText)
{
    // Lines L0 to L9 take 6 bytes each and L10 to L15 take 7, together 60 + 42 = 102. The
    // seventeenth line, the first one too many, therefore starts at column 103.
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += "L" + std::to_string(i) + ": C;";
    // The blanks alone exceed the limit, so they count towards the size although the formula
    // behind them is valid. The error is placed at the start of the text.
    std::string big(FormulaProgram::kMaxTextBytes + 1, ' ');
    big += "X: C;";
    // The k-th open parenthesis is at column 3 + k, so the expected column 104 is the 101st. The
    // nesting has to be refused there and not followed through all 10000 levels.
    const std::string deep = "X: " + std::string(10000, '(') + "C" + std::string(10000, ')') + ";";
    // The k-th plus sign is at column 3 + 2k, so the expected column 803 is the 400th. There are
    // no parentheses here: the length of an expression is limited apart from its nesting.
    std::string chain = "X: C";
    for (int i = 0; i < 1000; ++i)
        chain += "+C";
    chain += ";";
    const ErrorCase cases[] = {
        {"", 1, 1, "公式没有输出线"},
        {"A:=C;", 1, 6, "公式没有输出线"},
        {"X: FOO;", 1, 4, "未知的名称"},
        {"X: FOO(C);", 1, 4, "未知的函数"},
        {"X: MA(C);", 1, 4, "函数参数个数不对"},
        {"X: IF(C,1,2,3);", 1, 4, "函数参数个数不对"},
        {"X: MA(C,3", 1, 10, "缺少逗号或右括号"},
        {"X: (C;", 1, 6, "缺少右括号"},
        {"X: C\n  Y: C;", 2, 3, "缺少分号"},
        {seventeen, 1, 103, "输出线超过16条"},
        {"ABCDEFGHIJKLMNOP: C;", 1, 1, "输出线名称超过15字节"},
        {"ABCDEFGHIJKLMNOP:= C; X: 1;", 1, 1, "变量名称超过15字节"},
        {"VOL: C;", 1, 1, "名称与系统或参数名称重复"},
        {"NODRAW: C;", 1, 1, "名称与系统或参数名称重复"},
        {"COLOR00FF00: C;", 1, 1, "名称与系统或参数名称重复"},
        {"CLOSE := 1; X: C;", 1, 1, "名称与系统或参数名称重复"},
        {"N: C;", 1, 1, "名称与系统或参数名称重复"},
        {"X: C; X: O;", 1, 7, "名称重复定义"},
        {"X: C, FOO;", 1, 7, "无法识别的线型或颜色"},
        {"X: C, COLOR17;", 1, 7, "无法识别的线型或颜色"},
        {"X: C, LINETHICK0;", 1, 7, "无法识别的线型或颜色"},
        {"X: C @;", 1, 6, "无法识别的字符"},
        {"X: C+1\xB0", 1, 7, "不完整的汉字"},
        {"X: MA(C, C);", 1, 10, "周期参数须为常数或参数"},
        {"X: 1+STICKLINE(C,C,C,1,0);", 1, 5, "画线函数只能作为输出线"},
        {"A:=DRAWICON(C,C,1); X: C;", 1, 1, "画线函数只能作为输出线"},
        {"X: 'abc';", 1, 4, "字符串只能用于DRAWTEXT"},
        {"DRAWTEXT(C,C,C);", 1, 14, "DRAWTEXT的第三个参数须为字符串"},
        {"X: C+;", 1, 6, "语法错误"},
        {"X: C+", 1, 6, "公式不完整"},
        {"{ open X: C;", 1, 1, "注释缺少右花括号"},
        {"X: 1.2.3;", 1, 4, "数字写法错误"},
        {big, 1, 1, "公式太长"},
        {deep, 1, 104, "嵌套过深"},
        {chain, 1, 803, "表达式太复杂"},
    };
    // The messages print only the first 60 bytes of the text, as some of the cases run to
    // thousands.
    for (const ErrorCase& c : cases) {
        FormulaProgram prog;
        LangError err;
        EXPECT_FALSE(prog.Compile(c.text, {"N"}, err)) << c.text.substr(0, 60);
        EXPECT_EQ(err.line, c.line) << c.text.substr(0, 60);
        EXPECT_EQ(err.column, c.column) << c.text.substr(0, 60);
        EXPECT_NE(err.text.find(c.message), std::string::npos) << c.text.substr(0, 60) << " -> " << err.text;
        // A failed compilation leaves no lines behind, not even the valid ones before the error,
        // as in "X: C; X: O;".
        EXPECT_TRUE(prog.Lines().empty());
    }
}

TEST(FormulaLang, NoBarsAndLongWindowsStayLinear)
{
    FormulaProgram prog;
    LangError err;
    ASSERT_TRUE(prog.Compile("X: STD(C,1000)+AVEDEV(C,1000)+HHV(C,5000)+SUM(C,70000);", {}, err)) << err.text;
    std::vector<Series> out;
    // Without bars a null array is accepted, and the line still gets its series, an empty one.
    prog.Run(nullptr, 0, nullptr, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].empty());
    // Long windows over many bars against a direct computation.
    const int n = 200000;
    std::vector<CalcBarRecord> bars(n);
    // A fixed seed gives the same closes on each run. The unsigned product wraps by definition,
    // and the upper 16 bits are scaled to closes from 10 to just below 15.
    uint32_t seed = 3;
    for (CalcBarRecord& b : bars) {
        std::memset(&b, 0, sizeof b);
        seed = seed * 1103515245u + 12345u;
        b.close = 10 + float(seed >> 16) / 65536.0f * 5;
    }
    FormulaProgram sd, ad;
    ASSERT_TRUE(sd.Compile("X: STD(C,1000);", {}, err));
    ASSERT_TRUE(ad.Compile("X: AVEDEV(C,1000);", {}, err));
    std::vector<Series> s, a;
    sd.Run(bars.data(), n, nullptr, s);
    ad.Run(bars.data(), n, nullptr, a);
    // Bar 998 is the last one without 1000 values behind it and bar 999 the first with them. The
    // last bar shows whether error has built up after some 199000 moves of the window.
    for (int i : {998, 999, 5000, n - 1}) {
        if (i < 999) {
            EXPECT_TRUE(std::isnan(s[0][i]));
            continue;
        }
        double m = 0;
        for (int j = i - 999; j <= i; ++j)
            m += bars[j].close;
        m /= 1000;
        double ss = 0, dev = 0;
        for (int j = i - 999; j <= i; ++j) {
            ss += (bars[j].close - m) * (bars[j].close - m);
            dev += std::fabs(bars[j].close - m);
        }
        // STD divides by n - 1 = 999, the sample deviation, while AVEDEV divides by the full 1000.
        EXPECT_NEAR(s[0][i], std::sqrt(ss / 999), 1e-6);
        EXPECT_NEAR(a[0][i], dev / 1000, 1e-6);
    }
}

namespace {

// Irregular turnovers on bars 0-399 and 800-899, none on 400-799 (a
// suspension: no volume, the close kept).
std::vector<CalcBarRecord> SuspendedBars()
{
    std::vector<CalcBarRecord> bars(900);
    uint32_t seed = 77;
    // Kept outside the loop, so a suspended bar repeats the close of bar 399 and trading resumes
    // from it on bar 800.
    float close = 12.37f;
    for (size_t i = 0; i < bars.size(); ++i) {
        CalcBarRecord& b = bars[i];
        std::memset(&b, 0, sizeof b);
        const bool trading = i < 400 || i >= 800;
        if (trading) {
            seed = seed * 1103515245u + 12345u;
            // The random part runs from -0.5 to 0.5, so a close moves by at most 3.5 percent from
            // one bar to the next.
            close *= 1 + (float((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * 0.07f;
            b.volume = int32_t(137 + (seed >> 5) % 99991);
        }
        b.close = b.open = close;
        // On a suspended bar high, low and close coincide.
        b.high = close * (trading ? 1.013f : 1);
        b.low = close * (trading ? 0.991f : 1);
        b.amount = float(b.volume) * close * 100;
    }
    return bars;
}

// The window functions by their definitions, long double over each window.
double WindowReference(const char* fn, const std::vector<double>& x, size_t i, size_t n)
{
    long double sum = 0;
    // Needs i >= n - 1. For an earlier bar the unsigned start index would wrap round and the loop
    // would add nothing.
    for (size_t j = i + 1 - n; j <= i; ++j)
        sum += x[j];
    const long double mean = sum / n;
    long double sq = 0, dev = 0;
    for (size_t j = i + 1 - n; j <= i; ++j) {
        sq += (x[j] - mean) * (x[j] - mean);
        dev += std::fabs(x[j] - mean);
    }
    if (!std::strcmp(fn, "SUM"))
        return double(sum);
    if (!std::strcmp(fn, "MA"))
        return double(mean);
    if (!std::strcmp(fn, "STD"))
        return double(std::sqrt(sq / (n - 1)));
    // Reached for AVEDEV, and for any other name that isn't one of the three above.
    return double(dev / n);
}

} // namespace

TEST(FormulaLang, WindowsOfEqualValuesAreExact)
{
    // Running sums kept the rounding of the turnovers that had left the
    // window, so fourteen bars without volume summed to a few 1e-8, and a
    // long window of one close deviated by the root of what did not cancel.
    const auto bars = SuspendedBars();
    const size_t n = bars.size();
    std::vector<double> turnover(n), close(n);
    for (size_t i = 0; i < n; ++i) {
        // The product is exact in a double: a volume of at most 17 bits times a float of 24 bits.
        turnover[i] = double(bars[i].volume) * bars[i].close;
        close[i] = bars[i].close;
    }
    for (const char* fn : {"SUM", "MA", "STD", "AVEDEV"})
        for (const size_t w : {14, 300}) // a short window and a long one
            for (const bool ofTurnover : {true, false}) {
                const std::string text = std::string("X: ") + fn + (ofTurnover ? "(V*C,N);" : "(C,N);");
                SCOPED_TRACE(text + " N=" + std::to_string(w));
                FormulaProgram prog;
                LangError err;
                ASSERT_TRUE(prog.Compile(text, {"N"}, err)) << err.text;
                const double p[7] = {double(w), 0, 0, 0, 0, 0, 0};
                std::vector<Series> out;
                prog.Run(bars.data(), int(n), p, out);
                const std::vector<double>& x = ofTurnover ? turnover : close;
                const bool sum = !std::strcmp(fn, "SUM"), ma = !std::strcmp(fn, "MA");
                // Starts at the first full window, which is also what WindowReference requires.
                for (size_t i = w - 1; i < n; ++i) {
                    // For N = 14 these are bars 413 to 799, for N = 300 bars 699 to 799. Bars 400
                    // up to there still have trading days in the window and take the tolerant
                    // check below.
                    if (i >= 400 + w - 1 && i < 800) {
                        // The window lies in the suspension: N zero turnovers, or N times one close.
                        const double want = ofTurnover ? 0.0 : sum ? close[i] * double(w) : ma ? close[i] : 0.0;
                        // Compared without tolerance, since any residue of earlier bars would be
                        // the failure looked for. The expected sum is itself exact: a float times
                        // 14 or 300 fits a double.
                        ASSERT_EQ(out[0][i], want) << "bar " << i;
                        continue;
                    }
                    // The tolerance follows the largest value in the window, as turnovers are far
                    // greater than closes. For SUM it also grows with N, because the result does.
                    double scale = 0;
                    for (size_t j = i + 1 - w; j <= i; ++j)
                        scale = std::max(scale, std::fabs(x[j]));
                    ASSERT_NEAR(out[0][i], WindowReference(fn, x, i, w), 1e-9 * scale * (sum ? double(w) : 1.0))
                        << "bar " << i;
                }
            }
}

TEST(FormulaLang, MoneyFlowOfASuspensionHasNoValue)
{
    // Money flow index: the ratio of two 14-bar sums of turnover, 0/0
    // while no volume trades.
    const auto bars = SuspendedBars();
    FormulaProgram prog;
    LangError err;
    // V1 is rising turnover over falling turnover. With both equal V1 is 1 and the index is 100 -
    // 100/2 = 50; without rising turnover it is 0.
    ASSERT_TRUE(prog.Compile("TYP:=(HIGH+LOW+CLOSE)/3;\r\n"
                             "V1:=SUM(IF(TYP>REF(TYP,1),TYP*VOL,0),N)/SUM(IF(TYP<REF(TYP,1),TYP*VOL,0),N);\r\n"
                             "mfi:100-(100/(1+V1));",
        {"N"}, err))
        << err.text;
    const double p[7] = {14, 0, 0, 0, 0, 0, 0};
    std::vector<Series> out;
    prog.Run(bars.data(), int(bars.size()), p, out);
    // Bar 14 is the first whose 14 bars, 1 to 14, each have a previous bar for REF(TYP,1).
    for (size_t i = 14; i < bars.size(); ++i) {
        // From bar 413 on the whole window is suspended, both sums are exactly 0 and the missing
        // value of 0/0 must pass through to the index.
        if (i >= 400 + 13 && i < 800) {
            EXPECT_TRUE(std::isnan(out[0][i])) << "bar " << i << " got " << out[0][i];
        } else if (!std::isnan(out[0][i])) {
            EXPECT_TRUE(out[0][i] >= 0 && out[0][i] <= 100) << "bar " << i << " got " << out[0][i];
        }
    }
    // The loop accepts a missing value on trading bars, so these two checks make sure that there
    // is an index just before the suspension and again at the end.
    EXPECT_FALSE(std::isnan(out[0][399]));
    EXPECT_FALSE(std::isnan(out[0][899]));
}
