/*
 * Checks user-defined column lists: files whose sections start at a "#$#" marker, each with a
 * header of column definitions and then rows of fields parted by "|". The fixture builds a small
 * generated market, points the global folders at a temporary one and collects message boxes. Tests
 * write a list file, load it by group node and section, and read back the columns, the rows and
 * the table of security numbers that the load fills. Others evaluate cells and expressions, or
 * check what stays after a failed load, when an update is requested and how descriptions are read.
 */
#include "terminal/lists/UserColumns.h"
#include "tests/support/TestListCatalog.h"

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/download/DataUpdate.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Message texts as the boxes show them.
QString UcShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// Writes the text to a temporary folder, runs the Python script on it and returns the enciphered
// bytes. It needs python3 on the path and gives an empty string when the script fails. The single
// quotes keep paths with blanks together as one shell argument.
std::string UcCiphered(const std::string& plain, const std::string& key = "mol_vr_ke")
{
    qortest::TempFolder work;
    work.write("plain", plain);
    const std::string script = (qortest::SourceDir() / "tests/terminal/lists/encipher_group_file.py").string();
    const std::string cmd = "python3 '" + script + "' '" + key + "' '" + (work.path() / "plain").string() + "' '" +
                            (work.path() / "cipher").string() + "'";
    if (std::system(cmd.c_str()) != 0)
        return std::string();
    return work.read("cipher");
}

// Sections of items 0, 1 and 2, with lines before the first marker that
// must never be read; item 1 holds the header example.
const std::string kUcThreeSections =
    "$ZQDM&never&&6|junk\n"
    "000001|before\n"
    "#$#\n"
    "$ZQDM&A&&6|ZZ&Z&&4\n"
    "000001|zero\n"
    "#$# second item\n"
    "$ZQDM&A&&6 | $ZQJC&B&&8 | ZF&涨幅&F&6 | ^ZF*2&X&F&8\r\n"
    "000001|name|1.5\r\n"
    "   \n"
    "999998|nobody|2\n"
    "600000|pufa|0.25\n"
    "#$#\n"
    "$ZQDM&A&&6\n"
    "600000\n";

// Gives each test its own folder, market data and list, because the code under test works on
// global state that would otherwise carry over from one test to the next.
class UserColumnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableState() = StockTableState{};
        TableState().extMarketOn = true;
        AppGlobals().userFolder = folder.winPath();
        AppGlobals().programFolder = folder.winPath();
        AppGlobals().navFileStem = "solv";
        UserSettings() = UserSettingsRecord{};
        // Marks the navigation data as current, so that loading a list does not ask for an update;
        // the update test sets it back to 0 itself.
        NavigationUpdatedFlag() = 1;
        marketgen::Options o;
        o.szCount = 40;
        o.shCount = 40;
        o.extCount = 12;
        // The market files must exist before the store below loads its tables from the same
        // folder.
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), marketgen::Generate(o), o));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        ASSERT_EQ(store->LoadExtMarketCodes(), 1);
        // Answers each box with IDOK and keeps its text, so no test waits for a user and the
        // messages can be compared.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        lists.groups = [this](int node, UserListGroup* out) {
            const auto it = groups.find(node);
            // A node missing from the map is reported as no group, which the tests use with node
            // 7.
            if (it == groups.end())
                return false;
            *out = it->second;
            return true;
        };
        // The fields are the file number, the enciphered flag and the text-only flag: node 0 reads
        // solv01 as plain text, node 1 reads solv02 enciphered, and node 2 has a description but
        // no list.
        groups[0] = UserListGroup{1, 0, 0};
        groups[1] = UserListGroup{2, 1, 0};
        groups[2] = UserListGroup{3, 0, 1};
        // Loading a list writes its security numbers into this array, so it has to be set before
        // the first load.
        list.SetRowTable(rows);
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        plat::SetMessageBoxHook({});
        NavigationUpdatedFlag() = 0;
    }
    // The name has to match the stem set in SetUp and the two-digit group number: number 2 gives
    // hq_cache/solv02.dat.
    void WriteList(int number, const std::string& bytes, const char* ext = "dat")
    {
        char name[32];
        std::snprintf(name, sizeof name, "hq_cache/solv%02d.%s", number, ext);
        folder.write(name, bytes);
    }
    std::string Cell(int row, int field) const
    {
        char text[1100];
        list.GetListCellText(text, sizeof text, row, field);
        return text;
    }

    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> boxes;
    qortest::TestListCatalog lists;
    std::map<int, UserListGroup> groups;
    // The list is built with a reference to this table, so the table has to be declared before it.
    CQuoteColumnTable table;
    CUserColumnList list{table};
    int16_t rows[CUserColumnList::kMaxRows];
};

