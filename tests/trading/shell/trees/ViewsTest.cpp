// The left pane's views and the right pane's blank view on the offscreen
// platform: the tree opens forms in a real splitter, the quick-function
// list keeps fast.dat, the blank view paints its colour or its picture.

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/shell/PaneSiteFake.h"
#include "trading/shell/trees/AboutDlg.h"
#include "trading/shell/trees/BlankView.h"
#include "trading/shell/trees/FastList.h"
#include "trading/shell/trees/FastView.h"
#include "trading/shell/trees/PaneSwitch.h"
#include "trading/shell/trees/PelwoView.h"
#include "trading/shell/app/PelwoRoutes.h"

#include "outside/ordicom/WtDict.h"
#include "platform/ini/Profile.h"
#include "platform/wnd/Wnd.h"
#include "platform/wnd/WndWidget.h"
#include "tests/support/TempFolder.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/dispatch/FunctionHost.h"
#include "tests/trading/shell/ShellDialogsFake.h"

#include <QApplication>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

namespace {

// Creates the folder before handing out the path, because QImage and QPixmap save() do not create
// missing directories. The pictures stored there are for looking at; no test reads them back.
std::filesystem::path Gallery(const char* name)
{
    const auto dir = qortest::BuildDir() / "gallery" / "trees";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// Read in binary so that Big5 text and record bytes arrive unchanged. A fixture that cannot be
// opened gives an empty string, not an error, so it shows up as a failed comparison in the test
// that uses it.
std::string Fixture(const char* name)
{
    std::ifstream f(qortest::SourceDir() / "tests/fixtures/trees" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The record starts zeroed and strncpy stops one byte short of the field, so a text that is too
// long is cut but still ends in a null.
FunctionItem Item(int page, int fn, const char* big5, int image)
{
    FunctionItem r {};
    r.pageId = page;
    r.functionId = fn;
    std::strncpy(r.text, big5, sizeof r.text - 1);
    r.imageIndex = image;
    return r;
}

// The fixtures' records A, B, C (texts in Big5).
FunctionItem A() { return Item(1901, 3000, "\xB6\x52\xA4\x4A[F8]", 0); }
// A query item's id packs the function number in the high 16 bits and its slot in the low 16. Here
// (1110 << 16) | 7 is 72744967: function 1110, slot 7.
FunctionItem C() { return Item(1901, (1110 << 16) | 7, "\xB7\xED\xA4\xE9\xA9\x65\xB0\x55", 7); }

std::vector<std::string> g_boxes;

// Fills the parallel id and name arrays without checking their size, so the caller must keep the
// list within it; the longest list here has 50 entries. strncpy adds no terminator to a name of 29
// bytes or more, so the memset before it supplies the null. Call it before MakeTree, because the
// tree is built from these settings.
void SetViewList(const std::vector<std::pair<int, const char*>>& list)
{
    BrokerSettings& b = g_brokerSettings;
    b.wtgnCount = int(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        b.wtgnId[i] = list[i].first;
        std::memset(b.wtgnName[i], 0, sizeof b.wtgnName[i]);
        std::strncpy(b.wtgnName[i], ConvertToBig5Text(list[i].second), 29);
    }
}

// Puts the globals the views read into a known state, then gives the panes a real QSplitter with
// the left pane at index 0 and the right pane at index 1. A test changes settings first and then
// calls MakeTree. Opening a function goes through posted messages, so the result is checked only
// after PumpMessages.
class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_boxes.clear();
        // Trade boxes are answered with OK at once, so none waits for a user. The lambda captures
        // nothing, which is why the texts go into a variable outside the fixture.
        qortest::AnswerTradeBoxes([](const char* text, const char*, int, int) {
            g_boxes.push_back(text);
            return IDOK;
        });
        // The program folder and newmodem.ini both lie in the temporary folder, so settings
        // written back by a test, such as QDJM, end there and go away with it.
        g_programFolder = dir.winPath();
        g_clientConfig.newmodemIni = dir.winPath() + "newmodem.ini";
        g_clientConfig.brokerSettings.clear();
        g_brokerSettings = BrokerSettings {};
        g_loginFacts = LoginFacts {};
        g_loginPress = LoginPressFacts {};
        g_loginParams = LoginParams {};
        std::strcpy(g_loginParams.accountText, "10012345");
        // -1 stands for no start function chosen; the stock tree then puts its own default here,
        // which RegistryTakesFiftyAndTheStartFunction expects to be 3010.
        g_tradeSettings.firstFunction = -1;
        g_tradeSettings.saveWtInfo = 0;
        g_clientConfig.treeQuit = 0;
        g_clientConfig.connectionKind = 2;
        g_currentPageId = kPageStock;
        g_wtDict.Clear();
        g_wtDict.AddField(1, 1, "f");
        // These numbers get a one-field structure in the dictionary. 1114, 2106 and 2108 are not
        // in the view list below: 1114 is what the form of 3010 requests, and 2106 is the function
        // of the fund page's record in fast-ab.dat.
        for (int fn : {104, 1108, 1110, 1112, 1114, 900, 902, 2106, 2108})
            g_wtDict.AddStruct(fn, {1});
        SetViewList({{104, "资金查询"}, {1108, "股份查询"}, {1110, "当日委托"}, {1112, "当日成交"}, {900, "银证转帐"},
                 {902, "转帐查询"}});

        window.resize(640, 420);
        splitter = new QSplitter(&window);
        splitter->resize(640, 420);
        // The callback does the frame's part of a pane change: it hides the old view, puts the new
        // one at its pane's index and shows it. A null view only empties the pane. The last
        // callback counts how often the full title is asked for.
        shelltest::SetPaneSite({[this](QWidget* old, QWidget* view, bool left) {
                                if (old && old != view)
                                    old->hide();
                                if (!view)
                                    return;
                                // A widget created with the splitter as its parent is already in
                                // it, perhaps at the wrong index, so parentage alone is not
                                // enough. insertWidget on a widget the splitter already holds
                                // moves it; a view at its right index is left where it is.
                                if (view->parentWidget() != splitter || splitter->indexOf(view) < 0)
                                    splitter->insertWidget(left ? 0 : 1, view);
                                else if (splitter->indexOf(view) != (left ? 0 : 1))
                                    splitter->insertWidget(left ? 0 : 1, view);
                                view->show();
                            },
                            nullptr, [this] { return static_cast<QWidget*>(splitter); }, nullptr,
                            [this] { ++fullTitles; }});
        // The current views are global pointers that outlast a test. Cleared here, they keep the
        // first pane change from being handed a view left by another test.
        trees::SetCurrentPaneView(false, nullptr);
        trees::SetCurrentPaneView(true, nullptr);
        dispatch::FunctionHost::Provide(nullptr);
        dispatch::SetCustomGroupCount(0);
        g_linkState.mainFrame = frame.GetSafeHwnd();
        g_pageTable = PageTable {};
    }
    void TearDown() override
    {
        // The forms go first, while the splitter still exists. The fixture's window is destroyed
        // only after TearDown returns and takes the splitter and its views with it, so the page
        // table, pane views and main frame handle are cleared here before they can dangle.
        dispatch::DestroyFormInstances();
        g_pageTable = PageTable {};
        shelltest::SetPaneSite({});
        trees::SetCurrentPaneView(false, nullptr);
        trees::SetCurrentPaneView(true, nullptr);
        g_linkState.mainFrame = nullptr;
        g_wtDict.Clear();
        qortest::AnswerTradeBoxes(nullptr);
        trees::SetMenuRunner(nullptr);
        ShellDialogs::Provide(nullptr);
        g_brokerSettings = BrokerSettings {};
        g_programFolder.clear();
        wtshell::SetRightPaneBlank(1);
    }

    // The stock tree (and the quick list when quick) in the splitter's
    // left pane, entered in the page table as the frame does.
    CPelwoView* MakeTree(int page = kPageStock, bool quickList = false)
    {
        // The view enters the page table and the left pane before its first update. The splitter
        // owns it, so no test deletes it.
        auto* view = new CPelwoView(page, splitter);
        g_pageTable.Add(page, "x");
        g_pageTable.Find(page)->view = view;
        if (quickList) {
            g_pageTable.Add(kPageCustom, "y");
            quick = new CFastView(splitter);
            // The path must be set before OnInitialUpdate, which loads the file; that is why tests
            // write fast.dat before they call MakeTree.
            quick->filePath = dir.winPath() + "fast.dat";
            g_pageTable.Find(kPageCustom)->view = quick;
            quick->hide();
        }
        // The last argument picks the pane: 1 is the left one, 0 the right one. The quick list is
        // updated after the tree and stays hidden until a test shows it.
        trees::ShowViewInPane(&trees::Document(), view, 1);
        view->OnInitialUpdate();
        if (quick)
            quick->OnInitialUpdate();
        window.show();
        // Lets Qt lay the window out; Click takes its position from item rectangles, which mean
        // nothing before that.
        QApplication::processEvents();
        return view;
    }
    // Compares the whole packed id, so a query item is found by (1110 << 16) | 7 and not by 1110.
    // It returns the first match in tree order, or null. RecordOf is dereferenced for group
    // headings too, so they must have a record as well.
    QTreeWidgetItem* ItemById(CPelwoView* view, int id)
    {
        QTreeWidgetItemIterator it(view);
        for (; *it; ++it)
            if (view->RecordOf(*it)->functionId == id)
                return *it;
        return nullptr;
    }
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // view. The item must not be null. The pump delivers what the click posted, so an opened form
    // is in the pane when this returns.
    void Click(CPelwoView* view, QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        const QRect r = view->visualItemRect(item);
        QTest::mouseClick(view->viewport(), button, {}, QPoint(r.left() + 24, r.center().y()));
        plat::PumpMessages();
    }
    // Null when the right pane is empty or shows something other than a placeholder form, so tests
    // assert it before they use it.
    dispatch::CPlaceholderForm* Shown() const
    {
        return dynamic_cast<dispatch::CPlaceholderForm*>(trees::CurrentPaneView(false));
    }

    // Members are destroyed in reverse order, so the window and the views in it are gone before
    // the temporary folder is removed.
    qortest::TempFolder dir;
    QWidget window;
    QSplitter* splitter = nullptr;
    CFastView* quick = nullptr;
    int fullTitles = 0;
    // Gives g_linkState.mainFrame a real window handle; whatever is sent to it is swallowed with
    // 0.
    struct Frame : plat::Wnd {
        LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
    } frame;
};

} // namespace

// Works on the file's bytes: records are 66 bytes each and the fixtures are named after the
// records they hold, so abc is ab with C appended and bc is abc without A.
TEST(FastList, AddAndRemoveAreByteExact)
{
    qortest::TempFolder dir;
    const trees::CFastList list(dir.winPath() + "fast.dat");
    dir.write("fast.dat", Fixture("fast-ab.dat"));
    const auto loaded = list.Load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(int(loaded[1].item.functionId), (2106 << 16) | 51);
    ASSERT_TRUE(list.Append(C()));
    EXPECT_EQ(dir.read("fast.dat"), Fixture("fast-abc.dat"));
    // The record to remove is named by its bytes, not by its position or its function id.
    ASSERT_TRUE(list.Remove(trees::CFastList::Bytes(A())));
    EXPECT_EQ(dir.read("fast.dat"), Fixture("fast-bc.dat"));
    // A record that is not there leaves the file alone.
    ASSERT_TRUE(list.Remove(trees::CFastList::Bytes(A())));
    EXPECT_EQ(dir.read("fast.dat"), Fixture("fast-bc.dat"));

    // A partial tail stays behind the records; the new one goes before it.
    dir.write("fast.dat", Fixture("fast-a-tail.dat"));
    EXPECT_EQ(list.Load().size(), 1u);
    ASSERT_TRUE(list.Append(C()));
    EXPECT_EQ(dir.read("fast.dat"), Fixture("fast-ac-tail.dat"));
    ASSERT_TRUE(list.Remove(trees::CFastList::Bytes(A())));
    // Removing A, the first record, must leave exactly what followed its 66 bytes: record C and
    // then the partial tail.
    EXPECT_EQ(dir.read("fast.dat"), Fixture("fast-ac-tail.dat").substr(66));
}

TEST(FastList, BadFiles)
{
    qortest::TempFolder dir;
    const trees::CFastList list(dir.winPath() + "fast.dat");
    EXPECT_TRUE(list.Load().empty());
    dir.write("fast.dat", "");
    EXPECT_TRUE(list.Load().empty());
    // One byte short of a record: nothing loads, but the bytes are not thrown away. After the
    // append the file has 66 + 65 = 131 bytes, with the new record at 0 and the old bytes from 66
    // on.
    dir.write("fast.dat", std::string(65, 'z'));
    EXPECT_TRUE(list.Load().empty());
    ASSERT_TRUE(list.Append(A()));
    const std::string bytes = dir.read("fast.dat");
    ASSERT_EQ(bytes.size(), 131u);
    EXPECT_EQ(bytes.substr(66), std::string(65, 'z'));

    // Random bytes: every record comes out closed and with a usable image.
    std::mt19937 random(7);
    // 1048576 bytes hold 15887 whole records of 66 bytes and a tail of 34. The fixed seed gives
    // the same noise on each run.
    std::string noise(size_t(1) << 20, '\0');
    for (char& c : noise)
        c = char(random());
    dir.write("fast.dat", noise);
    const auto loaded = list.Load();
    EXPECT_EQ(loaded.size(), (size_t(1) << 20) / 66);
    for (const auto& e : loaded) {
        EXPECT_LT(std::strlen(e.item.text), sizeof e.item.text);
        EXPECT_GE(int(e.item.imageIndex), 0);
        EXPECT_LT(int(e.item.imageIndex), 26);
    }
    EXPECT_NE(std::memcmp(loaded[0].raw.data(), noise.data(), 66), 1) << "the raw bytes are kept";
    // A larger file is not taken, and not replaced by a list of one.
    dir.write("fast.dat", noise + "x");
    // One byte more than 1 MiB is refused, while exactly 1 MiB loaded above. Append has to fail
    // here: taking the empty list at its word and writing it back with one record would wipe the
    // user's file.
    EXPECT_TRUE(list.Load().empty());
    EXPECT_FALSE(list.Append(A()));
    EXPECT_EQ(dir.read("fast.dat").size(), noise.size() + 1);
}

TEST_F(ViewsTest, ClickOpensTheFormOnceAndPaintsTheFrame)
{
    CPelwoView* tree = MakeTree();
    QTreeWidgetItem* buy = ItemById(tree, 3000);
    ASSERT_TRUE(buy);
    Click(tree, buy);
    dispatch::CPlaceholderForm* form = Shown();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->formClass(), dispatch::FormClass::WTBuyDlg);
    EXPECT_EQ(tree->currentFunctionItem(), buy);
    EXPECT_EQ(wtshell::RightPaneBlank(), 0);
    splitter->setSizes({150, 490});
    QApplication::processEvents();
    window.grab().save(QString::fromStdString(Gallery("tree-buy.png").string()));

