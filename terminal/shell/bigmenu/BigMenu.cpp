/*
 * Draws a full-page text menu and turns the chosen item into another menu, a block chooser or a
 * command for the main frame. The menu tables are filled once during static initialisation;
 * CBigMenuPopup shows one menu from them and sends the chosen kind and number to its owner.
 * CBigMenuView is that owner: it feeds Qt events to the page on show as numbered messages, and its
 * OnMessage acts on the choice. Choices that lead to a further page are pushed on a program-wide
 * history, which Escape and the right button pop. Popup drawing goes through a cached image, so a
 * change of menu must be followed by kMsgBigMenuLayout.
 */
#include "terminal/shell/bigmenu/BigMenu.h"

#include "platform/hotkey/HotKey.h"
#include "platform/text/CodePage.h"
#include "platform/ui/UiLog.h"
#include "shared/TextConvert.h"
#include "shared/controls/ChildFrame.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One menu as written in the source. Names and actions are matched by position, and the shorter of
// the two lists decides how many items the menu gets.
struct MenuDef {
    const char* title;
    const char* names; // '|' separated
    // Kind 30 carries an item code for RunBigMenuItemCode, and 31 and 32 open the block chooser.
    // Another kind is the index of the menu to open next, with the number as its context.
    std::vector<std::pair<int, int>> actions; // kind, number per item
};

std::vector<std::pair<int, int>> Run30(std::initializer_list<int> numbers)
{
    std::vector<std::pair<int, int>> v;
    for (int n : numbers)
        v.push_back({30, n});
    return v;
}

std::vector<std::pair<int, int>> Range30(int first, int count)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < count; ++i)
        v.push_back({30, first + i});
    return v;
}

// Shared by menus 11 and 12, where the position is added to 500 or 1200 to form the item code. A
// change of order here therefore changes what both menus run.
const char kCategories[] = "上证Ａ股|上证Ｂ股|深证Ａ股|深证Ｂ股|上证债券|深证债券|深沪Ａ股|深沪Ｂ股|深沪债券|深沪基金|"
                           "所有商品|所有指数|中小企业|深沪权证";

