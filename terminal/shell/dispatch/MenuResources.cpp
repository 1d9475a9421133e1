/*
 * Turns two static item tables into the frame's menus, ties keyboard shortcuts to command numbers,
 * and fits a main-menu pop-up to the current configuration when it opens. RegisterFrameMenus hands
 * out builder functions that run BuildMenu over a table. RewriteFramePopup later edits the built
 * pop-up in place, finding items by command id, by title or by fixed position, so the tables and
 * the rewriting must change together. Menu texts are held as code page 950 bytes, which DumpMenu
 * decodes again. The rewriting can meet a pop-up it has already edited, so it removes or checks
 * earlier additions before adding new ones.
 */
#include "terminal/shell/dispatch/MenuResources.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/NewMenu.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/login/ConnectConfig.h"
#include "terminal/shell/frame/MyToolBar.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <cstdio>

namespace {

// The two marks share the id field with real commands, so they must stay clear of the command
// range. The ids in the tables below all fit in 16 bits.
constexpr UINT kBegin = 0xFFFFFFF0; // a pop-up with the text, up to its end
constexpr UINT kEnd = 0xFFFFFFF1;
// The items of 功能/定制版面 before the layouts.
constexpr int kFixedLayoutItems = 13;

// One row of a flat menu script. Nesting comes from the kBegin and kEnd marks around the rows, and
// text may be null for a separator or kEnd because BuildMenu does not read it there.
struct MenuItem {
    UINT id; // 0 separator
    const char16_t* text;
};

// Menu 128, in the display script. Positions the rewriting relies on:
// pop-up 1 item 8 定制版面 (thirteen fixed items), item 20 外部功能; pop-up 2
// item 4 擴展行情, item 6 33081.
const MenuItem kMainMenu[] = {
    {kBegin, u"系統(&S)"},
    {33042, u"選擇品種\tCtrl+S"}, {0, nullptr},
    {33297, u"連接行情主站"}, {33298, u"斷開行情主站"}, {33305, u"連接資訊主站"}, {33306, u"斷開資訊主站"},
    {0, nullptr},
    {9272, u"通訊設置"}, {9281, u"盤后數據下載"}, {540, u"數據維護工具"}, {541, u"日線自動寫盤"},
    {33302, u"主站測速"}, {33296, u"自動升級"}, {0, nullptr},
    {931, u"注冊用戶"}, {935, u"修改密碼"}, {936, u"刪除用戶"}, {933, u"QorVexlo"},
    {9280, u"訪問網站"}, {0, nullptr}, {57665, u"退出系統"},
    {kEnd, nullptr},

    {kBegin, u"功能(&F)"},
    {641, u"初始版面"}, {33039, u"報價分析"}, {33040, u"即時分析"}, {33041, u"技術分析"},
    {33068, u"報表分析"}, {622, u"基本資料\tF10"}, {620, u"資訊系統"}, {0, nullptr},
    {kBegin, u"定制版面"},
    {33539, u"開始設置版面"}, {33538, u"新建空白版面"}, {33540, u"刪除當前版面"}, {33525, u"修改版面名稱"},
    {33544, u"導出當前版面"}, {33543, u"導入版面"}, {32799, u"設置初始版面"}, {641, u"初始版面"},
    {0, nullptr}, {751, u"定制切換標簽"}, {4439, u"后退"}, {33046, u"關閉所有窗口"}, {0, nullptr},
    {kEnd, nullptr},
    {33029, u"交易委托\tF12"}, {0, nullptr},
    {33030, u"條件選股\tCtrl+T"}, {33114, u"定制選股"}, {33175, u"智能選股"}, {9100, u"插件選股"},
    {9002, u"綜合選股"}, {0, nullptr},
    {33031, u"公式管理器\tCtrl+F"}, {33032, u"條件選股測試"}, {33033, u"交易系統測試"},
    {kBegin, u"外部功能"}, {kEnd, nullptr},
    {33034, u"探索最佳指標"}, {0, nullptr},
    {33094, u"市場雷達開關"}, {33093, u"市場雷達設置"}, {33000, u"市場雷達列表"},
    {33617, u"條件預警開關"}, {33619, u"條件預警設置"}, {33618, u"條件預警列表"},
    {5350, u"設置價位預警\tCtrl+Y"}, {0, nullptr},
    {32160, u"在線人氣"}, {32979, u"股票組合計算"}, {33252, u"理財金算盤"}, {624, u"個人理財"},
    {kBegin, u"其它高級功能"}, {9060, u"星空圖"}, {1775, u"江恩正方"}, {kEnd, nullptr},
    {kEnd, nullptr},

    {kBegin, u"報價(&B)"},
    {kBegin, u"分類報價"},
    {32845, u"上證Ａ股"}, {32846, u"上證Ｂ股"}, {32847, u"深證Ａ股"}, {32848, u"深證Ｂ股"},
    {32849, u"上證債券"}, {32850, u"深證債券"}, {32851, u"滬深Ａ股"}, {32852, u"滬深Ｂ股"},
    {32853, u"滬深債券"}, {32854, u"滬深基金"}, {32855, u"所有商品"}, {32856, u"所有指數"},
    {32857, u"中小企業"},
    {32858, u"深滬權證"}, {32861, u"三板證券"}, {32862, u"特色品種"}, {0, nullptr},
    {32859, u"自選股"}, {32860, u"條件股"},
    {kEnd, nullptr},
    {kBegin, u"欄目排名"},
    {31977, u"分類行情顯示"}, {31978, u"振幅排名"}, {31979, u"漲幅排名"}, {31980, u"跌幅排名"},
    {31981, u"量比排名"}, {31982, u"換手率排名"}, {31983, u"成交量排名"}, {31984, u"成交額排名"},
    {kEnd, nullptr},
    {kBegin, u"綜合排名"},
    {33103, u"上證Ａ股"}, {33104, u"上證Ｂ股"}, {33105, u"深證Ａ股"}, {33106, u"深證Ｂ股"},
    {33107, u"上證債券"}, {33108, u"深證債券"}, {33109, u"滬深Ａ股"}, {33110, u"滬深Ｂ股"},
    {33111, u"滬深債券"}, {33112, u"中小企業"}, {33113, u"深滬權證"}, {0, nullptr},
    {33117, u"3行3列"}, {33118, u"2行3列"},
    {kEnd, nullptr},
    {33092, u"行情/財務欄目切換"},
    {kBegin, u"擴展行情"}, {kEnd, nullptr},
    {0, nullptr},
    {33081, u"熱門板塊報表"}, {33082, u"歷史行情報表"}, {33083, u"強弱分析報表"}, {33084, u"區間漲跌幅度"},
    {33085, u"區間換手率排名"}, {33086, u"區間量變幅度"}, {33087, u"區間振蕩幅度"}, {33061, u"階段排行"},
    {0, nullptr}, {33088, u"股改收益分析"}, {33089, u"大字報價"},
    {kEnd, nullptr},

    {kBegin, u"分析(&A)"},
    {kBegin, u"大盤走勢"},
    {4301, u"上證１８０走勢"}, {4302, u"上證綜指走勢\tF3"}, {4303, u"上證Ａ股走勢"}, {4304, u"上證Ｂ股走勢"},
    {4305, u"上證ＡＤＬ"}, {4306, u"上證多空指標"}, {4307, u"深證１００走勢"}, {4308, u"深證成份走勢\tF4"},
    {4309, u"深證綜指走勢"}, {4310, u"深證Ａ股走勢"}, {4311, u"深證Ｂ股走勢"}, {4312, u"深證ＡＤＬ"},
    {4313, u"深證多空指標"}, {4314, u"上證５０走勢"}, {4315, u"上證基金指數"}, {4316, u"上證新綜指數"},
    {4317, u"中小企業指數"}, {4318, u"上證紅利指數"}, {4319, u"滬深３００走勢"},
    {kEnd, nullptr},
    {kBegin, u"即時分析"},
    {4331, u"分時走勢"}, {4332, u"分時成交明細"}, {4333, u"分價表"}, {4334, u"逐筆成交明細"},
    {4335, u"詳細買賣盤"}, {4336, u"量比(多空)指標"}, {4337, u"買賣力道(漲跌率)"}, {4338, u"ETF基金分析"},
    {kEnd, nullptr},
    {4330, u"Ｋ線分析"},
    {kBegin, u"多股"},
    {33311, u"上證Ａ股"}, {33312, u"上證Ｂ股"}, {33313, u"深證Ａ股"}, {33314, u"深證Ｂ股"},
    {33315, u"上證債券"}, {33316, u"深證債券"}, {33317, u"滬深Ａ股"}, {33318, u"滬深Ｂ股"},
    {33319, u"自選股"},
    {kEnd, nullptr},
    {33235, u"多股同列\tCtrl+M"}, {33178, u"移動籌碼分布\tCtrl+U"}, {32980, u"主力大單\tCtrl+J"},
    {33563, u"ETF基金分析"}, {0, nullptr}, {33597, u"恒生指數"}, {33616, u"上證國債"},
    {kEnd, nullptr},

    {kBegin, u"資訊(&I)"},
    {605, u"財經資訊樹\tF7"}, {33173, u"信息地雷\tShift+F6"}, {32977, u"投資日記"}, {0, nullptr},
    {2311, u"F11"}, {33687, u"權息資料\tShift+F10"}, {32998, u"公告消息"}, {33310, u"外掛資訊"},
    {32970, u"-"}, {33308, u"服務資訊"}, {33639, u"財經視頻"}, {33191, u"機構評測"},
    {33192, u"Solvanta導航信息"}, {0, nullptr},
    {4400, u"資訊收藏夾"}, {4401, u"資訊設置"}, {4402, u"發布資訊"}, {4403, u"資訊檢索"},
    {4404, u"最近檢索設置"},
    {kEnd, nullptr},

    {kBegin, u"查看(&V)"},
    {245, u"輔助區\tCtrl+1"}, {246, u"功能樹\tCtrl+2"}, {59392, u"工具欄\tCtrl+3"}, {59393, u"狀態欄\tCtrl+4"},
    {4104, u"畫線工具\tAlt+F12"}, {33334, u"跑馬燈\tCtrl+5"}, {32921, u"網絡流量"}, {33562, u"監控剪貼板"},
    {0, nullptr},
    {kBegin, u"標記當前證券"}, {34039, u"標記管理"}, {kEnd, nullptr},
    {4000, u"全屏顯示\tCtrl+P"}, {0, nullptr},
    {32958, u"系統設置\tCtrl+D"}, {32929, u"交易設置"}, {9102, u"設置用戶板塊"}, {751, u"定制切換標簽"},
    {0, nullptr}, {32976, u"系統備忘錄"}, {33046, u"關閉所有窗口"},
    {kEnd, nullptr},

    {kBegin, u"幫助(&H)"},
    {57667, u"幫助說明書"}, {182, u"每日一帖"}, {32968, u"-"}, {32969, u"-"}, {9282, u"用戶論壇"},
    {0, nullptr}, {57664, u"關于本系統"},
    {kEnd, nullptr},
};

// Menu 181: context pop-ups; 0 is the quote grid's (its block pop-up, the
// fourth item, is filled when it opens), 3 the F10 text pane's (the source
// names follow its items), 6 the news text pane's, 7 the notification-area
// menu.
const MenuItem kContextMenu[] = {
    {kBegin, u"0"},
    {32792, u"打開"}, {0, nullptr},
    {kBegin, u"分類股票"},
    {32845, u"上證Ａ股"}, {32846, u"上證Ｂ股"}, {32847, u"深證Ａ股"}, {32848, u"深證Ｂ股"},
    {32849, u"上證債券"}, {32850, u"深證債券"}, {32851, u"滬深Ａ股"}, {32852, u"滬深Ｂ股"},
    {32853, u"滬深債券"}, {32854, u"滬深基金"}, {32855, u"所有商品"}, {32856, u"所有指數"},
    {32857, u"中小企業"},
    {32858, u"深滬權證"}, {32861, u"三板證券"}, {32862, u"特色品種"}, {0, nullptr},
    {32859, u"自選股"}, {32860, u"條件股"},
    {kEnd, nullptr},
    {kBegin, u"板塊股票"}, {kEnd, nullptr},
    {0, nullptr},
    {32796, u"加入到自選股\tAlt+Z"}, {32795, u"加入到板塊股\tCtrl+Z"}, {32797, u"從板塊中刪除\tAlt+D"},
    {32798, u"從當前板塊中刪除\tDel"}, {0, nullptr}, {559, u"所屬板塊\tCtrl+R"},
    {kEnd, nullptr},
    {kBegin, u"1"}, {kEnd, nullptr}, {kBegin, u"2"}, {kEnd, nullptr},
    {kBegin, u"3"}, {32959, u"全選"}, {32960, u"復制"}, {32961, u"加入系統備忘錄"}, {0, nullptr},
    {33687, u"權息資料\tShift+F10"}, {kEnd, nullptr},
    {kBegin, u"4"}, {kEnd, nullptr}, {kBegin, u"5"}, {kEnd, nullptr},
    {kBegin, u"6"}, {32959, u"全選"}, {32960, u"復制"}, {32961, u"加入系統備忘錄"}, {0, nullptr},
    {32963, u"全窗口顯示"}, {kEnd, nullptr},
    {kBegin, u"7"}, {33166, u"還原/最大化"}, {33065, u"最小化"}, {0, nullptr}, {57665, u"退出系統"}, {kEnd, nullptr},
};

// Encodes a UTF-16 literal in the byte form the menus store. FindPopup depends on titles having
// gone through this same conversion, because it compares bytes.
std::string Big5(const char16_t* text) { return plat::EncodeText(950, QString::fromUtf16(text)); }

// Walks the script once with a stack of open menus, where the innermost one receives the next
// item. For 系統 the depth goes from 1 to 2 at kBegin, 33042 and its neighbours land in the pop-up,
// and kEnd brings the depth back to 1. The marks must balance: one kEnd too many would pop the
// root menu and leave nothing for stack.back() to return.
template <size_t N>
void BuildMenu(CNewMenu& menu, const MenuItem (&items)[N])
{
    std::vector<CNewMenu*> stack{&menu};
    for (const MenuItem& item : items) {
        // Refers to the menu itself, not to the stack slot, so the push_back below may reallocate
        // the vector without harming it.
        CNewMenu& top = *stack.back();
        if (item.id == kBegin)
            stack.push_back(&top.AppendPopup(Big5(item.text).c_str()));
        else if (item.id == kEnd)
            stack.pop_back();
        else if (item.id == 0)
            top.AppendMenu(CNewMenu::MF_SEPARATOR);
        else
            top.AppendMenu(CNewMenu::MF_STRING, item.id, Big5(item.text).c_str());
    }
}

// Position of the sub-menu whose title is `title` (display text), -1 none.
int FindPopup(const CNewMenu& menu, const char16_t* title)
{
    // Looks at this menu's own items and not inside its sub-menus. A plain command with the same
    // text is passed over, and the first match wins. In a freshly built 功能 pop-up, 外部功能 is found
    // at 20.
    const std::string want = Big5(title);
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        if (menu.GetSubMenu(i) && menu.GetMenuString(i) == want)
            return i;
    // Callers test for this value before using the position, as the pop-up may have been deleted
    // by an earlier rewrite.
    return -1;
}

// Deletes each occurrence of the command, so a following insert cannot leave two. The position is
// looked up again after a deletion because later items have moved up by one.
void RemoveCommand(CNewMenu& menu, UINT id)
{
    for (int at = menu.FindCommand(id); at >= 0; at = menu.FindCommand(id))
        menu.DeleteMenu(at);
}

// Inserts before the item `before` (at the end when it is absent).
void InsertBefore(CNewMenu& menu, UINT before, UINT id, const std::string& display)
{
    // Repeated calls with the same `before` keep their call order: 935 and then 936 before 9280
    // gives 935, 936, 9280.
    menu.InsertMenu(menu.FindCommand(before), CNewMenu::MF_STRING, id, display.c_str());
}

// Deletes from the end, so the positions of the remaining items do not shift while the loop runs.
void EmptyMenu(CNewMenu& menu)
{
    while (menu.GetMenuItemCount() > 0)
        menu.DeleteMenu(menu.GetMenuItemCount() - 1);
}

} // namespace

