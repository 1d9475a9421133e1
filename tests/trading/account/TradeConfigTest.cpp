// The trade settings sheet and the prompt dialog against a real
// V0002\newmodem.ini: what each page stores (with its clamps), the level a
// page opens with, the start-function list, the lock notice, the password
// tip and the trading-route question.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <cstring>
#include <filesystem>

#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/shell/trees/PelwoView.h"
#include "trading/link/TradeText.h"
#include "trading/account/TradeConfig.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/frame/MainFrame.h"

namespace {

// Fixture that gives each test its own ini file in a temporary folder and puts the global settings
// back to their starting values, since the pages read and write those globals directly.
class TradeConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.write("V0002/newmodem.ini", "[OTHER]\nLOCKINFO=1\n");
        g_clientConfig.newmodemIni = folder.winPath() + "V0002\\newmodem.ini";
        g_tradeSettings = TradeSettings {};
        g_clientConfig.lockInfo = 1;
        g_clientConfig.saveCzfx = 0;
        g_clientConfig.stripMarker = 0;
        // Register appends to this table, so entries left by an earlier test would otherwise
        // appear in the start-function list.
        ClearFunctionRegistry();
    }
    void TearDown() override { g_clientConfig.newmodemIni.clear(); }
    // Reads a value back from the file itself. An absent key gives an empty string, which the
    // tests use to show that nothing was stored.
    std::string Ini(const char* section, const char* key)
    {
        char value[64] = {};
        GetPrivateProfileStringA(section, key, "", value, sizeof(value), g_clientConfig.newmodemIni.c_str());
        return value;
    }
    // Writes a picture for viewing and compares nothing. The events are processed between show and
    // grab so that the layout is finished in the picture.
    static void Save(QWidget& w, const char* name)
    {
        const std::filesystem::path dir = qortest::BuildDir() / "gallery";
        std::filesystem::create_directories(dir);
        w.resize(420, 320);
        w.show();
        QCoreApplication::processEvents();
        w.grab().save(QString::fromStdString((dir / name).string()));
    }
    // Appends one entry to the global table. The page name is stored as given, while the item text
    // is converted first.
    static void Register(int functionId, int pageId, const char* page, const char* text)
    {
        FunctionRegistryEntry& e = g_functionRegistry.entries[g_functionRegistry.count++];
        e.functionId = functionId;
        e.pageId = pageId;
        std::strncpy(e.pageName, page, sizeof(e.pageName) - 1);
        // The tree registers its items by their display text.
        std::strncpy(e.text, ConvertToBig5Text(text), sizeof(e.text) - 1);
    }
    qortest::TempFolder folder;
};

TEST(TradeConfigRules, ClampsOfTheStoredValues)
{
    // Limits from 0 to 10 are kept, both ends included. Anything outside falls back to 5 and is
    // not cut to the nearest end: "12.5" gives 5, not 10. Text that is no number, "nan" included,
    // gives 5 as well.
    const struct {
        const char* text;
        float stored;
    } limits[] = {{"12.5", 5}, {"10", 10}, {"0", 0}, {"3.25", 3.25f}, {"-1", 5}, {"", 5}, {"abc", 5}, {"nan", 5}};
    for (const auto& c : limits)
        EXPECT_FLOAT_EQ(tradeconfig::StoredLimit(c.text), c.stored) << c.text;
    // A negative quantity becomes the default 1000, but 0 is a valid quantity and stays.
    EXPECT_EQ(tradeconfig::StoredQuantity(-1), 1000);
    EXPECT_EQ(tradeconfig::StoredQuantity(0), 0);
    // The bases are cut to the nearest end of their range: 1 to 99 for stock, up to 1000 for repo,
    // 1 to 999 for bonds.
    EXPECT_EQ(tradeconfig::StoredStockBase(0), 1);
    EXPECT_EQ(tradeconfig::StoredStockBase(100), 99);
    EXPECT_EQ(tradeconfig::StoredRepoBase(1001), 1000);
    EXPECT_EQ(tradeconfig::StoredRepoBase(1000), 1000);
    EXPECT_EQ(tradeconfig::StoredBondBase(1000), 999);
    EXPECT_EQ(tradeconfig::StoredBondBase(-5), 1);
    // An index outside 0 to 10 falls back to a default, which is 5 for buying and 0 for selling.
    EXPECT_EQ(tradeconfig::ShownBuyIndex(11), 5);
    EXPECT_EQ(tradeconfig::ShownBuyIndex(-1), 5);
    EXPECT_EQ(tradeconfig::ShownSellIndex(11), 0);
    EXPECT_EQ(tradeconfig::ShownSellIndex(10), 10);
    EXPECT_STREQ(tradeconfig::LevelName(5), "买一");
    EXPECT_STREQ(tradeconfig::LevelName(10), "现价");
}

