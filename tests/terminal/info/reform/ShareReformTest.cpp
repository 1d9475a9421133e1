// The share-reform plans: the derived share counts and columns of a record,
// the plan texts, and the list window over a generated market with the
// plans written and enciphered as the data update leaves them.

#include "terminal/info/reform/ShareReform.h"

#include "platform/text/CodePage.h"
#include "shared/Blowfish.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The 1000 non-tradable and 500 tradable shares are the base of the figures worked out below.
// Fields not set here stay zero, so a plan starts without cash, prices or warrants. The copy takes
// exactly six bytes, so a code must have at least that many.
ShareReformRecord Plan(const char* code, int market, int status, int type, float ratio)
{
    ShareReformRecord r{};
    std::memcpy(r.code, code, 6);
    r.market = static_cast<uint8_t>(market);
    r.status = static_cast<int8_t>(status);
    r.type = static_cast<int8_t>(type);
    r.ratio = ratio;
    r.nonTradableBefore = 1000;
    r.tradableBefore = 500;
    r.date = 20060315;
    return r;
}

// Cell texts and the title leave the code already converted, so the expected literals take the
// same way. BuildPlanInfoText is compared with the plain literal instead, because its text is
// converted only on the way into the info box.
std::string Shown(const char* gbk) { return ConvertText(gbk); }

TEST(ShareReformRecords, DerivedCountsAndColumns)
{
    StockRecord stock{};
    std::strcpy(stock.name, "ABC");
    // Differs from the plan's own 500, so a column that uses the security's present count can be
    // told from one that uses the plan's.
    stock.tradableShares = 600;
    // Type 2, R 0.7, NB 1000: NA 700, a give-away rate of 30.00.
    ShareReformRecord shrink = Plan("000001", 0, 2, 2, 0.7f);
    EXPECT_EQ(NonCirculatingSharesAfter(shrink), 700);
    EXPECT_EQ(CirculatingSharesAfter(shrink), 500);
    EXPECT_NEAR(GetCellValue(shrink, 6, &stock, 0).real, 30.0, 1e-9);
    // The ratio appears in the column that belongs to its type: column 4 for type 2, column 1 for
    // type 0. For type 2, columns 1 and 5 read 0.
    EXPECT_EQ(GetCellValue(shrink, 4, &stock, 0).real, 0.7f);
    EXPECT_EQ(GetCellValue(shrink, 1, &stock, 0).real, 0);
    EXPECT_EQ(GetCellValue(shrink, 5, &stock, 0).real, 0);
    // Type 0, 3 shares per 10: CA 650, NA 850.
    ShareReformRecord give = Plan("000002", 0, 5, 0, 3.0f);
    // 500 * 3 / 10 = 150 shares change sides: 500 + 150 = 650 and 1000 - 150 = 850. The rate in
    // column 6 is 150 of 1000, so 15.
    EXPECT_EQ(CirculatingSharesAfter(give), 650);
    EXPECT_EQ(NonCirculatingSharesAfter(give), 850);
    EXPECT_EQ(GetCellValue(give, 1, &stock, 0).real, 3.0f);
    EXPECT_NEAR(GetCellValue(give, 6, &stock, 0).real, 15.0, 1e-9);
    // Cash converted into shares, and the two returns.
    give.cash = 2.0f;
    give.priceBefore = 10.0f;
    give.priceOnDate = 8.0f;
    // Cash of 2 per 10 shares makes 100 on 500 shares, which buys 10 shares at a price of 10, or
    // 0.2 per 10 held. Together with the 3 given this is (6500 + 100 - 5000) / 10 * 10 / 500 =
    // 3.2.
    EXPECT_NEAR(GetCellValue(give, 5, &stock, 0).real, (650.0 * 10 + 2 * 500 * 0.1 - 500 * 10) / 10 * 10 / 500, 1e-6);
    // At the price of 8 on the date: (5200 + 100 - 5000) * 100 / 5000 = 6 percent.
    EXPECT_NEAR(GetCellValue(give, 7, &stock, 0).real, (650.0 * 8 + 500 * 2 * 0.1 - 5000) * 100 / 5000, 1e-6);
    // The last argument is the price this column works with, and the count is the security's 600:
    // 100 + 9 * 600 - 5000 = 500, which is 10 percent of 5000.
    EXPECT_NEAR(GetCellValue(give, 8, &stock, 9.0).real, (500 * 2 * 0.1 + 9.0 * 600 - 5000) * 100 / 5000, 1e-6);
    EXPECT_EQ(GetCellValue(give, 9, &stock, 0).text, Shown("方案已实施"));
    EXPECT_EQ(GetCellValue(give, 10, &stock, 0).integer, 20060315);
    // Other types: no converted value; NB 0 gives a rate of 0, no division.
    ShareReformRecord other = Plan("000003", 0, 6, 9, 1.0f);
    other.nonTradableBefore = 0;
    // A cell without a value is told by its type, a text cell, and not by a zero in its number.
    EXPECT_EQ(GetCellValue(other, 5, &stock, 0).type, LISTEX_TEXT);
    EXPECT_EQ(GetCellValue(other, 6, &stock, 0).real, 0);
    // A put only: "认沽", and only the put line.
    ShareReformRecord put = Plan("000004", 0, 3, 0, 1.0f);
    put.putRatio = 1.5f;
    put.putPrice = 4.25f;
    put.putDate = 20070101;
    EXPECT_EQ(GetCellValue(put, 3, &stock, 0).text, Shown("认沽"));
    EXPECT_EQ(BuildPlanInfoText(put, ""), "权证信息:\n认沽比例:1.500 行权价格:4.250 行权日期:20070101\n");
    put.callRatio = 1.0f;
    put.callPrice = 0.00001f; // below the threshold: no call
    EXPECT_EQ(GetCellValue(put, 3, &stock, 0).text, Shown("认沽"));
    put.callPrice = 3.0f;
    EXPECT_EQ(GetCellValue(put, 3, &stock, 0).text, Shown("认购+认沽"));
    // Without a security no cell has a value.
    EXPECT_EQ(GetCellValue(put, 3, nullptr, 0).text, "");
    EXPECT_EQ(GetCellValue(put, 1, nullptr, 0).type, LISTEX_TEXT);
    // Status names and filters.
    EXPECT_TRUE(PassesShareReformFilter(put, 0));
    // The plan has status 3 and passes filter 4 but not 3: a filter's number is one above the
    // status it selects, while 0 lets the plan through as well.
    EXPECT_TRUE(PassesShareReformFilter(put, 4));
    EXPECT_FALSE(PassesShareReformFilter(put, 3));
    EXPECT_STREQ(ShareReformFilterName(4), "投票通过");
}

