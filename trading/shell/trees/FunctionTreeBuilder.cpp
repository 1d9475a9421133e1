/*
 * Builds the rows of a page's function tree as plain data, without a window. TreeInputsFromGlobals
 * gathers login facts, settings, modules and custom groups into a TreeInputs;
 * BuildFunctionTreeRows runs a Builder over it, which appends rows in display order and links each
 * to its parent by index. Which rows appear depends on the broker's settings and on the functions
 * listed and supported there. Much of the Builder acts on the row added last, so the order of its
 * calls matters. DumpTreeRows prints the result as indented text.
 */
#include "trading/shell/trees/FunctionTreeBuilder.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeText.h"
#include "trading/link/login/WtLogin.h"
#include "trading/shell/controls/FormHelpers.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/app/TradeModules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace trees {

// Read by TreeInputsFromGlobals, so it has to be filled before the inputs are taken.
TreeLoginExtras g_treeLoginExtras;

namespace {

std::vector<TreeModule>& ModuleList()
{
    static std::vector<TreeModule> modules;
    return modules;
}

// Packs the function into the upper 16 bits and the slot into the lower, so one function can have
// several rows: Query(1100, 3) is 1100<<16|3. fn must not exceed 32767, or the shift leaves the
// positive int range.
constexpr int Query(int fn, int slot) { return (fn << 16) | slot; }

bool IsBankFunction(int fn) { return fn == 900 || fn == 902 || fn == 904 || fn == 906 || fn == 908; }

// Functions the trees never list: orders, cancels and the login's own.
bool IsOrderFunction(int fn)
{
    // Entries of the broker's list with these numbers are passed over. The cancel row with 1100 is
    // added by the page methods themselves.
    switch (fn) {
    case 100: case 102: case 106: case 200: case 202: case 1100: case 1122:
        return true;
    default:
        return false;
    }
}

struct WtgnEntry {
    int fn;
    std::string name; // display form, as Pelwo.ini was read
};

// Collects the rows of one page. It keeps a reference to the inputs, which must outlive it, and
// Run moves the result out, so a Builder serves for one run.
class Builder {
public:
    Builder(int pageId, const TreeInputs& in) : m_page(pageId), m_in(in)
    {
        m_out.qdjm = in.qdjm;
        if (in.broker) {
            const BrokerSettings& b = *in.broker;
            // The count comes from the settings, so it is held within the size of the arrays
            // before they are read.
            const int n = std::clamp(b.wtgnCount, 0, BrokerSettings::kMaxFunctions);
            for (int i = 0; i < n; ++i) {
                // One byte longer than the field and zero-filled: a name that uses the full width
                // still ends in a zero.
                char name[sizeof b.wtgnName[0] + 1] = {};
                std::memcpy(name, b.wtgnName[i], sizeof b.wtgnName[i]);
                m_wtgn.push_back({b.wtgnId[i], name});
            }
        }
    }

    TreeBuild Run()
    {
        // The number given to Modules is the module type of the page: 0 stock, 1 ETF, 2 futures, 3
        // funds, 6 the module page. Another page id gives no rows and leaves qdjm as it came in.
        switch (m_page) {
        case kStockPage: Stock(); break;
        case kFundPage: Fund(); break;
        case kFuturesPage: Futures(); break;
        case kEtfPage: Etf(); break;
        case kModulePage: Modules(6); break;
        default: break;
        }
        // A member is not moved by a plain return, so the move is spelled out to avoid copying the
        // rows.
        return std::move(m_out);
    }

private:
    const BrokerSettings& B() const
    {
        // Without a broker the pages read default settings, so they need no null checks.
        static const BrokerSettings none;
        return m_in.broker ? *m_in.broker : none;
    }
    // Without a test function nothing counts as supported, and the rows that depend on the
    // broker's list drop out.
    bool Supported(int fn) const { return m_in.supported && m_in.supported(fn); }
    bool AccountY() const { return !m_in.account.empty() && m_in.account[0] == 'Y'; }

