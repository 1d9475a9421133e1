/*
 * Turns a few typed characters into a terminal command through a small pop-up. RebuildList has the
 * typed text matched into integer codes, and GenieRowForCode turns each code into a visible row
 * plus a GenieCandidate, the kind and text that RunKeyboardGenieChoice later reads back to act on.
 * The two functions therefore share one text format per kind, and a change to one needs the same
 * change in the other. KeyboardGenieTable is filled during static initialization and shared by the
 * search, the rows and the dispatch. InstallKeyboardGenie hooks the frame up as GenieHost, after
 * which RunCollectedGenie opens the dialog and carries out its result.
 */
#include "terminal/shell/dispatch/KeyboardGenie.h"

#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/CalcRecords.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/ColorSwatch.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/view/Navigator.h"
#include "terminal/market/MarketCache.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/trees/TreePanel.h"

#include <QKeyEvent>
#include <QWidget>
#include <QLineEdit>
#include <QPainter>
#include <QRegion>
#include <QApplication>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainterPath>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <emmintrin.h>

namespace {

// One definition expands to as many table rows as it has keys: ".5 .501 FST ZST" becomes four rows
// that share the description, kind 2 and number 501. A null description makes the key itself the
// row's text.
struct GenieDef {
    const char* keys; // blank-separated
    const char* description;
    // Both go unchanged to CMainFrame::RunFunction when a row is chosen. Several definitions may
    // carry the same pair: "M1" and "91" both run kind 2, number 801.
    int kind, number;
};

// The shortcut rows in order; rows with the same description and function
// share one line here.
const GenieDef kGenieDefs[] = {
    {"0", "功能菜单", 0, 0}, {".8", "交易委托", 0, 1000},
    {".5 .501 FST ZST", "分时走势", 2, 501}, {".502 01 TICK", "分时成交明细", 2, 502},
    {".503 02 FJB", "分价表", 2, 503}, {".504", "逐笔成交明细", 2, 504}, {".505 MMP", "详细买卖盘", 2, 505},
    {".506 LBZB", "量比(多空)指标", 2, 506}, {".507 MMLD", "买卖力道(涨跌率)", 2, 507},
    {".508 ETF", "ETF基金分析", 2, 508}, {"08", "切换周期", 2, 8}, {"M1", "1分钟线", 2, 801},
    {"M5", "5分钟线", 2, 802}, {"M15", "15分钟线", 2, 803}, {"M30", "30分钟线", 2, 804},
    {"M60", "60分钟线", 2, 805}, {"MN", "N分钟线", 2, 806}, {"DAY", "日线", 2, 807}, {"WEEK", "周线", 2, 808},
    {"MONTH", "月线", 2, 809}, {"DAYN", "N天线", 2, 810}, {"SEASON", "季线", 2, 811}, {"YEAR", "年线", 2, 812},
    {".101", "上证180走势", 2, 101}, {".102", "上证综指走势", 2, 102}, {"03", "上证领先指标", 2, 102},
    {".103", "上证A股走势", 2, 103}, {".104", "上证B股走势", 2, 104}, {".105", "上证ADL指标", 2, 105},
    {".106", "上证多空指标", 2, 106}, {".107", "深证100走势", 2, 107}, {".108", "深证成份走势", 2, 108},
    {"04", "深证领先指标", 2, 108}, {".109", "深证综指走势", 2, 109}, {".110", "深证A股走势", 2, 110},
    {".111", "深证B股走势", 2, 111}, {".112", "深证ADL指标", 2, 112}, {".113", "深证多空指标", 2, 113},
    {".114", "上证50走势", 2, 114}, {".115", "上证基金指数", 2, 115}, {".116", "上证新综指数", 2, 116},
    {".117", "中小企业指数", 2, 117}, {".118", "上证红利指数", 2, 118}, {".119", "沪深300走势", 2, 119},
    {".201 HQT", "分类行情显示", 1, 201}, {".202", "振幅排名", 1, 202}, {".203", "今日强势股", 1, 203},
    {".204", "今日弱势股", 1, 204}, {".205", "成交量排名", 1, 205}, {".206", "总金额排名", 1, 206},
    {".207", "量比排名", 1, 207}, {".208", "委比排名", 1, 208}, {".209", "现价排名", 1, 209},
    {".210", "最新大笔排名", 1, 210}, {".211", "市盈率排名", 1, 211}, {".212", "换手率排名", 1, 212},
    {".213", "净资产排名", 1, 213}, {".214", "总资产排名", 1, 214}, {".215", "每股收益排名", 1, 215},
    {".216", "净资产收益率排名", 1, 216}, {".217", "流通市值排名", 1, 217}, {".218", "流通股本排名", 1, 218},
    {".219", "总市值排名", 1, 219}, {".220", "总股本排名", 1, 220}, {".221", "每股公积金排名", 1, 221},
    {".222", "活跃度排名", 1, 222}, {".223", "每笔均量排名", 1, 223}, {".224", "每笔换手排名", 1, 224},
    {".225", "每股净资产排名", 1, 225}, {".226", "市净率排名", 1, 226}, {".400", "热门板块报表", 5, 400},
    {".401", "历史行情报表", 5, 401}, {".402", "强弱分析报表", 5, 402}, {".403", "区间涨跌幅度", 5, 403},
    {".404", "区间换手率排名", 5, 404}, {".405", "区间量变幅度", 5, 405}, {".406", "区间振荡幅度", 5, 406},
    {".300 FXT", "技术分析", 2, 300}, {".301", "ＭＡＣＤ趋向指标", 2, 301}, {".302", "ＤＭＩ趋向指标", 2, 302},
    {".303", "ＤＭＡ趋向指标", 2, 303}, {".304", "ＥＸＰＭＡ趋向指标", 2, 304}, {".305", "ＴＲＩＸ趋向指标", 2, 305},
    {".306", "ＢＲＡＲ能量指标", 2, 306}, {".307", "ＣＲ能量指标", 2, 307}, {".308", "ＶＲ能量指标", 2, 308},
    {".309", "ＯＢＶ量价指标", 2, 309}, {".310", "ＡＳＩ量价指标", 2, 310}, {".311", "ＥＭＶ量价指标", 2, 311},
    {".312", "ＷＶＡＤ量价指标", 2, 312}, {".313", "ＲＳＩ强弱指标", 2, 313}, {".314", "Ｗ％Ｒ强弱指标", 2, 314},
    {".315", "ＳＡＲ停损指标", 2, 315}, {".316", "ＫＤＪ超买超卖", 2, 316}, {".317", "ＣＣＩ超买超卖", 2, 317},
    {".318", "ＲＯＣ超买超卖", 2, 318}, {".319", "ＭＩＫＥ压力支撑", 2, 319}, {".320", "ＢＯＬＬ压力支撑", 2, 320},
    {".321", "ＰＳＹ心理线", 2, 321}, {".322", "ＣＤＰ逆势操作系统", 2, 322}, {"05", "类型切换", 0, 5},
    {"1", "上证Ａ股", 1, 1}, {"2", "上证Ｂ股", 1, 2}, {"3", "深证Ａ股", 1, 3}, {"4", "深证Ｂ股", 1, 4},
    {"5", "上证债券", 1, 5}, {"6", "深证债券", 1, 6}, {"7", "深沪Ａ股", 1, 7}, {"8", "深沪Ｂ股", 1, 8},
    {"9", "中小企业", 1, 13}, {"11", "深沪权证", 1, 14}, {"06", "自选股", 1, 15}, {"10", "基本资料", 3, 801},
    {"QORJBZL", "权息资料", 3, 802}, {"16", "信息地雷", 2, 16}, {"18", "机构评测", 0, 916},
    {"19", "投资日记", 2, 19}, {"30", "切换关联品种", 2, 30}, {"31", "理财金算盘", 0, 912},
    {"32", "个人理财", 0, 915}, {"33", "在线人气", 0, 917}, {"34", "数据导出", 0, 920},
    {"180", "上证180走势", 2, 101}, {"100", "深证100走势", 2, 107}, {"300", "沪深300走势", 2, 119},
    {"61", "沪Ａ涨幅排名", 1, 61}, {"62", "沪Ｂ涨幅排名", 1, 62}, {"63", "深Ａ涨幅排名", 1, 63},
    {"64", "深Ｂ涨幅排名", 1, 64}, {"65", "沪债涨幅排名", 1, 65}, {"66", "深债涨幅排名", 1, 66},
    {"67", "深沪Ａ涨幅排名", 1, 67}, {"68", "深沪Ｂ涨幅排名", 1, 68}, {"69", "中小企业涨幅排名", 1, 69},
    {"611", "深沪权证涨幅排名", 1, 611}, {"613", "切换涨幅排名交易所", 1, 613}, {"81", "沪Ａ综合排名", 0, 81},
    {"82", "沪Ｂ综合排名", 0, 82}, {"83", "深Ａ综合排名", 0, 83}, {"84", "深Ｂ综合排名", 0, 84},
    {"85", "沪债综合排名", 0, 85}, {"86", "深债综合排名", 0, 86}, {"87", "深沪Ａ综合排名", 0, 87},
    {"88", "深沪Ｂ综合排名", 0, 88}, {"89", "中小企业综合排名", 0, 89}, {"811", "深沪权证综合排名", 0, 811},
    {"91", "1分钟线", 2, 801}, {"92", "5分钟线", 2, 802}, {"93", "15分钟线", 2, 803}, {"94", "30分钟线", 2, 804},
    {"95", "60分钟线", 2, 805}, {"96", "日线", 2, 807}, {"97", "周线", 2, 808}, {"98", "月线", 2, 809},
    {"99", "N天线", 2, 810}, {"910", "N分钟线", 2, 806}, {"911", "季线", 2, 811}, {"912", "年线", 2, 812},
    {".7 70 07", "财经资讯", 0, 1101},
    // Information rows: the key alone (".701".. ".720", "71".."79").
    {"@info", nullptr, 4, 701},
    {"WT", "交易委托", 0, 1000}, {".6", "隐藏行情信息", 0, 1106}, {".901", "公式管理器", 0, 901},
    {".902", "条件选股测试", 0, 902}, {".903", "交易系统测试", 0, 903}, {".904", "探索最佳指标", 0, 904},
    {".905", "条件选股", 0, 905}, {".906", "定制选股", 0, 906}, {".907", "智能选股", 0, 907},
    {".908", "插件选股", 0, 908}, {".909", "综合选股", 0, 909}, {".910", "市场雷达设置", 0, 910},
    {".911", "市场雷达列表", 0, 911}, {".918", "条件预警设置", 0, 918}, {".919", "条件预警列表", 0, 919},
    {".912", "理财金算盘", 0, 912}, {".913", "股票组合计算", 0, 913}, {".914", "数据挖掘参考", 0, 914},
    {".920", "星空图", 6, 0}, {".921", "江恩正方", 0, 921}, {".930", "系统设置", 0, 930},
    {".931", "设置用户板块", 0, 931}, {".932", "通讯设置", 0, 932}, {".933", "盘后数据下载", 0, 933},
    {".934", "数据维护工具", 0, 934}, {".935", "自动升级", 0, 935}, {".936", "帮助说明书", 0, 936},
    {".937", "用户论坛", 0, 937},
};

// Fills one row, first zeroing it so that bytes after the strings are NUL. The key is cut to fit
// its field with a terminator. The text is the key padded to eight columns and then the
// description, except for rows without a description and for kind 2 numbers 301 to 322, which show
// the description without the key.
void SetRow(GenieTableRow& row, const char* key, const char* description, int kind, int number)
{
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.key, sizeof row.key, "%.*s", int(sizeof row.key - 1), key);
    if (!description)
        std::snprintf(row.text, sizeof row.text, "%s", key);
    else if (number >= 301 && number <= 322 && kind == 2)
        std::snprintf(row.text, sizeof row.text, "%s", description);
    else
        std::snprintf(row.text, sizeof row.text, "%-8s%s", key, description);
    row.kind = kind;
    row.number = number;
}