TEST_F(TradeConfig, PagesStoreWhatWasShownWithTheirClamps)
{
    // One past the last valid index, to see what the price-following page makes of it.
    g_tradeSettings.buyIndex = 11;
    CTradeConfig sheet;
    sheet.OnInitDialog();
    CTradeSet& limits = *sheet.TradeSet();
    EXPECT_EQ(limits.Buy()->text(), QStringLiteral("5.00"));
    // The input fields share a parent that stays disabled until the use box is ticked.
    EXPECT_FALSE(limits.Buy()->parentWidget()->isEnabled());
    limits.Use()->setChecked(true);
    EXPECT_TRUE(limits.Buy()->parentWidget()->isEnabled());
    // The values are typed out of range on purpose. The correction shows in the file after OnOK:
    // 12.5 is stored as 5.00 and the sum of -1 as 1000.
    limits.Buy()->setText(QStringLiteral("12.5"));
    limits.Sell()->setText(QStringLiteral("2.5"));
    limits.Sum()->setText(QStringLiteral("-1"));
    Save(sheet, "trade_settings_limits.png");
    // The price-following page opens with BINDEX 11 as bid 1.
    sheet.Tabs()->setCurrentIndex(1);
    CAutoTrace& trace = *sheet.AutoTrace();
    EXPECT_EQ(wtshell::ToDisplayBytes(trace.BuyLevel()->currentText()), ConvertToBig5Text("买一"));
    // Each value lies one step outside its range, so 100, 0 and 1000 are stored as 99, 1 and 999.
    trace.Stock()->setText(QStringLiteral("100"));
    trace.Repo()->setText(QStringLiteral("0"));
    trace.Bond()->setText(QStringLiteral("1000"));
    trace.Split()->setChecked(true);
    Save(sheet, "trade_settings_trace.png");
    sheet.OnOK();
    EXPECT_EQ(sheet.result(), IDOK);
    EXPECT_EQ(Ini("TRADESET", "USE"), "1");
    EXPECT_EQ(Ini("TRADESET", "BUYUP"), "5.00");
    EXPECT_EQ(Ini("TRADESET", "SELLOW"), "2.50");
    EXPECT_EQ(Ini("TRADESET", "BUYSUM"), "1000");
    EXPECT_EQ(g_tradeSettings.buySum, 1000);
    // The fallback shown for index 11 is what gets stored, so the invalid index is gone after
    // OnOK.
    EXPECT_EQ(Ini("AUTOTRACE", "BINDEX"), "5");
    EXPECT_EQ(Ini("AUTOFC", "USE"), "1");
    EXPECT_EQ(Ini("AUTOFC", "GPVOL"), "99");
    EXPECT_EQ(Ini("AUTOFC", "HGVOL"), "1");
    EXPECT_EQ(Ini("AUTOFC", "ZQVOL"), "999");
    EXPECT_EQ(g_tradeSettings.gpVol, 99);
    // The page that was never shown stores nothing.
    EXPECT_EQ(Ini("OTHER", "QDJM"), "");

    // Cancel stores nothing.
    CTradeConfig again;
    again.OnInitDialog();
    again.TradeSet()->Sum()->setText(QStringLiteral("7"));
    again.OnCancel();
    EXPECT_EQ(Ini("TRADESET", "BUYSUM"), "1000");
}

TEST_F(TradeConfig, StartFunctionListAndItsStore)
{
    // Four functions are registered and three are listed: the one on page 1906 is left out. An
    // item of the page "全部" appears without the page name in front of it.
    Register(3000, 1901, "股票", "买入");
    Register(3001, 1901, "全部", "卖出");
    Register(3050, 1906, "模块", "隐藏");
    Register(3034, 1904, "期货", "开仓");
    g_tradeSettings.firstFunction = 3034;
    g_currentPageId = 1904;
    CTradeConfig sheet;
    sheet.OnInitDialog();
    sheet.Tabs()->setCurrentIndex(2);
    QComboBox& start = *sheet.OtherCfg()->Start();
    ASSERT_EQ(start.count(), 3);
    EXPECT_EQ(wtshell::ToDisplayBytes(start.itemText(0)), ConvertToBig5Text("股票--买入"));
    EXPECT_EQ(wtshell::ToDisplayBytes(start.itemText(1)), ConvertToBig5Text("卖出"));
    // Function 3034 is the third entry listed, so the stored start function is preselected at
    // index 2.
    EXPECT_EQ(start.currentIndex(), 2);
    Save(sheet, "trade_settings_other.png");
    start.setCurrentIndex(1);
    sheet.OnOK();
    // Choosing an entry stores its function and the page it belongs to, here 3001 and 1901, and
    // updates the globals along with the file.
    EXPECT_EQ(Ini("OTHER", "QDJM"), "3001");
    EXPECT_EQ(Ini("OTHER", "QDTAB"), "1901");
    EXPECT_EQ(g_tradeSettings.firstFunction, 3001);
    EXPECT_EQ(g_currentPageId, 1901);
}

