// The function panel (screens, analyses, tools and the custom layouts), the
// security panel (categories and blocks) and the formula panel.

#include "terminal/shell/trees/TreePanel.h"

#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/CalcRecords.h"
#include "shared/controls/MyTreeCtrl.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"

#include <cstdio>
#include <cstring>

// Fills three of the tree panels from fixed tables, the formula engine and the user's block and
// layout lists. Each RebuildTree empties its tree, adds folders and leaves through
// CTreePanel::AddItem while screen updates are off, then turns updates on again. The number stored
// on a leaf is what the selection message later carries, so every source gets its own number range
// and the index inside that range must match the order of the list it came from. The function tree
// walks its group, pair and text tables with one running index, so these three must stay in step.
const SpecialDrawEntry kSpecialDrawTable[8] = {
    {"EQUVOL", "等量图"}, {"EQUK", "等量Ｋ线"}, {"CAN", "压缩图"},   {"OX", "圈叉图"},
    {"OXHL", "高低圈叉图"}, {"TPO", "四度空间"}, {"TBL", "新三价线"}, {"TOW", "宝塔线"},
};

namespace {

struct GnGroup {
    const char* name;
    int children; // 0: the group is a leaf
};

// The children counts, plus one entry for each leaf group, must add up to the number of pairs in
// GnPairs(), here 108 + 4 = 112. Changing a count without changing the pairs and texts shifts
// every later row.
const GnGroup kGnGroups[15] = {
    {"大盘分析", 19}, {"报价分析", 26}, {"技术分析", 22}, {"报表分析", 7}, {"即时分析", 8},
    {"基本资料", 0},  {"资讯系统", 0},  {"个人理财", 0},  {"交易委托", 0}, {"专家系统", 4},
    {"选股器", 5},    {"预警系统", 4},  {"其它功能", 3},  {"高级行情功能", 2}, {"系统工具", 8},
};

struct KindNumber {
    int kind, number;
};

// The (kind, number) pairs in group order; the texts parallel to them.
const std::vector<KindNumber>& GnPairs()
{
    // Built once on the first call and then shared; callers only read it.
    static const std::vector<KindNumber> pairs = [] {
        std::vector<KindNumber> v;
        for (int n = 101; n <= 119; ++n) v.push_back({2, n});
        for (int n = 201; n <= 226; ++n) v.push_back({1, n});
        for (int n = 301; n <= 322; ++n) v.push_back({2, n});
        for (int n = 400; n <= 406; ++n) v.push_back({5, n});
        for (int n = 501; n <= 508; ++n) v.push_back({2, n});
        // These four belong to the groups with no children, one pair each, in the order in which
        // kGnGroups lists them.
        v.push_back({0, 1100});
        v.push_back({0, 1101});
        v.push_back({0, 1102});
        v.push_back({0, 1000});
        for (int n = 901; n <= 904; ++n) v.push_back({0, n});
        for (int n = 905; n <= 909; ++n) v.push_back({0, n});
        // 918 and 919 come before 912 because the order follows the groups, not the numbers: the
        // warning group takes these four entries and the group after it takes 912 to 914.
        for (int n : {910, 911, 918, 919}) v.push_back({0, n});
        for (int n = 912; n <= 914; ++n) v.push_back({0, n});
        // The one entry whose number is 0; its kind alone tells it apart, and it packs to 0x60000.
        v.push_back({6, 0});
        v.push_back({0, 921});
        for (int n = 930; n <= 937; ++n) v.push_back({0, n});
        return v;
    }();
    return pairs;
}

// Indexed like GnPairs(), so the empty strings are needed as place holders. The 22 in the middle
// are replaced by OftenUsedRowText, and the four after .508 belong to leaf groups, which show the
// group name instead.
const char* const kGnTexts[] = {
    ".101 上证１８０走势", ".102 上证综指走势", ".103 上证Ａ股走势", ".104 上证Ｂ股走势", ".105 上证ＡＤＬ指标",
    ".106 上证多空指标", ".107 深证１００走势", ".108 深证成份走势", ".109 深证综指走势", ".110 深证Ａ股走势",
    ".111 深证Ｂ股走势", ".112 深证ＡＤＬ指标", ".113 深证多空指标", ".114 上证５０走势", ".115 上证基金指数",
    ".116 上证新综指数", ".117 中小企业指数", ".118 上证红利指数", ".119 沪深300走势",
    ".201 分类行情显示", ".202 振幅排名", ".203 今日强势股", ".204 今日弱势股", ".205 成交量排名",
    ".206 总金额排名", ".207 量比排名", ".208 委比排名", ".209 现价排名", ".210 最新大笔排名", ".211 市盈率排名",
    ".212 换手率排名", ".213 净资产排名", ".214 总资产排名", ".215 每股收益排名", ".216 净资产收益率排名",
    ".217 流通市值排名", ".218 流通股本排名", ".219 总市值排名", ".220 总股本排名", ".221 每股公积金排名",
    ".222 活跃度排名", ".223 每笔均量排名", ".224 每笔换手排名", ".225 每股净资产排名", ".226 市净率排名",
    // .301 to .322: the often-used indicators take their place.
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    ".400 热门板块报表", ".401 历史行情报表", ".402 强弱分析报表", ".403 区间涨跌幅度", ".404 区间换手率排名",
    ".405 区间量变幅度", ".406 区间振荡幅度",
    ".501 分时走势", ".502 分时成交明细", ".503 分价表", ".504 逐笔成交明细", ".505 详细买卖盘",
    ".506 量比/多空指标", ".507 买卖力道/涨跌率", ".508 ETF基金分析",
    "", "", "", "",
    ".901 公式管理器", ".902 条件选股测试", ".903 交易系统测试", ".904 探索最佳指标",
    ".905 条件选股", ".906 定制选股", ".907 智能选股", ".908 插件选股", ".909 综合选股",
    ".910 市场雷达设置", ".911 市场雷达列表", ".918 条件预警设置", ".919 条件预警列表",
    ".912 理财金算盘", ".913 股票组合计算", ".914 数据挖掘参考",
    ".920 星空图", ".921 江恩正方",
    ".930 系统设置", ".931 设置用户板块", ".932 通讯设置", ".933 盘后数据下载", ".934 数据维护工具",
    ".935 自动升级", ".936 帮助说明书", ".937 用户论坛",
};

// Puts the kind in the high 16 bits and the number in the low 16: kind 2 with number 101 gives
// 0x00020065. The masks keep an oversized value from spilling into the other half.
uint32_t Pack(int kind, int number)
{
    return (static_cast<uint32_t>(kind & 0xFFFF) << 16) | static_cast<uint32_t>(number & 0xFFFF);
}

} // namespace