    TreeRow& Add(int level, const char* gbk, int id, int image, uint32_t roles = 0)
    {
        TreeRow r;
        r.level = level;
        // The parent is the last group opened one level up, so a group must be added before its
        // children. At level 0 the parent is -1.
        r.parent = level > 0 ? m_groupAt[level - 1] : -1;
        r.text = gbk;
        r.id = id;
        r.image = image;
        r.registered = !IsUnregisteredGroupId(id);
        r.roles = roles;
        m_out.rows.push_back(std::move(r));
        // The reference points into the vector and holds until the next row is added; callers
        // change the row at once.
        return m_out.rows.back();
    }
    TreeRow& AddDisplay(int level, const std::string& display, int id, int image, uint32_t roles = 0)
    {
        TreeRow& r = Add(level, "", id, image, roles);
        r.text = display;
        // Marks the text as display form, which DumpRow decodes with code page 950; the fixed
        // labels use 936.
        r.displayText = true;
        return r;
    }
    TreeRow& Group(int level, const char* gbk, int id, int image)
    {
        TreeRow& r = Add(level, gbk, id, image);
        r.group = true;
        // Rows added one level deeper from now on hang under this group, until another group opens
        // at this level.
        m_groupAt[level] = int(m_out.rows.size()) - 1;
        return r;
    }
    // The F-key items: a later one replaces an earlier one.
    void TakeRole(uint32_t role)
    {
        // The role is taken from the earlier rows and given to the last one, so one row holds it.
        // i + 1 < size also keeps the loop from wrapping on an unsigned size.
        for (size_t i = 0; i + 1 < m_out.rows.size(); ++i)
            m_out.rows[i].roles &= ~role;
        m_out.rows.back().roles |= role;
    }
    // Weak password: "修改密码"; pending upgrade: "安全管理"; the later wins.
    void ForcedStart()
    {
        // Acts on the last row, so it must directly follow the Add of the item meant. When both
        // cases apply, the security item comes after the password item and takes the role over.
        TakeRole(kRoleForcedStart);
    }
    // QDJM unset on the tree of the current page: this row's function is
    // the start function and its registry index the page's default.
    void StartCandidate(int fn, int index)
    {
        // The index is noted on the row in either case. qdjm is replaced just while it is -1, so a
        // start function from the settings stays, and so does an earlier candidate.
        m_out.rows.back().startIndex = index;
        if (m_out.qdjm == -1 && m_in.currentPageId == m_page)
            m_out.qdjm = fn;
    }

    void Modules(int type)
    {
        const int count = int(m_in.modules.size());
        // m counts modules of other types too, so an id depends on the place in the whole list:
        // the third module has group 3300 and pages from 3301. With 5 modules of 20 pages the
        // highest id is 3520, below the custom groups at 3600.
        for (int m = 0; m < count && m < 5; ++m) {
            const TreeModule& mod = m_in.modules[m];
            if (mod.type != type)
                continue;
            AddDisplay(0, mod.title, 3100 + 100 * m, 6).group = true;
            // AddDisplay does not note a group, so the parent index for the pages is set by hand.
            m_groupAt[0] = int(m_out.rows.size()) - 1;
            const int pages = std::min<int>(int(mod.pages.size()), 20);
            for (int p = 0; p < pages; ++p)
                AddDisplay(1, mod.pages[p], 3101 + 100 * m + p, 7);
        }
    }

    // A listed query on the tree's slot counter; 1108 is the F7 item.
    void QueryItem(const WtgnEntry& e)
    {
        const bool holdings = e.fn == 1108;
        // The counter advances with each listed query, giving rows their own slot in the order of
        // the broker's list.
        AddDisplay(1, holdings ? e.name + "[F7]" : e.name, Query(e.fn, m_slot++), 7);
        if (holdings)
            TakeRole(kRoleQuery);
    }

    // The bank group's children: 900 gives both directions, the others
    // one item on the tree's slot counter.
    void BankChildren(int level, bool special)
    {
        for (const WtgnEntry& e : m_wtgn) {
            if (!Supported(e.fn) || IsOrderFunction(e.fn))
                continue;
            // One entry gives two rows on the fixed slots 0 and 1 and leaves the counter alone.
            if (e.fn == 900) {
                Add(level, special ? "交易资金确认" : "银行转证券", Query(900, 0), 7);
                Add(level, special ? "取消交易资金确认" : "证券转银行", Query(900, 1), 7);
            } else if (e.fn == 902 && special) {
                // The special branch shows a fixed label; otherwise 902 takes the broker's name in
                // the next case.
                Add(level, "资金确认查询", Query(902, m_slot++), 7);
            } else if (e.fn == 902 || e.fn == 904 || e.fn == 906 || e.fn == 908) {
                AddDisplay(level, e.name, Query(e.fn, m_slot++), 7);
            }
        }
    }

