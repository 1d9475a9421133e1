/*
 * Tests how CSkinTabStrip places tabs, splits them into pages, tracks the current tab and reports
 * changes. The fixture registers small pictures under fixed resource numbers, sets up the strip
 * and loads the pictures before a tab is added, since tabs take their size from them. Clicks on
 * the tab buttons reach the strip through the message queue, so a test has to pump messages before
 * it looks at the result. The strip then sends WM_SKINTAB_CHANGED to its owner, which keeps a copy
 * for the checks. Tabs can be addressed by index or, with index -1, by id.
 */
#include "shared/controls/skin/SkinTabStrip.h"

#include "shared/controls/ControlResources.h"

#include "ControlTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr UINT kBase = 47100; // resource numbers of the test skin

// Records each tab change so that tests can check how many there were and what they held.
class StripOwner : public OwnerWindow {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // lParam is a pointer to the change record. The record is copied at once, so the tests do
        // not depend on how long the sender keeps it.
        if (message == WM_SKINTAB_CHANGED)
            changes.push_back(*reinterpret_cast<const TabChangeInfo*>(lParam));
        // The message still goes to the base class, which does its own handling of what arrives.
        return OwnerWindow::OnMessage(message, wParam, lParam);
    }
    std::vector<TabChangeInfo> changes;
};

// Runs for each fixture and stores the same pictures under the same numbers, so the tests do not
// depend on their order.
void RegisterSkinSkinTabStripTest()
{
    // Caps 6 x 24 with a see-through outer column, middles 4 x 24; normal,
    // down and hot in grey, white and yellow.
    const QColor colours[3] = {QColor(128, 128, 128), QColor(255, 255, 255), QColor(255, 255, 0)};
    for (int s = 0; s < 3; ++s) {
        QImage left(6, 24, QImage::Format_RGB32), right(6, 24, QImage::Format_RGB32), mid(4, 24, QImage::Format_RGB32);
        left.fill(colours[s]);
        right.fill(colours[s]);
        mid.fill(colours[s]);
        for (int y = 0; y < 24; ++y) {
            // The green column is the outer edge of each cap: x 0 on the left one and x 5 on the
            // right one.
            left.setPixelColor(0, y, QColor(0, 255, 0));
            right.setPixelColor(5, y, QColor(0, 255, 0));
        }
        controls::SetBitmapResource(kBase + s * 3 + 0, left);
        controls::SetBitmapResource(kBase + s * 3 + 1, right);
        controls::SetBitmapResource(kBase + s * 3 + 2, mid);
    }
    QImage arrow(12, 12, QImage::Format_RGB32);
    arrow.fill(QColor(0, 0, 128));
    // One picture serves all six scroll button slots, 47120 to 47125, because no test compares
    // their looks.
    for (UINT i = 20; i < 26; ++i)
        controls::SetBitmapResource(kBase + i, arrow);
}

// The owner must come first: it is the strip's parent and has to be destroyed after it.
struct StripSkinTabStripTest {
    StripOwner owner;
    CSkinTabStrip strip{&owner};
    StripSkinTabStripTest(int width, int layout = 0, int height = 24)
    {
        RegisterSkinSkinTabStripTest();
        // 7 comes back as stripId in change records, and 2 is the margin at which the first tab
        // starts.
        strip.Init(7, layout, 2, 0);
        // Neighbouring tabs share 10 pixels, so each tab starts 10 before the right edge of the
        // one before it.
        strip.SetOverlap(10);
        strip.setGeometry(0, 0, width, height);
        int ids[12];
        // The first nine entries are the caps and middles of the three states; the last three are
        // 0.
        for (int i = 0; i < 12; ++i)
            ids[i] = i < 9 ? static_cast<int>(kBase) + i : 0;
        strip.LoadBitmaps(ids);
        const int arrows[2][3] = {{int(kBase) + 20, int(kBase) + 21, int(kBase) + 22},
                                  {int(kBase) + 23, int(kBase) + 24, int(kBase) + 25}};
        strip.LoadScrollButtonBitmaps(arrows);
        owner.show();
    }
    // Ids count up from firstId, so add(1, 60) creates one tab with id 60. A failed assertion in
    // here leaves this helper but not the test that called it.
    void add(int n, int firstId = 1)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(strip.AddTab(-1, firstId + i, ("Tab " + std::to_string(firstId + i)).c_str(), "tip", 0));
    }
    void click(CSkinButton* b)
    {
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() / 2));
        // The button's click waits in the queue, and without this call the strip would not have
        // acted on it yet.
        plat::PumpMessages();
    }
};

} // namespace

