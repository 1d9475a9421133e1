// The smart stock-pick window over the engine's batch on a generated
// market: its tabs and images, the notes, the quote figures of the rows,
// the block it saves and what closing it ends.

#include "tests/support/RecordingBlockViews.h"
#include "tests/terminal/formula/select/plugin/SelectFixture.h"
#include "tests/terminal/blocks/FakeBlockChooserDialogs.h"

#include "terminal/pick/SmartPickDlg.h"
#include "terminal/pick/SmartPickRows.h"
#include "terminal/pick/SmartPickEngine.h"

#include "terminal/controls/DragListCtrl.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/TradeClock.h"

#include "platform/ini/Profile.h"
#include "platform/desktop/Screen.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "tests/terminal/view/TestNavigator.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <cstring>

using namespace selecttest;

namespace {

// The text a widget should show for a literal: ConvertText changes the bytes, and code page 950
// (Big5) decodes them to a QString. Tests that read GetWindowText compare with the ConvertText
// bytes instead, without the decoding.
QString PickShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// Answers the batch's question about history with 1, so that RunBatch can go through with nobody
// at the screen.
struct ConfirmingHost : ISmartPickHost {
    int ConfirmHistory(HWND) override { return 1; }
};

// Runs the batch anew for each test and hands the engine over process-wide, where the window looks
// for it. The window itself is not opened here, so a test can change files or settings first and
// then call Open.
class SmartPickDialog : public MarketFolder {
protected:
    void SetUp() override
    {
        MarketFolder::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only; without this check
        // the batch would run on a half-built market.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(InitCalcEngine(), 1);
        auto engine = std::make_unique<CSmartPickEngine>(nullptr);
        engine->SetHost(&host);
        ASSERT_EQ(engine->RunBatch(), 1);
        SetSmartPickEngine(std::move(engine));
        // One note each for a pattern tab, the basic tab and the technical tab. The other rows
        // have no note, which the notes test relies on.
        folder.write("cleinfo.dat", "?XG0004\r\n低档多条并列阳线:\r\n连续收阳.\r\n?JB0000\r\n小盘次新股的说明\r\n?JS0004\r\nMACD金叉\r\n");
    }
    void TearDown() override
    {
        // The window goes first because it reads the process-wide engine, then the engine, then
        // the calc engine set up before it; the order is SetUp's in reverse.
        dlg.reset();
        SetSmartPickEngine(nullptr);
        DeleteCalcEngine();
        MarketFolder::TearDown();
    }
    void Open()
    {
        dlg = std::make_unique<CSmartPickDlg>(nullptr);
        dlg->OnInitDialog();
        dlg->show();
    }
    // The first row of the tab whose code has (or has not) matches.
    int RowWith(int tab, bool matches) const
    {
        std::vector<int16_t> out(6000);
        const PatternCatalogueEntry* t = SmartPickTable(tab);
        for (int i = 0; t[i].name[0]; ++i) {
            // Tabs 0 to 3 hold patterns, 4 and 5 conditions, and each kind has its own query. Just
            // the count is used here.
            const int n = tab < 4 ? SmartPickEngine()->GetStocksByPattern(t[i].code, out.data())
                                  : SmartPickEngine()->GetStocksByCondition(t[i].code, out.data());
            if ((n > 0) == matches)
                return i;
        }
        // No such row. Callers check for it, or assert afterwards that the results are not empty.
        return -1;
    }
    // The engine gets its address, so it has to outlive the engine; TearDown drops the engine
    // while the fixture still stands.
    ConfirmingHost host;
    std::unique_ptr<CSmartPickDlg> dlg;
};

class SmartPickExtMarket : public SmartPickDialog {
protected:
    // Set in the constructor because that runs before SetUp, where the base class does its work.
    SmartPickExtMarket() { extCount = 20; }
};

} // namespace