    // The current item again: neither a click nor Enter reopens it.
    const size_t mark = form->log().size();
    Click(tree, buy);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    plat::PumpMessages();
    EXPECT_EQ(form->log().size(), mark);

    // Enter on another item opens it; a group heading opens nothing.
    tree->setCurrentItem(ItemById(tree, 3001));
    QTest::keyClick(tree, Qt::Key_Return);
    plat::PumpMessages();
    EXPECT_EQ(Shown()->formClass(), dispatch::FormClass::WTSellDlg);
    QWidget* before = trees::CurrentPaneView(false);
    Click(tree, ItemById(tree, 2000));
    EXPECT_EQ(trees::CurrentPaneView(false), before);
}

TEST_F(ViewsTest, FirstUpdateRowsTwoPixelsHigherAndTheFullTitle)
{
    CPelwoView* tree = MakeTree();
    EXPECT_EQ(fullTitles, 1);
    tree->OnInitialUpdate(); // once only
    EXPECT_EQ(fullTitles, 1);
    // The same font, icons and text in a plain tree give the style's row.
    QTreeWidget plain;
    // The style decides the base row height, so it is measured in a plain tree and not written
    // down as a number. Font, icon size, text and icon must match, or the two heights could not be
    // compared.
    plain.setFont(tree->font());
    plain.setIconSize(tree->iconSize());
    plain.setUniformRowHeights(true);
    plain.setHeaderHidden(true);
    QTreeWidgetItem* buy = ItemById(tree, 3000);
    ASSERT_TRUE(buy);
    auto* same = new QTreeWidgetItem(&plain);
    same->setText(0, buy->text(0));
    same->setIcon(0, buy->icon(0));
    plain.resize(200, 200);
    plain.show();
    QApplication::processEvents();
    const int styleRow = plain.visualItemRect(same).height();
    ASSERT_GT(styleRow, 0);
    EXPECT_EQ(tree->visualItemRect(buy).height(), styleRow + CPelwoView::kExtraItemHeight);
    QTreeWidgetItem* next = tree->itemBelow(buy);
    ASSERT_TRUE(next);
    // The distance between two tops also shows that the extra height really moves the next row
    // down, and it pins kExtraItemHeight to 2.
    EXPECT_EQ(tree->visualItemRect(next).top() - tree->visualItemRect(buy).top(), styleRow + 2);
    splitter->setSizes({150, 490});
    QApplication::processEvents();
    tree->grab().save(QString::fromStdString(Gallery("tree-rows.png").string()));
}

