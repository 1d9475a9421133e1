/*
 * Plays drags out of a list control with simulated mouse input and checks where each drop ends up.
 * Pressing and moving starts the drag and picks a target; releasing turns the row's data into a
 * security or a plain item and delivers it to a chart view, or to the parent of a rich text
 * widget. Scene builds the windows and installs the security lookup, and its drop helper needs a
 * drag before it. Outcomes are read from the calls and messages the targets record and from the
 * shared last-drop values.
 */
#include "terminal/controls/DragListCtrl.h"

#include "tests/shared/controls/ControlTestSupport.h"

#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

namespace {

// Security 5 is 600000 in market 1, security 7 is 000001 in market 0.
bool TestLookUp(DWORD number, DroppedSecurity* out)
{
    if (number == 5) {
        *out = {"600000", 1};
        return true;
    }
    if (number == 7) {
        *out = {"000001", 0};
        return true;
    }
    // Other numbers leave out untouched, so it may be read only after a true result.
    return false;
}

// Records both ways a drop can reach a chart: window messages through OnMessage, and the stock
// list calls of CListDropView.
class ChartView : public QWidget, public plat::Wnd, public CListDropView {
public:
    explicit ChartView(QWidget* parent) : QWidget(parent) {}
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({message, wParam, lParam});
        // The view's part of the search key; the drop adds the market to it before calling
        // FindInStockList.
        if (message == WM_LIST_DROP_KEY)
            return 0x00030000;
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    int FindInStockList(const char* code, int key) override
    {
        found.push_back(std::string(code) + "/" + std::to_string(key));
        // Zero reports the security as missing from the list, which makes the drop call
        // ClearStockList.
        return inList;
    }
    void ClearStockList() override { ++cleared; }
    std::vector<RecordedMessage> messages;
    std::vector<std::string> found;
    int inList = 1;
    int cleared = 0;
};

// The widgets are members that also have Qt parents, so each must be declared after its parent.
// Members are destroyed in reverse order, and a child that goes first detaches itself before the
// parent would try to delete it.
struct Scene {
    QWidget listWindow;
    CDragListCtrl list{&listWindow};
    CDragListCtrl other{&listWindow};
    OwnerWindow targets;
    QWidget frame{&targets};
    ChartView view{&frame};
    QTextEdit text{&targets};
    QLabel plain{&targets};

    Scene()
    {
        SetDropSecurityLookup(&TestLookUp);
        listWindow.setGeometry(0, 0, 400, 200);
        list.setGeometry(0, 0, 190, 200);
        other.setGeometry(200, 0, 190, 200);
        for (int i = 0; i < 4; ++i)
            list.InsertItem(-1, ("Row " + std::to_string(i)).c_str());
        list.SetItemData(0, 5);
        // All bits set marks a row that carries no item.
        list.SetItemData(1, static_cast<DWORD>(-1));
        list.SetItemData(2, 0x00120034);
        list.SetItemData(3, 70000); // not a security number
        // Starts at x 500, clear of the 400 wide list window, so a point over a target is never
        // over a list.
        targets.setGeometry(500, 0, 400, 300);
        frame.setGeometry(0, 0, 200, 150);
        view.setGeometry(20, 20, 160, 110); // nested in a frame
        text.setGeometry(210, 0, 180, 150);
        plain.setGeometry(0, 160, 200, 100);
        listWindow.show();
        targets.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&listWindow));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&targets));
    }
    ~Scene() { SetDropSecurityLookup(nullptr); }

    QPoint rowPoint(int row) { return list.visualItemRect(list.topLevelItem(row)).center(); }
    // Local point of the list's viewport that lies over `p` of widget w.
    QPoint over(QWidget* w, QPoint p) { return list.viewport()->mapFromGlobal(w->mapToGlobal(p)); }
    // The mouse events keep going to the list's viewport even when the pointer is over another
    // window, so the target point is mapped into the viewport's coordinates and may lie far
    // outside it. The first move of 20 pixels starts the drag, and the second carries it to the
    // target.
    void drag(int row, QWidget* w, QPoint p = QPoint(30, 30))
    {
        QWidget* vp = list.viewport();
        const QPoint start = rowPoint(row);
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, start);
        MoveMouse(vp, start.x() + 20, start.y(), Qt::LeftButton);
        EXPECT_TRUE(list.dragging());
        const QPoint to = over(w, p);
        MoveMouse(vp, to.x(), to.y(), Qt::LeftButton);
    }
    // Whether the target takes the drop or refuses it, the release must end the drag and remove
    // its image.
    void drop(QWidget* w, QPoint p = QPoint(30, 30))
    {
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, over(w, p));
        EXPECT_FALSE(list.dragging());
        EXPECT_EQ(list.dragImage(), nullptr);
    }
};

} // namespace