// Expands kGenieDefs into the table in order and returns the number of rows written. No bound is
// checked, so the table needs room for every expanded key plus the blank row that ends it; keep
// kGenieTableSize in step when adding definitions.
int BuildGenieTable(GenieTableRow* table)
{
    int n = 0;
    for (const GenieDef& def : kGenieDefs) {
        // The marker stands for 29 rows made here: ".701" to ".720", then "71" to "79". Both forms
        // of one entry get the same number, so ".703" and "73" both run 703. Their text is filled
        // in later, by GenieRowForCode, from the information menu list.
        if (std::strcmp(def.keys, "@info") == 0) {
            char key[24];
            for (int i = 1; i <= 20; ++i) {
                std::snprintf(key, sizeof key, ".7%02d", i);
                SetRow(table[n++], key, nullptr, 4, 700 + i);
            }
            for (int i = 1; i <= 9; ++i) {
                std::snprintf(key, sizeof key, "7%d", i);
                SetRow(table[n++], key, nullptr, 4, 700 + i);
            }
            continue;
        }
        // Splits at single blanks. The last key has no blank after it, so its end is taken as the
        // string's length, and start then moves past that length and ends the loop.
        std::string keys = def.keys;
        size_t start = 0;
        while (start < keys.size()) {
            size_t end = keys.find(' ', start);
            if (end == std::string::npos)
                end = keys.size();
            SetRow(table[n++], keys.substr(start, end - start).c_str(), def.description, def.kind, def.number);
            start = end + 1;
        }
    }
    // A row with an empty key marks the end, where the scans in RunKeyboardGenieChoice and in the
    // key test stop.
    std::memset(&table[n], 0, sizeof table[n]);
    return n;
}

