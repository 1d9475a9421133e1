// The big menu's page with its block chooser offscreen: the tile layout
// from the window size, paging and keys, the chooser's two modes, the way
// back with Escape and the right button, and pictures of both pages.

#include "terminal/shell/bigmenu/BlockChooser.h"

#include "platform/hotkey/HotKey.h"
#include "tests/support/TempFolder.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockKind.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/Dispatch.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// A stand-in quote grid that records what it is sent.
class RecordingGrid : public QWidget, public plat::Wnd, public CTerminalView {
public:
    RecordingGrid() { ViewRegistry().AddView("Grid", this); }
    ~RecordingGrid() override { ViewRegistry().RemoveView(this); }
    ViewClass GetViewClass() const override { return ViewClass::Grid; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    void ActivateFrame(int) override {}
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({message, static_cast<int>(wParam)});
        (void)lParam;
        return 0;
    }
    std::vector<std::pair<UINT, int>> received;
};

class BigMenuChooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        BindBigMenuChooser();
        BigMenuHistoryState() = BigMenuHistory{};
        UserBlockList().clear();
        SpecialBlocks().count = 0;
        ConceptBlocks().count = 0;
    }
    void TearDown() override
    {
        CBigMenuView::ChooserFactory() = nullptr;
        CBigMenuView::ActionHandler() = nullptr;
        UserBlockList().clear();
        SpecialBlocks().count = 0;
        ConceptBlocks().count = 0;
    }
    static void Fill(int users, int specials, int concepts)
    {
        for (int k = 0; k < users; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "Block%02d", k);
            UserBlockList().push_back({name, name, 0});
        }
        SpecialBlocks().count = specials;
        for (int s = 0; s < specials; ++s)
            std::snprintf(SpecialBlocks().entries[s].name, sizeof SpecialBlocks().entries[s].name, "SP%d", s % 100000);
        ConceptBlocks().count = concepts;
    }
    static void Key(QWidget& w, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
    }
    static void Press(QWidget& w, QPoint at, Qt::MouseButton button, QEvent::Type type = QEvent::MouseButtonPress)
    {
        QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }
    static void Shoot(QWidget& w, const char* name)
    {
        const QDir root(QString::fromStdString(qortest::BuildDir().string()));
        ASSERT_TRUE(root.mkpath(u"gallery"_qs));
        QApplication::processEvents();
        const QImage image = w.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(root.filePath(u"gallery/bigmenu_"_qs + QString::fromLatin1(name) + u".png"_qs), "PNG"));
    }
    // Opens the chooser through the quote menu's "板块股" item (menu 0 item
    // 1, menu 2 item 5).
    static void OpenChooser(CBigMenuView& view)
    {
        view.Popup().SetCurSel(1);
        view.Popup().ProcessMsg(256, VK_RETURN, 0);
        ASSERT_EQ(view.Popup().Menu(), 2);
        view.Popup().SetCurSel(5);
        view.Popup().ProcessMsg(256, VK_RETURN, 0);
    }
};

TEST_F(BigMenuChooser, LayoutFollowsTheWindowAndPagesThroughManyBlocks)
{
    Fill(100, 10, 60);
    CBigMenuView view;
    view.resize(800, 600);
    view.show();
    OpenChooser(view);
    ASSERT_EQ(view.CurrentKind(), 1);
    auto* chooser = static_cast<CBlockChooser*>(view.Chooser());
    EXPECT_EQ(chooser->Mode(), 0);
    ASSERT_EQ(chooser->ItemCount(), 100 + 32 + 52 + 10 + 60);
    // 804 / 154 columns, 540 / 34 rows, four pages of 75.
    EXPECT_EQ(chooser->Columns(), 5);
    EXPECT_EQ(chooser->Rows(), 15);
    EXPECT_EQ(chooser->Pages(), 4);
    EXPECT_TRUE(chooser->ScrollBarShown());
    EXPECT_EQ(chooser->Gap(), 40);
    EXPECT_EQ(chooser->ScrollBar()->maximum(), 3);
    EXPECT_EQ(chooser->TileRect(1).topLeft(), QPoint(20 + 150, 60));
    EXPECT_EQ(chooser->TileRect(5).topLeft(), QPoint(20, 94));
    // Colours by group: user blocks, regions, industries, the rest.
    EXPECT_EQ(chooser->TileSlot(99), 7);
    EXPECT_EQ(chooser->TileSlot(100), 5);
    EXPECT_EQ(chooser->TileSlot(132), 14);
    EXPECT_EQ(chooser->TileSlot(184), 15);
    EXPECT_EQ(chooser->TileSlot(253), 15);
    EXPECT_EQ(chooser->CategoryOf(184), 300);
    EXPECT_EQ(chooser->CategoryOf(194), 400);
    Shoot(view, "chooser");

    struct Step {
        int key;
        int sel;
        int page;
    } const steps[] = {
        {Qt::Key_Left, 4, 0},      // from a row's first tile to its last
        {Qt::Key_Right, 0, 0},     // and back round
        {Qt::Key_Up, 0, 0},        // the top of the first page stays
        {Qt::Key_PageDown, 75, 1}, // one page on
        {Qt::Key_Up, 0, 0},        // the top row goes one page back
        {Qt::Key_PageDown, 75, 1},
        {Qt::Key_PageDown, 150, 2},
        {Qt::Key_PageDown, 225, 3},
        {Qt::Key_PageDown, 225, 3}, // nothing after the last page
        {Qt::Key_Down, 230, 3},
        {Qt::Key_Right, 231, 3},
        {Qt::Key_PageUp, 156, 2},
    };
    for (const Step& s : steps) {
        Key(view, s.key);
        EXPECT_EQ(chooser->Selected(), s.sel) << s.key;
        EXPECT_EQ(chooser->Page(), s.page) << s.key;
    }
    // The last page's last row: Down stops at the last item, Right wraps.
    Key(view, Qt::Key_PageDown);
    for (int i = 0; i < 6; ++i)
        Key(view, Qt::Key_Down);
    EXPECT_EQ(chooser->Selected(), 253);
    Key(view, Qt::Key_Right);
    EXPECT_EQ(chooser->Selected(), 250);
    // The scroll bar turns pages too.
    chooser->ScrollBar()->setValue(1);
    EXPECT_EQ(chooser->Page(), 1);
    EXPECT_EQ(chooser->Selected(), 75);

    // Narrower than 150 pixels: one column; few items on one page hide the bar.
    view.resize(149, 600);
    QApplication::processEvents();
    EXPECT_EQ(chooser->Columns(), 1);
    EXPECT_EQ(chooser->Gap(), 44);
}