TEST(SmartPickTablesTest, SixTabsOfTheirRows)
{
    const int sizes[kSmartPickTabCount] = {31, 27, 35, 28, 16, 6};
    const char* captions[kSmartPickTabCount] = {"低进定式", "高进定式", "高出定式", "低出定式", "基本指标", "技术指标"};
    for (int t = 0; t < kSmartPickTabCount; ++t) {
        const PatternCatalogueEntry* table = SmartPickTable(t);
        int n = 0;
        // A table has no stored length: its rows end at an empty name, and that closing row
        // carries code 0.
        while (table[n].name[0])
            ++n;
        EXPECT_EQ(n, sizes[t]) << t;
        EXPECT_EQ(table[n].code, 0) << t;
        EXPECT_STREQ(SmartPickTabCaption(t), captions[t]);
    }
    // Codes run on from the first row, so row 15 of the basic tab is 216 and row 4 of the
    // technical tab is 305.
    EXPECT_EQ(kBasicConditionRows[0].code, 201);
    EXPECT_STREQ(kBasicConditionRows[15].name, "具丰厚滚存利润股");
    EXPECT_EQ(kTechnicalConditionRows[4].code, 305);
    EXPECT_STREQ(kTechnicalConditionRows[4].name, "MACD买入指示");
    // A tab outside 0 to 5 gives a null table but an empty caption, so a caption can be used
    // unchecked and a table cannot.
    EXPECT_EQ(SmartPickTable(6), nullptr);
    EXPECT_STREQ(SmartPickTabCaption(-1), "");
}

TEST(SmartPickNotesTest, KeysAndNotesOfCleinfo)
{
    struct KeyCase {
        int tab, code;
        const char* key;
    };
    // Pattern keys carry the code itself in four digits. Condition keys count from the first row
    // of their tab: 216 - 201 = 15 gives "JB0015", and 305 - 301 = 4 gives "JS0004".
    for (const KeyCase& c : {KeyCase{0, 4, "XG0004"}, KeyCase{3, 135, "XG0135"}, KeyCase{4, 201, "JB0000"},
                             KeyCase{4, 216, "JB0015"}, KeyCase{5, 305, "JS0004"}, KeyCase{5, 301, "JS0000"}})
        EXPECT_EQ(SmartPickNoteKey(c.tab, c.code), c.key) << c.tab << " " << c.code;

    // Mixes both kinds of line end, text before the first key and a last note without a line end.
    // A note starts after the line end of its key and stops before the line end ahead of the next
    // "?".
    const std::string file = "intro\r\n?XG0004\r\nline one\r\nline two\r\n?XG0005\n single\n?JB0000\r\n\r\nlast";
    struct NoteCase {
        const char* key;
        const char* note;
    };
    // Leading blanks and empty lines belong to the note, as " single" and "\r\nlast" show. "XG000"
    // is the beginning of two keys and still finds nothing: a key has to match whole.
    for (const NoteCase& c : {NoteCase{"XG0004", "line one\r\nline two"}, NoteCase{"XG0005", " single"},
                              NoteCase{"JB0000", "\r\nlast"}, NoteCase{"XG0006", ""}, NoteCase{"XG000", ""}})
        EXPECT_EQ(FindCleinfoNote(file, c.key), c.note) << c.key;
    EXPECT_EQ(FindCleinfoNote("", "XG0004"), "");
    EXPECT_EQ(ReadCleinfoNote("/nonexistent/cleinfo.dat", "XG0004"), "");
}