TEST_F(ViewsTest, FunctionKeysFollowTheTakeoverOffer)
{
    // Set before the tree is built, because it decides which item F11 stands for.
    g_brokerSettings.YYYW = 1;
    CPelwoView* tree = MakeTree();
    // Key codes are Windows virtual keys, counted from F1 = 0x70, so 0x7A is F11 and 0x76 is F7.
    // The message goes straight to the tree, and the form opens once the queue is pumped.
    EXPECT_EQ(int(tree->RecordOf(tree->functionKeyItem(0x7A))->functionId), 3076);
    tree->OnMessage(CPelwoView::kFunctionKeyMessage, 0x7A, 0);
    plat::PumpMessages();
    EXPECT_EQ(Shown()->formClass(), dispatch::FormClass::Etf);
    EXPECT_EQ(tree->currentItem(), ItemById(tree, 3076));
    tree->OnMessage(CPelwoView::kFunctionKeyMessage, 0x76, 0); // F7: 股份查询[F7]
    plat::PumpMessages();
    EXPECT_EQ(Shown()->setting(dispatch::FormSetting::FunctionNumber), 1108);
}

TEST_F(ViewsTest, RightClickNeedsTheCustomPage)
{
    int menus = 0;
    // Picks the add command as soon as a menu would open, so no popup waits for a user, and counts
    // how often that happens.
    trees::SetMenuRunner([&](QWidget*, const QPoint&, int) {
        ++menus;
        return CPelwoView::kAddCommand;
    });
    CPelwoView* tree = MakeTree();
    Click(tree, ItemById(tree, 3001), Qt::RightButton);
    EXPECT_EQ(menus, 0) << "SHOWZX 0: no custom page";
}

