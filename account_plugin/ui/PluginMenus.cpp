/*
 * Builds one of the plug-in's menus on demand from constant tables of command numbers and Chinese
 * captions. LoadPluginMenu picks the table and title by the menu number, makes an outer menu and
 * hangs a single titled pop-up in it, which Fill then loads row by row. Captions are kept as
 * UTF-16 and turned into Big5 by Display just before they reach the menu control. Nothing is kept
 * between calls.
 */
#include "account_plugin/ui/PluginMenus.h"

#include "shared/controls/NewMenu.h"

#include "platform/text/CodePage.h"

#include <string>

namespace moxavel {

namespace {

// An item: a command with its caption, 0 a separator; nullptr text ends.
struct MenuItem {
    unsigned id;
    const char16_t* text;
};

constexpr MenuItem kCurrencyItems[] = {
    {32789, u"人民幣"}, {32790, u"港    幣"}, {32791, u"美    元"}, {0, nullptr},
};

constexpr MenuItem kAssetChartItems[] = {
    {32805, u"疊加大盤分析"}, {32806, u"去除大盤分析"}, {0, u""}, {32807, u"前復權"},
    {32808, u"後復權"},       {32809, u"不復權"},       {0, nullptr},
};

constexpr MenuItem kDataItems[] = {
    {1084, u"高級數據工具"}, {32796, u"交易數據管理"}, {32799, u"增、刪 帳戶"},
    {32800, u"參數設置"},   {0, u""},               {32811, u"下載交易數據"}, {0, nullptr},
};

constexpr MenuItem kBrokerItems[] = {
    {32776, u"客戶信息表"}, {32777, u"一人多股表"}, {32778, u"一股多人表"},  {32779, u"持股排序表"},
    {32780, u"綜合排名表"}, {0, u""},               {32785, u"當前持倉明細"}, {32786, u"歷史流水明細"},
    {0, u""},               {32774, u"雙向成交量"}, {32793, u"客戶個股圖"},   {32782, u"盈虧曲線圖"},
    {32787, u"資金市值合一圖"}, {32784, u"收盤價線"}, {0, u""},             {1084, u"高級數據工具"},
    {32792, u"返回到上級"}, {0, nullptr},
};

constexpr MenuItem kAccountItems[] = {
    {32795, u"持倉餅圖"},   {32785, u"持倉表"},     {32786, u"流水表"},       {0, u""},
    {32774, u"股票分布圖"}, {32793, u"個股成本圖"}, {32782, u"盈虧曲線圖"},   {32787, u"資金市值合一圖"},
    {32783, u"雙向成交量"}, {32784, u"收盤價線"},   {0, u""},                 {32796, u"交易數據管理"},
    {32799, u"增、刪 帳戶"}, {32800, u"參數設置"},  {32811, u"下載交易數據"}, {1084, u"高級數據工具"},
    {0, u""},               {32792, u"返回到上級"}, {0, nullptr},
};

std::string Display(const char16_t* text)
{
    return plat::EncodeText(CP_BIG5, QString::fromUtf16(text));
}

void Fill(CNewMenu& popup, const MenuItem* items)
{
    // The end is told by the null text and not by the number, because separators carry 0 too:
    // their text must be empty rather than null, or the rest of the table would be dropped.
    for (const MenuItem* it = items; it->text; ++it) {
        if (it->id == 0)
            popup.AppendMenu(CNewMenu::MF_SEPARATOR);
        else
            popup.AppendMenu(CNewMenu::MF_STRING, it->id, Display(it->text).c_str());
    }
}

} // namespace

bool LoadPluginMenu(CNewMenu& menu, unsigned id)
{
    const MenuItem* items = nullptr;
    const char16_t* title = u"";
    switch (id) {
    case kBrokerContextMenu: items = kBrokerItems; title = u"理財"; break;
    case kAccountContextMenu: items = kAccountItems; title = u"理財"; break;
    case kCurrencyMenu: items = kCurrencyItems; title = u"幣種"; break;
    case kDataMenu: items = kDataItems; title = u"數據"; break;
    case kAssetChartMenu: items = kAssetChartItems; title = u"在資產K線圖中"; break;
    default: break;
    }
    // Created before the number is checked, so that an unknown number still leaves a menu, only
    // one without a pop-up.
    menu.CreatePopupMenu();
    if (!items)
        return false;
    Fill(menu.AppendPopup(Display(title).c_str()), items);
    return true;
}

} // namespace moxavel
