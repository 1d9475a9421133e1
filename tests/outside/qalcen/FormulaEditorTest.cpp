// The engine's formula editor and manager (PopupDlg): new, edited, tested,
// protected and deleted user formulas; system formulas read-only.
#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/ParamDlg.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qalcen::CParamDlg;

// The cast gives null both when the dialog has no such item and when the item is another kind of
// widget. SetText uses that to tell the two kinds of edit apart; callers that use the result at
// once need an id of the right kind.
template <typename T> T* Item(CParamDlg& dlg, int id) { return qobject_cast<T*>(dlg.item(id)); }

void SetText(CParamDlg& dlg, int id, const std::string& gbk)
{
    const QString t = plat::DecodeText(936, gbk.c_str());
    if (auto* e = Item<QLineEdit>(dlg, id))
        e->setText(t);
    else if (auto* p = Item<QPlainTextEdit>(dlg, id))
        p->setPlainText(t);
    else
        ADD_FAILURE() << "no edit " << id;
}

void Click(CParamDlg& dlg, int id) { Item<QPushButton>(dlg, id)->click(); }

// The space after the name is part of the match, so a search for "MY" does not stop at a row for
// "MYMA". A missing list or name gives -1, which the delete steps use as proof that the row is
// gone.
int RowOf(CParamDlg& dlg, const char* name)
{
    auto* list = Item<QListWidget>(dlg, qalcen::kParamListId);
    for (int r = 0; list && r < list->count(); ++r)
        if (list->item(r)->text().startsWith(QString::fromLatin1(name) + QLatin1Char(' ')))
            return r;
    return -1;
}

void Shot(CParamDlg& dlg, const char* name)
{
    // The dialog is shown and its events are run first, so that layout and painting are settled
    // before the grab. The pictures go beside the test program, not into the temporary folder, and
    // so outlive the run.
    dlg.show();
    QCoreApplication::processEvents();
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath(QStringLiteral("formula_shots"));
    EXPECT_TRUE(dlg.grab().save(dir.filePath(QStringLiteral("formula_shots/%1.png").arg(QLatin1String(name))), "PNG"));
}

class FormulaEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = plat::ToWinPath(dir.path().toStdString()) + "\\";
        ASSERT_TRUE(engine.Init(folder.c_str(), folder.c_str(), "", ""));
        // The hook holds this fixture's address: it notes the text in boxes and replies with
        // answer, so no test waits for a person. TearDown has to take it out before the fixture
        // dies.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return answer;
        });
    }
    void TearDown() override
    {
        plat::SetMessageBoxHook(nullptr);
        qalcen::SetParamDialogRunner(nullptr);
    }
    // The script plays the user on the dialog it is given. It must be set before PopupDlg is
    // called, and what comes back is PopupDlg's result, not the script's own value.
    int Run(int type, int number, std::function<int(CParamDlg&)> script)
    {
        qalcen::SetParamDialogRunner(std::move(script));
        return engine.PopupDlg(type, number, CALC_PERIOD_DAY);
    }
    QTemporaryDir dir;
    std::string folder;
    CalcInterface engine;
    std::vector<QString> boxes;
    int answer = IDYES;
};

} // namespace

TEST_F(FormulaEditor, ManagerMakesTestsAndSavesANewFormula)
{
    const int result = Run(5, -1, [&](CParamDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf16(u"公式管理器"));
        Shot(dlg, "formula_manager");
        Click(dlg, qalcen::kEditNewId);
        SetText(dlg, qalcen::kEditNameId, "MYMA");
        SetText(dlg, qalcen::kEditDescriptionId, "我的均线");
        SetText(dlg, qalcen::kParamLabelBase, "N");
        SetText(dlg, qalcen::kParamMinBase, "1");
        SetText(dlg, qalcen::kParamMaxBase, "100");
        SetText(dlg, qalcen::kParamStepBase, "1");
        SetText(dlg, qalcen::kParamDefaultBase, "5");
        SetText(dlg, qalcen::kEditParamTextId, "均线天数Param#1");
        SetText(dlg, qalcen::kEditUsageId, "收盘价的平均");
        // Counting from 1, "B: A*2 +;" has the plus in column 8 and the semicolon, where an
        // operand is still missing, in column 9. That is the place the message has to name.
        SetText(dlg, qalcen::kEditTextId, "A: MA(C,N);\nB: A*2 +;");
        // The test marks the error: line 2, the place after "+".
        EXPECT_FALSE(dlg.OnTest());
        const QString error = Item<QLabel>(dlg, qalcen::kEditErrorId)->text();
        EXPECT_TRUE(error.startsWith(plat::DecodeText(950, ConvertText("第2行第9列")))) << error.toStdString();
        const QTextCursor at = Item<QPlainTextEdit>(dlg, qalcen::kEditTextId)->textCursor();
        // Block numbers start at 0, so 1 is the second line.
        EXPECT_EQ(at.block().blockNumber(), 1);
        Shot(dlg, "formula_editor_error");
        SetText(dlg, qalcen::kEditTextId, "A: MA(C,N);\nB: A*2;");
        EXPECT_TRUE(dlg.OnTest());
        Click(dlg, IDOK);
        return IDOK;
    });
    EXPECT_EQ(result, 1);
    const int no = engine.GetIndexNo(0, "MYMA");
    ASSERT_GE(no, 0);
    const tag_INDEXINFO* r = engine.GetIndexInfo(0, no);
    EXPECT_EQ(r->compileFlags, 0);
    EXPECT_EQ(r->lineCount, 2);
    EXPECT_EQ(r->folder, engine.GetTypeNum() - 1);
    EXPECT_STREQ(engine.ParamText(r), "均线天数Param#1");
    EXPECT_STREQ(engine.UsageText(r), "收盘价的平均");
    // A new engine on the same folder has it back.
    CalcInterface again;
    ASSERT_TRUE(again.Init(folder.c_str(), folder.c_str(), "", ""));
    EXPECT_EQ(again.GetIndexNo(0, "MYMA"), no);
}