TEST_F(ViewsTest, QuickListAddsOnceAndKeepsAbsentPages)
{
    // A record of the fund page, which this account has not.
    dir.write("fast.dat", Fixture("fast-ab.dat"));
    int menus = 0;
    trees::SetMenuRunner([&](QWidget*, const QPoint&, int menu) {
        ++menus;
        return menu == CPelwoView::kPopupMenu ? CPelwoView::kAddCommand : 0;
    });
    CPelwoView* tree = MakeTree(kPageStock, true);
    ASSERT_EQ(quick->count(), 1) << "the fund page's record is not shown";
    // 0x77 is F8, the key named in the text of record A, so the list finds the record by the key
    // in its caption.
    EXPECT_EQ(int(quick->functionKeyRecord(0x77).functionId), 3000);

    // A group item offers no menu; a function item is added once.
    Click(tree, ItemById(tree, 2000), Qt::RightButton);
    EXPECT_EQ(menus, 0);
    // Both right clicks open the menu and choose add, but the second one finds the record already
    // there. The list shows two entries while the file has three records: A, the hidden fund
    // record and the new one.
    Click(tree, ItemById(tree, (1110 << 16) | 7), Qt::RightButton);
    Click(tree, ItemById(tree, (1110 << 16) | 7), Qt::RightButton);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(quick->count(), 2);
    EXPECT_EQ(dir.read("fast.dat").size(), 3u * 66);

    // Removing the first entry keeps the fund page's record in the file.
    trees::SetMenuRunner([](QWidget*, const QPoint&, int) { return CFastView::kRemoveCommand; });
    // MakeTree left the list hidden; it has to be visible and laid out before its item rectangles
    // can be clicked.
    quick->show();
    QApplication::processEvents();
    const QRect r = quick->visualItemRect(quick->item(0));
    QTest::mouseClick(quick->viewport(), Qt::RightButton, {}, r.center());
    EXPECT_EQ(quick->count(), 1);
    const std::string left = dir.read("fast.dat");
    ASSERT_EQ(left.size(), 2u * 66);
    // The file now starts with the fund page's record, the second one of fast-ab.dat. The list
    // must therefore remove from the file's records and not write back only the entries it shows.
    EXPECT_EQ(left.substr(0, 66), Fixture("fast-ab.dat").substr(66));
    window.grab().save(QString::fromStdString(Gallery("quick-list.png").string()));

    // A click on the entry hands it to its tree, which opens it; a second
    // click on the now current entry does nothing.
    const QRect e = quick->visualItemRect(quick->item(0));
    QTest::mouseClick(quick->viewport(), Qt::LeftButton, {}, e.center());
    plat::PumpMessages();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->setting(dispatch::FormSetting::FunctionNumber), 1110);
    EXPECT_EQ(tree->currentFunctionItem(), ItemById(tree, (1110 << 16) | 7));
    plat::PumpMessages();
    EXPECT_EQ(int(quick->currentRecord().functionId), (1110 << 16) | 7);
    const size_t mark = Shown()->log().size();
    QTest::mouseClick(quick->viewport(), Qt::LeftButton, {}, e.center());
    plat::PumpMessages();
    EXPECT_EQ(Shown()->log().size(), mark);

    // While a request is outstanding clicks are refused.
    EXPECT_EQ(IsInputAllowed(0x201), 1);
    g_linkState.requestBusy = 1;
    EXPECT_EQ(IsInputAllowed(0x201), 0);
    EXPECT_EQ(IsInputAllowed(0x200), 1);
    g_linkState.requestBusy = 0;
    wtshell::SetFormInputReady(0);
    EXPECT_EQ(IsInputAllowed(0x209), 0);
    // Put back by hand, because TearDown does not reset this flag.
    wtshell::SetFormInputReady(1);
}

