// The formula tools' dialogs over a real engine: the parameter form's
// layout and arrows, the chooser's trees, usage and adjustment dialogs and
// the selection-file chooser over a real folder. Each dialog is saved as a
// PNG under the test's folder ("formula_shots").
#include "terminal/formula/ConditionFileDlg.h"
#include "terminal/formula/DescFormDlg.h"
#include "terminal/formula/DescFormLayout.h"
#include "terminal/formula/IndexParamAdjustDlg.h"
#include "terminal/formula/IndexSelectDlg.h"
#include "terminal/formula/IndexUsageDlg.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Events are processed between show and grab so that the layout is settled in the picture. A
// failed save marks the test as failed but lets it go on.
void Shot(QWidget* w, const char* name)
{
    w->show();
    QApplication::processEvents();
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath(QStringLiteral("formula_shots"));
    EXPECT_TRUE(w->grab().save(dir.filePath(QStringLiteral("formula_shots/%1.png").arg(QLatin1String(name))), "PNG"));
}

std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The values are kept per parameter and per period slot; the tests use slots 5 and 6 to see that a
// change stays in its own period.
float SlotValue(const tag_INDEXINFO* r, int param, int slot) { return r->params[param].value[slot]; }

} // namespace

// Each case gives a text, the row width n and the edit width k, both in bytes, with the rows and
// marks expected. A mark is the row and byte column where an edit begins, and the row holds k
// spaces beneath it.
TEST(DescFormLayout, RowsAndMarksByHand)
{
    struct Case {
        const char* what;
        std::string text;
        int n, k;
        std::vector<std::string> rows;
        std::vector<std::pair<int, int>> marks;
    };
    const Case cases[] = {
        {"a marker in the row", "AB Param#1 CD", 10, 4, {"AB      CD"}, {{0, 3}}},
        {"a marker within K of the row end starts the next row", "ABCDEFGParam#1X", 10, 4,
            {"ABCDEFG   ", "    X"}, {{1, 0}}},
        {"a double-byte character never straddles", "ABCDEFGHI\xA4\xA4Z", 10, 4, {"ABCDEFGHI ", "\xA4\xA4Z"}, {}},
        {"a trail byte below 0x80 is still a trail", "ABCDEFGHI\xB3\x5CZ", 10, 4, {"ABCDEFGHI ", "\xB3\x5CZ"}, {}},
        {"the marker as the last six bytes", "AB Param#", 10, 4, {"AB     "}, {{0, 3}}},
        {"paragraphs at runs of CR and LF", "A:Param#1\r\n\r\nB:Param#2", 20, 5,
            {"A:" + Spaces(5), "B:" + Spaces(5)}, {{0, 2}, {1, 2}}},
        {"seven markers give six edits", "Param#1Param#2Param#3Param#4Param#5Param#6Param#7", 12, 3,
            {Spaces(12), Spaces(9)}, {{0, 0}, {0, 3}, {0, 6}, {0, 9}, {1, 0}, {1, 3}}},
        {"a row narrower than an edit is widened", "Param#1", 0, 4, {Spaces(4)}, {{0, 0}}},
        {"a lone lead byte at the end", "AB\xA4", 10, 4, {"AB\xA4"}, {}},
    };
    // In the first case the edit starts at column 3 and takes four spaces in place of the marker
    // and its digit: 3 + 4 + 3 = 10 bytes. In the second the marker stands at column 7, and 7 + 4
    // is more than 10, so the row is filled up and the edit opens the next one. In the case of
    // seven markers the seventh still takes its three spaces but gets no mark.
    for (const Case& c : cases) {
        const DescFormLayout l = LayoutParamText(c.text, c.n, c.k);
        EXPECT_EQ(l.rows, c.rows) << c.what;
        EXPECT_EQ(l.marks, c.marks) << c.what;
    }
}

