// The function-tree panels offscreen: what each builds, the message 6400
// each leaf sends, click re-selection, and a picture of each panel.

#include "tests/support/TempFolder.h"

#include "platform/text/CodePage.h"
#include "platform/ui/UiLog.h"
#include "shared/TextConvert.h"
#include "shared/controls/skin/SkinScrollBar.h"
#include "shared/controls/MyTreeCtrl.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/trees/TreePanel.h"
#include "terminal/userfiles/SmallUserFiles.h"
#include "terminal/lists/SearchDialogs.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <QTimer>
#include <QListWidget>
#include <QTreeWidgetItemIterator>
#include <cstring>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The main window as the panels see it: it keeps each 6400 it gets.
class CActionRecorder : public plat::Wnd {
public:
    // Keeps wParam, which tells the kind of action, and the low 32 bits of lParam, which carry its
    // data. Other messages are dropped, and the answer is 0 either way.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMsgGenericAction)
            got.push_back({static_cast<int>(wParam), static_cast<uint32_t>(lParam)});
        return 0;
    }
    // In order of arrival and never emptied by the class itself, so a test clears it before
    // counting the messages of one step.
    std::vector<std::pair<int, uint32_t>> got;
};

// Path for a picture, in a "gallery" folder under QOR_BUILD_DIR. An unset or empty variable
// selects the temporary directory instead. The folder is created on the way, since saving an image
// does not create it.
std::string TreeGallery(const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    root.mkpath(u"gallery"_qs);
    return root.filePath(u"gallery/"_qs + QString::fromLatin1(name)).toStdString();
}

// Converts the text as the panels do and decodes the result from code page 950, so tests compare
// against the displayed form and not against the literal in the source.
QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// Gives each test a fresh user folder, empty lists and default settings, and puts a recorder in
// the place of the main window. The panels read these globals while they build, so a test changes
// them before RebuildTree().
class Trees : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().userFolder = folder.winPath();
        UserSettings() = UserSettingsRecord{};
        CustomLayoutList().clear();
        UserBlockList().clear();
        InfoMenuList().clear();
        // Without this flag the panels send nothing on a selection, and the recorder would stay
        // empty.
        Shell().frameActive = true;
        CTreePanel::Target() = recorder.GetSafeHwnd();
    }
    void TearDown() override
    {
        // The recorder is a member and dies with the fixture, so the shared target must not keep
        // its handle.
        CTreePanel::Target() = nullptr;
        Shell().frameActive = false;
        // The information tests raise this process-wide level to 3 or 4; it is put back so that
        // later tests do not inherit it.
        CZxTree::UserRightLevel() = 1;
    }
    // Selects the item as the user's click does.
    static void Select(CTreePanel& panel, QTreeWidgetItem* item)
    {
        // A real click changes the current item and then reports the click, so both are done in
        // that order. For a newly selected leaf the pair must still produce just one message.
        panel.Tree()->setCurrentItem(item);
        emit panel.Tree()->itemClicked(item, 0);
    }
    // Finds a root by its displayed text. A negative index returns the root itself, otherwise the
    // child at that index. An unknown root or an index out of range gives null, which callers
    // check before use.
    static QTreeWidgetItem* Child(QTreeWidget* tree, const char* root, int index)
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == Shown(root))
                return index < 0 ? tree->topLevelItem(i) : tree->topLevelItem(i)->child(index);
        return nullptr;
    }
    static void Shot(CTreePanel& panel, const char* name)
    {
        panel.resize(214, 420);
        panel.show();
        // Lets the pending show and layout events run, so the geometry read below is the final
        // one.
        QApplication::processEvents();
        // The tree as it draws itself, and the scroll bar beside it.
        QImage shot(panel.size(), QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the area outside the tree and the scroll bar needs
        // a colour.
        shot.fill(Qt::white);
        QPainter p(&shot);
        // The rendered image covers only the viewport, so its offset inside the tree is added to
        // the tree's own position.
        p.drawImage(panel.Tree()->geometry().topLeft() + panel.Tree()->viewport()->pos(), panel.Tree()->RenderTree());
        p.drawPixmap(panel.ScrollBar()->geometry().topLeft(), panel.ScrollBar()->grab());
        // The painter must let go of the image before the image is saved.
        p.end();
        shot.save(QString::fromStdString(TreeGallery(name)));
    }

    qortest::TempFolder folder;
    CActionRecorder recorder;
};

