// The block and mark windows as the running terminal reaches them: a main
// frame with the block windows bound to it, its commands and messages.

#include "tests/terminal/blocks/BlocksTestSupport.h"

#include "terminal/blocks/BlockPage.h"
#include "terminal/blocks/BlockSetDialogs.h"
#include "terminal/blocks/BlocksBinding.h"
#include "terminal/blocks/MarkDialogs.h"
#include "terminal/blocks/BlockSets.h"
#include "terminal/blocks/SelectBlockDlg.h"

#include "terminal/userfiles/InfoLists.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/download/DataUpdate.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockKind.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "shared/controls/MyTreeCtrl.h"
#include "terminal/shell/trees/TreePanel.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "tests/support/TestFrameDialogs.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/options/SystemOptions.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

using blockstest::BlocksFixture;

// The module actions' block chooser over the frame, as the terminal's
// frame host answers it.
struct FrameBlockTools final : FrameTools {
    // Borrowed, not owned: SetUp points it at the fixture's frame, and TearDown withdraws this
    // object before that frame is destroyed.
    CMainFrame* frame = nullptr;
    void RefreshQuotes(int, const std::vector<int16_t>&, const void*, QuoteReplyTargets&) override {}
    void ChooseBlock(int action, const std::vector<int16_t>& list) override { ChooseModuleBlock(frame, action, list); }
};

// Builds a fresh main frame for each test and binds the block windows to it, so a test can drive
// them by sending the frame the same commands and messages as the running program does.
class WiringTest : public BlocksFixture {
protected:
    void SetUp() override
    {
        BlocksFixture::SetUp();
        Shell().connect = ConnectConfig{};
        // View registrations are global, so they are dropped here and again in TearDown to keep
        // one test's views out of the next.
        ViewRegistry().Clear();
        // The frame's own dialogs and the block windows, as the program answers them.
        qortest::TestCommands().runDialog = [this](UINT command, int mode) { return frame->RunDialogCommand(command, mode); };
        qortest::TestCommands().makeToolWindow = MakeBlockToolWindow;
        qortest::TestCommands().runToolDialog = [this](HWND, UINT command) { return RunBlockToolDialog(frame.get(), command); };
        // The command hooks set above use the frame when they are called, not when they are
        // installed, so they may be in place before it exists. Binding the windows and providing
        // the tools need the finished frame and come after LoadFrame.
        frame = std::make_unique<CMainFrame>();
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        BindBlockWindows(frame.get());
        tools.frame = frame.get();
        FrameTools::Provide(&tools);
    }
    // Undoes SetUp roughly backwards. The tools and the window binding refer to the frame, so both
    // are withdrawn while it still exists; the hooks capture this fixture and are reset before it
    // goes away.
    void TearDown() override
    {
        FrameTools::Provide(nullptr);
        UnbindBlockWindows();
        frame.reset();
        qortest::ResetTestCommands();
        ViewRegistry().Clear();
        BlocksFixture::TearDown();
    }
    FrameBlockTools tools;
    // Runs a command of the frame with the next modal window closed by `step`.
    void Command(UINT id, std::function<void(QWidget*)> step)
    {
        // The timer is set before the command is sent, because a modal window keeps SendMessage
        // from returning until it closes; the step runs inside that window's own event loop. If no
        // modal window is open after 50 ms the step is skipped, and a flag the caller expected it
        // to set stays false.
        QTimer::singleShot(50, [step] {
            if (QWidget* w = QApplication::activeModalWidget())
                step(w);
        });
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, id, 0);
    }
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(WiringTest, CommandsAndMessagesOpenTheWindows)
{
    // 32979: the combination window, once.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 32979, 0);
    auto* sets = dynamic_cast<CBlockSetOpDlg*>(frame->ModelessSlot(kSlotPortfolio));
    ASSERT_NE(sets, nullptr);
    EXPECT_TRUE(sets->isVisible());
    // The same command again must leave the same object in the slot, not build a second window.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 32979, 0);
    EXPECT_EQ(frame->ModelessSlot(kSlotPortfolio), sets);
    // Its close button hands it back to the frame.
    sets->OnCancel();
    // Queued events run before the slot is read, so a close that finishes through the event queue
    // is counted too.
    QApplication::processEvents();
    EXPECT_EQ(frame->ModelessSlot(kSlotPortfolio), nullptr);

    // 6040: the blocks of a security, then told the next one.
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 1)));
    // The security's number travels in wParam. The block file was written first, so the window
    // finds this security in MINE when it fills its list of hits.
    SendMessage(frame->GetSafeHwnd(), 6040, static_cast<WPARAM>(Plain(0, 1)), 0);
    auto* owner = dynamic_cast<CStockOwnerBlocksDlg*>(frame->ModelessSlot(kSlotBlocksOf));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->current, Plain(0, 1));
    ASSERT_FALSE(owner->categoryHits.empty());
    EXPECT_EQ(owner->categoryHits.front().categoryId, 0);
    SendMessage(frame->GetSafeHwnd(), 6040, static_cast<WPARAM>(Plain(1, 1)), 0);
    EXPECT_EQ(frame->ModelessSlot(kSlotBlocksOf), owner);
    EXPECT_EQ(owner->current, Plain(1, 1));

    // 34039: the mark manager, modally.
    bool marks = false;
    // The step may capture locals by reference because the command returns only after the modal
    // window has closed. The window is cancelled whatever its type turns out to be, so a wrong
    // dialog fails the check below instead of hanging the test.
    Command(34039, [&](QWidget* w) {
        marks = dynamic_cast<CMarkManagerDlg*>(w) != nullptr;
        static_cast<plat::Dialog*>(w)->OnCancel();
    });
    EXPECT_TRUE(marks);

    // 9102: the settings sheet with the block page in place of the blank one.
    bool page = false;
    Command(9102, [&](QWidget* sheet) {
        auto* s = dynamic_cast<CMyPropertySheet*>(sheet);
        page = s && dynamic_cast<CBlockPage*>(s->tabs()->currentWidget()) != nullptr;
        sheet->close();
    });
    EXPECT_TRUE(page);
}