// Giving this constant its value is what fills the table, before main runs. KeyboardGenieTable is
// defined further down, but its zeroed storage already exists when this initializer runs. Its row
// type has to stay free of a constructor that runs at startup, as that would come later and
// overwrite the rows.
const int kBuiltRows = BuildGenieTable(KeyboardGenieTable);

// N of an information row key, 0 for other keys.
int InfoRowNumber(const char* key)
{
    // The length is limited because the key is a fixed field. "75" gives 5 and ".712" gives 12,
    // while "70" and ".7" give 0 and so remain ordinary rows with a description of their own.
    const size_t len = strnlen(key, 8);
    if (len == 2 && key[0] == '7' && key[1] != '0')
        return std::atoi(key + 1);
    if (len > 2 && key[0] == '.' && key[1] == '7')
        return std::atoi(key + 2);
    return 0;
}

std::string Cvt(const char* gbk) { return ConvertText(gbk); }

// The length of a NUL-padded field, as strnlen gives it, without a call
// (a search runs this three times for each of thousands of rows): a field
// of sixteen bytes or more has its first sixteen compared at once.
template <size_t N> size_t PaddedLen(const char (&field)[N])
{
    size_t n = 0;
    if constexpr (N >= 16) {
        // The compare sets each zero byte to all ones and movemask gathers one bit per byte,
        // lowest byte first, so the count of trailing zero bits is the index of the first NUL. A
        // field holding "600000" and then NULs has bit 6 as its lowest set bit and gives 6. The
        // load reads sixteen bytes, which is why shorter fields are kept out of this branch at
        // compile time.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        if (zeros)
            return static_cast<size_t>(__builtin_ctz(zeros));
        n = 16;
    }
    // Goes on after the sixteen bytes for longer fields and does all the work for shorter ones. A
    // field without a NUL gives N.
    while (n < N && field[n])
        ++n;
    return n;
}


} // namespace

// A row's index plus kGenieTableBase is its search code, so moving rows changes the codes; indexes
// must not be kept across a change of the table.
GenieTableRow KeyboardGenieTable[kGenieTableSize];

// The order is fixed by two uses of the index: the search code kGenieCommandBase plus index, and
// the kStyles lookup in RunKeyboardGenieChoice, where entries 0 and 1 also set the candle fill.
const ChartStyleKeyword ChartStyleKeywords[kChartStyleCount] = {
    {"K", "K线(空心阳线)"}, {"KR", "K线(实心阳线)"}, {"BAR", "美国线"},
    {"CLOSE", "收盘线"},   {"SCLOSE", "收盘站线"},   {"MTOW", "宝塔线"},
};