    void Stock()
    {
        const BrokerSettings& b = B();
        Add(0, "买入[F8]", 3000, 0, kRoleFirst | kRoleBuy);
        Add(0, "卖出[F9]", 3001, 1, kRoleSell);
        Add(0, "批量买入", 3002, 2);
        Add(0, "批量卖出", 3003, 10);
        Add(0, "委托撤单[F11]", Query(1100, 3), 3, kRoleCancel);
        Add(0, "预埋单", 3004, 5);
        if (b.MOCK) {
            Group(0, "融券业务", 2013, 15);
            Add(1, "融券", 3058, 7);
            Add(1, "还券", 3060, 7);
            Add(1, "展期", 3059, 7);
        }
        // With flag1113 set, fqzq alone is not enough: yztfqzq must be on as well.
        if (b.fqzq && (!m_in.flag1113 || b.yztfqzq))
            Add(0, "放弃中签", 3047, 3);
        // With HXSTYLE these rows move to the group built further down under the same id 3071, so
        // the two never appear together.
        if ((b.QZJY || b.QZAPPLYCANCEL) && !b.HXSTYLE) {
            Group(0, "权证业务", 3071, 15);
            if (b.QZJY)
                Add(1, "权证行权", 3069, 7);
            if (b.QZAPPLYCANCEL)
                Add(1, "权证开通取消", 3070, 7);
        }
        if (b.YYYW && !b.HXSTYLE) {
            Group(0, "要约业务", 3074, 25);
            Add(1, "预受要约申报", 3075, 7);
            Add(1, "预受要约解除", 3076, 3);
            // The release row takes F11 over from the cancel row above.
            TakeRole(kRoleCancel);
        }
        if (b.LOF) {
            // Accounts beginning with Y at QSUID 14 or 15 get this group just when YZTLOF is on;
            // otherwise it is left out and the other branch does not apply.
            if ((b.QSUID == 14 || b.QSUID == 15) && AccountY()) {
                if (b.YZTLOF) {
                    Group(0, "交易所开放基金", 2015, 23);
                    Add(1, "申购", 3067, 7);
                    Add(1, "赎回", 3068, 7);
                }
            } else {
                Group(0, b.QSUID == 7 ? "基金通" : "交易所开放基金", 2015, 23);
                Add(1, "申购", 3067, 7);
                Add(1, "赎回", 3068, 7);
                if (b.QSUID == 7)
                    Add(1, "分红查询设置", 3077, 7);
            }
        }

        // What the walk of the broker's list notes without inserting.
        bool fundPassword = false, convertible = false, s4100 = false, s4102 = false, s4106 = false, s4110 = false;
        int bankCount = 0;
        // Both functions are needed for the combined funds and holdings row. When it is shown, the
        // separate 1114 entry is skipped in the walk below.
        const bool funds = Supported(1114) && Supported(104);
        int queryGroup = -1;
        if (funds || !m_wtgn.empty()) {
            Group(0, "查询", 2000, 6);
            // Kept because later groups overwrite m_groupAt[0], while a row further down still has
            // to join this group.
            queryGroup = m_groupAt[0];
            if (funds) {
                Add(1, "资金股份", Query(3010, 2), 7);
                StartCandidate(3010, 0);
            }
            // Slots 0 to 4 belong to fixed rows: 0 and 1 to bank transfers, 2 to 3010, 3 to the
            // cancel row and 4 to 1114. Counting starts behind them.
            m_slot = 5;
            for (const WtgnEntry& e : m_wtgn) {
                const int fn = e.fn;
                if (!Supported(fn))
                    continue;
                // The services lie inside the skipped range; they are noted first.
                if (fn == 108) { fundPassword = true; continue; }
                if (fn == 204) { convertible = true; continue; }
                if (fn == 4100) { s4100 = true; continue; }
                if (fn == 4102) { s4102 = true; continue; }
                if (fn == 4106) { s4106 = true; continue; }
                if (fn == 4110) { s4110 = true; continue; }
                // Fund functions such as 2104 fall into the first range and are left to the fund
                // tree.
                if ((fn >= 2100 && fn <= 5299) || (fn >= 5500 && fn <= 5999))
                    continue;
                // In this case the entry is listed on the fund tree instead.
                if (fn == 1118 && b.QSUID == 3 && m_in.fundOnlyAccount)
                    continue;
                if (IsOrderFunction(fn) || fn == 3000 || fn == 3002 || fn == 3004 || fn == 3006)
                    continue;
                if (fn == 1114 && funds)
                    continue;
                if (IsBankFunction(fn)) {
                    // Bank entries are just counted here. Opening their group now would draw the
                    // queries that follow in the list under it.
                    ++bankCount;
                    continue;
                }
                QueryItem(e);
            }
        }
        if (convertible && !b.HXSTYLE) {
            Group(0, "转股回售", 2009, 19);
            Add(1, "可转债转股", 3031, 7);
            Add(1, "可转债回售", 3032, 7);
        }
        // HXSTYLE gathers into one group the rows that otherwise have groups of their own. The
        // flags noted in the walk are complete by now.
        if (b.HXSTYLE && !m_wtgn.empty()) {
            Group(0, "其他交易", 3071, 15);
            if (b.QZJY)
                Add(1, "权证行权", 3069, 7);
            if (b.QZAPPLYCANCEL)
                Add(1, "权证开通取消", 3070, 7);
            if (b.YYYW) {
                Add(1, "预受要约申报", 3075, 7);
                Add(1, "预受要约解除", 3076, 3);
                TakeRole(kRoleCancel);
            }
            if (convertible) {
                Add(1, "可转债转股", 3031, 7);
                Add(1, "可转债回售", 3032, 7);
            }
        }
        if (bankCount > 0) {
            Group(0, m_in.specialBranch ? "交易资金管理" : "银证功能", 2001, 8);
            // The slot counter runs on from the queries, so bank rows get fresh slot numbers.
            BankChildren(1, m_in.specialBranch);
        }
        // "股份查询" joins the query group after the bank group was built.
        if (b.QSUID == 4 && Supported(1114) && queryGroup >= 0)
            Add(1, "股份查询", Query(1114, 4), 7).parent = queryGroup;

        const bool contact = b.CLIENTINFO != 0;
        const bool repo = s4106 || (b.HZHG && m_in.flag1113);
        const bool placement = s4102 || b.HZSG;
        if (contact || repo || placement || s4110 || s4100 || b.SPECTRADE) {
            Group(0, "增值服务", 2005, 15);
            if (contact)
                Add(1, "修改联系方式", 3022, 7);
            // A supported service 4106 selects 3044; without it, HZHG together with flag1113 gives
            // 3023 under the same label. The next item chooses between 3043 and 3028 in the same
            // way.
            if (repo)
                Add(1, "合作回购", s4106 ? 3044 : 3023, 7);
            if (placement)
                Add(1, "合作配售", s4102 ? 3043 : 3028, 7);
            if (s4110)
                Add(1, "合作申购", 3045, 7);
            if (s4100)
                Add(1, "代理服务", 3046, 7);
            if (b.SPECTRADE) {
                Add(1, "A股指定交易", 3029, 7);
                Add(1, "回购指定交易", 3030, 7);
            }
        }
        if (b.CallCenter) {
            Group(0, "呼叫中心", 2003, 8);
            Add(1, "增加预约", 3008, 7);
            Add(1, "查询预约", 3012, 7);
        }
        if (b.Invest) {
            Group(0, "个人理财", 2004, 13);
            Add(1, "理财分析", 3021, 7, kRoleAnalysis);
            Add(1, "交易数据下载", 3020, 7, kRoleDownload);
        }
        // MOCK suppresses the voting group even when WLTP is on.
        if (!b.MOCK && b.WLTP) {
            Group(0, "网络投票", 2012, 15);
            Add(1, "投票", 3055, 7);
            Add(1, "密码激活", 3056, 7);
            Add(1, "密码挂失", 3057, 7);
        }
        if (b.SIGNAGREEMENT)
            Add(0, "签订协议", 3072, 5);
        // Ids step by 10 per group, with the group on the round number: the second group is 3610
        // and its subs are 3611 to 3619. More than nine subs would run into the next group's ids,
        // and ten groups end at 3699.
        const int groups = std::min<int>(int(m_in.customGroups.size()), 10);
        for (int g = 0; g < groups; ++g) {
            const CustomGroup& cg = m_in.customGroups[g];
            AddDisplay(0, cg.title, 3600 + 10 * g, 24).group = true;
            m_groupAt[0] = int(m_out.rows.size()) - 1;
            const int subs = std::min<int>(int(cg.subs.size()), 9);
            for (int j = 1; j <= subs; ++j)
                AddDisplay(1, cg.subs[j - 1], 3600 + 10 * g + j, 7);
        }
        Modules(0);
        // The fund password item needs function 108 in the broker's list and HIDEXGZJMM off.
        AccountItems(fundPassword && !b.HIDEXGZJMM, true);
    }