TEST(DescFormLayout, EveryRowDecodesWholeInBig5)
{
    // Chinese sentences of several widths, converted as the form shows them.
    const char* texts[] = {"短期均线天数Param#1，长期均线天数Param#2，信号线Param#3。",
        "计算随机值的天数为Param#1天，K值平滑Param#2天，D值平滑Param#3天。许功盖的参数",
        "当收盘价连续上涨超过Param#1个百分点时标出转折"};
    // The second text holds characters whose Big5 trail byte is 0x5C, the code of a backslash, so
    // a layout that judged bytes one by one would be caught.
    qortest::TempFolder tmp;
    std::string rows;
    for (const char* t : texts)
        for (int n : {11, 12, 13, 17, 20, 31})
            for (const std::string& r : LayoutParamText(ConvertText(t), n, 5).rows) {
                EXPECT_LE(r.size(), size_t(n));
                // A Big5 trail byte is never as low as a line feed, so the script can split the
                // rows again without cutting a character.
                rows += r + '\n';
            }
    tmp.write("rows.txt", rows);
    tmp.write("check.py", "import sys\n"
                          "for line in open(sys.argv[1],'rb').read().split(b'\\n'):\n"
                          "    line.decode('big5')\n");
    // Python's strict decoder raises an error on a split character and the script ends with a
    // nonzero status. The test needs python3 on the path.
    const std::string cmd = "python3 " + (tmp.path() / "check.py").string() + " " + (tmp.path() / "rows.txt").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// The engine works in a fresh folder for every test, and the folder is declared first so that it
// outlives the engine. The macd pointer leads to the engine's own record: what a test writes there
// the dialogs see, and what they change shows up there.
class FormulaDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Init(tmp.winPath().c_str(), tmp.winPath().c_str(), "", ""));
        macd = engine.GetIndexInfo(0, "MACD");
        ASSERT_NE(macd, nullptr);
    }
    qortest::TempFolder tmp;
    CalcInterface engine;
    tag_INDEXINFO* macd = nullptr;
};

TEST_F(FormulaDialogs, FormArrowsWrapAndApplyClamps)
{
    QWidget owner;
    owner.resize(320, 160);
    CDescFormDlg form(&owner, &engine);
    form.Create(&owner, RECT{2, 2, 318, 158});
    form.SetPlacement(2, 2, 318, 158, nullptr);
    int changes = 0;
    form.SetChangeCallback([&] { ++changes; });
    form.HideParamControls();
    form.ShowIndexParams(0, macd->number, 5, 0);
    ASSERT_EQ(form.Layout().marks.size(), 3u);
    // MACD has three parameters, so the other three of the six edits must be hidden.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(form.Edit(k)->isVisibleTo(&owner), k < 3) << k;
    EXPECT_EQ(form.Edit(0)->text().toStdString(), "   12");
    Shot(&owner, "param_form_macd");

    // Up at the maximum gives the minimum, down at the minimum the maximum.
    macd->params[0].value[5] = 200;
    macd->params[0].value[6] = 50;
    form.ShowIndexParams(0, macd->number, 5, 0);
    // Expected steps: up from 200 wraps to 2, then the two calls with a positive delta, which
    // count down, give 200 and 199.
    form.Spin(0)->Click(true);
    EXPECT_EQ(SlotValue(macd, 0, 5), 2);
    EXPECT_EQ(form.Edit(0)->text().toStdString(), "2");
    form.DeltaPos(0, 1);
    EXPECT_EQ(SlotValue(macd, 0, 5), 200);
    form.DeltaPos(0, 1);
    EXPECT_EQ(SlotValue(macd, 0, 5), 199);
    EXPECT_EQ(SlotValue(macd, 0, 6), 50); // only the period's slot
    // One click and two direct steps; setting the text or showing the formula is not reported.
    EXPECT_EQ(changes, 3);
    // 1140 brings the saved values back into the form, not into the record.
    form.OnMessage(CDescFormDlg::kRestoreMessage, 0, 0);
    // 200 was the value when the form was last filled, before the three steps.
    EXPECT_EQ(form.CurrentValue(0), 200);
    EXPECT_EQ(SlotValue(macd, 0, 5), 199);
    // A typed value above the maximum applies as the maximum; text as 0.
    form.Edit(0)->setText("5000");
    form.Edit(1)->setText("abc");
    float out[6] = {};
    // The text "abc" reads as 0 and is then raised to the minimum of 2. The results go to three
    // places: the caller's array, the record and the edit, where the number is padded to five
    // places again.
    form.ApplyParams(out);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(SlotValue(macd, 1, 5), 2);
    EXPECT_EQ(form.Edit(0)->text().toStdString(), "  200");

    // No parameters: the sentence alone, no edits.
    form.ShowIndexParams(0, engine.GetIndexNo(0, "FSL"), 5, 0);
    EXPECT_TRUE(form.Layout().rows.empty());
    for (int k = 0; k < 6; ++k)
        EXPECT_FALSE(form.Edit(k)->isVisibleTo(&owner));
    Shot(&owner, "param_form_no_params");
    // Unknown formulas and clear leave it empty.
    form.ShowIndexParams(0, 9999, 5, 0);
    // With no record in the form, the two calls below must return without touching anything; the
    // test only asks that they survive.
    EXPECT_EQ(form.Record(), nullptr);
    form.DeltaPos(0, -1);
    form.ApplyParams(out);
}