TEST_F(Trees, FunctionPanelGroupsAndOftenUsedIndicators)
{
    // This count decides how many indicator leaves the technical group gets, hence the five
    // children expected below.
    UserSettings().nOftenUseZb = 5;
    CGnTree gn;
    gn.RebuildTree();
    QTreeWidget* t = gn.Tree();
    // No custom layout: the first root is the market group.
    EXPECT_EQ(t->topLevelItem(0)->text(0), Shown("大盘分析"));
    EXPECT_EQ(t->topLevelItemCount(), 15);
    QTreeWidgetItem* tech = Child(t, "技术分析", -1);
    ASSERT_NE(tech, nullptr);
    ASSERT_EQ(tech->childCount(), 5);
    // A child of -1 means that the root itself is the leaf. The expected data has a group number
    // in the high word and an id in the low word: (2 << 16) | 305 is 131377.
    struct Case {
        const char* root;
        int child;
        uint32_t data;
    } const cases[] = {
        {"大盘分析", 0, (2u << 16) | 101}, {"报价分析", 25, (1u << 16) | 226}, {"技术分析", 4, (2u << 16) | 305},
        {"报表分析", 0, (5u << 16) | 400}, {"即时分析", 7, (2u << 16) | 508}, {"预警系统", 2, (0u << 16) | 918},
        {"高级行情功能", 0, (6u << 16) | 0}, {"高级行情功能", 1, 921},   {"系统工具", 7, 937},
        {"基本资料", -1, 1100},            {"交易委托", -1, 1000},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* item = Child(t, c.root, c.child);
        ASSERT_NE(item, nullptr) << c.root << c.child;
        // Emptied for each row, so that exactly one message can be tied to the item just selected.
        recorder.got.clear();
        Select(gn, item);
        ASSERT_EQ(recorder.got.size(), 1u) << c.root << c.child;
        // The first number identifies the sender: 0 for this panel, 1 for the securities panel and
        // 2 for the formula panel.
        EXPECT_EQ(recorder.got[0], std::make_pair(0, c.data)) << c.root << c.child;
    }
    // The engine does not know the names here.
    EXPECT_EQ(tech->child(0)->text(0), Shown("未知指标"));
    // A click on the selected leaf acts again; a folder never acts.
    recorder.got.clear();
    QTreeWidgetItem* gann = Child(t, "高级行情功能", 1);
    Select(gn, gann);
    emit gn.Tree()->itemClicked(gann, 0);
    // One message comes from the selection and one from the extra click on the leaf that is now
    // current.
    EXPECT_EQ(recorder.got.size(), 2u);
    recorder.got.clear();
    Select(gn, tech);
    EXPECT_TRUE(recorder.got.empty());
    // Not while the frame is not ready.
    Shell().frameActive = false;
    Select(gn, Child(t, "系统工具", 0));
    EXPECT_TRUE(recorder.got.empty());
    // Turned on again so that the panel is pictured in its normal state.
    Shell().frameActive = true;
    tech->setExpanded(true);
    Shot(gn, "tree_functions.png");
}

