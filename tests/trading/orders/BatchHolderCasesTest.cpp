// The batch shareholder dialog's cases as one table: the quick distribution
// in whole lots for a buy and a sale, holders short of their share, the
// lists OK hands back, and the lending and vote layouts.
#include "tests/trading/orders/BuyFormFixture.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeText.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace {

using namespace buytest;

class BatchHolderCases : public BuyForm {
protected:
    void SetUp() override
    {
        BuyForm::SetUp();
        g_batchLists.Clear();
    }
    void TearDown() override
    {
        FreeReplyPartList();
        BuyForm::TearDown();
    }
    // Six shareholders: Shenzhen at even rows, Shanghai at odd ones.
    void LogIn()
    {
        gw::LoginScript script;
        script.shareholders = 6;
        Open(3002, script);
    }
    // The saved holdings answer (structure 1115): rows of (shareholder
    // entry, code, field 201).
    static void SaveHoldings(const std::vector<std::tuple<int, std::string, std::string>>& rows)
    {
        COrdicom pack(&g_wtDict);
        std::vector<uint8_t> buffer(4096);
        ASSERT_EQ(pack.CreateStruct(1115, buffer.data(), int(buffer.size())), 0);
        pack.InitBuffer();
        for (const auto& [entry, code, held] : rows) {
            pack.SetItemValue(123, formkit::EntryCodeText(g_wtSession.shareholders[entry]).c_str(), 0);
            pack.SetItemValue(140, code.c_str(), 0);
            pack.SetItemValue(201, held.c_str(), 0);
            pack.AddLine();
        }
        FreeReplyPartList();
        ASSERT_TRUE(AppendReplyPart(g_replyParts, buffer.data(), pack.GetUsedBufferLen(), int(rows.size()),
                                    int(rows.size())));
    }
    static std::string Cell(CBatchHolderDlg& d, int row, int column) { return d.List()->GetCellText(row, column); }
};

TEST_F(BatchHolderCases, DistributionTable)
{
    LogIn();
    struct Case {
        const char* name;
        const char* code;
        int buy;
        long total, lot;
        std::vector<std::tuple<int, std::string, std::string>> holdings; // sale only
        std::vector<long> allotted;
        std::vector<int> ticked;
        long pool;
        std::vector<int> entries; // handed back after OK
    } cases[] = {
        // 1000 of a "737" code over three: a share of 333 becomes one lot.
        {"737 over three", "737001", 1, 1000, 1000, {}, {1000, 0, 0}, {1, 0, 0}, 0, {1}},
        {"1990 over two", "000001", 0, 1990, 100, {{0, "000001", "5000"}, {2, "0001", "3000"}}, {1000, 990}, {1, 1}, 0,
         {0, 2}},
        // A holder short of its share: cut to its holdings, the rest stays.
        {"short holder", "000001", 0, 1990, 100, {{0, "000001", "5000"}, {4, "000001", "500"}}, {1000, 500}, {1, 1},
         490, {0, 4}},
        // A holdings row that is no number holds nothing: 0, unticked.
        {"not a number", "000001", 0, 1000, 100, {{0, "000001", "abc"}, {2, "000001", "800"}}, {0, 800}, {0, 1}, 200,
         {2}},
        // Other codes and other holders are not listed.
        {"other code", "000001", 0, 300, 100, {{0, "000002", "900"}, {2, "000001", "900"}}, {300}, {1}, 0, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.buy)
            SaveHoldings(c.holdings);
        g_batchLists.Clear();
        CBatchHolderDlg d;
        d.m_code = c.code;
        d.m_holdingsCode = c.code;
        d.m_buy = c.buy;
        d.m_total = c.total;
        d.m_pool = c.buy ? 0 : c.total;
        d.m_lot = c.lot;
        d.OnInitDialog();
        d.OnCheckAll();
        ASSERT_EQ(d.List()->GetItemCount(), int(c.allotted.size()));
        long sum = 0;
        for (int r = 0; r < int(c.allotted.size()); ++r) {
            EXPECT_EQ(d.RowAllotment(r), c.allotted[size_t(r)]) << "row " << r;
            EXPECT_EQ(d.List()->GetCellCheck(r, 0), c.ticked[size_t(r)]) << "row " << r;
            EXPECT_EQ(Cell(d, r, 2), batchholder::PercentText(c.allotted[size_t(r)], c.total));
            sum += c.allotted[size_t(r)];
        }
        EXPECT_LE(sum, c.total);
        EXPECT_EQ(d.Pool(), c.pool);
        d.OnOK();
        EXPECT_EQ(d.result(), IDOK);
        ASSERT_EQ(g_batchLists.selected[0], int(c.entries.size()));
        long back = 0;
        for (size_t k = 0; k < c.entries.size(); ++k) {
            EXPECT_EQ(g_batchLists.selected[k + 1], c.entries[k]);
            back += g_batchLists.allotted[k];
        }
        EXPECT_EQ(d.AllottedTotal(), back);
        EXPECT_EQ(back, sum);
    }
}