StockRecord UcShare(const char* code, int market)
{
    StockRecord s{};
    std::snprintf(s.code, sizeof s.code, "%s", code);
    s.market = static_cast<uint8_t>(market);
    s.category = 1;
    s.lotSize = 100;
    s.tradableShares = 1000;
    return s;
}

} // namespace

TEST_F(UserColumnsTest, HeaderExampleFromAnEncipheredFile)
{
    const std::string cipher = UcCiphered(kUcThreeSections);
    ASSERT_FALSE(cipher.empty());
    ASSERT_NE(cipher.size() % 8, 1u);
    WriteList(2, cipher);
    // Node 1 picks the enciphered file solv02, and item 1 the section after the second marker.
    ASSERT_EQ(list.LoadListFile(1, 1), 1);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(list.IsLoaded());

    const std::vector<UserColumn>& c = list.Columns();
    ASSERT_EQ(c.size(), 4u);
    // A known "$" column takes its number from the column table. A plain field gets 110 plus its
    // position, so ZF at 2 is 112, and a computed one 220 plus its position, so 3 gives 223.
    const int numbers[] = {0, 1, 112, 223};
    const char* titles[] = {"代码", "名称", "涨幅", "X"};
    // Each width is one more than the header states: 6 becomes 7 and 8 becomes 9.
    const int widths[] = {7, 9, 7, 9};
    // Kind 1 is a "$" column, 0 a plain field of the file and 2 an expression marked by "^". The
    // "$" columns also take their titles from the table, not from the header's A and B.
    const int kinds[] = {1, 1, 0, 2};
    const int alignments[] = {0, 0, 2, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c[size_t(i)].position, i);
        EXPECT_EQ(c[size_t(i)].number, numbers[i]) << i;
        EXPECT_STREQ(c[size_t(i)].title, titles[i]) << i;
        EXPECT_EQ(c[size_t(i)].width, widths[i]) << i;
        EXPECT_EQ(c[size_t(i)].kind, kinds[i]) << i;
        EXPECT_EQ(list.Alignments()[size_t(i)], alignments[i]) << i;
        EXPECT_EQ(list.ColumnNumbers()[size_t(i)], numbers[i]) << i;
    }
    EXPECT_EQ(c[2].source, "ZF");
    EXPECT_EQ(c[3].source, "ZF*2");
    EXPECT_EQ(list.CodeColumn(), 0);

    // The unknown code is left out; the market digit goes before the code.
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Rows()[0], "0000001|name|1.5");
    EXPECT_EQ(list.Rows()[1], "1600000|pufa|0.25");
    EXPECT_EQ(rows[0], store->GetNumberByCodeInMarket("000001", 0));
    EXPECT_EQ(rows[1], store->GetNumberByCodeInMarket("600000", 1));
    EXPECT_GE(rows[1], 0);
    // A -1 after the last row ends the table for its readers.
    EXPECT_EQ(rows[2], -1);
    EXPECT_EQ(list.GetRowSecurity(0), rows[0]);

    CellStyle style;
    float value = 0;
    std::string text;
    StockRecord* stock = store->GetStock(rows[0]);
    ASSERT_NE(stock, nullptr);
    // The row's ZF text is 1.5, so ZF*2 gives 3.00.
    EXPECT_EQ(list.FormatUserCell(223, 0, stock, nullptr, nullptr, &style, &value, &text), 1);
    EXPECT_EQ(text, "3.00");
    EXPECT_FLOAT_EQ(value, 3);
    // A plain field is read from the row's text, so it needs no stock record.
    EXPECT_EQ(list.FormatUserCell(112, 1, nullptr, nullptr, nullptr, &style, &value, &text), 1);
    EXPECT_EQ(text, "0.25");
    EXPECT_FLOAT_EQ(value, 0.25f);
    // Columns the list does not have, and rows it does not have.
    EXPECT_EQ(list.FormatUserCell(113, 0, stock, nullptr, nullptr, &style, &value, &text), 0);
    EXPECT_EQ(list.FormatUserCell(5, 0, stock, nullptr, nullptr, &style, &value, &text), 0);
    EXPECT_EQ(list.FormatUserCell(223, 2, stock, nullptr, nullptr, &style, &value, &text), 0);
    // A missing cell shows this text and carries 7654321 as its value, the figure that the sorting
    // values and the cell numbers also use for a missing cell.
    EXPECT_EQ(text, "--- ");
    EXPECT_FLOAT_EQ(value, 7654321);

    // The rows' values for sorting, by their index before sorting.
    const int16_t order[] = {1, 0, 5};
    float values[3];
    // The values follow the given order and not the file: row 1 gives 0.25 * 2 = 0.5, row 0 gives
    // 3, and row 5 does not exist.
    list.EvaluateRows(223, order, 3, 2, values);
    EXPECT_FLOAT_EQ(values[0], 0.5f);
    EXPECT_FLOAT_EQ(values[1], 3);
    EXPECT_FLOAT_EQ(values[2], 7654321);
}

