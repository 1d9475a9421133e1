/*
 * Builds a set of demo fundamentals and the table descriptions that go with it, and writes them
 * below a program folder. WriteFundamentals drives the rest: it takes the field layout and the
 * report periods, derives figures for each accepted base row and period, packs them into
 * fixed-size records with PutField and PutText, and then writes six files. The layout is shared
 * knowledge: record positions come from DemoCatalogue, while the column formulas repeat its field
 * names as text, so a renamed or moved field must be changed in both. The figures are computed
 * without random numbers, so equal input gives equal files.
 */
#include "tests/support/market_gen/FisdatGen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace marketgen {

namespace {

// Shifting fixes the byte order whatever the host's: 0x12345678 is appended as 78 56 34 12.
void PutLe32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}

// A folder that cannot be made is not reported by itself; opening the file then fails and the
// stream's state gives false.
bool WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The two function files: GBK, CRLF.
std::string DemoMainFile()
{
    // GNNum is written by hand and has to match the number of GNName blocks that follow.
    return "[MAINGN]\r\nGNNum=2\r\n"
           "GNName1=财务指标\r\nGNDesc1=主要财务指标与排名\r\nSwitchColor1=128\r\nGNIndex1=1\r\n"
           "GNName2=资产负债\r\nGNDesc2=资产负债表与资产规模\r\nSwitchColor2=8388608\r\nGNIndex2=2\r\n";
}

// A column; figures that can fall below zero are coloured by their sign,
// amounts grouped by thousands.
std::string Column(int n, const char* title, const char* name, int type, int digits, const char* formula,
                   int bySign = 0, int grouped = 0)
{
    // Each key carries the column number, so `n` is passed again before every value. Type 0 gets
    // alignment 0, the other types 2. snprintf cuts an entry at 511 bytes, which bounds titles and
    // formulas.
    char text[512];
    std::snprintf(text, sizeof text,
                  "COL_TITLE_%d=%s\r\nCOL_NAME_%d=%s\r\nCOL_DATATYPE_%d=%d\r\nCOL_DECIMALDIGITS_%d=%d\r\n"
                  "COL_ALIGN_%d=%d\r\nCOL_DATACOLORMODE_%d=%d\r\nCOL_FORMATTYPE_%d=%d\r\nCOL_FORMU_%d=%s\r\n",
                  n, title, n, name, n, type, n, digits, n, type == 0 ? 0 : 2, n, bySign, n, grouped, n,
                  formula);
    return text;
}

