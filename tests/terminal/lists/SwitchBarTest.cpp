/*
 * Checks the layout, scrolling, selection, hovering and menus of the switch bar. Most tests build
 * a bar without a parent, give it a size and then read the item rectangles or drive it with
 * coordinates, so the expected numbers depend on the 17 pixel height and the style. Menus are
 * checked first as plans, which hold position, commands, checks and column breaks, and then once
 * as a real popup whose choice must arrive at an owner window. The list names come from a stub
 * catalog, and one test saves pictures for viewing.
 */
#include "terminal/lists/SwitchBar.h"
#include "tests/support/TestListCatalog.h"
#include "terminal/market/MarketCache.h"

#include "platform/wnd/Wnd.h"
#include "shared/TextConvert.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

int Width(const RECT& r) { return r.right - r.left; }

// Bars of 17 pixels (half = 8) with captions of known widths.
std::unique_ptr<CSwitchBar> Bar(int style, int items, int width, int height = 17)
{
    auto bar = std::make_unique<CSwitchBar>(nullptr, nullptr);
    bar->style = style;
    for (int i = 0; i < items; ++i) {
        const std::string caption = "Tab" + std::to_string(i);
        // Item 1 gets an empty tip on purpose: the hover test needs one tab that has none.
        bar->InsertItemWithTip(i, caption.c_str(), i == 1 ? "" : caption.c_str(), 273, 100 + i, 0, 0, 0);
    }
    bar->SetWindowPos(0, 0, width, height);
    return bar;
}

} // namespace

TEST(SwitchBar, StyleZeroTabsOverlapByHalf)
{
    auto bar = Bar(0, 3, 600);
    const int half = 17 / 2;
    EXPECT_FALSE(bar->Overflow());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Width(bar->Item(i).hitRect), Width(bar->Item(i).textRect) + 2 * half) << i;
    // Tab i is caption + 3 x half - 2 wide; the next starts half before it ends.
    const SwitchBarItem& a = bar->Item(0);
    // With half = 8 a tab is caption + 22 wide and its text rectangle caption + 6. The difference
    // is the 16 pixels the loop above checks.
    const SwitchBarItem& b = bar->Item(1);
    const int caption = Width(a.hitRect) - (3 * half - 2);
    EXPECT_GT(caption, 0);
    EXPECT_EQ(Width(a.textRect), caption + half - 2);
    EXPECT_EQ(b.hitRect.left, a.hitRect.right - half);
    EXPECT_EQ(bar->CalcLayout(), bar->Item(2).hitRect.right);
}

TEST(SwitchBar, OverflowShowsScrollButtons)
{
    auto wide = Bar(0, 8, 1000);
    // In style 0 the layout returns the right edge of the last tab, so this is the smallest width
    // the test can work from: 40 pixels less must overflow.
    const int needed = wide->CalcLayout();
    const int firstLeft = wide->Item(0).hitRect.left;

    auto bar = Bar(0, 8, needed - 40);
    EXPECT_TRUE(bar->Overflow());
    EXPECT_EQ(bar->Item(0).hitRect.left, firstLeft + CSwitchBar::kScrollButtons);

    // The right button scrolls until the last tab lies inside the bar.
    int steps = 0;
    // Ends at the first click that no longer moves the first visible tab; the limit of 20 keeps a
    // bar that never stops from hanging the test.
    while (steps < 20) {
        const int before = bar->FirstVisible();
        // With the scroll buttons shown, x = 20 falls on the right one and x = 5 on the left one.
        bar->ClickAt(20, 5);
        if (bar->FirstVisible() == before)
            break;
        ++steps;
    }
    EXPECT_GT(steps, 0);
    EXPECT_LT(bar->Item(7).hitRect.right, needed - 40);
    EXPECT_EQ(bar->GetCurSel(), 0); // the buttons never reach the items
    bar->ClickAt(5, 5);
    EXPECT_EQ(bar->FirstVisible(), steps - 1);

    // Widening until the tabs fit removes the buttons.
    bar->SetWindowPos(0, 0, needed + 10, 17);
    EXPECT_FALSE(bar->Overflow());
    // The scroll position must go back to 0 with the buttons, or the first tabs would stay hidden
    // in a bar that has room for them.
    EXPECT_EQ(bar->FirstVisible(), 0);
    EXPECT_EQ(bar->Item(0).hitRect.left, firstLeft);
}