TEST_F(ViewsTest, QuickListRefusesIdsThatNameNothing)
{
    // Records of the stock page with ids past every table.
    std::string bytes;
    // The base number or the slot is out of range in these ids. (0x7FFF << 16) | 1 has the largest
    // high word that keeps the int positive.
    for (int id : {(1110 << 16) | 500, 3555, 3695, 3020, (0x7FFF << 16) | 1}) {
        uint8_t rec[66] = {};
        FunctionItem r = Item(1901, id, "x", 99);
        WriteFunctionItem(r, rec);
        bytes.append(reinterpret_cast<char*>(rec), 66);
    }
    dir.write("fast.dat", bytes);
    CPelwoView* tree = MakeTree(kPageStock, true);
    (void)tree;
    // Loading drops none of the five, since their page exists; the refusal comes only on the
    // click. The image number 99 is out of range, and the query record is shown with image 7
    // instead.
    ASSERT_EQ(quick->count(), 5);
    EXPECT_EQ(int(quick->RecordAt(0)->imageIndex), 7);
    quick->show();
    QApplication::processEvents();
    // Entry 0 is left for last because it does open a form, after which the right pane would no
    // longer be null.
    for (int i = 1; i < 5; ++i) {
        const QRect e = quick->visualItemRect(quick->item(i));
        QTest::mouseClick(quick->viewport(), Qt::LeftButton, {}, e.center());
        plat::PumpMessages();
        EXPECT_EQ(trees::CurrentPaneView(false), nullptr) << i;
    }
    // A query slot beyond 100 has its own form.
    const QRect e = quick->visualItemRect(quick->item(0));
    QTest::mouseClick(quick->viewport(), Qt::LeftButton, {}, e.center());
    plat::PumpMessages();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->setting(dispatch::FormSetting::Slot), 500);
}

TEST_F(ViewsTest, RegistryTakesFiftyAndTheStartFunction)
{
    std::vector<std::pair<int, const char*>> list;
    // The list keeps pointers into this array, so the names must stay in place until SetViewList
    // has copied them.
    static char names[50][8];
    for (int i = 0; i < 50; ++i) {
        std::snprintf(names[i], sizeof names[i], "Q%d", i);
        const int fn = 1000 + 2 * i == 1100 ? 1998 : 1000 + 2 * i;
        list.push_back({fn, names[i]});
        g_wtDict.AddStruct(fn, {1});
    }
    SetViewList(list);
    CPelwoView* tree = MakeTree();
    // The registry stops at 50 entries, although the fixed items and the 50 queries together make
    // more registrable rows.
    EXPECT_EQ(g_functionRegistry.count, 50);
    int registrable = 0;
    for (const trees::TreeRow& r : tree->rows())
        registrable += r.registered;
    EXPECT_GT(registrable, 50);
    const FunctionRegistryEntry& last = g_functionRegistry.entries[49];
    // The 51st registrable item is in the tree but cannot start.
    bool found51 = false;
    int seen = 0;
    // A row keeps its registered mark even when the full registry had no room for it, so the 51st
    // marked row is looked up in the registry by id and must be absent.
    for (const trees::TreeRow& r : tree->rows())
        if (r.registered && ++seen == 51) {
            found51 = true;
            for (int i = 0; i < g_functionRegistry.count; ++i)
                EXPECT_NE(int(g_functionRegistry.entries[i].functionId), r.id);
        }
    EXPECT_TRUE(found51);
    EXPECT_NE(int(last.functionId), 0);

    // QDJM unset: the stock tree named 资金股份 as the start function.
    EXPECT_EQ(g_tradeSettings.firstFunction, 3010);
    EXPECT_EQ(g_pageStartIndex[0], 6);
    tree->OpenStartFunction();
    plat::PumpMessages();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->setting(dispatch::FormSetting::RequestFunction), 1114);
    // The setting holds the plain number 3010, while the tree item it leads to carries the packed
    // id with slot 2.
    EXPECT_EQ(tree->currentFunctionItem(), ItemById(tree, (3010 << 16) | 2));
}