TEST_F(Trees, CustomLayoutsComeFirstWithTheInitialOneMarked)
{
    CustomLayoutEntry a;
    a.shortcut = ".001";
    a.name = "Mine";
    CustomLayoutEntry b;
    b.shortcut = ".002";
    b.name = "Start";
    CustomLayoutList() = {a, b};
    // The start layout is found by name, not by shortcut: this matches the second entry, which
    // then gets the mark behind its label.
    UserSettings().UserDef_CudPad = "Start";
    CGnTree gn;
    gn.RebuildTree();
    QTreeWidgetItem* root = gn.Tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), Shown("定制版面"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(1)->text(0), Shown(".002 Start(初始)"));
    Select(gn, root->child(1));
    ASSERT_EQ(recorder.got.size(), 1u);
    // Layout leaves carry 2000 plus their index in the list, so the second one sends 2001.
    EXPECT_EQ(recorder.got[0].second, 2001u);
    // The list is process-wide and TearDown() leaves it as it is.
    CustomLayoutList().clear();
}

TEST_F(Trees, SecurityPanelCategoriesBlocksAndTheEmptyUserFolder)
{
    CGpTree gp;
    gp.RebuildTree();
    QTreeWidget* t = gp.Tree();
    // Region and industry leaves carry a group base plus their row: row 31 gives 0x20000 + 0x1F =
    // 0x2001F, and row 51 gives 0x30000 + 0x33 = 0x30033. With no user blocks, the user folder is
    // itself a leaf and sends 10000.
    struct Case {
        const char* root;
        int child;
        uint32_t data;
    } const cases[] = {{"上证Ａ股", -1, 0},         {"特色品种", -1, 17},
                       {"地区分类板块", 0, 0x20000}, {"地区分类板块", 31, 0x2001F},
                       {"行业分类板块", 51, 0x30033}, {"用户定义板块", -1, 10000}};
    for (const Case& c : cases) {
        QTreeWidgetItem* item = Child(t, c.root, c.child);
        ASSERT_NE(item, nullptr) << c.root;
        recorder.got.clear();
        Select(gp, item);
        ASSERT_EQ(recorder.got.size(), 1u) << c.root;
        EXPECT_EQ(recorder.got[0], std::make_pair(1, c.data)) << c.root;
    }
    // No re-selection on a click here.
    recorder.got.clear();
    // The same signal makes the function panel act again, so this difference between the two
    // panels is deliberate in the test.
    emit gp.Tree()->itemClicked(t->currentItem(), 0);
    EXPECT_TRUE(recorder.got.empty());
    // User blocks are shown as stored and carry 0x10000 + index.
    UserBlockList() = {{"Mine", "MINE"}, {"Tech", "TECH"}};
    // The panel takes the list over only when it builds. Items found earlier must not be used
    // after this, so the block is looked up anew.
    gp.RebuildTree();
    QTreeWidgetItem* user = Child(t, "用户定义板块", 1);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->text(0), u"Tech"_qs);
    recorder.got.clear();
    Select(gp, user);
    ASSERT_EQ(recorder.got.size(), 1u);
    // Second block, index 1: 0x10000 + 1.
    EXPECT_EQ(recorder.got[0].second, 0x10001u);
    Child(t, "用户定义板块", -1)->setExpanded(true);
    Shot(gp, "tree_securities.png");
}

TEST_F(Trees, FormulaPanelWithoutAnEngine)
{
    CZbTree zb;
    zb.RebuildTree();
    QTreeWidget* t = zb.Tree();
    QTreeWidgetItem* special = Child(t, "特殊画线指标", -1);
    ASSERT_NE(special, nullptr);
    ASSERT_EQ(special->childCount(), 8);
    EXPECT_EQ(special->child(7)->text(0), Shown("TOW 宝塔线"));
    // The recorder is not cleared between the three selections, so the checks below read the
    // messages in the order of the clicks.
    Select(zb, special->child(3));
    Select(zb, Child(t, "删除指示", -1));
    // The empty folders are leaves of 0xFFFF, which the frame ignores.
    Select(zb, Child(t, "交易系统指示", -1));
    ASSERT_EQ(recorder.got.size(), 3u);
    // Special line indicators carry 0x40000 plus their row, here row 3.
    EXPECT_EQ(recorder.got[0], std::make_pair(2, 0x40003u));
    EXPECT_EQ(recorder.got[1], std::make_pair(2, 0x30000u));
    EXPECT_EQ(recorder.got[2], std::make_pair(2, 0xFFFFu));
    Shot(zb, "tree_formulas.png");
}