const std::vector<MenuDef>& MenuDefs()
{
    // The position in this list is the menu's index, which the kinds refer to: {4, 0} in the first
    // menu opens the fifth entry. Inserting a menu in the middle would misdirect these kinds, and
    // also the tests for menu 8 and kind 13 elsewhere. BigMenuTitles and BigMenus need a slot for
    // each entry added.
    static const std::vector<MenuDef> defs = {
        {"Qor证券分析交易资讯系统",
         "大盘分析|报价分析|即时分析|技术分析|多股同列|特别报道|资讯系统|交易委托|特色功能|系统工具|退出系统",
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {7, 0}, {6, 0}, {8, -1}, {30, 4000}, {9, 0}, {10, -1}, {30, 4001}}},
        {"大盘分析",
         "上证１８０走势|上证综指走势(F3)|上证Ａ股走势|上证Ｂ股走势|上证ＡＤＬ|上证多空指标|上证５０走势|上证基金指数|"
         "上证新综指数|上证红利指数|深证１００走势|深证成份走势(F4)|深证综指走势|深证Ａ股走势|深证Ｂ股走势|深证ＡＤＬ|"
         "深证多空指标|中小企业指数|沪深３００走势",
         Run30({201, 202, 203, 204, 205, 206, 214, 215, 216, 218, 207, 208, 209, 210, 211, 212, 213, 217, 219})},
        {"报价分析", "自选股|分类股|三板证券|特色品种|条件股|板块股",
         {{30, 514}, {11, 0}, {30, 516}, {30, 517}, {30, 515}, {31, 0}}},
        {"即时分析",
         "分时走势        .501|分时成交明细    .502|分价表          .503|逐笔成交明细    .504|"
         "详细买卖盘      .505|量比/多空指标   .506|买卖力道/涨跌率 .507|ETF基金分析     .508",
         Range30(3000, 8)},
        {"分析周期",
         "日    线|周    线|月    线|多 日 线|１ 分 钟|５ 分 钟|１５分钟|３０分钟|６０分钟|多 分 钟|季    线|年    线",
         {{5, 4}, {5, 5}, {5, 6}, {5, 9}, {5, 7}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 8}, {5, 10}, {5, 11}}},
        {"技术分析",
         "ＭＡＣＤ趋向指标|ＤＭＩ趋向指标|ＤＭＡ趋向指标|ＥＸＰＭＡ趋向指标|ＴＲＩＸ趋向指标|ＢＲＡＲ能量指标|"
         "ＣＲ能量指标|ＶＲ能量指标|ＯＢＶ量价指标|ＡＳＩ量价指标|ＥＭＶ量价指标|ＷＶＡＤ量价指标|ＲＳＩ强弱指标|"
         "Ｗ％Ｒ强弱指标|ＳＡＲ停损指标|ＫＤＪ超买超卖|ＣＣＩ超买超卖|ＲＯＣ超买超卖|ＭＩＫＥ压力支撑|ＢＯＬＬ压力支撑|"
         "ＰＳＹ心理线|ＣＤＰ逆势操作",
         Range30(3401, 22)},
        {"特别报道",
         "振幅排名|今日强势股|今日弱势股|成交量排名|总金额排名|量比排名|委比排名|现价排名|最新大笔排名|市盈率排名|"
         "换手率排名|净资产排名|总资产排名|每股收益排名|净资产收益率排名|流通市值排名|流通股本排名|总市值排名|"
         "总股本排名|每股公积金排名|活跃度排名|每笔均量排名|每笔换手排名|每股净资产排名|市净率排名|综合排名",
         [] {
             // The 26 names take the numbers 1 to 25 and then 27. The last one matters later: 27 +
             // 201 gives the context 228, which RunBigMenuItemCode treats apart.
             std::vector<std::pair<int, int>> v;
             for (int i = 1; i <= 25; ++i)
                 v.push_back({13, i});
             v.push_back({13, 27});
             return v;
         }()},
        {"选择类别", "自选股|分类股|三板证券|特色品种|条件股|板块股",
         {{30, 1214}, {12, 0}, {30, 1216}, {30, 1217}, {30, 1215}, {32, 0}}},
        {"资讯系统",
         "远程消息        .701|远程消息        .702|远程消息        .703|远程消息        .704|远程消息        .705|"
         "远程消息        .706|远程消息        .707|远程消息        .708|远程消息        .709|远程消息        .710|"
         "远程消息        .711|远程消息        .712|远程消息        .713|远程消息        .714|远程消息        .715|"
         "远程消息        .716|远程消息        .717|远程消息        .718|远程消息        .719|远程消息        .720",
         Range30(4300, 20)},
        {"特色功能",
         "热门板块分析|历史行情报表|强弱分析报表|区间涨跌幅度|区间换手率排名|区间量变幅度|区间振荡幅度|专家系统|"
         "选股器|预警系统|理财金算盘|股票组合计算|数据挖掘参考|个人理财",
         {{30, 4101}, {30, 4118}, {30, 4119}, {30, 4010}, {30, 4011}, {30, 4012}, {30, 4013}, {14, 0}, {15, 0},
          {16, 0}, {30, 4203}, {30, 4204}, {30, 4106}, {30, 4202}}},
        {"系统工具",
         "系统设置|设置用户板块|通讯设置|盘后数据下载|数据维护工具|连接行情主站|断开行情主站|连接资讯主站|"
         "断开资讯主站|系统备忘录|自动升级|帮助说明书|用户论坛",
         Run30({4201, 4200, 4206, 4211, 4212, 4207, 4208, 4209, 4210, 4214, 4205, 4215, 4213})},
        {"选择类别", kCategories, Range30(500, 14)},
        {"选择类别", kCategories, Range30(1200, 14)},
        {"选择类别", "上证Ａ股|上证Ｂ股|深证Ａ股|深证Ｂ股|上证债券|深证债券|深沪Ａ股|深沪Ｂ股|深沪债券",
         Range30(1900, 9)},
        {"专家系统", "公式管理器|条件选股测试|专家系统参数|探索最佳指标", Range30(4107, 4)},
        {"选股器", "条件选股|定制选股|智能选股|插件选股|综合选股", Range30(4113, 5)},
        {"预警系统", "市场雷达设置|市场雷达列表|条件预警设置|条件预警列表", Run30({4122, 4121, 4124, 4123})},
    };
    return defs;
}

// Flattens the definitions into one row table, where each menu is a run given by first and count.
// Returns the number of rows used.
int BuildBigMenus()
{
    int row = 0;
    int menu = 0;
    for (const MenuDef& def : MenuDefs()) {
        std::snprintf(BigMenuTitles[menu], sizeof BigMenuTitles[menu], "%s", def.title);
        BigMenus[menu].first = static_cast<int16_t>(row);
        std::string names = def.names;
        size_t start = 0;
        int i = 0;
        // The <= lets the last name through: with no further '|', end becomes the string's size
        // and start then passes it, which ends the loop. Rows beyond kBigMenuRows are dropped.
        while (start <= names.size() && row < kBigMenuRows && static_cast<size_t>(i) < def.actions.size()) {
            size_t end = names.find('|', start);
            if (end == std::string::npos)
                end = names.size();
            BigMenuItem& item = BigMenuItems[row++];
            std::memset(&item, 0, sizeof item);
            ++i;
            // The first nine items take a full-width mark and the later ones a plain dot, so "9、"
            // and "10." are equally wide where a full-width character takes two columns.
            if (i < 10)
                std::snprintf(item.text, sizeof item.text, "%d、%s", i, names.substr(start, end - start).c_str());
            else
                std::snprintf(item.text, sizeof item.text, "%d.%s", i, names.substr(start, end - start).c_str());
            item.kind = def.actions[static_cast<size_t>(i - 1)].first;
            item.number = def.actions[static_cast<size_t>(i - 1)].second;
            start = end + 1;
        }
        BigMenus[menu].count = static_cast<int16_t>(i);
        ++menu;
    }
    return row;
}

