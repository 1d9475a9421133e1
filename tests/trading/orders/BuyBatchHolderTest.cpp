// The batch shareholder dialog and the batch buy form's shareholder mode:
// the quick distribution in whole lots, the allotment edit against the
// pool, the lists OK hands back, and the orders of the allotted accounts.
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/orders/BuyFormFixture.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeText.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace {

using namespace buytest;

// Runs each table row through Distribute and compares both results, the allotment per row and the
// rest left in the pool. The expected numbers follow one pattern: the even share is raised to a
// whole lot, handed out row by row, and a later row takes what is left even if that is no whole
// lot. For 1990 over two in lots of 100 the share of 995 becomes 1000, and the second row gets
// 990.
TEST(BatchDistribution, WholeLotsOverTheTickedRows)
{
    // ticked, caps and allotted run in parallel, one entry for each row of the dialog, so a new
    // case must give them equal lengths unless caps is empty.
    struct Case {
        long total, lot;
        std::vector<bool> ticked;
        std::vector<long> caps; // empty: none
        std::vector<long> allotted;
        long pool;
    } cases[] = {
        // A "737" buy of 1000 over three: the share of 333 is raised to a lot.
        {1000, 1000, {true, true, true}, {}, {1000, 0, 0}, 0},
        {1990, 100, {true, true}, {}, {1000, 990}, 0},
        // Unticked rows get nothing and do not count.
        {1990, 100, {true, false, true}, {}, {1000, 0, 990}, 0},
        // A short holder leaves the rest in the pool.
        {1990, 100, {true, true}, {5000, 500}, {1000, 500}, 490},
        {1990, 100, {true, true}, {500, 5000}, {500, 1490}, 0},
        {300, 100, {true, true, true, true, true}, {}, {100, 100, 100, 0, 0}, 0},
        {50, 100, {true}, {}, {50}, 0},
        // No lot, nothing ticked, nothing to spread: nothing moves.
        {1000, 0, {true, true}, {}, {0, 0}, 1000},
        {1000, -100, {true}, {}, {0}, 1000},
        {1000, 100, {false, false}, {}, {0, 0}, 1000},
        {0, 100, {true}, {}, {0}, 0},
    };
    for (const Case& c : cases) {
        // An empty caps vector is passed as a null pointer, meaning no limit. With caps of 500 and
        // 5000 the first row stops at 500 and the second takes the other 1490.
        const batchholder::Distribution d =
            batchholder::Distribute(c.total, c.lot, c.ticked, c.caps.empty() ? nullptr : &c.caps);
        EXPECT_EQ(d.allotted, c.allotted) << c.total << " over " << c.ticked.size() << " lot " << c.lot;
        EXPECT_EQ(d.pool, c.pool) << c.total;
        // Whatever the caps and the rounding do, the rows together must not get more than the
        // total; raising shares to a lot is where this could break.
        long sum = 0;
        for (long a : d.allotted)
            sum += a;
        EXPECT_LE(sum, std::max(c.total, 0L));
    }
    // The first argument is the part and the second the whole. A whole of 0 must give 0.00% and
    // not a division by zero.
    EXPECT_EQ(batchholder::PercentText(250, 1000), "25.00%");
    EXPECT_EQ(batchholder::PercentText(0, 0), "0.00%");
    EXPECT_EQ(batchholder::PercentText(1, 3), "33.33%");
}

// Adds to the buy form fixture what the dialog tests share: cleared result lists, a login with ten
// shareholders and a hook for the dialog that is dropped again. Most tests here drive a
// CBatchHolderDlg directly; only the shareholder mode test lets the form open it.
class BatchHolder : public BuyForm {
protected:
    void SetUp() override
    {
        BuyForm::SetUp();
        // The lists are global and keep what the last OK wrote, and the tests read selected[0] as
        // the count, so it has to start at 0.
        g_batchLists.Clear();
    }
    void TearDown() override
    {
        // A test's hook captures that test's local variables by reference, so it must not stay
        // installed for the next test.
        formtest::Dialogs().batchHolder = nullptr;
        BuyForm::TearDown();
    }
    // Ten shareholders, Shenzhen and Shanghai in turn.
    void OpenLots()
    {
        gw::LoginScript script;
        script.shareholders = 10;
        // Function id 3002 makes Open build a CWTBuyLots, which the tests of the form's modes rely
        // on when they cast form.
        Open(3002, script);
    }
    static std::string Cell(CBatchHolderDlg& d, int row, int column)
    {
        return d.List()->GetCellText(row, column);
    }
    // The fixed size keeps the pictures comparable, and the events are processed so that layout
    // and painting are done before the grab.
    static void Save(CBatchHolderDlg& d, const char* name)
    {
        d.resize(560, 380);
        d.show();
        QCoreApplication::processEvents();
        d.grab().save(QString::fromStdString(selltest::GalleryPath(name).string()));
        d.hide();
    }
};

// Walks one dialog from filling to OK: 1000 shares over five holders, two edits of the same row,
// then the lists handed back.
TEST_F(BatchHolder, ListsTheMarketsHoldersAndSpreadsTheTotal)
{
    OpenLots();
    CBatchHolderDlg d;
    // The fields are the dialog's input and are set before OnInitDialog, which builds the rows
    // from them. The code selects the market: 000001 lists the five Shenzhen holders of the ten.
    d.m_code = "000001";
    d.m_total = 1000;
    d.m_lot = 100;
    d.m_maxText = "5000";
    d.OnInitDialog();
    // Ticking all rows also spreads the total: 1000 over five gives 200 each and leaves the pool
    // at 0.
    d.OnCheckAll();
    CWtReportCtrl& list = *d.List();
    ASSERT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetColumnCount(), 5);
    EXPECT_EQ(d.StatusText(), ConvertToBig5Text("请选择要批量下单的股东!"));
    for (int r = 0; r < 5; ++r) {
        // The row value is the holder's index in g_wtSession.shareholders. The markets alternate,
        // so the Shenzhen rows carry 0, 2, 4, 6 and 8.
        EXPECT_EQ(list.GetRowValue(r), 2 * r);
        EXPECT_EQ(list.GetCellCheck(r, 0), 1);
        EXPECT_EQ(Cell(d, r, 1), "200");
        EXPECT_EQ(Cell(d, r, 2), "20.00%");
        EXPECT_EQ(Cell(d, r, 4), ConvertToBig5Text("深圳A股"));
    }
    // The account's default code of the market is marked.
    const std::string first = formkit::EntryCodeText(g_wtSession.shareholders[0]);
    // Whether the first holder is a default code depends on the login, so the expected mark is
    // worked out from the default slots.
    bool isDefault = false;
    for (const auto& slot : g_defaultShareholders.slot)
        isDefault = isDefault || (slot.present && first == slot.code);
    EXPECT_EQ(Cell(d, 0, 0), isDefault ? first + ConvertToBig5Text("(主)") : first);
    EXPECT_EQ(Cell(d, 1, 0), formkit::EntryCodeText(g_wtSession.shareholders[2]));
    Save(d, "buy_batch_holder_dialog.png");

    // The allotment edit: the row's value goes back to the pool, the typed
    // value is cut to the pool.
    d.OnEditAllocation(1, 1);
    ASSERT_EQ(d.EditingRow(), 1);
    // The pool was 0 after the full spread, so these 200 are just what row 1 gave back.
    EXPECT_EQ(d.Pool(), 200);
    // 900 is more than the 200 in the pool, so the row ends at 200 and the pool at 0.
    d.AllocationEdit()->setText(QStringLiteral("900"));
    d.OnAllocationEdited();
    EXPECT_EQ(Cell(d, 1, 1), "200");
    EXPECT_EQ(d.Pool(), 0);
    d.OnEditAllocation(1, 1);
    d.AllocationEdit()->setText(QStringLiteral("50"));
    d.OnAllocationEdited();
    EXPECT_EQ(Cell(d, 1, 1), "50");
    EXPECT_EQ(Cell(d, 1, 2), "5.00%");
    // 200 went back when the edit opened and 50 were taken out again. The percentage beside it is
    // of the total of 1000, not of the allotted sum.
    EXPECT_EQ(d.Pool(), 150);
    // Right clicks outside column 1 or past the last row open nothing.
    d.OnEditAllocation(1, 2);
    d.OnEditAllocation(9, 1);
    EXPECT_EQ(d.EditingRow(), -1);

    d.OnOK();
    EXPECT_EQ(d.result(), IDOK);
    // The 150 left in the pool are not allotted: 1000 less 150.
    EXPECT_EQ(d.AllottedTotal(), 850);
    // selected holds its count in entry 0 and the holder indexes from entry 1, while allotted
    // starts at entry 0. Hence the k + 1 on one side only.
    ASSERT_EQ(g_batchLists.selected[0], 5);
    const int allotted[5] = {200, 50, 200, 200, 200};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(g_batchLists.selected[k + 1], 2 * k);
        EXPECT_EQ(g_batchLists.allotted[k], allotted[k]);
    }
}