TEST(SmartPickRowsTest, QuoteFiguresAgainstAHandComputedTable)
{
    // For "plain", turnover is 100 x 50000 / (5000 x 100) = 10. Six months' profit of 3000 counts
    // as 6000 a year, 0.6 a share, and 11 / 0.6 = 18.33. Without a last price the previous close
    // stands in, which makes the change 0. A figure that cannot be worked out is an empty text,
    // not a zero.
    struct Case {
        const char* what;
        float last, prevClose;
        uint32_t volume;
        float tradable, lot, zgb, jly, months;
        bool index;
        int decimals;
        const char* price;
        const char* change;
        const char* turnover;
        const char* pe;
    };
    // turnover = lot x volume / (tradable x 100); P/E = price / (JLY x 12 / months / ZGB)
    const Case cases[] = {
        {"plain", 11.0f, 10.0f, 50000, 5000, 100, 10000, 3000, 6, false, 2, "   11.00", "  10.00", "  10.00",
         "  18.33"},
        {"three decimals", 1.234f, 1.25f, 0, 5000, 100, 10000, 3000, 12, false, 3, "   1.234", "  -1.28", "   0.00",
         "   4.11"},
        {"no last price", 0.0f, 10.0f, 0, 5000, 100, 10000, 3000, 12, false, 2, "   10.00", "   0.00", "   0.00",
         "  33.33"},
        {"no previous close", 5.0f, 0.0f, 100, 5000, 100, 10000, 3000, 12, false, 2, "    5.00", "", "   0.02",
         "  16.67"},
        {"index", 3000.0f, 2990.0f, 900000, 5000, 100, 10000, 3000, 12, true, 2, " 3000.00", "   0.33", "", ""},
        {"no tradable shares", 11.0f, 10.0f, 50000, 0, 100, 10000, 3000, 12, false, 2, "   11.00", "  10.00", "",
         "  36.67"},
        {"report months 0", 11.0f, 10.0f, 50000, 5000, 100, 10000, 3000, 0, false, 2, "   11.00", "  10.00",
         "  10.00", ""},
        {"a loss", 11.0f, 10.0f, 50000, 5000, 100, 10000, -300, 12, false, 2, "   11.00", "  10.00", "  10.00", ""},
        {"total shares 1", 11.0f, 10.0f, 50000, 5000, 100, 1, 3000, 12, false, 2, "   11.00", "  10.00", "  10.00",
         ""},
        {"no prices", 0.0f, 0.0f, 0, 5000, 100, 10000, 3000, 12, false, 2, "    0.00", "", "   0.00", ""},
    };
    for (const Case& c : cases) {
        // Zeroed first, so the bytes behind the copied code and name are 0 and end the texts.
        StockRecord r{};
        std::memcpy(r.code, "600123", 6);
        std::memcpy(r.name, "ABC", 3);
        r.tradableShares = c.tradable;
        r.lotSize = c.lot;
        r.finance[FIN_ZGB] = c.zgb;
        r.finance[FIN_JLY] = c.jly;
        r.reportMonths = c.months;
        QuoteSnapshot q{};
        q.last = c.last;
        q.prevClose = c.prevClose;
        q.volume = c.volume;
        // The texts come in column order: code, name, price, change, turnover, P/E. The numbers
        // are padded on the left, price to 8 characters and the other three to 7.
        const std::array<std::string, 6> t = SmartPickRowTexts(r, q, c.index, c.decimals);
        EXPECT_EQ(t[0], "600123") << c.what;
        EXPECT_EQ(t[1], "ABC") << c.what;
        EXPECT_EQ(t[2], c.price) << c.what;
        EXPECT_EQ(t[3], c.change) << c.what;
        EXPECT_EQ(t[4], c.turnover) << c.what;
        EXPECT_EQ(t[5], c.pe) << c.what;
    }
}