// The key goes to the edit and not to the dialog, so the form has to pass it on. The timer fires
// once DoModal runs its event loop, and nothing else here closes the dialog.
TEST_F(FormulaDialogs, EscapeInTheFormClosesTheDialog)
{
    CIndexParamAdjustDlg dlg(nullptr, &engine);
    dlg.SetIndex(0, macd->number, 5, nullptr);
    QTimer::singleShot(0, &dlg, [&] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dlg.Form()->Edit(0), &esc);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// The dump shows each item as [kind:number], the two halves of the value kept in the tree item:
// kind in the upper 16 bits, number in the lower. Folders have kind 0, indicator formulas 3 and
// special items 4.
TEST_F(FormulaDialogs, ChooserTrees)
{
    {
        CIndexSelectDlg dlg(nullptr, &engine);
        dlg.SetOptions(0, 5, 0, "KDJ");
        dlg.OnInitDialog();
        const std::string tree = dlg.DumpTree();
        // Searching backwards from position 0 can match only at the start, so this tests how the
        // dump begins.
        EXPECT_EQ(tree.rfind("常用指标 [0:0]\n  MACD 平滑异同平均 [3:", 0), 0u) << tree;
        EXPECT_NE(tree.find("\n超买超卖型 [0:0]\n"), std::string::npos);
        EXPECT_NE(tree.find("\n特殊画线指标 [0:0]\n  EQUVOL 等量图 [4:0]\n"), std::string::npos);
        EXPECT_NE(tree.find("  TOW 宝塔线 [4:7]\n"), std::string::npos);
        // Main-chart indicators stay out of the folders; MA is one.
        EXPECT_EQ(tree.find("  MA 均线 "), std::string::npos);
        // The caller's formula is preselected.
        const int kdj = engine.GetIndexNo(0, "KDJ");
        // The shift binds tighter than the or, so this is kind 3 above the formula's number.
        EXPECT_EQ(dlg.Tree()->currentItem()->data(0, Qt::UserRole).toInt(), 3 << 16 | kdj);
        Shot(&dlg, "index_select_indicators");
    }
    {
        CIndexSelectDlg dlg(nullptr, &engine);
        // With 1 as the third option the same indicator type lists the main-chart formulas, so MA
        // appears here and MACD does not.
        dlg.SetOptions(0, 5, 1);
        dlg.OnInitDialog();
        const std::string tree = dlg.DumpTree();
        EXPECT_EQ(tree.rfind("主图指标 [0:0]\n  MA 均线 [3:0]\n", 0), 0u) << tree;
        EXPECT_NE(tree.find("  BOLL 布林线 [3:"), std::string::npos);
        EXPECT_EQ(tree.find("MACD"), std::string::npos);
    }
    {
        CIndexSelectDlg dlg(nullptr, &engine);
        dlg.SetOptions(2, 5, 1, "MACD交易");
        dlg.OnInitDialog();
        const std::string tree = dlg.DumpTree();
        EXPECT_EQ(tree.rfind("交易系统指示 [0:0]\n  MA交易 均线交叉交易系统 [1:0]\n", 0), 0u) << tree;
        // Every formula the engine counts for this type must hang under the single folder.
        EXPECT_EQ(dlg.Tree()->topLevelItem(0)->childCount(), engine.GetIndexNum(2));
        // The title is in traditional characters, while the dump gives the texts in simplified
        // ones.
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf16(u"交易系統指示"));
        Shot(&dlg, "index_select_trade_systems");
    }
    {
        CIndexSelectDlg dlg(nullptr, &engine);
        dlg.SetOptions(3, 5, 1);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.DumpTree().rfind("五彩K线指示 [0:0]\n  三连阳 连续三日收阳 [2:0]\n", 0), 0u) << dlg.DumpTree();
    }
    // A deleted formula is not listed.
    CalcFormulaDef s;
    s.name = "GONE";
    s.folder = 8;
    s.text = "X: C;";
    const int gone = engine.AddFormula(s);
    ASSERT_GE(gone, 0);
    // Deleted before the chooser is built, so its name must not turn up anywhere in the tree.
    ASSERT_TRUE(engine.DeleteFormula(0, gone));
    CIndexSelectDlg dlg(nullptr, &engine);
    dlg.SetOptions(0, 5, 0);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.DumpTree().find("GONE"), std::string::npos);
}