TEST_F(UserColumnsTest, SectionsAreCountedByTheirMarkers)
{
    WriteList(1, kUcThreeSections);
    struct Case { int item; int columns; std::vector<std::string> rows; };
    // Item 0 starts at the first marker, so the lines before it are not read although they look
    // like a header and a row. Item 2 ends with the file, without a closing marker.
    const Case cases[] = {
        {0, 2, {"0000001|zero"}},
        {2, 1, {"1600000"}},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(list.LoadListFile(0, k.item), 1);
        EXPECT_EQ(int(list.Columns().size()), k.columns) << k.item;
        EXPECT_EQ(list.Rows(), k.rows) << k.item;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UserColumnsTest, ListWithoutCodeColumnNumbersItsRows)
{
    // The blank line before gamma is no row, so gamma is row 2.
    WriteList(1, "#$#\nNAME&名字&&8|PRICE&价&D&6\nalpha|1\nbeta|2\n\ngamma|3\n");
    ASSERT_EQ(list.LoadListFile(0, 0), 1);
    EXPECT_EQ(list.CodeColumn(), -1);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.Rows()[2], "gamma|3");
    // Without a code column a row holds minus its index minus 1. Row 0 therefore has the same -1
    // that ends the table, and the row count has to tell them apart.
    EXPECT_EQ(rows[0], -1);
    EXPECT_EQ(rows[1], -2);
    EXPECT_EQ(rows[2], -3);
    EXPECT_EQ(rows[3], -1);
    EXPECT_EQ(list.GetRowSecurity(0), -1);
    EXPECT_EQ(list.ColumnNumbers(), (std::vector<int>{110, 111}));
    // The header's D gives format 2; F gives 1 and an empty field 0.
    EXPECT_EQ(list.Columns()[1].format, 2);
}

TEST_F(UserColumnsTest, HeaderFaults)
{
    struct Case {
        const char* name;
        std::string file;
        int item;
        const char* message; // null: none
        size_t columns;
        int rows;
        bool loaded;
    };
    // A bad definition ends the header at that point: the columns before it stay and the rows are
    // still read. A section that is missing or has an empty header leaves the list unloaded.
    const Case cases[] = {
        // The third of five column definitions has three fields: line 3 is the header.
        {"three fields", "intro\n#$#\nA&a&&4|B&b&&4|C&c&4|D&d&&4|E&e&&4\nx|y|z\nu|v|w\n", 0,
         "配置文件第3行数据有错误!", 2, 2, true},
        {"first bad", "#$#\nA&a\nx\n", 0, "配置文件第2行数据有错误!", 0, 1, true},
        {"empty header", "#$#\n  \r\nx|y\n", 0, "无配置信息", 0, 0, false},
        {"no such item", "#$#\nA&a&&4\nx\n", 3, "无配置信息", 0, 0, false},
        {"marker last", "#$#\n", 0, "无配置信息", 0, 0, false},
        {"five fields", "#$#\nA&a&&4&5\nx\n", 0, "配置文件第2行数据有错误!", 0, 1, true},
    };
    for (const Case& k : cases) {
        boxes.clear();
        WriteList(1, k.file);
        // The load returns 1 in these cases too, since the file itself was readable; the fault
        // shows in the message, the columns and IsLoaded.
        EXPECT_EQ(list.LoadListFile(0, k.item), 1) << k.name;
        if (k.message) {
            ASSERT_EQ(boxes.size(), 1u) << k.name;
            EXPECT_EQ(boxes[0], UcShown(k.message)) << k.name;
        } else {
            EXPECT_TRUE(boxes.empty()) << k.name;
        }
        EXPECT_EQ(list.Columns().size(), k.columns) << k.name;
        EXPECT_EQ(list.RowCount(), k.rows) << k.name;
        EXPECT_EQ(list.IsLoaded(), k.loaded) << k.name;
    }
}