// The position is the leaf's value in CGpTree, so 自选股 is 14. Inserting a name in the middle would
// renumber those after it.
const char* const kCategoryListNames[18] = {"上证Ａ股", "上证Ｂ股", "深证Ａ股", "深证Ｂ股", "上证债券", "深证债券",
                                        "深沪Ａ股", "深沪Ｂ股", "深沪债券", "深沪基金", "所有商品", "所有指数",
                                        "中小企业", "深沪权证", "自选股",   "条件股",   "三板证券", "特色品种"};


// A leaf's value is 0x20000 plus the position here: 上海板块 at position 15 becomes 0x2000F.
const char* const kRegionBlockNames[32] = {
    "黑龙江",   "新疆板块", "吉林板块", "甘肃板块", "辽宁板块", "青海板块", "北京板块", "陕西板块",
    "天津板块", "广西板块", "河北板块", "广东板块", "河南板块", "宁夏板块", "山东板块", "上海板块",
    "山西板块", "深圳板块", "湖北板块", "福建板块", "湖南板块", "江西板块", "四川板块", "安徽板块",
    "重庆板块", "江苏板块", "云南板块", "浙江板块", "贵州板块", "海南板块", "西藏板块", "内蒙板块"};

// Numbered in the same way from 0x30000, so 钢铁行业 at position 2 becomes 0x30002.
const char* const kIndustryBlockNames[52] = {
    "金融行业", "首饰加工", "钢铁行业", "家具行业", "石油行业", "公路桥梁", "汽车制造", "交通运输", "医疗器械",
    "酒店旅游", "房地产业", "商业百货", "物资外贸", "食品行业", "纺织行业", "电力行业", "农林牧渔", "传媒娱乐",
    "化工行业", "煤炭行业", "建筑建材", "水泥行业", "家电行业", "电子信息", "综合行业", "机械行业", "化纤行业",
    "农药化肥", "电器行业", "摩托车",   "开发区",   "自行车",   "船舶制造", "生物制药", "电子器件", "有色金属",
    "酿酒行业", "造纸行业", "环保行业", "陶瓷行业", "服装鞋类", "供水供气", "发电设备", "制笔行业", "纺织机械",
    "印刷包装", "塑料制品", "玻璃行业", "飞机制造", "感光材料", "仪器仪表", "其它行业"};

namespace {

// Joins name and description with a space. The lengths are bounded by the field sizes because a
// field filled to its last byte has no terminating zero.
std::string NameDesc(const tag_INDEXINFO* info)
{
    std::string s(info->name, strnlen(info->name, sizeof info->name));
    s += ' ';
    s.append(info->description, strnlen(info->description, sizeof info->description));
    return s;
}

} // namespace