std::string DemoGnFile1(const std::string& fixedList)
{
    // The counts are typed in, not computed: GNNum is the number of [GNx] sections and LIST_COLNUM
    // the number of Column() calls after it. Adding a column means raising the count and numbering
    // on from the last one.
    std::string s = "[GN]\r\nGNNum=3\r\n";
    s += "[GN1]\r\nName=主要指标\r\nDesc=历年报告期主要财务指标\r\nType=SINGLE\r\nDomainType=ALLGP\r\nLIST_COLNUM=8\r\n";
    // Columns whose name starts with & have an empty formula; the others name a record file and
    // one of its fields.
    s += Column(1, "报告期", "&ReportYM", 0, 0, "");
    s += Column(2, "每股收益", "mgsy", 1, 3, "CW0001.MGSY", 1);
    s += Column(3, "每股净资产", "mgjzc", 1, 3, "CW0001.MGJZC");
    s += Column(4, "净资产收益率%", "jzcsyl", 1, 2, "CW0001.JZCSYL", 1);
    s += Column(5, "主营收入(万元)", "zysr", 1, 2, "CW0001.ZYSR", 0, 1);
    s += Column(6, "净利润(万元)", "jlr", 1, 2, "CW0001.JLR", 1, 1);
    s += Column(7, "股东人数", "gdrs", 2, 0, "CW0001.GDRS");
    s += Column(8, "公司名称", "gsmc", 0, 0, "CW0001.GSMC");
    s += "[GN2]\r\nName=收益排名\r\nDesc=上年年报每股收益与净利润\r\nType=MULTI\r\nDomainType=ALLGP\r\nLIST_COLNUM=7\r\n";
    s += Column(1, "代码", "&Code", 0, 0, "");
    s += Column(2, "名称", "&Name", 0, 0, "");
    s += Column(3, "每股收益", "mgsy", 1, 3, "CW0001.MGSY(LAST4)", 1);
    // Reads the same field as the column before it, so it needs a column name of its own, mgsy2.
    s += Column(4, "前年每股收益", "mgsy2", 1, 3, "CW0001.MGSY(LASTLAST4)", 1);
    s += Column(5, "净利润(万元)", "jlr", 1, 2, "CW0001.JLR(LAST4)", 1, 1);
    s += Column(6, "净资产收益率%", "jzcsyl", 1, 2, "CW0001.JZCSYL(LAST4)", 1);
    s += Column(7, "股东人数", "gdrs", 2, 0, "CW0001.GDRS(LAST4)");
    // fixedList is put in as it comes, in the form "0:000001,1:600000" that WriteFundamentals
    // builds.
    s += "[GN3]\r\nName=关注公司\r\nDesc=固定股票组的上年年报\r\nType=MULTI\r\nDomainType=FIXED\r\nDomainGP=" +
         fixedList + "\r\nLIST_COLNUM=5\r\n";
    s += Column(1, "代码", "&Code", 0, 0, "");
    s += Column(2, "名称", "&Name", 0, 0, "");
    s += Column(3, "每股收益", "mgsy", 1, 3, "CW0001.MGSY(LAST4)", 1);
    s += Column(4, "每股净资产", "mgjzc", 1, 3, "CW0001.MGJZC(LAST4)");
    s += Column(5, "主营收入(万元)", "zysr", 1, 2, "CW0001.ZYSR(LAST4)", 0, 1);
    return s;
}

std::string DemoGnFile2()
{
    // Its formulas all point to CW0002, the second structure of DemoCatalogue.
    std::string s = "[GN]\r\nGNNum=2\r\n";
    s += "[GN1]\r\nName=资产负债表\r\nDesc=历年报告期资产负债(万元)\r\nType=SINGLE\r\nLIST_COLNUM=7\r\n";
    s += Column(1, "报告期", "&ReportYM", 0, 0, "");
    s += Column(2, "总资产", "zzc", 1, 2, "CW0002.ZZC", 0, 1);
    s += Column(3, "流动资产", "ldzc", 1, 2, "CW0002.LDZC", 0, 1);
    s += Column(4, "固定资产", "gdzc", 1, 2, "CW0002.GDZC", 0, 1);
    s += Column(5, "流动负债", "ldfz", 1, 2, "CW0002.LDFZ", 0, 1);
    s += Column(6, "长期负债", "cqfz", 1, 2, "CW0002.CQFZ", 0, 1);
    s += Column(7, "净资产", "jzc", 1, 2, "CW0002.JZC", 0, 1);
    s += "[GN2]\r\nName=资产规模\r\nDesc=上年年报资产规模(万元)\r\nType=MULTI\r\nLIST_COLNUM=6\r\n";
    s += Column(1, "代码", "&Code", 0, 0, "");
    s += Column(2, "名称", "&Name", 0, 0, "");
    s += Column(3, "总资产", "zzc", 1, 2, "CW0002.ZZC(LAST4)", 0, 1);
    s += Column(4, "净资产", "jzc", 1, 2, "CW0002.JZC(LAST4)", 0, 1);
    s += Column(5, "资本公积金", "zbgjj", 1, 2, "CW0002.ZBGJJ(LAST4)", 0, 1);
    s += Column(6, "未分配利润", "wfply", 1, 2, "CW0002.WFPLY(LAST4)", 1, 1);
    return s;
}

} // namespace

// The size is the furthest end of a field, not the sum of sizes, so gaps count and overlaps do
// not. The demo's first structure ends with 40 bytes at offset 46 and gives 86; the second ends at
// 56 + 8 = 64. With no usable field the result is 0. Comparing the offset with 32768 - size keeps
// the check itself from overflowing.
int FisdatStructDef::RecordSize() const
{
    int size = 0;
    // As the library counts it: fields outside the 32768-byte record hold nothing.
    for (const FisdatFieldDef& f : fields)
        if (f.size > 0 && f.offset >= 0 && f.offset <= 32768 - f.size)
            size = std::max(size, f.offset + f.size);
    return size;
}

