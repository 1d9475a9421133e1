// The block and mark windows under the offscreen platform: the page, the
// choosers, the set and membership dialogs, the batch and mark dialogs, and
// their pictures in the build folder's gallery.

#include "tests/terminal/blocks/BlocksTestSupport.h"

#include "terminal/blocks/BlockPage.h"
#include "terminal/blocks/BlockSetDialogs.h"
#include "terminal/blocks/MarkDialogs.h"
#include "terminal/blocks/SelectBlockDlg.h"

#include "terminal/controls/DragListCtrl.h"
#include "terminal/view/SecurityMarks.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

using blockstest::BlocksFixture;

class DialogsTest : public BlocksFixture {
protected:
    void TearDown() override
    {
        // The runner is global and a test may leave a lambda in it that refers to its own local
        // variables, so it is cleared after every test.
        MarkTextDialogRunner() = nullptr;
        BlocksFixture::TearDown();
    }
    // A control that does not exist counts as disabled, so an expected "disabled" does not prove
    // that the control is there.
    static bool Enabled(plat::Dialog& d, int id) { return d.item(id) && d.item(id)->isEnabled(); }
    static int Ticked(QTreeWidget* list)
    {
        int n = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            n += list->topLevelItem(i)->checkState(0) == Qt::Checked;
        return n;
    }
    static void Tick(QTreeWidget* list, int row, bool on = true)
    {
        list->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    void Shoot(QWidget& w, const char* name)
    {
        const QDir root(QString::fromStdString(qortest::BuildDir().string()));
        ASSERT_TRUE(root.mkpath(u"gallery"_qs));
        w.show();
        // Pending layout and paint events are handled before the window is grabbed.
        QApplication::processEvents();
        const QImage image = w.grab().toImage();
        ASSERT_FALSE(image.isNull()) << name;
        // The pixel near the corner is taken as the background colour. Every second pixel in both
        // directions is compared with it, and more than 50 must differ, which catches a blank
        // window.
        const QColor face = image.pixelColor(1, 1);
        int marked = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                marked += image.pixelColor(x, y) != face;
        EXPECT_GT(marked, 50) << name;
        EXPECT_TRUE(image.save(root.filePath(u"gallery/blocks_"_qs + QString::fromLatin1(name) + u".png"_qs), "PNG"));
        w.hide();
    }
};

TEST_F(DialogsTest, TheChooserReturnsPositionsAndRemembersTheLastOne)
{
    {
        CSelectBlockDlg dlg;
        dlg.OnInitDialog();
        EXPECT_FALSE(Enabled(dlg, IDOK)) << "choose mode waits for a selection";
        dlg.OnOK();
        // -3 is the result while nothing was chosen. It lies below -2 and -1, which stand for the
        // two reserved blocks.
        EXPECT_EQ(dlg.result, -3);
    }
    struct Case {
        int position;
        int result;
        bool canDelete;
    };
    // The result is the position minus 2: favourites at 0 give -2, condition results at 1 give -1,
    // and position 3 gives user block 1. Of these, just the user block may be deleted.
    for (const Case c : {Case{0, -2, false}, Case{1, -1, false}, Case{3, 1, true}}) {
        CSelectBlockDlg dlg;
        dlg.OnInitDialog();
        dlg.SelectPosition(c.position);
        EXPECT_TRUE(Enabled(dlg, IDOK));
        EXPECT_EQ(Enabled(dlg, CSelectBlockDlg::IDC_DELETE), c.canDelete);
        dlg.OnOK();
        EXPECT_EQ(dlg.result, c.result);
    }
    // Add mode: the ticked list goes into the chosen block, and the choice
    // is selected next time, unless the list became shorter.
    CSelectBlockDlg::LastPosition() = 0;
    {
        CSelectBlockDlg dlg;
        dlg.chooseOnly = 0;
        // The -5 is no security number. It must be skipped, and the file below holds two lines.
        dlg.numbers = {Plain(0, 1), -5, Plain(1, 1)};
        dlg.OnInitDialog();
        // The dialogs of the loop above ended at position 3, so the remembered position was set
        // back to 0 first.
        EXPECT_EQ(dlg.Selected(), 0);
        dlg.SelectPosition(3);
        dlg.OnOK();
    }
    EXPECT_EQ(folder.read(BlockPath("OTHR")), Line(Plain(0, 1)) + "\r\n" + Line(Plain(1, 1)) + "\r\n");
    EXPECT_EQ(CSelectBlockDlg::LastPosition(), 3);
    {
        CSelectBlockDlg dlg;
        dlg.chooseOnly = 0;
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.Selected(), 3);
        EXPECT_EQ(dlg.windowTitle(), BlockShown("加入到自选股/板块"));
    }
    // One user block fewer leaves positions 0 to 2. The remembered 3 no longer exists and the
    // selection falls back to 0.
    UserBlockList().pop_back();
    CSelectBlockDlg shorter;
    shorter.chooseOnly = 0;
    shorter.OnInitDialog();
    EXPECT_EQ(shorter.Selected(), 0);
}