// Initialising this constant is what fills the tables. They are defined further down, so they must
// not get run-time initialisers of their own, which would run later and wipe the rows.
const int kBuiltBigMenuRows = BuildBigMenus();

QColor Slot(int slot)
{
    // A COLORREF holds red in its lowest byte, unlike Qt's packed colours, so the channels are
    // taken out one by one.
    const COLORREF c = SchemeColour(slot);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// ConvertText's result is decoded as code page 950. The popup's m_szTitle has already been through
// ConvertText, so the drawing code only decodes it and must not call this.
QString BigMenuText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// Menu 8's rows name what the information menu holds: the configured
// information menus, then the information tree, the service information and
// the plug-in information where they are on (the order of 4300 + n).
void FillInfoMenuRows()
{
    const ConnectConfig& cfg = Shell().connect;
    const ProgramFolderSettings& ps = ProgramSettings();
    InfoTreeRows& r = InfoRows();
    std::vector<std::string> rows;
    // The shared record points at a local vector while FillInfoTreeEntries collects the names. The
    // pointer has to be cleared before this function returns, or it would dangle.
    r.rows = &rows;
    r.firstInfoRow = 0;
    r.customMenus.clear();
    const int configured = std::clamp(ps.infoMenuCount - 1, 0, kMaxInfoMenuEntries);
    for (int i = 0; i < configured; ++i)
        r.customMenus.push_back(ps.infoMenu[static_cast<size_t>(i)].title);
    r.financialTree = cfg.hasInfo != 0;
    r.serviceInfo = cfg.hasWebInfo != 0 || !cfg.webInfoUrl.empty();
    r.pluginInfo = UserSettings().EXTERNINFO != 0;
    // Menu 8 has 20 rows in the table, so more names than that would run into the rows of menu 9.
    const int n = std::min(FillInfoTreeEntries(), 20);
    r.rows = nullptr;
    for (int i = 0; i < n; ++i) {
        // Only the text is replaced. Kind 30 and number 4300 + i stay from the table, so the i-th
        // name must belong to what RunBigMenuItemCode does for 4300 + i.
        BigMenuItem& item = BigMenuItems[BigMenus[8].first + i];
        std::snprintf(item.text, sizeof item.text, i < 9 ? "%d、%s" : "%d.%s", i + 1, rows[size_t(i)].c_str());
    }
}

int RunningInfoCount()
{
    const ConnectConfig& cfg = Shell().connect;
    const int configured = std::max(ProgramSettings().infoMenuCount - 1, 0);
    return BigMenuInfoCount(configured, cfg.hasInfo != 0, cfg.hasWebInfo != 0 || !cfg.webInfoUrl.empty(),
                            UserSettings().EXTERNINFO != 0);
}

} // namespace

BigMenuItem BigMenuItems[kBigMenuRows];
BigMenuEntry BigMenus[kBigMenuCount];
char BigMenuTitles[kBigMenuCount][80];

// Counts the rows of menu 8. At most 17 configured entries and three optional ones make 20, the
// number of codes from 4300 to 4319. Two configured entries with webInfo and externInfo on give 4.
int BigMenuInfoCount(int configured, bool infoHost, bool webInfo, bool externInfo)
{
    int n = std::clamp(configured, 0, 17);
    n += infoHost ? 1 : 0;
    n += webInfo ? 1 : 0;
    n += externInfo ? 1 : 0;
    return n;
}

// One history serves the whole program, so several menu pages would push to and pop from the same
// one.
BigMenuHistory& BigMenuHistoryState()
{
    static BigMenuHistory history;
    return history;
}

void PushBigMenuHistory(int menu, int item)
{
    BigMenuHistory& h = BigMenuHistoryState();
    // Each step takes two slots, so ten steps fit: a push at 18 fills slots 18 and 19, and the
    // next, at 20, is dropped without notice.
    if (h.used >= 19)
        return;
    h.pairs[h.used] = menu;
    h.pairs[h.used + 1] = item;
    h.used += 2;
}

// When set, this supplies the row count of menu 8 in place of the running configuration, and the
// row texts stay as they are in the table.
std::function<int()>& CBigMenuPopup::InfoCountSource()
{
    static std::function<int()> source;
    return source;
}