// One struct line, then its field lines in the order type, size, offset, name: id 1 is written as
// 0001, and its first field as "field f 4 0 MGSY".
std::string FisdatCatalogueText(const std::vector<FisdatStructDef>& structs)
{
    std::string text = "# fundamentals catalogue\r\n";
    char line[256];
    for (const FisdatStructDef& s : structs) {
        std::snprintf(line, sizeof line, "struct %04X %s\r\n", static_cast<unsigned>(s.id), s.name.c_str());
        text += line;
        for (const FisdatFieldDef& f : s.fields) {
            std::snprintf(line, sizeof line, "field %c %d %d %s\r\n", f.type, f.size, f.offset, f.name.c_str());
            text += line;
        }
    }
    return text;
}

// A 16-byte header (mark, id, record size, row count) is followed by rows of equal length: 2 bytes
// of market, 6 of code, 4 of period, then the record. With a record of 86 bytes, each row takes
// 98.
std::string FisdatRecordFile(const FisdatStructDef& s, const std::vector<FisdatRow>& rows)
{
    const int size = s.RecordSize();
    std::string out = "FSDT";
    PutLe32(out, static_cast<uint32_t>(s.id));
    PutLe32(out, static_cast<uint32_t>(size));
    PutLe32(out, static_cast<uint32_t>(rows.size()));
    for (const FisdatRow& r : rows) {
        out.push_back(static_cast<char>(r.market & 0xFF));
        out.push_back(static_cast<char>((r.market >> 8) & 0xFF));
        // Exactly six bytes: a longer code is cut, a shorter one filled with spaces, so that the
        // period always starts at byte 8 of the row.
        std::string code = r.code.substr(0, 6);
        code.resize(6, ' ');
        out += code;
        PutLe32(out, static_cast<uint32_t>(r.period));
        std::string record = r.record;
        // Fills a short record with zeros and cuts a long one; a row of another length would shift
        // all rows after it.
        record.resize(static_cast<size_t>(size), 0);
        out += record;
    }
    return out;
}

// Grows the record with zeros up to the field's end, so fields can be set in any order. Type and
// size together choose the stored form; a pair not listed below leaves the bytes as they are.
// Integer forms drop the fraction, and the value must fit the chosen type. The offset must not be
// negative.
void PutField(std::string& record, const FisdatFieldDef& f, double value)
{
    if (record.size() < static_cast<size_t>(f.offset + f.size))
        record.resize(static_cast<size_t>(f.offset + f.size), 0);
    char* at = record.data() + f.offset;
    if (f.type == 'f' && f.size == 4) {
        const float v = static_cast<float>(value);
        // Copied rather than assigned through a cast pointer, since a field may lie at an
        // unaligned offset, such as the 8-byte one at 12.
        std::memcpy(at, &v, 4);
    } else if (f.type == 'f' && f.size == 8) {
        std::memcpy(at, &value, 8);
    } else if (f.type == 'i' && f.size == 2) {
        const int16_t v = static_cast<int16_t>(value);
        std::memcpy(at, &v, 2);
    } else if (f.type == 'i' && f.size == 4) {
        const int32_t v = static_cast<int32_t>(value);
        std::memcpy(at, &v, 4);
    } else if (f.type == 'i' && f.size == 8) {
        const int64_t v = static_cast<int64_t>(value);
        std::memcpy(at, &v, 8);
    }
}

void PutText(std::string& record, const FisdatFieldDef& f, const std::string& text)
{
    if (record.size() < static_cast<size_t>(f.offset + f.size))
        record.resize(static_cast<size_t>(f.offset + f.size), 0);
    // Leaves the last byte of the field alone, which on a fresh record is the closing zero: a
    // 40-byte field takes at most 39 bytes. The max() keeps a size of 0 from wrapping round to a
    // huge length.
    const size_t n = std::min(text.size(), static_cast<size_t>(std::max(f.size - 1, 0)));
    std::memcpy(record.data() + f.offset, text.data(), n);
}

