// The security picker over a generated security table, and the date
// interval dialog.

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/linkdlg/download/BatchExportDlg.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/ChartUnitHooks.h"
#include "terminal/shell/frame/MainFrame.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Writes a generated market to a temporary folder, loads it into a real CStockDataStore and drives
// CSelectGpDlg over it, mostly by calling OnInitDialog and OnOK directly instead of running the
// dialog. Each listed row carries a store number, which CodeOf turns back into a code, so
// expectations don't depend on table positions. The batch export test is the exception: there the
// picker runs modally and a timer answers it. The DateRange tests need no market; they pin today
// to a fixed date and check the limits first through a static function, then through the dialog.
class Picker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table state is global, so it is reset before the store loads; otherwise state from
        // an earlier test would carry over.
        TableState() = StockTableState{};
        marketgen::Options options;
        options.szCount = 200;
        options.shCount = 200;
        options.extCount = 0;
        marketgen::Market market = marketgen::Generate(options);
        // The fund and the indexes the comparison picker lists.
        auto add = [](std::vector<StockRecord>& list, const char* code, const char* name) {
            // Record 1 supplies every field but code and name, so the list needs at least two
            // records. It is copied by value, so push_back may reallocate the list without harming
            // it.
            StockRecord r = list[1];
            std::memset(r.code, 0, sizeof r.code);
            // Copies exactly six bytes, so code must have at least six characters.
            std::memcpy(r.code, code, 6);
            std::memset(r.name, 0, sizeof r.name);
            std::snprintf(r.name, sizeof r.name, "%s", name);
            list.push_back(r);
        };
        add(market.sz, "399300", "沪深300");
        add(market.sh, "510050", "50ETF");
        add(market.sh, "000016", "上证50");
        // The extra records have to be added before this point, because the store loads its tables
        // from the folder and not from market.
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook captures the fixture, so it must be gone before the fixture is destroyed.
        plat::SetMessageBoxHook({});
        store.reset();
    }
    std::string CodeOf(int number) const
    {
        const StockRecord* r = store->GetStock(static_cast<int16_t>(number));
        // The length is bounded by the field, so a code that fills it without a terminating zero
        // is still read correctly.
        return r ? std::string(r->code, strnlen(r->code, sizeof r->code)) : std::string("?");
    }

    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> boxes;
};

TEST_F(Picker, AComparisonForTheFiftyFundListsTheIndexesThenItsIndex)
{
    CSelectGpDlg dlg;
    dlg.single = 1;
    dlg.mode = 3;
    // Set before OnInitDialog, which has already filled the list when it returns.
    dlg.bound = store->FindStock("510050", 1);
    ASSERT_NE(dlg.bound, nullptr);
    dlg.OnInitDialog();
    const std::vector<std::string> tabs = dlg.TabNames();
    ASSERT_FALSE(tabs.empty());
    EXPECT_EQ(tabs.back(), "其它");
    EXPECT_EQ(tabs.front(), "分类");
    std::vector<std::string> codes;
    for (int i = 0; i < dlg.Securities()->count(); ++i)
        codes.push_back(CodeOf(dlg.Securities()->item(i)->data(Qt::UserRole).toInt()));
    // SetUp added 399300 and 000016; the other two come with the generated market. 000016 stands
    // last as the index of the bound fund 510050.
    EXPECT_EQ(codes, (std::vector<std::string>{"999999", "399001", "399300", "000016"}));
    // Preselect 1: the first row; single choice hides 全選.
    EXPECT_EQ(dlg.Securities()->currentRow(), 0);
    EXPECT_TRUE(dlg.SelectAll()->isHidden());
    EXPECT_EQ(dlg.Securities()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(dlg.windowTitle(), plat::DecodeText(950, ConvertText("选择对照品种")));
    dlg.resize(520, 360);
    dlg.show();
    QApplication::processEvents();
    const char* build = std::getenv("QOR_BUILD_DIR");
    QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    // Saving a picture does not create a missing folder, so the folder is made first.
    root.mkpath(u"gallery"_qs);
    dlg.grab().save(root.filePath(u"gallery/security_picker.png"_qs));
}

TEST_F(Picker, GeneralModeCategoriesAndTheGenieChoice)
{
    CSelectGpDlg dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.TabNames().size(), 6u);
    EXPECT_FALSE(dlg.SelectAll()->isHidden());
    EXPECT_EQ(dlg.Securities()->count(), 0);
    ASSERT_GE(dlg.Categories()->count(), 18);
    // 上证Ａ股 lists Shanghai's A shares; 全選 then OK takes them all.
    dlg.Categories()->setCurrentRow(0);
    ASSERT_GT(dlg.Securities()->count(), 0);
    dlg.Securities()->selectAll();
    dlg.OnOK();
    EXPECT_EQ(static_cast<int>(dlg.result.size()), dlg.Securities()->count());
    // A function from the genie is not a security: the picker stays.
    EXPECT_FALSE(dlg.TakeGenieChoice(2, ".501"));
    EXPECT_FALSE(dlg.TakeGenieChoice(0, "1999998"));
    ASSERT_TRUE(dlg.TakeGenieChoice(0, "1600000"));
    // The accepted choice replaces the whole category that OnOK had stored, leaving one entry, and
    // the leading 1 of "1600000" is not part of the code.
    ASSERT_EQ(dlg.result.size(), 1u);
    EXPECT_EQ(CodeOf(dlg.result[0]), "600000");
}

