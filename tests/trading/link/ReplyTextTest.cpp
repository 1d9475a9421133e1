/*
 * Pins down the texts the trading link shows for reply fields, errors and numbers, and the storage
 * of reply pages. The text tests call plain functions with tables of input and expected output.
 * The page tests define structure 1115 in the global dictionary, build pages with COrdicom, append
 * them to a global part list, and then reopen single rows by part and line. Dictionary, part lists
 * and session are shared globals, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "outside/ordicom/Ordicom.h"
#include "trading/link/ReplyText.h"
#include "trading/link/WtSession.h"

namespace {

TEST(ReplyText, FieldTexts)
{
    // A code with no text of its own comes back unchanged, as 125 with "7" does, and so does a
    // number too long to convert. "12abc" is still taken as a code. Field 212 depends on size:
    // 0.0003 is shown as a rate, times 10000, but 1 as an amount of money.
    struct Case {
        int field;
        const char* raw;
        const char* text;
    } cases[] = {
        {125, "0", "深圳A股"},   {125, "1", "上海A股"},      {125, "14", "三板港币"}, {125, "7", "7"},
        {130, "A", "中签放弃"},  {130, "1", "卖出"},         {130, "", "买入"},       {130, "B", "买入"},
        {130, "8", "展期"},      {130, "9", "9"},            {132, "2", "港币"},      {513, "2", "平今仓"},
        {514, "1", "套期保值"},  {212, "0.0003", "3.000%oo"}, {541, "0.25", "25.000%"}, {545, "5", "5.000元"},
        {212, "1", "1.000元"},   {140, "600000", "600000"},  {125, "12abc", "三板A股"},
        {125, "99999999999999999999", "99999999999999999999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFieldValue(c.field, c.raw), c.text) << c.field << " " << c.raw;
    // A null value gives the same text as "0".
    EXPECT_EQ(FormatFieldValue(125, nullptr), "深圳A股");
}

TEST(ReplyText, NumericFieldsAndColumnSets)
{
    for (int id : {98, 145, 200, 351})
        EXPECT_EQ(IsNumericFieldId(id), 1) << id;
    for (int id : {0, 140, 203, 352})
        EXPECT_EQ(IsNumericFieldId(id), 0) << id;
    FieldIdSet set;
    set.count = 2;
    set.ids[0] = 140;
    set.ids[1] = 145;
    // Filled although the count is 2, to show that the count and not the array content decides
    // what is found.
    set.ids[2] = 200;
    EXPECT_EQ(ContainsFieldId(set, 145), 1);
    EXPECT_EQ(ContainsFieldId(set, 200), 0) << "beyond the count";
    set.count = 1000;
    EXPECT_EQ(ContainsFieldId(set, 200), 1);
    // A negative count must act as an empty set.
    set.count = -3;
    EXPECT_EQ(ContainsFieldId(set, 140), 0);
}

TEST(ReplyText, CellComparison)
{
    // Kind 1 compares as numbers, so " 12" is above "9"; kind 2 compares as text, where the
    // leading space puts it below. Orders 2 and 4 turn the result round. Order 5 and kind 7 are
    // not known and give 0, which leaves the cells as equals.
    struct Case {
        const char* a;
        const char* b;
        int order;
        int kind;
        int result;
    } cases[] = {
        {" 12", "9", 1, 1, 1},    {" 12", "9", 1, 2, -1},   {" 12", "9", 2, 1, -1}, {"12", "12 ", 3, 1, 0},
        {"1.5", "1.25", 1, 3, 1}, {"1.5", "1.25", 4, 3, -1}, {"a", "b", 4, 2, 1},     {"a", "b", 5, 2, 0},
        {"a", "b", 1, 7, 0},      {"", "x", 1, 2, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareCellTexts(c.a, c.b, c.order, c.kind), c.result) << c.a << "|" << c.b;
}

TEST(ReplyText, PriceEntryTrim)
{
    // Surplus decimals are cut, not rounded: 12.3456 becomes 12.34 with two decimals, where
    // rounding would give 12.35.
    struct Case {
        const char* text;
        const char* format;
        const char* out;
    } cases[] = {
        {"12.3456", "%.2f", "12.34"}, {"12.3456", "%.3f", "12.345"}, {"12.34a", "%.2f", "12.34"},
        {"12a34", "%.2f", "12"},      {"abc", "%.2f", "ab"},         {"", "%.2f", ""},
        {"7", "%.3f", "7"},           {"1.2.345", "%.2f", "1.2."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimPriceText(c.text, c.format), c.out) << c.text;
}

TEST(ReplyText, ErrorTexts)
{
    EXPECT_STREQ(GetGatewayErrorText(-5), "连接柜台失败!");
    EXPECT_STREQ(GetGatewayErrorText(-4), "你的帐号被冻结!");
    EXPECT_STREQ(GetGatewayErrorText(-2), "交易网关配置或调度错误!");
    // A code without an entry falls back to a general text, so callers always get something to
    // show for it.
    EXPECT_STREQ(GetGatewayErrorText(7), "未知错误!");
    EXPECT_STREQ(GetSecurityServerErrorText(0), "操作成功完成!");
    EXPECT_STREQ(GetSecurityServerErrorText(-102), "安全帐户已被吊销,请用DirORE加密方式登录,重新申请!");
    EXPECT_STREQ(GetSecurityServerErrorText(3005), "动态口令卡调用参数非法!");
    EXPECT_STREQ(GetSecurityServerErrorText(3004), "动态口令卡认证请求被拒绝");
    EXPECT_STREQ(GetSecurityServerErrorText(3033), "网络错误!");
    EXPECT_STREQ(GetSecurityServerErrorText(4000), "未知错误");
}

TEST(ReplyText, NumberTexts)
{
    EXPECT_EQ(IntToCString(-12), "-12");
    EXPECT_EQ(LongToCString(1234567890L), "1234567890");
    EXPECT_EQ(UShortToCString(65535), "65535");
    // Rounds, unlike TrimPriceText: 10.456 becomes 10.46.
    EXPECT_EQ(PriceToCString(10.456f, 2), "10.46");
    EXPECT_EQ(PriceToCString(10.4561f, 3), "10.456");
    EXPECT_EQ(PriceToCString(1.5f, 4), "1.500") << "anything but 2 gives three decimals";
    EXPECT_EQ(FormatLong(-5), "-5");
}

class ReplyParts : public testing::Test {
protected:
    // The fields and the structure must be defined before Page runs, because CreateStruct looks up
    // 1115 in this dictionary. Freeing the part list makes the first appended page part 0.
    void SetUp() override
    {
        g_wtDict.Clear();
        for (int id : {140, 200, 201, 203, 204, 205})
            g_wtDict.AddField(id, 1, "f");
        g_wtDict.AddStruct(1115, {140, 201, 203, 205, 204, 200});
        FreeReplyPartList();
    }
    // Also resets mockTrading, so that a test that stops at a failed assertion does not leave it
    // set for the next one.
    void TearDown() override
    {
        FreeReplyPartList();
        FreeAuxReplyPartList();
        g_wtDict.Clear();
        g_wtSession.mockTrading = 0;
    }

    // Builds one encoded page of structure 1115. Each map is a row from field id to text, and
    // AddLine closes the row once its values are set. The buffer is then cut to the used length,
    // so a page's size is exactly its data.
    std::vector<uint8_t> Page(const std::vector<std::map<int, std::string>>& rows)
    {
        std::vector<uint8_t> buf(4096);
        COrdicom o(&g_wtDict);
        EXPECT_EQ(o.CreateStruct(1115, buf.data(), int(buf.size())), 0);
        o.InitBuffer();
        for (const auto& row : rows) {
            for (const auto& [id, v] : row)
                o.SetItemValue(id, v.c_str(), 0);
            o.AddLine();
        }
        buf.resize(size_t(o.GetUsedBufferLen()));
        return buf;
    }
};

TEST_F(ReplyParts, SavedPagesOpenByPartAndLine)
{
    const auto p0 = Page({{{140, "600000"}}, {{140, "600001"}}});
    const auto p1 = Page({{{140, "000001"}}});
    // The total is 3 for both pages; the last argument is the number of rows so far, 2 and then 3.
    ASSERT_EQ(AppendReplyPart(g_replyParts, p0.data(), int(p0.size()), 3, 2), 1);
    ASSERT_EQ(AppendReplyPart(g_replyParts, p1.data(), int(p1.size()), 3, 3), 1);
    EXPECT_EQ(CountReplyParts(g_replyParts), 2);
    EXPECT_EQ(g_replyParts.totalRows, 3);

    struct Case {
        int part;
        int line;
        int result;
        const char* code;
    } cases[] = {{0, 1, 1, "600000"}, {0, 2, 1, "600001"}, {1, 1, 1, "000001"},
                 {2, 1, 0, ""},       {0, 3, 0, ""},       {1, 0, 0, ""}};
    for (const Case& c : cases) {
        COrdicom o(&g_wtDict);
        EXPECT_EQ(OpenReplyPartLine(o, MakePartAndLine(c.part, c.line), 1115), c.result) << c.part << "/" << c.line;
        if (c.result) {
            char v[32];
            o.GetItemValueFromID(140, v, sizeof(v), 0);
            EXPECT_STREQ(v, c.code);
        }
    }
    COrdicom o(&g_wtDict);
    EXPECT_EQ(OpenReplyPartLine(o, MakePartAndLine(0, 1), 1116), 0) << "another structure";

    // Damaged data is refused, never read past.
    std::vector<uint8_t> bad = p0;
    // The append stores the changed page without complaint; the damage is noticed only when a row
    // is opened.
    bad[4] = 0xFF;
    ASSERT_EQ(AppendReplyPart(g_auxReplyParts, bad.data(), int(bad.size()), 0, 0), 1);
    EXPECT_EQ(OpenReplyPartLine(g_auxReplyParts, o, MakePartAndLine(0, 1), 1115), 0);
    EXPECT_EQ(AppendReplyPart(g_auxReplyParts, bad.data(), 0, 0, 0), 0);
    // The claimed length is far beyond the vector, so it must be refused before any copying
    // starts.
    EXPECT_EQ(AppendReplyPart(g_auxReplyParts, bad.data(), 1 << 20, 0, 0), 0);

    // Freeing must also null the payload pointer, so that a later open finds no parts instead of
    // released memory.
    FreeReplyPartList();
    EXPECT_EQ(CountReplyParts(g_replyParts), 0);
    EXPECT_EQ(g_replyParts.payload, nullptr);
    EXPECT_EQ(OpenReplyPartLine(o, MakePartAndLine(0, 1), 1115), 0);
}

TEST_F(ReplyParts, PositionRevaluedAtANewPrice)
{
    // Available 400 of a holding of 1000: the whole holding is valued.
    const auto page = Page({{{140, "600000"}, {201, "400"}, {200, "1000"}, {205, "10000"}, {204, "500"}},
                            {{140, "900901"}, {201, "0"}, {205, "100"}, {204, "5"}}});
    ASSERT_EQ(AppendReplyPart(g_replyParts, page.data(), int(page.size()), 2, 2), 1);

    PositionCell cells[3] = {};
    double change = 0;
    int currency = -1;
    EXPECT_EQ(RevaluePositionRow(&change, &currency, MakePartAndLine(0, 1), 10.5, 3, cells), 1);
    // 1000 at 10.5 is 10500, less the old value 10000 in field 205, which gives 500. The old
    // profit 500 in field 204 rises by the same amount to 1000.
    EXPECT_DOUBLE_EQ(change, 500);
    EXPECT_EQ(currency, 0);
    // Columns are zero-based places in structure 1115: 203 is at 2, 205 at 3 and 204 at 4.
    EXPECT_EQ(cells[0].column, 2);
    EXPECT_EQ(cells[1].column, 3);
    EXPECT_EQ(cells[2].column, 4);
    EXPECT_STREQ(cells[0].text, "10.50");
    EXPECT_STREQ(cells[1].text, "10500.00");
    EXPECT_STREQ(cells[2].text, "1000.00");

    // Mock trading values the same holding field.
    g_wtSession.mockTrading = 1;
    EXPECT_EQ(RevaluePositionRow(&change, &currency, MakePartAndLine(0, 1), 10.5, 3, cells), 1);
    EXPECT_DOUBLE_EQ(change, 500);
    g_wtSession.mockTrading = 0;

    // Quantity 0: the value goes to 0, the profit loses the old value.
    EXPECT_EQ(RevaluePositionRow(&change, &currency, MakePartAndLine(0, 2), 0.7, 3, cells), -1);
    // 0 times 0.7 less the old 100 is -100, and the profit goes from 5 to -95.
    EXPECT_DOUBLE_EQ(change, -100);
    // This row has the other currency, and its cells carry three decimals instead of two.
    EXPECT_EQ(currency, 1);
    EXPECT_STREQ(cells[0].text, "0.700");
    EXPECT_STREQ(cells[1].text, "0.000");
    EXPECT_STREQ(cells[2].text, "-95.000");

    // Only part 0 exists, so the row cannot be found and the result is 0.
    EXPECT_EQ(RevaluePositionRow(&change, &currency, MakePartAndLine(1, 1), 1, 3, cells), 0);
}

// Support is read from the dictionary: 1115 counts as long as its structure is defined, and
// nothing does once the dictionary is cleared.
TEST_F(ReplyParts, SupportedFunctions)
{
    EXPECT_EQ(IsWtFunctionSupported(1115), 1);
    EXPECT_EQ(IsWtFunctionSupported(202), 0);
    g_wtDict.Clear();
    EXPECT_EQ(IsWtFunctionSupported(1115), 0);
}

} // namespace