// Three dialogs in scopes of their own: a total too small for all rows, a market without holders,
// and vote mode.
TEST_F(BatchHolder, EmptyPoolUntickedRowsAndNoHolders)
{
    OpenLots();
    {
        // 300 over five: three lots, the last two rows get 0 and are unticked.
        CBatchHolderDlg d;
        d.m_code = "000001";
        d.m_total = 300;
        d.m_lot = 100;
        d.OnInitDialog();
        d.OnCheckAll();
        // The share of 60 is raised to the lot of 100, so the 300 are used up after three rows.
        EXPECT_EQ(d.List()->CountCheckedRows(), 3);
        EXPECT_EQ(Cell(d, 4, 1), "0");
        // An empty pool and a row of 0: no edit.
        d.OnEditAllocation(4, 1);
        EXPECT_EQ(d.EditingRow(), -1);
        EXPECT_FALSE(d.AllocationEdit()->isVisible());
        // Unticking every row and OK cancels; the lists stay empty.
        d.OnUncheckAll();
        // Unticking takes the allotment back as well, otherwise the OK below would still find
        // shares to hand over.
        EXPECT_EQ(Cell(d, 0, 1), "0");
        EXPECT_EQ(Cell(d, 0, 2), "0.00%");
        d.OnOK();
        EXPECT_EQ(d.result(), IDCANCEL);
        EXPECT_EQ(g_batchLists.selected[0], 0);
        // Nothing ticked: the quick distribution asks for a choice.
        g_shown.clear();
        d.QuickDistribute();
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, "请选择要分配交易数量的股东!");
    }
    {
        CBatchHolderDlg d;
        d.m_code = "200001"; // Shenzhen B: the customer has none
        d.m_total = 300;
        d.OnInitDialog();
        EXPECT_EQ(d.List()->GetItemCount(), 0);
        EXPECT_EQ(d.StatusText(), ConvertToBig5Text("没有对应市场的股东!"));
    }
    {
        // Vote mode hands back every ticked row.
        CBatchHolderDlg d;
        d.m_code = "600000";
        d.m_vote = 1;
        d.m_buy = 0;
        // In vote mode column 1 shows this proposal number in place of an allotment.
        d.m_proposal = 3;
        d.m_opinion = "同意";
        d.OnInitDialog();
        d.OnCheckAll();
        ASSERT_EQ(d.List()->GetItemCount(), 5);
        EXPECT_EQ(Cell(d, 0, 1), "3");
        EXPECT_EQ(d.StatusText(), ConvertToBig5Text("就绪."));
        Save(d, "buy_batch_holder_vote.png");
        d.OnOK();
        EXPECT_EQ(d.result(), IDOK);
        EXPECT_EQ(g_batchLists.selected[0], 5);
        // The first Shanghai holder is entry 1 of the session, as the markets alternate from
        // Shenzhen at entry 0.
        EXPECT_EQ(g_batchLists.selected[1], 1);
    }
}