    // The closing items of a tree: password, shareholders, order records,
    // security, trade mode and exit, each where the tree has it.
    void AccountItems(bool fundPassword, bool stock)
    {
        const BrokerSettings& b = B();
        if (fundPassword)
            Add(0, "修改资金密码", 3011, 4);
        Add(0, "修改密码", 3005, 4);
        // Must stay directly behind the password row, since the role goes to the last row.
        if (m_in.weakPassword)
            ForcedStart();
        if (stock)
            Add(0, "股东列表", 3006, 9);
        if (m_in.saveWtInfo)
            Add(0, "委托记录", 3013, 16);
        SecurityItem();
        if (stock && AccountY() && b.CANSELTYPE)
            Add(0, "交易方式", 3038, 18);
        if (m_in.treeQuit)
            Add(0, "退出系统", 3009, 14);
    }
    void SecurityItem()
    {
        // Shown for connection kind 3 when the login did not hide it. A pending upgrade makes it
        // the forced start.
        if (m_in.wtFace == 3 && !m_in.securityHidden) {
            Add(0, "安全管理", 3007, 12);
            if (m_in.securityUpgrade)
                ForcedStart();
        }
    }

    void Fund()
    {
        const BrokerSettings& b = B();
        bool conversion = false, dividends = false, codes = false, companies = false, accounts = false;
        bool periodicSet = false, periodicCancel = false, periodicList = false, fundDividends = false;
        bool fundPassword = false, bank = false;
        // Pointers into m_wtgn, which does not change after the constructor, so they hold until
        // the rows are added.
        std::vector<const WtgnEntry*> queries;
        // The walk just takes notes. The rows come afterwards in a fixed order, whatever the order
        // of the broker's list; the noted queries alone keep the list's order.
        for (const WtgnEntry& e : m_wtgn) {
            if (!Supported(e.fn))
                continue;
            switch (e.fn) {
            case 2104: conversion = true; break;
            case 2114: dividends = true; break;
            case 2116: codes = true; break;
            case 2124: companies = true; break;
            case 2126: accounts = true; break;
            case 2130: periodicSet = true; break;
            case 2132: periodicCancel = true; break;
            case 2134: periodicList = true; break;
            case 2138: fundDividends = true; break;
            case 108: fundPassword = true; break;
            case 2108: case 2112: case 2128: case 2136:
                queries.push_back(&e);
                break;
            case 1118:
                if (b.QSUID == 3 && m_in.fundOnlyAccount)
                    queries.push_back(&e);
                break;
            default:
                // Bank functions count here when the login reported the fund flag, and lead to one
                // group however many there are.
                if (IsBankFunction(e.fn) && m_in.fundBankFlag)
                    bank = true;
                break;
            }
        }
        Add(0, "认购", 3015, 0, kRoleFirst | FundRole(0));
        Add(0, "申购", 3016, 0, FundRole(1));
        Add(0, "赎回", 3017, 1, FundRole(2));
        Add(0, "撤单", Query(2108, 50), 3);
        if (dividends)
            Add(0, "分红查询设置", 3025, 18);
        if (conversion)
            Add(0, "基金转换", 3026, 19);
        if (b.KFSJJYYSG || b.KFSJJYYSH || b.KFSJJYYRG) {
            Group(0, "预约", 2007, 5);
            if (b.KFSJJYYRG)
                Add(1, "预约认购", 3078, 7, FundRole(3));
            if (b.KFSJJYYSG)
                Add(1, "预约申购", 3018, 7, FundRole(4));
            if (b.KFSJJYYSH)
                Add(1, "预约赎回", 3019, 7, FundRole(5));
        }
        Group(0, "查询", 2000, 6);
        // Listed without asking for support, so the tree has a start candidate even with an empty
        // broker list.
        Add(1, "份额查询", Query(2106, 51), 7);
        StartCandidate(2106, 1);
        // Slots 50 and 51 are taken by the cancel row and the holdings row above.
        m_slot = 52;
        for (const WtgnEntry* e : queries)
            AddDisplay(1, e->name, Query(e->fn, m_slot++), 7);
        if (codes)
            Add(1, "基金代码", Query(2116, m_slot++), 7);
        if (companies)
            Add(1, "基金公司", Query(2124, m_slot++), 7);
        if (fundDividends)
            Add(1, "基金分红", Query(2138, m_slot++), 7);
        if (accounts)
            Add(1, "基金帐户", Query(2126, m_slot++), 7);
        if (periodicSet || periodicCancel || periodicList) {
            Group(0, "定期定额业务", 2011, 22);
            if (periodicSet)
                Add(1, "申购设置", 3041, 7);
            if (periodicCancel)
                Add(1, "申购取消", 3042, 7);
            // recordText is set through the returned reference before another row is added.
            if (periodicList)
                Add(1, "申购品种查询", Query(2134, m_slot++), 7).recordText = "申购品种";
        }
        if (bank) {
            Group(0, "银证功能", 2001, 8);
            BankChildren(1, false);
        }
        if (b.KFSJJKH || b.KFSJJNEWKH || b.KFSJJZC || b.KFSJJXGZL) {
            Group(0, "基金资金帐户", 2010, 6);
            if (b.KFSJJKH || b.KFSJJNEWKH)
                Add(1, "开户", 3033, 7);
            if (b.KFSJJZC)
                Add(1, "注册", 3039, 7);
            if (b.KFSJJXGZL)
                Add(1, "修改", 3040, 7);
        }
        Modules(3);
        // The closing items appear on this tree for fund-only accounts.
        if (m_in.fundOnlyAccount)
            AccountItems(fundPassword, false);
    }