// Adds a writer for the qorinfo.ini from which the information panel builds its companies and
// their nodes.
class InfoTrees : public Trees {
protected:
    // Writes the caller's company section first and then two fixed node lists. The number in
    // infotree_7 and infotree_8 is the company id, so a caller lists 7 or 8 to get them. Node ids
    // nest by their leading digits: 10201 lies below 102, and 102 below 1. The stream closes on
    // return, so the file is complete before a panel reads it.
    void Write(const std::string& companies)
    {
        std::ofstream f(folder.path() / "qorinfo.ini");
        f << companies;
        f << "[infotree_7]\nnode_num=5\n"
             "noderid_01=1\nnodestr_01=要闻\nnodeurl_01=\n"
             "noderid_02=101\nnodestr_02=宏观\nnodeurl_02=http://n/101\n"
             "noderid_03=102\nnodestr_03=行业\n"
             "noderid_04=10201\nnodestr_04=钢铁\n"
             "noderid_05=2\nnodestr_05=内参\nnodeqx_05=4\n";
        f << "[infotree_8]\nnode_num=1\nnoderid_01=1\nnodestr_01=公告\n";
    }
};

TEST_F(InfoTrees, CompaniesToolsAndNoticesInTheirOrder)
{
    Write("[company]\ncompany_num=2\ncompanyid_01=7\ncompanystr_01=华东\ncompanyid_02=8\n"
          "companystr_02=Castrel证券北京\n");
    InfoMenuList() = {{1, "财经要闻", ""}};
    // Has to be set before the build, because the level decides which leaves are created at all.
    CZxTree::UserRightLevel() = 3;
    CZxTree zx;
    zx.RebuildTree();
    QTreeWidget* t = zx.Tree();
    // A featured company puts the tools after the companies; notices last.
    ASSERT_EQ(t->topLevelItemCount(), 4);
    // The short first name is shown with a suffix added, while the second one appears just as it
    // was written.
    EXPECT_EQ(t->topLevelItem(0)->text(0), Shown("华东资讯"));
    EXPECT_EQ(t->topLevelItem(1)->text(0), Shown("Castrel证券北京"));
    EXPECT_EQ(t->topLevelItem(2)->text(0), Shown("资讯工具"));
    EXPECT_EQ(t->topLevelItem(3)->text(0), Shown("公告消息"));
    // Level 3 does not publish, and does not see the level-4 node.
    QTreeWidgetItem* tools = t->topLevelItem(2);
    EXPECT_EQ(tools->childCount(), 4);
    // Company 7 has two top nodes, 1 and 2. Node 2 asks for level 4 through nodeqx_05, so one
    // remains here; the test with level 4 expects both.
    EXPECT_EQ(t->topLevelItem(0)->childCount(), 1);
    // The web leaf opens its address; the third-level node (code 7 + 10201
    // x 100, above 100,000) still reaches the news view.
    QTreeWidgetItem* top = t->topLevelItem(0)->child(0);
    // Nodes 101 and 102. The third node of this branch, 10201, lies one level deeper under 102.
    ASSERT_EQ(top->childCount(), 2);
    Select(zx, top->child(0));
    // The address does not fit in the message, so it travels in the application globals, and the
    // message itself only says that a web leaf was chosen.
    EXPECT_EQ(AppGlobals().webAddress, "http://n/101");
    Select(zx, top->child(1)->child(0));
    Select(zx, tools->child(0));
    QTreeWidgetItem* notices = t->topLevelItem(3);
    ASSERT_EQ(notices->childCount(), 2);
    Select(zx, notices->child(1));
    ASSERT_EQ(recorder.got.size(), 4u);
    // Web leaves use kind 5 with all bits set as data, where the other information leaves use kind
    // 4.
    EXPECT_EQ(recorder.got[0], std::make_pair(5, 0xFFFFFFFFu));
    // Company id plus node id times 100: 7 + 1020100 = 1020107. The last two digits therefore give
    // the company back.
    EXPECT_EQ(recorder.got[1], std::make_pair(4, 7u + 10201u * 100u));
    EXPECT_EQ(recorder.got[2], std::make_pair(4, 973u));
    EXPECT_EQ(recorder.got[3], std::make_pair(4, 961u));
    // Clicking the selected leaf acts again.
    emit zx.Tree()->itemClicked(notices->child(1), 0);
    // Four messages were already recorded, so a fifth shows that the click alone was enough.
    EXPECT_EQ(recorder.got.size(), 5u);
    Shot(zx, "tree_information.png");
}

