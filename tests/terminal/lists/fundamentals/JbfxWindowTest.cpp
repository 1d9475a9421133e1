// The fundamentals view and its function windows on a generated market
// with the demo fundamentals: SINGLE, MULTI and FIXED tables, the category
// bar, the tabs, the security the view follows, and pictures of both kinds.

#include "FundamentalsTestSupport.h"

#include "terminal/lists/SwitchBar.h"
#include "terminal/lists/fundamentals/JbfxGnWnd.h"
#include "terminal/lists/fundamentals/JbfxView.h"

#include "shared/controls/skin/SkinButton.h"
#include "shared/controls/skin/SkinTabStrip.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/market/StockKind.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/listaro/Listaro.h"
#include "shared/TextConvert.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "platform/wnd/Messages.h"

#include <QDir>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixture's constructor and SetUp both call this, so the market held in memory and the folder
// written to disk come from the same options. With the seed fixed, the tests can compare cells
// with the records in memory.
marketgen::Options JbfxMarket()
{
    marketgen::Options o;
    o.szCount = 300;
    o.shCount = 300;
    o.extCount = 0;
    o.seed = 11;
    return o;
}

// Records the messages the view sends to the main window.
class JbfxMainWindow : public plat::Wnd {
public:
    // Keeps only the tool-bar set number from wParam, then passes the message on, so the base
    // class still handles it. FakeShell hands out this window's handle as the main window, which
    // is how a view's request ends up here.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CJbfxView::kMsgToolBarSet)
            toolBarSets.push_back(static_cast<int>(wParam));
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    std::vector<int> toolBarSets;
};

// Falls back to the temp folder when QOR_BUILD_DIR is unset or empty. The ASSERT macros need a
// void function and return from this helper alone, so a picture that can't be written marks the
// test as failed but lets its later checks run.
void SaveJbfx(QWidget* w, const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    ASSERT_TRUE(root.mkpath(u"gallery"_s));
    ASSERT_TRUE(w->grab().toImage().save(root.filePath(u"gallery/"_s + QString::fromLatin1(name)), "PNG"));
}

} // namespace

class JbfxWindows : public FundamentalsFolder {
protected:
    JbfxWindows() : market(marketgen::Generate(JbfxMarket())) {}

    // The order matters: the market and fundamentals files are written before the store and the
    // library start. The tab list, the user settings and the view registry are global, so they are
    // put back to a known state for each test.
    void SetUp() override
    {
        FundamentalsFolder::SetUp();
        ASSERT_TRUE(marketgen::WriteFolder(user.winPath(), market, JbfxMarket()));
        // An empty favourites block is why the MULTI window opens with no rows in
        // MultiFollowsTheCategoryBar.
        user.write("blocknew/ZXG.blk", "");
        ASSERT_TRUE(marketgen::WriteFundamentals(program.path().string(), market, 20070815));
        // Each message box is recorded and answered with IDOK, so a test never waits for a user.
        // The lambda captures this, so TearDown has to remove the hook before the fixture dies.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(user.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        TableState().tradingDate = 20070815;
        QuoteTabList().clear();
        LoadDefaultQuoteTabs(QuoteTabList());
        UserSettings() = UserSettingsRecord{};
        Install(QOR_LIB_Fisdat);
        ASSERT_EQ(Start(), 1);
        // FakeShell dereferences test without a check, so it has to be set before anything asks
        // the shell for the current security or the main window.
        shell.test = this;
        current = SecurityRef{"600000", 1};
        ASSERT_NE(store->FindStock("600000", 1), nullptr);
        ViewRegistry().Clear();
    }
    // The host goes first, while the store still exists, and the hook goes before the fixture it
    // captures. The base class is torn down last because its SetUp ran first.
    void TearDown() override
    {
        host.reset(); // the windows go before the host in the tests that keep them
        ViewRegistry().Clear();
        plat::SetMessageBoxHook(nullptr);
        store.reset();
        QuoteTabList().clear();
        FundamentalsFolder::TearDown();
    }
    static std::string Shown(const char* gbk) { return ConvertText(gbk); }

    marketgen::Market market;
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> boxes;
    SecurityRef current;
    JbfxMainWindow mainWindow;
    // The shell: the test's current security and main window.
    struct FakeShell final : FundamentalsHost {
        JbfxWindows* test = nullptr;
        SecurityRef CurrentSecurity() override { return test->current; }
        // Writes into the same field CurrentSecurity reads, so a security kept by one view is the
        // one the next caller gets.
        void KeepSecurity(const SecurityRef& security) override { test->current = security; }
        HWND MainWindow() override { return test->mainWindow.GetSafeHwnd(); }
    } shell;
    // Declared after shell on purpose: members are destroyed in reverse order, so the route ends
    // before the object it points to.
    plat::ScopedRoute<FundamentalsHost> shellRoute{&shell};
};