// Asks the engine the same questions as the window and compares the answers, so the test does not
// depend on which securities the generated market happens to pick.
TEST_F(SmartPickDialog, TabsShowTheEngineResultsAndTheirImages)
{
    Open();
    ASSERT_EQ(dlg->Tabs()->count(), 6);
    EXPECT_EQ(dlg->Tabs()->tabText(4), PickShown("基本指标"));
    EXPECT_EQ(dlg->RefreshTimer()->interval(), GetQuoteRefreshMs(0));
    std::vector<int16_t> out(6000);
    for (int tab = 0; tab < 6; ++tab) {
        // Goes through the tab bar as a click would; SelectTab is used further down.
        dlg->Tabs()->setCurrentIndex(tab);
        ASSERT_EQ(dlg->CurrentTab(), tab);
        // A change of tab goes back to the first row, whatever was chosen on the tab before.
        EXPECT_EQ(dlg->PatternRow(), 0) << tab;
        const PatternCatalogueEntry* table = SmartPickTable(tab);
        ASSERT_GT(dlg->PatternList()->topLevelItemCount(), 0);
        for (int i = 0; i < dlg->PatternList()->topLevelItemCount(); ++i) {
            const int n = tab < 4 ? SmartPickEngine()->GetStocksByPattern(table[i].code, out.data())
                                  : SmartPickEngine()->GetStocksByCondition(table[i].code, out.data());
            // The item keeps its image number under UserRole + 1, and the image tells whether the
            // row has matches before it is opened.
            EXPECT_EQ(dlg->PatternList()->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt(),
                      n > 0 ? CSmartPickDlg::kImageMatches : CSmartPickDlg::kImageNone)
                << tab << " " << i;
            EXPECT_EQ(dlg->PatternList()->topLevelItem(i)->text(0), PickShown(table[i].name));
        }
    }

    // A pattern without matches: empty list and "选出0支".
    dlg->SelectTab(0);
    const int none = RowWith(0, false);
    ASSERT_GE(none, 0);
    dlg->SelectPattern(none);
    EXPECT_EQ(dlg->ResultList()->GetItemCount(), 0);
    EXPECT_EQ(dlg->CountText()->GetWindowText(), ConvertText("选出0支"));

    // A condition with matches: the engine's securities with their figures.
    dlg->SelectTab(4);
    const int some = RowWith(4, true);
    ASSERT_GE(some, 0);
    // Picks the row through the list itself, so the list's own signal has to fill the results.
    dlg->PatternList()->setCurrentItem(dlg->PatternList()->topLevelItem(some));
    const int n = SmartPickEngine()->GetStocksByCondition(SmartPickTable(4)[some].code, out.data());
    // Has to stop the test on a mismatch, since the loop below reads rows and numbers up to n.
    ASSERT_EQ(dlg->ResultList()->GetItemCount(), n);
    char count[32];
    std::snprintf(count, sizeof count, "选出%d支", n);
    EXPECT_EQ(dlg->CountText()->GetWindowText(), ConvertText(count));
    for (int row = 0; row < n; ++row) {
        // The row's item data is the security number, which leads from a row back to its record.
        EXPECT_EQ(int16_t(dlg->ResultList()->GetItemData(row)), out[size_t(row)]);
        EXPECT_EQ(dlg->ResultList()->topLevelItem(row)->text(0),
                  QString::fromLatin1(store->GetStock(out[size_t(row)])->code));
    }
    // The timer refreshes the figures in place; the selection stays.
    dlg->ResultList()->setCurrentItem(dlg->ResultList()->topLevelItem(n - 1));
    dlg->RefreshResultRows();
    // The last row is the one selected, so a refresh that fell back to the first row would show
    // whenever n is above 1.
    EXPECT_EQ(dlg->ResultList()->indexOfTopLevelItem(dlg->ResultList()->currentItem()), n - 1);
    EXPECT_EQ(dlg->ResultList()->GetItemCount(), n);
    // A picture for looking at; the test does not check it.
    dlg->grab().save(QString::fromStdString((qortest::BuildDir() / "smart_pick_dialog.png").string()));
}

TEST_F(SmartPickDialog, NotesModeShowsTheNoteOfTheRowsKey)
{
    Open();
    ASSERT_FALSE(dlg->NotesButton()->isHidden());
    dlg->NotesButton()->click();
    // Notes take the place of the result list. Analyse and Save work on results, so they are
    // disabled meanwhile, and the button's caption now names the way back.
    EXPECT_EQ(dlg->NotesMode(), 1);
    EXPECT_FALSE(dlg->NoteEdit()->isHidden());
    EXPECT_TRUE(dlg->ResultList()->isHidden());
    EXPECT_FALSE(dlg->AnalyseButton()->isEnabled());
    EXPECT_FALSE(dlg->SaveButton()->isEnabled());
    EXPECT_TRUE(dlg->CountText()->isHidden());
    EXPECT_EQ(dlg->NotesButton()->text(), PickShown("选出股票"));
    // Tab 0 opens on its first row, whose key is "XG0004". The edit gives line ends back as \n,
    // and the one before the next key is gone.
    EXPECT_EQ(dlg->NoteEdit()->toPlainText(), PickShown("低档多条并列阳线:\n连续收阳."));
    dlg->SelectTab(4);
    // In notes mode a change of tab replaces the note at once: row 0 here is code 201, key
    // "JB0000".
    EXPECT_EQ(dlg->NoteEdit()->toPlainText(), PickShown("小盘次新股的说明"));
    dlg->SelectTab(5);
    dlg->SelectPattern(4); // 305
    EXPECT_EQ(dlg->NoteEdit()->toPlainText(), PickShown("MACD金叉"));
    dlg->grab().save(QString::fromStdString((qortest::BuildDir() / "smart_pick_notes.png").string()));
    // Row 1 is code 302, key "JS0001", which the file lacks; the note shown before has to be
    // cleared.
    dlg->SelectPattern(1); // no note
    EXPECT_TRUE(dlg->NoteEdit()->toPlainText().isEmpty());
    dlg->NotesButton()->click();
    EXPECT_EQ(dlg->NotesMode(), 0);
    EXPECT_TRUE(dlg->AnalyseButton()->isEnabled());
    EXPECT_EQ(dlg->NotesButton()->text(), PickShown("条件注释"));
    EXPECT_FALSE(dlg->ResultList()->isHidden());
}

