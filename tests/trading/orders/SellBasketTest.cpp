// The sell form's ETF basket modes against the test gateway: the
// components paged in by repeating the request, the holdings beside them,
// the rows generated per mode, edits in place, and one batch number with one
// basket order per row.
#include <QComboBox>

#include "tests/trading/orders/SellFormFixture.h"

namespace {

using namespace selltest;

// Checks the static calculations directly, without a form or gateway. The 3065 rows show the
// top-up: 2 x 300 wanted less 100 held leaves 500, while 1000 wanted against 1200 held gives 0 and
// not -200.
TEST(SellBasketRules, QuantityAndPricePerMode)
{
    // Available and holding are separate inputs: 3064 is capped by available, 3065 subtracts
    // holding, and the 3063 row is limited by neither.
    const struct {
        int mode, baskets, component, available, holding, quantity;
    } quantities[] = {
        {3063, 2, 500, 300, 1000, 1000}, // buy: baskets x component
        {3064, 2, 500, 300, 1000, 300},  // sell: never more than available
        {3064, 2, 100, 300, 300, 200},
        {3064, 2, 100, 0, 0, 0},
        {3065, 2, 500, 0, 1000, 0},      // top-up: what is held in full orders nothing
        {3065, 2, 500, 0, 1200, 0},      // never below 0
        {3065, 2, 300, 0, 100, 500},
    };
    for (const auto& q : quantities)
        EXPECT_EQ(CWTSellDlg::BasketQuantity(q.mode, q.baskets, q.component, q.available, q.holding), q.quantity)
            << q.mode << " " << q.component;
    const float bid[5] = {10.0f, 9.9f, 9.8f, 9.7f, 9.6f};
    const float ask[5] = {10.1f, 10.2f, 10.3f, 10.4f, 10.5f};
    // The level is a zero-based index, so 1 means the second price. Selling takes the bid and
    // subtracts the adjustment, 9.9 - 0.05 = 9.85; buying takes the ask and adds it, 10.2 + 0.05 =
    // 10.25.
    EXPECT_FLOAT_EQ(CWTSellDlg::BasketPrice(3064, bid, ask, 1, 0.05f), 9.85f);
    EXPECT_FLOAT_EQ(CWTSellDlg::BasketPrice(3063, bid, ask, 1, 0.05f), 10.25f);
    // A top-up buys, so it is priced from the ask side; level 4 is the last of the five entries.
    EXPECT_FLOAT_EQ(CWTSellDlg::BasketPrice(3065, bid, ask, 4, 0.0f), 10.5f);
    EXPECT_EQ(CutAtWholeCharacter("123456789012345678901234567890", 18), "123456789012345678");
    // The limit counts bytes. The 17 digits leave one byte, which cannot hold the Chinese
    // character, so it is dropped whole instead of being split.
    EXPECT_EQ(CutAtWholeCharacter("12345678901234567批", 18), "12345678901234567");
}

class SellBasket : public SellForm {
protected:
    void SetUp() override
    {
        // The held and available amounts differ on purpose: 600000 has 1000 held but 300
        // available, 600036 has 200 of both, and the component 601398 is not held at all. The
        // quantities expected per mode depend on these numbers.
        holdings = {
            H("600000", "浦发银行", 1000, 9.5, 300, "A000000001"),
            H("600036", "招商银行", 200, 20.0, 200, "A000000001"),
            H("000001", "平安银行", 500, 12.0, 300),
        };
        SellForm::SetUp();
        gateway.AddQueryFunction(3012, {140, 141, 200, 949});
        // Field 200 is the number of shares per basket. Three rows at a page size of 2 force a
        // second request.
        gateway.SetFunctionRows(3012,
                                {{{140, "600000"}, {141, "浦发银行"}, {200, "500"}, {949, "10.00"}},
                                 {{140, "600036"}, {141, "招商银行"}, {200, "100"}, {949, "20.00"}},
                                 {{140, "601398"}, {141, "工商银行"}, {200, "300"}, {949, "5.00"}}},
                                2);
        gateway.AddQueryFunction(3008, {606});
        // One row holding the batch number in field 606, which the orders must carry back in the
        // same field.
        gateway.SetFunctionRows(3008, {{{606, "B0001"}}}, 10);
        gateway.AddQueryFunction(3010, {146}, {130, 144, 145});
        gateway.SetFunctionRows(3010, {{{146, "E0001"}}}, 10);
        // The components share one set of quotes, bids 10.00 down to 9.60 and asks 10.10 up to
        // 10.50, so a single expected price fits all rows of a mode.
        for (const char* code : {"600000", "600036", "601398"}) {
            gw::Quote q;
            q.code = code;
            q.name = "成份";
            q.close = q.last = 10;
            for (int i = 0; i < 5; ++i) {
                q.bid[i] = 10.00 - 0.10 * i;
                q.ask[i] = 10.10 + 0.10 * i;
                q.bidVolume[i] = q.askVolume[i] = 1000;
            }
            gateway.SetQuote(q);
        }
    }
    // Opens a basket mode with the Shanghai shareholder and loads 510050.
    void OpenBasket(int mode)
    {
        Open(mode);
        // The combo's item data is the index into the session's shareholders, not the position in
        // the list, hence the findData. The choice is made before the ETF is loaded because the
        // generated rows carry this shareholder.
        for (int i = 0; i < g_wtSession.shareholderCount; ++i)
            if (formkit::EntryCodeText(g_wtSession.shareholders[i]) == "A000000001")
                form->Holders().Combo()->setCurrentIndex(form->Holders().Combo()->findData(i));
        Type(CWTSellDlg::IDC_ETF_CODE, "510050");
        form->LoadBasketEtf();
        ASSERT_TRUE(Settle());
    }
    void Generate(int baskets, int level, const std::string& adjustment)
    {
        // In the basket modes the quantity box takes the number of baskets and the price box the
        // adjustment added to or subtracted from the chosen level.
        Type(CWTSellDlg::IDC_QUANTITY, std::to_string(baskets));
        Type(CWTSellDlg::IDC_PRICE, adjustment);
        qobject_cast<QComboBox*>(form->item(CWTSellDlg::IDC_PRICE_LEVEL))->setCurrentIndex(level);
        // Cleared after the input is set, so that Texts() afterwards holds what generating itself
        // reported.
        g_shown.clear();
        form->GenerateBasket();
        ASSERT_TRUE(Settle());
    }
    int RowOf(const std::string& code)
    {
        for (int r = 0; r < form->List()->GetItemCount(); ++r)
            if (form->List()->GetCellText(r, 0) == code)
                return r;
        // No row has this code. Callers that go on to use the row as an index must check for this
        // first.
        return -1;
    }
    // The number of columns depends on the mode, so the tests count from the end: the last is the
    // price, before it the quantity, and before that the shareholder.
    int Columns() const { return form->List()->GetColumnCount(); }
};

// Runs the three modes one after another in a single login, from loading the components through
// generating to sending, and compares rows, orders and the closing summary.
TEST_F(SellBasket, ComponentsArePagedInAndGeneratedPerMode)
{
    // Two baskets need 1000, 200 and 600 shares. Mode 3064 caps these at the available 300, 200
    // and 0; mode 3065 subtracts the held 1000, 200 and 0. The orders column counts the rows that
    // stay above 0.
    const struct {
        int mode;
        int quantities[3]; // 600000, 600036, 601398
        const char* price;
        int orders;
    } modes[] = {
        {3063, {1000, 200, 600}, "10.21", 3}, // ask 2 + 0.01
        {3064, {300, 200, 0}, "9.89", 2},     // bid 2 - 0.01
        {3065, {0, 0, 600}, "10.21", 1},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        // The gateway's record of requests keeps growing across the modes, so the counts are taken
        // first and compared as differences.
        const size_t componentRequests = Requests(3012);
        const size_t orders = Requests(3010);
        if (form) {
            // The next mode's form in the same session.
            form.reset();
            formkit::SetFormIdle(1);
            form = std::make_unique<CWTSellDlg>();
            form->resize(800, 600);
            form->SetSetting(dispatch::FormSetting::FunctionId, m.mode);
            form->OnInitialUpdate();
            form->show();
            // The same steps as in OpenBasket, but without Open, since the session is already
            // logged in.
            for (int i = 0; i < g_wtSession.shareholderCount; ++i)
                if (formkit::EntryCodeText(g_wtSession.shareholders[i]) == "A000000001")
                    form->Holders().Combo()->setCurrentIndex(form->Holders().Combo()->findData(i));
            Type(CWTSellDlg::IDC_ETF_CODE, "510050");
            form->LoadBasketEtf();
            ASSERT_TRUE(Settle());
        } else {
            OpenBasket(m.mode);
        }
        // Three components in pages of two: the request went twice.
        EXPECT_EQ(Requests(3012) - componentRequests, 2u);
        ASSERT_EQ(form->BasketRows(), 3);
        EXPECT_EQ(Columns(), m.mode == 3064 ? 10 : 9);
        // Column 3 shows the amount held, 1000, and not the 300 that are available.
        EXPECT_EQ(form->List()->GetCellText(RowOf("600000"), 3), "1000");
        Generate(2, 1, "0.01");
        EXPECT_EQ(Texts().back(), "一篮子股票清单生成完毕!\r\n\r\n在对应列上单击右键可以修改委托数量和委托价格!");
        const char* codes[3] = {"600000", "600036", "601398"};
        for (int i = 0; i < 3; ++i) {
            const int row = RowOf(codes[i]);
            ASSERT_GE(row, 0);
            EXPECT_EQ(form->List()->GetCellText(row, Columns() - 2), std::to_string(m.quantities[i])) << codes[i];
            EXPECT_EQ(form->List()->GetCellText(row, Columns() - 1), m.price) << codes[i];
            EXPECT_EQ(form->List()->GetCellText(row, Columns() - 3), "A000000001");
        }
        // Saves a picture of one mode for viewing; nothing is checked against it.
        if (m.mode == 3064) {
            Pump();
            form->grab().toImage().save(QString::fromStdString(GalleryPath("sell_basket_generated.png").string()));
        }
        g_shown.clear();
        // A whole basket uses one batch number, however many rows are sent, so exactly one request
        // may be added.
        const size_t batches = Requests(3008);
        form->OnOrderButton();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Requests(3008) - batches, 1u);
        ASSERT_EQ(Requests(3010) - orders, size_t(m.orders));
        const auto sent = gateway.FunctionRequests(3010);
        // Starts at the first order of this mode and skips those of the earlier ones. Field 130 is
        // 1 for selling and 0 for both buying modes.
        for (size_t k = orders; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k].at(130), m.mode == 3064 ? "1" : "0");
            EXPECT_EQ(sent[k].at(606), "B0001");
            EXPECT_EQ(sent[k].at(601), "510050");
            EXPECT_EQ(sent[k].at(123), "A000000001");
            EXPECT_EQ(sent[k].at(145), m.price);
            // Rows with quantity 0 are left out of the series, so no order may carry a 0 here.
            EXPECT_NE(sent[k].at(144), "0");
        }
        ASSERT_FALSE(g_shown.empty());
        char summary[200];
        std::snprintf(summary, sizeof(summary), "一篮子股票交易请求提交成功,成功次数%d,批次号:%s", m.orders, "B0001");
        EXPECT_EQ(g_shown.back().text, summary);
        EXPECT_EQ(g_shown.back().caption, "提交成功");
    }
}