// The row number is index + 1, so index 0 gives ".301" and index 21 gives ".322". A missing
// engine, a null or empty name and a formula the engine does not know all give the same "unknown"
// text, so the row still appears.
std::string OftenUsedRowText(int index, const char* formulaName)
{
    CalcInterface* engine = GetCalcEngine();
    const tag_INDEXINFO* info = engine && formulaName && *formulaName ? engine->GetIndexInfo(0, formulaName) : nullptr;
    if (!info)
        return "未知指标";
    char buf[96];
    // At most 14 bytes of name and 50 of description are taken, which with the five-byte prefix
    // stays well inside the 96-byte buffer.
    std::snprintf(buf, sizeof buf, ".3%02d %.*s%.*s", index + 1, static_cast<int>(strnlen(info->name, 14)), info->name,
                  static_cast<int>(strnlen(info->description, 50)), info->description);
    return buf;
}

CGnTree::CGnTree(QWidget* parent) : CTreePanel(parent, 601, 801, 0, true) {}

// Custom layouts come first, and their folder is left out when there are none. After that each
// group consumes its share of the pairs.
void CGnTree::RebuildTree()
{
    ClearTree();
    Tree()->setUpdatesEnabled(false);
    const std::vector<CustomLayoutEntry>& layouts = CustomLayoutList();
    if (!layouts.empty()) {
        QTreeWidgetItem* root = AddItem(nullptr, Shown("定制版面"), 0, 0, false);
        const std::string& initial = UserSettings().UserDef_CudPad;
        for (size_t i = 0; i < layouts.size(); ++i) {
            std::string text = layouts[i].shortcut + " " + layouts[i].name;
            if (!initial.empty() && layouts[i].name == initial)
                text += "(初始)";
            // The value is 2000 plus the position in CustomLayoutList(), with kind 0, so the third
            // layout is 2002. The tree must be rebuilt when that list changes order, or its leaves
            // point at other layouts.
            AddItem(root, Shown(text.c_str()), 1, Pack(0, 2000 + static_cast<int>(i)));
        }
    }
    const std::vector<KindNumber>& pairs = GnPairs();
    // Index of the next unused entry in both the pairs and kGnTexts; it runs on across all groups.
    size_t next = 0;
    const UserSettingsRecord& us = UserSettings();
    for (const GnGroup& g : kGnGroups) {
        if (g.children == 0) {
            AddItem(nullptr, Shown(g.name), 1, Pack(pairs[next].kind, pairs[next].number));
            ++next;
            continue;
        }
        // A folder is added without a value, so selecting it sends nothing even if it ends up with
        // no children.
        QTreeWidgetItem* folder = AddItem(nullptr, Shown(g.name), 0, 0, false);
        if (std::strcmp(g.name, "技术分析") == 0) {
            // The settings hold how many indicators are in use; the clamp keeps the loop within
            // the 22 pairs reserved for this group.
            const int count = std::clamp(us.nOftenUseZb, 0, 22);
            for (int j = 0; j < count; ++j)
                AddItem(folder, Shown(OftenUsedRowText(j, us.OftenUseZb[static_cast<size_t>(j)].c_str()).c_str()), 1,
                        Pack(pairs[next + static_cast<size_t>(j)].kind, pairs[next + static_cast<size_t>(j)].number));
            // Skips all 22 entries even when fewer rows were added. With five indicators, next
            // still goes from 45 to 67, where the report group starts with 400.
            next += static_cast<size_t>(g.children);
            continue;
        }
        for (int j = 0; j < g.children; ++j, ++next)
            AddItem(folder, Shown(kGnTexts[next]), 1, Pack(pairs[next].kind, pairs[next].number));
    }
    Tree()->setUpdatesEnabled(true);
}

CGpTree::CGpTree(QWidget* parent) : CTreePanel(parent, 602, 804, 1, false) {}

