// The block choosers as the terminal hands them to the selection plan
// window and the warning lists: the dialogs open modal, and what they
// return reaches the caller as a block number or a range of references.

#include "tests/terminal/blocks/BlocksTestSupport.h"

#include "apps/qorw/BlockChoosers.h"
#include "terminal/blocks/BlockChooserDialogs.h"
#include "terminal/formula/plans/SelectPlanDlg.h"
#include "terminal/blocks/SelectBlockDlg.h"

#include <QApplication>
#include <QTimer>

#include <functional>

namespace {

using blockstest::BlocksFixture;

class ChoosersTest : public BlocksFixture {
protected:
    void SetUp() override
    {
        BlocksFixture::SetUp();
        BindBlockChoosers();
    }
    void TearDown() override
    {
        UnbindBlockChoosers();
        BlocksFixture::TearDown();
    }
    // Runs `call` with the modal dialog it opens handled by `step`.
    template <typename Dlg> void WithDialog(std::function<void(Dlg&)> step)
    {
        QTimer::singleShot(50, [step] {
            if (auto* d = dynamic_cast<Dlg*>(QApplication::activeModalWidget()))
                step(*d);
        });
    }
};

TEST_F(ChoosersTest, BlockChoosersGiveTheChosenBlockAndNothingOnCancel)
{
    ASSERT_TRUE(BlockChooserDialogs::Get());
    struct Case {
        int position; // in the chooser's list: favourites, condition results, user blocks
        int block;
    };
    for (const Case c : {Case{0, -2}, Case{1, -1}, Case{2, 0}}) {
        WithDialog<CSelectBlockDlg>([c](CSelectBlockDlg& d) {
            d.SelectPosition(c.position);
            d.OnOK();
        });
        int block = -99;
        EXPECT_TRUE(BlockChooserDialogs::Get()->ChooseBlock(nullptr, &block)) << c.position;
        EXPECT_EQ(block, c.block);
    }
    WithDialog<CSelectBlockDlg>([](CSelectBlockDlg& d) { d.OnCancel(); });
    int block = -99;
    EXPECT_FALSE(BlockChooserDialogs::Get()->ChooseBlock(nullptr, &block));
    EXPECT_EQ(block, -99);
    UnbindBlockChoosers();
    EXPECT_FALSE(BlockChooserDialogs::Get());
}

TEST_F(ChoosersTest, RangeChooserStartsFromTheRangeAndReturnsTheTickedReferences)
{
    ASSERT_TRUE(BlockChooserDialogs::Get());
    std::vector<PlanRangeRef> range(1);
    range[0].kind = kRefRegion;
    range[0].number = 2;
    bool preselected = false;
    WithDialog<CSelectCategoryDlg>([&](CSelectCategoryDlg& d) {
        preselected = d.Ticked(17 + 2); // the regions follow the 17 market classes
        d.Toggle(17 + 2);
        d.Toggle(5);
        d.OnOK();
    });
    ASSERT_TRUE(ChooseSelectionRange(nullptr, &range, 100));
    EXPECT_TRUE(preselected);
    ASSERT_EQ(range.size(), 1u);
    EXPECT_EQ(range[0].kind, kRefMarketClass);
    EXPECT_EQ(range[0].number, 5);

    // Cancel leaves the range as it was.
    WithDialog<CSelectCategoryDlg>([](CSelectCategoryDlg& d) { d.OnCancel(); });
    EXPECT_FALSE(ChooseSelectionRange(nullptr, &range, 100));
    ASSERT_EQ(range.size(), 1u);
    EXPECT_EQ(range[0].number, 5);
}

} // namespace