// Loading again with an unchanged code must neither ask the gateway nor append the components a
// second time.
TEST_F(SellBasket, TheSameEtfTwiceLoadsOnce)
{
    OpenBasket(3063);
    const size_t requests = Requests(3012);
    form->LoadBasketEtf();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests(3012), requests);
    EXPECT_EQ(form->BasketRows(), 3);
}

// One basket generates 500, 100 and 300. Setting the middle row to 0 by hand must have the same
// effect as a generated 0: the row stays in the list but is not ordered.
TEST_F(SellBasket, ARowEditedToZeroIsSkipped)
{
    OpenBasket(3063);
    Generate(1, 0, "0");
    const int row = RowOf("600036");
    const int column = Columns() - 2;
    // The message carries the row in WPARAM and the column in LPARAM, and opens the editor over
    // that cell.
    SendMessage(form->GetSafeHwnd(), WM_WT_CLICKCOLUMN, WPARAM(row), LPARAM(column));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(form->EditingRow(), row);
    auto* editor = qobject_cast<QLineEdit*>(form->item(CWTSellDlg::IDC_CELL_EDIT));
    ASSERT_TRUE(editor && editor->isVisible());
    RECT cell {};
    ASSERT_TRUE(form->List()->GetCellRect(row, column, LVIR_BOUNDS, &cell));
    // The editor sits 4 pixels inside the cell's corner, so it has to follow the rectangle the
    // list reports.
    EXPECT_EQ(editor->x(), cell.left + 4);
    EXPECT_EQ(editor->y(), cell.top + 4);
    EXPECT_EQ(editor->text().toStdString(), "100");
    editor->setText("0");
    // Committing writes the text into the cell and hides the editor; the order run then works with
    // the new value.
    form->CommitCellEdit();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(form->List()->GetCellText(row, column), "0");
    const size_t orders = Requests(3010);
    form->OnOrderButton();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Requests(3010) - orders, 2u);
    for (const auto& r : gateway.FunctionRequests(3010))
        EXPECT_NE(r.at(140), "600036");
}