// The query form's jumps as the client answers them: the current page's sell
// item and the fund page's redemption form open, each handed the row's code
// before it is activated.
TEST_F(ViewsTest, TheQueryJumpsOpenTheFormsWithTheHandedCode)
{
    // The fund page is entered in the table before the stock tree is built and updated after it;
    // OpenRedemptionForm needs its view there.
    auto* fund = new CPelwoView(kPageFund, splitter);
    g_pageTable.Add(kPageFund, "f");
    g_pageTable.Find(kPageFund)->view = fund;
    CPelwoView* tree = MakeTree();
    fund->OnInitialUpdate();
    CPelwoRoutes routes;
    // Drops what the form logged before its latest init. If there is no init at all, the log comes
    // back empty and the search for the handed code fails.
    auto logAfterInit = [this] {
        std::vector<std::string> log = Shown()->log();
        log.erase(log.begin(), std::find(log.begin(), log.end(), "init"));
        return log;
    };
    const struct {
        bool sell;
        dispatch::FormClass cls;
        const char* handed;
    } cases[] = {{true, dispatch::FormClass::WTSellDlg, "hand 600000,A000000001 stock"},
                 {false, dispatch::FormClass::JJBUY, "hand 110011, fund"}};
    for (const auto& c : cases) {
        dispatch::HandedCode handed;
        if (c.sell) {
            handed.SetStock("600000", "A000000001");
            routes.OpenSellForm(handed);
        } else {
            handed.code = "110011";
            handed.fund = true;
            routes.OpenRedemptionForm(handed);
        }
        plat::PumpMessages();
        ASSERT_TRUE(Shown()) << c.handed;
        EXPECT_EQ(Shown()->formClass(), c.cls);
        const std::vector<std::string> log = logAfterInit();
        // The second search starts at the handed code, so an ActivateForm logged earlier does not
        // count: the code must be there before the form is activated.
        const auto at = std::find(log.begin(), log.end(), std::string(c.handed));
        ASSERT_NE(at, log.end()) << c.handed;
        EXPECT_NE(std::find(at, log.end(), "call ActivateForm"), log.end()) << c.handed;
        if (c.sell)
            EXPECT_EQ(tree->currentFunctionItem(), ItemById(tree, 3001));
    }
}

// An answer no living form asked for goes to the form the right pane shows,
// as the program's routes find it: the form clicked open, then the next one.
TEST_F(ViewsTest, AnswersWithoutALivingFormGoToTheRightPanesForm)
{
    CPelwoView* tree = MakeTree();
    CPelwoRoutes routes;
    routes.Provide();
    // With no asking form recorded, the answer falls to the right pane's form, or to null while
    // that pane is empty.
    g_linkState.replyForm = nullptr;
    EXPECT_EQ(AnswerForm(), nullptr); // nothing in the pane yet
    for (int id : {3000, 3001}) {
        Click(tree, ItemById(tree, id));
        ASSERT_TRUE(Shown()) << id;
        EXPECT_EQ(AnswerForm(), Shown()->GetSafeHwnd()) << id;
    }
    {
        // The block ends the window's life while replyForm still holds its handle. AnswerForm must
        // notice that the window is gone and go back to the pane's form.
        plat::Wnd asking; // a form outside the pane that sent a request
        g_linkState.replyForm = asking;
        EXPECT_EQ(AnswerForm(), asking.GetSafeHwnd());
    }
    EXPECT_EQ(AnswerForm(), Shown()->GetSafeHwnd()); // its window is gone
    g_linkState.replyForm = nullptr;
}

TEST_F(ViewsTest, StartFunctionOfAnotherPageFallsBackAndIsWrittenBack)
{
    // 2106 is no start function of the stock tree, so 3010 takes its place, both in memory and in
    // the ini file. The default of 0 in the read below makes a missing write show.
    g_tradeSettings.firstFunction = 2106;
    auto* fund = new CPelwoView(kPageFund, splitter);
    g_pageTable.Add(kPageFund, "f");
    g_pageTable.Find(kPageFund)->view = fund;
    CPelwoView* tree = MakeTree();
    fund->OnInitialUpdate();
    tree->OpenStartFunction();
    plat::PumpMessages();
    EXPECT_EQ(g_tradeSettings.firstFunction, 3010);
    EXPECT_EQ(GetPrivateProfileIntA("OTHER", "QDJM", 0, g_clientConfig.newmodemIni.c_str()), 3010u);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->setting(dispatch::FormSetting::FunctionNumber), 3010);

    // Forced start: a weak password opens the password form at once.
    g_loginPress.weakPassword = 1;
    shelltest::FakeShellDialogs dialogs;
    dialogs.tradePrompt = [](int, const char*) { return IDOK; };
    // Declared after dialogs, so it is destroyed first and the route does not outlast the object
    // it points to.
    plat::ScopedRoute<ShellDialogs> route(&dialogs);
    auto* weak = new CPelwoView(kPageStock, splitter);
    weak->OnInitialUpdate();
    EXPECT_EQ(int(weak->RecordOf(weak->forcedStartItem())->functionId), 3005);
    weak->OpenStartFunction();
    plat::PumpMessages();
    EXPECT_EQ(Shown()->formClass(), dispatch::FormClass::WTChangePwdDlg);
    EXPECT_EQ(weak->currentFunctionItem(), weak->forcedStartItem());
}