TEST(ShareReformRecords, PlanTextSections)
{
    // A section starts with "###", one digit for the market and the six characters of the code,
    // and runs to the next such line. The spaces and line ends around "first plan" must be trimmed
    // off. The last section has a heading but no body, and 000001 asked for under market 1 must
    // not find the section of market 0.
    const std::string text = "###0000001\n  first plan \n###1600000\nsecond\n###0000002\n";
    struct Case {
        int market;
        const char* code;
        const char* section;
    } const cases[] = {
        {0, "000001", "first plan"}, {1, "600000", "second"}, {0, "000002", ""},
        {1, "000001", ""},           {0, "999999", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPlanText(text, c.market, c.code), c.section) << c.code;
    EXPECT_EQ(GetPlanText("no sections at all", 0, "000001"), "");
    EXPECT_EQ(GetPlanText(text, 0, nullptr), "");
}

class ShareReformWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableState() = StockTableState{};
        options.szCount = 50;
        options.shCount = 50;
        options.extCount = 0;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        AppGlobals().userFolder = folder.winPath();
        ASSERT_EQ(store->LoadStockTables(1), 1);
    }
    void TearDown() override
    {
        // The loaded plans and their text are process-wide, so they would otherwise still be there
        // for the next test.
        FreeShareReformRecords();
        AppGlobals().shareReformText.clear();
        TableState() = StockTableState{};
    }
    // Writes the plans (and a torn record after them) enciphered and loads them.
    void WritePlans(const std::vector<ShareReformRecord>& plans, const std::string& text)
    {
        // The records go out as raw memory, one after another. The 40 extra bytes are less than a
        // record, and the loader has to drop them: seven plans written must still give seven rows.
        std::string records(reinterpret_cast<const char*>(plans.data()), plans.size() * sizeof(ShareReformRecord));
        records += std::string(40, '\x7f');
        std::string texts = text + std::string(1, '\0');
        const char key[] = "reform_key_01";
        // The loader deciphers with the key set here, so it must be the one the cipher below uses
        // and be set before the load. The 13 is the key's length without its closing zero.
        SetShareReformKey(key);
        CBlowfish cipher(key, 13);
        // Blowfish works on blocks of 8 bytes, so only whole blocks are enciphered and the rest
        // stays plain. Because of the - 1 the last byte is never included: 31 bytes give 30 / 8 *
        // 8 = 24, and 32 bytes also give 24. For the texts that last byte is the closing zero.
        cipher.EncryptBuffer(records.data(), static_cast<uint32_t>((records.size() - 1) / 8 * 8));
        cipher.EncryptBuffer(texts.data(), static_cast<uint32_t>((texts.size() - 1) / 8 * 8));
        folder.write("hq_cache/gqgg.dat", records);
        folder.write("hq_cache/gqgg.tdt", texts);
        ASSERT_EQ(LoadShareReformCache(), 1);
    }
    std::string Code(int i) const { return std::string(store->GetStock(static_cast<int16_t>(i))->code, 6); }
    int Market(int i) const { return store->GetStock(static_cast<int16_t>(i))->market; }

    qortest::TempFolder folder;
    marketgen::Options options;
    marketgen::Market market;
    std::unique_ptr<CStockDataStore> store;
};

