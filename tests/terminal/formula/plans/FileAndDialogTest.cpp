/*
 * Checks that selection plans survive the trip between engine, file and dialog, and that bad input
 * is refused without side effects. The engine tests compare a plan built in code with a stored
 * binary fixture, read it back under another data date, then feed in damaged copies. The dialog
 * tests share one fixture that opens a real dialog over a temporary user folder and collects its
 * message boxes, so a refusal shows up as an unchanged condition count plus one recorded text.
 * They drive the widgets first and then call the dialog's handlers directly, since each handler
 * reads the current widget state.
 */
#include "tests/terminal/formula/plans/PlanFixture.h"
#include "tests/terminal/formula/FakeSelectionPrompts.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/shell/app/TerminalFlags.h"
#include "terminal/formula/DescFormDlg.h"
#include "terminal/formula/plans/SelectPlanDlg.h"
#include "tests/support/TempFolder.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "platform/ui/MessageBox.h"

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <fstream>
#include <iterator>

using namespace plantest;

namespace {

std::string ReadFixture()
{
    // Binary mode matters because the bytes are compared exactly. A missing file yields an empty
    // string instead of an error, which the size check in PlanFileBytesAndReading catches.
    std::ifstream f(qortest::SourceDir() / "tests/terminal/formula/plans/plan_fixture.czh", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string FixtureText(size_t n)
{
    // The date counts towards n: 254 gives the nine characters "26-01-10 " and 245 times 'a'.
    return n == 0 ? std::string() : (std::string("26-01-10 ") + std::string(n, 'a')).substr(0, n);
}

// The plan the fixture holds.
void FillFixturePlan(CSelectPlanEngine& e)
{
    // The lengths cover an empty text, both sides of the step from 254 to 255, and 70000, which no
    // 16-bit length can hold. The four constants run 10.5, 11.5, 12.5, 13.5 and the dates 20260110
    // to 20260113, so the conditions can be told apart after reading.
    const size_t lengths[4] = {0, 254, 255, 70000};
    for (int i = 0; i < 4; ++i) {
        PlanCondition c;
        c.kind = 0;
        c.index = 3;
        c.op = 1;
        c.left = PlanOperand{0, 3, 0};
        c.right.push_back(PlanConstant(10.5f + float(i)));
        c.date = 20260110 + i;
        c.text = FixtureText(lengths[i]);
        e.AddCondition(c);
    }
}

} // namespace

TEST_F(PlanFixture, PlanFileBytesAndReading)
{
    const std::string fixture = ReadFixture();
    // Guards the comparison below: the texts alone take 254 + 255 + 70000 = 70509 of these bytes.
    ASSERT_EQ(fixture.size(), 70662u);
    CSelectPlanEngine written(&calc, &data);
    FillFixturePlan(written);
    PlanArchive out;
    written.Serialize(out);
    EXPECT_TRUE(out.bytes() == fixture);

    // Reading rewrites every date and date word to the table's data date.
    data.dataDate = 20260301;
    // The data date must be changed before this read, because Serialize takes the new dates from
    // the table while loading.
    CSelectPlanEngine read(&calc, &data);
    PlanArchive in(fixture.data(), fixture.size());
    ASSERT_TRUE(read.Serialize(in));
    ASSERT_EQ(read.Conditions().size(), 4u);
    for (const PlanCondition& c : read.Conditions())
        EXPECT_EQ(c.date, 20260301);
    EXPECT_EQ(read.Conditions()[0].text, "");
    EXPECT_EQ(read.Conditions()[1].text.substr(0, 9), "26-03-01 ");
    // Rewriting a date swaps eight characters for eight, so even the longest text keeps its
    // length.
    EXPECT_EQ(read.Conditions()[3].text.size(), 70000u);
    EXPECT_FLOAT_EQ(PlanOperandFloat(read.Conditions()[2].right[0]), 12.5f);
    PlanArchive again;
    read.Serialize(again);
    PlanArchive back(again.bytes().data(), again.bytes().size());
    CSelectPlanEngine twice(&calc, &data);
    ASSERT_TRUE(twice.Serialize(back));
    // Under an unchanged data date a second write and read must alter nothing more.
    EXPECT_EQ(twice.Conditions()[3].text, read.Conditions()[3].text);

    // Every date in the text is replaced, not just the leading one; a text without a date comes
    // back unchanged.
    EXPECT_EQ(CSelectPlanEngine::ReplaceTextDate("26-01-10 MA(5):MA1上穿26-01-10 ", 20270203),
              "27-02-03 MA(5):MA1上穿27-02-03 ");
    EXPECT_EQ(CSelectPlanEngine::ReplaceTextDate("nodate", 20270203), "nodate");
}

// A file that is not a plan: refused whole, nothing appended.
TEST_F(PlanFixture, BadPlanFilesAreRefusedWhole)
{
    const std::string fixture = ReadFixture();
    // Overwrites bytes in place, so a patched copy keeps the fixture's size and only the field at
    // that offset is wrong.
    auto patched = [&](size_t offset, const std::string& bytes) {
        std::string s = fixture;
        s.replace(offset, bytes.size(), bytes);
        return s;
    };
    // Both helpers copy the integer's memory as it stands, which gives low byte first on a
    // little-endian host.
    auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // First condition at offset 4: kind 4, index 8, operator 12, left
    // source 14, item 16, M 22, then its right operand at 30.
    const std::string cases[] = {
        fixture.substr(0, 3),
        fixture.substr(0, fixture.size() - 1),
        fixture.substr(0, 1000),
        patched(0, le32(0x80000000u)),
        patched(0, le32(0x7FFFFFFFu)),
        patched(4, le32(9)),
        patched(12, le16(12)),
        patched(14, le16(7)),
        patched(16, le16(16)),
        patched(22, le32(0x80000000u)),
        patched(30, le16(7)),
    };
    // The cut at 1000 bytes falls inside the 70000-character text, as everything else in the
    // fixture adds up to 662 bytes. Three conditions have been read by then, so the empty list
    // proves that a late failure also discards what was already parsed.
    for (const std::string& bad : cases) {
        CSelectPlanEngine e(&calc, &data);
        PlanArchive in(bad.data(), bad.size());
        EXPECT_FALSE(e.Serialize(in)) << bad.size();
        EXPECT_TRUE(e.Conditions().empty());
    }
    // An item id and a pattern index outside the tables.
    for (auto [kind, index, source] : {std::tuple{2, 99, 2}, std::tuple{4, 499, 3}, std::tuple{4, 31, 3}}) {
        // The engine writes these files itself, so their layout is right and only the lookup of
        // the index can refuse them. Pattern indexes are group times 100 plus position: group 0
        // has 31 entries, which makes 31 the first position past its end.
        CSelectPlanEngine w(&calc, &data);
        PlanCondition c;
        c.kind = kind;
        c.index = index;
        c.op = kind == 2 ? 1 : -1;
        c.left.source = int16_t(source);
        if (kind == 2)
            c.right.push_back(PlanConstant(1));
        c.text = "26-01-10 x";
        w.AddCondition(c);
        PlanArchive out;
        w.Serialize(out);
        CSelectPlanEngine r(&calc, &data);
        PlanArchive in(out.bytes().data(), out.bytes().size());
        EXPECT_FALSE(r.Serialize(in)) << kind << " " << index;
    }
}

TEST(PlanNames, SavedNamesAndPatternNotes)
{
    // The name is trimmed and lowered before the extension is added; a blank name gives an empty
    // result, not a bare ".czh".
    EXPECT_EQ(CSelectPlanDlg::PlanFileName(" My1 "), "my1.czh");
    EXPECT_EQ(CSelectPlanDlg::PlanFileName("   "), "");
    // GBK trail bytes in the letter range stay as they are.
    const std::string gbk = "\xB0\x41Plan";
    // The byte 0x41 is also ASCII 'A'. Lowering byte by byte would make it 0x61 and so a different
    // character, while the single-byte 'P' after it has to be lowered.
    EXPECT_EQ(CSelectPlanDlg::PlanFileName(gbk), "\xB0\x41plan.czh");
    qortest::TempFolder folder;
    folder.write("cleinfo.dat", "?XG0004\r\nline one\r\nline two\r\n?XG0005\r\nother\r\n");
    // The number selects the "?XG0004" heading, and the note runs with its line ends up to the
    // next heading. An unknown number and a missing file both give an empty note.
    EXPECT_EQ(CSelectPlanDlg::ReadPatternNote(folder.winPath() + "cleinfo.dat", 4), "line one\r\nline two\r\n");
    EXPECT_EQ(CSelectPlanDlg::ReadPatternNote(folder.winPath() + "cleinfo.dat", 6), "");
    EXPECT_EQ(CSelectPlanDlg::ReadPatternNote(folder.winPath() + "missing.dat", 4), "");
}

class PlanDialogTest : public PlanFixture {
protected:
    void SetUp() override
    {
        // The user folder and the message hook are set before the dialog exists, so its start-up
        // already sees both. The hook answers IDOK at once; a real message box would wait for a
        // user and stall the test.
        PlanFixture::SetUp();
        AppGlobals().userFolder = folder.winPath();
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            messages.push_back(plat::EncodeText(950, text));
            return IDOK;
        });
        dlg = std::make_unique<CSelectPlanDlg>(nullptr, nullptr, &calc, &data);
        dlg->OnInitDialog();
        dlg->show();
    }
    void TearDown() override
    {
        // The dialog goes first: it holds pointers to calc and data, and a message raised while it
        // closes still needs the hook, which captures this fixture.
        dlg.reset();
        plat::SetMessageBoxHook(nullptr);
    }
    // Selects the tree item of (kind, index).
    bool Select(int kind, int index)
    {
        // The tree keeps index and kind in one integer, index in the high 16 bits: (2, 40) becomes
        // 40 * 65536 + 2 = 2621442.
        const uint32_t want = (uint32_t(uint16_t(index)) << 16) | uint16_t(kind);
        for (QTreeWidgetItemIterator it(dlg->Tree()); *it; ++it)
            if (uint32_t((*it)->data(0, Qt::UserRole).toInt()) == want) {
                dlg->Tree()->setCurrentItem(*it);
                return true;
            }
        return false;
    }
    qortest::TempFolder folder;
    // Texts in code page 950, in order of appearance. They pile up until a test clears them.
    std::vector<std::string> messages;
    std::unique_ptr<CSelectPlanDlg> dlg;
};