    void Futures()
    {
        Add(0, "开仓[F8]", 3034, 20, kRoleFirst | kRoleBuy);
        Add(0, "平仓[F9]", 3035, 21, kRoleSell);
        Add(0, "委托撤单[F11]", Query(1100, 3), 3, kRoleCancel);
        if (!m_wtgn.empty()) {
            Group(0, "查询", 2000, 6);
            // Slot 3 is the cancel row's, so the queries begin at 4.
            m_slot = 4;
            bool bank = false;
            for (const WtgnEntry& e : m_wtgn) {
                const int fn = e.fn;
                if (!Supported(fn))
                    continue;
                if (IsBankFunction(fn)) {
                    // Noted for later: a bank group opened inside the loop would become the parent
                    // of the queries that follow.
                    bank = true;
                    continue;
                }
                switch (fn) {
                case 100: case 102: case 106: case 108: case 200: case 202: case 1100: case 1122: case 1500:
                case 1504: case 3000: case 3002: case 3004: case 3006: case 3008: case 3010: case 3012:
                case 3014: case 3016:
                    continue;
                default:
                    break;
                }
                QueryItem(e);
                // Must follow QueryItem directly, since the candidate is the row added last.
                if (fn == 1502)
                    StartCandidate(1502, 2);
            }
            if (bank) {
                Group(0, "银证功能", 2001, 8);
                BankChildren(1, false);
            }
        }
        Add(0, "修改密码", 3005, 4);
        if (m_in.weakPassword)
            ForcedStart();
        SecurityItem();
        Modules(2);
        if (m_in.treeQuit)
            Add(0, "退出系统", 3009, 14);
    }