// "添加股票" of the batch export runs the picker the frame wires in: the
// securities chosen there are listed.
TEST_F(Picker, TheBatchExportAddsWhatThePickerChose)
{
    CMainFrame frame;
    InstallChartUnitHooks(&frame);
    ASSERT_TRUE(CBatchExportDlg::SecurityPicker());
    CBatchExportDlg export_;
    export_.OnInitDialog();
    int chosen = 0;
    // Queued before OnAdd, which blocks while the picker is open; the timer fires inside that
    // modal loop.
    QTimer::singleShot(0, [&] {
        auto* picker = dynamic_cast<CSelectGpDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        picker->Categories()->setCurrentRow(0);
        chosen = picker->Securities()->count();
        picker->Securities()->selectAll();
        picker->OnOK();
    });
    export_.OnAdd();
    // Stays 0 unless the timer reached the picker, so two empty lists cannot pass as a match.
    ASSERT_GT(chosen, 0);
    EXPECT_EQ(static_cast<int>(export_.Securities().size()), chosen);
    // The hook is static and would outlive the local frame, reaching later tests.
    CBatchExportDlg::SecurityPicker() = nullptr;
}

TEST(DateRange, RefusesEarlyFutureAndInvertedDates)
{
    // Both ends of the range are inclusive: 1990-01-01 passes and 1989-12-31 fails, 2026-12-17
    // passes and 2026-12-18 fails. Start may equal end but not follow it.
    const QDate today(2026, 12, 17);
    struct Case {
        QDate start, end;
        bool ok;
    } const cases[] = {
        {QDate(2026, 1, 5), QDate(2026, 12, 17), true}, {QDate(1990, 1, 1), QDate(1990, 1, 1), true},
        {QDate(1989, 12, 31), QDate(2026, 1, 5), false}, {QDate(2026, 3, 1), QDate(2026, 2, 1), false},
        {QDate(2026, 1, 5), QDate(2026, 12, 18), false}, {QDate(2026, 12, 18), QDate(2026, 12, 18), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDateRangeDlg::Acceptable(c.start, c.end, today), c.ok) << c.start.toString().toStdString();
}

TEST(DateRange, TheSingleDayDialogAcceptsTodayAndWarnsOnALaterDay)
{
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    CDateRangeDlg dlg;
    // Replaces the clock before the dialog is set up, so the result does not depend on the day the
    // test runs.
    dlg.today = [] { return QDate(2026, 12, 17); };
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.EndPicker()->isHidden());
    // The pickers span now plus and minus 10,000 days; a day after today
    // is refused.
    dlg.StartPicker()->setDate(QDate(2026, 12, 18));
    dlg.OnOK();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(plat::DecodeText(950, ConvertText("日期输入不合理"))));
    // The refused dialog is still usable: the same object accepts the corrected day, and the box
    // count stays at 1.
    dlg.StartPicker()->setDate(QDate(2026, 12, 17));
    dlg.OnOK();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(dlg.start, QDate(2026, 12, 17));
    plat::SetMessageBoxHook({});
}

} // namespace