TEST_F(ViewsTest, TradeModePromptOnce)
{
    // The two accounts used here differ only in their first character: Y0012345 brings up the mode
    // prompt, 10012345 does not.
    std::strcpy(g_loginParams.accountText, "Y0012345");
    g_brokerSettings.CANSELTYPE = 1;
    g_clientConfig.saveCzfx = 0;
    int prompts = 0;
    shelltest::FakeShellDialogs dialogs;
    dialogs.tradePrompt = [&](int mode, const char*) {
        prompts += mode == 1;
        return IDOK;
    };
    plat::ScopedRoute<ShellDialogs> route(&dialogs);
    // The prompt belongs to the first pane swap, so the test rewinds that state. The first swap
    // asks and returns 0; the second returns 0 without asking again.
    trees::ResetFirstPaneSwap();
    QWidget a(splitter), b(splitter);
    EXPECT_EQ(trees::ShowViewInPane(&trees::Document(), &a, 0), 0);
    EXPECT_EQ(trees::ShowViewInPane(&trees::Document(), &b, 0), 0);
    EXPECT_EQ(prompts, 1);
    std::strcpy(g_loginParams.accountText, "10012345");
    trees::ResetFirstPaneSwap();
    EXPECT_NE(trees::ShowViewInPane(&trees::Document(), &a, 0), 0);
    EXPECT_EQ(prompts, 1);
    // a and b live on the stack, so the pane pointer is cleared before they go out of scope.
    trees::SetCurrentPaneView(false, nullptr);
}

TEST(BlankView, ColourWithoutPictureAndCentredLargePicture)
{
    qortest::TempFolder dir;
    g_programFolder = dir.winPath();
    CBlankView view(nullptr, true);
    view.resize(200, 120);
    // Looks for welcome.bmp in the program folder. None is there yet, so the whole pane gets the
    // plain colour.
    view.OnInitialUpdate();
    EXPECT_FALSE(view.HasPicture());
    QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(57, 109, 165));
    EXPECT_EQ(shot.pixelColor(199, 119), QColor(57, 109, 165));
    shot.save(QString::fromStdString(Gallery("blank-colour.png").string()));
    // A new size: no scroll bar, the colour to the last column and row.
    view.resize(260, 150);
    view.show();
    QApplication::processEvents();
    for (const QScrollBar* bar : view.findChildren<QScrollBar*>())
        EXPECT_FALSE(bar->isVisible());
    shot = view.grab().toImage();
    for (const QPoint p : {QPoint(259, 75), QPoint(130, 149), QPoint(259, 149), QPoint(245, 140)})
        EXPECT_EQ(shot.pixelColor(p), QColor(57, 109, 165)) << p.x() << "," << p.y();
    view.hide();
    view.resize(200, 120);

    // 400 x 300 picture whose pixel (x, y) encodes its place.
    QImage big(400, 300, QImage::Format_RGB32);
    // Blue carries what the remainders lose. Pixel (100, 90) is (100, 90, 0) and pixel (299, 209)
    // is (43, 209, 100), so a picture drawn one pixel off would be noticed.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            big.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 100 + (y / 256) * 50));
    ASSERT_TRUE(big.save(QString::fromStdString((dir.path() / "welcome.bmp").string()), "BMP"));
    view.OnInitialUpdate();
    ASSERT_TRUE(view.HasPicture());
    view.Invalidate();
    shot = view.grab().toImage();
    // Centred: the pane's (0, 0) shows the picture's (100, 90).
    EXPECT_EQ(shot.pixel(0, 0), big.pixel(100, 90));
    EXPECT_EQ(shot.pixel(199, 119), big.pixel(299, 209));
    shot.save(QString::fromStdString(Gallery("blank-picture.png").string()));

    // A small picture sits centred on the colour.
    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(qRgb(255, 0, 0));
    small.save(QString::fromStdString((dir.path() / "welcome.bmp").string()), "BMP");
    view.OnInitialUpdate();
    view.Invalidate();
    shot = view.grab().toImage();
    // 40 x 20 in a pane of 200 x 120 starts at (80, 50). That pixel is the picture's first corner,
    // and (79, 49) just outside it must still be the colour.
    EXPECT_EQ(shot.pixelColor(100, 60), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(79, 49), QColor(57, 109, 165));
    EXPECT_EQ(shot.pixelColor(80, 50), QColor(255, 0, 0));

    // Not a bitmap, or too large to hold: no picture.
    dir.write("welcome.bmp", "BM this is no bitmap");
    EXPECT_TRUE(CBlankView::LoadWelcomePicture(dir.winPath() + "welcome.bmp").isNull());
    // A BMP header without pixels: 14 bytes of file header and 40 of info header. put32 writes
    // little-endian, so 30000 (0x7530) becomes 30 75 00 00. At 24 bits the claimed picture would
    // need 30000 x 30000 x 3 bytes, about 2.7 GB.
    std::string header(54, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + size_t(i)] = char(v >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 30000); // 30000 x 30000, 24 bits, no pixels behind
    put32(22, 30000);
    header[26] = 1;
    header[28] = 24;
    dir.write("welcome.bmp", header);
    EXPECT_TRUE(CBlankView::LoadWelcomePicture(dir.winPath() + "welcome.bmp").isNull());
    // A real picture 30000 pixels wide is drawn centred like any other.
    QImage wide(30000, 8, QImage::Format_RGB32);
    wide.fill(qRgb(0, 200, 0));
    // The picture starts (30000 - 200) / 2 = 14900 columns left of the pane and (120 - 8) / 2 = 56
    // rows below its top, so this pixel lands at (0, 60). Width alone must not get a picture
    // refused.
    wide.setPixel(14900, 4, qRgb(255, 255, 0));
    ASSERT_TRUE(wide.save(QString::fromStdString((dir.path() / "welcome.bmp").string()), "BMP"));
    view.OnInitialUpdate();
    ASSERT_TRUE(view.HasPicture());
    view.Invalidate();
    shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 55), QColor(57, 109, 165)) << "lower than the pane: the colour around it";
    EXPECT_EQ(shot.pixelColor(0, 56), QColor(0, 200, 0));
    EXPECT_EQ(shot.pixelColor(0, 60), QColor(255, 255, 0));
    // This test has no fixture to clean up after it, so it clears the global folder itself.
    g_programFolder.clear();
}