// A refusal in the middle does not stop the series: the second of three orders is refused, the
// third still goes out, and the summary reports 2 successes with the gateway's reason.
TEST_F(SellBasket, ARefusedRowAndALongBatchNumberAreInTheSummary)
{
    gateway.SetFunctionRows(3008, {{{606, "123456789012345678901234567890"}}}, 10);
    gw::FunctionFault refusal = Refusal("资金不足");
    refusal.onlyRequests = {2};
    gateway.SetFunctionFault(3010, refusal);
    OpenBasket(3063);
    Generate(1, 0, "0");
    g_shown.clear();
    form->OnOrderButton();
    ASSERT_TRUE(Settle());
    // The 30 digits are cut to 18 when the number is stored, so the orders and the summary show
    // the same shortened number.
    EXPECT_EQ(form->BatchNumber(), "123456789012345678");
    for (const auto& r : gateway.FunctionRequests(3010))
        EXPECT_EQ(r.at(606), "123456789012345678");
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text,
              "一篮子股票交易请求提交有2次成功,批次号为:123456789012345678\r\n\r\n证券系统返回的原因:资金不足");
    EXPECT_EQ(g_shown.back().icon, 48);
    EXPECT_FALSE(form->Busy());
}

// An answer that brings an error text counts as failed just like a refusal, so three orders again
// give 2 successes.
TEST_F(SellBasket, AnErrorTextForOneRowCountsItAsFailed)
{
    gateway.SetErrorText("委托失败");
    gw::FunctionFault fault;
    fault.errorTextAt = 2;
    gateway.SetFunctionFault(3010, fault);
    OpenBasket(3063);
    Generate(1, 0, "0");
    g_shown.clear();
    form->OnOrderButton();
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text,
              "一篮子股票交易请求提交有2次成功,批次号为:B0001\r\n\r\n证券系统返回的原因:委托失败");
    EXPECT_FALSE(form->Busy());
    // The failed row must not leave the series open; otherwise the order button would stay
    // disabled.
    EXPECT_FALSE(form->Series().Running());
    EXPECT_TRUE(form->ItemEnabled(CWTSellDlg::IDC_ORDER));
}