TEST_F(PlanDialogTest, AddingConditionsWithItsRefusals)
{
    ASSERT_TRUE(Select(2, 40)); // "现价"
    dlg->OperatorCombo()->setCurrentIndex(1);
    for (int k = 0; k < 30; ++k) {
        // Values 1 to 30 all differ, so none is turned away as a duplicate before the limit of 30
        // is reached.
        dlg->ValueCombo()->setEditText(QString::number(k + 1));
        dlg->OnAddCondition();
    }
    EXPECT_EQ(dlg->ConditionCount(), 30);
    EXPECT_TRUE(messages.empty());
    dlg->ValueCombo()->setEditText(QStringLiteral("99"));
    dlg->OnAddCondition();
    EXPECT_EQ(dlg->ConditionCount(), 30);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(std::string(ConvertText("条件太多"))), std::string::npos);
    // Duplicates and fractional ranks.
    dlg->List()->setCurrentRow(29);
    // Removing the last row frees one place, so the refusals that follow cannot come from the
    // limit.
    dlg->OnDeleteCondition();
    messages.clear();
    dlg->ValueCombo()->setEditText(QStringLiteral("5"));
    dlg->OnAddCondition();
    EXPECT_EQ(dlg->ConditionCount(), 29);
    EXPECT_EQ(messages.size(), 1u);
    dlg->OperatorCombo()->setCurrentIndex(4); // "排名前"
    dlg->ValueCombo()->setEditText(QStringLiteral("10.5"));
    dlg->OnAddCondition();
    EXPECT_EQ(dlg->ConditionCount(), 29);
    EXPECT_EQ(messages.size(), 2u);
    dlg->ValueCombo()->setEditText(QStringLiteral("10"));
    dlg->OnAddCondition();
    // A value of 10 is already listed under the other operator; the pair of operator and value is
    // what must be unique.
    EXPECT_EQ(dlg->ConditionCount(), 30);
    EXPECT_EQ(dlg->Engine().HasRankConditions(), 1);
}

