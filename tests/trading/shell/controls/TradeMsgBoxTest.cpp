/*
 * Runs the trading message box in its real modal loop and checks its buttons, results, notice
 * delay and size, then checks the drawing of the dialog button. RunBox queues an action that fires
 * once the loop is running; the action reads or clicks the box, and its last step has to close it,
 * since DoModal returns only then. The size rules and the button face are also tested through
 * static functions with fixed inputs. The kind 5 captions depend on the global
 * g_linkState.randomHostMode, which the test sets and puts back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "platform/text/CodePage.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/controls/TradeMsgBoxDlg.h"

namespace {

// Gives null if the item is missing or is no push button; the callers here use the result
// unchecked.
QPushButton* Button(CTradeMsgBoxDlg& box, int id)
{
    return qobject_cast<QPushButton*>(box.item(id));
}

// Runs the box modally and acts on it from inside its loop.
int RunBox(CTradeMsgBoxDlg& box, std::function<void()> act)
{
    // Queued before DoModal, the action waits until the box's loop handles events. Tying it to the
    // box drops it if the box goes first.
    QTimer::singleShot(0, &box, act);
    return box.DoModal();
}

TEST(TradeMsgBox, ButtonsAndResultsOfEveryKind)
{
    // Kind 5 has two rows because its second caption changes with randomHostMode, while the
    // results 4 and 2 stay. Kind 0 hides its cancel button, yet a click on it still gives 1, so
    // there is no second answer.
    struct Case {
        int kind;
        int random;
        const char16_t* ok;
        const char16_t* cancel;
        int okResult, cancelResult;
        bool cancelShown;
    } cases[] = {
        {0, 0, u"確定", nullptr, 1, 1, false},
        {1, 0, u"確定", u"取消", 1, 2, true},
        {4, 0, u"是", u"否", 6, 7, true},
        {5, 0, u"重新登錄", u"自動重連", 4, 2, true},
        {5, 1, u"重新登錄", u"退出系統", 4, 2, true},
        {273, 0, u"發送請求", u"重新設置", 6, 7, true},
        {1297, 0, u"繼續運行", u"退出系統", 1, 2, true},
        {77, 0, u"確定", u"取消", 1, 2, true}, // unknown kinds act as 1
    };
    for (const Case& c : cases) {
        for (int pressOk = 0; pressOk < 2; ++pressOk) {
            // Set before the box is built, so that the box sees the mode from the start.
            g_linkState.randomHostMode = c.random;
            CTradeMsgBoxDlg box;
            box.buttonsKind = c.kind;
            box.text = "line";
            QString okText, cancelText;
            bool shown = false;
            const int r = RunBox(box, [&] {
                okText = Button(box, IDOK)->text();
                cancelText = Button(box, IDCANCEL)->text();
                // isVisibleTo asks whether the button would show inside the box, apart from the
                // state of the box itself.
                shown = Button(box, IDCANCEL)->isVisibleTo(&box);
                if (pressOk)
                    Button(box, IDOK)->click();
                else
                    Button(box, IDCANCEL)->click();
            });
            EXPECT_EQ(okText, QString::fromUtf16(c.ok)) << c.kind;
            if (c.cancel) {
                EXPECT_EQ(cancelText, QString::fromUtf16(c.cancel)) << c.kind;
            }
            EXPECT_EQ(shown, c.cancelShown) << c.kind;
            EXPECT_EQ(r, pressOk ? c.okResult : c.cancelResult) << c.kind << " ok " << pressOk;
            // The member keeps the same answer that DoModal returned.
            EXPECT_EQ(box.result, r);
        }
    }
    g_linkState.randomHostMode = 0;
}

TEST(TradeMsgBox, EscapeOnKindZeroReturnsOne)
{
    CTradeMsgBoxDlg box;
    box.buttonsKind = 0;
    const int r = RunBox(box, [&] {
        // The key goes straight to the box, so the test does not depend on which window has the
        // focus.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&box, &esc);
    });
    EXPECT_EQ(r, 1);
}

TEST(TradeMsgBox, NoticeStaysOpenUntilItsTimerFired)
{
    for (int kind : {0, 1}) {
        CTradeMsgBoxDlg box;
        box.buttonsKind = kind;
        box.notice = 1;
        box.caption = "caption";
        QString captionAfterEarlyClose;
        bool stillOpen = false;
        const int r = RunBox(box, [&] {
            // Both ways of closing are tried before the timer and must leave the box open. The
            // timer is then called by hand, which saves the wait, and the same click closes the
            // box.
            Button(box, IDOK)->click();
            box.OnClose();
            stillOpen = box.isVisible();
            captionAfterEarlyClose = box.windowTitle();
            box.OnTimer(CTradeMsgBoxDlg::kNoticeTimer);
            Button(box, IDOK)->click();
        });
        EXPECT_TRUE(stillOpen);
        // Just the start of the title is compared.
        EXPECT_TRUE(captionAfterEarlyClose.startsWith(QString::fromUtf16(u"請您仔細閱讀下面的信息,窗口至少會保留5秒")));
        EXPECT_EQ(r, 1);
        EXPECT_EQ(box.TextColour(), RGB(255, 0, 0));
    }
}

TEST(TradeMsgBox, SizeFollowsTheText)
{
    // The icon spans x 11 to 43, and the text begins 25 further on, at 68.
    const QRect icon(11, 11, 32, 32);
    struct Case {
        std::string text;
        // At 6 per byte "abc" is 18 wide, plus 20. The line count is the number of line breaks
        // plus two: four breaks give 6. The longest line sets the width, so "bb" gives 12. The box
        // adds 77 to the text width, with a floor of 200: 38 + 77 = 115 becomes 200, while 260 +
        // 77 = 337 stands. Two lines would give 2 * 12 + 85 = 109, raised to 117.
        int lineCount, textWidth, boxWidth, boxHeight;
    } cases[] = {
        {"abc", 2, 18 + 20, 200, 117},
        {"", 2, 20, 200, 117},
        {"a\r\n\r\nbb\r\n\r\nc", 6, 12 + 20, 200, 6 * 12 + 85},
        {std::string(40, 'x'), 2, 240 + 20, 240 + 32 + 45, 117},
        {std::string("\xA4\xA4") + "a", 2, 18 + 20, 200, 117},
        {"ab\xA4", 2, 18 + 20, 200, 117},  // a lone lead byte at the end
        {"\xFF\xFF", 2, 12 + 20, 200, 117}, // 255 is no lead byte
        {"a\r\nb\r\n", 4, 6 + 20, 200, 4 * 12 + 85},
    };
    for (const Case& c : cases) {
        const auto fit = CTradeMsgBoxDlg::FitToText(c.text, 6, 12, 12, icon);
        EXPECT_EQ(fit.lineCount, c.lineCount) << c.text;
        EXPECT_EQ(fit.textRect.width(), c.textWidth) << c.text;
        EXPECT_EQ(fit.textRect.left(), 43 + 25);
        EXPECT_EQ(fit.textRect.top(), 15);
        EXPECT_EQ(fit.boxSize, QSize(c.boxWidth, c.boxHeight)) << c.text;
    }
    // The real box: a one-line text gives at least 200 by 100.
    CTradeMsgBoxDlg box;
    box.text = "ok";
    QSize size;
    RunBox(box, [&] {
        // Measured while the box is open, before the click ends the loop.
        size = box.size();
        Button(box, IDOK)->click();
    });
    EXPECT_GE(size.width(), 200);
    EXPECT_GE(size.height(), 100);
}

TEST(DlgButton, StatesDrawAsTheyShould)
{
    const QRect r(0, 0, 80, 24);
    const QFont font = QApplication::font();
    // DrawFace returns where the text starts. Comparing these origins with the normal one keeps
    // the checks free of the font's size.
    auto draw = [&](int state, bool alert, QPoint* origin) {
        QImage img(r.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        *origin = CDlgButton::DrawFace(p, r, QStringLiteral("OK"), font, state, alert);
        return img;
    };
    QPoint normal, pressed, focused, disabled, alert;
    const QImage n = draw(CDlgButton::kNormal, false, &normal);
    draw(CDlgButton::kPressed, false, &pressed);
    const QImage f = draw(CDlgButton::kFocused, false, &focused);
    const QImage d = draw(CDlgButton::kDisabled, false, &disabled);
    draw(CDlgButton::kNormal, true, &alert);

    // Pressing shifts the text 3 right and 1 down, an alert moves it 9 left, and focus leaves it
    // in place.
    EXPECT_EQ(pressed - normal, QPoint(3, 1));
    EXPECT_EQ(alert - normal, QPoint(-9, 0));
    EXPECT_EQ(focused, normal);
    // Frame one pixel in, the face shaded lighter at the top.
    EXPECT_EQ(n.pixelColor(1, 1), plat::ToQColor(CDlgButton::kFrameColour));
    // The face is 80 by 24, so its last pixel is (79, 23) and this is the frame's opposite corner.
    EXPECT_EQ(n.pixelColor(78, 22), plat::ToQColor(CDlgButton::kFrameColour));
    EXPECT_GT(n.pixelColor(3, 2).lightness(), n.pixelColor(3, 21).lightness());
    // Focused: a yellow row at top and bottom inside the frame.
    EXPECT_EQ(f.pixelColor(3, 2), plat::ToQColor(CDlgButton::kFocusBand));
    EXPECT_EQ(f.pixelColor(3, 21), plat::ToQColor(CDlgButton::kFocusBand));
    // The band is one pixel high: row 2 has it and row 3 does not.
    EXPECT_NE(f.pixelColor(3, 3), plat::ToQColor(CDlgButton::kFocusBand));
    // Disabled text is grey: some pixel of the text is the grey.
    bool grey = false;
    // One exact match is enough, as the edges of the letters may be blended with the face.
    for (int y = 0; y < d.height() && !grey; ++y)
        for (int x = 0; x < d.width() && !grey; ++x)
            grey = d.pixelColor(x, y) == plat::ToQColor(CDlgButton::kGreyText);
    EXPECT_TRUE(grey);
}

} // namespace
