// Numbers read from table fields agree with the C library's strtod, on the
// quick path (fields of eight bytes and more) and the full reader alike,
// and row bytes are handed out only for rows that exist.

#include "outside/tabulo/Tabulo.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <string>
#include <vector>

namespace {

// strtod in the C locale over the text up to its first NUL.
double Reference(const std::string& field)
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string text(field.c_str());
    return strtod_l(text.c_str(), nullptr, c);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The field as given, then right- and left-aligned in wider fields.
void ExpectLikeStrtod(const std::string& text)
{
    std::string forms[] = {text, std::string(16 - std::min<size_t>(text.size(), 16), ' ') + text,
                           text + std::string(9, ' '), std::string(24, ' ') + text};
    for (const std::string& f : forms) {
        double want = Reference(f);
        double got = FieldNumber(f.data(), static_cast<int>(f.size()));
        EXPECT_TRUE(SameBits(got, want)) << "[" << f << "] gave " << got << ", strtod " << want;
    }
}

TEST(FieldNumber, AgreesWithStrtodOnFieldTexts)
{
    const char* const cases[] = {
        "", " ", "        ", "0", "-0", "+0", "7", "-7", "+7", "12", "123.45", "-123.45", "+123.45",
        "0.1", "0.3", "-0.3", ".5", "-.5", "5.", "-5.", ".", "-.", "-", "+", "--5", "+-5", "- 5",
        "0000000000000123.45", "900000.00", "12345678", "123456789", "1234567890123.45",
        "9007199254740993", "9007199254740992.5", "12345678901234567890", "0.000000000000000000000001",
        "99999999999999999999999999.5", "1.5e3", "1.5E-3", "-2e+2", "1e", "1e+", "7E", "1.2.3",
        "12abc", "abc", "x12", "12 34", "12-3", "0x1A", "-0x10", "0x", "0xg", "inf", "-Infinity",
        "\t42", " \t 42.5", "\n7", "4\t2", "3.14159265358979323846",
        "20260930", "19900101", "1", "2", "9",
    };
    for (const char* c : cases)
        ExpectLikeStrtod(c);
    // A NUL ends the number wherever it stands.
    for (const std::string& f : {std::string("  12\0" "34.5", 9), std::string("\0\0\0\0\0\0\0\0\0", 9),
                                 std::string("        5\0\0\0", 12), std::string("-\0" "5       ", 10)})
        EXPECT_TRUE(SameBits(FieldNumber(f.data(), static_cast<int>(f.size())), Reference(f))) << f.size();
}

TEST(FieldNumber, AgreesWithStrtodOnTableValues)
{
    // Values as tables store them, every digit count and width up to 20.
    char text[64];
    for (int decimals = 0; decimals <= 4; ++decimals)
        for (uint64_t v = 1, step = 0; v < 100000000000000ull; v = v * 3 + 7 + step++ % 5) {
            for (int width : {1, 5, 8, 12, 16, 20}) {
                double x = static_cast<double>(v) / 100.0 * (step % 2 ? -1 : 1);
                int n = std::snprintf(text, sizeof text, "%*.*f", width, decimals, x);
                std::string f(text, static_cast<size_t>(n));
                double got = FieldNumber(f.data(), n);
                ASSERT_TRUE(SameBits(got, Reference(f))) << "[" << f << "]";
            }
        }
}

TEST(FieldNumber, ReadsOnlyItsFieldAndRefusesNoInput)
{
    EXPECT_EQ(FieldNumber(nullptr, 8), 0.0);
    EXPECT_EQ(FieldNumber("123", 0), 0.0);
    EXPECT_EQ(FieldNumber("123", -4), 0.0);
    // The length bounds the text: the digits after it are not read.
    const char* text = "        1234567899999";
    for (int n = 1; n <= 16; ++n) {
        std::string field(text, static_cast<size_t>(n));
        EXPECT_EQ(FieldNumber(text, n), Reference(field)) << n;
    }
    // Out-of-range values read as no number.
    EXPECT_EQ(FieldNumber("1e999           ", 16), 0.0);
}

// A numeric column: its name, width and decimals.
struct NumberShape {
    const char* name;
    int length, decimals;
};

DBFFIELD NumberField(const NumberShape& sh)
{
    DBFFIELD f{};
    std::strcpy(f.name, sh.name);
    f.type = 'N';
    f.length = sh.length;
    f.decimals = sh.decimals;
    return f;
}

TEST(FieldNumber, ColumnsReadLikeStrtodWhateverTheirFieldsHold)
{
    qortest::TempFolder dir;
    std::string path = dir.winPath() + "numbers.dbf";
    // Columns of 16 bytes are read four at a time: more than four of them,
    // with points at different places, and a group left part-filled.
    const NumberShape shapes[] = {{"A", 16, 2}, {"B", 8, 0},  {"C", 12, 3}, {"D", 10, 2}, {"E", 20, 4},
                            {"F", 3, 0},  {"G", 9, 8},  {"H", 16, 0}, {"I", 9, 1},  {"J", 14, 14},
                            {"K", 16, 4}, {"L", 16, 14}, {"M", 16, 1}, {"N", 16, 15}, {"O", 16, 7},
                            {"P", 16, 2}, {"Q", 4, 1},  {"R", 1, 0},  {"S", 7, 2}};
    std::vector<DBFFIELD> fields;
    for (const NumberShape& sh : shapes)
        fields.push_back(NumberField(sh));
    DBFINFO t;
    ASSERT_EQ(CreateBase(&t, path.c_str(), fields), 0);
    std::vector<std::string> texts = {"", "-", "+", ".", "0", "-0", "12.5", ".50", "-.50", "+.5", "5.", "1e3",
                                      "abc", "-0.00", "12 34", "9999999999999999", "99999999999999.99",
                                      "1.2.3", "--1", "7-", "0x1F", "-.", "+-1", "1-", ".1.", "1234567890123456",
                                      "-999999999999999", "9007199254740993", "-9007199254740992", "0.0000000000001",
                                      "12\t5", " 12", "1 ", "-+0"};
    char text[64];
    for (int i = 0; i < 300; ++i) {
        double v = (i * 7919 % 100003) * (i % 3 == 0 ? -1.0 : 1.0) / 7.0 * (i % 7 + 1);
        std::snprintf(text, sizeof text, "%.*f", i % 5, v);
        texts.push_back(text);
    }
    for (const std::string& x : texts) {
        BlankRecord(&t);
        for (const NumberShape& sh : shapes) {
            // Each column as the table writes it for its decimals, and the raw text.
            char own[64];
            double v = std::atof(x.c_str());
            std::snprintf(own, sizeof own, "%.*f", sh.decimals, v);
            PrevFieldStr(&t, sh.name, x.size() % 2 ? own : x.c_str());
        }
        ASSERT_EQ(WriteDbf(&t, -1), 0);
    }
    std::vector<DBFNUMBER> columns;
    for (const NumberShape& sh : shapes)
        columns.push_back(GetNumberColumn(&t, sh.name));
    columns.push_back(GetNumberColumn(&t, "MISSING"));
    columns.push_back(GetNumberColumn(nullptr, "A"));
    // The same columns prepared once for all rows, and a part of them that
    // leaves a group of two, one of three and a lone column.
    DBFNUMBERS prepared, part, some;
    PrepareNumbers(columns.data(), static_cast<int>(columns.size()), &prepared);
    PrepareNumbers(columns.data(), 6, &part);
    PrepareNumbers(columns.data() + 1, 7, &some);
    std::vector<double> got(columns.size()), ahead(columns.size(), -1), fewer(columns.size(), -1);
    for (long row = 1; row <= GetRecordCount(&t); ++row) {
        const char* bytes = GetRowBytes(&t, row);
        ASSERT_NE(bytes, nullptr);
        ReadNumbers(bytes, columns.data(), static_cast<int>(columns.size()), got.data());
        ReadNumbers(bytes, prepared, ahead.data());
        for (size_t c = 0; c < std::size(shapes); ++c) {
            const DBFFIELD& f = (*GetFields(&t))[c];
            std::string field(bytes + f.offset, static_cast<size_t>(f.length));
            EXPECT_TRUE(SameBits(got[c], Reference(field))) << "[" << field << "] gave " << got[c];
            EXPECT_TRUE(SameBits(ahead[c], got[c])) << "[" << field << "] gave " << ahead[c] << " prepared";
        }
        EXPECT_EQ(got[std::size(shapes)], 0.0);
        EXPECT_EQ(got[std::size(shapes) + 1], 0.0);
        EXPECT_EQ(ahead[std::size(shapes)], 0.0);
        EXPECT_EQ(ahead[std::size(shapes) + 1], 0.0);
        ReadNumbers(bytes, part, fewer.data());
        for (size_t c = 0; c < 6; ++c)
            EXPECT_TRUE(SameBits(fewer[c], got[c])) << "column " << c << " of six";
        ReadNumbers(bytes, some, fewer.data());
        for (size_t c = 0; c < 7; ++c)
            EXPECT_TRUE(SameBits(fewer[c], got[c + 1])) << "column " << c + 1 << " of seven";
    }
    CloseBase(&t);
}

// Rows laid out as the security table's base data: every field as its
// column declares it, with signs in any lane, or all such but one field
// that is anything else, in each column in turn. Prepared or not, each
// number is the one strtod reads from its field.
TEST(FieldNumber, RowsOfPlainFieldsWithOneOddFieldReadLikeStrtod)
{
    qortest::TempFolder dir;
    std::string path = dir.winPath() + "base.dbf";
    const NumberShape shapes[] = {{"SC", 1, 0},   {"LTAG", 16, 2}, {"GXRQ", 8, 0},  {"SSDATE", 8, 0}, {"DY", 3, 0},
                            {"HY", 3, 0},   {"ZBNB", 4, 0},  {"ZGB", 16, 2},  {"BG", 16, 2},    {"HG", 16, 2},
                            {"ZZC", 16, 2}, {"LDZC", 16, 0}, {"GDZC", 12, 3}, {"WXZC", 16, 2},  {"CQTZ", 16, 5},
                            {"LDFZ", 16, 2}};
    std::vector<DBFFIELD> fields;
    DBFFIELD code{};
    std::strcpy(code.name, "GPDM");
    code.type = 'C';
    code.length = 6;
    fields.push_back(code);
    for (const NumberShape& sh : shapes)
        fields.push_back(NumberField(sh));
    DBFINFO t;
    ASSERT_EQ(CreateBase(&t, path.c_str(), fields), 0);
    auto plainRow = [&](int seed) {
        BlankRecord(&t);
        PrevFieldStr(&t, "GPDM", "600000");
        for (size_t c = 0; c < std::size(shapes); ++c) {
            const NumberShape& sh = shapes[c];
            char text[64];
            const long long whole = (seed * 7919LL + static_cast<long long>(c) * 104729LL) % 100000000LL;
            const bool negative = (seed + static_cast<int>(c)) % 3 == 0 && sh.length > 1;
            double v = static_cast<double>(whole) / 100.0;
            if (sh.length < 8)
                v = static_cast<double>(whole % (sh.length == 1 ? 10 : sh.length == 3 ? 99 : 999));
            std::snprintf(text, sizeof text, "%.*f", sh.decimals, negative ? -v : v);
            PrevFieldStr(&t, sh.name, seed == 5 ? (sh.decimals ? "-0.00" : "-0") : text);
        }
    };
    // Plain rows first, with signs here and there.
    for (int seed = 0; seed < 40; ++seed) {
        plainRow(seed);
        ASSERT_EQ(WriteDbf(&t, -1), 0);
    }
    const char* const odd[] = {"", "abc", "-", "+5", ".", "1.2.3", "12 34", "--1", "7-", "1e3", "0x1F", " -.5",
                               "9007199254740993", "9999999999999999", "-9007199254740992", "12\t5", "5."};
    for (const char* text : odd)
        for (size_t c = 0; c < std::size(shapes); ++c) {
            plainRow(static_cast<int>(c) + 3);
            PrevFieldStr(&t, shapes[c].name, text);
            ASSERT_EQ(WriteDbf(&t, -1), 0);
        }
    std::vector<DBFNUMBER> columns;
    for (const NumberShape& sh : shapes)
        columns.push_back(GetNumberColumn(&t, sh.name));
    DBFNUMBERS prepared;
    PrepareNumbers(columns.data(), static_cast<int>(columns.size()), &prepared);
    std::vector<double> got(columns.size()), ahead(columns.size());
    for (long row = 1; row <= GetRecordCount(&t); ++row) {
        const char* bytes = GetRowBytes(&t, row);
        ASSERT_NE(bytes, nullptr);
        ReadNumbers(bytes, columns.data(), static_cast<int>(columns.size()), got.data());
        ReadNumbers(bytes, prepared, ahead.data());
        for (size_t c = 0; c < std::size(shapes); ++c) {
            const DBFFIELD& f = (*GetFields(&t))[c + 1];
            std::string field(bytes + f.offset, static_cast<size_t>(f.length));
            const double want = Reference(field);
            EXPECT_TRUE(SameBits(got[c], want)) << "row " << row << " [" << field << "] gave " << got[c];
            EXPECT_TRUE(SameBits(ahead[c], want)) << "row " << row << " [" << field << "] gave " << ahead[c]
                                                  << " prepared";
        }
    }
    CloseBase(&t);
}

// Prepared columns of 16 bytes with every count of decimals, fields of up to
// 15 digits and of every magnitude: each quotient of the whole digits by its
// power of ten rounds as strtod rounds the text.
TEST(FieldNumber, PreparedColumnsOfEveryScaleRoundLikeStrtod)
{
    qortest::TempFolder dir;
    std::string path = dir.winPath() + "scales.dbf";
    std::vector<DBFFIELD> fields;
    std::vector<std::string> names;
    for (int d = 0; d <= 14; ++d)
        names.push_back("S" + std::to_string(d));
    for (int d = 0; d <= 14; ++d)
        fields.push_back(NumberField({names[static_cast<size_t>(d)].c_str(), 16, d}));
    DBFINFO t;
    ASSERT_EQ(CreateBase(&t, path.c_str(), fields), 0);
    uint64_t state = 88172645463325252ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int row = 0; row < 1500; ++row) {
        BlankRecord(&t);
        for (int d = 0; d <= 14; ++d) {
            // Digits that fill the field, that fill it but for a sign, or fewer.
            const int digits = row % 3 == 0 ? 15 : row % 3 == 1 ? 14 : 1 + static_cast<int>(next() % 15);
            std::string text;
            for (int i = 0; i < digits; ++i)
                text += static_cast<char>('0' + next() % 10);
            while (static_cast<int>(text.size()) <= d)
                text.insert(text.begin(), '0');
            if (d > 0)
                text.insert(text.end() - d, '.');
            if (row % 4 == 1 && text.size() < 16)
                text.insert(text.begin(), '-');
            PrevFieldStr(&t, names[static_cast<size_t>(d)].c_str(), text.c_str());
        }
        ASSERT_EQ(WriteDbf(&t, -1), 0);
    }
    std::vector<DBFNUMBER> columns;
    for (const std::string& n : names)
        columns.push_back(GetNumberColumn(&t, n.c_str()));
    DBFNUMBERS prepared;
    PrepareNumbers(columns.data(), static_cast<int>(columns.size()), &prepared);
    std::vector<double> got(columns.size());
    for (long row = 1; row <= GetRecordCount(&t); ++row) {
        const char* bytes = GetRowBytes(&t, row);
        ASSERT_NE(bytes, nullptr);
        ReadNumbers(bytes, prepared, got.data());
        for (size_t c = 0; c < columns.size(); ++c) {
            const DBFFIELD& f = (*GetFields(&t))[c];
            const std::string field(bytes + f.offset, static_cast<size_t>(f.length));
            ASSERT_TRUE(SameBits(got[c], Reference(field))) << "row " << row << " [" << field << "] gave " << got[c];
        }
    }
    CloseBase(&t);
}