TEST_F(JbfxWindows, SingleListsEveryReportPeriodOfTheSecurity)
{
    host->LoadFunctionConfig();
    const GnRecord* record = FinConfig().Find(0, 0);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->type, kGnTypeSingle);
    QWidget parent;
    parent.resize(700, 420);
    // The parent on the stack owns the window and deletes it when the test body ends, which is
    // before TearDown resets the host.
    auto* w = new CJbfxGnWnd(*record, &parent);
    ASSERT_TRUE(w->Create(CRect(0, 0, 700, 420), 9800));
    CListCtrlEx* list = w->List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ColumnCount(), 8);
    ASSERT_EQ(list->RowCount(), host->PeriodCount());
    // The quarters from 200303 to 200706 are four in each of 2003 to 2006 and two in 2007, so 4 *
    // 4 + 2 = 18. The check above ties the rows to the host; this one pins the number itself.
    ASSERT_EQ(list->RowCount(), 18);
    EXPECT_EQ(w->Bar(), nullptr);
    EXPECT_EQ(list->CellText(0, 0), Shown("200706 中报"));
    EXPECT_EQ(list->CellText(1, 0), Shown("200703 一季"));
    EXPECT_EQ(list->CellText(17, 0), Shown("200303 一季"));
    EXPECT_EQ(list->Column(1).title, Shown("每股收益"));
    // Each row at its own period, whatever keyword the formula names.
    for (int row : {0, 5, 17}) {
        // The expected text is read from the host at the row's own period and rounded to the
        // column's three decimals. Rows 0, 5 and 17 stand for 200706, 200603 and 200303: the
        // newest, one inside and the oldest.
        char text[64];
        host->GetFieldText("CW0001", "MGSY", 1, "600000", host->Periods()[row].period, text, sizeof text);
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.3f", std::strtod(text, nullptr));
        EXPECT_EQ(list->CellText(row, 1), shown) << row;
        // The shareholder count is compared as the host's raw text, with no rounding.
        host->GetFieldText("CW0001", "GDRS", 1, "600000", host->Periods()[row].period, text, sizeof text);
        EXPECT_EQ(list->CellText(row, 6), text);
    }
    EXPECT_NE(list->CellText(0, 7).find(Shown("股份有限公司")), std::string::npos);
    // The row data equals the row number, which is also the index of the row's period in
    // Periods().
    EXPECT_EQ(list->RowData(3), 3);
    // The band names the security and the function.
    const StockRecord* s = store->FindStock("600000", 1);
    // strnlen stops at 17 bytes, so the expected name doesn't depend on a terminator within them.
    EXPECT_EQ(w->BandText(), "600000 " + std::string(s->name, strnlen(s->name, 17)) + " " +
                                 Shown("历年报告期主要财务指标"));
    // Another security refills; the same one does not.
    w->ShowSecurity(0, "000001");
    ASSERT_NE(w->Stock(), nullptr);
    EXPECT_EQ(std::string(w->Stock()->code, 6), "000001");
    EXPECT_EQ(list->RowCount(), 18);
    // An unknown security shows nothing.
    w->ShowSecurity(1, "999997");
    // Stock() turns null instead of keeping the previous 000001, so code that reads it has to
    // check first.
    EXPECT_EQ(w->Stock(), nullptr);
    EXPECT_EQ(list->RowCount(), 0);
}

