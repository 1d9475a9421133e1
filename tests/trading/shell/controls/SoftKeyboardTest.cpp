/*
 * Opens the on-screen keyboard, drives it with window messages and checks its keys, drawing,
 * placement and closing. A click goes to the keyboard as a mouse message; the keyboard reports the
 * key to its target window with the message number the test gave it, and CSoftKeyTarget turns that
 * into calls on a sink, here one that writes into a password edit. The rotation of the keys
 * carries over from one opening to the next, so tests that need known cells fix it first.
 * Placement is tested both as plain arithmetic and with a real target window.
 */
#include "trading/shell/controls/SoftKeyboardDlg.h"

#include "ShellTestSupport.h"
#include "platform/ipc/RegisteredMessage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace {

// A plain edit as the password edit: one character at a time, backspace as 8.
class EditSink : public SoftKeySink {
public:
    // The edit is not owned and must outlive the sink.
    explicit EditSink(QLineEdit* edit) : m_edit(edit) {}
    void PutChar(int targetId, char c) override
    {
        lastId = targetId;
        // Character 8 is an instruction to delete, so it must not be inserted as text; every other
        // value goes in at the cursor.
        if (c == 8) m_edit->backspace();
        else m_edit->insert(QString(QChar(c)));
    }
    void Confirm(int targetId) override { confirmed = targetId; }
    void KeyboardClosed() override { closed = true; }
    // -1 stands for "no call yet" here and in confirmed, so a test can tell a missing call from
    // one that names an edit.
    int lastId = -1;
    int confirmed = -1;
    bool closed = false;

private:
    QLineEdit* m_edit;
};

// The order of the members matters: sink takes the address of edit, and target that of sink.
// Destruction runs backwards, so the target goes first while the objects behind it still exist.
struct Form {
    Form() : sink(&edit), target(&sink) { edit.setEchoMode(QLineEdit::Password); }
    QLineEdit edit;
    EditSink sink;
    CSoftKeyTarget target;
};

// Everything the keyboard needs to find its target is set before Create. The id message sent
// afterwards names the edit, and that id comes back in the sink calls. The form must outlive the
// returned keyboard, which keeps a handle to form.target.
std::unique_ptr<CSoftKeyboardDlg> Open(Form& form, int editId = 1838)
{
    auto kb = std::make_unique<CSoftKeyboardDlg>();
    kb->targetWindow = form.target.GetSafeHwnd();
    kb->keyMessage = WM_WT_SOFTKEY;
    kb->useAnchor = 1;
    kb->anchorRect = RECT{10, 10, 80, 30};
    kb->Create();
    SendMessage(kb->GetSafeHwnd(), kb->idMessage, 0, editId);
    return kb;
}

void ClickCell(CSoftKeyboardDlg& kb, int column, int row)
{
    // Cells are 21 wide and 26 high, and the offsets 10 and 12 land near the middle: column 4, row
    // 4 is clicked at (94, 116). The pump afterwards delivers whatever the click left in the
    // queue, so callers can check the edit at once.
    SendMessage(kb.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(21 * column + 10, 26 * row + 12));
    plat::PumpMessages();
}

// The cell (column, row) of the character rows that shows c.
bool FindKey(const CSoftKeyboardDlg& kb, char c, int* column, int* row)
{
    // The search sees the characters of the current case, so a capital is found only after the
    // case key was clicked. On a miss the outputs are left unset, and callers must test the result
    // first.
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 12; ++col)
            if (kb.CharAt(col, r) == c) {
                *column = col;
                *row = r;
                return true;
            }
    return false;
}

// A rotation source that gives one value at every opening.
struct FixedRotation final : SoftKeyRotation {
    // The value is not advanced, so two openings in a row get the same answer and any change
    // between them comes from the keyboard itself.
    int Next() override { return value; }
    int value = 0;
};

class SoftKeyboard : public testing::Test {
protected:
    // The route points at the member fixed, so it is dropped while that member still exists.
    void TearDown() override { route.reset(); }
    // The keyboard never shows the rotation it showed last, which an
    // earlier test may have left at any value: one opening with another
    // value first makes the next opening show this one.
    void FixRotation(int value)
    {
        // For 40 the throwaway opening is offered 41, which leaves 40 free for the opening the
        // test looks at.
        fixed.value = value + 1;
        route.emplace(&fixed);
        Form other;
        // The returned keyboard is destroyed at the end of this statement; all that counts is that
        // it was opened.
        Open(other);
        // The route holds the address of fixed, so changing the value is enough and no new route
        // is needed.
        fixed.value = value;
    }
    FixedRotation fixed;
    std::optional<plat::ScopedRoute<SoftKeyRotation>> route;
};