TEST_F(FormulaDialogs, ChooserResultsAndCancel)
{
    {
        // A special pick gives its number and the flag; the form stays empty.
        CIndexSelectDlg dlg(nullptr, &engine);
        dlg.SetOptions(0, 5, 0);
        // DoModal blocks, so the user's steps are queued first and run from its event loop.
        QTimer::singleShot(0, &dlg, [&] {
            EXPECT_TRUE(dlg.SelectData(4 << 16 | 3));
            EXPECT_EQ(dlg.Form()->Record(), nullptr);
            dlg.OnOK();
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_selected, 3);
        EXPECT_EQ(dlg.m_special, 1);
    }
    {
        // A formula: its number and six values; a folder does nothing.
        CIndexSelectDlg dlg(nullptr, &engine);
        dlg.SetOptions(0, 5, 0);
        QTimer::singleShot(0, &dlg, [&] {
            // OK on a folder must leave the dialog open with nothing chosen; the steps after it
            // rely on that.
            dlg.Tree()->setCurrentItem(dlg.Tree()->topLevelItem(0));
            dlg.OnOK();
            EXPECT_EQ(dlg.m_selected, -1);
            EXPECT_TRUE(dlg.SelectData(3 << 16 | macd->number));
            dlg.Form()->Spin(1)->Click(true);
            dlg.OnOK();
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_selected, macd->number);
        EXPECT_EQ(dlg.m_special, 0);
        EXPECT_EQ(dlg.m_params[0], 12);
        // The default of 26 and one click upwards.
        EXPECT_EQ(dlg.m_params[1], 27);
        EXPECT_EQ(dlg.m_params[2], 9);
    }
    // Cancel takes arrow changes back.
    const float before = SlotValue(macd, 0, 5);
    CIndexSelectDlg dlg(nullptr, &engine);
    dlg.SetOptions(0, 5, 0);
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_TRUE(dlg.SelectData(3 << 16 | macd->number));
        dlg.Form()->Spin(0)->Click(true);
        // An arrow writes to the engine's record at once, so Cancel has to put the old value back
        // itself.
        EXPECT_EQ(SlotValue(macd, 0, 5), before + 1);
        dlg.OnCancel();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(SlotValue(macd, 0, 5), before);
}

TEST_F(FormulaDialogs, UsageTexts)
{
    CIndexUsageDlg a(nullptr, &engine);
    a.SetIndex(0, "MACD");
    EXPECT_EQ(a.Caption(), "[MACD]指标用法");
    // The usage comes from the engine and is converted before it is shown, so the expected text
    // takes the same conversion.
    EXPECT_EQ(a.Text(), ConvertText(engine.UsageText(macd)));
    a.OnInitDialog();
    Shot(&a, "index_usage");
    CalcFormulaDef s;
    s.name = "NOTE";
    s.folder = 8;
    s.text = "X: C;";
    const int no = engine.AddFormula(s);
    CIndexUsageDlg b(nullptr, &engine);
    b.SetIndex(0, no, 0);
    // A formula added without usage text shows a fixed sentence instead of an empty box.
    EXPECT_EQ(b.Text(), ConvertText("无用法注释"));
    CIndexUsageDlg c(nullptr, &engine);
    // The last argument of 1 marks a special item: number 7 is TOW, as in the chooser's [4:7].
    c.SetIndex(0, 7, 1);
    EXPECT_EQ(c.Caption(), "[TOW]指标用法");
    CIndexUsageDlg d(nullptr, &engine);
    d.SetIndex(0, "NOSUCH");
    // An unknown name leaves the caption empty.
    EXPECT_TRUE(d.Caption().empty());
}

TEST_F(FormulaDialogs, AdjustDefaultsTouchOnePeriod)
{
    // Both slots differ from the default of 12, so restoring only slot 5 can be told from
    // restoring all.
    macd->params[0].value[5] = 20;
    macd->params[0].value[6] = 30;
    CIndexParamAdjustDlg dlg(nullptr, &engine);
    int changed = 0, removed = 0;
    dlg.onChanged = [&] { ++changed; };
    dlg.onRemove = [&] { ++removed; };
    dlg.SetIndex(0, macd->number, 5, nullptr);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), plat::DecodeText(950, ConvertText("[MACD]指标参数调整")));
    // The button stays hidden for an indicator even though onRemove is set.
    EXPECT_FALSE(dlg.item(CIndexParamAdjustDlg::IDC_REMOVE)->isVisibleTo(&dlg));
    Shot(&dlg, "index_param_adjust");
    dlg.OnDefaults();
    EXPECT_EQ(SlotValue(macd, 0, 5), 12);
    EXPECT_EQ(SlotValue(macd, 0, 6), 30);
    EXPECT_EQ(changed, 1);
    dlg.Form()->Edit(0)->setText("15");
    // OK applies the typed 15 and reports the second change.
    dlg.OnOK();
    EXPECT_EQ(SlotValue(macd, 0, 5), 15);
    EXPECT_EQ(changed, 2);
    // A trading system keeps the removal button; an unknown formula opens empty.
    CIndexParamAdjustDlg ts(nullptr, &engine);
    ts.onRemove = [&] { ++removed; };
    ts.SetIndex(2, 0, 5, nullptr);
    ts.OnInitDialog();
    EXPECT_TRUE(ts.item(CIndexParamAdjustDlg::IDC_REMOVE)->isVisibleTo(&ts));
    ts.OnRemove();
    // Only the trading system's dialog was asked to remove, so the shared counter stands at one.
    EXPECT_EQ(removed, 1);
    CIndexParamAdjustDlg none(nullptr, &engine);
    none.SetIndex(0, 9999, 5, nullptr);
    none.OnInitDialog();
    // No form is made for an unknown formula, so OnDefaults below has to manage without one.
    EXPECT_EQ(none.Form(), nullptr);
    none.OnDefaults();
}