// Turns one search code into a row, its list category and the candidate. The code's range selects
// the source, and the offset within that range is the index there. False means the index no longer
// resolves; cand is then blank and row and category are untouched, so the caller can use the same
// row slot again. Category and cand.kind are separate numberings: a security has category 3 and
// kind 0, a block has category 0 and kind 3.
bool GenieRowForCode(int code, bool letterFlag, std::string& row, int& category, GenieCandidate& cand)
{
    (void)kBuiltRows;
    cand = GenieCandidate{};
    char buf[160];
    CStockDataStore* store = StockStore();
    auto setText = [&cand](const std::string& t) { std::snprintf(cand.text, sizeof cand.text, "%s", t.c_str()); };
    if (code >= 0 && code < 10000) {
        // The cast to 16 bits loses nothing, as codes in this branch stay below 10000.
        const StockRecord* rec = store ? store->GetStock(static_cast<int16_t>(code)) : nullptr;
        if (!rec)
            return false;
        // "%-7s %s" of the code (or spell code) and the name, which the table
        // already holds in the display script; built in place, as this runs
        // for every security of a search.
        const size_t codeLen = PaddedLen(rec->code);
        const char* lead = letterFlag ? rec->spell : rec->code;
        const size_t leadLen = letterFlag ? PaddedLen(rec->spell) : codeLen;
        row.assign(lead, leadLen);
        // A six-character code gets one blank of padding and then the separator, so names start in
        // column 8. A longer lead is not cut and still has one blank before the name.
        if (leadLen < 7)
            row.append(7 - leadLen, ' ');
        row += ' ';
        row.append(rec->name, PaddedLen(rec->name));
        category = 3;
        cand.kind = 0;
        // The market digit and the code, cut to the record's text.
        cand.text[0] = rec->market != 0 ? '1' : '0';
        // Two bytes are held back, one for the market digit and one for the terminating NUL. With
        // market 1 and code 600000 the text is "1600000", which RunKeyboardGenieChoice splits back
        // into market 1 and "600000".
        const size_t kept = std::min(codeLen, sizeof cand.text - 2);
        std::memcpy(cand.text + 1, rec->code, kept);
        cand.text[1 + kept] = 0;
        return true;
    }
    // Former names come from the profile table, where the first 8 bytes of an entry's data are
    // read as the old name. The candidate holds the security's present code, so choosing an old
    // name opens the same security as choosing the new one.
    if (code >= kGenieFormerNameBase && code < kGenieTableBase) {
        CBaseInfoStore* base = store ? GetBaseInfoStore(store) : nullptr;
        const ProfileEntry* profiles = nullptr;
        const int n = base ? base->GetProfileTable(&profiles) : 0;
        const int i = code - kGenieFormerNameBase;
        // This also covers a missing store: without one there is no base and profiles stays null,
        // so store can be used below.
        if (!profiles || i >= n)
            return false;
        const ProfileEntry& p = profiles[i];
        const std::string c = FieldText(p.code, sizeof p.code);
        const StockRecord* rec = store->FindStock(c.c_str(), p.market);
        if (!rec)
            return false;
        const std::string former = FieldText(reinterpret_cast<const char*>(p.data), 8);
        std::snprintf(buf, sizeof buf, "%-7s %s(旧名)", letterFlag ? GetPinyinInitials(former.c_str(), 5) : c.c_str(),
                      former.c_str());
        row = Cvt(buf);
        category = 3;
        cand.kind = 0;
        setText(std::string(rec->market != 0 ? "1" : "0") + FieldText(rec->code, sizeof rec->code));
        return true;
    }
    if (code >= kGenieTableBase && code < kGenieTableBase + kGenieTableSize) {
        const GenieTableRow& r = KeyboardGenieTable[code - kGenieTableBase];
        if (!r.key[0])
            return false;
        const int info = InfoRowNumber(r.key);
        // Information rows take their label from the menu list, counting from 1: ".712" shows the
        // twelfth entry. A number past the end of the list still gives a row that can be chosen,
        // with a fixed "unknown" label.
        if (info) {
            const std::vector<InfoMenuEntry>& cats = InfoMenuList();
            if (info >= 1 && info <= static_cast<int>(cats.size()))
                row = Cvt((FieldText(r.key, sizeof r.key) + "   " + cats[static_cast<size_t>(info - 1)].name).c_str());
            else
                row = Cvt("不明消息面");
        } else {
            row = Cvt(FieldText(r.text, sizeof r.text).c_str());
        }
        category = 2;
        cand.kind = 2;
        setText(FieldText(r.key, sizeof r.key));
        return true;
    }
    // Custom layouts take the codes directly after the table's full size, not after its last used
    // row, so their codes do not shift when rows are added. The layout named in the user settings
    // is marked as the initial one; the empty check keeps an unset name from marking a layout
    // without a name.
    if (code >= kGenieTableBase + kGenieTableSize && code < kGenieIndicatorBase) {
        const std::vector<CustomLayoutEntry>& layouts = CustomLayoutList();
        const size_t i = static_cast<size_t>(code - kGenieTableBase - kGenieTableSize);
        if (i >= layouts.size())
            return false;
        std::string text = layouts[i].shortcut + "  " + layouts[i].name;
        if (!UserSettings().UserDef_CudPad.empty() && layouts[i].name == UserSettings().UserDef_CudPad)
            text += "(初始)";
        row = Cvt(text.c_str());
        category = 2;
        cand.kind = 2;
        setText(layouts[i].shortcut);
        return true;
    }
    // The candidate carries the indicator's name and not its index, so RunKeyboardGenieChoice
    // looks the name up again in the engine.
    if (code >= kGenieIndicatorBase && code < kGenieExtMarketBase) {
        CalcInterface* engine = GetCalcEngine();
        const tag_INDEXINFO* info = engine ? engine->GetIndexInfo(0, code - kGenieIndicatorBase) : nullptr;
        if (!info)
            return false;
        std::snprintf(buf, sizeof buf, "%-7s %s", FieldText(info->name, sizeof info->name).c_str(),
                      FieldText(info->description, sizeof info->description).c_str());
        row = Cvt(buf);
        category = 1;
        cand.kind = 1;
        setText(FieldText(info->name, sizeof info->name));
        return true;
    }
    // At most 64 markets are used, whatever the table's count says; case 6 of
    // RunKeyboardGenieChoice keeps the same limit. The number shown starts at 301 for the first
    // record.
    if (code >= kGenieExtMarketBase && code < kGenieCommandBase) {
        const int i = code - kGenieExtMarketBase;
        const ExtMarketTable& t = ExtMarkets();
        if (i >= t.count || i >= 64)
            return false;
        const std::string name = FieldText(t.records[i].name, sizeof t.records[i].name);
        std::snprintf(buf, sizeof buf, "%-7d %s", 301 + i, name.c_str());
        row = Cvt(buf);
        category = 6;
        cand.kind = 6;
        setText(name);
        return true;
    }
    if (code >= kGenieCommandBase && code < kGenieCommandBase + kChartStyleCount) {
        const ChartStyleKeyword& k = ChartStyleKeywords[code - kGenieCommandBase];
        std::snprintf(buf, sizeof buf, "%-7s %s", k.keyword, k.description);
        row = Cvt(buf);
        category = 5;
        cand.kind = 5;
        setText(k.keyword);
        return true;
    }
    // The two built-in lists get negative numbers, so they cannot be confused with the block
    // numbers from 0 upwards that share kind 3.
    if (code == kGenieFavourites || code == kGenieConditionBlock) {
        row = Cvt(code == kGenieFavourites ? "自选股" : "条件股");
        category = 0;
        cand.kind = 3;
        setText(code == kGenieFavourites ? "-2" : "-1");
        return true;
    }
    if (code >= kGenieUserBlockBase && code < kGenieSpecialIndicatorBase) {
        // The hundreds of the block number select the list and the rest is the index in it: 0 to
        // 99 user blocks, 100 to 131 regions, 200 to 251 industries, from 300 special blocks and
        // from 400 concept blocks. Block 203 is thus kIndustryBlockNames[3]. Each list has its own
        // bound, so numbers in the gaps are refused.
        const int block = code - kGenieUserBlockBase;
        std::string name;
        if (block < 100) {
            const std::vector<UserBlockEntry>& b = UserBlockList();
            if (static_cast<size_t>(block) >= b.size())
                return false;
            name = b[static_cast<size_t>(block)].name; // shown as stored
        } else if (block < 200) {
            if (block - 100 >= 32)
                return false;
            name = Cvt(kRegionBlockNames[block - 100]);
        } else if (block < 300) {
            if (block - 200 >= 52)
                return false;
            name = Cvt(kIndustryBlockNames[block - 200]);
        } else if (block < 400) {
            const SpecialBlockTable& s = SpecialBlocks();
            if (block - 300 >= s.count)
                return false;
            name = Cvt(FieldText(s.entries[block - 300].name, sizeof s.entries[0].name).c_str());
        } else {
            if (block - 400 >= ConceptBlocks().count)
                return false;
            name = Cvt(ListBlockName(4, block - 400).c_str());
        }
        row = name + Cvt("[板块]");
        category = 0;
        cand.kind = 3;
        setText(std::to_string(block));
        return true;
    }
    if (code >= kGenieSpecialIndicatorBase && code < kGenieExtStockBase) {
        const int i = code - kGenieSpecialIndicatorBase;
        if (i >= 8)
            return false;
        std::snprintf(buf, sizeof buf, "%-7s %s", kSpecialDrawTable[i].name, kSpecialDrawTable[i].description);
        row = Cvt(buf);
        category = 4;
        cand.kind = 4;
        setText(kSpecialDrawTable[i].name);
        return true;
    }
    if (code >= kGenieExtStockBase) {
        const StockRecord* rec = store ? store->GetExtStock(code - kGenieExtStockBase) : nullptr;
        if (!rec)
            return false;
        const std::string c = FieldText(rec->code, sizeof rec->code);
        std::snprintf(buf, sizeof buf, "%-6s %s", c.c_str(), FieldText(rec->name, sizeof rec->name).c_str());
        row = buf;
        category = 5;
        // The market travels in the kind, as 20 plus its number, and once more as two digits
        // before the code. Market 5 with code "ABC" gives kind 25 and text "05ABC"; the dispatcher
        // takes the market from the kind and skips the two digits.
        cand.kind = 20 + rec->market;
        std::snprintf(buf, sizeof buf, "%02d%s", rec->market, c.c_str());
        setText(buf);
        return true;
    }
    return false;
}