TEST_F(SoftKeyboard, EachOpeningRotatesTheKeysAnew)
{
    Form form;
    // -1 lies outside the range 0 to 46, so the first comparison cannot fail by chance.
    int last = -1;
    for (int i = 0; i < 5; ++i) {
        auto kb = Open(form);
        EXPECT_NE(kb->keyRotation(), last);
        EXPECT_GE(kb->keyRotation(), 0);
        EXPECT_LT(kb->keyRotation(), 47);
        last = kb->keyRotation();
    }
    // The same source value twice still gives two layouts.
    FixRotation(5);
    // Both openings are offered 5, so the second has to move off the value it was given.
    const int first = Open(form)->keyRotation();
    EXPECT_NE(Open(form)->keyRotation(), first);
}

TEST_F(SoftKeyboard, KeysFollowTheirRotationAndTheCaseRow)
{
    FixRotation(40);
    Form form;
    auto kb = Open(form);
    ASSERT_EQ(kb->keyRotation(), 40);
    // Key index (rotation + 12 r + c) mod 47 over "abc...".
    struct Case {
        // With rotation 40, cell (0,0) is key 40, the semicolon. Cell (7,0) is 47 mod 47 = 0, so
        // the alphabet starts there. Cell (11,2) is 40 + 24 + 11 = 75, mod 47 = 28, and as the
        // letters take 0 to 25 and '1' is 26, key 28 is '3'.
        int c, r;
        char lower, upper;
    } cases[] = {{0, 0, ';', ':'}, {6, 0, ']', '}'}, {7, 0, 'a', 'A'}, {8, 0, 'b', 'B'},
                 {0, 1, 'f', 'F'}, {11, 2, '3', '#'}, {10, 3, '\\', '|'}};
    for (const Case& c : cases) EXPECT_EQ(kb->CharAt(c.c, c.r), c.lower) << c.c << "," << c.r;
    // Four rows of twelve make 48 cells for 47 characters, so the last cell has none.
    EXPECT_EQ(kb->CharAt(11, 3), 0);
    ClickCell(*kb, 4, 4); // "大 写"
    EXPECT_EQ(kb->upperCase(), 1);
    // Changing the case must keep the rotation, so that each cell shows the other form of the same
    // key.
    EXPECT_EQ(kb->keyRotation(), 40);
    for (const Case& c : cases) EXPECT_EQ(kb->CharAt(c.c, c.r), c.upper) << c.c << "," << c.r;
    // The cell just clicked now answers as the key that leads back to lower case.
    EXPECT_EQ(kb->KeyAt(21 * 4 + 3, 26 * 4 + 3), CSoftKeyboardDlg::kKeyLower);
    // Capitals come first in the upper row.
    EXPECT_EQ(CSoftKeyboardDlg::CharOfKey(0, 1), 'A');
    EXPECT_EQ(CSoftKeyboardDlg::CharOfKey(46, 1), '}');
    // Keys run from 0 to 46; an index past the end gives 0 and not a character.
    EXPECT_EQ(CSoftKeyboardDlg::CharOfKey(47, 1), 0);
    // The case key changes the keyboard alone and sends nothing to the edit.
    EXPECT_TRUE(form.edit.text().isEmpty());
}

