/*
 * Drives link labels, the summary help window and the transfer risk statement as real widgets and
 * reads back their text, position and result. Mouse and key events are sent straight to the
 * widgets, and the fixture takes the place of the link opener, so no browser starts. Expected
 * texts pass through the program's own conversion, which keeps the comparisons independent of how
 * it displays Chinese.
 */
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SummaryHelpDlg.h"
#include "trading/shell/controls/TransferRiskDlg.h"

#include "shared/TextConvert.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <string>
#include <vector>

namespace {

class LinkLabel : public testing::Test, public LinkOpener {
protected:
    bool Open(const std::string& t) override
    {
        opened.push_back(t);
        return true;
    }
    // Only a press is sent, with no release, so the label has to act on the press. sendEvent
    // delivers before it returns, and the callers can check opened on the next line.
    static void Click(QWidget& w)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
    }
    std::vector<std::string> opened;
    // Makes the fixture the opener that labels reach. It is declared after opened and is therefore
    // destroyed before it.
    plat::ScopedRoute<LinkOpener> route{this};
};

TEST_F(LinkLabel, OpensItsTargetOnlyOnceTheLinkIsEnabled)
{
    CLinkStatic label(nullptr, 0, CLinkStatic::Kind::Link);
    label.SetLinkTarget("http://127.0.0.1/help.html");
    label.SetTextColour(RGB(0, 0, 255)).SetUnderline(1);
    Click(label);
    EXPECT_TRUE(opened.empty());
    label.EnableLink(1);
    Click(label);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://127.0.0.1/help.html");
    label.EnableLink(0);
    Click(label);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.LogFont().lfUnderline, 1);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), plat::ToQColor(RGB(0, 0, 255)));
}

TEST_F(LinkLabel, LabelsWithoutTheirOwnPointerShareTheHand)
{
    CLinkStatic a(nullptr, 0, CLinkStatic::Kind::Link), b(nullptr, 0, CLinkStatic::Kind::Link),
        c(nullptr, 0, CLinkStatic::Kind::Link);
    EXPECT_EQ(b.LinkCursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(a.LinkCursor().shape(), Qt::PointingHandCursor);
    c.SetLinkCursor(QCursor(Qt::CrossCursor));
    EXPECT_EQ(c.LinkCursor().shape(), Qt::CrossCursor);
    a.SetWindowTextFromString(ConvertText("开户"));
    EXPECT_EQ(a.text(), wtshell::DisplayText("开户"));
}

TEST(SummaryHelp, ShowsTheConvertedHelpBesideTheConditionDialog)
{
    QWidget condition;
    condition.setGeometry(100, 80, 300, 200);
    condition.show();
    CSummaryHelpDlg help;
    help.ShowBeside(&condition);
    // Qt's right() is the last column inside a rectangle, so one more is the first column beside
    // it: a frame 300 wide starting at 100 ends at 399 and the help stands at 400.
    EXPECT_EQ(help.x(), condition.frameGeometry().right() + 1);
    EXPECT_EQ(help.y(), condition.frameGeometry().top());
    EXPECT_EQ(help.windowTitle(), wtshell::DisplayText("汇总说明"));
    const QString text = help.text();
    EXPECT_TRUE(text.startsWith(wtshell::DisplayText("[条件汇总]") + QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("\"")));
    EXPECT_TRUE(text.endsWith(wtshell::DisplayText("按钮.")));
    EXPECT_TRUE(static_cast<QPlainTextEdit*>(help.item(1920))->isReadOnly());
    help.hide();
    help.ShowBeside(&condition);
    EXPECT_TRUE(help.isVisible());
}

TEST(TransferRisk, StatementIsConvertedAlikeEveryTimeAndCannotBeChanged)
{
    const std::string statement = "投资有风险,转帐须谨慎\r\n第二行";
    const std::string kept = statement;
    // Two line feeds come before the statement, and its "\r\n" turns into one "\n".
    const QString expected = QStringLiteral("\n\n") + wtshell::DisplayText("投资有风险,转帐须谨慎") +
                             QLatin1Char('\n') + wtshell::DisplayText("第二行");
    // The second round would show a conversion done in place, since it would then convert text
    // already converted; kept guards the source string for the same reason.
    for (int i = 0; i < 2; ++i) {
        CTransferRiskDlg dlg(statement);
        EXPECT_EQ(dlg.text(), expected);
        EXPECT_EQ(statement, kept);
        auto* edit = static_cast<QPlainTextEdit*>(dlg.item(1477));
        dlg.show();
        edit->setFocus();
        // Each of these keys would change an editable text, as would the paste below. The edit has
        // the focus, so the keys are refused by the edit and not lost for want of focus.
        for (int key : {int(Qt::Key_A), int(Qt::Key_Backspace), int(Qt::Key_Delete), int(Qt::Key_Return)}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(edit, &press);
        }
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(edit, &paste);
        EXPECT_EQ(dlg.text(), expected);
        // Arrows still move through the text.
        const int before = edit->textCursor().position();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(edit, &down);
        EXPECT_NE(edit->textCursor().position(), before);
    }
}

TEST(TransferRisk, ButtonsAnswerAgreeOrCancel)
{
    for (int id : {IDOK, IDCANCEL}) {
        CTransferRiskDlg dlg("risk");
        // DoModal blocks, so the click is queued first; the timer fires once the dialog's own
        // event loop runs.
        QTimer::singleShot(0, &dlg, [&] { static_cast<QPushButton*>(dlg.item(id))->click(); });
        EXPECT_EQ(dlg.DoModal(), id);
    }
    qortest::TempFolder dir;
    // A statement file that does not exist reads as an empty text; one that exists keeps its line
    // ends unchanged.
    EXPECT_EQ(CTransferRiskDlg::ReadStatementFile(dir.winPath() + "fengxian.txt"), "");
    dir.write("fengxian.txt", "abc\r\n");
    EXPECT_EQ(CTransferRiskDlg::ReadStatementFile(dir.winPath() + "fengxian.txt"), "abc\r\n");
}

} // namespace