TEST_F(SmartPickDialog, NoNoteFileHidesTheNotesButton)
{
    // Removed before Open, as the window decides on the button while it initialises.
    std::filesystem::remove(folder.path() / "cleinfo.dat");
    Open();
    EXPECT_TRUE(dlg->NotesButton()->isHidden());
}

TEST_F(SmartPickDialog, ASavedPositionIsTakenOnlyOnTheScreen)
{
    int sw = 0, sh = 0;
    plat::GetScreenSize(sw, sh);
    const std::string ini = folder.winPath() + "user.ini";
    struct Case {
        int top, left;
        bool taken;
    };
    // A top 5 pixels from either edge is refused although it is on the screen, so the title bar
    // needs some room. Lefts of -30 and sw + 30 lie outside. The last case shows that a good pair
    // is taken.
    for (const Case& c : {Case{5, 100, false}, Case{sh - 5, 100, false}, Case{50, -30, false},
                          Case{50, sw + 30, false}, Case{60, 40, true}}) {
        WritePrivateProfileStringA("OTHER", "ZNTOP", std::to_string(c.top).c_str(), ini.c_str());
        WritePrivateProfileStringA("OTHER", "ZNLEFT", std::to_string(c.left).c_str(), ini.c_str());
        CSmartPickDlg d(nullptr);
        // A mark to recognise: a refused position has to leave the window here, not at 0, 0.
        d.move(7, 9);
        d.OnInitDialog();
        // QPoint takes x first, so left comes before top.
        EXPECT_EQ(d.pos() == QPoint(c.left, c.top), c.taken) << c.top << " " << c.left;
        if (!c.taken) {
            EXPECT_EQ(d.pos(), QPoint(7, 9));
        }
    }
}

TEST_F(SmartPickDialog, SavesTheResultsAsABlockAndReportsAnUnwritableOne)
{
    Open();
    dlg->SelectTab(4);
    dlg->SelectPattern(RowWith(4, true));
    ASSERT_FALSE(dlg->Results().empty());
    // -9 is no block the test uses, so it stands for "nothing shown".
    int shown = -9;
    qortest::RecordingBlockViews views;
    views.onShow = [&](int block) { shown = block; };
    blockstest::FakeBlockChooserDialogs blocks;
    // Chooses block -1, whose file is TJG.blk; -2 further down is ZXG.blk.
    blocks.block = [](QWidget*, int* block) {
        *block = -1;
        return true;
    };
    dlg->SaveButton()->click();
    std::string expected;
    // One key a line in the order of the results, each closed by \r\n, the last one too.
    for (int16_t n : dlg->Results())
        expected += BlockKeyOf(store->GetStock(n)) + "\r\n";
    EXPECT_EQ(folder.read("blocknew/TJG.blk"), expected);
    EXPECT_EQ(shown, -1);

    // A block file that cannot be written: the message, nothing shown.
    shown = -9;
    boxes.clear();
    // A folder under the file's own name makes the write fail whatever rights the test runs with.
    std::filesystem::create_directories(folder.path() / "blocknew" / "ZXG.blk");
    blocks.block = [](QWidget*, int* block) {
        *block = -2;
        return true;
    };
    dlg->SaveButton()->click();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), PickShown("存盘错误,不能将选股结果存盘!可能无写权限或系统资源不足!"));
    EXPECT_EQ(shown, -9);
}