// ---- the pop-up -------------------------------------------------------------

namespace {

constexpr int kGenieWidth = 173, kGenieHeight = 228;
const QRect kTitleRect(0, 0, 173, 22);
const QRect kCloseRect(150, 3, 17, 17);

} // namespace

// Paints the picture on the first call and keeps it. The constructor cuts the window's shape from
// the same image that paintEvent draws, so outline and picture agree.
QImage CKeyboardGenieDlg::Background()
{
    static const QImage image = [] {
        QImage img(kGenieWidth, kGenieHeight, QImage::Format_RGB32);
        img.fill(QColor(0, 255, 0));
        QPainter p(&img);
        // Smoothed edges would blend the corners with the green, and such pixels, no longer
        // exactly (0, 255, 0), would stay in the window as a fringe.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Body with rounded corners; what stays pure green is cut away.
        QPainterPath body;
        body.addRoundedRect(QRectF(0, 0, kGenieWidth, kGenieHeight), 6, 6);
        QLinearGradient g(0, 0, 0, 22);
        g.setColorAt(0, QColor(70, 110, 190));
        g.setColorAt(1, QColor(30, 60, 140));
        p.fillPath(body, QColor(212, 220, 236));
        p.save();
        // The gradient fills the same rounded path, limited to the title strip, so the top corners
        // stay round and green outside.
        p.setClipRect(kTitleRect);
        p.fillPath(body, g);
        p.restore();
        p.setPen(QColor(20, 40, 100));
        p.drawPath(body);
        // Title and close box.
        QFont f;
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(8, 0, 140, 22), Qt::AlignVCenter | Qt::AlignLeft,
                   plat::DecodeText(950, ConvertText("键盘精灵")));
        p.setPen(QColor(230, 230, 240));
        p.setBrush(QColor(200, 60, 50));
        // A pen one pixel wide draws the right and bottom edges just outside the given rectangle,
        // so it is shrunk by one to stay within the 17 by 17 area that mousePressEvent tests.
        p.drawRect(kCloseRect.adjusted(0, 0, -1, -1));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(kCloseRect.left() + 4, kCloseRect.top() + 4, kCloseRect.right() - 4, kCloseRect.bottom() - 4);
        p.drawLine(kCloseRect.right() - 4, kCloseRect.top() + 4, kCloseRect.left() + 4, kCloseRect.bottom() - 4);
        return img;
    }();
    return image;
}

// Codes and records get their full size once, so RebuildList can hand out m_codes.data() and index
// both without resizing.
CKeyboardGenieDlg::CKeyboardGenieDlg(QWidget* parent)
    : plat::Dialog(parent), m_codes(kMaxCandidates), m_records(kMaxCandidates)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kGenieWidth, kGenieHeight);
    setWindowTitle(plat::DecodeText(950, ConvertText("键盘精灵")));
    // The window's shape: the picture without its pure green.
    const QImage bg = Background();
    const QImage mask = bg.createMaskFromColor(qRgb(0, 255, 0), Qt::MaskInColor);
    setMask(QRegion(QBitmap::fromImage(mask)));
    m_edit = new QLineEdit(this);
    SetItemId(m_edit, 1024);
    m_edit->setMaxLength(8);
    m_list = new CColorListBox(this, 1026);
    QFont f;
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    m_edit->setFont(f);
    m_list->setFont(f);
    m_edit->installEventFilter(this);
    // textEdited comes from the user's typing only, not from setText. The upper-case rewrite
    // therefore does not call this handler again, and text set by OnInitDialog starts no search.
    // setText moves the caret to the end, so its place is put back.
    QObject::connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& t) {
        // The edit forces upper case.
        if (t != t.toUpper()) {
            const int at = m_edit->cursorPosition();
            m_edit->setText(t.toUpper());
            m_edit->setCursorPosition(at);
        }
        RebuildList();
    });
    QObject::connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