TEST_F(BigMenuChooser, TheTenthRegionOpensCategory109InTheGrid)
{
    RecordingGrid grid;
    CBigMenuView view;
    view.resize(1000, 700);
    view.show();
    OpenChooser(view);
    auto* chooser = static_cast<CBlockChooser*>(view.Chooser());
    ASSERT_EQ(chooser->Pages(), 1);
    EXPECT_FALSE(chooser->ScrollBarShown());
    Shoot(view, "chooser_regions");
    const QPoint tile = chooser->TileRect(9).center();
    // The first click selects, the second chooses.
    Press(view, tile, Qt::LeftButton);
    EXPECT_EQ(chooser->Selected(), 9);
    EXPECT_TRUE(grid.received.empty());
    Press(view, tile, Qt::LeftButton);
    ASSERT_EQ(grid.received.size(), 1u);
    EXPECT_EQ(grid.received[0], std::make_pair(UINT(9001), 109));
    EXPECT_EQ(DispatchShared().gridReloadOnActivate, 1);

    // Mode 1 (from the multi-chart menu) hands the category to function (2, 900).
    std::vector<std::pair<int, int>> actions;
    CBigMenuView::ActionHandler() = [&](int kind, int number) { actions.push_back({kind, number}); };
    view.Chooser()->SetMode(1);
    Press(view, chooser->TileRect(2).center(), Qt::LeftButton, QEvent::MouseButtonDblClick);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], std::make_pair(6038, (1 << 16) | 102));
}

TEST_F(BigMenuChooser, EscapeAndTheRightButtonWalkBackThroughTheHistory)
{
    CBigMenuView view;
    view.resize(800, 600);
    view.show();
    // Escape on the top menu with nothing behind it does nothing.
    Key(view, Qt::Key_Escape);
    EXPECT_EQ(view.Popup().Menu(), 0);
    // Three pages deep: top, the ranking menu (item 5), its category menu
    // (item 2), and back with three Escapes, each to its highlighted item.
    view.Popup().SetCurSel(5);
    view.Popup().ProcessMsg(256, VK_RETURN, 0);
    ASSERT_EQ(view.Popup().Menu(), 6);
    EXPECT_EQ(view.Popup().CurSel(), 0);
    view.Popup().SetCurSel(2);
    view.Popup().ProcessMsg(256, VK_RETURN, 0);
    ASSERT_EQ(view.Popup().Menu(), 13);
    EXPECT_EQ(view.menu13Context, 3 + 201);
    Key(view, Qt::Key_Escape);
    EXPECT_EQ(view.Popup().Menu(), 6);
    EXPECT_EQ(view.Popup().CurSel(), 2);
    Key(view, Qt::Key_Escape);
    EXPECT_EQ(view.Popup().Menu(), 0);
    EXPECT_EQ(view.Popup().CurSel(), 5);
    Key(view, Qt::Key_Escape);
    EXPECT_EQ(view.Popup().Menu(), 0);
    Shoot(view, "menu");
    // From the chooser the right button returns to the menu that opened it.
    OpenChooser(view);
    ASSERT_EQ(view.CurrentKind(), 1);
    Press(view, QPoint(400, 300), Qt::RightButton);
    EXPECT_EQ(view.CurrentKind(), 0);
    EXPECT_EQ(view.Popup().Menu(), 2);
    EXPECT_EQ(view.Popup().CurSel(), 5);
    Press(view, QPoint(400, 300), Qt::RightButton);
    EXPECT_EQ(view.Popup().Menu(), 0);
    EXPECT_EQ(view.Popup().CurSel(), 1);
}

TEST(BigMenuItemCodes, RankingCategoriesGoToTheGridWithTheContext)
{
    RecordingGrid grid;
    RunBigMenuItemCode(nullptr, 1903, 205);
    ASSERT_EQ(grid.received.size(), 1u);
    EXPECT_EQ(grid.received[0], std::make_pair(UINT(2260), 205));
    // Codes outside the table do nothing.
    RunBigMenuItemCode(nullptr, 9999, 0);
    EXPECT_EQ(grid.received.size(), 1u);
}

} // namespace