// Registers a builder for each resource number, not a finished menu. A builder fills whatever
// CNewMenu it is given from the constant table, so menus made from one table start out the same
// and can be rewritten separately.
void RegisterFrameMenus()
{
    CNewMenu::RegisterMenuResource(kMainMenuResource, [](CNewMenu& m) { BuildMenu(m, kMainMenu); });
    CNewMenu::RegisterMenuResource(kContextMenuResource, [](CNewMenu& m) { BuildMenu(m, kContextMenu); });
    // The traditional style's menu carries the same pop-ups; the child
    // frames put their web-page pop-ups after them.
    CNewMenu::RegisterMenuResource(kSimpleMenuResource, [](CNewMenu& m) { BuildMenu(m, kMainMenu); });
    RegisterToolBarMenu();
}

// Returns a table with static storage, so the pointer stays valid for the whole run and the caller
// must not free it. `count` may be null when the length is not wanted.
const AcceleratorEntry* Accelerators(int* count)
{
    // Alt+1 to Alt+9 run up from 4061 to 4069 and Alt+0 follows as 4070, so the zero row breaks
    // the digit order. The key named after the tab in a menu text, such as Ctrl+S for 33042, is
    // separate data: moving a shortcut means changing both places.
    static const AcceleratorEntry kTable[] = {
        {Qt::ALT | Qt::Key_0, 4070}, {Qt::ALT | Qt::Key_1, 4061}, {Qt::ALT | Qt::Key_2, 4062},
        {Qt::ALT | Qt::Key_3, 4063}, {Qt::ALT | Qt::Key_4, 4064}, {Qt::ALT | Qt::Key_5, 4065},
        {Qt::ALT | Qt::Key_6, 4066}, {Qt::ALT | Qt::Key_7, 4067}, {Qt::ALT | Qt::Key_8, 4068},
        {Qt::ALT | Qt::Key_9, 4069}, {Qt::CTRL | Qt::Key_1, 245}, {Qt::CTRL | Qt::Key_2, 246},
        {Qt::CTRL | Qt::Key_3, 59392}, {Qt::CTRL | Qt::Key_4, 59393}, {Qt::CTRL | Qt::Key_5, 33334},
        {Qt::CTRL | Qt::Key_B, 33096}, {Qt::CTRL | Qt::Key_D, 32958}, {Qt::ALT | Qt::Key_D, 32797},
        {Qt::CTRL | Qt::Key_E, 33035}, {Qt::CTRL | Qt::Key_F, 33031}, {Qt::CTRL | Qt::Key_G, 571},
        {Qt::CTRL | Qt::Key_H, 33038}, {Qt::CTRL | Qt::Key_I, 33274}, {Qt::CTRL | Qt::Key_J, 32980},
        {Qt::CTRL | Qt::Key_K, 33036}, {Qt::CTRL | Qt::Key_L, 4021}, {Qt::CTRL | Qt::Key_M, 33235},
        {Qt::CTRL | Qt::Key_N, 33098}, {Qt::CTRL | Qt::Key_O, 33179}, {Qt::CTRL | Qt::Key_P, 4000},
        {Qt::CTRL | Qt::Key_Q, 33677}, {Qt::CTRL | Qt::Key_R, 559}, {Qt::CTRL | Qt::Key_S, 33042},
        {Qt::CTRL | Qt::Key_T, 33030}, {Qt::CTRL | Qt::Key_U, 33178}, {Qt::CTRL | Qt::Key_W, 922},
        {Qt::CTRL | Qt::Key_X, 4022}, {Qt::CTRL | Qt::Key_Y, 5350}, {Qt::ALT | Qt::Key_Z, 32796},
        {QKeyCombination(Qt::Key_F7), 605}, {Qt::ALT | Qt::Key_F7, 570}, {Qt::CTRL | Qt::Key_F3, 33040},
        {Qt::SHIFT | Qt::Key_F6, 33173}, {QKeyCombination(Qt::Key_F10), 622}, {Qt::CTRL | Qt::Key_F10, 31970},
        {Qt::SHIFT | Qt::Key_F10, 33687}, {QKeyCombination(Qt::Key_F11), 646}, {QKeyCombination(Qt::Key_F12), 33029},
        {Qt::ALT | Qt::Key_F12, 4104},
    };
    if (count)
        *count = static_cast<int>(sizeof kTable / sizeof kTable[0]);
    return kTable;
}