TEST_F(DialogsTest, TheCategoryChooserTicksAndReturnsReferences)
{
    {
        CSelectCategoryDlg dlg;
        dlg.marketsOnly = true;
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.ItemCount(), 13);
    }
    CSelectCategoryDlg dlg;
    BlockRef pre{kRefRegion, 2, {}};
    dlg.refs = {pre};
    dlg.OnInitDialog();
    ASSERT_GT(dlg.ItemCount(), 101);
    EXPECT_TRUE(dlg.Ticked(17 + 2));
    dlg.Toggle(5);
    dlg.Toggle(dlg.ItemCount() - 1);
    // This entry was ticked by the reference passed in, so the toggle removes it. The result holds
    // the final ticks and not the initial references.
    dlg.Toggle(17 + 2);
    dlg.OnOK();
    ASSERT_EQ(dlg.refs.size(), 2u);
    EXPECT_EQ(dlg.refs[0].kind, kRefMarketClass);
    EXPECT_EQ(dlg.refs[0].index, 5);
    EXPECT_EQ(dlg.refs[1].kind, kRefUser);
    EXPECT_EQ(BlockRefName(dlg.refs[1]), "Other");

    CSelectCategoryDlg single;
    single.singleChoice = true;
    single.OnInitDialog();
    EXPECT_EQ(single.windowTitle(), BlockShown("选择分类或板块"));
    single.OnOK();
    EXPECT_TRUE(single.refs.empty()) << "no selection: nothing and the dialog stays";
    // Row 49 is 17 market classes plus 32 regions, the first industry, hence index 0 below.
    single.List()->setCurrentRow(49);
    single.OnOK();
    ASSERT_EQ(single.refs.size(), 1u);
    EXPECT_EQ(single.refs[0].kind, kRefIndustry);
    EXPECT_EQ(single.refs[0].index, 0);
}