    void Etf()
    {
        Add(0, "申购[F8]", 3048, 0, kRoleFirst | kRoleBuy);
        Add(0, "赎回[F9]", 3049, 1, kRoleSell);
        Add(0, "股票认购", 3054, 0);
        Add(0, "现金认购", 3050, 0);
        // The cancel row and the query share function 3004 and differ by slot, 100 and 101, which
        // keeps their ids apart.
        Add(0, "认购撤单", Query(3004, 100), 3);
        Group(0, "查询", 2000, 6);
        Add(1, "认购查询", Query(3004, 101), 7);
        Modules(1);
        if (m_in.fundOnlyAccount)
            AccountItems(false, false);
    }

    int m_page;
    // A reference, so the inputs are read in place and not copied.
    const TreeInputs& m_in;
    TreeBuild m_out;
    std::vector<WtgnEntry> m_wtgn;
    int m_slot = 0;
    int m_groupAt[3] = {-1, -1, -1}; // the last group row of each level
};

} // namespace

bool IsUnregisteredGroupId(int id)
{
    // Group ids in use here, with 2002 and 2006 left out of the range. Add stores the opposite in
    // the row's registered mark, so a new group id outside this set counts as registered.
    return (id >= 2000 && id <= 2015 && id != 2002 && id != 2006) || id == 3071 || id == 3074;
}