TEST_F(ShareReformWindow, NoPlansLoadedLeavesTheWindowBare)
{
    FreeShareReformRecords();
    CShareReformListDlg dlg;
    EXPECT_FALSE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.List(), nullptr);
    EXPECT_EQ(dlg.InfoBox(), nullptr);
}

TEST_F(ShareReformWindow, FiltersTitleSelectionAndLayout)
{
    std::vector<ShareReformRecord> plans;
    // Rows 0, 2 and 4 get status 3, the odd ones status 5. With the unknown security added below,
    // status 3 occurs four times among seven plans, which is what the titles count.
    for (int i = 0; i < 6; ++i)
        plans.push_back(Plan(Code(i).c_str(), Market(i), i % 2 == 0 ? 3 : 5, 0, 2.0f));
    plans[1].putRatio = 1.0f;
    plans[1].putPrice = 3.5f;
    plans[1].putDate = 20060601;
    plans.push_back(Plan("ZZZZZZ", 0, 3, 0, 1.0f)); // not in the table
    char head[32];
    std::snprintf(head, sizeof head, "###%d%s\n", Market(1), Code(1).c_str());
    WritePlans(plans, std::string(head) + "plan of the second\n");

    CShareReformListDlg dlg;
    dlg.resize(760, 500);
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_NE(dlg.List(), nullptr);
    CListCtrlEx* list = dlg.List();
    ASSERT_EQ(list->ColumnCount(), kShareReformColumns);
    EXPECT_EQ(list->Column(7).decimalDigits, 2);
    EXPECT_EQ(list->Column(5).decimalDigits, 3);
    EXPECT_EQ(list->Column(10).dataType, LISTEX_INTEGER);
    EXPECT_EQ(list->RowCount(), 7);
    EXPECT_EQ(dlg.TitleText(), Shown("股权改革方案一览表 (全部:7)"));
    // The unknown security's row has empty cells.
    EXPECT_EQ(list->CellText(6, 0), "");
    EXPECT_EQ(list->CellText(6, 1), "");
    EXPECT_EQ(list->CellText(0, 1), "2.00");

    // "投票通过": exactly the status-3 plans.
    SendMessage(dlg.GetSafeHwnd(), WM_COMMAND, 9400 + 4, 0);
    EXPECT_EQ(dlg.Filter(), 4);
    ASSERT_EQ(list->RowCount(), 4);
    for (int row = 0; row < list->RowCount(); ++row)
        EXPECT_EQ(plans[static_cast<size_t>(list->RowData(row))].status, 3);
    EXPECT_EQ(dlg.TitleText(), Shown("股权改革方案一览表 (投票通过:4)"));
    SendMessage(dlg.GetSafeHwnd(), WM_COMMAND, 9400 + 2, 0); // "尚无方案": none
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(dlg.InfoBox()->toPlainText(), "");
    SendMessage(dlg.GetSafeHwnd(), WM_COMMAND, 9400 + 9, 0); // beyond the filters
    EXPECT_EQ(dlg.Filter(), 2);

    // The second plan: the put line and its text; the first: nothing.
    SendMessage(dlg.GetSafeHwnd(), WM_COMMAND, 9400, 0);
    list->View()->selectRow(1);
    const QString info = dlg.InfoBox()->toPlainText();
    EXPECT_EQ(info, plat::DecodeText(950, ConvertText("权证信息:\n认沽比例:1.000 行权价格:3.500 行权日期:20060601\n"
                                                      "plan of the second")));
    // This plan has neither warrants nor a text section, so selecting it must also clear what the
    // previous row left in the box.
    list->View()->selectRow(0);
    EXPECT_EQ(dlg.InfoBox()->toPlainText(), "");

    // Layout: band 24, the list 56 % of the height, the box below.
    dlg.show();
    QApplication::processEvents();
    // The height is read after the window is shown and its events have run, as both may change it.
    // The list's share is cut to a whole number: a height of 500 gives 280, so the box starts at
    // 304. QRect's bottom is the last row inside, hence h - 1.
    const int h = dlg.rect().height();
    EXPECT_EQ(list->Widget()->geometry().top(), 24);
    EXPECT_EQ(list->Widget()->geometry().height(), static_cast<int>(0.56 * h));
    EXPECT_EQ(dlg.InfoBox()->geometry().top(), 24 + static_cast<int>(0.56 * h));
    EXPECT_EQ(dlg.InfoBox()->geometry().bottom(), h - 1);
    list->View()->selectRow(1);
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    EXPECT_TRUE(dlg.grab().save(root.filePath(u"gallery/reform_list.png"_qs), "PNG"));
}

} // namespace
