// The ranking settings dialog: "=>" swaps at once in the unit's own
// arrangement, the panel list follows the count, the count waits for OK.

#include "tests/terminal/charts/rank/RankTestSupport.h"

#include "terminal/charts/rank/ZhSortSetDlg.h"

#include <QListWidget>
#include <QRadioButton>

namespace ranktest {
namespace {

class RankSetDlgTest : public RankFixture {};

TEST_F(RankSetDlgTest, AssignSwapsInPlaceAndCountFollowsTheRadios)
{
    auto unit = MakeRankUnit(640, 470);
    int* a = nullptr;
    unit->GetArrangement(&a);
    CZhSortSetDlg dlg;
    dlg.arrangement = a;
    dlg.choice = 1;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.allList()->count(), 9);
    EXPECT_EQ(dlg.panelList()->count(), 4);
    EXPECT_EQ(dlg.allList()->item(6)->text(), zsttest::ShownText("今日委比前六名"));
    EXPECT_EQ(dlg.allList()->item(7)->text(), zsttest::ShownText("今日委比后六名"));
    EXPECT_TRUE(dlg.fourButton()->isChecked());

    // A kind onto its own position: nothing changes.
    dlg.allList()->setCurrentRow(2);
    dlg.panelList()->setCurrentRow(2);
    dlg.OnAssign();
    std::string text;
    unit->GetSettings(nullptr, &text, nullptr);
    EXPECT_EQ(text, "012345678");
    // Kind 7 (position 7, hidden with four panels) to position 2.
    dlg.allList()->setCurrentRow(7);
    dlg.panelList()->setCurrentRow(2);
    dlg.OnAssign();
    unit->GetSettings(nullptr, &text, nullptr);
    EXPECT_EQ(text, "017345628");
    EXPECT_EQ(dlg.panelList()->item(2)->text(), zsttest::ShownText("今日委比后六名"));
    EXPECT_EQ(dlg.panelList()->count(), 4);
    // Four to nine: the other five positions with their current kinds.
    dlg.nineButton()->click();
    EXPECT_EQ(dlg.choice, 0);
    ASSERT_EQ(dlg.panelList()->count(), 9);
    EXPECT_EQ(dlg.panelList()->item(7)->text(), zsttest::ShownText("今日振幅排名"));
    EXPECT_TRUE(SaveImage(dlg.grab().toImage(), "rank_settings_dialog"));
    // Cancelling keeps the swaps; the unit's panel count is untouched.
    dlg.OnCancel();
    unit->GetSettings(nullptr, &text, nullptr);
    EXPECT_EQ(text, "017345628");
    EXPECT_EQ(unit->layoutSize(), 2);
}

TEST_F(RankSetDlgTest, WithoutAnArrangementNothingIsFilled)
{
    CZhSortSetDlg dlg;
    EXPECT_FALSE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.panelList()->count(), 0);
    dlg.OnAssign();
    // A damaged arrangement is mended before a swap, never left with a kind missing.
    int broken[kZhSortKinds] = {0, 0, 0, 3, 4, 5, 6, 7, 8};
    dlg.arrangement = broken;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.allList()->setCurrentRow(1);
    dlg.panelList()->setCurrentRow(3);
    dlg.OnAssign();
    std::array<int, kZhSortKinds> a{};
    std::copy_n(broken, kZhSortKinds, a.begin());
    EXPECT_TRUE(IsArrangement(a));
    EXPECT_EQ(a[3], 1);
}

} // namespace
} // namespace ranktest