std::vector<FisdatStructDef> DemoCatalogue()
{
    FisdatStructDef main{1, "主要指标", {}};
    // Packed without gaps, each offset being the one before plus its size (12 + 8 = 20).
    // WriteFundamentals picks these fields by position, f[0] to f[9], so new ones belong at the
    // end.
    main.fields = {{'f', 4, 0, "MGSY"},   {'f', 4, 4, "MGJZC"}, {'f', 4, 8, "JZCSYL"}, {'f', 8, 12, "ZYSR"},
                   {'f', 8, 20, "JLR"},   {'i', 8, 28, "ZGB"},  {'i', 4, 36, "GDRS"},  {'i', 4, 40, "BGRQ"},
                   {'i', 2, 44, "SJBZ"},  {'c', 40, 46, "GSMC"}};
    FisdatStructDef sheet{2, "资产负债", {}};
    // Same order as the values array in WriteFundamentals, which is matched to these names by
    // index.
    const char* names[] = {"ZZC", "LDZC", "GDZC", "LDFZ", "CQFZ", "JZC", "ZBGJJ", "WFPLY"};
    for (int i = 0; i < 8; ++i)
        sheet.fields.push_back({'f', 8, i * 8, names[i]});
    return {main, sheet};
}

std::vector<int32_t> DemoPeriods(int date)
{
    const int year = date / 10000, month = date / 100 % 100;
    // The newest quarter that ended before the current one began: May gives 3, and so does June,
    // as its own quarter is still running. January to March give 0, so the loop below adds nothing
    // for this year.
    const int newest = month <= 3 ? 0 : month <= 6 ? 3 : month <= 9 ? 6 : 9;
    std::vector<int32_t> periods;
    for (int m = newest; m >= 3; m -= 3)
        periods.push_back(year * 100 + m);
    // Five full years follow, newest first. For 20240515 the list is 202403, then 202312 down to
    // 201903, 21 periods in all.
    for (int y = year - 1; y >= year - 5; --y)
        for (int m = 12; m >= 3; m -= 3)
            periods.push_back(y * 100 + m);
    return periods;
}