TEST(FieldNumber, RowBytesOnlyForRowsThatExist)
{
    qortest::TempFolder dir;
    std::string path = dir.winPath() + "rows.dbf";
    DBFFIELD code{};
    std::strcpy(code.name, "GPDM");
    code.type = 'C';
    code.length = 6;
    DBFINFO t;
    ASSERT_EQ(CreateBase(&t, path.c_str(), {code}), 0);
    for (const char* c : {"600000", "000001"}) {
        BlankRecord(&t);
        PrevFieldStr(&t, "GPDM", c);
        ASSERT_EQ(WriteDbf(&t, -1), 0);
    }
    EXPECT_EQ(GetRowBytes(&t, 0), nullptr);
    EXPECT_EQ(GetRowBytes(&t, 3), nullptr);
    EXPECT_EQ(GetRowBytes(nullptr, 1), nullptr);
    ASSERT_NE(GetRowBytes(&t, 2), nullptr);
    EXPECT_EQ(std::string(GetRowBytes(&t, 2), 7), " 000001");
    ASSERT_EQ(CloseBase(&t), 0);
    DBFINFO r;
    ASSERT_EQ(OpenBase(&r, path.c_str(), DBF_MODE_READ), 0);
    ASSERT_NE(GetRowBytes(&r, 1), nullptr);
    EXPECT_EQ(std::string(GetRowBytes(&r, 1), 7), " 600000");
    CloseBase(&r);
    EXPECT_EQ(GetRowBytes(&r, 1), nullptr);
}

