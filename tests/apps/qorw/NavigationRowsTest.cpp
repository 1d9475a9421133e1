// 所屬板塊 in the running terminal: the navigation groups of solv.cfg, the
// tables fetched from the quote server by the data update the first time
// the window reads them, a row of them chosen and shown in the quote grid.

#include "tests/apps/qorw/QorWStart.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/blocks/BlockSetDialogs.h"
#include "terminal/lists/GridView.h"
#include "terminal/lists/HqGridUnit.h"
#include "terminal/link/download/DataUpdate.h"

#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

#include <QDir>
#include <QTreeWidget>

namespace {

using NavigationRows = qorwstart::QorWStart;

TEST_F(NavigationRows, TheBlocksOfASecurityFetchTheTablesOnceAndOpenARow)
{
    // As scripts/run lays the folder out and serves the package.
    market->files["solv.zip"] = market->NavigationPackage();
    program.write("V0002/solv.cfg", "[GROUP]\r\nNum=1\r\nName01=Nav\r\n[Group01]\r\nNum=2\r\nName01=Tech\r\n"
                                    "Name02=Consumer\r\n");
    ASSERT_TRUE(Start("Solv=1\r\n"));
    ASSERT_NE(AppGlobals().navInfoList, nullptr);
    ASSERT_EQ(AppGlobals().navInfoList->size(), 1u);
    EXPECT_EQ(NavigationUpdatedFlag(), 0);

    // The first five securities of Shenzhen stand in both sections.
    CStockDataStore* store = app.Store();
    ASSERT_NE(store, nullptr);
    const std::string firstLine = std::string(market->table(0)[0].code, 6);
    const StockRecord* r = store->FindStockAnyMarket(firstLine.c_str());
    ASSERT_NE(r, nullptr);
    const int number = store->GetNumberByCodeInMarket(firstLine.c_str(), 0);
    ASSERT_GE(number, 0);
    const size_t infoAsked = Requests(709);
    SendMessage(frame->GetSafeHwnd(), 6040, static_cast<WPARAM>(number), 0);
    auto* owner = dynamic_cast<CStockOwnerBlocksDlg*>(frame->ModelessSlot(kSlotBlocksOf));
    ASSERT_NE(owner, nullptr);
    // The update ran modally and fetched the package: the tables are current.
    EXPECT_EQ(NavigationUpdatedFlag(), 1);
    EXPECT_TRUE(program.exists("V0002/hq_cache/solv01.dat"));
    ASSERT_EQ(owner->navigationHits.size(), 2u);
    EXPECT_EQ(owner->navigationHits[0].sectionIndex, 0);
    EXPECT_EQ(owner->navigationHits[0].row, 1);
    EXPECT_EQ(owner->navigationHits[1].sectionIndex, 1);
    EXPECT_EQ(owner->navigationHits[1].row, 21);
    ASSERT_EQ(owner->NavigationList()->topLevelItemCount(), 2);
    EXPECT_EQ(owner->NavigationList()->topLevelItem(1)->text(0), u"Consumer"_qs);
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    EXPECT_TRUE(owner->grab().save(root.filePath(u"gallery/blocks_of_a_security_navigation.png"_qs), "PNG"));

    // Once current, showing a security again asks the server nothing more.
    const size_t asked = Requests(709);
    EXPECT_EQ(asked, infoAsked + 1);
    SendMessage(frame->GetSafeHwnd(), 6040, static_cast<WPARAM>(number), 0);
    EXPECT_EQ(Requests(709), asked);
    EXPECT_EQ(owner->navigationHits.size(), 2u);

    // A double click on the second row shows that table in the grid, the row current.
    QTreeWidget* list = owner->NavigationList();
    emit list->itemDoubleClicked(list->topLevelItem(1), 0);
    QApplication::processEvents();
    auto* grid = dynamic_cast<CGridView*>(GetViewByKind("Grid"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->grid(), nullptr);
    CHqGridUnit& unit = *grid->grid();
    EXPECT_EQ(unit.listKind, 100);
    EXPECT_EQ(unit.block, 1);
    EXPECT_EQ(unit.nav.currentRow, 20);
    EXPECT_EQ(unit.rows[unit.nav.currentRow], number);
}

} // namespace