// Builds a holdings answer by hand, so the dialog can be tested in sell mode without a query to
// the gateway.
TEST_F(BatchHolder, SellModeListsOnlyHoldersAndCutsToTheirHoldings)
{
    OpenLots();
    // The saved holdings answer: two Shenzhen holders of 000001.
    COrdicom pack(&g_wtDict);
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(pack.CreateStruct(1115, buffer.data(), int(buffer.size())), 0);
    pack.InitBuffer();
    // Entries 0 and 4 are both Shenzhen holders, so both belong to the market of 000001; the other
    // three of that market hold nothing and must not be listed.
    const std::pair<std::string, std::string> rows[] = {
        {formkit::EntryCodeText(g_wtSession.shareholders[0]), "5000"},
        {formkit::EntryCodeText(g_wtSession.shareholders[4]), "500"},
    };
    for (const auto& [holder, held] : rows) {
        // Field 123 carries the holder, 140 the security and 201 the quantity held; AddLine closes
        // the row.
        pack.SetItemValue(123, holder.c_str(), 0);
        pack.SetItemValue(140, "0001", 0);
        pack.SetItemValue(201, held.c_str(), 0);
        pack.AddLine();
    }
    // The saved parts are global. Older ones are freed first so that only these two rows count,
    // and the test frees its own at the end.
    FreeReplyPartList();
    ASSERT_TRUE(AppendReplyPart(g_replyParts, buffer.data(),
                                pack.GetUsedBufferLen(), 2, 2));
    CBatchHolderDlg d;
    d.m_code = "000001";
    d.m_holdingsCode = "000001";
    d.m_buy = 0;
    d.m_total = 1990;
    d.m_pool = 1990;
    d.m_lot = 100;
    d.OnInitDialog();
    d.OnCheckAll();
    ASSERT_EQ(d.List()->GetItemCount(), 2);
    EXPECT_EQ(Cell(d, 1, 4), "500");
    // The share of 995 is raised to 1000 for the first holder. The second would get 990 but holds
    // 500, so 490 stay in the pool.
    EXPECT_EQ(Cell(d, 0, 1), "1000");
    EXPECT_EQ(Cell(d, 1, 1), "500");
    EXPECT_EQ(d.Pool(), 490);
    FreeReplyPartList();
}