CBigMenuPopup::CBigMenuPopup(QWidget* owner) : m_pOwner(owner)
{
    (void)kBuiltBigMenuRows;
    SetMenuIndex(0);
}

// Selects a menu and resets what belongs to the former one; an index out of range leaves the
// current menu in place. The cached image is not marked stale here, so the caller sends
// kMsgBigMenuLayout afterwards.
void CBigMenuPopup::SetMenuIndex(int menu)
{
    if (menu < 0 || menu >= kBigMenuCount)
        return;
    m_nMenu = menu;
    m_nFirst = BigMenus[menu].first;
    m_nCount = BigMenus[menu].count;
    if (menu == 8) {
        m_nCount = std::min(InfoCountSource() ? InfoCountSource()() : RunningInfoCount(), 20);
        if (!InfoCountSource())
            FillInfoMenuRows();
    }
    m_nCurSel = 0;
    // One column holds 13 items. The same 13 splits the columns in Render and is the step of the
    // left and right keys, so the places must change together.
    m_nColumns = m_nCount > 13 ? 2 : 1;
    if (BigMenuTitles[menu][0])
        m_szTitle = ConvertText(BigMenuTitles[menu]);
    // Empty rectangles contain no point, so a click that comes before the next Render cannot hit
    // an item of the former menu.
    for (QRect& r : m_rcItems)
        r = QRect();
}

void CBigMenuPopup::SetCurSel(int index)
{
    if (index >= 0 && index < m_nCount)
        m_nCurSel = index;
}

// Uses the rectangles stored by the last Render; m_rcItems limits the search to 50 items. Returns
// -1 when no item is under the point.
int CBigMenuPopup::HitTest(QPoint p) const
{
    for (int i = 0; i < m_nCount && i < 50; ++i)
        if (m_rcItems[i].contains(p))
            return i;
    return -1;
}

// Reports the selected item to the owner. It expects a non-empty menu, which the key handling
// checks first and a mouse hit implies.
void CBigMenuPopup::Choose()
{
    // The hand cursor belongs to the item under the mouse, which may be gone once the choice is
    // carried out.
    if (m_pOwner)
        m_pOwner->unsetCursor();
    const BigMenuItem& item = BigMenuItems[m_nFirst + m_nCurSel];
    // Kind 30 runs a command and leaves the menu as it is, so there is no step to go back over.
    // The push precedes the message because handling it changes m_nMenu and m_nCurSel.
    if (item.kind != 30)
        PushBigMenuHistory(m_nMenu, m_nCurSel);
    // The owner is held as a QWidget, and the cast reaches its plat::Wnd side. The message is
    // sent, not posted, so the owner has switched pages by the time this returns.
    if (auto* w = dynamic_cast<plat::Wnd*>(m_pOwner))
        SendMessage(w->GetSafeHwnd(), kMsgBigMenuChosen, static_cast<WPARAM>(item.kind), static_cast<LPARAM>(item.number));
}

// Takes the numbers CBigMenuView passes on: 15 from paintEvent, 5 from resizeEvent, 256 from
// keyPressEvent, 512 from mouse moves, 513 from a left press and 515 from a double click. Always
// returns -1.
int CBigMenuPopup::ProcessMsg(UINT message, WPARAM argument, LPARAM extra)
{
    (void)extra;
    auto repaint = [this] {
        m_bRedraw = true;
        if (m_pOwner)
            m_pOwner->update();
    };
    switch (message) {
    case 15: Paint(reinterpret_cast<QPainter*>(argument)); break;
    case 5:
    case kMsgBigMenuLayout:
        if (m_pOwner)
            rect = m_pOwner->rect();
        repaint();
        break;
    case kMsgBigMenuRepaint: repaint(); break;
    case 256:
        // The arrow keys below take a remainder by m_nCount, which must not be zero.
        if (m_nCount <= 0)
            break;
        switch (argument) {
        case VK_RETURN: Choose(); break;
        // Adding m_nCount first keeps the value from going negative: from item 0 of 20 the result
        // is 19 % 20, the last item.
        case kVkUp: m_nCurSel = (m_nCurSel + m_nCount - 1) % m_nCount; repaint(); break;
        case kVkDown: m_nCurSel = (m_nCurSel + 1) % m_nCount; repaint(); break;
        case kVkLeft:
            if (m_nCurSel >= 13) {
                m_nCurSel -= 13;
                repaint();
            }
            break;
        case kVkRight:
            // Moves only where the second column has an item in the same row. With 20 items, index
            // 6 goes to 19, while index 7 has no neighbour and stays.
            if (m_nCount > 13 && m_nCurSel < m_nCount - 13) {
                m_nCurSel += 13;
                repaint();
            }
            break;
        default: break;
        }
        break;
    case 512: {
        // Unpacks what BigMenuPoint packed. The halves are read as unsigned, so a position of -1,
        // left of the page, arrives as 65535 and hits nothing.
        const QPoint p(static_cast<int>(argument & 0xFFFF), static_cast<int>((argument >> 16) & 0xFFFF));
        if (m_pOwner) {
            if (HitTest(p) >= 0)
                m_pOwner->setCursor(Qt::PointingHandCursor);
            else
                m_pOwner->unsetCursor();
        }
        break;
    }
    case 513:
    case 515: {
        const QPoint p(static_cast<int>(argument & 0xFFFF), static_cast<int>((argument >> 16) & 0xFFFF));
        const int hit = HitTest(p);
        if (hit < 0)
            break;
        // A first click only moves the selection; a click on the item already selected, or a
        // double click, chooses it.
        if (message == 515 || hit == m_nCurSel) {
            m_nCurSel = hit;
            Choose();
        } else {
            m_nCurSel = hit;
            repaint();
        }
        break;
    }
    default: break;
    }
    return -1;
}

