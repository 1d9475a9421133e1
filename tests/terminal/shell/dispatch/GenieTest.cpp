// The keyboard genie: its shortcut table, the rows it shows, the pop-up
// itself (offscreen, with a picture in the gallery) and what a choice does.

#include "tests/terminal/shell/dispatch/DispatchTestSupport.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/ColorSwatch.h"
#include "terminal/market/MarketCache.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"
#include "terminal/view/GenieKeys.h"

#include <QLineEdit>

#include <cstring>
#include <utility>
#include <vector>

namespace {
using namespace disptest;

std::string GenieGallery(const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    root.mkpath(u"gallery"_qs);
    return root.filePath(u"gallery/"_qs + QString::fromLatin1(name)).toStdString();
}

std::string GenieShown(const char* gbk) { return ConvertText(gbk); }

TEST(GenieTable, HoldsItsRowsAndATerminator)
{
    EXPECT_NE(KeyboardGenieTable[kGenieTableRows - 1].key[0], 0);
    EXPECT_EQ(KeyboardGenieTable[kGenieTableRows].key[0], 0);
    struct Case {
        const char* key;
        int kind, number;
    } const cases[] = {{"0", 0, 0},     {".5", 2, 501},  {"ZST", 2, 501},  {"MMLD", 2, 507}, {"M60", 2, 805},
                       {"9", 1, 13},    {"QORJBZL", 3, 802}, {"811", 0, 811}, {".720", 4, 720}, {"79", 4, 709},
                       {".920", 6, 0},  {".937", 0, 937}};
    for (const Case& c : cases) {
        const GenieTableRow* row = nullptr;
        for (int i = 0; i < kGenieTableRows; ++i)
            if (std::strcmp(KeyboardGenieTable[i].key, c.key) == 0) {
                row = &KeyboardGenieTable[i];
                break;
            }
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(row->kind, c.kind) << c.key;
        EXPECT_EQ(row->number, c.number) << c.key;
    }
    EXPECT_STREQ(KeyboardGenieTable[0].text, "0       功能菜单");
}

TEST(GenieRows, InformationRowsNameTheirCategory)
{
    InfoMenuList() = {{1, "财经要闻", ""}, {2, "公司公告", ""}};
    auto rowOf = [](const char* key) {
        for (int i = 0; i < kGenieTableRows; ++i)
            if (std::strcmp(KeyboardGenieTable[i].key, key) == 0) {
                std::string row;
                int category = -1;
                GenieCandidate c;
                EXPECT_TRUE(GenieRowForCode(kGenieTableBase + i, false, row, category, c));
                EXPECT_EQ(category, 2);
                EXPECT_EQ(c.kind, 2);
                EXPECT_STREQ(c.text, key);
                return row;
            }
        return std::string("?");
    };
    EXPECT_EQ(rowOf(".7"), GenieShown(".7      财经资讯"));
    EXPECT_EQ(rowOf(".701"), GenieShown(".701   财经要闻"));
    EXPECT_EQ(rowOf("72"), GenieShown("72   公司公告"));
    EXPECT_EQ(rowOf(".703"), GenieShown("不明消息面"));
    EXPECT_EQ(rowOf("70"), GenieShown("70      财经资讯"));
    // Chart styles, the two fixed blocks; a code whose object is gone is
    // skipped.
    std::string row;
    int category = -1;
    GenieCandidate c;
    ASSERT_TRUE(GenieRowForCode(kGenieCommandBase + 5, false, row, category, c));
    EXPECT_EQ(c.kind, 5);
    EXPECT_STREQ(c.text, "MTOW");
    EXPECT_EQ(category, 5);
    ASSERT_TRUE(GenieRowForCode(kGenieFavourites, false, row, category, c));
    EXPECT_EQ(c.kind, 3);
    EXPECT_STREQ(c.text, "-2");
    EXPECT_EQ(row, GenieShown("自选股"));
    EXPECT_FALSE(GenieRowForCode(kGenieUserBlockBase + 50, false, row, category, c));
    EXPECT_FALSE(GenieRowForCode(kGenieExtStockBase + 3, false, row, category, c));
    InfoMenuList().clear();
}

// The frame is the views' genie while it lives; a key typed after it went
// opens nothing instead of a dialog on the gone frame.
TEST_F(Dispatcher, TheGenieGoesWithItsFrame)
{
    EXPECT_EQ(GenieHost::Get(), static_cast<GenieHost*>(frame.get()));
    EXPECT_EQ(GenieHost::Get()->GenieWindow(), frame->GetSafeHwnd());
    CRecordingView view(ViewClass::Grid, -1);
    frame.reset();
    EXPECT_EQ(GenieHost::Get(), nullptr);
    int busy = -1;
    EXPECT_EQ(OpenKeyboardGenieOnKey(WM_CHAR, '6', view.GetSafeHwnd(), &busy), 0);
    EXPECT_EQ(busy, -1);
}

TEST_F(Dispatcher, TypingSixOpensTheGenieWithTheCaretAfterIt)
{
    CKeyboardGenieDlg dlg(frame.get());
    dlg.inputText = "6";
    dlg.anchorX = 900;
    dlg.anchorY = 700;
    dlg.OnInitDialog();
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.Edit()->text(), u"6"_qs);
    EXPECT_EQ(dlg.Edit()->cursorPosition(), 1);
    EXPECT_EQ(dlg.pos(), QPoint(900 - 173 - 1, 700 - 228 - 1));
    // Its shape: the picture without the green of the corners.
    EXPECT_TRUE(dlg.mask().contains(QPoint(86, 114)));
    EXPECT_TRUE(dlg.mask().contains(QPoint(10, 1)));
    EXPECT_FALSE(dlg.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(dlg.mask().contains(QPoint(172, 227)));
    // The table rows that begin with 6: "6", "61" to "69", "611", "613".
    ASSERT_GE(dlg.List()->count(), 12);
    EXPECT_EQ(dlg.List()->currentRow(), 0);
    EXPECT_EQ(dlg.List()->GetItemData(0), 2);
    // An eighth character is the last the edit takes.
    dlg.Edit()->setText(u"12345678"_qs);
    dlg.Edit()->insert(u"9"_qs);
    EXPECT_EQ(dlg.Edit()->text(), u"12345678"_qs);
    dlg.Edit()->setText(u".7"_qs);
    dlg.RebuildList();
    ASSERT_GT(dlg.List()->count(), 20);
    EXPECT_EQ(plat::EncodeText(950, dlg.List()->item(0)->text()), GenieShown(".7      财经资讯"));
    dlg.grab().save(QString::fromStdString(GenieGallery("keyboard_genie.png")));
    // Choosing counts records, not rows.
    dlg.List()->setCurrentRow(1);
    dlg.OnOK();
    EXPECT_EQ(dlg.chosenKind, 2);
    EXPECT_EQ(dlg.chosenText, ".701");
    // Clearing the text closes the pop-up (unless kept open).
    dlg.Edit()->setText(QString());
    dlg.RebuildList();
    EXPECT_EQ(dlg.List()->count(), 0);
}

// Each keystroke refills the rows of the one before: the list shows what a
// new pop-up would for the same text.
TEST_F(Dispatcher, EachKeystrokeListsAsANewGenie)
{
    auto rowsOf = [](CKeyboardGenieDlg& dlg) {
        std::vector<std::pair<std::string, intptr_t>> rows;
        for (int i = 0; i < dlg.List()->count(); ++i)
            rows.emplace_back(plat::EncodeText(950, dlg.List()->item(i)->text()), dlg.List()->GetItemData(i));
        return rows;
    };
    CKeyboardGenieDlg typed(frame.get());
    typed.keepOpenWhenEmpty = 1;
    typed.OnInitDialog();
    for (const char* text : {"6", "61", "6", ".7", ".70", "M", ".7", "", "6"}) {
        SCOPED_TRACE(text);
        typed.Edit()->setText(QString::fromLatin1(text));
        typed.RebuildList();
        CKeyboardGenieDlg fresh(frame.get());
        fresh.keepOpenWhenEmpty = 1;
        fresh.OnInitDialog();
        fresh.Edit()->setText(QString::fromLatin1(text));
        fresh.RebuildList();
        EXPECT_EQ(rowsOf(typed), rowsOf(fresh));
        EXPECT_EQ(typed.List()->currentRow(), fresh.List()->currentRow());
        EXPECT_EQ(typed.List()->selectedItems().size(), fresh.List()->selectedItems().size());
        EXPECT_EQ(typed.CandidateCount(), fresh.CandidateCount());
        // Every record the same, those past a shorter search's count blank.
        for (int i = 0; i < CKeyboardGenieDlg::kMaxCandidates; ++i) {
            const GenieCandidate &a = typed.Candidate(i), &b = fresh.Candidate(i);
            if (a.kind != b.kind || std::memcmp(a.text, b.text, sizeof a.text) != 0) {
                ADD_FAILURE() << "candidate " << i << ": " << a.kind << " '" << a.text << "' against " << b.kind
                              << " '" << b.text << "'";
                break;
            }
        }
    }
}

TEST_F(Dispatcher, GenieChoicesRunTheirFunctions)
{
    // MTOW without a composite screen opens the chart screen on 39805.
    EXPECT_EQ(RunKeyboardGenieChoice(5, "mtow"), 0);
    EXPECT_EQ(DispatchShared().mainChartStyle, 4);
    ASSERT_NE(FindViewByKind("Com"), nullptr);
    EXPECT_EQ(ChartFirstCommand(), 39805);
    // KR: candles with filled rising bodies.
    RunKeyboardGenieChoice(5, "KR");
    EXPECT_EQ(DispatchShared().mainChartStyle, 0);
    EXPECT_EQ(DispatchShared().filledRisingCandle, 1);
    // Kind 3 "-2": the own stocks in the quote grid, its reload switch held.
    Log().clear();
    int held = -1;
    ViewKinds().SetFactory("Grid", [&] {
        held = DispatchShared().gridReloadOnActivate;
        return Open(ViewClass::Grid, -1) != nullptr;
    });
    RunKeyboardGenieChoice(3, "-2");
    EXPECT_EQ(held, 0);
    EXPECT_EQ(DispatchShared().gridReloadOnActivate, 1);
    EXPECT_TRUE(Has(LogOf(ViewClass::Grid), 9001, static_cast<WPARAM>(-2)));
    // ... or in the report view when it is the current one.
    Open(ViewClass::His, -1);
    Log().clear();
    RunKeyboardGenieChoice(3, "-2");
    EXPECT_TRUE(Has(LogOf(ViewClass::His), 9001, static_cast<WPARAM>(-2)));
    EXPECT_TRUE(LogOf(ViewClass::Grid).empty());
    // A function key runs through the dispatcher: ".401" is report page 1.
    RunKeyboardGenieChoice(2, ".401");
    EXPECT_TRUE(Has(LogOf(ViewClass::His), kMsgChartCommand, 401));
    // Kinds 7 to 19, unknown keys and absent securities do nothing.
    Log().clear();
    for (int kind : {7, 12, 19})
        EXPECT_EQ(RunKeyboardGenieChoice(kind, "600000"), 0);
    RunKeyboardGenieChoice(2, "NOSUCH");
    RunKeyboardGenieChoice(0, "1600000");
    RunKeyboardGenieChoice(25, "05HSI");
    EXPECT_TRUE(Log().empty());
}

} // namespace