TEST(SkinTabStrip, AddingAtTheFrontShiftsTheOthersAndDuplicatesAreRefused)
{
    StripSkinTabStripTest s(600);
    s.add(2);
    const CRect first = s.strip.Tab(0)->rect;
    EXPECT_EQ(first.left, 2);
    EXPECT_EQ(s.strip.Tab(1)->rect.left, first.right - 10);
    const CRect second = s.strip.Tab(1)->rect;
    ASSERT_TRUE(s.strip.AddTab(0, 9, "Front", nullptr, 0));
    const int w = s.strip.Tab(0)->rect.Width();
    EXPECT_EQ(s.strip.Tab(0)->rect.left, 2);
    // A front tab of width w pushes the others by w less the overlap. With w = 50 they would move
    // by 40.
    EXPECT_EQ(s.strip.Tab(1)->rect.left, first.left + w - 10);
    EXPECT_EQ(s.strip.Tab(2)->rect.left, second.left + w - 10);
    // The current tab is still the first one added, found by its id.
    int index = -1, id = -1;
    // The index moves from 0 to 1 while the id stays 1: the strip keeps the same tab current when
    // another is inserted before it.
    s.strip.GetCurTab(&index, &id);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(id, 1);

    // Id 2 is already taken. The refused call must leave both the count and the positions as they
    // were.
    EXPECT_FALSE(s.strip.AddTab(-1, 2, "Again", nullptr, 0));
    EXPECT_EQ(s.strip.TabCount(), 3);
    EXPECT_EQ(s.strip.Tab(2)->rect.left, second.left + w - 10);
}

TEST(SkinTabStrip, TabsThatFitMakeOnePageWithoutScrollButtons)
{
    StripSkinTabStripTest s(2000);
    s.add(5);
    ASSERT_EQ(s.strip.Pages().size(), 1u);
    // When all tabs fit, the single page has the extent -1 in place of a width.
    EXPECT_EQ(s.strip.Pages()[0].extent, -1);
    EXPECT_FALSE(s.strip.BackwardButton()->isVisible());
    EXPECT_FALSE(s.strip.ForwardButton()->isVisible());

    // Exactly as wide as the strip: it reaches under the scroll buttons but fits.
    const CRect last = s.strip.Tab(4)->rect;
    // The width is measured from the first strip. The same five captions end at exactly the same
    // place here, which is the boundary case for fitting.
    StripSkinTabStripTest t(last.right);
    t.add(5);
    EXPECT_EQ(t.strip.Pages().size(), 1u);
    EXPECT_FALSE(t.strip.ForwardButton()->isVisible());
}

TEST(SkinTabStrip, PagesAndScrollButtons)
{
    StripSkinTabStripTest s(200);
    s.add(12);
    const auto& pages = s.strip.Pages();
    ASSERT_GE(pages.size(), 2u);
    // Pages cover every tab once, in order.
    int next = 0;
    for (const TabPage& p : pages) {
        EXPECT_EQ(p.first, next);
        EXPECT_GE(p.last, p.first);
        next = p.last + 1;
    }
    EXPECT_EQ(next, 12);
    EXPECT_EQ(s.strip.CurrentPage(), 0);
    EXPECT_FALSE(s.strip.BackwardButton()->isVisible());
    EXPECT_TRUE(s.strip.ForwardButton()->isVisible());
    // Only the current page's tabs are shown, the first at the margin.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(s.strip.Tab(i)->button->isVisible(), i <= pages[0].last) << i;

    s.click(s.strip.ForwardButton());
    EXPECT_EQ(s.strip.CurrentPage(), 1);
    EXPECT_TRUE(s.strip.BackwardButton()->isVisible());
    // Paging moves the first tab of the new page to the margin at x 2, wherever it lay in the full
    // row.
    EXPECT_EQ(s.strip.Tab(pages[1].first)->button->x(), 2);
    EXPECT_TRUE(s.strip.Tab(pages[1].first)->button->isVisible());
    EXPECT_FALSE(s.strip.Tab(0)->button->isVisible());
    s.click(s.strip.BackwardButton());
    EXPECT_EQ(s.strip.CurrentPage(), 0);
    // A page number outside the list is refused and the current page stays.
    EXPECT_FALSE(s.strip.GoToPage(99));
    EXPECT_FALSE(s.strip.GoToPage(-1));
    EXPECT_EQ(s.strip.CurrentPage(), 0);
    // Paging does not change the current tab.
    int index = -1;
    s.strip.GetCurTab(&index, nullptr);
    EXPECT_EQ(index, 0);
}