// Creates one QShortcut per table row as a child of `window`, which deletes them with itself. Call
// it once per window: Qt treats two enabled shortcuts with the same key as ambiguous and does not
// emit activated for either.
void InstallAccelerators(QWidget* window, HWND target)
{
    int n = 0;
    const AcceleratorEntry* table = Accelerators(&n);
    for (int i = 0; i < n; ++i) {
        auto* s = new QShortcut(QKeySequence(table[i].key), window);
        // The keys work while the window is active, whichever of its child widgets has the focus.
        s->setContext(Qt::WindowShortcut);
        const UINT command = table[i].command;
        // Target and command are captured by value because the lambda runs long after this loop
        // has ended. `target` must still be a valid window handle when a key is pressed.
        QObject::connect(s, &QShortcut::activated, window, [target, command] {
            SendMessage(target, WM_COMMAND, command, 0);
        });
    }
}

// Applies the steps that belong to this `index` and leaves the other pop-ups alone; step 1 goes by
// the last item instead of the index. Step 2 relies on a position in kMainMenu and step 5 checks
// one, so inserting a row near the top of 功能 or 報價 means updating the numbers here.
void RewriteFramePopup(CNewMenu& popup, int index, const ConnectConfig& cfg, const UserSettingsRecord& us,
                       const RewriteMenuContext& ctx)
{
    // 1. Related sites after a pop-up ending in 32797 or 32977.
    const int last = popup.GetMenuItemCount() - 1;
    // An empty pop-up gives last = -1; the id then becomes 0, which matches neither command below.
    const UINT lastId = last >= 0 ? popup.GetMenuItemID(last) : 0;
    // Once the sites have been added, the last item is their pop-up and no longer the command,
    // which keeps a second pass from adding them again.
    if ((lastId == 32797 || lastId == 32977) && !cfg.webPages.empty()) {
        popup.AppendMenu(CNewMenu::MF_SEPARATOR);
        CNewMenu& sites = popup.AppendPopup(ConvertText("个股关联网站"));
        // The limit of ten keeps the ids within 2301 to 2310, just below 2311, which step 6 uses
        // for the F11 page.
        for (size_t i = 0; i < cfg.webPages.size() && i < 10; ++i)
            sites.AppendMenu(CNewMenu::MF_STRING, 2301 + static_cast<UINT>(i), ConvertText(cfg.webPages[i].name.c_str()));
    }
    if (index == 1 && !ctx.simple) {
        // 2. The custom layouts after the fixed items.
        if (CNewMenu* layouts = popup.GetSubMenu(8)) {
            // Cuts the sub-menu back to its thirteen fixed rows, the last being a separator.
            // Without this the layouts would be appended once more at each opening.
            // kFixedLayoutItems must follow the row count in kMainMenu.
            while (layouts->GetMenuItemCount() > kFixedLayoutItems)
                layouts->DeleteMenu(layouts->GetMenuItemCount() - 1);
            // The list is loaded before it is read, and layout i gets command 660 + i, so the
            // third one is 662. The id carries the list position, so the items must stay in list
            // order.
            LoadCustomLayoutList();
            const std::vector<CustomLayoutEntry>& list = CustomLayoutList();
            for (size_t i = 0; i < list.size(); ++i)
                layouts->AppendMenu(CNewMenu::MF_STRING, 660 + static_cast<UINT>(i), ConvertText(list[i].name.c_str()));
        }
        // 3. No external functions are configured here: the pop-up goes.
        const int ext = FindPopup(popup, u"外部功能");
        if (ext >= 0)
            popup.DeleteMenu(ext);
    }
    // With neither a user host nor the 933 item configured, the rows from the table stay as they
    // are. Otherwise they are taken out first and only the fitting ones return, in front of 9280.
    if (index == 0 && (cfg.hasUserHost || cfg.hasVexlo)) {
        // 4. The user items.
        for (UINT id = 931; id <= 936; ++id)
            RemoveCommand(popup, id);
        // The account items need a user host; 933 further down depends on hasVexlo alone.
        if (cfg.hasUserHost) {
            // A guest can be offered registration but gets neither the password nor the delete
            // item.
            if (ctx.guest) {
                if (cfg.onlyWebUser || cfg.dialogRegister || ctx.serverRegisterOffer)
                    InsertBefore(popup, 9280, 931, ConvertText("注册用户"));
            } else if (cfg.dialogRegister && !ctx.serverRegisterOffer && us.LastLoginType != 2) {
                // Reached by a user who is not a guest, when registration runs through the dialog,
                // the server makes no offer of its own and the last login was not of type 2.
                InsertBefore(popup, 9280, 935, ConvertText("修改密码"));
                // Deletion is nested here, so it appears only together with the password item.
                if (cfg.canDelMySelf)
                    InsertBefore(popup, 9280, 936, ConvertText("删除用户"));
            }
        }
        if (cfg.hasVexlo)
            InsertBefore(popup, 9280, 933, ConvertText("QorVexlo"));
    }
    if (index == 2 && !ctx.simple) {
        // 5. The extended markets.
        const int at = FindPopup(popup, u"擴展行情");
        // The pop-up is missing if an earlier pass deleted it, and then the whole step is skipped.
        if (at >= 0) {
            // Command 9300 + i opens market i of the table, so the items
            // follow the table, not the configured list it was built from.
            if (!ctx.extMarketNames.empty()) {
                // The old items go first, so a shorter table leaves no stale market behind. At
                // most 64 are listed, giving the ids 9300 to 9363.
                CNewMenu* ext = popup.GetSubMenu(at);
                EmptyMenu(*ext);
                for (size_t i = 0; i < ctx.extMarketNames.size() && i < 64; ++i)
                    ext->AppendMenu(CNewMenu::MF_STRING, 9300 + static_cast<UINT>(i),
                                    ConvertText(ctx.extMarketNames[i].c_str()));
            } else if (popup.GetMenuItemID(6) == 33081) {
                // With no market names the empty pop-up is removed, but only while 33081 still
                // sits at position 6, where kMainMenu puts it when this pop-up is at 4.
                popup.DeleteMenu(at);
            }
        }
    }
    if (index == 4) {
        // 6. The information items.
        RemoveCommand(popup, 2311);
        // Removing and inserting again refreshes the text and puts the item back in its table
        // place before 权息资料. The key name is added after the conversion, behind a tab. An empty
        // name leaves the item out.
        if (!cfg.f11WebPage.name.empty())
            InsertBefore(popup, 33687, 2311, std::string(ConvertText(cfg.f11WebPage.name.c_str())) + "\tF11");
        RemoveCommand(popup, 32970);
        // The table holds only "-" as a placeholder text for this item, so it is shown just when a
        // configured text exists.
        if (!cfg.addZxStr.empty())
            InsertBefore(popup, 33308, 32970, ConvertText(cfg.addZxStr.c_str()));
        // This check and the two after it only take items away. A pop-up that has lost one of them
        // does not get it back from a later pass.
        if (cfg.videoFlag == 0)
            RemoveCommand(popup, 33639);
        if (ctx.navInfoCount == 0)
            RemoveCommand(popup, 33192);
        if (cfg.gpGrade == 0)
            RemoveCommand(popup, 33191);
    }
    if (index == 6) {
        // 7. The help items with their configured texts.
        RemoveCommand(popup, 32968);
        RemoveCommand(popup, 32969);
        // Both help items go before 9282, so the text from helpWebStr stands above the one from
        // emailStr when both are set.
        if (!cfg.helpWebStr.empty())
            InsertBefore(popup, 9282, 32968, ConvertText(cfg.helpWebStr.c_str()));
        if (!cfg.emailStr.empty())
            InsertBefore(popup, 9282, 32969, ConvertText(cfg.emailStr.c_str()));
    }
}

// Goes through the menu depth first, two spaces of indent per level, and calls itself for a
// sub-menu right after its title line. A disabled command at depth 1 comes out as two spaces, the
// id, the text and " (disabled)". The tab before a shortcut name is kept in the output.
std::string DumpMenu(const CNewMenu& menu, int depth)
{
    std::string out;
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const QString text = plat::DecodeText(950, menu.GetMenuString(i).c_str());
        if (menu.IsSeparator(i)) {
            out += indent + "-\n";
        } else if (CNewMenu* sub = menu.GetSubMenu(i)) {
            out += indent + "[" + text.toStdString() + "]\n";
            out += DumpMenu(*sub, depth + 1);
        } else {
            // Sixteen bytes are enough for the largest 32-bit id, which has ten digits, and the
            // closing zero.
            char id[16];
            std::snprintf(id, sizeof id, "%u", menu.GetMenuItemID(i));
            out += indent + id + " " + text.toStdString() + (menu.IsItemEnabled(i) ? "" : " (disabled)") + "\n";
        }
    }
    return out;
}