TEST_F(WiringTest, TheBlocksOfASecurityListItsNavigationRowsAndChooseOne)
{
    // Two groups in solv.cfg: a table with two sections, and one of type 1.
    const std::string a = Code(0, 5), b = Code(0, 6), c = Code(0, 7);
    folder.write("solv.cfg", "[GROUP]\r\nNum=2\r\nName01=Sectors\r\nName02=Notes\r\n"
                             "[Group01]\r\nNum=2\r\nName01=First\r\nName02=Second\r\n"
                             "[Group02]\r\nType=1\r\nNum=1\r\nName01=Plain\r\n");
    folder.write("hq_cache/solv01.dat", "#$#\n$ZQDM&A&&6|$ZQJC&B&&8\n" + a + "|x\n" + b + "|y\n"
                                        "#$#\n$ZQDM&A&&6\n" + c + "\nZZZZZZ\n" + a + "\n");
    // This second group also lists the target security, yet two hits are expected in total, both
    // from the first group: a group of type 1 adds no row to the list.
    folder.write("hq_cache/solv02.dat", "#$#\n$ZQDM&A&&6\n" + a + "\n");
    AppGlobals().programFolder = folder.winPath();
    // The stem has to match the files written above: solv.cfg for the groups, solv01.dat and
    // solv02.dat for their contents.
    AppGlobals().navFileStem = "solv";
    const int16_t target = Number(a, 0);
    struct Case {
        const char* what;
        int solv, showSwitch, updated;
        size_t hits;
        bool asksForTheData;
    };
    // Hits depend on the first two switches alone: with both on there are two, whether or not the
    // data is marked as updated. The updated flag decides just whether new data is asked for,
    // which is why the second case still has hits from the files already there.
    const Case cases[] = {
        {"loaded", 1, 1, 1, 2, false},
        {"not loaded yet", 1, 1, 0, 2, true},
        {"switched off", 1, 0, 0, 0, false},
        {"no navigation", 0, 1, 0, 0, false},
    };
    for (const Case& k : cases) {
        folder.write("connect.cfg", "[Other]\r\nSolv=" + std::to_string(k.solv) + "\r\n");
        LoadGroupLists();
        ASSERT_NE(AppGlobals().navInfoList, nullptr) << k.what;
        // With navigation off the list still exists but is empty, so a null pointer and an empty
        // list are different outcomes here.
        ASSERT_EQ(AppGlobals().navInfoList->size(), k.solv ? 2u : 0u) << k.what;
        EXPECT_EQ(NavigationUpdatedFlag(), 0) << k.what;
        EXPECT_EQ(NavigationAskedFlag(), 0) << k.what;
        // Set after LoadGroupLists because loading clears it: the first case leaves it at 1, and
        // the second finds it 0 again after its own load.
        NavigationUpdatedFlag() = k.updated;
        UserSettings().ShowFySwitch = k.showSwitch;
        // A different kind is put in the slot beforehand, so a request shows as a change to
        // kUpdateNavigation and no request leaves this value standing.
        DataUpdateKindSlot() = kUpdateShareReform;
        SendMessage(frame->GetSafeHwnd(), 6040, static_cast<WPARAM>(target), 0);
        auto* owner = dynamic_cast<CStockOwnerBlocksDlg*>(frame->ModelessSlot(kSlotBlocksOf));
        ASSERT_NE(owner, nullptr) << k.what;
        // The frame is offline: its data update only takes the kind asked for.
        EXPECT_EQ(DataUpdateKindSlot(), k.asksForTheData ? kUpdateNavigation : kUpdateShareReform) << k.what;
        // Asked for once: showing the security again asks nothing more.
        DataUpdateKindSlot() = kUpdateShareReform;
        SendMessage(frame->GetSafeHwnd(), 6040, static_cast<WPARAM>(target), 0);
        EXPECT_EQ(DataUpdateKindSlot(), kUpdateShareReform) << k.what;
        ASSERT_EQ(owner->navigationHits.size(), k.hits) << k.what;
        EXPECT_EQ(owner->NavigationList()->topLevelItemCount(), static_cast<int>(k.hits)) << k.what;
        if (k.hits == 0) {
            // The window has to leave its slot before the next case; otherwise the next message
            // would reuse it instead of opening a new one.
            owner->OnCancel();
            QApplication::processEvents();
            continue;
        }
        // Section 0 row 1, section 1 row 2 (the unknown code counts no row).
        EXPECT_EQ(owner->navigationHits[0].itemIndex, 0);
        EXPECT_EQ(owner->navigationHits[0].sectionIndex, 0);
        // Rows count from 1. In section 0 the target is the first line, so row 1; in section 1 the
        // lines are c, ZZZZZZ and the target, and with ZZZZZZ not counted the target is row 2.
        EXPECT_EQ(owner->navigationHits[0].row, 1);
        EXPECT_EQ(owner->navigationHits[1].sectionIndex, 1);
        EXPECT_EQ(owner->navigationHits[1].row, 2);
        EXPECT_EQ(owner->NavigationList()->topLevelItem(1)->text(0), u"Second"_qs);
        // Choosing the second row stores it for the grid.
        owner->NavigationList()->setCurrentItem(owner->NavigationList()->topLevelItem(1));
        owner->NavigationList()->setFocus();
        // The signal is emitted directly, standing in for a real double click. The stored
        // selection must then equal the second hit: item 0, section 1, row 2.
        emit owner->NavigationList()->itemDoubleClicked(owner->NavigationList()->topLevelItem(1), 0);
        EXPECT_EQ(NavSelection().item, 0);
        EXPECT_EQ(NavSelection().section, 1);
        EXPECT_EQ(NavSelection().row, 2);
        EXPECT_EQ(IsNavInfoItemSelected(0), 1);
        EXPECT_EQ(IsNavInfoItemSelected(1), 0);
        owner->OnCancel();
        QApplication::processEvents();
    }
    // These settings are global and outlive the fixture, so they are put back for the tests that
    // follow; the program folder pointed into this test's own folder.
    UserSettings().ShowFySwitch = 1;
    NavigationUpdatedFlag() = 0;
    NavigationAskedFlag() = 0;
    ProgramSettings().groups.clear();
    AppGlobals().programFolder.clear();
}