TEST(SkinTabStrip, ATabWiderThanTheAreaFormsItsOwnPage)
{
    // The strip is 120 pixels wide and the middle caption is wider than that. It cannot share a
    // page, so the narrow tabs before and after it end up on pages 0 and 2.
    StripSkinTabStripTest s(120);
    s.add(1);
    ASSERT_TRUE(s.strip.AddTab(-1, 50, "A caption far too wide for this strip", nullptr, 0));
    s.add(1, 60);
    const auto& pages = s.strip.Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].first, 1);
    EXPECT_EQ(pages[1].last, 1);
    // The extent is the tab's full width, even though the strip cannot show all of it.
    EXPECT_EQ(pages[1].extent, s.strip.Tab(1)->rect.Width());
}

TEST(SkinTabStrip, ClickingATabReportsTheChangeOnce)
{
    StripSkinTabStripTest s(600);
    s.add(3);
    s.click(s.strip.Tab(2)->button);
    ASSERT_EQ(s.owner.changes.size(), 1u);
    const TabChangeInfo& c = s.owner.changes[0];
    EXPECT_EQ(c.stripId, 7);
    // The first tab added became the current one without a click, so the change starts from index
    // 0 with id 1.
    EXPECT_EQ(c.oldIndex, 0);
    EXPECT_EQ(c.oldId, 1);
    EXPECT_EQ(c.newIndex, 2);
    EXPECT_EQ(c.newId, 3);
    EXPECT_TRUE(s.strip.Tab(2)->button->GetCheck());
    EXPECT_FALSE(s.strip.Tab(0)->button->GetCheck());
    // The current tab again: nothing.
    s.click(s.strip.Tab(2)->button);
    EXPECT_EQ(s.owner.changes.size(), 1u);
    // The current tab lies over both neighbours; the one before it is covered.
    EXPECT_EQ(s.strip.Tab(1)->coveredByNext, 1);
    const CSkinButton* left = s.strip.Tab(1)->button;
    const QRegion mask = left->mask();
    // The overlap is 10 pixels wide: 5 from the right edge lies inside it and is cut from the
    // covered button, while 15 from the edge lies outside and stays.
    EXPECT_FALSE(mask.contains(QPoint(left->width() - 5, 12))) << "overlap belongs to the current tab";
    EXPECT_TRUE(mask.contains(QPoint(left->width() - 15, 12)));
    const QRegion current = s.strip.Tab(2)->button->mask();
    // x 3 is in the overlap on the current tab's side and past the see-through column, so it
    // belongs to this button.
    EXPECT_TRUE(current.contains(QPoint(3, 12)));
}

TEST(SkinTabStrip, RedrawLockCountsAndOperationsOnNothingDoNothing)
{
    StripSkinTabStripTest s(600);
    // Locks are counted, so two of them need two unlocks before layout and painting resume.
    s.strip.SetRedraw(FALSE);
    s.strip.SetRedraw(FALSE);
    s.add(3);
    EXPECT_TRUE(s.strip.Pages().empty()) << "layout waits for the unlock";
    s.strip.SetRedraw(TRUE);
    EXPECT_TRUE(s.strip.redrawLocked());
    EXPECT_FALSE(s.strip.updatesEnabled());
    s.strip.SetRedraw(TRUE);
    EXPECT_FALSE(s.strip.redrawLocked());
    EXPECT_TRUE(s.strip.updatesEnabled());
    EXPECT_EQ(s.strip.Pages().size(), 1u);
    // Extra unlocks do not cancel a later lock.
    s.strip.SetRedraw(TRUE);
    s.strip.SetRedraw(FALSE);
    EXPECT_TRUE(s.strip.redrawLocked());
    s.strip.SetRedraw(TRUE);

    // Id 999 does not exist, and index 3 is one past the last of three tabs.
    EXPECT_FALSE(s.strip.SetCurTab(-1, 999));
    EXPECT_FALSE(s.strip.SetCurTab(3, 0));
    // The value is set by id and read back by index: id 2 is the tab at index 1.
    s.strip.SetTabData(-1, 2, 55);
    EXPECT_EQ(s.strip.GetTabData(1, 0), 55);
    EXPECT_EQ(s.strip.GetTabData(-1, 999), 0);
    EXPECT_TRUE(s.strip.SetCurTab(-1, 3));
    int id = 0;
    s.strip.GetCurTab(nullptr, &id);
    EXPECT_EQ(id, 3);

    s.strip.DeleteAllTabs();
    // Both variables hold other values beforehand, so the checks show that GetCurTab writes -1 and
    // 0 when there are no tabs.
    int index = 5;
    s.strip.GetCurTab(&index, &id);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(s.strip.CurrentPage(), -1);
    EXPECT_FALSE(s.strip.SetCurTab(0, 0));
    EXPECT_EQ(s.strip.GetTabData(0, 0), 0);
    // With no tabs left there is nothing to recolour; the call just has to return.
    s.strip.SetTabColors(1, 2, 3, 0);
}