void CGpTree::RebuildTree()
{
    Tree()->setUpdatesEnabled(false);
    {
        // Clearing would otherwise report a change of the current item and could act on a leaf
        // while the tree is being emptied. The blocker ends with this scope.
        const QSignalBlocker block(Tree());
        Tree()->clear();
    }
    for (uint32_t i = 0; i < 18; ++i)
        AddItem(nullptr, Shown(kCategoryListNames[i]), 1, i);
    QTreeWidgetItem* regions = AddItem(nullptr, Shown("地区分类板块"), 0, 0, false);
    for (uint32_t i = 0; i < 32; ++i)
        AddItem(regions, Shown(kRegionBlockNames[i]), 1, 0x20000 + i);
    QTreeWidgetItem* industries = AddItem(nullptr, Shown("行业分类板块"), 0, 0, false);
    for (uint32_t i = 0; i < 52; ++i)
        AddItem(industries, Shown(kIndustryBlockNames[i]), 1, 0x30000 + i);
    QTreeWidgetItem* conceptFolder = AddItem(nullptr, Shown("概念分类板块"), 0, 0, false);
    const SpecialBlockTable& special = SpecialBlocks();
    // Stops at the table's capacity as well as its count, so a count that is too large cannot read
    // past the entries.
    for (int i = 0; i < special.count && i < kMaxSpecialBlocks; ++i) {
        const std::string name(special.entries[i].name, strnlen(special.entries[i].name, sizeof special.entries[i].name));
        AddItem(conceptFolder, Shown(name.c_str()), 1, 0x40000 + static_cast<uint32_t>(i));
    }
    QTreeWidgetItem* combined = AddItem(nullptr, Shown("组合分类板块"), 0, 0, false);
    const ConceptBlockTable& concepts = ConceptBlocks();
    for (int i = 0; i < concepts.count && i < kMaxConceptBlocks; ++i) {
        const std::string name = ListBlockName(4, i);
        AddItem(combined, Shown(name.c_str()), 1, 0x50000 + static_cast<uint32_t>(i));
    }
    const std::vector<UserBlockEntry>& blocks = UserBlockList();
    // Without user blocks the folder is a leaf whose value the frame ignores.
    QTreeWidgetItem* user = AddItem(nullptr, Shown("用户定义板块"), 0, 10000, blocks.empty());
    // User block names go through Stored, without the conversion that Shown applies to the
    // built-in names. Their values start at 0x10000, below the region range although they are
    // added last.
    for (size_t i = 0; i < blocks.size(); ++i)
        AddItem(user, Stored(blocks[i].name.c_str()), 1, 0x10000 + static_cast<uint32_t>(i));
    Tree()->setUpdatesEnabled(true);
    if (QTreeWidgetItem* first = Tree()->topLevelItem(0))
        Tree()->ExpandItem(first, true);
}

CZbTree::CZbTree(QWidget* parent) : CTreePanel(parent, 603, 803, 2, false) {}

// Leaf values by source: plain formulas from 0, trading systems from 0x10000, coloured candles
// from 0x20000, the delete entry 0x30000 and special drawings from 0x40000. Without an engine only
// the fixed folders, the special drawings and the delete entry appear.
void CZbTree::RebuildTree()
{
    ClearTree();
    Tree()->setUpdatesEnabled(false);
    CalcInterface* engine = GetCalcEngine();
    if (engine) {
        const int types = engine->GetTypeNum();
        const int count = engine->GetIndexNum(0);
        for (int t = 0; t < types; ++t) {
            // Unlike the folders of the other two trees, these carry a value, 0xFFFF. A folder
            // that stays empty counts as a leaf, and selecting it sends that number.
            QTreeWidgetItem* folder = AddItem(nullptr, Shown(engine->GetTypeName(t)), 0, 0xFFFF);
            for (int i = 0; i < count; ++i) {
                const tag_INDEXINFO* info = engine->GetIndexInfo(0, i);
                // The whole formula list is scanned once per type, so a leaf keeps its index in
                // the engine's list, not its place in the folder. A formula whose folder matches
                // no type is not shown.
                if (info && info->folder == t)
                    AddItem(folder, Shown(NameDesc(info).c_str()), 1, static_cast<uint32_t>(i));
            }
        }
    }
    QTreeWidgetItem* special = AddItem(nullptr, Shown("特殊画线指标"), 0, 0xFFFF);
    for (uint32_t i = 0; i < 8; ++i) {
        const std::string text = std::string(kSpecialDrawTable[i].name) + " " + kSpecialDrawTable[i].description;
        AddItem(special, Shown(text.c_str()), 1, 0x40000 + i);
    }
    QTreeWidgetItem* systems = AddItem(nullptr, Shown("交易系统指示"), 0, 0xFFFF);
    QTreeWidgetItem* colours = AddItem(nullptr, Shown("五彩K线指示"), 0, 0xFFFF);
    // Both folders are created before this test, so they keep their place in the tree when there
    // is no engine.
    if (engine) {
        for (int i = 0; i < engine->GetIndexNum(2); ++i)
            if (const tag_INDEXINFO* info = engine->GetIndexInfo(2, i))
                AddItem(systems, Shown(NameDesc(info).c_str()), 1, 0x10000 + static_cast<uint32_t>(i));
        for (int j = 0; j < engine->GetIndexNum(3); ++j)
            if (const tag_INDEXINFO* info = engine->GetIndexInfo(3, j))
                AddItem(colours, Shown(NameDesc(info).c_str()), 1, 0x20000 + static_cast<uint32_t>(j));
    }
    AddItem(nullptr, Shown("删除指示"), 1, 0x30000);
    Tree()->setUpdatesEnabled(true);
    if (QTreeWidgetItem* first = Tree()->topLevelItem(0))
        Tree()->ExpandItem(first, true);
}