// Redraws the cached image and records each item's rectangle on the way, so HitTest agrees with
// what was last drawn. Positions are relative to the image's own corner.
void CBigMenuPopup::Render()
{
    // A QImage of zero width or height is null and cannot be painted on, hence the minimum of one
    // pixel.
    const int width = std::max(rect.width(), 1), height = std::max(rect.height(), 1);
    m_bmpCache = QImage(width, height, QImage::Format_RGB32);
    QPainter p(&m_bmpCache);
    p.fillRect(0, 0, width, height, Slot(0));
    // The server's urgent notice title, bottom right.
    QFont small(u"細明體"_qs);
    small.setPixelSize(14);
    p.setFont(small);
    p.setPen(Slot(14));
    const QString notice;
    p.drawText(width - p.fontMetrics().horizontalAdvance(notice) - 2, height - 2 - p.fontMetrics().descent(), notice);
    QFont big(u"楷体_GB2312"_qs);
    big.setPixelSize(32);
    big.setBold(true);
    big.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(big);
    const QFontMetrics fm(big);
    const QString title = plat::DecodeText(950, m_szTitle.c_str());
    p.setPen(Slot(4));
    p.drawText((width - fm.horizontalAdvance(title)) / 2, 18 + fm.ascent(), title);
    // The columns are placed by the widest item, so all the texts are measured before the first is
    // drawn.
    int widest = 0;
    for (int i = 0; i < m_nCount; ++i)
        widest = std::max(widest, fm.horizontalAdvance(BigMenuText(BigMenuItems[m_nFirst + i].text)));
    if (m_nColumns == 1) {
        m_xColumn1 = (width - widest) / 2 - 10;
    } else {
        // The free width is split into three equal gaps, and both columns are shifted 10 to the
        // left. At width 1000 and widest 200 the gap is 200, and the columns start at 190 and 590.
        const int gap = (width - 2 * widest) / 3;
        m_xColumn1 = gap - 10;
        m_xColumn2 = widest + 2 * gap - 10;
    }
    p.setPen(Slot(7));
    for (int i = 0; i < m_nCount && i < 50; ++i) {
        const QString text = BigMenuText(BigMenuItems[m_nFirst + i].text);
        const int x = i < 13 ? m_xColumn1 : m_xColumn2;
        // Rows are 35 apart from 60 down, and index 13 starts again at the top of the second
        // column.
        const int y = 60 + 35 * (i < 13 ? i : i - 13);
        m_rcItems[i] = QRect(x, y, fm.horizontalAdvance(text), fm.height());
        p.drawText(x, y + fm.ascent(), text);
    }
    // The selection mark before the selected item.
    if (m_nCurSel >= 0 && m_nCurSel < m_nCount) {
        // The mark stands 40 left of the text, outside the item's rectangle, so a click on it does
        // not count as a hit.
        const int x = (m_nCurSel < 13 ? m_xColumn1 : m_xColumn2) - 40;
        const int y = 60 + 35 * (m_nCurSel < 13 ? m_nCurSel : m_nCurSel - 13);
        QPainterPath arrow;
        arrow.moveTo(x + 6, y + 6);
        arrow.lineTo(x + 28, y + fm.height() / 2);
        arrow.lineTo(x + 6, y + fm.height() - 6);
        arrow.closeSubpath();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(arrow, QColor(220, 40, 40));
    }
    m_bRedraw = false;
}