TEST_F(BatchHolderCases, EditsAndEndings)
{
    LogIn();
    SaveHoldings({{0, "000001", "5000"}, {2, "000001", "400"}});
    CBatchHolderDlg d;
    d.m_code = "000001";
    d.m_holdingsCode = "000001";
    d.m_buy = 0;
    d.m_total = 1000;
    d.m_pool = 1000;
    d.m_lot = 100;
    d.m_maxText = "5400";
    d.OnInitDialog();
    d.OnCheckAll();
    EXPECT_EQ(Cell(d, 0, 4), "5000");
    EXPECT_EQ(d.RowAllotment(1), 400);
    EXPECT_EQ(d.Pool(), 100);
    EXPECT_EQ(d.List()->GetHeader()->GetColumnKind(4), 1);
    d.resize(560, 380);
    d.show();
    QCoreApplication::processEvents();
    d.grab().save(QString::fromStdString(selltest::GalleryPath("batch_holder_sell.png").string()));
    // Typed values are cut to the pool and to the holdings; empty is 0.
    struct {
        int row;
        const char* typed;
        long shown, pool;
    } edits[] = {
        {1, "999999999", 400, 100}, // the pool would give 500; the holdings are 400
        {0, "", 0, 600},
        {0, "250", 250, 350},
        {0, "99999", 600, 0},
    };
    for (const auto& e : edits) {
        d.OnEditAllocation(e.row, 1);
        ASSERT_EQ(d.EditingRow(), e.row) << e.typed;
        d.AllocationEdit()->setText(QString::fromLatin1(e.typed));
        d.OnAllocationEdited();
        EXPECT_EQ(d.RowAllotment(e.row), e.shown) << e.typed;
        EXPECT_EQ(d.Pool(), e.pool) << e.typed;
    }
    // An empty pool and a row of 0: no edit.
    d.OnEditAllocation(1, 1);
    d.AllocationEdit()->setText(QStringLiteral("0"));
    d.OnAllocationEdited();
    EXPECT_EQ(d.Pool(), 400);
    d.OnEditAllocation(0, 1);
    EXPECT_EQ(d.Pool(), 1000);
    d.AllocationEdit()->setText(QStringLiteral("1100"));
    d.OnAllocationEdited();
    EXPECT_EQ(d.Pool(), 0);
    d.OnEditAllocation(1, 1);
    EXPECT_EQ(d.EditingRow(), -1);
    // Right clicks outside column 1 or past the last row.
    d.OnEditAllocation(0, 0);
    d.OnEditAllocation(2, 1);
    d.OnEditAllocation(-1, 1);
    EXPECT_EQ(d.EditingRow(), -1);
    // The list reports its ticks (0x5554): nothing ticked writes 0 everywhere.
    d.OnUncheckAll();
    SendMessage(d.GetSafeHwnd(), WM_WT_CHECKTOGGLED, 0, 0);
    EXPECT_EQ(d.RowAllotment(0), 0);
    EXPECT_EQ(Cell(d, 0, 2), "0.00%");
    // Untick all and OK: IDCANCEL, the lists untouched.
    d.OnOK();
    EXPECT_EQ(d.result(), IDCANCEL);
    EXPECT_EQ(g_batchLists.selected[0], 0);
    // 0x5534 from the shell closes with IDCANCEL.
    CBatchHolderDlg other;
    other.m_code = "000001";
    other.OnInitDialog();
    SendMessage(other.GetSafeHwnd(), 0x5534, 0, 0);
    EXPECT_EQ(other.result(), IDCANCEL);
}