TEST_F(UserColumnsTest, ParseColumnSpecCases)
{
    struct Case {
        const char* text;
        int result;
        int kind;
        int number;
        int format;
        int width;
        const char* title;
        const char* source;
    };
    const std::string longTitle = "T&" + std::string(50, 'x') + "&&6";
    // Twenty two-byte characters: 40 bytes, cut back to 38 (never half a character).
    const std::string wideTitle = "T&" + std::string("涨涨涨涨涨涨涨涨涨涨涨涨涨涨涨涨涨涨涨涨") + "&&6";
    // The width is the number plus 1: 119 gives 120, which is still allowed, while 120 would give
    // 121 and falls back to 4. An empty number counts as 0 and gives 1, and -7 gives 0. Column
    // names and format letters must match in case, so "$zqdm" finds no number and "f" gives format
    // 0. Computed columns carry -2 here, as the position that makes up their number is not known
    // yet.
    const Case cases[] = {
        {"$ZQDM&A&&6", 1, 1, 0, 0, 7, "代码", "NULL"},
        {"$SJL&ignored&F&8", 1, 1, 70, 1, 9, "市净率", "NULL"},
        {"$NOPE&t&D&5", 1, 1, -1, 2, 6, "$NOPE", "NULL"},
        {"$zqdm&t&&5", 1, 1, -1, 0, 6, "$zqdm", "NULL"},
        {"^$ZJCJ*2&Twice&F&8", 1, 2, -2, 1, 9, "Twice", "$ZJCJ*2"},
        {"  ZF \t& 涨幅 &f&6", 1, 0, -1, 0, 7, "涨幅", "ZF"},
        {"ZF&abc&&200", 1, 0, -1, 0, 4, "abc", "ZF"},
        {"ZF&abc&&119", 1, 0, -1, 0, 120, "abc", "ZF"},
        {"ZF&abc&&120", 1, 0, -1, 0, 4, "abc", "ZF"},
        {"ZF&abc&&", 1, 0, -1, 0, 1, "abc", "ZF"},
        {"ZF&abc&&99999999999999999999", 1, 0, -1, 0, 4, "abc", "ZF"},
        {"ZF&abc&&-7", 1, 0, -1, 0, 0, "abc", "ZF"},
        {longTitle.c_str(), 1, 0, -1, 0, 7, nullptr, "T"},
        {wideTitle.c_str(), 1, 0, -1, 0, 7, nullptr, "T"},
        {"ZF&abc&F", 0, 0, -1, 0, 9, "NULL", "NULL"},
        {"", 0, 0, -1, 0, 9, "NULL", "NULL"},
    };
    for (const Case& k : cases) {
        // A new column for each case, so the failing ones show the defaults: width 9, number -1
        // and "NULL" for both texts.
        UserColumn c;
        EXPECT_EQ(list.ParseColumnSpec(c, k.text), k.result) << k.text;
        EXPECT_EQ(c.kind, k.kind) << k.text;
        EXPECT_EQ(c.number, k.number) << k.text;
        EXPECT_EQ(c.format, k.format) << k.text;
        EXPECT_EQ(c.width, k.width) << k.text;
        // The two long titles have no expected text here; their lengths are checked after the
        // loop.
        if (k.title) {
            EXPECT_STREQ(c.title, k.title) << k.text;
        }
        EXPECT_EQ(c.source, k.source) << k.text;
    }
    UserColumn c;
    list.ParseColumnSpec(c, longTitle.c_str());
    // Fifty one-byte letters are cut at 39 bytes. The two-byte title stops one byte earlier,
    // because byte 39 would be the first half of its twentieth character.
    EXPECT_EQ(std::strlen(c.title), 39u);
    list.ParseColumnSpec(c, wideTitle.c_str());
    EXPECT_EQ(std::strlen(c.title), 38u);
}

