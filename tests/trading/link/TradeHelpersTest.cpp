/*
 * Runs the trade helpers on small tables of inputs and expected results: account masking, lists in
 * ini files, remembered combo texts, list exports, date steps and message box buttons. Much of
 * their state is global, such as g_wtSession and the display settings, so tests set it before the
 * calls and several put it back afterwards. Outside effects are caught by test objects: FakeList
 * feeds the exporters, TradeShellRecorder notes what the shell is asked to do, and an answer
 * function replies for the message box. Files go to a temporary folder and are read back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ini/Profile.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/link/TradeShellRecorder.h"
#include "tests/support/TempFolder.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/WtSession.h"

namespace {

TEST(TradeHelpers, AccountDisplay)
{
    g_accountDisplayPattern.clear();
    g_accountDisplayWhole = 0;
    g_wtSession.brokerId = 0;
    // With no pattern the last ten characters are shown; broker 14 shows the first two and the
    // last eight, 12 and 56789012. A pattern is laid over the end of the account and drops what
    // stands under a question mark: ##?# over 8765 gives 875.
    struct Case {
        const char* pattern;
        int broker;
        const char* account;
        const char* shown;
    } cases[] = {
        {"", 0, "123456789012", "3456789012"},
        {"", 0, "12345678", "12345678"},
        {"", 0, "123456789012345", "6789012345"},
        {"", 14, "123456789012", "1256789012"},
        {"##?#", 0, "98765", "875"},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        g_accountDisplayPattern = c.pattern;
        g_wtSession.brokerId = c.broker;
        std::string out = "junk";
        MaskAccountText(c.account, out);
        EXPECT_EQ(out, c.shown) << c.account << " " << c.pattern;
    }
    g_accountDisplayWhole = 1;
    std::string out;
    MaskAccountText("123456789012", out);
    EXPECT_EQ(out, "123456789012");
    g_accountDisplayWhole = 0;
    g_accountDisplayPattern.clear();
    g_wtSession.brokerId = 0;

    g_wtSession.relayMode = 0;
    // In relay mode 0 the login text is masked to ten characters like a displayed account; mode 2
    // keeps it whole, with its leading Y.
    StoreLoginAccountText("Y123456789012");
    EXPECT_EQ(g_wtSession.loginAccountText, "3456789012");
    g_wtSession.relayMode = 2;
    StoreLoginAccountText("Y123456789012");
    EXPECT_EQ(g_wtSession.loginAccountText, "Y123456789012");
    g_wtSession.relayMode = 0;
}

TEST(TradeHelpers, IniLists)
{
    qortest::TempFolder dir;
    std::string text = "[L]\nN=250\n";
    // Key 7 is written as K7, the others with at least two digits, as K01 or K100, so slot 6 can
    // only be filled by a second lookup without the zero.
    for (int i = 1; i <= 250; ++i) {
        char line[64];
        std::snprintf(line, sizeof(line), i == 7 ? "K%d=seven\n" : "K%02d=v%d\n", i, i);
        text += line;
    }
    // The literal is split after \x01 because c and d are hex digits and would join the escape.
    // K02 is absent, and the 40 letters of K03 exceed the 29 a slot returns.
    text += "[C]\nN=3\nK01=ab\x01" "cd\nK03=" + std::string(40, 'z') + "\n[I]\nN=-4\n[J]\nN=3\nX01=5\nX2=6\n";
    dir.write("a.ini", text);
    const std::string file = dir.winPath() + "a.ini";

    TextSlot textSlots[200] = {};
    EXPECT_EQ(ReadIniStringList(textSlots, "K", "L", 200, "N", file.c_str()), 200);
    EXPECT_STREQ(textSlots[0], "v1");
    EXPECT_STREQ(textSlots[6], "seven") << "single-digit key when the two-digit one is missing";
    EXPECT_STREQ(textSlots[199], "v200");

    TextSlot small[5] = {};
    EXPECT_EQ(ReadIniStringList(small, "K", "C", 5, "N", file.c_str()), 3);
    EXPECT_STREQ(small[0], "ab") << "cut at the control character";
    EXPECT_STREQ(small[1], "");
    EXPECT_EQ(std::strlen(small[2]), 29u);
    EXPECT_EQ(ReadIniStringList(small, "K", "I", 5, "N", file.c_str()), 0);

    int values[4] = {};
    // X2 is found by its single-digit key, and the missing third number reads as -1, not 0.
    EXPECT_EQ(ReadIniIntList(values, "X", "J", 4, "N", file.c_str()), 3);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[1], 6);
    EXPECT_EQ(values[2], -1);

    TextSlot out[2] = {"first", "second"};
    WriteIniStringList(out, "ZH", "ACC", 2, "ZHNUM", file.c_str());
    char v[32];
    GetPrivateProfileStringA("ACC", "ZHNUM", "", v, sizeof(v), file.c_str());
    EXPECT_STREQ(v, "02");
    TextSlot back[2] = {};
    EXPECT_EQ(ReadIniStringList(back, "ZH", "ACC", 2, "ZHNUM", file.c_str()), 2);
    EXPECT_STREQ(back[1], "second");
}

TEST(TradeHelpers, CommaFields)
{
    // Fields count from 1, and size includes the terminator, so size 4 leaves abc of abcdef. Field
    // 0 and fields past the end come back empty.
    struct Case {
        const char* text;
        int n;
        int size;
        const char* out;
    } cases[] = {{"a,b,c", 1, 16, "a"}, {"a,b,c", 3, 16, "c"}, {"a,b,c", 4, 16, ""}, {"a,,c", 2, 16, ""},
                 {"abcdef", 1, 4, "abc"}, {"", 1, 16, ""},   {"a,b", 0, 16, ""}};
    for (const Case& c : cases) {
        char out[16] = "x";
        GetCommaField(c.text, out, c.n, c.size);
        EXPECT_STREQ(out, c.out) << c.text << " " << c.n;
    }
}

TEST(TradeHelpers, RememberedComboTexts)
{
    const std::vector<std::string> items = {"111", "222", "333"};
    TextSlot textSlots[5];
    EXPECT_EQ(RememberComboText(textSlots, items, " 444 ", 5, 1), 4);
    EXPECT_STREQ(textSlots[0], "444");
    EXPECT_STREQ(textSlots[1], "111");
    EXPECT_STREQ(textSlots[3], "333");
    EXPECT_EQ(RememberComboText(textSlots, items, "444", 2, 1), 2) << "no more than max";
    EXPECT_STREQ(textSlots[1], "111");
    EXPECT_EQ(RememberComboText(textSlots, items, "444", 5, 0), 4);
    EXPECT_STREQ(textSlots[1], "");
    // 333 is already in the list, so the count stays 3. It changes places with 111, which moves to
    // the third slot.
    EXPECT_EQ(RememberComboText(textSlots, items, "333", 5, 1), 3);
    EXPECT_STREQ(textSlots[0], "333") << "the chosen text comes first";
    EXPECT_STREQ(textSlots[2], "111");
    EXPECT_EQ(RememberComboText(textSlots, items, "222", 5, 0), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(textSlots[i], "") << "keepList 0 clears every slot";
}

// Two rows and three columns chosen for the exporters' special cases: a header with blanks around
// it, a column without header text, a code with leading zeros in a column of kind 2, and a padded
// number. Setting funds makes the exporters use the summary lines.
class FakeList : public TradeListSource {
public:
    int ColumnCount() const override { return 3; }
    bool HeaderText(int c, std::string& t) const override
    {
        if (c == 2)
            return false;
        t = c == 0 ? " 代码 " : "数量";
        return true;
    }
    int RowCount() const override { return 2; }
    std::string CellText(int r, int c) const override
    {
        static const char* cells[2][3] = {{"600000", " 100", "x"}, {"000001", "25000", "yy"}};
        return cells[r][c];
    }
    int ColumnKind(int c) const override { return c == 0 ? 2 : 1; }
    bool IsFundsView() const override { return funds; }
    std::string FundsSummaryLine(int i) const override
    {
        // 6 name, separator, five times label(5) + value(14) + separator.
        std::string line = "RMB   |";
        for (int k = 0; k < 5; ++k) {
            char field[32];
            std::snprintf(field, sizeof(field), "L%d:  %14d|", k, (i + 1) * 100 + k);
            line += field;
        }
        return line;
    }
    bool funds = false;
};

TEST(TradeHelpers, ListExports)
{
    qortest::TempFolder dir;
    FakeList list;
    const std::string sheet = dir.winPath() + "list.xls";
    ASSERT_EQ(ExportListToSpreadsheetText(list, sheet.c_str()), 1);
    EXPECT_EQ(dir.read("list.xls"), "=\"代码\"\t=\"数量\"\t\t\r\n"
                                    "=\"600000\"\t100\t=\"x\"\t\r\n"
                                    "=\"000001\"\t25000\t=\"yy\"\t\r\n");

    const std::string plain = dir.winPath() + "list.txt";
    ASSERT_EQ(ExportListToPlainText(list, plain.c_str()), 1);
    // Columns are as wide as their longest cell plus eight: 6 + 8 = 14, 5 + 8 = 13 and 2 + 8 = 10.
    // The third header is missing, so the second is followed by 9 + 10 = 19 spaces.
    EXPECT_EQ(dir.read("list.txt"), "代码" + std::string(10, ' ') + "数量" + std::string(19, ' ') + "\r\n" +
                                    "600000" + std::string(8, ' ') + "100" + std::string(10, ' ') + "x" +
                                    std::string(9, ' ') + "\r\n" + "000001" + std::string(8, ' ') + "25000" +
                                    std::string(8, ' ') + "yy" + std::string(8, ' ') + "\r\n");

    list.funds = true;
    ASSERT_EQ(ExportListToSpreadsheetText(list, sheet.c_str()), 1);
    const std::string s = dir.read("list.xls");
    // Cuts out the second line, from behind the first line break up to the next; the labels are
    // gone and the values keep their 14-character padding.
    EXPECT_EQ(s.substr(s.find("\r\n") + 2, s.find("\r\n", s.find("\r\n") + 2) - s.find("\r\n") - 2),
              "=\"RMB   \"\t=\"           100\"\t=\"           101\"\t=\"           102\"\t=\"           103\"\t"
              "=\"           104\"\t");
    ASSERT_EQ(ExportListToPlainText(list, plain.c_str()), 1);
    const std::string p = dir.read("list.txt");
    EXPECT_EQ(p.find(list.FundsSummaryLine(0) + "\r\n"), 0u);
    EXPECT_NE(p.find("\r\n" + std::string(103, '-') + "\r\n\r\n"), std::string::npos);

    EXPECT_EQ(ExportListToPlainText(list, (dir.winPath() + "no\\such\\folder\\x.txt").c_str()), 0);
    EXPECT_EQ(ExportListToSpreadsheetText(list, ""), 0);
}

TEST(TradeHelpers, DateSteps)
{
    struct Case {
        int y, m, d;
        int ny, nm, nd;
    } cases[] = {{2024, 2, 28, 2024, 2, 29}, {2023, 2, 28, 2023, 3, 1}, {2024, 12, 31, 2025, 1, 1},
                 {1900, 2, 28, 1900, 3, 1},  {2000, 2, 28, 2000, 2, 29}, {2024, 4, 30, 2024, 5, 1},
                 {2024, 5, 15, 2024, 5, 16}};
    // tm counts years from 1900 and months from 0, so the table's dates are shifted on the way in
    // and back. The clock starts at 13:05 to show that it is reset to midnight.
    for (const Case& c : cases) {
        std::tm t{};
        t.tm_year = c.y - 1900;
        t.tm_mon = c.m - 1;
        t.tm_mday = c.d;
        t.tm_hour = 13;
        t.tm_min = 5;
        AdvanceDateOneDay(t);
        EXPECT_EQ(t.tm_year + 1900, c.ny);
        EXPECT_EQ(t.tm_mon + 1, c.nm);
        EXPECT_EQ(t.tm_mday, c.nd);
        EXPECT_EQ(t.tm_hour, 0);
        EXPECT_EQ(t.tm_min, 0);
    }
    std::time_t out = 0;
    EXPECT_EQ(SubtractSecondsFromTime(1000, &out, 60), 940);
    EXPECT_EQ(out, 940);
    EXPECT_EQ(AddSecondsToTime(1000, 60), 1060);
    EXPECT_EQ(ReturnZero(), 0);
}

TEST(TradeHelpers, ShellSteps)
{
    tradetest::TradeShellRecorder shell;
    g_programFolder = "C:\\Pelwo";

    g_wtSession.mockTrading = 1;
    RestartIdleTimer();
    EXPECT_EQ(shell.lastInterval, 0) << "no idle lock in mock trading";
    g_wtSession.mockTrading = 0;
    RestartIdleTimer();
    EXPECT_EQ(shell.lastInterval, 120000);

    // The flag works once: the first call clears it and opens nothing, the second opens the help
    // file.
    g_suppressNextHelp = 1;
    ShowHelpFile();
    EXPECT_EQ(shell.opened, "");
    EXPECT_EQ(g_suppressNextHelp, 0);
    ShowHelpFile();
    EXPECT_EQ(shell.opened, "C:\\Pelwo\\pelwo.chm");

    g_blankViewBlocked = 1;
    ActivateBlankView();
    EXPECT_EQ(shell.blankViews, 0);
    g_blankViewBlocked = 0;
    ActivateBlankView();
    EXPECT_EQ(shell.blankViews, 1);
    g_programFolder.clear();
}

TEST(TradeHelpers, MessageBoxKinds)
{
    // Kinds 273 and 1297 focus the second button, and 99 gets the same single button as 0.
    struct Case {
        int kind;
        bool randomHost;
        std::vector<int> results;
        int focused;
    } cases[] = {{0, false, {1}, 0},        {1, false, {1, 2}, 0},    {4, false, {6, 7}, 0},
                 {5, false, {4, 2}, 0},     {273, false, {6, 7}, 1},  {1297, false, {1, 2}, 1},
                 {99, false, {1}, 0}};
    for (const Case& c : cases) {
        const std::vector<TradeBoxButton> b = TradeMessageBoxButtons(c.kind, c.randomHost);
        ASSERT_EQ(b.size(), c.results.size()) << c.kind;
        for (size_t i = 0; i < b.size(); ++i) {
            EXPECT_EQ(b[i].result, c.results[i]) << c.kind;
            EXPECT_EQ(b[i].focused, int(i) == c.focused) << c.kind;
        }
    }
    EXPECT_EQ(TradeMessageBoxButtons(5, true)[1].label, u"退出系統");
    EXPECT_EQ(TradeMessageBoxButtons(5, false)[1].label, u"自動重連");

    // Answers 7 only when text, kind and icon all arrive unchanged; with 0 for anything else a
    // mix-up would show.
    qortest::AnswerTradeBoxes([](const char* text, const char*, int kind, int icon) {
        return std::strcmp(text, "确认?") == 0 && kind == 4 && icon == 32 ? 7 : 0;
    });
    EXPECT_EQ(ShowTradeMessageBox("确认?", "提示", 4, 32, 0), 7);
    qortest::AnswerTradeBoxes(nullptr);
    // Without a window system the box answers with its focused button.
    EXPECT_EQ(ShowTradeMessageBox("x", "y", 273, 16, 1), 7);
    EXPECT_EQ(ShowTradeMessageBox(nullptr, nullptr, 0, 0, 0), 1);
}

} // namespace