TEST_F(FormulaEditor, OkAsksBeforeSavingWhatDoesNotCompile)
{
    CalcFormulaDef s;
    s.name = "MINE";
    s.folder = 8;
    s.params = {{"N", 1, 50, 1, 5}};
    s.paramText = "N Param#1";
    s.text = "X: MA(C,N);";
    const int no = engine.AddFormula(s);
    ASSERT_GE(no, 0);
    auto edit = [&](CParamDlg& dlg) {
        EXPECT_EQ(dlg.CurrentRecord(), engine.GetIndexInfo(0, no));
        EXPECT_FALSE(Item<QPlainTextEdit>(dlg, qalcen::kEditTextId)->isReadOnly());
        EXPECT_TRUE(Item<QPushButton>(dlg, qalcen::kEditDeleteId)->isEnabled());
        // The bracket stays open, so the text does not compile and OK must ask. After IDNO the old
        // text has to stay in the engine; after IDYES the broken one is stored and marked as
        // failed.
        SetText(dlg, qalcen::kEditTextId, "X: MA(C,N;");
        Click(dlg, IDOK);
        Click(dlg, IDCANCEL); // when OK did not close it
        // The script returns IDOK in both runs, yet the first must give 0 and the second 1: the
        // result follows what was saved.
        return IDOK;
    };
    answer = IDNO;
    EXPECT_EQ(Run(0, no, edit), 0);
    // One box for the whole first run, so the cancel after the refused save asks nothing more.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(engine.FormulaText(engine.GetIndexInfo(0, no)), "X: MA(C,N);");
    answer = IDYES;
    EXPECT_EQ(Run(0, no, edit), 1);
    EXPECT_STREQ(engine.FormulaText(engine.GetIndexInfo(0, no)), "X: MA(C,N;");
    EXPECT_TRUE(engine.GetIndexInfo(0, no)->compileFlags & CALC_COMPILE_FAILED);
    // Delete asks and takes it away; the number stays taken.
    EXPECT_EQ(Run(5, -1, [&](CParamDlg& dlg) {
        const int row = RowOf(dlg, "MINE");
        EXPECT_GE(row, 0);
        Item<QListWidget>(dlg, qalcen::kParamListId)->setCurrentRow(row);
        Click(dlg, qalcen::kEditDeleteId);
        EXPECT_EQ(RowOf(dlg, "MINE"), -1);
        Click(dlg, IDOK);
        return IDOK;
    }), 1);
    EXPECT_EQ(engine.GetIndexNo(0, "MINE"), -1);
}

TEST_F(FormulaEditor, SystemFormulasAreReadOnlyAndProtectedOnesLocked)
{
    const int macd = engine.GetIndexNo(0, "MACD");
    Run(0, macd, [&](CParamDlg& dlg) {
        EXPECT_TRUE(Item<QPlainTextEdit>(dlg, qalcen::kEditTextId)->isReadOnly());
        EXPECT_TRUE(Item<QLineEdit>(dlg, qalcen::kEditNameId)->isReadOnly());
        EXPECT_FALSE(Item<QPushButton>(dlg, qalcen::kEditDeleteId)->isEnabled());
        // Qt's plain text edit gives back lines ended by \n alone, while the engine's text may
        // hold \r\n, so the expected side is brought to the same form before comparing.
        EXPECT_EQ(Item<QPlainTextEdit>(dlg, qalcen::kEditTextId)->toPlainText().toStdString(),
            plat::DecodeText(936, engine.FormulaText(engine.GetIndexInfo(0, macd))).replace(QLatin1String("\r\n"), QLatin1String("\n")).toStdString());
        Shot(dlg, "formula_editor_system");
        Click(dlg, IDCANCEL);
        return IDCANCEL;
    });
    CalcFormulaDef s;
    s.name = "LOCKED";
    s.folder = 8;
    s.password = "Pw1";
    s.text = "X: C*2;";
    const int no = engine.AddFormula(s);
    ASSERT_GE(no, 0);
    Run(0, no, [&](CParamDlg& dlg) {
        auto* text = Item<QPlainTextEdit>(dlg, qalcen::kEditTextId);
        auto* password = Item<QLineEdit>(dlg, qalcen::kEditPasswordId);
        EXPECT_EQ(text->toPlainText().indexOf(QLatin1String("C*2")), -1);
        EXPECT_TRUE(text->isReadOnly());
        password->setText(QStringLiteral("pw1"));
        // setText does not raise editingFinished, so the signal is sent by hand, as leaving the
        // field would do. This first try differs from the password in case alone and must leave
        // the text hidden and locked.
        emit password->editingFinished();
        EXPECT_EQ(text->toPlainText().indexOf(QLatin1String("C*2")), -1);
        password->setText(QStringLiteral("Pw1"));
        emit password->editingFinished();
        EXPECT_EQ(text->toPlainText(), QStringLiteral("X: C*2;"));
        EXPECT_FALSE(text->isReadOnly());
        SetText(dlg, qalcen::kEditTextId, "X: C*3;");
        Click(dlg, IDOK);
        return IDOK;
    });
    EXPECT_STREQ(engine.FormulaText(engine.GetIndexInfo(0, no)), "X: C*3;");
    EXPECT_TRUE(engine.CheckPassword(engine.GetIndexInfo(0, no), "Pw1")); // still protected
}