TEST_F(DialogsTest, TheNameDialogChecksItsTexts)
{
    CBlockNameDlg dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), BlockShown("新建板块"));
    auto* name = static_cast<QLineEdit*>(dlg.item(CBlockNameDlg::IDC_NAME));
    auto* shortName = static_cast<QLineEdit*>(dlg.item(CBlockNameDlg::IDC_SHORT));
    // A Chinese name fills the short name with its initials.
    name->setFocus();
    name->setText(BlockStored("中国股"));
    // QLineEdit sends textEdited for typing but not for setText, so the test emits it itself.
    emit name->textEdited(name->text());
    EXPECT_EQ(shortName->text(), u"ZGG"_qs);
    shortName->setText(u"abc"_qs);
    emit shortName->textEdited(shortName->text());
    EXPECT_EQ(shortName->text(), u"ABC"_qs);
    struct Case {
        QString name, shortName;
        const char* refusal;
    };
    // TJG and ZXG are refused as duplicates although UserBlockList does not contain them, because
    // the reserved blocks use them. The short name also becomes a file name, which rules out "A/B"
    // and "..".
    const Case cases[] = {
        {u""_qs, u"AB"_qs, "请输入板块名称!"},
        {u"Mine2"_qs, u""_qs, "请输入板块简称!建议用英文字母"},
        {u"Mine2"_qs, u"TJG"_qs, "存在相同的板块简称,请重新输入!"},
        {u"Mine2"_qs, u"ZXG"_qs, "存在相同的板块简称,请重新输入!"},
        {u"Mine2"_qs, u"A/B"_qs, "请输入板块简称!建议用英文字母"},
        {u"Mine2"_qs, u".."_qs, "请输入板块简称!建议用英文字母"},
    };
    for (const Case& c : cases) {
        // Said searches every recorded box, so a message from an earlier case would otherwise
        // satisfy this one.
        boxes.clear();
        name->setText(c.name);
        shortName->setText(c.shortName);
        dlg.OnOK();
        EXPECT_TRUE(Said(c.refusal)) << c.refusal;
        // A refused OK leaves the dialog's result untouched.
        EXPECT_TRUE(dlg.name.empty());
    }
    // The blanks around the name are trimmed before it is stored.
    name->setText(u"  Mine2  "_qs);
    shortName->setText(u"M2"_qs);
    dlg.OnOK();
    EXPECT_EQ(dlg.name, "Mine2");
    EXPECT_EQ(dlg.shortName, "M2");
}

TEST_F(DialogsTest, ThePageEditsThroughItsListsAndKeys)
{
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(Plain(1, 2)));
    int genieRuns = 0;
    char seed = 0;
    // Returning true accepts the input, and the text is a block line that the page adds to the
    // current block. The first typed character is kept to show that it reached the genie.
    BlockManagerHooks().runGenie = [&](char first, int& kind, std::string& text) {
        ++genieRuns;
        seed = first;
        kind = 0;
        text = Line(Plain(0, 3));
        return true;
    };
    CBlockPage page;
    page.OnInitDialog();
    EXPECT_FALSE(Enabled(page, CBlockPage::IDC_ADD));
    // The two reserved blocks come before the two user blocks, so row 2 is "Mine".
    ASSERT_EQ(page.BlockList()->topLevelItemCount(), 4);
    page.BlockList()->setCurrentItem(page.BlockList()->topLevelItem(2));
    EXPECT_EQ(page.Manager().Current(), 2);
    EXPECT_TRUE(Enabled(page, CBlockPage::IDC_ADD));
    EXPECT_TRUE(Enabled(page, CBlockPage::IDC_DELETE));
    ASSERT_EQ(page.MemberList()->GetItemCount(), 2);
    EXPECT_EQ(page.MemberList()->topLevelItem(0)->text(0), plat::DecodeText(950, NameOf(Plain(0, 1)).c_str()));
    // A typed digit in the member list opens the genie with it.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, u"6"_qs);
    // sendEvent delivers the key before it returns, so the effects can be checked at once.
    QApplication::sendEvent(page.MemberList(), &key);
    EXPECT_EQ(genieRuns, 1);
    EXPECT_EQ(seed, '6');
    ASSERT_EQ(page.MemberList()->GetItemCount(), 3);
    // Down with the first selected swaps it with the second.
    page.MemberList()->topLevelItem(0)->setSelected(true);
    // The order goes from (0,1), (1,2), (0,3) to (1,2), (0,1), (0,3). The selection moves along
    // with the security, so pressing again would move the same one further.
    page.OnStockDown();
    EXPECT_EQ(page.Manager().Members()[1], Plain(0, 1));
    EXPECT_TRUE(page.MemberList()->topLevelItem(1)->isSelected());
    page.MemberList()->clearSelection();
    page.OnStockUp();
    EXPECT_TRUE(Said("请选中股票"));
    // The reserved blocks cannot be deleted or renamed.
    page.BlockList()->setCurrentItem(page.BlockList()->topLevelItem(0));
    EXPECT_FALSE(Enabled(page, CBlockPage::IDC_DELETE));
    EXPECT_FALSE(Enabled(page, CBlockPage::IDC_RENAME));
    // The file already holds the added security and the new order, without any separate save step
    // in this test.
    EXPECT_EQ(folder.read(BlockPath("MINE")),
              "\r\n" + Line(Plain(1, 2)) + "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(Plain(0, 3)));
    // Goes back to "Mine" so that the picture shows a filled member list.
    page.BlockList()->setCurrentItem(page.BlockList()->topLevelItem(2));
    Shoot(page, "page");
}