TEST_F(WiringTest, TheClipboardMonitorOpensTheBatchDialogOncePerCopy)
{
    EXPECT_FALSE(ClipboardMonitorOn());
    // The command is a toggle: this first one turns the monitor on, and the same command at the
    // end turns it off and removes the check mark.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33562, 0);
    EXPECT_TRUE(ClipboardMonitorOn());
    EXPECT_EQ(frame->IsCommandChecked(33562), 1) << "the menu item carries the check mark";
    EXPECT_TRUE(CodeScannerExists());
    // Blanks around both codes let them stand alone, as the scanner requires of a code.
    const std::string codes = " " + MemberCode(Plain(0, 1)) + " " + MemberCode(Plain(1, 2)) + " ";
    int seen = 0;
    // Starts as true so that the check below fails if the dialog never opens and the nested pass
    // is never tried.
    bool nested = true;
    QTimer::singleShot(50, [&] {
        auto* dlg = dynamic_cast<CBatchStockOpDlg*>(QApplication::activeModalWidget());
        if (dlg) {
            seen = dlg->List()->topLevelItemCount();
            // A pass while the dialog is open is refused.
            nested = RunClipboardPass(frame.get(), QString::fromLatin1(codes.c_str()));
            dlg->OnCancel();
        }
    });
    // The pass holds here while the batch dialog is open, so the timer above has to be set first.
    // It reports true when it showed the dialog, and false for a text with no codes in it.
    EXPECT_TRUE(RunClipboardPass(frame.get(), QString::fromLatin1(codes.c_str())));
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(nested);
    EXPECT_FALSE(RunClipboardPass(frame.get(), u"nothing here"_qs));
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33562, 0);
    EXPECT_FALSE(ClipboardMonitorOn());
    EXPECT_EQ(frame->IsCommandChecked(33562), 0);
}