TEST_F(UserColumnsTest, ComputedColumns)
{
    // NAME comes before LONG NAME and is contained in it. The expression LONG NAME*2 must still
    // find the longer column and give 8, not put "abc" into the middle of its name.
    WriteList(1, "#$#\n$ZQDM&A&&6|ZF&zf&F&6|NAME&n&&8|LONG NAME&l&&8\n000001|1.5|abc|4\n");
    ASSERT_EQ(list.LoadListFile(0, 0), 1);
    StockRecord s = UcShare("000001", 0);
    QuoteSnapshot q{};
    // With these figures $ZJCJ-$ZRSP is 10 - 9.5 = 0.5 and $ZRSP+ZF is 9.5 + 1.5 = 11, where ZF
    // comes from the row's text.
    q.prevClose = 9.5f;
    q.last = 10.0f;
    q.volume = 123456;
    q.curVolume = 120000;
    q.amount = 5.5e8f;
    struct Case {
        const char* expression;
        int decimals;
        const char* text;
        float value;
    };
    // Division by zero, an unknown plain name, text in a sum and an empty expression give "error".
    // The code 000001 counts as the number 1, so adding 1 gives 2.00.
    const Case cases[] = {
        {"ZF*2", 2, "3.00", 3},
        {"ZF*2", 3, "3.000", 3},
        {"QQ*2", 2, "error", 0},
        {"1/0", 2, "error", 0},
        {"ZF/(ZF-1.5)", 2, "error", 0},
        {"NAME+1", 2, "error", 0},
        // A volume shown as "12.3万" still counts as its figure.
        {"$CJL/100", 2, "1234.56", 1234.56f},
        {"$XS/1000", 2, "120.00", 120},
        {"$ZJCJ-$ZRSP", 2, "0.50", 0.5f},
        {"$ZRSP+ZF", 2, "11.00", 11},
        {"0-$QRSD*2", 2, "-1.00", -1},
        {"SQRT(ZF*6)", 2, "3.00", 3},
        {"ABS(0-ZF)", 1, "1.5", 1.5f},
        {"LONG NAME*2", 2, "8.00", 8},
        // A field without a figure shows as missing, not as an error.
        {"$JRKP*2", 2, "--- ", 0},
        {"$NOPE*2", 2, "--- ", 0},
        {"$ZQDMZQDMZQDMZQDM+1", 2, "--- ", 0},
        {"$ZQDM+1", 2, "2.00", 2},
        {"涨幅*2", 2, "error", 0},
        {"", 2, "error", 0},
    };
    for (const Case& k : cases) {
        CellStyle style;
        // The number of decimals goes in through the style, so the same expression gives 3.00 or
        // 3.000.
        style.decimals = k.decimals;
        // Starts at -1 so that an expected 0 proves the call has written the value.
        float value = -1;
        std::string text;
        list.EvaluateColumnExpression(k.expression, 0, &s, &q, nullptr, &style, &value, &text);
        EXPECT_EQ(text, k.text) << k.expression;
        EXPECT_NEAR(value, k.value, 1e-3) << k.expression;
    }
    // The display text of a code as the Part gives it.
    float value = 0;
    std::string text;
    CellStyle style;
    // The text is shortened to units of ten thousand while the value keeps the full 123456.
    // Expressions have to use the value, or $CJL/100 would lose digits.
    list.GetFieldCodeValue("$CJL", &s, &q, nullptr, &style, &value, &text);
    // (in the display script, as the volume formats are kept)
    const std::string wan = ConvertText("万");
    EXPECT_NE(text.find(wan), std::string::npos) << text;
    EXPECT_FLOAT_EQ(value, 123456);
    // Text fields substitute only under their exact name.
    std::string name = "ZF";
    // The name is replaced in place by the cell's text, and a name that matches no column is left
    // as it was.
    list.SubstituteListColumn("ZF", 0, name);
    EXPECT_EQ(name, "1.5");
    name = "zf";
    list.SubstituteListColumn("zf", 0, name);
    EXPECT_EQ(name, "zf");
}

