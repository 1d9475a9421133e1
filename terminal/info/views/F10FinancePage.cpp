/*
 * Builds the text of a security's financial page and gathers the data it needs. GatherF10PageInput
 * copies the record and adds its kind, its capital changes, its renames and the two ad lines, so
 * BuildF10FinancePage can lay out the page without opening a store. The text is put together from
 * small formatted pieces and goes through CF10Fetch::Display in one pass at the end. The
 * security's name stays out of that pass: mark bytes of the same length stand in for it until the
 * conversion is done.
 */
#include "terminal/info/views/F10FinancePage.h"

#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/info/views/F10Fetch.h"
#include "terminal/shell/frame/AdList.h"
#include "terminal/shell/trees/TreePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The security's own name goes in after the conversion (it is kept in the
// display script); these bytes hold its place.
constexpr char kF10NameMark = '\x01';

// Meant for short pieces: vsnprintf cuts the result at 511 bytes and still terminates it, so long
// text is joined with += instead. Widths such as %18s count bytes, not characters.
std::string F10Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string F10Rule(int blanks, int bars)
{
    std::string s(size_t(blanks), ' ');
    // The bar is a string of several bytes, so it can't go through the fill constructor that makes
    // the blanks.
    for (int i = 0; i < bars; ++i)
        s += "─";
    return s + "\r\n";
}

// A field that fills its whole width may have no terminating zero; strnlen keeps the read inside
// it.
std::string F10Field(const char* p, size_t most) { return std::string(p, strnlen(p, most)); }

// Indexed by category - 1, so the order must follow the category numbers 1 to 14.
const char* const kF10ChangeNames[14] = {"除权除息",   "送配股上市", "非流通股上市", "国家股配售", "股本变化",
                                          "增发新股",   "股份回购",   "增发新股上市", "转配股上市", "可转债上市",
                                          "流通股扩股", "非流通股缩股", "送认购权证", "送认沽权证"};

// The months come as a float and are rounded first, so 5.98 still counts as 6. Anything but 3, 6,
// 9 or 12 gives an empty mark, which can be printed as it is.
const char* F10ReportMark(float months)
{
    const int m = static_cast<int>(std::lround(months));
    switch (m) {
    case 3: return "㈠";
    case 6: return "㈡";
    case 9: return "㈢";
    case 12: return "㈣";
    default: return "";
    }
}

// Returns nullptr, not "", for an unknown period, because the caller then leaves out the label as
// well.
const char* F10ReportKind(float months)
{
    const int m = static_cast<int>(std::lround(months));
    switch (m) {
    case 3: return "第一季度季报";
    case 6: return "第二季度季报";
    case 9: return "第三季度季报";
    case 12: return "第四季度季报";
    default: return nullptr;
    }
}

// value when above 0.0001, else blanks of the same width.
std::string F10Optional(const char* withValue, const char* blank, float value)
{
    // withValue must take one floating-point argument and blank one string. Negative values come
    // out blank too. With "%4.2f " 0.5 gives "0.50 ", and with "%4s " zero gives five blanks, so
    // the next column stays in place.
    return value > 0.0001f ? F10Format(withValue, value) : F10Format(blank, "");
}

// The meaning of value1 to value4 depends on the category, so each branch puts them under the
// page's column headings in its own order. Columns without a figure are filled with blanks of the
// column's width.
std::string F10ChangeLine(const CapitalChangeRecord& c)
{
    const int cat = c.category;
    const char* name = cat >= 1 && cat <= 14 ? kF10ChangeNames[cat - 1] : "";
    std::string s;
    if (cat == 1) {
        // Under the headings, value3 is the bonus shares, value1 the dividend, value4 the rights
        // shares and value2 the rights price.
        s = F10Format("%6d ", c.date) + F10Format("%-11s ", name);
        s += F10Optional("%4.2f ", "%4s ", c.value3) + F10Optional("%4.2f ", "%4s ", c.value1) +
             F10Optional("%4.2f ", "%4s ", c.value4) + F10Optional("%6.2f ", "%6s ", c.value2);
        s += F10Format("%10s %10s %10s %10s", "", "", "", "");
    } else if (cat == 6) {
        s = F10Format("%6d %-11s %4s %4s %4s ", c.date, name, "", "", "");
        s += F10Optional("%6.2f ", "%6s ", c.value2);
        // Here value3 lands in the second share column, the tradable shares after the change, and
        // value2 in the price column.
        s += F10Format("%10s %7.1f %10s %10s", "", double(c.value3), "", "");
    } else if (cat == 11 || cat == 12) {
        s = F10Format("%6d %-11s ", c.date, name) + F10Optional("比例:%4.2f ", "%4s ", c.value3);
    } else if (cat == 13 || cat == 14) {
        s = F10Format("%6d %-11s ", c.date, name) + F10Optional("份数:%4.2f ", "%4s ", c.value3) +
            F10Optional("行权价:%4.2f ", "%4s ", c.value1);
    } else if (cat == 0 || cat == 4 || cat >= 15) {
        s = F10Format("%6d %-11s ", c.date, "未知股本变动");
        s += F10Format("%4s %4s %4s %6s %11s %11s %11s %11s ", "", "", "", "", "", "", "", "");
    } else {
        // Share counts, in heading order: tradable before (value1), tradable after (value3), total
        // before (value2), total after (value4). The order of the arguments is therefore not 1, 2,
        // 3, 4.
        s = F10Format("%6d %-11s %4s %4s %4s %6s %10.1f %10.1f %10.1f %10.1f ", c.date, name, "", "", "", "",
                      double(c.value1), double(c.value3), double(c.value2), double(c.value4));
    }
    return s + "\r\n";
}

} // namespace