TEST_F(SoftKeyboard, ClickedKeysReachTheEditThroughTheTarget)
{
    Form form;
    auto kb = Open(form, 1838);
    // A letter pair, a digit and a sign, so that different parts of the key table are used
    // whatever the random rotation is.
    const std::string typed = "pw1;";
    for (char c : typed) {
        int col, row;
        ASSERT_TRUE(FindKey(*kb, c, &col, &row)) << c;
        ClickCell(*kb, col, row);
    }
    ClickCell(*kb, 1, 4);  // space
    ClickCell(*kb, 4, 4);  // upper case
    int col, row;
    ASSERT_TRUE(FindKey(*kb, 'Q', &col, &row));
    ClickCell(*kb, col, row);
    // Backspace travels the same way as a character, with the value 8, which EditSink turns into a
    // deletion.
    ClickCell(*kb, 7, 4);  // backspace removes the Q
    ClickCell(*kb, 1, 5);  // the notice row does nothing
    EXPECT_EQ(form.edit.text(), QStringLiteral("pw1; "));
    EXPECT_EQ(form.sink.lastId, 1838);
    // Both parts of the confirm key confirm the named edit.
    ClickCell(*kb, 11, 3);
    // Cell (11,3), the one without a character, belongs to the confirm key.
    EXPECT_EQ(form.sink.confirmed, 1838);
    // Cleared so that the second confirm cannot pass on the value left by the first.
    form.sink.confirmed = -1;
    // Sending the id message to an open keyboard renames the edit it works for, with no new
    // opening.
    SendMessage(kb->GetSafeHwnd(), kb->idMessage, 0, 1840);
    ClickCell(*kb, 10, 4);
    EXPECT_EQ(form.sink.confirmed, 1840);
    // Confirming leaves the keyboard open; no closing notice has come.
    EXPECT_FALSE(form.sink.closed);
    // Clicks outside the keys are ignored.
    SendMessage(kb->GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(-5, 400));
    plat::PumpMessages();
    EXPECT_EQ(form.edit.text(), QStringLiteral("pw1; "));
}