TEST_F(DialogsTest, TheBatchDialogsDeleteRuleAndClipboardMode)
{
    struct Case {
        int noDelete, kind, number;
        bool enabled;
    };
    // Removing needs noDelete at 0 and a source that can lose members: kind 14 or 15, or kind -1
    // with the number of an existing user block. Number 100 has no block, and kinds 13 and 16 test
    // both sides of the allowed pair.
    const Case cases[] = {
        {0, -1, 1, true},  {0, 14, -1, true}, {0, 15, -1, true}, {1, -1, 1, false}, {0, 3, -1, false},
        {0, 13, -1, false}, {0, 16, -1, false}, {0, 17, -1, false}, {0, -1, 100, false}, {0, 0, -1, false},
    };
    for (const Case& c : cases) {
        CBatchStockOpDlg dlg;
        dlg.noDelete = c.noDelete;
        dlg.sourceKind = c.kind;
        dlg.sourceNumber = c.number;
        dlg.numbers = {Plain(0, 1)};
        dlg.OnInitDialog();
        EXPECT_EQ(Enabled(dlg, CBatchStockOpDlg::IDC_REMOVE), c.enabled) << c.kind << "/" << c.number;
    }
    CBatchStockOpDlg clip;
    clip.clipboardMode = 1;
    clip.topmost = 1;
    clip.numbers = {Plain(0, 1), Plain(1, 1), Plain(0, 2)};
    clip.OnInitDialog();
    // In clipboard mode every security starts ticked, unlike the dialog opened from a block
    // further down, which starts with none.
    EXPECT_EQ(Ticked(clip.List()), 3);
    EXPECT_TRUE(clip.item(CBatchStockOpDlg::IDC_REMOVE)->isHidden());
    EXPECT_EQ(clip.windowTitle(), BlockShown("从剪贴板监控到3只股票信息"));
    EXPECT_TRUE(clip.windowFlags() & Qt::WindowStaysOnTopHint);
    Shoot(clip, "batch_clipboard");

    // From a user block's screen the ticked securities leave its file.
    folder.write(BlockPath("OTHR"), "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(Plain(0, 2)));
    CBatchStockOpDlg fromBlock;
    fromBlock.noDelete = 0;
    fromBlock.sourceKind = -1;
    fromBlock.sourceNumber = 1;
    fromBlock.numbers = {Plain(0, 1), Plain(0, 2)};
    fromBlock.OnInitDialog();
    EXPECT_EQ(Ticked(fromBlock.List()), 0);
    fromBlock.OnRemove();
    EXPECT_TRUE(boxes.empty()) << "nothing ticked, nothing asked";
    Tick(fromBlock.List(), 1);
    // The queued answer goes to the confirmation box. Cancel must leave the removed count at 0,
    // and the same tick is then used again with OK.
    answers = {IDCANCEL};
    fromBlock.OnRemove();
    EXPECT_EQ(fromBlock.removed, 0);
    answers = {IDOK};
    fromBlock.OnRemove();
    EXPECT_EQ(fromBlock.removed, 1);
    // The landed remover drops the line with the break before the next.
    EXPECT_EQ(folder.read(BlockPath("OTHR")), "\r\n" + Line(Plain(0, 1)) + "\r\n");
}

TEST_F(DialogsTest, MarksByKindAndTextMarksOnePerSecurity)
{
    const int16_t a = Plain(0, 1), b = Plain(0, 2), c = Plain(1, 1);
    CMarkManagerDlg dlg;
    dlg.OnInitDialog();
    // The kinds are ticked in the order 3, 1 below, yet the list goes by mark number.
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0) << "empty until a mark kind is ticked";
    SetStockMark(store->GetStock(c), 1);
    SetStockMark(store->GetStock(a), 3);
    SetStockMark(store->GetStock(b), 1);
    dlg.SetFilter(3, true);
    // The test does not assume which of b and c has the smaller number, hence the min and max in
    // the expected list.
    dlg.SetFilter(1, true);
    // Mark 1 before mark 3, each in number order.
    EXPECT_EQ(dlg.listed, (std::vector<int16_t>{std::min(b, c), std::max(b, c), a}));
    EXPECT_EQ(dlg.List()->topLevelItem(2)->text(2), u"③"_qs);
    Shoot(dlg, "mark_manager");
    // Unmarking removes the rows that no longer carry a ticked kind.
    Tick(dlg.List(), 0);
    // Row 0 is the smaller of b and c with mark 1. Once its mark is 0 it fits neither ticked kind
    // and leaves the list.
    dlg.OnMarkCommand(CMarkListDlg::kCmdUnmark);
    EXPECT_EQ(dlg.listed.size(), 2u);
    EXPECT_EQ(store->GetStock(std::min(b, c))->mark, 0);
    boxes.clear();
    // With no row ticked, both commands must stop at their message.
    dlg.TickAll(false);
    dlg.OnMarkCommand(CMarkListDlg::kCmdFirstMark + 1);
    EXPECT_TRUE(Said("请在左边勾选需要标记的证券."));
    dlg.OnAddToBlock();
    EXPECT_TRUE(Said("请在左边勾选需要加入板块的证券."));

    // "标记文字" with three ticked securities asks three times.
    int asks = 0;
    // Runs in place of the modal text dialog. It sets a text on the security it is given, and
    // returning true reports the text as accepted.
    MarkTextDialogRunner() = [&](QWidget*, int16_t n) {
        ++asks;
        SetStockMarkText(store->GetStock(n), "note");
        return true;
    };
    CBatchStockOpDlg batch;
    batch.numbers = {a, b, c};
    batch.OnInitDialog();
    batch.TickAll(true);
    batch.OnMarkCommand(CMarkListDlg::kCmdUnmark + 7);
    EXPECT_EQ(asks, 3);
    // Setting a text replaces whatever number mark the security carried with the note mark.
    EXPECT_EQ(store->GetStock(b)->mark, kMarkNote);
}