TEST(DragListCtrl, SecurityDroppedOnANestedChartView)
{
    Scene s;
    s.drag(0, &s.view);
    EXPECT_EQ(s.list.draggedRow(), 0);
    ASSERT_NE(s.list.dragImage(), nullptr);
    EXPECT_EQ(s.list.dropTarget(), &s.view) << "the innermost window, not its frame";
    s.drop(&s.view);
    EXPECT_EQ(DroppedOnChart().code, "600000");
    EXPECT_EQ(DroppedOnChart().market, 1);
    ASSERT_EQ(s.view.found.size(), 1u);
    // The key joins the view's 0x00030000 with market 1 of security 600000.
    EXPECT_EQ(s.view.found[0], "600000/" + std::to_string(0x00030001));
    EXPECT_EQ(s.view.cleared, 0);
    // Not in the view's list: the view drops its list.
    s.view.inList = 0;
    s.drag(0, &s.view);
    s.drop(&s.view);
    EXPECT_EQ(s.view.cleared, 1);
}

TEST(DragListCtrl, SecurityDroppedOnRichTextGoesToItsParent)
{
    Scene s;
    s.drag(0, &s.text);
    // The rich text widget itself is the target during the drag; only the message goes to its
    // parent.
    EXPECT_EQ(s.list.dropTarget(), &s.text);
    s.drop(&s.text);
    EXPECT_EQ(s.targets.count(WM_LIST_DROP_TEXT), 1);
    EXPECT_EQ(DroppedOnText().code, "600000");
}

TEST(DragListCtrl, RefusedDropsChangeNothing)
{
    Scene s;
    struct Case {
        const char* what;
        int row;
        QWidget* target;
        QPoint at;
    } cases[] = {
        {"plain window", 0, &s.plain, QPoint(10, 10)},
        {"the other list", 0, s.other.viewport(), QPoint(10, 10)},
        {"its own list", 0, s.list.viewport(), QPoint(10, 60)},
        {"no item", 1, &s.view, QPoint(30, 30)},
        {"no item on text", 1, &s.text, QPoint(30, 30)},
        {"unknown security", 3, &s.view, QPoint(30, 30)},
        {"outside every window", 0, &s.targets, QPoint(2000, 2000)},
    };
    // One scene serves all cases and its records are not cleared, so the checks hold only if no
    // earlier case left a trace either.
    for (const Case& c : cases) {
        s.drag(c.row, c.target, c.at);
        s.drop(c.target, c.at);
        EXPECT_TRUE(s.view.found.empty()) << c.what;
        // A refused drop doesn't even ask the view for its key.
        EXPECT_EQ(s.view.messages.size(), 0u) << c.what;
        EXPECT_EQ(s.targets.count(WM_LIST_DROP_TEXT), 0) << c.what;
    }
}

TEST(DragListCtrl, ItemDropsGoToChartViewsOnly)
{
    Scene s;
    // With security drops off, the row's data is delivered as it is instead of being looked up as
    // a security number.
    s.list.SetSecurityDrop(FALSE);
    s.drag(2, &s.text);
    EXPECT_EQ(s.list.dropTarget(), nullptr) << "rich text refuses item drops";
    s.drop(&s.text);
    EXPECT_EQ(s.targets.count(WM_LIST_DROP_TEXT), 0);
    s.drag(2, &s.view, QPoint(40, 25));
    s.drop(&s.view, QPoint(40, 25));
    ASSERT_EQ(s.view.messages.size(), 1u);
    EXPECT_EQ(s.view.messages[0].message, WM_LIST_DROP_ITEM);
    // Row 2 holds 0x00120034: the high word 0x12 arrives in wParam and the low word 0x34 in
    // lParam.
    EXPECT_EQ(s.view.messages[0].wParam, 0x12u);
    EXPECT_EQ(s.view.messages[0].lParam, 0x34);
    // The drop point is in the view's own coordinates, not the list's or the screen's.
    EXPECT_EQ(DropPoint(), QPoint(40, 25));
}

TEST(DragListCtrl, HidingTheListEndsTheDrag)
{
    Scene s;
    s.drag(0, &s.view);
    // No mouse release follows, so hiding alone has to end the drag and discard the image.
    s.listWindow.hide();
    EXPECT_FALSE(s.list.dragging());
    EXPECT_EQ(s.list.dragImage(), nullptr);
    // The default table knows no security without loaded tables.
    SetDropSecurityLookup(nullptr);
    // The list must be visible again for a second drag, which also shows that the interrupted one
    // left nothing behind to block it.
    s.listWindow.show();
    s.drag(0, &s.view);
    s.drop(&s.view);
    EXPECT_TRUE(s.view.found.empty());
}