TEST_F(UserColumnsTest, CellAccess)
{
    const std::string wide(300, 'w');
    // Row 0 has blanks around its fields, row 1 has a single field, and row 2 ends with an empty
    // third one.
    WriteList(1, "#$#\nA&a&&4|B&b&&4|C&c&&4\n 1.25 |x| " + wide + "\nonly\n-3e2|7abc|\n");
    ASSERT_EQ(list.LoadListFile(0, 0), 1);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(Cell(0, 0), "1.25");
    EXPECT_EQ(Cell(0, 2), wide);
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_EQ(Cell(9, 0), "");
    EXPECT_DOUBLE_EQ(list.GetListCellNumber(0, 0), 1.25);
    // A field that exists but holds no number counts as 0, and so does the empty one in row 2. A
    // field or row that does not exist gives 7654321, so sorting can tell the two apart. Leading
    // digits are enough: "7abc" gives 7.
    EXPECT_DOUBLE_EQ(list.GetListCellNumber(0, 1), 0);
    EXPECT_DOUBLE_EQ(list.GetListCellNumber(1, 1), 7654321);
    EXPECT_DOUBLE_EQ(list.GetListCellNumber(2, 0), -300);
    EXPECT_DOUBLE_EQ(list.GetListCellNumber(2, 1), 7);
    EXPECT_DOUBLE_EQ(list.GetListCellNumber(2, 2), 0);
    EXPECT_DOUBLE_EQ(list.GetListCellNumber(-1, 0), 7654321);
    char small[5];
    // A buffer of 5 bytes takes four characters and the closing zero, so the text is cut and not
    // run past its end.
    list.GetListCellText(small, sizeof small, 0, 2);
    EXPECT_STREQ(small, "wwww");
    // A substituted field is cut at 255 bytes.
    std::string text = "C";
    list.SubstituteListColumn("C", 0, text);
    EXPECT_EQ(text, std::string(255, 'w'));
}