TEST(SkinTabStrip, ColumnLayoutsIndentTabs)
{
    // Layouts 2 and 3 both stack the tabs downwards but differ in the side on which the indent is
    // taken.
    for (int layout : {2, 3}) {
        StripSkinTabStripTest s(120, layout, 300);
        s.strip.SetOverlap(1);
        s.strip.SetIndent(12);
        s.add(1);
        // The last argument is the indent level. Level 1 with an indent of 12 makes the tab 12
        // pixels narrower.
        ASSERT_TRUE(s.strip.AddTab(-1, 2, "Indented", nullptr, 1));
        const CRect a = s.strip.Tab(0)->rect;
        const CRect b = s.strip.Tab(1)->rect;
        EXPECT_EQ(a.Height(), 24);
        EXPECT_EQ(b.top, a.bottom - 1);
        EXPECT_EQ(b.Width(), a.Width() - 12);
        // Layout 2 moves the left edge to 2 + 12 = 14. Layout 3 leaves it at 2, so the right edge
        // gives way.
        EXPECT_EQ(b.left, layout == 2 ? 14 : 2) << layout;
        EXPECT_EQ(s.strip.Pages().size(), 1u);
    }
}

TEST(SkinTabStrip, MissingBitmapsAndZeroSize)
{
    StripOwner owner;
    CSkinTabStrip strip(&owner);
    strip.Init(8, 0, 0, 0);
    const int none[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // no such resources
    strip.LoadBitmaps(none);
    const int arrows[2][3] = {{0, 0, 0}, {0, 0, 0}};
    strip.LoadScrollButtonBitmaps(arrows);
    // With neither pictures nor a size there is no height to give a tab, and adding tabs must
    // still succeed.
    strip.resize(0, 0);
    owner.show();
    EXPECT_TRUE(strip.AddTab(-1, 1, "A", nullptr, 0));
    EXPECT_TRUE(strip.AddTab(-1, 2, "B", nullptr, 0));
    EXPECT_GE(strip.Pages().size(), 1u);
    strip.resize(300, 20);
    EXPECT_EQ(strip.Pages().size(), 1u);
    // Growing the strip does not give a height to the buttons that already exist, so their face
    // stays empty.
    EXPECT_TRUE(strip.Tab(0)->button->RenderFace().isNull()) << "made while the strip had no height";
    ASSERT_TRUE(strip.AddTab(-1, 3, "C", nullptr, 0));
    // A tab added now takes the strip's own height of 20, since no picture supplies one.
    EXPECT_EQ(strip.Tab(2)->rect.Height(), 20);
    const QImage face = strip.Tab(2)->button->RenderFace();
    ASSERT_FALSE(face.isNull());
    EXPECT_NE(Px(face, 0, 0), Px(face, face.width() / 2, face.height() / 2)); // placeholder frame
}

TEST(SkinTabStrip, StaleAndUnknownClicksAreIgnored)
{
    StripSkinTabStripTest s(600);
    s.add(3);
    // 4242 belongs to no button of the strip, so this click has to be dropped when it is
    // delivered.
    PostMessage(s.strip.GetSafeHwnd(), WM_SKINBUTTON_CLICKED, 0, 4242);
    // x 15 is clear of the 10-pixel overlap with the first tab. Messages are deliberately not
    // pumped here, so the click is still pending when the tabs are deleted.
    QTest::mouseClick(s.strip.Tab(1)->button, Qt::LeftButton, Qt::NoModifier, QPoint(15, 12));
    s.strip.DeleteAllTabs(); // the tab's click is still queued
    plat::PumpMessages();
    EXPECT_TRUE(s.owner.changes.empty());
    EXPECT_EQ(s.strip.TabCount(), 0);
    // After the deletion the strip starts afresh: id 1 can be used again and the first tab added
    // becomes the current one.
    s.add(1);
    int index = -1;
    s.strip.GetCurTab(&index, nullptr);
    EXPECT_EQ(index, 0);
}