// Builds the record by hand instead of reading the configuration, so the security list can hold
// malformed entries next to good ones.
TEST_F(JbfxWindows, FixedGroupShowsTheSecuritiesItKnows)
{
    GnRecord r;
    std::strcpy(r.name, "fixed");
    std::strcpy(r.desc, "desc");
    r.type = kGnTypeMulti;
    // The type is MULTI, but a fixed domain brings its own securities, so the window has no
    // category bar to choose others.
    r.domainType = kGnDomainFixed;
    // Of the seven comma-separated entries only 1:600000 and 0:000001 give rows. The dash, the
    // market x, the absent code, the empty entry and the ten-digit code add nothing, and the good
    // entries keep their order.
    r.domainGP = "1:600000, 0-999990,0:000001,x:600000,1:,,1:6000001234";
    GnColumn code, name, eps;
    std::strcpy(code.name, "&Code");
    code.dataType = 0;
    std::strcpy(name.name, "&name");
    name.dataType = 0;
    std::strcpy(eps.name, "eps");
    std::strcpy(eps.formula, "CW0001.MGSY(LAST4)");
    eps.decimalDigits = 2;
    r.columns = {code, name, eps};
    r.columnCount = 3;
    QWidget parent;
    auto* w = new CJbfxGnWnd(r, &parent);
    ASSERT_TRUE(w->Create(CRect(0, 0, 500, 300), 9801));
    EXPECT_EQ(w->Bar(), nullptr);
    // The list title is compared with the raw literal, while the band text below is compared with
    // its converted form; conversion happens between the two.
    EXPECT_EQ(w->ListTitle(), "固定股票组");
    ASSERT_EQ(w->List()->RowCount(), 2);
    EXPECT_EQ(w->List()->CellText(0, 0), "600000");
    EXPECT_EQ(w->List()->CellText(1, 0), "000001");
    const StockRecord* s = store->FindStock("000001", 0);
    EXPECT_EQ(w->List()->CellText(1, 1), std::string(s->name, strnlen(s->name, 17)));
    char text[64];
    // With 200706 as the newest period, LAST4 has to resolve to 200612, the latest year-end, so
    // the expectation reads that period directly.
    host->GetFieldText("CW0001", "MGSY", 1, "600000", 200612, text, sizeof text);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.2f", std::strtod(text, nullptr));
    EXPECT_EQ(w->List()->CellText(0, 2), shown);
    EXPECT_EQ(w->BandText(), Shown("固定股票组") + " desc");
}

TEST_F(JbfxWindows, MultiFollowsTheCategoryBar)
{
    host->LoadFunctionConfig();
    const GnRecord* record = FinConfig().Find(0, 1);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->type, kGnTypeMulti);
    QWidget parent;
    parent.resize(700, 420);
    auto* w = new CJbfxGnWnd(*record, &parent);
    ASSERT_TRUE(w->Create(CRect(0, 0, 700, 420), 9851));
    // The favourites first: none here.
    EXPECT_EQ(w->List()->RowCount(), 0);
    CSwitchBar* bar = w->Bar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->GetItemCount(), 2);
    EXPECT_EQ(bar->Item(0).caption, Shown("分类"));
    EXPECT_EQ(bar->Item(0).wParam, 455);
    EXPECT_EQ(bar->Item(0).hasMenu, 1);
    EXPECT_EQ(bar->geometry(), QRect(0, 420 - CJbfxGnWnd::kBarHeight, 700, CJbfxGnWnd::kBarHeight));
    // The list fills what is left between the top 28 pixels and the bar, so its height is 420 - 28
    // - kBarHeight and it ends exactly where the bar starts.
    EXPECT_EQ(w->List()->Widget()->geometry(), QRect(0, 28, 700, 420 - 28 - CJbfxGnWnd::kBarHeight));
    // "分类" opens its menu (sub-menu 3 of menu 455) and changes nothing.
    int menus = 0;
    bar->menuHook = [&](const SwitchBarMenuPlan& plan) {
        ++menus;
        EXPECT_EQ(plan.resourceMenu, 3);
    };
    bar->ClickAt(bar->Item(0).hitRect.left + 2, bar->Item(0).hitRect.top + 2);
    plat::PumpMessages();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(w->List()->RowCount(), 0);
    // A category command from the bar or the menu lists its securities.
    std::vector<int16_t> all(6000);
    // Fills the buffer with store indexes and returns how many there are. The buffer holds 6000,
    // well above the 600 securities generated, and all[0] is later looked up with GetStock.
    const int shA = GetCategoryStocks(-1, 0, all.data());
    ASSERT_GT(shA, 10);
    // The command is posted, not sent, so the rows change only once PumpMessages has run.
    PostMessage(w->GetSafeHwnd(), WM_COMMAND, 32845, 0);
    plat::PumpMessages();
    ASSERT_EQ(w->List()->RowCount(), shA);
    EXPECT_EQ(w->ListTitle(), GetCategoryListName(0));
    const StockRecord* first = store->GetStock(all[0]);
    EXPECT_EQ(w->List()->CellText(0, 0), std::string(first->code, 6));
    // Rows stay in list order until a header click sorts them.
    const std::string before = w->List()->CellText(0, 2);
    w->List()->SortByColumn(2);
    // Starts below any real value so the first row passes. The comparison is numeric, because as
    // text "10" would sort before "9", and equal neighbours are allowed.
    double last = -1e300;
    for (int i = 0; i < w->List()->RowCount(); ++i) {
        const double v = std::strtod(w->List()->CellText(i, 2).c_str(), nullptr);
        EXPECT_GE(v, last);
        last = v;
    }
    // 455 is the command that opens the menu and 12345 is no category; ChooseCategory answers
    // false for both.
    EXPECT_FALSE(w->ChooseCategory(455));
    EXPECT_FALSE(w->ChooseCategory(12345));
    SaveJbfx(&parent, "jbfx_multi_window.png");
}