TEST_F(SoftKeyboard, HoverNumbersAndHighlight)
{
    FixRotation(3);
    Form form;
    auto kb = Open(form);
    ASSERT_EQ(kb->keyRotation(), 3);
    struct Case {
        // The first cell gives its character index, 3 at this rotation. Cells (11,3) and (9,4)
        // both give 51, the confirm key in two rows. By the character formula (11,3) would be 3 +
        // 36 + 11 = 50, mod 47 = 3, so the special cell has to be told apart first. The notice row
        // and x = 300, right of the twelve columns (252), give -1.
        int x, y, key;
    } cases[] = {{5, 5, 3},      {21 * 11 + 3, 26 * 3 + 3, 51}, {3, 26 * 4 + 3, 47}, {21 * 3 + 3, 26 * 4 + 3, 48},
                 {21 * 8 + 3, 26 * 4 + 3, 50}, {21 * 9 + 3, 26 * 4 + 3, 51}, {5, 26 * 5 + 3, -1}, {300, 3, -1}};
    for (const Case& c : cases) EXPECT_EQ(kb->KeyAt(c.x, c.y), c.key) << c.x << "," << c.y;
    SendMessage(kb->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(kb->hoverKey(), 3);
    QImage img(CSoftKeyboardDlg::kWidth, CSoftKeyboardDlg::kHeight, QImage::Format_RGB32);
    {
        // The inner scope ends the device context before the pixels are read.
        CDC dc(&img);
        kb->PaintTo(&dc);
    }
    // The pointer at (5, 5) is over cell (0,0), so reddish pixels are counted inside that cell,
    // leaving out its border at 0.
    int red = 0;
    for (int y = 1; y < 26; ++y)
        for (int x = 1; x < 21; ++x)
            if (img.pixelColor(x, y).red() > 200 && img.pixelColor(x, y).green() < 90) ++red;
    EXPECT_GT(red, 0);
    // Key faces start near white and shade toward the base colour.
    const COLORREF top = plat::FromQColor(img.pixelColor(2, 26 + 1 + 1));
    // Both samples lie in the first cell of the second row, at y 28 and 49, away from the
    // highlighted cell.
    const COLORREF low = plat::FromQColor(img.pixelColor(2, 26 + 1 + 22));
    EXPECT_GT(GetRValue(top) + GetGValue(top), GetRValue(low) + GetGValue(low));
    kb->grab().save(QString::fromStdString(shelltest::ScreenshotPath("soft_keyboard.png").string()));
}

TEST_F(SoftKeyboard, PlacementBesideTheReference)
{
    const int W = CSoftKeyboardDlg::kWidth, H = CSoftKeyboardDlg::kHeight;
    // The right side of the reference is tried first, then the left. An anchored keyboard lines up
    // with the top of the reference, the others end one pixel above its bottom (400 gives 399).
    // With 100 to 900 on a screen of 1024 neither side has room: the keyboard takes the right
    // edge, and the target, 800 wide, moves to 1024 - W - 800.
    struct Case {
        RECT ref;
        bool anchored;
        CRect want;
        int moveTo; // -1: the target stays
    } cases[] = {
        {{100, 50, 300, 400}, false, CRect(300, 399 - H, 300 + W, 399), -1},
        {{100, 50, 300, 400}, true, CRect(300, 50, 300 + W, 50 + H), -1},
        {{600, 50, 900, 400}, false, CRect(600 - W, 399 - H, 600, 399), -1},
        {{800, 20, 860, 40}, true, CRect(800 - W, 20, 800, 20 + H), -1},
        {{100, 50, 900, 400}, false, CRect(1024 - W, 399 - H, 1024, 399), 1024 - W - 800},
        // A short dialog at the screen's top: the keyboard stays on the screen.
        {{0, 0, 360, 94}, false, CRect(360, 0, 360 + W, H), -1},
    };
    for (const Case& c : cases) {
        // Reset for each case so that a move asked for by an earlier one cannot carry over.
        int moveTo = -1;
        const CRect got = CSoftKeyboardDlg::PlaceBeside(c.ref, c.anchored, 1024, &moveTo);
        EXPECT_TRUE(got == c.want) << c.ref.left << "," << c.ref.right << ": " << got.left << "," << got.top << ","
                                   << got.right << "," << got.bottom;
        EXPECT_EQ(moveTo, c.moveTo);
    }
}

TEST_F(SoftKeyboard, FollowsItsTargetAndMovesATargetThatLeavesNoRoom)
{
    const int screenW = QGuiApplication::primaryScreen()->geometry().width();
    Form form;
    // Both a widget and a window: widget() returns the object itself, so its handle leads the
    // keyboard to a real geometry.
    class TargetWindow : public QWidget, public plat::Wnd {
    public:
        QWidget* widget() override { return this; }
    } target;
    // The target ends 50 pixels before the screen's right edge, which leaves the keyboard the left
    // side.
    target.setGeometry(screenW - 200, 40, 150, 300);
    target.show();
    CSoftKeyboardDlg kb;
    kb.targetWindow = target.GetSafeHwnd();
    kb.keyMessage = WM_WT_SOFTKEY;
    kb.Create();
    // The follow timer is sent by hand, so the test need not wait for it.
    SendMessage(kb.GetSafeHwnd(), WM_TIMER, CSoftKeyboardDlg::kFollowTimer, 0);
    const QRect tg = target.frameGeometry();
    EXPECT_EQ(kb.x(), tg.left() - CSoftKeyboardDlg::kWidth);
    EXPECT_EQ(kb.y(), tg.top() + tg.height() - 1 - CSoftKeyboardDlg::kHeight);
    // Too wide for either side: the target moves left so that both fit.
    target.setGeometry(20, 40, screenW - 100, 300);
    SendMessage(kb.GetSafeHwnd(), WM_TIMER, CSoftKeyboardDlg::kFollowTimer, 0);
    EXPECT_EQ(kb.x(), screenW - CSoftKeyboardDlg::kWidth);
    // QRect::right() is the last column inside the rectangle, hence the + 1 to get the edge that
    // meets the keyboard.
    EXPECT_EQ(target.frameGeometry().right() + 1, screenW - CSoftKeyboardDlg::kWidth);
    kb.OnCancel();
}

TEST_F(SoftKeyboard, HidingTheClientClosesItAndTellsTheForm)
{
    shelltest::RecordingWnd formWindow;
    auto kb = std::make_unique<CSoftKeyboardDlg>();
    kb->targetWindow = formWindow.GetSafeHwnd();
    kb->keyMessage = WM_WT_SOFTKEY;
    kb->Create();
    ASSERT_TRUE(kb->isVisible());
    // The broadcast is posted, so it takes a pump to arrive; the loop gives it up to five. The
    // pump after the loop delivers the keyboard's own closing notice to the form.
    PostMessage(HWND_BROADCAST, RegisterWindowMessage("_HideWtSoftKey"), 0, 0);
    for (int i = 0; i < 5 && kb->isVisible(); ++i) plat::PumpMessages();
    plat::PumpMessages();
    EXPECT_FALSE(kb->isVisible());
    ASSERT_FALSE(formWindow.messages.empty());
    EXPECT_EQ(formWindow.messages.back().message, WM_WT_SOFTKEY);
    EXPECT_EQ(formWindow.messages.back().wParam, 0u);
    EXPECT_EQ(formWindow.messages.back().lParam, kSoftKeyClosed);
    // Closing twice tells the form once.
    const size_t count = formWindow.messages.size();
    // The keyboard is already closed here, so the count must stay as it was.
    kb->OnCancel();
    plat::PumpMessages();
    EXPECT_EQ(formWindow.messages.size(), count);
}

} // namespace