TEST_F(DialogsTest, TheBlocksOfASecurity)
{
    const int16_t s = Plain(0, 4);
    {
        CStockBlocksDlg dlg;
        dlg.code = MemberCode(s);
        dlg.market = 0;
        // With no block to list, DoModal returns after the message without waiting for input, so
        // no timer is needed to close a dialog here.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(Said("该股票不属于任何自定义板块"));
    }
    folder.write(BlockPath("ZXG"), "\r\n" + Line(s));
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(s));
    CStockBlocksDlg dlg;
    dlg.code = MemberCode(s);
    dlg.market = 0;
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
    // The favourites are listed here although they are not in UserBlockList, and they come before
    // the user blocks.
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(0), u"ZXG"_qs);
    EXPECT_EQ(Ticked(dlg.List()), 2);
    Shoot(dlg, "stock_blocks");
    // Unticking the first row protects ZXG: removal touches the blocks still ticked, so MINE loses
    // its line while the favourites file stays as written.
    Tick(dlg.List(), 0, false);
    dlg.OnRemove();
    EXPECT_EQ(folder.read(BlockPath("MINE")), "\r\n" + Line(Plain(0, 1)) + "\r\n");
    EXPECT_EQ(folder.read(BlockPath("ZXG")), "\r\n" + Line(s));
    // SetUp put the flag at 0, so the 1 comes from this removal.
    EXPECT_EQ(BlocksChangedFlag(), 1);
}