TEST_F(JbfxWindows, ViewTabsWindowsAndTheSecurity)
{
    QWidget frame;
    frame.resize(820, 500);
    CJbfxView* view = nullptr;
    // The callback places the view: it gives it a parent and a size, keeps the pointer for the
    // checks and returns true to accept it.
    ASSERT_TRUE(OpenJbfxView([&](QWidget* v) {
        v->setParent(&frame);
        v->setGeometry(0, 0, 820, 500);
        view = static_cast<CJbfxView*>(v);
        return true;
    }));
    frame.show();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ViewRegistry().IndexOf(view), 0);
    ASSERT_EQ(view->TopStrip()->TabCount(), 2);
    EXPECT_EQ(view->TopStrip()->Tab(1)->button->GetWindowText(), Shown("资产负债"));
    EXPECT_EQ(view->TopStrip()->Tab(1)->button->TipText(), Shown("资产负债表与资产规模"));
    EXPECT_EQ(view->TopStrip()->stripId(), 9985);
    EXPECT_EQ(view->LeftStrip()->stripId(), 9986);
    EXPECT_EQ(view->LeftStrip()->TabCount(), 3);
    EXPECT_EQ(view->TopStrip()->geometry(), QRect(0, 0, 820, 20));
    EXPECT_EQ(view->LeftStrip()->geometry(), QRect(0, 20, 80, 480));
    CJbfxGnWnd* single = view->Shown();
    ASSERT_NE(single, nullptr);
    // The object name is the window's number. The names checked here fit 9800 + 50 * main index +
    // sub index: main 0 with sub 2 gives 9802, main 1 with sub 1 gives 9851.
    EXPECT_EQ(single->objectName(), u"9800"_s);
    // The top strip takes 20 pixels and the left one 80, which leaves 820 - 80 = 740 by 500 - 20 =
    // 480.
    EXPECT_EQ(single->geometry(), QRect(80, 20, 740, 480));
    EXPECT_EQ(std::string(single->Stock()->code, 6), "600000");
    EXPECT_TRUE(boxes.empty());
    SaveJbfx(&frame, "jbfx_view_single.png");

    // The third sub-function (FIXED), then back: the first window is kept.
    view->LeftStrip()->OnMessage(WM_SKINBUTTON_CLICKED, 0, CJbfxView::kSubCommandBase + 2);
    CJbfxGnWnd* fixed = view->Shown();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->objectName(), u"9802"_s);
    EXPECT_FALSE(single->isVisible());
    EXPECT_GT(fixed->List()->RowCount(), 0);
    view->LeftStrip()->OnMessage(WM_SKINBUTTON_CLICKED, 0, CJbfxView::kSubCommandBase);
    // Comparing pointers proves that the hidden window was shown again, not built a second time.
    EXPECT_EQ(view->Shown(), single);
    EXPECT_FALSE(fixed->isVisible());

    // The second main function: its two sub-functions, window 9850 shown.
    view->TopStrip()->OnMessage(WM_SKINBUTTON_CLICKED, 0, CJbfxView::kMainCommandBase + 1);
    EXPECT_EQ(view->MainIndex(), 1);
    EXPECT_EQ(view->LeftStrip()->TabCount(), 2);
    ASSERT_NE(view->Shown(), nullptr);
    EXPECT_EQ(view->Shown()->objectName(), u"9850"_s);
    view->LeftStrip()->OnMessage(WM_SKINBUTTON_CLICKED, 0, CJbfxView::kSubCommandBase + 1);
    ASSERT_NE(view->Shown(), nullptr);
    EXPECT_EQ(view->Shown()->objectName(), u"9851"_s);
    PostMessage(view->Shown()->GetSafeHwnd(), WM_COMMAND, 32847, 0); // Shenzhen A
    plat::PumpMessages();
    EXPECT_GT(view->Shown()->List()->RowCount(), 10);
    SaveJbfx(&frame, "jbfx_view_multi.png");

    // A new current security reaches the shown window with 2231 and the
    // others when they are shown again.
    view->TopStrip()->OnMessage(WM_SKINBUTTON_CLICKED, 0, CJbfxView::kMainCommandBase);
    // Changing the field tells the view nothing; it learns of the security from the message below.
    // SendMessage returns after the handler has run, so no pump is needed.
    current = SecurityRef{"000001", 0};
    SendMessage(view->GetSafeHwnd(), CJbfxView::kMsgShowSecurity, 0, 0);
    ASSERT_NE(view->Shown(), nullptr);
    EXPECT_EQ(view->Shown(), single);
    EXPECT_EQ(std::string(single->Stock()->code, 6), "000001");
    EXPECT_EQ(view->GetCurrentStock(), store->GetNumberByCodeInMarket("000001", 0));

    // Activation asks for tool-bar set 13.
    view->OnActivateView(true);
    // The request went to the window FakeShell names as main window. The assertion guards back(),
    // which must not be called on an empty vector.
    ASSERT_FALSE(mainWindow.toolBarSets.empty());
    EXPECT_EQ(mainWindow.toolBarSets.back(), 13);
    EXPECT_EQ(ViewRegistry().m_currentView, view);

    delete view;
    // The destructor unregisters the view; the pointer serves only as a key here, and -1 means not
    // found.
    EXPECT_EQ(ViewRegistry().IndexOf(view), -1);
}