// A module's requests through the command callback: 13 adds its security
// to the block chosen, 14 saves its list as the block chosen.
TEST_F(WiringTest, ModuleRequestsChooseTheBlock)
{
    FrameModuleHost moduleHost(frame.get());
    // Sends module requests to this host for the length of the test; declared after the host, so
    // it is released before the host is destroyed.
    plat::ScopedRoute<ModuleFrame> route(&moduleHost);
    const struct {
        int16_t type;
        int position; // in the chooser: 2 "Mine", 3 "Other"
        const char* file;
    } cases[] = {{13, 2, "MINE"}, {14, 3, "OTHR"}};
    const int16_t first = Plain(0, 1), second = Plain(1, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        bool chooser = false;
        QTimer::singleShot(50, [&] {
            if (auto* dlg = dynamic_cast<CSelectBlockDlg*>(QApplication::activeModalWidget())) {
                chooser = true;
                dlg->SelectPosition(c.position);
                dlg->OnOK();
            }
        });
        // The list is packed without separators, one market byte and six code characters per
        // security: two securities make 14 bytes, and the length passed on is in bytes.
        std::string keys;
        for (int16_t n : {first, second}) {
            const StockRecord* r = store->GetStock(n);
            keys += static_cast<char>(r->market);
            keys += std::string(r->code, 6);
        }
        const std::string code = MemberCode(first);
        // The code and market name the first security alone, while the keys carry both. Type 13
        // must therefore write just the first to its block file, and type 14 both.
        OnPluginRequest(code.c_str(), store->GetStock(first)->market, keys.data(), static_cast<int32_t>(keys.size()),
                        c.type, 0, 0);
        // Lets queued events run, so the checks also hold when the request is carried out after
        // the callback has returned.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(chooser);
        const std::string file = folder.read(BlockPath(c.file));
        EXPECT_NE(file.find(Line(first)), std::string::npos) << file;
        EXPECT_EQ(file.find(Line(second)) != std::string::npos, c.type == 14) << file;
    }
}

// Combination blocks (numbers 400 and up) by their names in the security
// tree, the block lists of the data callback and the selection ranges.
TEST_F(WiringTest, CombinationBlocksAreNamedWhereTheyAreListed)
{
    const char* const names[] = {"组合甲", "组合乙"};
    ClearConceptBlocks();
    ConceptBlocks().count = 2;
    for (int i = 0; i < 2; ++i)
        std::snprintf(ConceptBlocks().names[i], kConceptBlockNameBytes, "%s", names[i]);
    // The tree shows names converted and then decoded from code page 950, while the callback's
    // list and the ranges keep the stored bytes; the checks below compare each with its own form.
    const auto shown = [](const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); };

    // The names are set before the rebuild so that the new tree can pick them up.
    frame->RebuildGpTrees();
    CGpTree* tree = nullptr;
    for (int i = 0; i < frame->TreeBar().GetTabCount() && !tree; ++i)
        tree = dynamic_cast<CGpTree*>(frame->TreeBar().GetTabWnd(i));
    ASSERT_NE(tree, nullptr);
    // Searches top-level items only, as no recursive flag is given, so the combination folder must
    // sit at the root of the tree.
    const QList<QTreeWidgetItem*> folders = tree->Tree()->findItems(shown("组合分类板块"), Qt::MatchExactly);
    ASSERT_EQ(folders.size(), 1);
    ASSERT_EQ(folders[0]->childCount(), 2);

    // The first byte holds the number of blocks and the names follow in slots of 20 bytes, so name
    // 0 starts at byte 1 and name 1 at byte 21.
    std::vector<uint8_t> list(kBlockListHead + 64);
    ASSERT_EQ(PluginDataCallback(nullptr, 0, 112, list.data(), 1, tag_NTime{}, tag_NTime{}, 0, 0), 1);
    ASSERT_EQ(list[0], 2);

    std::vector<std::string> ranges;
    for (const BlockRef& r : CategoryList(false))
        if (r.kind == kRefConcept)
            ranges.push_back(BlockRefName(r));
    ASSERT_EQ(ranges.size(), 2u);

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(folders[0]->child(i)->text(0), shown(names[i]));
        EXPECT_STREQ(reinterpret_cast<const char*>(list.data() + 1 + 20 * i), names[i]);
        EXPECT_EQ(ranges[size_t(i)], names[i]);
    }
    // The combination blocks are global, so they are emptied again for later tests.
    ClearConceptBlocks();
}

} // namespace