TreeBuild BuildFunctionTreeRows(int pageId, const TreeInputs& in)
{
    // The temporary Builder lives until the call ends, and the rows are moved out of it.
    return Builder(pageId, in).Run();
}

// Reads the custom groups from the PAGEFUNC section. FUNCNUM gives the number of groups, FUNC1 the
// first title, FUNC1SUBNUM its number of subs and FUNC1_1 the first sub. A missing file name or
// count gives no groups.
std::vector<CustomGroup> ReadPageFuncGroups(const char* brokerFile)
{
    std::vector<CustomGroup> groups;
    if (!brokerFile || !*brokerFile)
        return groups;
    // Numbering in the file starts at 1. The limits of 10 groups and 9 subs match the ids that
    // Stock gives out.
    const int count = std::clamp(int(GetPrivateProfileIntA("PAGEFUNC", "FUNCNUM", 0, brokerFile)), 0, 10);
    for (int g = 1; g <= count; ++g) {
        char key[32];
        char text[100];
        CustomGroup cg;
        std::snprintf(key, sizeof key, "FUNC%d", g);
        ReadIniString("PAGEFUNC", key, "", text, sizeof text, brokerFile);
        char cut[40];
        CopyTextField(cut, sizeof cut, text);
        cg.title = cut;
        std::snprintf(key, sizeof key, "FUNC%dSUBNUM", g);
        const int subs = std::clamp(int(GetPrivateProfileIntA("PAGEFUNC", key, 0, brokerFile)), 0, 9);
        for (int j = 1; j <= subs; ++j) {
            std::snprintf(key, sizeof key, "FUNC%d_%d", g, j);
            ReadIniString("PAGEFUNC", key, "", text, sizeof text, brokerFile);
            std::string sub = text;
            // Just the part before the first semicolon is the label: "abc;12" becomes "abc". The
            // cut comes before the copy into the 40-byte buffer, so the rest takes no room there.
            const size_t semi = sub.find(';');
            if (semi != std::string::npos)
                sub.resize(semi);
            CopyTextField(cut, sizeof cut, sub);
            cg.subs.push_back(cut);
        }
        groups.push_back(std::move(cg));
    }
    return groups;
}

// Replaces the whole list; trees built before keep their rows, as the inputs hold a copy.
void SetTreeModules(std::vector<TreeModule> modules) { ModuleList() = std::move(modules); }
const std::vector<TreeModule>& TreeModules() { return ModuleList(); }