TEST(SwitchBar, ButtonStyles)
{
    // Style 1 starts at pixel 1 and stretches the last item to the bar's edge, so the layout
    // returns the bar width and not the sum of the captions.
    auto left = Bar(1, 3, 300);
    EXPECT_EQ(left->Item(0).hitRect.left, 1);
    EXPECT_EQ(left->Item(2).hitRect.right, 300);
    EXPECT_EQ(left->CalcLayout(), 300);
    // 301 does not divide by 3: the first item is 100 wide and the last still ends at 301, so no
    // gap is left at the right.
    auto equal = Bar(2, 3, 301);
    EXPECT_EQ(Width(equal->Item(0).hitRect), 100);
    EXPECT_EQ(equal->Item(2).hitRect.right, 301);
    EXPECT_EQ(equal->Item(1).textRect.top, 1);
}

TEST(SwitchBar, SelectionHoverAndClicks)
{
    auto bar = Bar(0, 3, 600);
    // An index past the end selects the last item, so 7 becomes 2 with three tabs; a negative
    // index leaves that selection as it is.
    bar->SetCurSel(7);
    EXPECT_EQ(bar->GetCurSel(), 2);
    bar->SetCurSel(-1);
    EXPECT_EQ(bar->GetCurSel(), 2);

    // Hovering the tab without a tip changes nothing.
    const RECT& second = bar->Item(1).hitRect;
    bar->HoverAt((second.left + second.right) / 2, 8);
    EXPECT_EQ(bar->Hovered(), -1);
    EXPECT_EQ(bar->CurrentTip(), "");
    const RECT& first = bar->Item(0).hitRect;
    bar->HoverAt((first.left + first.right) / 2, 8);
    EXPECT_EQ(bar->Hovered(), 0);
    EXPECT_EQ(bar->CurrentTip(), "Tab0");
    bar->LeaveBar();
    EXPECT_EQ(bar->Hovered(), -1);

    bar->ClickAt((first.left + first.right) / 2, 8);
    EXPECT_EQ(bar->GetCurSel(), 0);

    // A one-item bar acts wherever the click falls.
    auto one = std::make_unique<CSwitchBar>(nullptr, nullptr);
    one->InsertItem(0, "Only", 0, 0, -3, 1, 0);
    one->SetWindowPos(0, 0, 300, 17);
    int menus = 0;
    // The hook is called with each planned menu, so counting its calls shows that a second click
    // on the same item opens the menu again.
    one->menuHook = [&](const SwitchBarMenuPlan&) { ++menus; };
    one->ClickAt(290, 8);
    one->ClickAt(290, 8);
    EXPECT_EQ(menus, 2);
    // Nothing outside the bar.
    one->ClickAt(290, 40);
    EXPECT_EQ(menus, 2);
}

