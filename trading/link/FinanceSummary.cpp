/*
 * Looks up one security in the dBASE table V0002\base and turns its figures into a short Chinese
 * text for display. FormatFinanceSummary runs the whole path: ReadBaseDbfRecord fills the record,
 * BuildFinanceSummary derives the ratios, and a non-empty text is passed through
 * ConvertToBig5Text. The record is both input and output, so its code and market must be set, for
 * instance by SetCode, before the table is read.
 */
#include "trading/link/FinanceSummary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/tabulo/Tabulo.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"

namespace {

// Serves both as the table's column names and as the index of BaseFinanceRecord::figures.
// Reordering it changes which figure sits at which position; its length must match the loops over
// 29.
const char* const kFigureNames[29] = {"ZGB",  "GJG",  "FQRFRG", "FRG",  "BG",   "HG",   "ZGG",   "ZZC",
                                      "LDZC", "GDZC", "WXZC",   "CQTZ", "LDFZ", "CQFZ", "ZBGJJ", "JZC",
                                      "ZYSY", "ZYLY", "QTLY",   "YYLY", "TZSY", "BTSY", "YYWSZ", "SNSYTZ",
                                      "LYZE", "SHLY", "JLY",    "WFPLY", "TZMGJZ"};

// The table's number is the position in this list counted from 1, so entries must not be moved or
// removed. The regions below work the same way.
const char* const kIndustries[52] = {
    "金融行业", "首饰加工", "钢铁行业", "家具行业", "石油行业", "公路桥梁", "汽车制造", "交通运输", "医疗器械",
    "酒店旅游", "房地产",   "商业百货", "物资外贸", "食品行业", "纺织行业", "电力行业", "农林牧渔", "传媒娱乐",
    "化工行业", "煤炭行业", "建筑建材", "水泥行业", "家电行业", "电子信息", "综合行业", "机械行业", "化纤行业",
    "农药化肥", "电器行业", "摩托车",   "开发区",   "自行车",   "船舶制造", "生物制药", "电子器件", "有色金属",
    "酿酒行业", "造纸行业", "环保行业", "陶瓷行业", "服装鞋类", "供水供气", "发电设备", "制笔行业", "纺织机械",
    "印刷包装", "塑料制品", "玻璃行业", "飞机制造", "感光材料", "仪器仪表", "其它行业"};

const char* const kRegions[32] = {"黑龙江",   "新疆板块", "吉林板块", "甘肃板块", "辽宁板块", "青海板块", "北京板块",
                                  "陕西板块", "天津板块", "广西板块", "河北板块", "广东板块", "河南板块", "宁夏板块",
                                  "山东板块", "上海板块", "山西板块", "深圳板块", "湖北板块", "福建板块", "湖南板块",
                                  "江西板块", "四川板块", "安徽板块", "重庆板块", "江苏板块", "云南板块", "浙江板块",
                                  "贵州板块", "海南板块", "西藏板块", "内蒙板块"};

std::string Trimmed(const char* s)
{
    std::string t = s;
    const size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    const size_t e = t.find_last_not_of(' ');
    return t.substr(b, e - b + 1);
}

// Text that does not start with a number gives 0, so a blank field cannot be told from a real
// zero.
float FieldFloat(DBFINFO* db, const char* name)
{
    char buf[256] = {};
    GetFieldStr(db, name, buf, sizeof(buf));
    return float(std::atof(buf));
}

// The format must take a string and a double, plus a second string exactly when tail is not null.
// A line longer than the buffer is cut.
void Append(std::string& out, const char* format, const char* label, double value, const char* tail)
{
    char line[160];
    if (tail)
        std::snprintf(line, sizeof(line), format, label, value, tail);
    else
        std::snprintf(line, sizeof(line), format, label, value);
    out += line;
}

} // namespace

// An unknown name also gives 0, so a misspelt one looks like an empty figure.
float BaseFinanceRecord::Figure(const char* name) const
{
    for (int i = 0; i < 29; ++i)
        if (std::strcmp(kFigureNames[i], name) == 0)
            return figures[i];
    return 0;
}

// Keeps at most six characters; null leaves the code empty.
void BaseFinanceRecord::SetCode(const char* c, int m)
{
    std::memset(code, 0, sizeof(code));
    if (c)
        std::memcpy(code, c, strnlen(c, 6));
    market = int16_t(m);
}

const char* IndustryName(int hy)
{
    return hy >= 1 && hy <= 52 ? kIndustries[hy - 1] : nullptr;
}

const char* RegionName(int dy)
{
    return dy >= 1 && dy <= 32 ? kRegions[dy - 1] : nullptr;
}