std::string BuildF10FinancePage(const F10PageInput& in)
{
    const StockRecord& r = in.record;
    if (in.index)
        return CF10Fetch::Display("指数没有财务数据.");
    if (r.financeDate == 0)
        return CF10Fetch::Display("该股票无财务数据.按TAB键或点击右键切换其它类型的基本资料");
    const std::string name = F10Field(r.name, sizeof r.name);
    const std::string code = F10Field(r.code, 6);
    // As long as the name, so that %40s pads correctly: an 8-byte name gets 8 marks after 32
    // blanks, and swapping them later moves nothing.
    const std::string mark(name.size(), kF10NameMark);
    const float* f = r.finance;
    const bool warrant = in.kind == 1 || in.kind == 11;
    const bool bShare = in.kind == 7 || in.kind == 17;
    // Balance sheet items and share classes passed through this print as zero for a warrant.
    auto w = [warrant](float v) { return warrant ? 0.0f : v; };
    auto share = [](const char* label, float v) { return F10Format("%18s: %13.2f万股", label, double(v)); };
    auto money = [](const char* label, float v) { return F10Format("%18s: %13.2f万元", label, double(v)); };
    auto perShare = [](const char* label, float v) { return F10Format("%18s: %15.3f元", label, double(v)); };
    auto ratio = [](const char* label, float v) { return F10Format("%18s: %16.2f%%", label, double(v)); };
    // Amounts are in units of 10,000 yuan and capital in units of 10,000 shares, so the quotient
    // is already yuan per share: 50000 / 20000 = 2.5. Capital of 1 or less gives 0 instead of a
    // division by zero.
    auto perZgb = [&](float v) { return f[FIN_ZGB] > 1 ? v / f[FIN_ZGB] : 0.0f; };
    const std::string end = "\r\n";

    std::string s;
    // The date is one yyyymmdd number: / 10000 leaves the year, / 100 % 100 the month and % 100
    // the day.
    s += F10Format("更新时间:%d年%d月%d日\t", r.financeDate / 10000, r.financeDate / 100 % 100, r.financeDate % 100);
    if (in.kind == 7)
        s += "注意：以下数据的货币单位（元）为港币\r\n\r\n";
    else if (in.kind == 17)
        s += "注意：以下数据的货币单位（元）为美元\r\n\r\n";
    else
        s += "注意：以下数据的货币单位（元）为人民币\r\n\r\n";
    s += F10Format("%40s(%s)", mark.c_str(), code.c_str()) + "基本资料\r\n";
    s += F10Rule(30, 14);

    s += share("总股本", f[FIN_ZGB]) + share(bShare ? "流通B股" : "流通A股", r.tradableShares) + end;
    if (bShare) {
        // If FIN_BG merely repeats the B share's own tradable count it says nothing about the A
        // share, so the count looked up from the A share's record is shown instead, or 0 when
        // there was none.
        const bool differs = std::fabs(f[FIN_BG] - r.tradableShares) > 0.0001f;
        s += share("流通A股", differs ? f[FIN_BG] : in.dualTradable);
    } else {
        s += share("流通B股", w(f[FIN_BG]));
    }
    s += share("H股", w(f[FIN_HG])) + end + end;
    s += money("总资产", f[FIN_ZZC]) + money("流动资产", w(f[FIN_LDZC])) + end;
    s += money("固定资产", w(f[FIN_GDZC])) + money("无形资产", w(f[FIN_WXZC])) + end;
    s += money("长期投资", w(f[FIN_CQTZ])) + money("流动负债", f[FIN_LDFZ]) + end;
    s += money("长期负债", f[FIN_CQFZ]) + end;
    s += money("资本公积金", f[FIN_ZBGJJ]) + money("净资产", f[FIN_JZC]) + end;
    s += money("主营收入", f[FIN_ZYSY]) + money("主营利润", f[FIN_ZYLY]) + end;
    // From here on go by the labels, not the FIN_ names: FIN_QTLY is shown as receivables,
    // FIN_BTSY as operating cash flow, FIN_YYWSZ as total cash flow and FIN_SNSYTZ as inventory.
    // The ratios below use the fields in the same sense.
    s += money("应收帐款", f[FIN_QTLY]) + money("营业利润", f[FIN_YYLY]) + end;
    s += money("投资收益", f[FIN_TZSY]) + money("经营现金流量", f[FIN_BTSY]) + end;
    s += money("总现金流量", f[FIN_YYWSZ]) + money("存货", f[FIN_SNSYTZ]) + end;
    s += money("利润总额", f[FIN_LYZE]) + money("税后利润", f[FIN_SHLY]) + end;
    s += money("净利润", f[FIN_JLY]) + money("未分配利润", f[FIN_WFPLY]) + end;
    // Both numbers count from 1. Out of range, the region stays blank while the industry falls
    // back to "other".
    const char* region = r.region >= 1 && r.region <= 31 ? kRegionBlockNames[r.region - 1] : "";
    const char* industry = r.industry >= 1 && r.industry <= 51 ? kIndustryBlockNames[r.industry - 1] : "其它行业";
    s += F10Format("%18s: %17s", "所属地区", region) + F10Format("%18s: %17s\r\n", "所属行业", industry) + end;

    // Worked out from net assets and capital when both are there, e.g. 60000 / 20000 = 3.000;
    // otherwise the stored FIN_TZMGJZ is used. For a warrant the same value is printed as the
    // exercise price.
    const float netPerShare =
        f[FIN_ZGB] > 1 && std::fabs(f[FIN_JZC]) >= 0.0001f ? f[FIN_JZC] / f[FIN_ZGB] : f[FIN_TZMGJZ];
    if (warrant)
        s += perShare("行权价", netPerShare) + end;
    else
        s += perShare("每股净资产", netPerShare) + perShare("季报调整净资", f[FIN_TZMGJZ]) + end;
    const char* reportMark = F10ReportMark(r.reportMonths);
    // Profit of the reported period over the capital, not scaled up to a year; the mark after the
    // label tells how many months it covers.
    const float earnings = f[FIN_ZGB] > 1 && std::fabs(f[FIN_JLY]) >= 0.0001f ? f[FIN_JLY] / f[FIN_ZGB] : 0.0f;
    s += perShare("每股未分配", perZgb(f[FIN_WFPLY])) +
         F10Format("%16s%s: %15.3f元\r\n", "每股收益", reportMark, double(earnings));
    s += perShare("每股公积金", perZgb(f[FIN_ZBGJJ])) +
         ratio("股东权益比", f[FIN_ZZC] > 1 ? f[FIN_JZC] * 100 / f[FIN_ZZC] : 0.0f) + end;
    s += perShare("每股经营现金流", perZgb(f[FIN_BTSY])) +
         ratio("主营业务利润率", f[FIN_ZYSY] > 1 ? f[FIN_ZYLY] * 100 / f[FIN_ZYSY] : 0.0f) + end;
    // Current assets less inventory, over current liabilities: (80000 - 20000) / 40000 = 1.500.
    s += F10Format("%18s: %17.3f", "速动比率",
                   double(f[FIN_LDFZ] > 1 ? (f[FIN_LDZC] - f[FIN_SNSYTZ]) / f[FIN_LDFZ] : 0.0f)) +
         ratio("资产负债率", f[FIN_ZZC] > 1 ? (f[FIN_CQFZ] + f[FIN_LDFZ]) * 100 / f[FIN_ZZC] : 0.0f) + end;
    // Leaves the row open: the report kind, or a bare line end, closes it below.
    s += F10Format("%16s%s: %16.2f%%", "净资产收益率", reportMark,
                   double(f[FIN_JZC] > 1 ? f[FIN_JLY] / f[FIN_JZC] * 100 : 0.0f));
    const char* reportKind = F10ReportKind(r.reportMonths);
    s += reportKind ? F10Format("%18s: %17s\r\n", "报告类别", reportKind) : end;

    // Capital changes, newest first.
    s += F10Format("\r\n%40s(%s)", mark.c_str(), code.c_str()) + "权息资料\r\n";
    s += F10Rule(30, 14);
    s += F10Format("%6s ", " 权息日") + F10Format("%-10s ", " 类别") + F10Format("%6s ", "送股") +
         F10Format("%3s ", "红利") + F10Format("%2s ", "配股") + F10Format("%6s ", "配股价");
    for (const char* h : {"前流通盘", "后流通盘", "前总股本", "后总股本"})
        s += F10Format("%10s ", h);
    s += end + F10Rule(0, 43);
    // The test comes before the decrement, so three records are visited as 2, 1, 0 and an empty
    // list is skipped without the unsigned index wrapping round.
    for (size_t i = in.changes.size(); i-- > 0;)
        s += F10ChangeLine(in.changes[i]);

    // Renames, newest first; each new name is the old name of the next.
    if (!in.renames.empty()) {
        s += F10Format("\r\n%40s(%s)", mark.c_str(), code.c_str()) + "更名信息\r\n";
        s += F10Rule(30, 14);
        s += std::string(" 更新日\t\t原名\t\t更新名\t\t更名原因") + end + F10Rule(0, 43);
        for (size_t i = in.renames.size(); i-- > 0;) {
            // The entry is read by byte offsets: old name at 8 (9 bytes), date at 17 (4 bytes),
            // reason at 21 (43 bytes). The date is not aligned, hence the memcpy.
            const uint8_t* e = reinterpret_cast<const uint8_t*>(&in.renames[i]);
            int32_t date = 0;
            std::memcpy(&date, e + 17, 4);
            const std::string oldName = F10Field(reinterpret_cast<const char*>(e + 8), 9);
            // The newest entry has no successor, so its new name is the current one, written as
            // marks. With old names A, B and current name C the page shows B to C, then A to B.
            const std::string newName =
                i + 1 < in.renames.size()
                    ? F10Field(reinterpret_cast<const char*>(&in.renames[i + 1]) + 8, 9)
                    : mark;
            const std::string reason = F10Field(reinterpret_cast<const char*>(e + 21), 43);
            s += F10Format("%08d\t\t%-8s\t%-8s\t%-s", date, oldName.c_str(), newName.c_str(), reason.c_str()) + end;
        }
    }
    s += "\r\n本财务资料根据上市公司披露数据汇总,如有错漏请以证监会指定媒体为准.\r\n";
    // The second line appears only together with the first. Both are added before the conversion
    // because they are GBK like the rest of the text.
    if (!in.ad1.empty()) {
        s += F10Rule(0, 43) + in.ad1;
        if (!in.ad2.empty())
            s += end + in.ad2;
    }

    // Converted, then the name put back in its places.
    std::string shown = CF10Fetch::Display(s);
    // Needs the conversion to leave the run of marks whole. An empty name must be ruled out, since
    // an empty string is found everywhere and the position would never advance.
    for (size_t at = shown.find(mark); !mark.empty() && at != std::string::npos; at = shown.find(mark, at + name.size())) {
        shown.replace(at, mark.size(), name);
    }
    return shown;
}