TEST(SwitchBar, MenuPlans)
{
    qortest::TestListCatalog lists;
    // The number of names depends on the selector, so each kind of menu below can be told apart by
    // its size; index 5 is reported as the checked one.
    lists.names = [](int selector, int* checked) {
        std::vector<std::string> names;
        const int n = selector == -3 ? 2 : selector == -4 ? 3 : 40;
        for (int i = 0; i < n; ++i)
            names.push_back("B" + std::to_string(i));
        if (checked)
            *checked = 5;
        return names;
    };
    CSwitchBar bar(nullptr, nullptr);
    SwitchBarItem item;
    item.hasMenu = 1;
    item.hitRect = RECT{100, 50, 160, 67};

    item.lParam = -3;
    SwitchBarMenuPlan user = bar.PlanMenu(item);
    ASSERT_EQ(user.entries.size(), 2u);
    // A menu of two entries opens 46 pixels above the item's top, 50 - 46 = 4, while the list of
    // 40 below opens at the top itself.
    EXPECT_EQ(user.at, QPoint(100, 50 - 46));
    EXPECT_EQ(user.entries[1].command, 33897u);

    item.lParam = -1;
    SwitchBarMenuPlan blocks = bar.PlanMenu(item);
    EXPECT_EQ(blocks.at, QPoint(100, 50));
    EXPECT_EQ(blocks.entries[0].command, 33796u);
    // Forty entries in columns of 18 give 18, 18 and 4, so the breaks come before entries 18 and
    // 36.
    for (size_t i = 0; i < blocks.entries.size(); ++i)
        EXPECT_EQ(blocks.entries[i].columnBreak, i == 18 || i == 36) << i;

    // Extended group 0 lists its markets up to the first 0, leaves out one
    // the market table lacks, and commands each by its place in the table;
    // with two entries the menu rises 46 pixels.
    ExtMarketTable& table = ExtMarkets();
    // The market table is global, so it is copied here and put back below for the tests that
    // follow.
    const ExtMarketTable saved = table;
    table = ExtMarketTable{};
    table.count = 3;
    for (int i = 0; i < 3; ++i) {
        table.records[i].marketId = static_cast<uint8_t>(31 + i);
        std::snprintf(table.records[i].name, sizeof table.records[i].name, "M%d", 31 + i);
    }
    // The server's names are GBK; the menu shows them converted.
    std::strcpy(table.records[2].name, "独立扩展");
    table.groupCount = 1;
    // Id 33 is at place 2 and gives command 9302, 99 is in no record and is skipped, 31 is at
    // place 0 and gives 9300. The 0 then ends the list, so 32 is not reached although the count is
    // 5.
    const uint8_t ids[] = {33, 99, 31, 0, 32};
    table.groups[0].count = 5;
    std::copy(std::begin(ids), std::end(ids), table.groups[0].marketIds);
    item.lParam = -4;
    SwitchBarMenuPlan ext = bar.PlanMenu(item);
    ASSERT_EQ(ext.entries.size(), 2u);
    EXPECT_EQ(ext.entries[0].text, std::string(ConvertText("独立扩展")));
    EXPECT_EQ(ext.entries[1].text, "M31");
    EXPECT_EQ(ext.entries[0].command, 9302u);
    EXPECT_EQ(ext.entries[1].command, 9300u);
    EXPECT_FALSE(ext.entries[1].columnBreak);
    EXPECT_EQ(ext.at, QPoint(100, 50 - 46));
    item.lParam = -5; // no such group: no menu
    // -4 stands for group 0, so -5 asks for group 1 while the table holds one group.
    EXPECT_TRUE(bar.PlanMenu(item).entries.empty());
    table = saved;

    item.lParam = -102;
    EXPECT_EQ(bar.PlanMenu(item).entries[1].command, 12000u + 36 + 1);

    item.lParam = -203;
    SwitchBarMenuPlan groups = bar.PlanMenu(item);
    // This menu drops from the item's bottom edge, 67, and takes its check mark from the index the
    // catalog reports.
    EXPECT_EQ(groups.at, QPoint(100, 67));
    EXPECT_EQ(groups.entries[0].command, 7101u);
    EXPECT_TRUE(groups.entries[5].checked);
    EXPECT_FALSE(groups.entries[4].checked);

    // A positive lParam names a resource menu instead of a list, so the plan carries its number.
    item.lParam = 2;
    item.wParam = 181;
    SwitchBarMenuPlan resource = bar.PlanMenu(item);
    EXPECT_EQ(resource.resourceMenu, 2);
    EXPECT_FALSE(resource.rightButton);
}