TreeInputs TreeInputsFromGlobals()
{
    TreeInputs in;
    in.futuresAccount = g_loginFacts.futuresAccount != 0;
    in.fundOnlyAccount = g_loginFacts.fundOnlyAccount != 0;
    in.fundBankFlag = g_loginFacts.fundFlag != 0;
    in.flag1113 = g_loginFacts.field1113 != 0;
    in.specialBranch = g_treeLoginExtras.specialBranch != 0;
    in.securityHidden = g_treeLoginExtras.securityHidden != 0;
    in.weakPassword = g_loginPress.weakPassword != 0;
    in.securityUpgrade = g_loginPress.securityUpgrade != 0;
    // The length is bounded by the array, so an account that fills it without a closing zero is
    // still read correctly.
    in.account = g_loginParams.accountText[0] ? std::string(g_loginParams.accountText,
                                                            strnlen(g_loginParams.accountText, sizeof g_loginParams.accountText))
                                              : std::string();
    // A pointer to the global settings, not a snapshot: changes made before the build are seen by
    // it.
    in.broker = &g_brokerSettings;
    in.treeQuit = g_clientConfig.treeQuit;
    in.saveWtInfo = g_tradeSettings.saveWtInfo;
    in.wtFace = g_clientConfig.connectionKind;
    in.qdjm = g_tradeSettings.firstFunction;
    // The range is tested before the cast to short, since 65636 would otherwise shrink to 100 and
    // pass for another function.
    in.supported = [](int fn) { return fn >= 0 && fn <= 0x7FFF && IsWtFunctionSupported(short(fn)) != 0; };
    in.modules = ModuleList();
    // Until the module host names the pages, the loaded modules give their
    // groups with the tab name.
    if (in.modules.empty())
        for (const LoadedTradeModule& m : LoadedTradeModules())
            in.modules.push_back({m.type, ConvertToBig5Text(m.tabName.c_str()), {}});
    if (!g_clientConfig.brokerSettings.empty())
        in.customGroups = ReadPageFuncGroups(g_clientConfig.brokerSettings.c_str());
    return in;
}

namespace {

void DumpRow(const TreeRow& r, std::string& out)
{
    char line[64];
    // Two spaces per level show the nesting.
    out.append(size_t(r.level) * 2, ' ');
    out += plat::DecodeText(r.displayText ? 950 : 936, r.text.c_str()).toStdString();
    // Packed ids are split again for reading: 1100<<16|3 is printed in just that form, while a
    // plain id such as 3005 stays one number.
    if (r.id >= 65536)
        std::snprintf(line, sizeof line, " | %d<<16|%d", r.id >> 16, r.id & 0xFFFF);
    else
        std::snprintf(line, sizeof line, " | %d", r.id);
    out += line;
    std::snprintf(line, sizeof line, " | img %d", r.image);
    out += line;
    if (!r.registered)
        out += " | unregistered";
    if (!r.recordText.empty())
        out += " | record " + plat::DecodeText(936, r.recordText.c_str()).toStdString();
    static const struct {
        uint32_t role;
        const char* name;
    } kRoles[] = {{kRoleFirst, "first"},       {kRoleBuy, "F8"},          {kRoleSell, "F9"},
                  {kRoleCancel, "F11"},        {kRoleQuery, "F7"},        {FundRole(0), "fund0"},
                  {FundRole(1), "fund1"},      {FundRole(2), "fund2"},    {FundRole(3), "fund3"},
                  {FundRole(4), "fund4"},      {FundRole(5), "fund5"},    {kRoleAnalysis, "analysis"},
                  {kRoleDownload, "download"}, {kRoleForcedStart, "forced-start"}};
    // A row can hold several roles, so each bit is tested and printed by itself.
    for (const auto& role : kRoles)
        if (r.roles & role.role) {
            out += " | ";
            out += role.name;
        }
    if (r.startIndex >= 0) {
        std::snprintf(line, sizeof line, " | start %d", r.startIndex);
        out += line;
    }
    out += '\n';
}

void DumpChildren(const std::vector<TreeRow>& rows, int parent, std::string& out)
{
    // Searches the whole vector for children of each row, because a child may stand far behind its
    // group. The recursion ends as a row's parent stands before it.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].parent == parent) {
            DumpRow(rows[i], out);
            DumpChildren(rows, int(i), out);
        }
}

} // namespace

std::string DumpTreeRows(const std::vector<TreeRow>& rows)
{
    std::string out;
    // Rows at the top level carry parent -1, so the walk starts there.
    DumpChildren(rows, -1, out);
    return out;
}

} // namespace trees