TEST(ConditionFileDlg, ListsDeletesAndReportsFailure)
{
    qortest::TempFolder tmp;
    tmp.write("a.con", "1");
    tmp.write("B.CON", "2");
    tmp.write("c.cus", "3");
    tmp.write("d.Con", "4");
    std::filesystem::create_directories(tmp.path() / "x.con");
    std::vector<QString> boxes;
    // Stands in for the message box: it keeps the text, checks that the box is a warning and
    // answers OK, so the test never waits for a user.
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT type) {
        boxes.push_back(text);
        EXPECT_TRUE(type & MB_ICONWARNING);
        return IDOK;
    });
    CConditionFileDlg dlg;
    dlg.m_folder = tmp.winPath();
    dlg.m_kind = 0;
    dlg.OnInitDialog();
    // Extensions match whatever their case, the .cus file belongs to another kind, and the folder
    // x.con is left out. Names sort without regard to case; by byte value "B.CON" would come
    // first.
    EXPECT_EQ(dlg.Names(), (std::vector<std::string>{"a.con", "B.CON", "d.Con"}));
    Shot(&dlg, "condition_file_chooser");
    // Deleting asks nothing and keeps the selection near the line.
    dlg.List()->setCurrentRow(1);
    dlg.OnDelete();
    EXPECT_FALSE(tmp.exists("B.CON"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg.Names(), (std::vector<std::string>{"a.con", "d.Con"}));
    // Row 1 of three was deleted, and the selection moves to the row before it.
    EXPECT_EQ(dlg.List()->currentRow(), 0);
    // A file gone meanwhile cannot be deleted: the warning, and the list anew.
    dlg.List()->setCurrentRow(1);
    // Removed behind the dialog's back, so the list still shows a name whose deletion must fail.
    std::filesystem::remove(tmp.path() / "d.Con");
    dlg.OnDelete();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], plat::DecodeText(950, ConvertText("文件删除错误!")));
    EXPECT_EQ(dlg.Names(), (std::vector<std::string>{"a.con"}));
    // OK takes the selected name.
    QTimer::singleShot(0, &dlg, [&] { dlg.OnOK(); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_chosen, "a.con");
    // The hook refers to this test's local list, so it must be gone before the list is.
    plat::SetMessageBoxHook(nullptr);
}