CKeyboardGenieDlg::~CKeyboardGenieDlg() = default;

BOOL CKeyboardGenieDlg::OnInitDialog()
{
    // Upper case is forced here too, as the textEdited handler does not see this text and
    // RebuildList tests the first character against 'A' to 'Z'.
    m_edit->setText(plat::DecodeText(936, inputText.c_str()).toUpper());
    m_edit->setGeometry(4, 24, 165, 22);
    // The controls keep a margin of four pixels: 4 + 165 + 4 is the width of 173, and the list
    // ends at 48 + 176 = 224 of 228.
    m_list->setGeometry(4, 48, 165, 176);
    raise();
    return TRUE;
}

void CKeyboardGenieDlg::showEvent(QShowEvent* e)
{
    plat::Dialog::showEvent(e);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The anchor is where the lower right corner goes, less one pixel. With an anchor of (1200,
    // 800) the top left is at 1200 - 173 - 1 = 1026 and 800 - 228 - 1 = 571. This and the first
    // search are done once, so a later show leaves a dragged window in place.
    move(anchorX - width() - 1, anchorY - height() - 1);
    m_edit->setFocus();
    RebuildList();
}

void CKeyboardGenieDlg::setVisible(bool visible)
{
    plat::Dialog::setVisible(visible);
    // A dialog that shows hands its focused control the focus as a Tab would,
    // which selects an edit's text, and a key typed next would replace the
    // first one: the caret stays after the text, so the next key adds to it.
    if (visible) {
        m_edit->deselect();
        m_edit->end(false);
    }
}

// Searches for the edit's present text and refills codes, records and rows. Codes and records
// share the index i, while rows are packed without gaps; OnOK has to undo that difference.
// Painting of the list is held off meanwhile, and both ways out turn it on again.
void CKeyboardGenieDlg::RebuildList()
{
    const std::string raw = plat::EncodeText(936, m_edit->text());
    m_list->setUpdatesEnabled(false);
    // Records past the last count are still blank; those the search fills
    // again are each cleared as they are made, the rest here.
    const int lastCount = std::clamp(m_count, 0, static_cast<int>(m_records.size()));
    m_count = 0;
    size_t b = raw.find_first_not_of(' ');
    const size_t e = raw.find_last_not_of(' ');
    const std::string text = b == std::string::npos ? std::string() : raw.substr(b, e - b + 1);
    // Deleting all the text closes the pop-up unless keepOpenWhenEmpty is set. The cancel is
    // queued because this runs inside the edit's signal or the show event, which should return
    // before the dialog ends.
    if (text.empty()) {
        std::fill(m_records.begin(), m_records.begin() + lastCount, GenieCandidate{});
        m_list->clear();
        m_list->setUpdatesEnabled(true);
        if (!keepOpenWhenEmpty)
            QMetaObject::invokeMethod(this, [this] { OnCancel(); }, Qt::QueuedConnection);
        return;
    }
    m_count = MatchGenieStoreCandidates(text.c_str(), searchExtras != 0, kMaxCandidates, m_codes.data(),
                                        kMaxCandidates, KeyboardGenieTable, kGenieTableSize,
                                        UserSettings().nOftenUseZb);
    // If the last search gave 50 codes and this one gives 12, records 12 to 49 are blanked here
    // and 0 to 11 are reset one by one in GenieRowForCode. The lower limit of 0 keeps a negative
    // count from moving the start before the first record.
    if (m_count < lastCount)
        std::fill(m_records.begin() + std::max(m_count, 0), m_records.begin() + lastCount, GenieCandidate{});
    if (m_count > 0) {
        // Text starting with a letter makes security rows lead with the spell code in place of the
        // numeric code, so what the user typed is what the row shows.
        const bool letter = text[0] >= 'A' && text[0] <= 'Z';
        // The row texts live on between rebuilds: refilling them reuses
        // their storage.
        if (m_rows.size() < static_cast<size_t>(m_count)) {
            m_rows.resize(static_cast<size_t>(m_count));
            m_rowCategories.resize(static_cast<size_t>(m_count));
        }
        size_t shown = 0;
        int category = 0;
        for (int i = 0; i < m_count; ++i) {
            // On failure shown does not advance, so the next code writes to the same row slot,
            // while record i stays blank as the mark OnOK looks for.
            if (!GenieRowForCode(m_codes[static_cast<size_t>(i)], letter, m_rows[shown], category,
                                 m_records[static_cast<size_t>(i)]))
                continue;
            m_rowCategories[shown++] = category;
        }
        // Each keystroke refills the rows of the last one.
        m_list->SetStrings(m_rows.data(), m_rowCategories.data(), shown);
        if (m_list->count() > 0)
            m_list->setCurrentRow(0);
    } else {
        m_list->clear();
    }
    m_list->setUpdatesEnabled(true);
}

// Maps the selected row back to its record and ends the dialog with IDOK even when nothing is
// selected. chosenKind is then -1, which RunCollectedGenie checks before it acts.
void CKeyboardGenieDlg::OnOK()
{
    int sel = m_list->currentRow();
    chosenKind = -1;
    chosenText.clear();
    // Each blank record met on the way pushes the target one further. With records A, blank, B and
    // row 1 selected, the blank at index 1 raises sel to 2, which is B.
    if (sel >= 0) {
        // The selection counts rows; skipped codes left records of kind -1.
        for (int i = 0; i <= sel && i < m_count; ++i)
            if (m_records[static_cast<size_t>(i)].kind == -1 && !m_records[static_cast<size_t>(i)].text[0])
                ++sel;
        if (sel < m_count) {
            chosenKind = m_records[static_cast<size_t>(sel)].kind;
            chosenText = m_records[static_cast<size_t>(sel)].text;
        }
    }
    EndDialog(IDOK);
}

// Lets the list be driven while the focus stays in the edit. Returning true keeps a key from the
// edit; returning false lets the edit handle it as typing.
bool CKeyboardGenieDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_edit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        switch (k->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
            QApplication::sendEvent(m_list, e);
            return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            // Home and End alone move the caret in the edit. With Ctrl they go to the list, as a
            // new event without the modifier so that the list sees a plain Home or End.
            if (ctrl) {
                QKeyEvent plain(QEvent::KeyPress, k->key(), Qt::NoModifier);
                QApplication::sendEvent(m_list, &plain);
                return true;
            }
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter: OnOK(); return true;
        case Qt::Key_Escape: OnCancel(); return true;
        default: return false;
        }
    }
    return plat::Dialog::eventFilter(watched, e);
}