// Rendering comes first because the log below reads the rectangles it sets. A null target still
// renders and logs.
void CBigMenuPopup::Paint(QPainter* target)
{
    if (m_bRedraw || m_bmpCache.size() != rect.size())
        Render();
    // The page is painted: a test reads its items from the UI log (a line
    // only when they differ from the last one, or the page was hidden).
    if (plat::UiLogOn() && m_pOwner && m_pOwner->isVisible()) {
        QList<QPair<QString, QRect>> items;
        for (int i = 0; i < m_nCount && i < 50; ++i)
            items.append({(i == m_nCurSel ? u"*"_qs : QString()) + BigMenuText(BigMenuItems[m_nFirst + i].text),
                          m_rcItems[i].translated(rect.topLeft())});
        plat::UiLogItems(m_pOwner, u"CBigMenuPopup"_qs, plat::DecodeText(950, m_szTitle.c_str()), items);
    }
    if (target)
        target->drawImage(rect.topLeft(), m_bmpCache);
}

// ---- the item codes ------------------------------------------------------

namespace {

void BigMenuCommand(CMainFrame* frame, int command, bool post = false)
{
    if (!frame)
        return;
    // A posted command runs from the message loop after the menu's own handler has returned; a
    // sent one finishes before this function does.
    if (post)
        PostMessage(frame->GetSafeHwnd(), WM_COMMAND, static_cast<WPARAM>(command), 0);
    else
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void BigMenuFunction(CMainFrame* frame, int kind, int number)
{
    if (frame)
        frame->RunFunction(kind, number);
}

// A message to the grid view, with the grid's reload-on-activation switch
// held off meanwhile.
void BigMenuToGrid(UINT message, WPARAM w, LPARAM l)
{
    // The switch has to stay off while the grid handles the message, which works because
    // SendMessage waits; a posted one would arrive with it on again. Afterwards it is 1, whatever
    // it was before.
    DispatchShared().gridReloadOnActivate = 0;
    if (CTerminalView* grid = GetViewByKind("Grid"))
        SendMessage(grid->GetViewWindow(), message, w, l);
    DispatchShared().gridReloadOnActivate = 1;
}

struct CodeCommand {
    int code;
    int command;
};
// Searched last in RunBigMenuItemCode, so a code that falls into one of the ranges tested there
// never gets here.
const CodeCommand kBigMenuCommands[] = {
    {3007, 33563}, {4000, 33029}, {4002, 33308}, {4102, 33061}, {4106, 32160}, {4107, 33031}, {4108, 33032},
    {4109, 33033}, {4110, 33034}, {4113, 33030}, {4114, 33114}, {4115, 33175}, {4116, 9100},  {4117, 9002},
    {4118, 33082}, {4119, 33083}, {4121, 33000}, {4122, 33093}, {4123, 33618}, {4124, 33619}, {4200, 9102},
    {4201, 32958}, {4202, 624},   {4203, 33252}, {4204, 32979}, {4205, 33296}, {4206, 9272},  {4208, 33298},
    {4209, 33305}, {4210, 33306}, {4211, 9281},  {4212, 540},   {4213, 9282},  {4214, 32976}, {4215, 57667},
};

} // namespace

// Maps an item code to a frame function, a grid message or a command, mostly by a fixed offset per
// range: 201 becomes function 2 with 101, and 3401 becomes function 2 with 301. A code that
// matches nothing is ignored.
void RunBigMenuItemCode(CMainFrame* frame, int k, int menu13Context)
{
    if (k >= 201 && k <= 219)
        return BigMenuFunction(frame, 2, k - 100);
    if (k >= 500 && k <= 517)
        return BigMenuFunction(frame, 1, k - 499);
    if (k >= 1200 && k <= 1217) {
        // The category and the block exclude each other: whichever is not chosen is set to -1.
        // Both are written before the function that opens the page is run.
        DispatchShared().multiCategory = k - 1200;
        DispatchShared().multiBlock = -1;
        return BigMenuFunction(frame, 2, 900);
    }
    if (k >= 1900 && k <= 1908) {
        // Context 228 comes from item 27 of the special reports. It runs function 0 with 81 to 89,
        // while the other contexts go to the grid with the category counted from 0.
        if (menu13Context == 228)
            return BigMenuFunction(frame, 0, k - 1819);
        return BigMenuToGrid(2260, static_cast<WPARAM>(menu13Context), static_cast<LPARAM>(k - 1900));
    }
    // Code 3007 is left out here and reaches its command through the table, while its neighbours
    // become 501 to 507 and 509.
    if ((k >= 3000 && k <= 3006) || k == 3008)
        return BigMenuFunction(frame, 2, k - 2499);
    if (k >= 3401 && k <= 3422)
        return BigMenuFunction(frame, 2, k - 3100);
    if (k == 4001) {
        // Posted, so the frame closes only after the menu's message handling has unwound.
        if (frame)
            PostMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
        return;
    }
    if (k >= 4010 && k <= 4013)
        return BigMenuCommand(frame, k + 29074);
    if (k == 4101)
        return BigMenuFunction(frame, 5, 400);
    if (k == 4207)
        return BigMenuCommand(frame, 33297, true);
    if (k >= 4300 && k <= 4319) {
        const ConnectConfig& cfg = Shell().connect;
        const int n = k - 4300;
        // This limit and the order of the features below must match BigMenuInfoCount and
        // FillInfoMenuRows, or a row would run something other than its name says.
        const int entries = std::clamp(std::max(ProgramSettings().infoMenuCount - 1, 0), 0, 17);
        // Configured entries become 701 upwards: 4300 - 3599 = 701.
        if (n < entries)
            return BigMenuFunction(frame, 4, k - 3599);
        // The optional features that are on take the next codes in order.
        const bool on[3] = {cfg.hasInfo != 0, cfg.hasWebInfo != 0 || !cfg.webInfoUrl.empty(),
                            UserSettings().EXTERNINFO != 0};
        const int commands[3] = {620, 33308, 33310};
        // Features that are off take no code. With two configured entries, hasInfo off and the
        // other two on, 4302 sends 33308, 4303 sends 33310, and 4304 does nothing.
        int next = entries;
        for (int i = 0; i < 3; ++i) {
            if (!on[i])
                continue;
            if (n == next)
                return BigMenuCommand(frame, commands[i]);
            ++next;
        }
        return;
    }
    for (const CodeCommand& c : kBigMenuCommands)
        if (c.code == k)
            return BigMenuCommand(frame, c.command);
}

// Mode 0 shows the block in the grid view; another mode opens the same page as codes 1200 to 1217,
// with the block in place of the category.
void RunBigMenuBlockChoice(CMainFrame* frame, int mode, int categoryId)
{
    if (mode == 0) {
        BigMenuToGrid(9001, static_cast<WPARAM>(categoryId), 0);
        return;
    }
    DispatchShared().multiCategory = -1;
    DispatchShared().multiBlock = categoryId;
    BigMenuFunction(frame, 2, 900);
}

// ---- the page -------------------------------------------------------------

std::function<void(int kind, int number)>& CBigMenuView::ActionHandler()
{
    static std::function<void(int, int)> handler;
    return handler;
}

// Has to be set before a view is built, since only the constructor asks it for the chooser.
// Without a chooser, kinds 31 and 32 change nothing on the page.
std::function<std::unique_ptr<CBigMenuChooser>(CBigMenuView*)>& CBigMenuView::ChooserFactory()
{
    static std::function<std::unique_ptr<CBigMenuChooser>(CBigMenuView*)> factory;
    return factory;
}

CBigMenuView::CBigMenuView(QWidget* parent) : QWidget(parent), m_popup(this)
{
    // The page covers its whole area from the cached image, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and the hand cursor over
    // items would not appear.
    setMouseTracking(true);
    setWindowTitle(BigMenuText("大字菜单"));
    if (ChooserFactory())
        m_chooser = ChooserFactory()(this);
    ViewRegistry().AddView("大字菜单", this);
    m_popup.SetMenuIndex(0);
}

CBigMenuView::~CBigMenuView()
{
    // The chooser was built with a pointer to this view, so it goes while the view is still whole.
    // The registry entry is then removed, as it would outlive the object it names.
    m_chooser.reset();
    ViewRegistry().RemoveView(this);
}

HWND CBigMenuView::GetFrameWindow() const { return ChildFrameWindowOf(this, GetSafeHwnd()); }

void CBigMenuView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    ActivateChildFrameOf(this);
}