TEST_F(JbfxWindows, ViewWithoutSettingsAndReReadOnOpen)
{
    // A main function without sub-functions: the message, the view painted
    // in the grid background.
    program.write("CWCfg/maingn.dat", "[MAINGN]\r\nGNNum=1\r\nGNName1=Empty\r\nGNIndex1=9\r\n");
    QWidget frame;
    frame.resize(400, 300);
    CJbfxView* view = nullptr;
    // The lambda writes into the same view variable at each opening, so an earlier view has to be
    // deleted or saved under another name before the next one opens.
    auto place = [&](QWidget* v) {
        v->setParent(&frame);
        v->setGeometry(0, 0, 400, 300);
        view = static_cast<CJbfxView*>(v);
        return true;
    };
    ASSERT_TRUE(OpenJbfxView(place));
    ASSERT_EQ(boxes.size(), 1u);
    // The box shows the converted bytes decoded with code page 950, so the expected text takes the
    // same route instead of being the plain literal.
    EXPECT_EQ(boxes[0], plat::DecodeText(950, ConvertText("没有找到相应设置!")));
    EXPECT_TRUE(view->NoSetting());
    EXPECT_EQ(view->Shown(), nullptr);
    delete view;
    // No configuration at all: no tabs and no message.
    std::filesystem::remove_all(program.path() / "CWCfg");
    // Drops the message of the first opening, which would otherwise make the empty check below
    // fail.
    boxes.clear();
    ASSERT_TRUE(OpenJbfxView(place));
    EXPECT_EQ(view->TopStrip()->TabCount(), 0);
    EXPECT_TRUE(boxes.empty());
    delete view;
    // Files written while views live are read by the next view, and the
    // windows of a view keep the records they were made with.
    ASSERT_TRUE(marketgen::WriteFundamentals(program.path().string(), market, 20070815));
    ASSERT_TRUE(OpenJbfxView(place));
    // The next opening overwrites view, so this pointer is what keeps the first view reachable for
    // the checks and the delete.
    CJbfxView* first = view;
    ASSERT_NE(first->Shown(), nullptr);
    program.write("CWCfg/maingn.dat", "[MAINGN]\r\nGNNum=1\r\nGNName1=One\r\nGNIndex1=2\r\n");
    ASSERT_TRUE(OpenJbfxView(place));
    EXPECT_EQ(view->TopStrip()->TabCount(), 1);
    // The rewritten file points its single main function at index 2, the group with two
    // sub-functions that was the second tab before.
    EXPECT_EQ(view->LeftStrip()->TabCount(), 2);
    EXPECT_STREQ(first->Shown()->Record().name, "主要指标");
    // Refilling after the configuration was replaced shows that the first window still works from
    // its own record: eight columns, as in the SINGLE test.
    first->Shown()->Fill();
    EXPECT_EQ(first->Shown()->List()->ColumnCount(), 8);
    delete view;
    delete first;
}