TEST_F(PlanDialogTest, SaveLoadAndRun)
{
    // Answers the dialog's question for a plan name, so it has to stay alive until OnSavePlan
    // returns. The blanks and the capital in the answer show that the saved name goes through the
    // same clean-up as PlanFileName.
    auto prompts = std::make_unique<formulatest::FakeSelectionPrompts>();
    prompts->input = [](QWidget*, const std::string&, const std::string&, const std::string&, std::string* out) {
        *out = " My1 ";
        return true;
    };
    ASSERT_TRUE(Select(2, 40));
    dlg->OperatorCombo()->setCurrentIndex(1);
    dlg->ValueCombo()->setEditText(QStringLiteral("1"));
    dlg->OnAddCondition();
    ASSERT_TRUE(Select(4, 100)); // "上档盘整后大阳突破"
    dlg->OnAddCondition();
    ASSERT_EQ(dlg->ConditionCount(), 2);
    dlg->OnSavePlan();
    prompts.reset();
    EXPECT_TRUE(folder.exists("my1.czh"));
    // Set between saving and loading, so the dates checked below can be traced to the load.
    data.dataDate = 20260110;
    for (QRadioButton* r : dlg->findChildren<QRadioButton*>())
        if (r->text() == QString::fromUtf16(u"全部條件相或"))
            r->setChecked(true);
    ASSERT_EQ(dlg->Combination(), 1);
    ASSERT_TRUE(dlg->LoadPlanFile("my1.czh"));
    // Loading replaces the list; appending would give 4. The combination chosen above must outlast
    // the load.
    EXPECT_EQ(dlg->ConditionCount(), 2);
    for (const PlanCondition& c : dlg->Engine().Conditions()) {
        EXPECT_EQ(c.date, 20260110);
        EXPECT_EQ(c.text.substr(0, 9), "26-01-10 ");
    }
    EXPECT_EQ(dlg->Combination(), 1);
    EXPECT_FALSE(dlg->LoadPlanFile("none.czh"));
    // A failed load still empties the list, which is why a condition is added again before the
    // run.
    EXPECT_EQ(dlg->ConditionCount(), 0);

    // "1分钟" refuses to run.
    ASSERT_TRUE(Select(2, 40));
    dlg->ValueCombo()->setEditText(QStringLiteral("1"));
    dlg->OnAddCondition();
    messages.clear();
    dlg->PeriodCombo()->setCurrentIndex(0);
    dlg->RunSelection(-1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(std::string(ConvertText("暂不支持此周期"))), std::string::npos);
    // A refused run must leave no busy task behind, or the terminal would go on counting as busy.
    EXPECT_TRUE(dlg->Idle());
    EXPECT_EQ(BusyTaskCount(), 0);
}