CDrawnWidget* CBigMenuView::Current()
{
    if (m_current == 1 && m_chooser)
        return m_chooser.get();
    return &m_popup;
}

// Changes the page and tells the one left that it is hidden, but only if the page really differs.
// The callers send kMsgBigMenuLayout next, because a hidden page gets no resize messages.
void CBigMenuView::SwitchTo(int kind)
{
    if (kind == 1 && !m_chooser)
        return;
    CDrawnWidget* was = Current();
    m_previous = m_current;
    m_current = kind;
    if (was != Current())
        was->ProcessMsg(kMsgBigMenuHidden, 0, 0);
}

// Goes back one step. Choosing index 3 of the main menu and then index 0 of menu 4 stores (0, 3)
// and (4, 0); the first call returns to menu 4, the second to the main menu with index 3 selected.
// With an empty history nothing happens.
void CBigMenuView::Escape()
{
    BigMenuHistory& h = BigMenuHistoryState();
    if (h.used < 2)
        return;
    const int menu = h.pairs[h.used - 2];
    const int sel = h.pairs[h.used - 1];
    h.used -= 2;
    m_popup.SetMenuIndex(menu);
    // Must follow SetMenuIndex, which puts the selection back to 0 and sets the count this index
    // is checked against.
    m_popup.SetCurSel(sel);
    SwitchTo(0);
    m_popup.ProcessMsg(kMsgBigMenuLayout, 0, 0);
    update();
}