// Goes through the whole form: the order opens the dialog by way of the hook, and the lists it
// hands back become one order per allotted holder.
TEST_F(BatchHolder, ShareholderModeOrdersTheAllotments)
{
    OpenLots();
    CWTBuyLots& lots = static_cast<CWTBuyLots&>(*form);
    lots.SetMode(1);
    EXPECT_EQ(Text(CWTBuyDlg::IDC_QUANTITY_LABEL), "买入总量:");
    EXPECT_FALSE(form->ItemEnabled(CWTBuyLots::IDC_START));
    LookUp("000001");
    long lot = 0;
    // Three rows of 100, the third edited to 0: 200 allotted of 300.
    formtest::Dialogs().batchHolder = [&](CBatchHolderDlg& d) {
        lot = d.m_lot;
        d.OnUncheckAll();
        for (int r = 0; r < 3; ++r)
            d.List()->SetCellCheck(r, 0, 1);
        // The ticks were set straight on the list, so the dialog is told of them here and spreads
        // the 300 as 100 for each of the three rows.
        d.OnChecksChanged();
        d.OnEditAllocation(2, 1);
        d.AllocationEdit()->setText(QStringLiteral("0"));
        d.OnAllocationEdited();
        d.OnOK();
        return d.result();
    };
    Buy("10.05", "300");
    EXPECT_EQ(lot, 100);
    ASSERT_GE(g_shown.size(), 1u);
    const std::string& confirm = g_shown[0].text;
    // rfind from position 0 tests for a prefix. The total shown is the 200 allotted, not the 300
    // typed.
    EXPECT_EQ(confirm.rfind("你确定要以股东批量买入'000001  测试证券'吗?\r\n价格:10.05\r\n总量:200股\r\n\r\n", 0), 0u)
        << confirm;
    const std::string difference = "\r\n预计买入300股,实际上对选择的股东分配了200股!";
    EXPECT_EQ(confirm.substr(confirm.size() - difference.size()), difference);
    const auto orders = Orders();
    // The row edited to 0 places no order. The other two are rows 0 and 1 of the list, which are
    // entries 0 and 2 of the session.
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].at(123), formkit::EntryCodeText(g_wtSession.shareholders[0]));
    EXPECT_EQ(orders[1].at(123), formkit::EntryCodeText(g_wtSession.shareholders[2]));
    for (const auto& o : orders)
        EXPECT_EQ(o.at(144), "100");
    EXPECT_EQ(g_shown.back().text, "批量股东交易请求提交成功,成功次数2");
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Busy());

    // A "737" code allots in lots of 1000; a cancelled dialog sends nothing.
    g_shown.clear();
    formtest::Dialogs().batchHolder = [&](CBatchHolderDlg& d) {
        lot = d.m_lot;
        return IDCANCEL;
    };
    LookUp("737001");
    Buy("10.00", "3000");
    EXPECT_EQ(lot, 1000);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "你没有选择股东,\r\n或者没有给任何一个选择的股东分配买入数量,\r\n不能用这种方式买入!");
    // The gateway keeps its requests for the whole test, so these two are still the orders of the
    // first batch.
    EXPECT_EQ(Orders().size(), 2u);
    EXPECT_FALSE(form->Busy());
}