// Returns 1 with the record filled, or 0 if the table cannot be opened or has no matching row; the
// record is then unchanged.
int ReadBaseDbfRecord(BaseFinanceRecord& record, const std::string& programFolder)
{
    const std::string folder = programFolder.empty() ? g_programFolder : programFolder;
    // No separator is added, so the folder must end with one.
    const std::string path = folder + "V0002\\base";
    DBFINFO db;
    if (OpenBase(&db, path.c_str(), DBF_MODE_READ) != 0)
        return 0;
    const std::string code(record.code, strnlen(record.code, sizeof(record.code)));
    bool found = false;
    if (ReadDbf(&db, 1) == 0) {
        do {
            char buf[256] = {};
            GetFieldStr(&db, "GPDM", buf, sizeof(buf));
            // In a do-while loop, continue goes to the condition, so Skip still moves to the next
            // row. Only the table's value is trimmed of spaces, not the record's code.
            if (Trimmed(buf) != code)
                continue;
            // The same code can exist on two markets, so SC must agree as well. If SC cannot be
            // read, the code alone decides, and the first such row is taken.
            if (GetFieldStr2(&db, "SC", buf, sizeof(buf)) < 0 || std::atoi(buf) == record.market) {
                found = true;
                break;
            }
        } while (Skip(1, &db) != -1);
    }
    if (!found) {
        CloseBase(&db);
        return 0;
    }
    record.floatShares = FieldFloat(&db, "LTAG");
    record.industry = int16_t(FieldFloat(&db, "HY"));
    record.region = int16_t(FieldFloat(&db, "DY"));
    record.reportMonths = FieldFloat(&db, "ZBNB");
    // Written as a negated comparison so that a NaN is caught too. Twelve months makes the
    // annualising factor in the price-earnings ratio 1.
    if (!(record.reportMonths >= 0.0001f))
        record.reportMonths = 12;
    for (int i = 0; i < 29; ++i)
        record.figures[i] = FieldFloat(&db, kFigureNames[i]);
    CloseBase(&db);
    return 1;
}

std::string BuildFinanceSummary(const BaseFinanceRecord& r, float lastPrice)
{
    const double zgb = r.Figure("ZGB");
    // Without both share counts the result is an empty string, which FormatFinanceSummary passes
    // on as no text.
    if (!(r.floatShares > 0.001f) || !(zgb > 0.001))
        return {};
    const int kind = GetSecurityKindOfCode(r.code, r.market);
    const char* money = kind == 1 ? "美元" : kind == 5 ? "港币" : "元";
    const double jzc = r.Figure("JZC");
    const double jly = r.Figure("JLY");
    const double zbgjj = r.Figure("ZBGJJ");
    // Share counts are in units of 10,000, so ten times that is thousands of shares. Dividing by
    // it gives yuan per share when the amounts are in thousands.
    const double shares10 = zgb * 10;
    std::string out = "      以下信息仅供参考!\r\n";
    out += "--------------------------------\r\n\r\n";
    Append(out, "%-12s: %-10.3f 万股\r\n", "总股本", zgb, nullptr);
    Append(out, "%-12s: %-10.3f 万股\r\n", kind == 1 || kind == 5 ? "流通B股本" : "流通A股本", r.floatShares,
           nullptr);
    char line[160];
    if (!(shares10 > 1)) {
        std::snprintf(line, sizeof(line), "%-12s:\r\n ", "市盈率");
        out += line;
    } else {
        // Checked again because a record need not have come from ReadBaseDbfRecord.
        const double months = r.reportMonths >= 0.0001f ? r.reportMonths : 12;
        // Scales the profit to a full year. With ZGB 10000, JLY 20000 and 6 months, eps is 20000 *
        // 12 / 6 / 100000 = 0.4, and a price of 8 gives a ratio of 20.0.
        const double eps = jly * 12 / months / shares10;
        // A loss, a profit near zero or a missing price leaves the ratio blank instead of showing
        // a negative or huge number.
        if (eps > 0.001 && lastPrice > 0.001f)
            Append(out, "%-12s: %-10.1f 倍\r\n", "市盈率", lastPrice / eps, nullptr);
        else {
            std::snprintf(line, sizeof(line), "%-12s:\r\n", "市盈率");
            out += line;
        }
    }
    const bool perShare = shares10 > 1;
    Append(out, "%-12s: %-10.3f %s\r\n", "每股净资产", perShare ? jzc / shares10 : 0, money);
    // Uses the profit as reported, not annualised: the example above shows 0.200 here, not 0.4.
    Append(out, "%-12s: %-10.3f %s\r\n", "每股收益", perShare ? jly / shares10 : 0, money);
    Append(out, "%-12s: %-10.3f %s\r\n", "每股公积金", perShare ? zbgjj / shares10 : 0, money);
    // Net assets of 1 or less, negative ones included, show 0 instead of a meaningless percentage.
    Append(out, "%-12s: %-10.3f %%\r\n", "净资产收益率", jzc > 1 ? jly / jzc * 100 : 0, nullptr);
    if (const char* name = IndustryName(r.industry)) {
        std::snprintf(line, sizeof(line), "%-12s: %-10s\r\n", "所属行业", name);
        out += line;
    }
    // A number outside the list drops the line altogether. This last line has no line break at its
    // end.
    if (const char* name = RegionName(r.region)) {
        std::snprintf(line, sizeof(line), "%-12s: %-10s", "所属地域", name);
        out += line;
    }
    return out;
}

void FormatFinanceSummary(BaseFinanceRecord& record, float lastPrice, std::string& out,
                          const std::string& programFolder)
{
    // Cleared first, so a failed lookup leaves an empty text and not the one of the previous
    // security.
    out.clear();
    if (!ReadBaseDbfRecord(record, programFolder))
        return;
    const std::string text = BuildFinanceSummary(record, lastPrice);
    if (!text.empty())
        out = ConvertToBig5Text(text.c_str());
}