TEST_F(DialogsTest, TheSetDialogComputesAndSaves)
{
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(Plain(0, 2)) + "\r\n" + Line(Plain(1, 3)));
    folder.write(BlockPath("OTHR"), "\r\n" + Line(Plain(1, 3)) + "\r\n" + Line(Plain(1, 4)) + "\r\n" + Line(Plain(0, 2)));
    CBlockSetOpDlg dlg(nullptr);
    dlg.OnInitDialog();
    dlg.OnCompute();
    EXPECT_TRUE(Said("请选择两个股票组合!"));
    BlockRef a{kRefUser, 0, {}}, b{kRefUser, 1, {}};
    SetBlockRefName(a, "Mine");
    SetBlockRefName(b, "Other");
    dlg.SetOperand(0, a);
    dlg.SetOperand(1, b);
    // Operation 2 is the intersection in the order of the second operand: OTHR lists (1,3), (1,4),
    // (0,2), and of these MINE also holds the first and the last.
    dlg.SetOperation(2);
    dlg.OnCompute();
    EXPECT_EQ(dlg.result, (std::vector<int16_t>{Plain(1, 3), Plain(0, 2)}));
    ASSERT_EQ(dlg.ResultList()->GetItemCount(), 2);
    EXPECT_TRUE(dlg.ResultList()->topLevelItem(0)->text(0).startsWith(QString::fromLatin1(MemberCode(Plain(1, 3)).c_str())));
    // Operation 1 keeps what exactly one block holds: (0,1) from MINE, then (1,4) from OTHR. The
    // operands stay set between the two runs.
    dlg.SetOperation(1);
    dlg.OnCompute();
    EXPECT_EQ(dlg.result, (std::vector<int16_t>{Plain(0, 1), Plain(1, 4)}));
    Shoot(dlg, "set_operations");
}

TEST_F(DialogsTest, PicturesOfTheSmallDialogs)
{
    CBlockNameDlg name;
    // The fields are filled before OnInitDialog, and newMode 0 opens the dialog for an existing
    // block instead of a new one.
    name.name = "Mine";
    name.shortName = "MINE";
    name.newMode = 0;
    name.OnInitDialog();
    Shoot(name, "block_name");
    CImportTextDlg text;
    text.Edit()->setPlainText(u"今日推薦 600000 浦發銀行"_qs);
    Shoot(text, "import_text");
    CSelectBlockDlg chooser;
    chooser.OnInitDialog();
    chooser.SelectPosition(2);
    Shoot(chooser, "select_block");
    CSelectCategoryDlg categories;
    categories.OnInitDialog();
    categories.Toggle(3);
    Shoot(categories, "select_category");
    CStockOwnerBlocksDlg owner(nullptr);
    // The block file is written before the security is shown, so at least one category is certain
    // to be listed.
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 1)));
    owner.OnInitDialog();
    owner.OnShowStock(Plain(0, 1));
    EXPECT_GE(owner.CategoryList()->topLevelItemCount(), 1);
    Shoot(owner, "owner_blocks");
    owner.OnCancel();
}

TEST_F(DialogsTest, TheTextImportLoadsAFile)
{
    // The length of 16 is given explicitly, as the string would otherwise end at the embedded
    // zero: 4 bytes of GBK, 7 of blank and digits, the zero and "tail".
    folder.write("news.txt", std::string("\xC6\xD6\xB7\xA2 600000\0tail", 16));
    CImportTextDlg dlg;
    EXPECT_FALSE(dlg.LoadFile(folder.winPath() + "missing.txt"));
    ASSERT_TRUE(dlg.LoadFile(folder.winPath() + "news.txt"));
    // The bytes are decoded as GBK and the text ends at the zero, so "tail" does not appear.
    EXPECT_EQ(dlg.Edit()->toPlainText(), u"浦发 600000"_qs);
    dlg.OnOK();
    EXPECT_EQ(dlg.text, u"浦发 600000"_qs);
}

} // namespace