// "最近检索设置" runs the recent-searches dialog over recentsearch.dat; the
// chosen search (989 + its row) is what the frame is asked to open, and
// 關閉 opens nothing.
TEST_F(InfoTrees, RecentSearchesOpenTheChosenSearch)
{
    Write("[company]\ncompany_num=0\n");
    {
        // Two records of fixed size, filled with zeros, so each text copied to the start of a
        // record is already terminated.
        std::string records(2 * kRecentSearchSize, '\0');
        std::memcpy(&records[0], "钢铁", std::strlen("钢铁"));
        std::memcpy(&records[kRecentSearchSize], "600000", 6);
        // The temporary stream is destroyed at the end of the statement, which flushes the file
        // before the panel can read it.
        std::ofstream(folder.path() / "recentsearch.dat", std::ios::binary) << records;
    }
    CZxTree zx;
    zx.RebuildTree();
    QTreeWidgetItem* recent = nullptr;
    // Walks all levels of the tree, so the test does not depend on where the leaf sits.
    QTreeWidgetItemIterator it(zx.Tree());
    for (; *it; ++it)
        if ((*it)->text(0) == Shown("最近检索设置"))
            recent = *it;
    ASSERT_NE(recent, nullptr);
    for (const bool choose : {true, false}) {
        QStringList rows;
        // Queued before the selection because Select() does not return while the modal dialog is
        // open. The timer fires inside the dialog's own event loop, reads the rows and closes it.
        QTimer::singleShot(0, [&] {
            auto* dlg = dynamic_cast<CRecentSearchDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            auto* list = dlg->findChild<QListWidget*>("1781");
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text();
            if (choose) {
                // Row 1 is the second record, so the message expected below carries 989 + 1 = 990.
                list->setCurrentRow(1);
                dlg->OnOK();
            } else {
                dlg->OnCancel();
            }
        });
        recorder.got.clear();
        Select(zx, recent);
        // Already filled here, since the dialog has closed by the time Select() returns. Both ways
        // of closing must have listed the same rows in file order.
        EXPECT_EQ(rows, (QStringList{Shown("钢铁"), Shown("600000")}));
        if (choose) {
            ASSERT_EQ(recorder.got.size(), 1u);
            EXPECT_EQ(recorder.got[0], std::make_pair(4, 990u));
        } else {
            EXPECT_TRUE(recorder.got.empty());
        }
    }
}

TEST_F(InfoTrees, WithoutAFeaturedCompanyTheToolsComeFirst)
{
    Write("[company]\ncompany_num=1\ncompanyid_01=7\ncompanystr_01=华东证券公司\n[Gn]\nExpandAllTree=0\n");
    // At level 4 the tools gain a fifth leaf and company 7 shows its second top node, compared
    // with level 3 in the test above.
    CZxTree::UserRightLevel() = 4;
    CZxTree zx;
    zx.RebuildTree();
    QTreeWidget* t = zx.Tree();
    // The tools, the single company and the notices.
    ASSERT_EQ(t->topLevelItemCount(), 3);
    EXPECT_EQ(t->topLevelItem(0)->text(0), Shown("资讯工具"));
    EXPECT_EQ(t->topLevelItem(0)->childCount(), 5);
    EXPECT_EQ(t->topLevelItem(1)->text(0), Shown("华东证券公司"));
    EXPECT_EQ(t->topLevelItem(1)->childCount(), 2);
    // ExpandAllTree=0 in the file leaves every root closed after the build.
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        EXPECT_FALSE(t->topLevelItem(i)->isExpanded());
}

} // namespace