// An indicator line against another line, a constant and itself ("上涨"
// clears the value): the texts and operands the plan keeps.
TEST_F(PlanDialogTest, IndicatorConditions)
{
    const int ma = calc.GetIndexNo(0, "MA");
    ASSERT_GE(ma, 0);
    ASSERT_TRUE(Select(0, ma));
    ASSERT_GE(dlg->LineCombo()->count(), 2);
    EXPECT_FALSE(dlg->ParamForm()->isHidden());
    dlg->LineCombo()->setCurrentIndex(0);
    dlg->OperatorCombo()->setCurrentIndex(6); // "上穿"
    dlg->ValueCombo()->setCurrentIndex(0);    // the second line
    dlg->OnAddCondition();
    dlg->ValueCombo()->setEditText(QStringLiteral("12.5"));
    dlg->OnAddCondition();
    dlg->OperatorCombo()->setCurrentIndex(8); // "上涨"
    EXPECT_TRUE(dlg->ValueCombo()->isHidden());
    dlg->OnAddCondition();
    ASSERT_EQ(dlg->ConditionCount(), 3);
    const std::vector<PlanCondition>& c = dlg->Engine().Conditions();
    // The formula decides whether its lines count as prices, so the expected source of the right
    // operand follows the left one.
    const bool prices = c[0].left.source == kPlanPrice;
    EXPECT_EQ(c[0].right[0].source, prices ? kPlanPrice : kPlanLine);
    EXPECT_EQ(c[1].right[0].source, kPlanConstant);
    EXPECT_FLOAT_EQ(PlanOperandFloat(c[1].right[0]), 12.5f);
    // An operator without a value still stores a right operand: the left line itself.
    EXPECT_EQ(c[2].right[0].source, c[2].left.source);
    EXPECT_EQ(c[2].right[0].item, c[2].left.item);
    EXPECT_EQ(c[0].text.substr(0, 9), dlg->DateEdit()->date().toString(QStringLiteral("yy-MM-dd ")).toStdString());
    EXPECT_NE(c[0].text.find("MA("), std::string::npos);
    EXPECT_TRUE(messages.empty());
    // Keeps a picture of the dialog for viewing; its result is not checked.
    dlg->grab().save(QString::fromStdString((qortest::BuildDir() / "select_plan_conditions.png").string()));
}

// Another window's run keeps the busy flag when this one closes idle or ends
// its own run.
TEST_F(PlanDialogTest, ClosingNeverClearsAnotherRunsBusyFlag)
{
    // Stands in for the other window's run. Neither the refused run nor OnCancel may end a task it
    // did not begin; only the matching EndBusyTask below clears the flag.
    BeginBusyTask();
    ASSERT_TRUE(Select(2, 40));
    dlg->ValueCombo()->setEditText(QStringLiteral("1"));
    dlg->OnAddCondition();
    dlg->RunSelection(-1); // no range securities without a table: refused
    EXPECT_TRUE(TerminalBusyFlag());
    dlg->OnCancel();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(TerminalBusyFlag());
    EndBusyTask();
    EXPECT_FALSE(TerminalBusyFlag());
}