// Each case sets the mode, puts the focus on one item, sends one key and checks where the focus
// went. The mode matters: Tab on the price goes to the start button in mode 0 and to the quantity
// in mode 1, where that button is disabled.
TEST_F(BatchHolder, KeysMoveThroughTheStopsOfTheMode)
{
    OpenLots();
    CWTBuyLots& lots = static_cast<CWTBuyLots&>(*form);
    // Widgets take the keyboard focus only in an active window.
    form->activateWindow();
    struct {
        int mode, from;
        Qt::Key key;
        int to;
    } cases[] = {
        {0, CWTBuyLots::IDC_MODE, Qt::Key_Tab, CWTBuyDlg::IDC_CODE},
        {0, CWTBuyDlg::IDC_PRICE, Qt::Key_Tab, CWTBuyLots::IDC_START},
        {1, CWTBuyDlg::IDC_PRICE, Qt::Key_Tab, CWTBuyDlg::IDC_QUANTITY},
        {0, CWTBuyDlg::IDC_ORDER, Qt::Key_Tab, CWTBuyLots::IDC_MODE},
        {0, CWTBuyLots::IDC_MODE, Qt::Key_Return, CWTBuyDlg::IDC_CODE},
        {0, CWTBuyLots::IDC_COUNT, Qt::Key_Down, CWTBuyDlg::IDC_QUANTITY},
        {1, CWTBuyDlg::IDC_PRICE, Qt::Key_Return, CWTBuyDlg::IDC_QUANTITY},
        {0, CWTBuyDlg::IDC_CODE, Qt::Key_Up, CWTBuyLots::IDC_MODE},
        {0, CWTBuyLots::IDC_START, Qt::Key_Up, CWTBuyDlg::IDC_PRICE},
        {0, CWTBuyLots::IDC_MODE, Qt::Key_Up, CWTBuyLots::IDC_MODE},
    };
    for (const auto& c : cases) {
        lots.SetMode(c.mode);
        form->FocusItem(c.from);
        ASSERT_EQ(form->FocusedItem(), c.from);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the focus can be read at once.
        QApplication::sendEvent(form->item(c.from), &press);
        EXPECT_EQ(form->FocusedItem(), c.to) << "mode " << c.mode << " from " << c.from << " key " << c.key;
    }
    // Enter on the quantity places the batch: its checks answer.
    g_shown.clear();
    // No code was typed in this test, so the check for the code is the one that answers and
    // nothing is ordered.
    form->FocusItem(CWTBuyDlg::IDC_QUANTITY);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->item(CWTBuyDlg::IDC_QUANTITY), &enter);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请输入证券代码!");
}

} // namespace