void CKeyboardGenieDlg::paintEvent(QPaintEvent* e)
{
    (void)e;
    QPainter p(this);
    p.drawImage(0, 0, Background());
}

void CKeyboardGenieDlg::mousePressEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    if (kCloseRect.contains(at)) {
        OnCancel();
        return;
    }
    if (kTitleRect.contains(at)) {
        m_dragging = true;
        // Keeps the distance from the window's corner to the pointer, which mouseMoveEvent
        // subtracts from each new pointer position. A press at (510, 310) on a window at (500,
        // 300) keeps (10, 10), and the grabbed point stays under the pointer.
        m_dragFrom = e->globalPosition().toPoint() - pos();
    }
}

void CKeyboardGenieDlg::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging && (e->buttons() & Qt::LeftButton))
        move(e->globalPosition().toPoint() - m_dragFrom);
}

// ---- carrying a choice out ----------------------------------------------------

namespace {

LRESULT ToView(CTerminalView* v, UINT msg, WPARAM w = 0, LPARAM l = 0)
{
    return v ? SendMessage(v->GetViewWindow(), msg, w, l) : 0;
}

int RunSecurityChoice(const StockRecord* rec)
{
    if (Navigator* navigator = Navigator::Get())
        navigator->Show(rec, SecurityView::Active);
    else
        std::fprintf(stderr, "keyboard genie: no navigator to show the chosen security\n");
    return 0;
}

// Applies a chart function to the open chart, or brings up a chart view with it when another view
// is open. An open Com2 view that cannot switch its stock ignores the request, and no other view
// is opened instead.
void ChartFunction(int number)
{
    CTerminalView* cur = CurrentOpenView();
    if (ClassOfOpenView(cur) == ViewClass::Com2) {
        if (cur->CanSwitchStock())
            ToView(cur, kMsgChartCommand, static_cast<WPARAM>(number));
        return;
    }
    ShowInChartView(1, nullptr, 0, number);
}

} // namespace

// Carries out a candidate made by GenieRowForCode, decoding the text by its kind. Input that
// cannot be resolved returns 0 and does nothing. Only kind 2 can return something else, namely
// what RunFunction gives.
int RunKeyboardGenieChoice(int kind, const char* text)
{
    if (!text)
        return 0;
    CStockDataStore* store = StockStore();
    CMainFrame* frame = Shell().mainFrame;
    // Kinds from 20 upwards hold a market number and have no fixed end, so they are taken before
    // the switch. A text under three characters has the two market digits at most and no code.
    if (kind >= 20) {
        if (std::strlen(text) < 3 || !store)
            return 0;
        const StockRecord* rec = store->FindExtStock(kind - 20, text + 2);
        if (!rec)
            return 0;
        return RunSecurityChoice(rec);
    }
    switch (kind) {
    case 0: {
        if (std::strlen(text) < 2 || !store || !std::isdigit(static_cast<unsigned char>(text[0])))
            return 0;
        const StockRecord* rec = store->FindStock(text + 1, text[0] - '0');
        if (!rec)
            return 0;
        return RunSecurityChoice(rec);
    }
    case 1: {
        CalcInterface* engine = GetCalcEngine();
        if (!engine)
            return 0;
        for (int i = 0; i < engine->GetIndexNum(0); ++i) {
            const tag_INDEXINFO* info = engine->GetIndexInfo(0, i);
            if (info && FieldText(info->name, sizeof info->name) == text) {
                // The offset tells indicators from other chart functions: the indicator at index
                // 12 is sent as 30012. Special drawings use 50000 in the same way, below.
                ChartFunction(30000 + i);
                return 0;
            }
        }
        return 0;
    }
    case 4:
        for (int i = 0; i < 8; ++i)
            if (std::strcmp(kSpecialDrawTable[i].name, text) == 0) {
                ChartFunction(50000 + i);
                return 0;
            }
        return 0;
    case 2:
        // The first equal key wins and the whole key counts, so "3" does not match "30". Layout
        // shortcuts are tried after the table, so a layout with the same shortcut as a table row
        // is not reached from here.
        for (int i = 0; i < kGenieTableRows && KeyboardGenieTable[i].key[0]; ++i)
            if (std::strncmp(KeyboardGenieTable[i].key, text, sizeof KeyboardGenieTable[i].key) == 0)
                return frame ? frame->RunFunction(KeyboardGenieTable[i].kind, KeyboardGenieTable[i].number) : 0;
        for (const CustomLayoutEntry& l : CustomLayoutList())
            if (l.shortcut == text)
                return frame ? frame->RunFunction(0, l.commandId) : 0;
        return 0;
    case 3: {
        // Reads back "-2" for favourites, "-1" for the condition list, or the block number. The
        // negative values become large unsigned ones in WPARAM, so the receiver has to turn them
        // back into a signed number.
        const int block = std::atoi(text);
        CTerminalView* cur = CurrentOpenView();
        if (ClassOfOpenView(cur) == ViewClass::His) {
            ToView(cur, 9001, static_cast<WPARAM>(block));
            return 0;
        }
        // The flag is 0 both while the grid view is looked up and while it gets the block, then
        // goes to 1 whatever it was before. Both steps have to stay between the two assignments.
        DispatchShared().gridReloadOnActivate = 0;
        if (CTerminalView* grid = GetViewByKind("Grid"))
            ToView(grid, 9001, static_cast<WPARAM>(block));
        DispatchShared().gridReloadOnActivate = 1;
        return 0;
    }
    case 5: {
        int found = -1;
        for (int i = 0; i < kChartStyleCount; ++i)
            if (strcasecmp(ChartStyleKeywords[i].keyword, text) == 0) {
                found = i;
                break;
            }
        if (found < 0)
            return 0;
        DispatchState& d = DispatchShared();
        // The first two keywords share style 0 and differ only in filledRisingCandle. "BAR" is
        // entry 2, gives style 1 and leaves the fill setting as it was.
        static const int kStyles[kChartStyleCount] = {0, 0, 1, 2, 3, 4};
        d.mainChartStyle = kStyles[found];
        if (found == 0)
            d.filledRisingCandle = 0;
        else if (found == 1)
            d.filledRisingCandle = 1;
        CTerminalView* cur = CurrentOpenView();
        if (ClassOfOpenView(cur) == ViewClass::Com2) {
            // The shared style is already set here, so a chart that cannot switch its stock is not
            // repainted but the new style stays in force.
            if (cur->CanSwitchStock())
                cur->RepaintView();
            return 0;
        }
        ShowInChartView(1, nullptr, 0, kGenieCommandBase + found);
        return 0;
    }
    case 6: {
        const ExtMarketTable& t = ExtMarkets();
        // The position in the table, not the name, becomes the command: the third market posts
        // 9302. As the message is posted, it is handled after this function has returned.
        for (int i = 0; i < t.count && i < 64; ++i)
            if (strcasecmp(FieldText(t.records[i].name, sizeof t.records[i].name).c_str(), text) == 0) {
                if (frame)
                    PostMessage(frame->GetSafeHwnd(), WM_COMMAND, 9300 + static_cast<WPARAM>(i), 0);
                return 0;
            }
        return 0;
    }
    default: return 0;
    }
}