TEST_F(UserColumnsTest, LongLinesAndManyRows)
{
    // A line over the limit is cut on a whole character and the reading
    // goes on with the next line.
    std::string file = "#$#\nA&a&&4|B&b&&4\n";
    // The line has 1021 bytes before the two-byte character, so cutting inside it would leave half
    // a character at the end of the row.
    file += "x|" + std::string(1019, 'y') + "涨" + std::string(600, 'z') + "\n";
    file += "after|1\n";
    ASSERT_EQ(list.LoadListFile(0, 0), 0); // no file yet: nothing, no message
    WriteList(1, file);
    ASSERT_EQ(list.LoadListFile(0, 0), 1);
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Rows()[0].size(), 1021u); // "x|" and 1019 bytes: the character does not fit
    EXPECT_EQ(list.Rows()[1], "after|1");

    std::string many = "#$#\nA&a&&4\n";
    // Of 6100 rows the first 6000 are kept without a message. The last one is "5999", and having
    // no code column it is numbered -(5999 + 1) = -6000.
    for (int i = 0; i < 6100; ++i)
        many += std::to_string(i) + "\n";
    WriteList(1, many);
    ASSERT_EQ(list.LoadListFile(0, 0), 1);
    EXPECT_EQ(list.RowCount(), 6000);
    EXPECT_EQ(list.Rows().back(), "5999");
    EXPECT_EQ(rows[5999], -6000);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UserColumnsTest, UnreadableFilesKeepThePreviousList)
{
    WriteList(2, UcCiphered(kUcThreeSections));
    // A good list is loaded first, so that the failures below have something to leave in place.
    ASSERT_EQ(list.LoadListFile(1, 1), 1);
    ASSERT_EQ(list.RowCount(), 2);

    struct Case { const char* name; std::string bytes; bool sparse; const char* message; };
    const Case cases[] = {
        {"wrong key", UcCiphered(kUcThreeSections, "other_key"), false, "数据处理失败"},
        {"plain text", kUcThreeSections, false, "数据处理失败"},
        {"short", std::string("\x01\x02\x03", 3), false, "数据处理失败"},
        {"empty", std::string(), false, "数据处理失败"},
        {"oversized", std::string(), true, "内存不足!"},
    };
    for (const Case& k : cases) {
        boxes.clear();
        WriteList(2, k.bytes);
        if (k.sparse)
            std::filesystem::resize_file(folder.path() / "hq_cache/solv02.dat",
                                         uintmax_t(CUserColumnList::kMaxFileBytes) + 1);
        EXPECT_EQ(list.LoadListFile(1, 1), 0) << k.name;
        ASSERT_EQ(boxes.size(), 1u) << k.name;
        EXPECT_EQ(boxes[0], UcShown(k.message)) << k.name;
        // The rows stay, but a list that did not load is not shown.
        EXPECT_EQ(list.RowCount(), 2) << k.name;
        EXPECT_EQ(list.Columns().size(), 4u) << k.name;
        // The old rows and columns stay after a failed load, so callers have to ask IsLoaded and
        // not the row count before showing the list.
        EXPECT_FALSE(list.IsLoaded()) << k.name;
        EXPECT_EQ(rows[0], store->GetNumberByCodeInMarket("000001", 0)) << k.name;
    }

    // A text-only group and a node that is no group read nothing and say nothing.
    boxes.clear();
    // The file for node 2 is there and well formed, so the 0 below comes from the group's
    // text-only flag.
    WriteList(3, kUcThreeSections);
    EXPECT_EQ(list.LoadListFile(2, 1), 0);
    EXPECT_EQ(list.LoadListFile(7, 0), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(list.RowCount(), 2);
}

TEST_F(UserColumnsTest, GroupFilesUpdateBeforeLoading)
{
    int asked = 0;
    list.requestGroupUpdate = [&] { ++asked; };
    WriteList(1, kUcThreeSections);
    struct Case { int navigationCurrent; int showSwitch; const char* connect; int asks; };
    // The update is asked for when the navigation data is not current, the switch is on and
    // connect.cfg does not set DebugMode=1. Changing any one of the three stops it.
    const Case cases[] = {
        {0, 1, "", 1},
        {1, 1, "", 0},
        {0, 0, "", 0},
        {0, 1, "[Other]\nDebugMode=1\n", 0},
        {0, 1, "[Other]\nDebugMode=0\n", 1},
    };
    for (const Case& k : cases) {
        asked = 0;
        // Set to -1 first, so the slot shows whether a request stored its kind or nothing was
        // written.
        DataUpdateKindSlot() = -1;
        NavigationUpdatedFlag() = k.navigationCurrent;
        UserSettings().ShowFySwitch = k.showSwitch;
        folder.write("connect.cfg", k.connect);
        // The result is not checked, as the request made before the reading is what counts here.
        list.LoadListFile(0, 1);
        EXPECT_EQ(asked, k.asks) << k.connect << k.navigationCurrent << k.showSwitch;
        EXPECT_EQ(DataUpdateKindSlot(), k.asks ? int(kUpdateNavigation) : -1);
    }
    // Also a text-only group asks before it ends.
    asked = 0;
    NavigationUpdatedFlag() = 0;
    folder.write("connect.cfg", "");
    list.LoadListFile(2, 0);
    EXPECT_EQ(asked, 1);
}

TEST_F(UserColumnsTest, Descriptions)
{
    // Descriptions are cut at the markers themselves and not at line ends, so item 0 is the text
    // between the first and second marker and "intro" belongs to no item.
    const std::string text = "intro#$#first part#$#second part";
    WriteList(1, text, "tat");
    WriteList(2, UcCiphered(text), "tat");
    std::string shown;
    EXPECT_EQ(list.ReadGroupDescription(0, &shown), 1);
    EXPECT_EQ(shown, "first part");
    EXPECT_EQ(list.ReadGroupDescription(1, &shown), 1);
    EXPECT_EQ(shown, "first part");
    EXPECT_EQ(list.ReadListDescription(CUserColumnList::GroupFilePath(groups[0], ".tat"), 1, &shown, 0), 1);
    EXPECT_EQ(shown, "second part");
    // An item past the last marker is no failure: the call returns 1 with an empty text.
    EXPECT_EQ(list.ReadListDescription(CUserColumnList::GroupFilePath(groups[0], ".tat"), 2, &shown, 0), 1);
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(boxes.empty());

    // Missing: 0 and no message; empty: an empty text.
    EXPECT_EQ(list.ReadGroupDescription(2, &shown), 0);
    WriteList(3, "", "tat");
    // The old text shows that the call clears the result itself and does not leave what the caller
    // had in it.
    shown = "x";
    EXPECT_EQ(list.ReadGroupDescription(2, &shown), 1);
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(boxes.empty());

    // A wrong key: the message and an empty text.
    WriteList(2, UcCiphered(text, "nope"), "tat");
    shown = "x";
    // The old text is cleared on this failure too, so a caller that ignores the result does not
    // show the previous description.
    EXPECT_EQ(list.ReadGroupDescription(1, &shown), 0);
    EXPECT_EQ(shown, "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], UcShown("数据处理失败"));

    // The path joins the user folder, the stem and the two-digit number, with a backslash after
    // hq_cache.
    EXPECT_EQ(CUserColumnList::GroupFilePath(groups[2], ".tat"), folder.winPath() + "hq_cache\\solv03.tat");
}

TEST_F(UserColumnsTest, ExtendedMarketRows)
{
    // An extended-market code of seven characters keeps all of them.
    const StockRecord* ext = store->GetExtStock(kExtNumberBase + 1);
    ASSERT_NE(ext, nullptr);
    const std::string code = ext->code;
    // The test needs a code longer than six characters, or keeping the whole of it would prove
    // nothing.
    ASSERT_GT(code.size(), 6u);
    WriteList(1, "#$#\n$ZQJC&n&&8|$ZQDM&c&&6\nname|" + code + "\n");
    ASSERT_EQ(list.LoadListFile(0, 0), 1);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.CodeColumn(), 1);
    // The market character goes in front of the code field, here the second one, and not at the
    // start of the row. It is one character counted from '0', so a market above 9 gives one past
    // the digits: 31 would give 'O'.
    EXPECT_EQ(list.Rows()[0], "name|" + std::string(1, char('0' + ext->market)) + code);
    EXPECT_EQ(rows[0], store->GetNumberByCodeInMarket(code.c_str(), ext->market));
    // Numbers from this base upwards belong to extended securities, so the row was found in their
    // table and not in the ordinary one.
    EXPECT_GE(rows[0], kExtNumberBase);
}

TEST_F(UserColumnsTest, RowValuesComeFromTheSecurityTable)
{
    // The second row ends after its second field, so it has no value for column P.
    WriteList(1, "#$#\n$ZQDM&A&&6|^$ZRSP*2&X&F&8|P&p&D&6\n000001|x|4\n600000|y\n");
    ASSERT_EQ(list.LoadListFile(0, 0), 1);
    ASSERT_EQ(list.RowCount(), 2);
    QuoteSnapshot q[2] = {};
    for (int r = 0; r < 2; ++r)
        ASSERT_EQ(store->GetQuote(store->GetStock(rows[r]), &q[r]), 1);
    // The previous close must be above 0, or the products below could not be told from a missing
    // figure.
    ASSERT_GT(q[0].prevClose, 0);
    const int16_t order[] = {0, 1};
    float values[2];
    // Column 221 is the expression at position 1. Its cells in the file hold x and y, but the
    // value is computed from the quote of each row's security, which is looked up without the
    // caller passing one.
    list.EvaluateRows(221, order, 2, 2, values);
    EXPECT_NEAR(values[0], q[0].prevClose * 2, 1e-3);
    EXPECT_NEAR(values[1], q[1].prevClose * 2, 1e-3);
    list.EvaluateRows(112, order, 2, 2, values);
    // Column 112 is a plain field, so row 0 gives the 4 from the file and the shorter row 1 the
    // missing value.
    EXPECT_FLOAT_EQ(values[0], 4);
    EXPECT_FLOAT_EQ(values[1], 7654321);
}