bool WriteFundamentals(const std::string& nativeProgramFolder, const Market& market, int date)
{
    const std::filesystem::path root(nativeProgramFolder);
    const std::vector<FisdatStructDef> catalogue = DemoCatalogue();
    const std::vector<int32_t> periods = DemoPeriods(date);
    // The market digit in front keeps equal codes of the two markets apart: market 0 with 000001
    // becomes "0000001".
    std::map<std::string, std::string> names; // market digit + code -> name
    for (int m = 0; m < 2; ++m)
        for (const StockRecord& r : m == 0 ? market.sz : market.sh)
            names[std::to_string(m) + std::string(r.code, strnlen(r.code, 6))] =
                std::string(r.name, strnlen(r.name, sizeof r.name));
    std::vector<FisdatRow> mainRows, sheetRows;
    std::string fixed;
    int fixedCount = 0;
    for (const BaseRow& b : market.base) {
        if (b.market < 0 || b.market > 1)
            continue;
        const std::string key = std::to_string(b.market) + b.code;
        // The lower bound of 1 keeps the share count at 10000 or more, as it is a divisor below.
        const double shares = std::max(1.0f, b.finance[FIN_ZGB]) * 10000.0;
        // A balance sheet that adds up: the base figures give the size and
        // the shares of its parts.
        auto part = [&b](int field, double lo, double hi) { return lo + (hi - lo) * (b.finance[field] / 900000.0); };
        // part() runs in a straight line from lo at a base figure of 0 to hi at 900000, so 450000
        // with 0.3 and 0.6 gives 0.45.
        const double assets = std::max(1000.0f, b.finance[FIN_ZZC]);
        const double current = assets * part(FIN_LDZC, 0.3, 0.6), fixedAssets = assets * part(FIN_GDZC, 0.2, 0.4);
        const double currentDebt = assets * part(FIN_LDFZ, 0.15, 0.35), longDebt = assets * part(FIN_CQFZ, 0.05, 0.2);
        // For base figures within 0 to 900000 the two debts take at most 0.35 + 0.2 of the assets,
        // so equity stays above zero and can divide the profit below.
        const double equity = assets - currentDebt - longDebt;
        // Base figures under 180000 give a loss, so the demo has negative values for the columns
        // coloured by sign.
        const double profit = equity * part(FIN_JLY, -0.04, 0.16);
        for (size_t i = 0; i < periods.size(); ++i) {
            const int32_t p = periods[i];
            const int quarter = p % 100 / 3;
            // Older periods a little smaller; quarter figures grow through the year.
            const double age = 1.0 - 0.04 * static_cast<double>(i / 4);
            const double share = quarter / 4.0;
            std::string rec;
            const auto& f = catalogue[0].fields;
            // Profit is held in units of 10000, hence the factor: a profit of 500 over 10,000,000
            // shares gives 0.5 for a full year.
            PutField(rec, f[0], profit * age * share * 10000.0 / shares);
            PutField(rec, f[1], equity * age * 10000.0 / shares);
            PutField(rec, f[2], profit * age * share * 100.0 / equity);
            PutField(rec, f[3], assets * part(FIN_ZYSY, 0.3, 1.2) * age * share);
            PutField(rec, f[4], profit * age * share);
            PutField(rec, f[5], shares);
            PutField(rec, f[6], 8000 + static_cast<int>(b.finance[FIN_GJG]) % 90000);
            // Appends the last day of the quarter's month to the period: 202406 becomes 20240630
            // and 202412 becomes 20241231.
            PutField(rec, f[7], p * 100 + (quarter == 4 ? 31 : quarter == 2 ? 30 : quarter == 1 ? 31 : 30));
            PutField(rec, f[8], quarter % 2 == 0 ? 1 : 0);
            const auto n = names.find(key);
            // A security missing from the name lists goes by its code instead.
            PutText(rec, f[9], (n != names.end() ? n->second : b.code) + "股份有限公司");
            mainRows.push_back({b.market, b.code, p, rec});
            std::string sheet;
            const auto& g = catalogue[1].fields;
            const double values[8] = {assets,      current,      fixedAssets,
                                      currentDebt, longDebt,     equity,
                                      equity * part(FIN_ZBGJJ, 0.1, 0.4), profit * part(FIN_WFPLY, 0.5, 3.0)};
            // Scaled by age alone, not by share: balance figures stand at a date and do not build
            // up over the quarters.
            for (int k = 0; k < 8; ++k)
                PutField(sheet, g[static_cast<size_t>(k)], values[k] * age);
            sheetRows.push_back({b.market, b.code, p, sheet});
        }
        // Takes the first twelve base rows whose code starts with 6 in market 1 or with 0 in
        // market 0.
        if (fixedCount < 12 && b.code[0] == (b.market == 1 ? '6' : '0')) {
            fixed += (fixed.empty() ? "" : ",") + std::to_string(b.market) + ":" + b.code;
            ++fixedCount;
        }
    }
    bool ok = WriteBytes(root / "Fisdat" / "catalog.txt", FisdatCatalogueText(catalogue));
    // The call stands left of &&, so each file is still written after an earlier failure, and one
    // failure is enough to make the result false.
    ok = WriteBytes(root / "Fisdat" / "CW0001.dat", FisdatRecordFile(catalogue[0], mainRows)) && ok;
    ok = WriteBytes(root / "Fisdat" / "CW0002.dat", FisdatRecordFile(catalogue[1], sheetRows)) && ok;
    ok = WriteBytes(root / "CWCfg" / "maingn.dat", DemoMainFile()) && ok;
    // Has to come after the loop over the base rows, which fills `fixed`.
    ok = WriteBytes(root / "CWCfg" / "gncfg1.dat", DemoGnFile1(fixed)) && ok;
    ok = WriteBytes(root / "CWCfg" / "gncfg2.dat", DemoGnFile2()) && ok;
    return ok;
}

} // namespace marketgen