void InstallKeyboardGenie(CMainFrame* frame)
{
    // The table gets its often-used indicator commands before the key test is installed. The test
    // reads the table at each call, so it also sees rows changed later.
    FillOftenUsedIndicatorCommands(KeyboardGenieTable, kGenieTableSize);
    SetGenieKeyTest([](const std::string& key) {
        for (int i = 0; i < kGenieTableRows && KeyboardGenieTable[i].key[0]; ++i)
            if (key == FieldText(KeyboardGenieTable[i].key, sizeof KeyboardGenieTable[i].key))
                return true;
        return false;
    });
    GenieHost::Provide(frame);
}

HWND CMainFrame::GenieWindow() { return GetSafeHwnd(); }

// Runs the dialog and blocks until it closes. On a cancel kind and text are left as the caller set
// them. A true result can still carry kind -1, when the user confirmed without a selected row.
bool CMainFrame::RunGenie(POINT at, const std::string& first, int& kind, std::string& text)
{
    CKeyboardGenieDlg dlg(this);
    dlg.inputText = first;
    dlg.anchorX = at.x;
    dlg.anchorY = at.y;
    dlg.searchExtras = 1;
    if (dlg.DoModal() != IDOK)
        return false;
    kind = dlg.chosenKind;
    text = dlg.chosenText;
    return true;
}

void CMainFrame::RunGenieChoice(int kind, const std::string& text) { RunKeyboardGenieChoice(kind, text.c_str()); }

void CMainFrame::RunCollectedGenie()
{
    HWND window = nullptr;
    // Takes the keys gathered so far and learns which window they were typed in. With no text
    // there is nothing to search, so the dialog is not opened.
    const std::string text = TakeCollectedGenieText(&window);
    GenieHost* genie = GenieHost::Get();
    if (text.empty() || !genie)
        return;
    plat::Wnd* w = plat::FromHandle(window);
    QWidget* widget = w ? w->widget() : nullptr;
    // The window's lower right corner in screen coordinates becomes the anchor, so the pop-up sits
    // inside that corner. Without a widget the anchor is (0, 0).
    const QPoint p = widget ? widget->mapToGlobal(QPoint(widget->width(), widget->height())) : QPoint();
    int kind = -1;
    std::string chosen;
    if (genie->RunGenie({p.x(), p.y()}, text, kind, chosen) && kind != -1)
        genie->RunGenieChoice(kind, chosen);
}

// Decides whether a key pressed in the open view starts the genie; true means the key was used up.
// Shift passes, as it belongs to ordinary typing, while Ctrl and Alt combinations are left to
// others.
bool CMainFrame::OpenGenieForView(QWidget* target, QKeyEvent* key)
{
    CTerminalView* view = CurrentOpenView();
    if (!view || !target || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // The big-menu page takes its keys itself.
    if (ClassOfOpenView(view) == ViewClass::BigMenu)
        return false;
    plat::Wnd* vw = plat::FromHandle(view->GetViewWindow());
    QWidget* viewWidget = vw ? vw->widget() : nullptr;
    // The key must come from the view or one of its children, so typing elsewhere in the frame
    // does not open the genie.
    if (!viewWidget || (target != viewWidget && !viewWidget->isAncestorOf(target)))
        return false;
    // Text fields inside a view keep their typing.
    if (target->inherits("QLineEdit") || target->inherits("QAbstractSpinBox") || target->inherits("QTextEdit"))
        return false;
    const std::string bytes = plat::EncodeText(936, key->text());
    // Static, so its value outlives the call. Its address goes along with each key, and while it
    // is not zero further keys are turned away.
    static int busy = 0;
    if (busy)
        return false;
    // A character can be two bytes in code page 936, so each byte is offered as its own WM_CHAR
    // until one is accepted. Keys without text, such as the arrows, give no bytes and fall through
    // to false.
    for (unsigned char b : bytes)
        if (OpenKeyboardGenieOnKey(WM_CHAR, b, view->GetViewWindow(), &busy))
            return true;
    return false;
}