// A table read in pieces gives the rows a whole read gives, in order, in
// pieces of any size; a file cut inside a row gives its whole rows; its rows
// are not handed out one by one.
TEST(FieldNumber, RowsReadInPiecesAsTheWholeTableHoldsThem)
{
    qortest::TempFolder dir;
    std::string path = dir.winPath() + "pieces.dbf";
    DBFFIELD code{}, value{};
    std::strcpy(code.name, "GPDM");
    code.type = 'C';
    code.length = 6;
    std::strcpy(value.name, "LTAG");
    value.type = 'N';
    value.length = 16;
    value.decimals = 2;
    DBFINFO t;
    ASSERT_EQ(CreateBase(&t, path.c_str(), {code, value}), 0);
    for (int i = 0; i < 37; ++i) {
        BlankRecord(&t);
        PrevFieldStr(&t, "GPDM", std::to_string(600000 + i).c_str());
        PrevFieldStr(&t, "LTAG", std::to_string(i * 101).c_str());
        ASSERT_EQ(WriteDbf(&t, -1), 0);
    }
    ASSERT_EQ(CloseBase(&t), 0);
    DBFINFO whole;
    ASSERT_EQ(OpenBase(&whole, path.c_str(), DBF_MODE_READ), 0);
    const int length = GetRowLength(&whole);
    ASSERT_EQ(length, 1 + 6 + 16);
    std::string all;
    for (long n = 1; n <= GetRecordCount(&whole); ++n)
        all.append(GetRowBytes(&whole, n), static_cast<size_t>(length));
    for (long piece : {1L, 5L, 36L, 37L, 100L}) {
        SCOPED_TRACE(piece);
        DBFINFO rows;
        ASSERT_EQ(OpenBaseRows(&rows, path.c_str()), 0);
        EXPECT_EQ(GetRecordCount(&rows), 37);
        EXPECT_EQ(GetRowLength(&rows), length);
        EXPECT_EQ(GetFieldIndex(&rows, "LTAG"), 1);
        EXPECT_EQ(GetRowBytes(&rows, 1), nullptr);
        EXPECT_EQ(ReadDbf(&rows, 1), -1);
        std::vector<char> buffer(static_cast<size_t>(piece * length));
        std::string got;
        for (long n; (n = ReadDbfRows(&rows, buffer.data(), piece)) > 0;)
            got.append(buffer.data(), static_cast<size_t>(n * length));
        EXPECT_EQ(got, all);
        EXPECT_EQ(ReadDbfRows(&rows, buffer.data(), piece), 0);
        CloseBase(&rows);
    }
    // Cut inside the 21st row: twenty rows; not a table at all: refused.
    std::filesystem::resize_file(dir.path() / "pieces.dbf",
                                 std::filesystem::file_size(dir.path() / "pieces.dbf") - 1 - 17 * length + 3);
    DBFINFO cut;
    ASSERT_EQ(OpenBaseRows(&cut, path.c_str()), 0);
    std::vector<char> buffer(static_cast<size_t>(64 * length));
    EXPECT_EQ(ReadDbfRows(&cut, buffer.data(), 64), 20);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(20 * length)), all.substr(0, 20 * static_cast<size_t>(length)));
    CloseBase(&cut);
    DBFINFO none;
    EXPECT_EQ(OpenBaseRows(&none, (dir.winPath() + "missing.dbf").c_str()), -1);
    dir.write("bad.dbf", std::string(40, 'x'));
    EXPECT_EQ(OpenBaseRows(&none, (dir.winPath() + "bad.dbf").c_str()), -1);
    EXPECT_EQ(ReadDbfRows(&none, buffer.data(), 4), 0);
}

} // namespace