TEST_F(SmartPickExtMarket, ABlockWithAnExtendedMarketMember)
{
    ASSERT_GT(store->GetExtCount(), 0);
    const ExtCodeRecord& ext = market.ext[0];
    const StockRecord* extRecord = store->FindExtStock(ext.market, ext.code);
    ASSERT_NE(extRecord, nullptr);
    const int16_t extNumber = store->GetNumberByCodeInMarket(ext.code, ext.market);
    ASSERT_GE(extNumber, 10000);
    const int16_t share = 0; // the first Shenzhen security
    ASSERT_NE(store->GetStock(share), nullptr);
    // The -1 in the middle stands for no security. It has to be skipped without leaving an empty
    // line or ending the list early.
    const int16_t numbers[3] = {share, -1, extNumber};
    ASSERT_EQ(WriteSmartPickBlock(numbers, 3, -1), 1);
    char extLine[32];
    // An extended market member is written as market number, "#" and code, unlike the BlockKeyOf
    // form of the share before it.
    std::snprintf(extLine, sizeof extLine, "%d#%s", ext.market, ext.code);
    EXPECT_EQ(folder.read("blocknew/TJG.blk"), BlockKeyOf(store->GetStock(share)) + "\r\n" + extLine + "\r\n");
    // Reading back has to turn both forms into the numbers they came from. The same block is 1
    // here and -1 when written.
    EXPECT_EQ(ReadBlockMembers(1), (std::vector<int16_t>{share, extNumber}));
}

TEST_F(SmartPickDialog, ClosingEndsTheEngineAndKeepsThePosition)
{
    Open();
    // Moved first, so the saved position cannot be mistaken for the one the window opened at.
    dlg->move(120, 80);
    ASSERT_TRUE(dlg->RefreshTimer()->isActive());
    dlg->OnCancel();
    // Closing drops the process-wide engine, so whatever still asks for it afterwards has to cope
    // with null.
    EXPECT_EQ(SmartPickEngine(), nullptr);
    EXPECT_FALSE(dlg->RefreshTimer()->isActive());
    const std::string ini = folder.winPath() + "user.ini";
    EXPECT_EQ(int(GetPrivateProfileIntA("OTHER", "ZNTOP", 0, ini.c_str())), dlg->y());
    EXPECT_EQ(int(GetPrivateProfileIntA("OTHER", "ZNLEFT", 0, ini.c_str())), dlg->x());
    // A late timer tick finds nothing to read.
    dlg->RefreshResultRows();
    // Refilling without an engine still lists the rows, but marks them as having no matches.
    dlg->FillPatternList();
    EXPECT_EQ(dlg->PatternList()->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt(), CSmartPickDlg::kImageNone);
}

TEST_F(SmartPickDialog, ClosingTellsTheFrame)
{
    // Declared before the window, so it is still there when the window is destroyed.
    FrameRecorder frame;
    CSmartPickDlg owned(frame.GetSafeHwnd());
    owned.OnInitDialog();
    owned.show();
    owned.OnOK(); // Enter does nothing
    EXPECT_NE(SmartPickEngine(), nullptr);
    owned.reject(); // Escape
    // Lets queued events run before the frame's record is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.closed, std::vector<QWidget*>{&owned});
    EXPECT_EQ(SmartPickEngine(), nullptr);
}

TEST_F(SmartPickDialog, AnalyseShowsTheSelectedSecuritysChart)
{
    Open();
    dlg->SelectTab(4);
    dlg->SelectPattern(RowWith(4, true));
    ASSERT_FALSE(dlg->Results().empty());
    // The navigator's record outlives a test, so an earlier chart has to be cleared before
    // "nothing" can be checked.
    testnav::Kept().chart.code.clear();
    dlg->AnalyseButton()->click(); // no row selected: nothing
    EXPECT_TRUE(testnav::Kept().chart.code.empty());
    // The last row, since a handler that used the first one regardless would otherwise pass.
    const int last = int(dlg->Results().size()) - 1;
    dlg->ResultList()->setCurrentItem(dlg->ResultList()->topLevelItem(last));
    dlg->AnalyseButton()->click();
    const StockRecord* r = store->GetStock(dlg->Results()[size_t(last)]);
    EXPECT_EQ(testnav::Kept().chart.code, std::string(r->code));
    EXPECT_EQ(testnav::Kept().chart.market, r->market);
}