LRESULT CBigMenuView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgBigMenuChosen: {
        const int kind = static_cast<int>(wParam);
        const int number = static_cast<int>(lParam);
        if (kind == 30) {
            if (ActionHandler())
                ActionHandler()(kind, number);
            else
                RunBigMenuItemCode(Shell().mainFrame, number, menu13Context);
        } else if (kind == 31 || kind == 32) {
            if (m_chooser) {
                // Kinds 31 and 32 become chooser modes 0 and 1, the same values
                // RunBigMenuBlockChoice tells apart.
                m_chooser->SetMode(kind - 31);
                SwitchTo(1);
            }
        } else {
            if (kind == 5)
                keptNumber = number;
            if (kind == 13) {
                keptNumber = number;
                // Remembers which report led to menu 13, because the codes 1900 to 1908 chosen
                // there say only the category.
                menu13Context = number + 201;
            }
            m_popup.SetMenuIndex(kind);
            m_popup.SetCurSel(0);
            SwitchTo(0);
        }
        // Goes to whichever page is now current, so that it takes over the present window size and
        // redraws.
        Current()->ProcessMsg(kMsgBigMenuLayout, 0, 0);
        update();
        return 0;
    }
    case kMsgBlockChosen: {
        const int mode = static_cast<int>(wParam);
        // The message carries the block number raised by 100, so 103 means block 3.
        const int category = static_cast<int>(lParam) - 100;
        if (ActionHandler())
            ActionHandler()(static_cast<int>(kMsgBlockChosen), (mode << 16) | (category & 0xFFFF));
        else
            RunBigMenuBlockChoice(Shell().mainFrame, mode, category);
        return 0;
    }
    case kMsgBigMenuReset:
        // With the history cleared, Escape has nothing to return to from the main menu.
        BigMenuHistoryState() = BigMenuHistory{};
        m_popup.SetMenuIndex(0);
        m_popup.SetCurSel(0);
        SwitchTo(0);
        m_popup.ProcessMsg(kMsgBigMenuLayout, 0, 0);
        update();
        return 0;
    case kMsgBigMenuRepaint:
        m_popup.ProcessMsg(kMsgBigMenuRepaint, 0, 0);
        if (m_chooser)
            m_chooser->ProcessMsg(kMsgBigMenuRepaint, 0, 0);
        return 0;
    default: return plat::Wnd::OnMessage(message, wParam, lParam);
    }
}

void CBigMenuView::paintEvent(QPaintEvent* e)
{
    (void)e;
    QPainter p(this);
    Current()->ProcessMsg(15, reinterpret_cast<WPARAM>(&p), 0);
}

void CBigMenuView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only the page on show learns the new size; the other one gets it with the layout message
    // when it is switched to.
    Current()->ProcessMsg(5, 0, 0);
}

void CBigMenuView::keyPressEvent(QKeyEvent* e)
{
    UINT vk = 0;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: vk = VK_RETURN; break;
    case Qt::Key_Up: vk = kVkUp; break;
    case Qt::Key_Down: vk = kVkDown; break;
    case Qt::Key_Left: vk = kVkLeft; break;
    case Qt::Key_Right: vk = kVkRight; break;
    case Qt::Key_PageUp: vk = kVkPrior; break;
    case Qt::Key_PageDown: vk = kVkNext; break;
    // Handled by the view itself, so Escape steps back from the chooser as well. Page up and page
    // down are passed on, though the popup ignores them.
    case Qt::Key_Escape: Escape(); return;
    // Keys the menu does not use go to QWidget, which lets them travel on to the parent.
    default: QWidget::keyPressEvent(e); return;
    }
    Current()->ProcessMsg(256, vk, 0);
}

namespace {
WPARAM BigMenuPoint(const QMouseEvent* e)
{
    // Packs x into the low 16 bits and y into the next 16, the form the 512, 513 and 515 cases
    // unpack.
    const QPoint p = e->position().toPoint();
    return static_cast<WPARAM>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
}
} // namespace

void CBigMenuView::mouseMoveEvent(QMouseEvent* e) { Current()->ProcessMsg(512, BigMenuPoint(e), 0); }

void CBigMenuView::mousePressEvent(QMouseEvent* e)
{
    // The right button steps back like Escape, from either page.
    if (e->button() == Qt::RightButton) {
        Escape();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    Current()->ProcessMsg(513, BigMenuPoint(e), 0);
}

void CBigMenuView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt delivers a quick second press as a double click instead of a press, so a right double
    // click steps back once, not twice.
    if (e->button() != Qt::LeftButton)
        return;
    Current()->ProcessMsg(515, BigMenuPoint(e), 0);
}