F10PageInput GatherF10PageInput(const StockRecord& record)
{
    F10PageInput in;
    in.record = record;
    const std::string code = F10Field(record.code, 6);
    in.kind = GetStockKind(record.market, code.c_str());
    in.index = IsIndexStock(&record) != 0;
    // For a B share, the A share of the same company supplies dualTradable. It stays 0 if the
    // store, the pairing or the record is not found.
    if (in.kind == 7 || in.kind == 17) {
        char dual[10] = {};
        int market = 0;
        CStockDataStore* store = StockStore();
        if (store && FindDualListedStock(dual, &market, code.c_str(), record.market))
            if (const StockRecord* a = store->FindStock(dual, market))
                in.dualTradable = a->tradableShares;
    }
    // Without the base store both lists stay empty and the page is still built.
    if (CBaseInfoStore* base = GetBaseInfoStore(StockStore())) {
        std::vector<CapitalChangeRecord> changes(200);
        const int n = base->GetCapitalChanges(&record, changes.data(), 200, 0);
        // The buffer was sized for the call; now it shrinks to the records received. The clamp
        // turns a negative count into an empty list and keeps a larger one within the 200 slots.
        // The renames below are handled alike.
        changes.resize(size_t(std::clamp(n, 0, 200)));
        in.changes = std::move(changes);
        std::vector<ProfileEntry> renames(100);
        const int m = base->GetStockProfile(&record, renames.data(), 100);
        renames.resize(size_t(std::clamp(m, 0, 100)));
        in.renames = std::move(renames);
    }
    const AdF10Lines& ad = F10AdLines();
    in.ad1 = ad.first;
    in.ad2 = ad.second;
    return in;
}