// The entries as the stock tree registers them show in traditional text.
TEST_F(TradeConfig, StartFunctionsOfTheTreeReadWell)
{
    PageTableInputs in;
    in.etfTrading = true;
    // The page table is built before the tree, whose OnInitialUpdate registers the items. The
    // assertion on the count keeps the test from passing over an empty registry.
    BuildPageTable(in);
    g_currentPageId = kPageStock;
    CPelwoView tree(kPageStock);
    tree.OnInitialUpdate();
    ASSERT_GT(g_functionRegistry.count, 0);
    CTradeConfig sheet;
    sheet.OnInitDialog();
    sheet.Tabs()->setCurrentIndex(2);
    QComboBox& start = *sheet.OtherCfg()->Start();
    ASSERT_GT(start.count(), 0);
    EXPECT_EQ(start.itemText(0), QString::fromUtf16(u"股票--買入[F8]"));
    for (int i = 0; i < start.count(); ++i) {
        // A question mark in the text would mean that a character was lost in the conversion.
        EXPECT_FALSE(start.itemText(i).contains(QLatin1Char('?'))) << start.itemText(i).toStdString();
        EXPECT_TRUE(start.itemText(i).startsWith(QString::fromUtf16(u"股票--"))) << start.itemText(i).toStdString();
    }
    Save(sheet, "trade_settings_other_tree.png");
    ClearFunctionRegistry();
}

TEST_F(TradeConfig, PromptsEditTheirSettings)
{
    {
        // The lock notice with "每次都提示" cleared.
        CTradePromptDlg d;
        d.m_text = "客户端已自动锁定";
        d.OnInitDialog();
        // The box starts ticked because SetUp sets lockInfo to 1.
        EXPECT_TRUE(d.Check()->isChecked());
        // isVisibleTo tells whether the button would show once the dialog does; the dialog itself
        // is not on screen yet, so isVisible would be false in either case.
        EXPECT_FALSE(d.Bank()->isVisibleTo(&d));
        Save(d, "trade_prompt_lock.png");
        d.Check()->setChecked(false);
        d.OnOK();
        EXPECT_EQ(Ini("OTHER", "LOCKINFO"), "0");
        EXPECT_EQ(g_clientConfig.lockInfo, 0);
    }
    {
        // The weak-password tip edits SHOWWARNTIP.
        CTradePromptDlg d;
        // The flag switches the dialog to the tip, so the same box now writes SHOWWARNTIP and not
        // LOCKINFO.
        d.m_tipFlag = 1;
        d.m_tipText = "为了资金安全，强烈建议申请认证口令!";
        d.OnInitDialog();
        EXPECT_EQ(d.Shown(), ConvertToBig5Text("为了资金安全，强烈建议申请认证口令!"));
        d.Check()->setChecked(false);
        d.OnOK();
        EXPECT_EQ(Ini("OTHER", "SHOWWARNTIP"), "0");
        EXPECT_EQ(g_tradeSettings.warnTips, 0);
    }
    {
        // The route question answered "營業部" with "下次不提示".
        CTradePromptDlg d;
        d.m_form = 1;
        d.OnInitDialog();
        // The bank route is chosen at the start, so picking the branch below is a real change.
        EXPECT_TRUE(d.Bank()->isChecked());
        Save(d, "trade_prompt_route.png");
        d.Branch()->setChecked(true);
        d.Check()->setChecked(true);
        d.OnOK();
        // The branch answer is stored as 1 and the ticked box as SAVECZFX, while HAVESELED records
        // that the question has been answered.
        EXPECT_EQ(Ini("OTHER", "TTYZTCZFX"), "1");
        EXPECT_EQ(Ini("OTHER", "SAVECZFX"), "1");
        EXPECT_EQ(Ini("OTHER", "HAVESELED"), "1");
        EXPECT_EQ(g_clientConfig.stripMarker, 1);
    }
}

} // namespace