// Covers two early ends, one while sending and one while generating. Each must tell the user why
// and leave the form usable.
TEST_F(SellBasket, FailuresEndVisibly)
{
    // No batch number: the basket is not sent.
    gateway.SetFunctionFault(3008, Refusal("无批次"));
    OpenBasket(3064);
    Generate(1, 0, "0");
    g_shown.clear();
    form->OnOrderButton();
    ASSERT_TRUE(Settle());
    // The confirmation comes before the batch number is requested, so both texts appear, in this
    // order.
    EXPECT_EQ(Texts(), std::vector<std::string>({"你确定要卖出这一篮子股票吗?", "取ETF批次号失败!"}));
    EXPECT_EQ(Requests(3010), 0u);
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->ItemEnabled(CWTSellDlg::IDC_BASKET));
    // Nothing chosen to generate with.
    Type(CWTSellDlg::IDC_QUANTITY, "0");
    g_shown.clear();
    // With 0 baskets the form stops at its input check and shows a single message.
    form->GenerateBasket();
    EXPECT_EQ(Texts(), std::vector<std::string>({"请输入卖篮数量!"}));
}

// The answer states a total of 1 but brings three rows. The array is sized from the stated total,
// so rows beyond its two entries must be dropped and not written past the end.
TEST_F(SellBasket, AComponentAnswerLongerThanItsTotalFillsOnlyTheArray)
{
    gw::FunctionFault shortTotal;
    shortTotal.totalReturn = 1;
    gateway.SetFunctionFault(3012, shortTotal);
    gateway.SetFunctionRows(3012,
                            {{{140, "600000"}, {200, "500"}},
                             {{140, "600036"}, {200, "100"}},
                             {{140, "601398"}, {200, "300"}}},
                            10);
    OpenBasket(3063);
    EXPECT_EQ(Requests(3012), 1u);
    EXPECT_EQ(form->BasketEntries().size(), 2u);
    EXPECT_EQ(form->BasketRows(), 2);
    EXPECT_EQ(form->List()->GetItemCount(), 2);
    // Basket rows of quantity 0 and price 0 never go out: nothing to send.
    const size_t batches = Requests(3008);
    // Generate was not called here, so quantities and prices are still 0; the form must stop
    // before even fetching a batch number.
    form->OnOrderButton();
    EXPECT_EQ(Requests(3008), batches);
    EXPECT_FALSE(form->Busy());
}

} // namespace