TEST_F(BatchHolderCases, LendingVoteAndNoHolder)
{
    LogIn();
    {
        // Lending: column 4 is the lending limit of every holder.
        CBatchHolderDlg d;
        d.m_code = "600000";
        d.m_buy = 0;
        d.m_lending = 1;
        d.m_total = 40000;
        d.m_pool = 40000;
        d.m_lot = 100;
        d.OnInitDialog();
        d.OnCheckAll();
        ASSERT_EQ(d.List()->GetItemCount(), 3);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Cell(d, r, 4), "10000");
            EXPECT_EQ(d.RowAllotment(r), 10000);
        }
        EXPECT_EQ(d.Pool(), 10000);
        // A buy with lending shows the column, capped at nothing.
        CBatchHolderDlg b;
        b.m_code = "600000";
        b.m_buy = 1;
        b.m_lending = 1;
        b.m_total = 40000;
        b.m_lot = 100;
        b.OnInitDialog();
        b.OnCheckAll();
        EXPECT_EQ(b.RowAllotment(0), 13400);
        EXPECT_EQ(b.RowAllotment(2), 13300);
        EXPECT_EQ(b.List()->GetHeader()->GetColumnKind(4), 1);
    }
    {
        // Vote mode: every ticked row goes back, whatever column 1 holds.
        CBatchHolderDlg d;
        d.m_code = "000001";
        d.m_vote = 1;
        d.m_buy = 0;
        d.m_lot = 0;
        d.m_proposal = 0;
        d.m_opinion = "反对";
        d.OnInitDialog();
        d.OnCheckAll();
        ASSERT_EQ(d.List()->GetItemCount(), 3);
        EXPECT_EQ(Cell(d, 0, 2), ConvertToBig5Text("反对"));
        EXPECT_FALSE(d.item(CBatchHolderDlg::IDC_QUICK)->isVisibleTo(&d));
        d.List()->SetCellCheck(1, 0, 0);
        d.OnOK();
        EXPECT_EQ(d.result(), IDOK);
        ASSERT_EQ(g_batchLists.selected[0], 2);
        EXPECT_EQ(g_batchLists.selected[1], 0);
        EXPECT_EQ(g_batchLists.selected[2], 4);
    }
    {
        // Order mode's sort kinds: counts, percentages, texts.
        CBatchHolderDlg d;
        d.m_code = "000001";
        d.m_total = 100;
        d.OnInitDialog();
        const int kinds[5] = {2, 1, 3, 2, 2};
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(d.List()->GetHeader()->GetColumnKind(c), kinds[c]) << c;
    }
    {
        CBatchHolderDlg d;
        d.m_code = "900901"; // Shanghai B: none
        d.m_total = 100;
        d.OnInitDialog();
        EXPECT_EQ(d.List()->GetItemCount(), 0);
        EXPECT_EQ(d.StatusText(), ConvertToBig5Text("没有对应市场的股东!"));
        d.OnOK();
        EXPECT_EQ(d.result(), IDCANCEL);
    }
}

TEST_F(BatchHolderCases, MoreHoldersThanTheListsTakeAreRefused)
{
    LogIn();
    for (int i = 0; i < 700; ++i) {
        char code[16];
        std::snprintf(code, sizeof(code), "0%09d", 100 + i);
        ASSERT_TRUE(g_wtSession.AddShareholder("股东", code, 0, 0));
    }
    CBatchHolderDlg d;
    d.m_code = "000001";
    d.m_total = 70300;
    d.m_lot = 100;
    d.OnInitDialog();
    d.OnCheckAll();
    ASSERT_EQ(d.List()->GetItemCount(), 703);
    ASSERT_EQ(d.List()->CountCheckedRows(), 703);
    g_shown.clear();
    d.OnOK();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "一次最多只能选择699个股东!");
    // Nothing written, the dialog still open.
    EXPECT_EQ(g_batchLists.selected[0], 0);
    EXPECT_EQ(g_batchLists.allotted[0], 0);
    EXPECT_EQ(d.result(), 0);
    // With four rows unticked the 699 fit.
    for (int r = 0; r < 4; ++r)
        d.List()->SetCellCheck(r, 0, 0);
    d.OnOK();
    EXPECT_EQ(d.result(), IDOK);
    EXPECT_EQ(g_batchLists.selected[0], 699);
    EXPECT_EQ(g_batchLists.allotted[698], 100);
}

} // namespace