TEST(SwitchBar, GalleryOfStyles)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    // An unset or empty variable falls back to the temporary folder, so the pictures can be
    // written without a build setup.
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    ASSERT_TRUE(root.mkpath(u"gallery"_s));
    for (int style = 0; style < 4; ++style) {
        auto bar = std::make_unique<CSwitchBar>(nullptr, nullptr);
        bar->style = style;
        bar->SetColors(0x000000, 0x000080, 0x808080, 0x808080, 0x000000, 0xFFFFFF, 0xC0C0C0, 0x00FFFF, 0x000080, 15,
                       "Arial");
        const char* names[] = {"分类", "Ａ股", "Ｂ股", "权证", "债券", "基金"};
        for (int i = 0; i < 6; ++i)
            bar->InsertItemWithTip(i, ConvertText(names[i]), "tip", 273, 32851 + i, 0, i == 0, 0);
        bar->SetItemColor(5, RGB(255, 0, 0));
        bar->SetCurSel(2);
        bar->resize(style == 3 ? 260 : 360, style == 3 ? 18 : 17);
        // The size just set on the widget is handed on to the bar's layout, so both agree when the
        // face is drawn.
        bar->SetWindowPos(0, 0, bar->width(), bar->height());
        const QImage face = bar->RenderFace();
        EXPECT_FALSE(face.isNull());
        ASSERT_TRUE(face.save(root.filePath(u"gallery/switch_bar_style%1.png"_s.arg(style)), "PNG"));
    }
}

namespace {

// The window the bar's menus send their commands to.
class MenuOwner : public plat::Wnd {
public:
    // Notes the command, which is the low word of wParam, and still passes the message on to the
    // base class.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            commands.push_back(static_cast<UINT>(LOWORD(wParam)));
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    std::vector<UINT> commands;
};

} // namespace

// The long list menus as they open: columns of 18 with a bar between, the
// selected group checked, the chosen entry sent to the owner.
TEST(SwitchBar, LongListMenusOpenInColumnsWithTheSelectedGroupChecked)
{
    qortest::TestListCatalog lists;
    lists.names = [](int, int* checked) {
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i)
            names.push_back(std::string(ConvertText("板块")) + std::to_string(i));
        if (checked)
            *checked = 5;
        return names;
    };
    MenuOwner owner;
    auto bar = std::make_unique<CSwitchBar>(nullptr, nullptr);
    bar->SetOwner(owner.GetSafeHwnd());
    bar->InsertItem(0, "Groups", 0, 0, -203, 1, 0);
    bar->SetWindowPos(0, 0, 300, 17);
    bar->show();
    std::vector<int> columnStarts;
    QString checkedText, plainText;
    bool bars = false;
    // Queued before the click, because ClickAt may not return until the menu closes; the check
    // then runs while the popup is active.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QWidget* panel = menu->findChild<QWidget*>(u"qorMenuColumns"_s);
        if (!panel) {
            // Closing the menu on this path lets the test go on and fail at the checks below
            // instead of waiting for a choice.
            menu->close();
            return;
        }
        const QList<QPushButton*> items = panel->findChildren<QPushButton*>();
        // The buttons of one column share an x, so the number of different x values is the number
        // of columns: 3 for 40 entries.
        for (QPushButton* b : items)
            if (std::find(columnStarts.begin(), columnStarts.end(), b->x()) == columnStarts.end())
                columnStarts.push_back(b->x());
        if (items.size() == 40) {
            checkedText = items[5]->text();
            plainText = items[4]->text();
        }
        bars = panel->findChildren<QFrame*>().size() >= 2;
        const char* build = std::getenv("QOR_BUILD_DIR");
        const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
        // The picture has to be taken before the click below, which ends the menu.
        if (root.mkpath(u"gallery"_s))
            menu->grab().save(root.filePath(u"gallery/switch_bar_columns.png"_s), "PNG");
        if (items.size() == 40)
            items[20]->click();
        else
            menu->close();
    });
    bar->ClickAt(20, 8);
    QApplication::processEvents();
    EXPECT_EQ(columnStarts.size(), 3u);
    EXPECT_TRUE(bars);
    EXPECT_TRUE(checkedText.startsWith(u"\u221a"_s)) << checkedText.toStdString();
    EXPECT_FALSE(plainText.startsWith(u"\u221a"_s));
    // Entry 20 counts from command 7101, so the owner must get 7121, and get it once.
    EXPECT_EQ(owner.commands, std::vector<UINT>{7101 + 20});
}