TEST(BlankView, AnswerOfAGoneFormFreesTheSlot)
{
    CBlankView view;
    g_linkState.requestBusy = 1;
    // The blank view takes the answer in place of the form that is gone and releases the busy
    // flag; otherwise clicks would stay refused. SendMessage is synchronous, so no pump is needed.
    SendMessage(view.GetSafeHwnd(), 0x5537, 0, 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
}

TEST(AboutDlg, TitleAndYears)
{
    CAboutDlg empty("", 4.29f, "2004-2008");
    // The version has two decimals, so 4.3 becomes 4.30, and an empty name still leaves the blank
    // before the V. The year text keeps the first ten characters of what it is given.
    EXPECT_EQ(empty.titleText(), " V4.29");
    CAboutDlg dlg("Qor网上交易", 4.3f, "2004-2008-2012-extra");
    EXPECT_EQ(dlg.titleText(), "Qor网上交易 V4.30");
    EXPECT_EQ(dlg.yearText(), "2004-2008-");
    dlg.show();
    QApplication::processEvents();
    dlg.grab().save(QString::fromStdString(Gallery("about.png").string()));
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf16(u"關于"));
}

TEST(ConfirmExit, HandsEscToTheFormOrAsksAndEndsTheSession)
{
    // Records each message it gets, so the test can tell whether the form or the main frame was
    // addressed.
    struct Recorder : plat::WndWidget {
        LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override
        {
            got.push_back({message, wParam});
            return 0;
        }
        std::vector<std::pair<UINT, WPARAM>> got;
    } form, mainFrame;
    // Static, because the answering lambda captures nothing and so cannot reach ordinary locals.
    static std::vector<std::string> boxes;
    static int answer = IDCANCEL;
    boxes.clear();
    qortest::AnswerTradeBoxes([](const char* text, const char*, int, int) {
        boxes.push_back(text);
        return answer;
    });
    g_linkState.mainFrame = mainFrame.GetSafeHwnd();
    trees::SetCurrentPaneView(false, &form);
    // This flag decides what ConfirmExit does. At 0 the form gets an Esc key press (0x1B) and no
    // box appears; at 1 the user is asked, even though the form is still the current pane view.
    wtshell::SetRightPaneBlank(0);
    trees::ConfirmExit();
    plat::PumpMessages();
    ASSERT_EQ(form.got.size(), 1u);
    EXPECT_EQ(form.got[0], std::make_pair(UINT(WM_KEYDOWN), WPARAM(0x1B)));
    EXPECT_TRUE(boxes.empty());

    wtshell::SetRightPaneBlank(1);
    trees::ConfirmExit(); // Cancel: nothing happens
    plat::PumpMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "你确定要退出交易系统吗?");
    EXPECT_TRUE(mainFrame.got.empty());

    answer = IDOK;
    // An outstanding request changes the question. Confirming it also clears the busy flag, marks
    // the session as exiting and posts 0x5548 to the main frame.
    g_linkState.requestBusy = 1;
    trees::ConfirmExit();
    plat::PumpMessages();
    EXPECT_EQ(boxes[1], "信息还没有返回,你确定要退出交易系统吗?");
    EXPECT_EQ(g_linkState.requestBusy, 0);
    EXPECT_EQ(g_linkState.exiting, 1);
    ASSERT_EQ(mainFrame.got.size(), 1u);
    EXPECT_EQ(mainFrame.got[0].first, 0x5548u);
    // The two recorders are locals, so the link state and the pane view must let go of them before
    // the test returns.
    g_linkState = WtLinkState {};
    trees::SetCurrentPaneView(false, nullptr);
    qortest::AnswerTradeBoxes(nullptr);
}