namespace {

// Under QOR_UI_LOG a shown panel writes its rows where the screen shows
// them (a branch marked "+" closed, "-" open), again when a branch opens,
// and with an empty area when it is hidden: the end-to-end sweep clicks
// the rows it reads there.
TEST_F(Trees, TheUiLogHasTheRowsWhereTheScreenShowsThem)
{
    const qortest::TempFolder logs;
    const std::string path = logs.path().string() + "/ui.log";
    // Set before the log is installed and before the panel exists, so that the panel's first rows
    // are already written to this file.
    setenv("QOR_UI_LOG", path.c_str(), 1);
    plat::InstallUiLog();
    // Returns the tab-separated fields of the newest rows entry for this panel class. Field 3 is
    // the panel's area and the rows start at field 4. While the file is missing or has no such
    // entry, splitting the empty text gives a single field, so the waiting loops below simply go
    // on.
    const auto lastItems = [&] {
        std::ifstream in(path);
        std::string line, last;
        while (std::getline(in, line))
            if (line.rfind("items\tCGnTree\t", 0) == 0)
                last = line;
        return QString::fromStdString(last).split(u'\t');
    };
    {
        CGnTree gn;
        gn.RebuildTree();
        gn.resize(214, 420);
        gn.show();
        QTreeWidget* t = gn.Tree();
        QTreeWidgetItem* market = Child(t, "大盘分析", -1);
        ASSERT_NE(market, nullptr);
        // Builds the text "x,y,width,height" in screen coordinates, the form in which the log
        // places a row.
        const auto place = [&](QTreeWidgetItem* item) {
            const QRect r = t->visualItemRect(item);
            const QPoint at = t->viewport()->mapToGlobal(r.topLeft());
            return u"%1,%2,%3,%4"_qs.arg(at.x()).arg(at.y()).arg(r.width()).arg(r.height());
        };
        // The entry is written from the event loop, so events are run until it appears, for at
        // most 50 rounds of up to 20 ms each.
        for (int i = 0; i < 50 && lastItems().size() < 5; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QStringList fields = lastItems();
        ASSERT_GE(fields.size(), 5);
        EXPECT_EQ(fields[4], u"+"_qs + Shown("大盘分析") + u"@"_qs + place(market));
        EXPECT_EQ(fields.size(), 4 + t->topLevelItemCount()) << "the closed branches' rows are not shown";
        // Opening the branch moves the rows below it and adds its children, so a new and longer
        // entry is expected.
        market->setExpanded(true);
        for (int i = 0; i < 50 && lastItems().size() == fields.size(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        fields = lastItems();
        // Four leading fields, one for each root, and one for each child of the only open branch.
        ASSERT_EQ(fields.size(), 4 + t->topLevelItemCount() + market->childCount());
        EXPECT_EQ(fields[4], u"-"_qs + Shown("大盘分析") + u"@"_qs + place(market));
        // A leaf has no "+" or "-" in front, and its row follows directly after that of its
        // parent.
        EXPECT_EQ(fields[5], market->child(0)->text(0) + u"@"_qs + place(market->child(0)));
        EXPECT_NE(fields[3], u"0,0,0,0"_qs);
        gn.hide();
        QApplication::processEvents();
        fields = lastItems();
        ASSERT_GE(fields.size(), 4);
        // The hidden panel writes a new entry with a zero area, which tells a reader that its rows
        // can no longer be clicked.
        EXPECT_EQ(fields[3], u"0,0,0,0"_qs);
    }
    // The variable belongs to the whole process, so it is removed once the panel is gone.
    unsetenv("QOR_UI_LOG");
}

} // namespace
