// The fixed composite view: the list Page Up and Page Down walk and the
// windows its owner loads through the main window, the pages of
// consecutive securities, the screens of the analysis commands, the visited
// securities, the column splitters, export, replay and the wheel, on real
// windows offscreen.

#include "tests/support/TrackedMenus.h"
#include "tests/terminal/charts/ChartTestSupport.h"
#include "tests/support/TestGenie.h"
#include "tests/support/TestViewHost.h"

#include "terminal/view/GenieKeys.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "shared/controls/NewMenu.h"
#include "terminal/lists/RefreshQuotesDlg.h"

#include "platform/fs/Path.h"
#include "shared/TextConvert.h"
#include "platform/wnd/Wnd.h"
#include "tests/terminal/view/TestNavigator.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <cstring>
#include <string>
#include <vector>

namespace {

using charttest::ChartFixture;
using charttest::SaveShot;

// The main window's part: message 4058 fetches the next window of the
// context into its numbers (the number of each position, shifted by 7, so
// the view's list shows what came) before it returns.
class MainWindowDouble : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMsgChartContext && wParam) {
            auto* context = reinterpret_cast<GridListState*>(wParam);
            starts.push_back(context->Int(GridListState::kWindowStart));
            owners.push_back(static_cast<uint32_t>(context->Int(GridListState::kOwnerView)));
            const int start = context->Int(GridListState::kWindowStart);
            const int size = context->Int(GridListState::kWindowSize);
            const int length = context->Int(GridListState::kListLength);
            for (int i = 0; i < size && length > 0; ++i) {
                const int at = (start + i) % length;
                context->numbers[at] = static_cast<int16_t>((at + 7) % 150);
            }
            context->SetInt(GridListState::kLoadedCount, size);
            if (lengthAfterFetch >= 0)
                context->SetInt(GridListState::kListLength, lengthAfterFetch);
            return 0;
        }
        if (message == WM_COMMAND)
            commands.push_back(static_cast<UINT>(wParam));
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    std::vector<int> starts;
    std::vector<uint32_t> owners;
    std::vector<UINT> commands;
    int lengthAfterFetch = -1;
};

class ComViewNav : public ChartFixture {
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        qortest::TestHost().mainWindow = frame.GetSafeHwnd();
        ChartFirstCommand() = 0;
    }
    // A view as the opener makes it, its widget of the same size (a
    // picture of it must not lay it out anew).
    std::unique_ptr<CComView> Sized(int width, int height)
    {
        auto view = MakeView(width, height);
        if (view) {
            view->resize(width, height);
            Resize(*view, width, height);
        }
        return view;
    }
    void TearDown() override
    {
        qortest::ResetTestGenie();
        SecurityChecks() = SecurityCheckSettings{};
        ChartFirstCommand() = 0;
        ChartFixture::TearDown();
    }
    static void Command(CComView& view, UINT id) { view.OnMessage(WM_COMMAND, id, 0); }
    // A Shenzhen share that is no index.
    int16_t Share(int nth = 0) const
    {
        for (int16_t n = 0; n < store->GetStockCount(10); ++n) {
            const StockRecord* r = store->GetStock(n);
            if (r && r->market == 0 && !IsIndexStock(r) && nth-- == 0)
                return n;
        }
        return -1;
    }

    MainWindowDouble frame;
};

TEST_F(ComViewNav, PagesThroughAListWrappingBothWays)
{
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    const std::vector<int16_t> list = {30, 31, 32, 33, 34};
    struct Case {
        int current;
        bool forward;
        int16_t shown;
    } cases[] = {
        {34, true, 30},  // the last entry goes to the first
        {30, false, 34}, // the first to the last
        {32, true, 33},
        {32, false, 31},
        {99, true, 31}, // not in the list: from the window start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        view->SetStockList(list.data(), 5, c.current, nullptr);
        int16_t out[1] = {-1};
        ASSERT_EQ(view->PageList(out, 1, c.forward), 1);
        EXPECT_EQ(out[0], c.shown);
    }
    EXPECT_TRUE(frame.starts.empty()) << "a list without a window asks for none";

    // The keys show the page's security; the list stays until it is dropped.
    view->SetStockList(list.data(), 5, 34, nullptr);
    view->mainStock = 34;
    view->OnMessage(WM_KEYDOWN, 0x22, 1);
    EXPECT_EQ(view->mainStock, 30);
    EXPECT_EQ(view->UnitAt(0)->stockNo, 30);
    EXPECT_EQ(view->FindInStockList(1, "ZZZZZZ"), 0);
    view->SetStockList(nullptr, -1, -1, nullptr);
    EXPECT_EQ(view->FindInStockList(1, "ZZZZZZ"), 1);
    int16_t copy[8];
    EXPECT_EQ(view->GetStockList(copy, 8), 0);
}

TEST_F(ComViewNav, AWindowedListAsksTheMainWindowOncePerWindowMove)
{
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    std::vector<int16_t> list(200);
    for (int i = 0; i < 200; ++i)
        list[static_cast<size_t>(i)] = static_cast<int16_t>(i % 150);
    GridListState context{};
    context.SetInt(GridListState::kWindow, 1);
    context.SetInt(GridListState::kCategory, 6);
    context.SetSortField(14);
    context.SetInt(GridListState::kWindowStart, 0);
    context.SetInt(GridListState::kListLength, 200);
    context.SetInt(GridListState::kWindowSize, 20);
    context.SetInt(GridListState::kLoadedCount, 20);
    view->SetStockList(list.data(), 200, list[0], &context);
    ASSERT_EQ(view->stockListPos, 0);

    // Forty pages forward: the window moves at 19 -> 20 and at 39 -> 40.
    int16_t out[1];
    std::vector<int16_t> shown;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(view->PageList(out, 1, true), 1);
        shown.push_back(out[0]);
    }
    EXPECT_EQ(frame.starts, (std::vector<int>{20, 40}));
    EXPECT_EQ(shown[19], (20 + 7) % 150) << "the page after the move shows the fetched window";
    EXPECT_EQ(shown[18], 19);
    EXPECT_EQ(view->stockListPos, 40);
    const uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(view->GetSafeHwnd()));
    EXPECT_EQ(frame.owners, (std::vector<uint32_t>{self, self}));

    // Back across the window start: one fetch of the window before it.
    ASSERT_EQ(view->PageList(out, 1, false), 1);
    EXPECT_EQ(frame.starts.back(), 20);
    EXPECT_EQ(frame.starts.size(), 3u);
    EXPECT_EQ(view->stockListPos, 39);

    // A context that is no window, or one of no size, never asks.
    struct Bad {
        int window, size, length;
    } bad[] = {{0, 20, 200}, {1, 0, 200}, {1, -5, 200}};
    for (const Bad& b : bad) {
        GridListState c = context;
        c.SetInt(GridListState::kWindow, b.window);
        c.SetInt(GridListState::kWindowSize, b.size);
        c.SetInt(GridListState::kLoadedCount, b.size);
        c.SetInt(GridListState::kWindowStart, 5000); // outside the list: from 0
        view->SetStockList(list.data(), 200, list[0], &c);
        const size_t asked = frame.starts.size();
        ASSERT_EQ(view->PageList(out, 1, false), 1);
        EXPECT_EQ(out[0], list[199]);
        if (b.window == 0)
            for (int i = 0; i < 30; ++i)
                view->PageList(out, 1, true);
        EXPECT_EQ(frame.starts.size(), asked);
    }

    // A fetch that reports no length keeps the list's.
    frame.lengthAfterFetch = 0;
    view->SetStockList(list.data(), 200, list[19], &context);
    ASSERT_EQ(view->PageList(out, 1, true), 1);
    EXPECT_EQ(view->stockListCount, 200);
}

TEST_F(ComViewNav, NineFramesWithoutAListPageToTheNextNine)
{
    UserSettings().MulNum = 9;
    auto view = Sized(900, 900);
    ASSERT_TRUE(view);
    view->mainStock = 13;
    ASSERT_EQ(view->FillMultiPage(view->multiStocks, 9, false), 9);
    EXPECT_EQ(view->mainStock, 9);
    EXPECT_EQ(view->multiActive, 4);
    view->SetScreenCode(SK_MULTI_MINUTE, view->mainStock);
    ASSERT_EQ(view->UnitCount(), 9);

    view->OnMessage(WM_KEYDOWN, 0x22, 1);
    for (int a = 0; a < 9; ++a) {
        EXPECT_EQ(view->multiStocks[a], 18 + a);
        EXPECT_EQ(view->UnitAt(a)->stockNo, 18 + a);
    }
    EXPECT_EQ(view->mainStock, 18);
    EXPECT_EQ(view->zoomedIn, 1) << "paging keeps the multi-security screen's zoom";

    // From the first page back: the last page, whose count is what is left.
    const int total = store->GetStockCount(10);
    view->mainStock = 0;
    int16_t out[kMaxFrames];
    const int n = view->PageList(out, 9, false);
    const int last = total % 9 ? total - total % 9 : total - 9;
    ASSERT_EQ(n, total - last);
    EXPECT_EQ(out[0], last);
    view->mainStock = static_cast<int16_t>(last);
    ASSERT_GT(view->PageList(out, 9, true), 0);
    EXPECT_EQ(out[0], 0) << "past the end pages wrap to the first";
    SaveShot(view.get(), "comview-multi-minute");
}

TEST_F(ComViewNav, ScreenCodesOfTheAnalysisCommands)
{
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    const int16_t share = Share();
    ASSERT_GE(share, 0);
    struct Case {
        int from, pin, command, want;
    } cases[] = {
        {0x20100, 1, 501, 0x10100}, {0x20100, 0, 501, 0x10100}, {0x20100, 1, 300, 0x20100},
        {0x20100, 0, 300, 0x20500}, {0x20200, 1, 301, 0x20200}, {0x20200, 0, 301, 0x20500},
        {0x20200, 1, 101, 0x10200}, {0x20200, 0, 119, 0x10100}, {0x20100, 1, 502, 0x30000},
        {0x20100, 1, 503, 0x40000}, {0x20100, 1, 504, 0x50000}, {0x20100, 1, 505, 0x60000},
        {0x20100, 1, 900, 0x70000}, {0x20100, 1, 902, 0x10B00}, {0x20100, 1, 901, 0x20A00},
        {0x20A00, 1, 901, 0x20100}, {0x20A00, 0, 901, 0x20500}, {0x20A00, 1, 501, 0x10100},
        {0x10B00, 1, 300, 0x20100}, {0x10B00, 1, 101, 0x10B00}, {0x30000, 1, 501, 0x10100},
        {0x20100, 1, 7, 0},         {0x20100, 1, 503 + 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.command) + " pin " + std::to_string(c.pin));
        UserSettings().PinAssistPad = c.pin;
        view->SetScreenCode(c.from, share);
        EXPECT_EQ(view->ScreenCodeForCommand(c.command, nullptr, 0), c.want);
    }

    // With Level-2 data: the trade list gives way to the tick-by-tick list
    // when that is preferred, and the variant follows the ten-level switch.
    SecurityChecks().level2Logged = true;
    SecurityChecks().level2Shenzhen = true;
    struct Level2Case {
        int tick2, tenIntraday, tenAnalysis, command, want;
    } l2[] = {
        {1, 1, 1, 501, 0x10301}, {0, 1, 1, 501, 0x10101}, {1, 0, 0, 501, 0x10300},
        {1, 1, 1, 300, 0x20301}, {1, 1, 1, 503, 0x40000},
    };
    UserSettings().PinAssistPad = 1;
    for (const Level2Case& c : l2) {
        SCOPED_TRACE(c.command);
        UserSettings().Tick2Priority = c.tick2;
        ChartSettings().tenLevelIntraday = c.tenIntraday;
        ChartSettings().tenLevelAnalysis = c.tenAnalysis;
        view->SetScreenCode(0x20100, share);
        EXPECT_EQ(view->ScreenCodeForCommand(c.command, nullptr, 0), c.want);
    }
    // Switches that differ apply the code at once, keeping the security.
    ChartSettings().tenLevelIntraday = 1;
    ChartSettings().tenLevelAnalysis = 0;
    view->SetScreenCode(0x20100, share);
    EXPECT_EQ(view->ScreenCodeForCommand(501, nullptr, 0), 0x10301);
    EXPECT_EQ(view->screenCode, 0x10301);
    EXPECT_EQ(view->mainStock, share);
    // Without Level-2 data a tick-by-tick tab is the trade list's.
    SecurityChecks() = SecurityCheckSettings{};
    EXPECT_EQ(view->AdjustScreenCode(0x10302, share), 0x10100);
    EXPECT_EQ(view->AdjustScreenCode(0x40000, share), 0x40000);
}

TEST_F(ComViewNav, ScreenCommandsSwitchTheScreenAndF5GoesBackAndForth)
{
    charttest::RecordTypes({UT_ZST, UT_FXT});
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->screenKind, SK_ANALYSIS);
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 501, 0);
    EXPECT_EQ(view->screenKind, SK_INTRADAY);
    EXPECT_EQ(view->unitTypes[0], UT_ZST);
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 300, 0);
    EXPECT_EQ(view->screenKind, SK_ANALYSIS);
    EXPECT_EQ(view->unitTypes[0], UT_FXT);

    // A period in the minute chart: the analysis screen with that period.
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 501, 0);
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 806, 0);
    EXPECT_EQ(view->screenKind, SK_ANALYSIS);
    auto* kline = dynamic_cast<charttest::RecordingUnit*>(view->UnitAt(0));
    ASSERT_TRUE(kline);
    EXPECT_EQ(kline->Count(UM_PENDING_PERIOD, 8), 1);
    // Switch period: F8 reaches the K-line.
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 8, 0);
    EXPECT_EQ(kline->Count(UM_KEYDOWN, 0x77), 1);
    // An often-used indicator from the minute chart opens the K-line with the
    // indicator switches' period, the day at start, not the K-line's last one.
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 501, 0);
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 302, 0);
    EXPECT_EQ(view->screenKind, SK_ANALYSIS);
    auto* indicatorKLine = dynamic_cast<charttest::RecordingUnit*>(view->UnitAt(0));
    ASSERT_TRUE(indicatorKLine);
    EXPECT_EQ(indicatorKLine->Count(UM_PENDING_PERIOD, 4), 1);
    // The trade-list screen and the quick index.
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 502, 0);
    EXPECT_EQ(view->screenKind, SK_TICKS);
    // Shown the kept security, the full trade list goes back to the intraday
    // screen with it before the message returns.
    const StockRecord* kept = store->GetStock(Share(1));
    ASSERT_NE(kept, nullptr);
    testnav::Kept().chart = SecurityRef{std::string(kept->code, strnlen(kept->code, 6)), kept->market};
    SendMessage(view->GetSafeHwnd(), kMsgChartShowRemembered, 0, 0);
    EXPECT_EQ(view->screenKind, SK_INTRADAY);
    EXPECT_EQ(view->mainStock, Share(1));
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 502, 0);
    EXPECT_EQ(view->screenKind, SK_TICKS);
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 108, 0);
    EXPECT_EQ(view->screenKind, SK_INTRADAY);
    EXPECT_EQ(view->mainStock, Number("399001", 0));
    EXPECT_EQ(testnav::Kept().chart.code, "399001");
    // Not a screen command: nothing changes.
    const int before = view->screenCode;
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 7, 0);
    EXPECT_EQ(view->screenCode, before);

    // The command the main frame left for the view it opens.
    ChartFirstCommand() = 501;
    auto opened = Sized(1000, 600);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->screenKind, SK_INTRADAY);
    EXPECT_EQ(ChartFirstCommand(), 0);
}

TEST_F(ComViewNav, BackAndForwardThroughTheVisitedSecurities)
{
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    std::vector<std::string> chosen;
    CComView* v = view.get();
    qortest::TestGenie().runChoice = [&](int, const std::string& text) {
        chosen.push_back(text);
        v->ShowSecurity(store->GetNumberByCodeInMarket(text.substr(1).c_str(), text[0] - '0'), 0);
    };
    const int16_t first = view->mainStock;
    EXPECT_FALSE(view->QueryCommand(34019).enabled) << "Back right after opening";
    EXPECT_FALSE(view->QueryCommand(34020).enabled);

    const int16_t second = Share(3);
    view->ShowSecurity(second, 0);
    EXPECT_TRUE(view->QueryCommand(34019).enabled);
    Command(*view, 34019);
    EXPECT_EQ(view->mainStock, first);
    ASSERT_EQ(chosen.size(), 1u);
    const StockRecord* r = store->GetStock(first);
    EXPECT_EQ(chosen[0], std::to_string(r->market) + std::string(r->code, strnlen(r->code, 6)));
    EXPECT_FALSE(view->QueryCommand(34019).enabled);
    EXPECT_TRUE(view->QueryCommand(34020).enabled);
    Command(*view, 34020);
    EXPECT_EQ(view->mainStock, second);
    EXPECT_EQ(view->history.size(), 2u) << "stepping through the history records no visit";
    // While zoomed in the history does not move.
    view->zoomedIn = 1;
    Command(*view, 34019);
    EXPECT_EQ(view->mainStock, second);
}

TEST_F(ComViewNav, SplittersSetTheColumnWidthsWithinTheirRange)
{
    struct Case {
        int distance;
        bool hasDS;
        int width;
    } cases[] = {{100, false, 158}, {100, true, 198}, {400, false, 300}, {400, true, 300},
                 {250, false, 250}, {180, true, 198}, {-20, false, 158}};
    for (const Case& c : cases)
        EXPECT_EQ(CComView::QuoteColumnWidthFor(c.distance, c.hasDS), c.width) << c.distance;
    EXPECT_EQ(CComView::Level2ColumnWidthFor(100), 172);
    EXPECT_EQ(CComView::Level2ColumnWidthFor(500), 300);

    // A drag with the mouse: press on the border, move, release.
    for (const Case& c : {cases[0], cases[1], cases[2]}) {
        SCOPED_TRACE(c.distance);
        UserSettings().FixedWidth = 188;
        TableState().extMarketOn = c.hasDS;
        auto view = Sized(1000, 600);
        ASSERT_TRUE(view);
        ASSERT_EQ(view->SplitterAt(1000 - 188), 1);
        EXPECT_EQ(view->SplitterAt(500), 0);
        view->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(812, 100));
        EXPECT_EQ(view->draggingSplitter, 1);
        view->grab(); // the face is drawn on the window's surface
        const QImage face = view->surface().copy();
        view->OnMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(1000 - c.distance, 100));
        // The drag's line is drawn inverted on the surface, the whole height.
        const int lineX = 1000 - c.distance;
        for (int y : {10, 300, 590}) {
            EXPECT_EQ(view->surface().pixel(lineX, y), ~face.pixel(lineX, y) | 0xFF000000u) << y;
            EXPECT_EQ(view->surface().pixel(lineX + 3, y), face.pixel(lineX + 3, y)) << y;
        }
        // Moving on erases the old line.
        view->OnMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(lineX - 1, 100));
        EXPECT_EQ(view->surface().pixel(lineX, 300), face.pixel(lineX, 300));
        view->OnMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(lineX, 100));
        view->OnMessage(WM_LBUTTONUP, 0, MAKELPARAM(1000 - c.distance, 100));
        EXPECT_EQ(view->draggingSplitter, 0);
        EXPECT_EQ(UserSettings().FixedWidth, c.width);
        EXPECT_EQ(view->unitRects[1].left, 1000 - c.width);
        EXPECT_EQ(view->unitRects[0].right, 1000 - c.width);
        if (c.distance == 400)
            SaveShot(view.get(), "comview-wide-quote-column");
    }
}

TEST_F(ComViewNav, ExportWritesWhatTheScreenCanAndOpensOnlyAWrittenFile)
{
    std::vector<QUrl> opened;
    qortest::TestHost().openFile = [&](const QUrl& url) { opened.push_back(url); };
    int format = 2;
    std::string path;
    qortest::TestHost().runExportDialog = [&](HWND, int, int* f, std::string* p) {
        *f = format;
        *p = path;
        return IDOK;
    };
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);

    // The picture of the screen, framed.
    path = folder.winPath() + "screen.bmp";
    Command(*view, 33233);
    QFile bmp(QString::fromStdString(plat::ToNativePath(path)));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    EXPECT_EQ(bmp.read(2), QByteArray("BM"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), plat::ToNativePath(path));
    EXPECT_EQ(boxes.size(), 1u) << "one question: open the file?";

    // A picture that cannot be written is not offered.
    path = folder.winPath() + "no\\such\\folder\\screen.bmp";
    Command(*view, 33233);
    EXPECT_EQ(opened.size(), 1u);

    // Text from a full price-volume screen: only the warning.
    view->SetScreenCode(SK_PRICE_VOLUME, view->mainStock);
    format = 0;
    path = folder.winPath() + "fjb.txt";
    const size_t said = boxes.size();
    Command(*view, 33233);
    EXPECT_EQ(boxes.size(), said + 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(plat::ToNativePath(path))));
    EXPECT_EQ(opened.size(), 1u);
    // Cancelled: nothing.
    qortest::TestHost().runExportDialog = [](HWND, int, int*, std::string*) { return IDCANCEL; };
    Command(*view, 33233);
    EXPECT_EQ(boxes.size(), said + 1);
}

TEST_F(ComViewNav, ReplayWithTooLittleDataWarnsAndTheWheelPages)
{
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 501, 0);
    ASSERT_EQ(view->screenKind, SK_INTRADAY);
    const int code = view->screenCode;
    Command(*view, 33294);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(view->screenCode, code);
    EXPECT_FALSE(view->QueryCommand(33294).checked);

    // Turning the wheel towards the user pages down.
    const std::vector<int16_t> list = {40, 41, 42};
    view->SetStockList(list.data(), 3, 40, nullptr);
    view->mainStock = 40;
    view->OnMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(500, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->mainStock, 41);
    view->OnMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(500, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->mainStock, 40);
}

TEST_F(ComViewNav, CommandsOfTheQuoteColumnAndTheSecondSecurity)
{
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    // Ctrl+L hides and shows the quote column.
    Command(*view, 4021);
    EXPECT_EQ(view->rightColumnShown, 0);
    EXPECT_EQ(view->unitRects[0].right, 1000);
    Command(*view, 4021);
    EXPECT_EQ(view->rightColumnShown, 1);
    EXPECT_EQ(view->unitRects[0].right, 1000 - 188);

    // Ins: a second security splits the chart; again removes it.
    const int16_t second = Share(5);
    qortest::TestHost().pickSecurity = [&](HWND, int, int* chosen) {
        *chosen = second;
        return true;
    };
    Command(*view, 34050);
    ASSERT_EQ(view->secondStock, second);
    EXPECT_TRUE(view->QueryCommand(34050).checked);
    EXPECT_EQ(view->UnitAt(view->secondSlot)->stockNo, second);
    EXPECT_EQ(view->unitRects[0].bottom, 300);
    EXPECT_EQ(view->unitRects[view->secondSlot].top, 300);
    SaveShot(view.get(), "comview-second-security");
    Command(*view, 34050);
    EXPECT_EQ(view->secondStock, -1);
    EXPECT_EQ(view->unitRects[0].bottom, 600);

    // Enlarging the tab unit and back.
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 501, 0);
    Command(*view, 33275);
    EXPECT_EQ(view->screenKind, SK_TICKS);
    EXPECT_TRUE(view->QueryCommand(4332).checked);
    Command(*view, 33285);
    EXPECT_EQ(view->screenKind, SK_INTRADAY);
    // From the composite screen out to the multi-security one.
    Command(*view, 33235);
    EXPECT_EQ(view->screenKind, SK_MULTI_MINUTE);
    EXPECT_TRUE(view->QueryCommand(33235).checked);
}

TEST_F(ComViewNav, FramesTakeKeysClicksAndTypedCodes)
{
    charttest::RecordTypes({UT_ZST});
    UserSettings().MulNum = 4;
    auto view = Sized(800, 800);
    ASSERT_TRUE(view);
    view->mainStock = 20;
    view->FillMultiPage(view->multiStocks, 4, false);
    view->SetScreenCode(SK_MULTI_MINUTE, view->mainStock);
    ASSERT_EQ(view->UnitCount(), 4);
    auto frameOn = [&](int a) {
        auto* u = dynamic_cast<charttest::RecordingUnit*>(view->UnitAt(a));
        return u && !u->log.empty() && u->log.back().message == UM_PAINT &&
               u->log[u->log.size() - 2].message == UM_ACTIVE_FRAME && u->log[u->log.size() - 2].wParam == 1;
    };
    struct Step {
        WPARAM key;
        int active;
    } steps[] = {{0x09, 1}, {0x27, 2}, {0x27, 3}, {0x27, 0}, {0x25, 3}, {0x25, 2}};
    for (const Step& st : steps) {
        view->OnMessage(WM_KEYDOWN, st.key, 1);
        EXPECT_EQ(view->multiActive, st.active) << st.key;
        EXPECT_TRUE(frameOn(st.active));
    }
    // A click makes its frame active.
    view->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 500));
    EXPECT_EQ(view->multiActive, 2);
    // A typed code replaces the active frame's security.
    const StockRecord* r = store->GetStock(Share(7));
    const std::string code(r->code, strnlen(r->code, 6));
    EXPECT_EQ(view->SetMultiFrameStock(code.c_str(), r->market, -1), 1);
    EXPECT_EQ(view->multiStocks[2], Share(7));
    EXPECT_EQ(view->UnitAt(2)->stockNo, Share(7));
    EXPECT_EQ(view->SetMultiFrameStock("ZZZZZZ", 0, -1), 0);
    // Enter enlarges the active frame; Esc comes back.
    view->OnMessage(WM_KEYDOWN, 0x0D, 1);
    EXPECT_EQ(view->screenKind, SK_INTRADAY);
    EXPECT_EQ(view->mainStock, Share(7));
    EXPECT_EQ(view->zoomedIn, 1);
    EXPECT_EQ(view->EscapeKey(), 1);
    EXPECT_EQ(view->screenKind, SK_MULTI_MINUTE);
    EXPECT_EQ(view->SetMultiFrameStock(code.c_str(), r->market, 0), 1);
    // Outside multi-security screens codes are not the frames'.
    view->SetScreenCode(0x10100, view->mainStock);
    EXPECT_EQ(view->SetMultiFrameStock(code.c_str(), r->market, 0), 0);
}

TEST_F(ComViewNav, DoubleClicksMenusAndTheTabKeysOfTheCompositeScreen)
{
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 501, 0);
    ASSERT_EQ(view->screenCode & 0xFFFF00, 0x10100);
    // Right button on the tab unit: its pop-up, whose choice goes to the main window.
    std::vector<UINT> offered;
    std::vector<std::string> texts;
    qortest::TrackMenus([&](CNewMenu& menu, int, int) {
        offered.clear();
        texts.clear();
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            offered.push_back(menu.GetMenuItemID(i));
            texts.push_back(menu.GetMenuString(i));
        }
        if (menu.GetMenuItemCount() > 1)
            menu.Choose(1);
    });
    const RECT tab = view->unitRects[2];
    view->OnMessage(WM_RBUTTONUP, 0, MAKELPARAM(tab.left + 10, tab.top + 10));
    ASSERT_GE(offered.size(), 9u);
    EXPECT_EQ(offered[0], 33275u);
    EXPECT_EQ(offered[1], 23277u);
    EXPECT_EQ(texts[0], ConvertText("放大")) << "display text, without the tip's second line";
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.commands, std::vector<UINT>{23277});
    // Double click on it: the trade list full size; there again: back.
    view->OnMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(tab.left + 10, tab.top + 10));
    EXPECT_EQ(view->screenKind, SK_TICKS);
    view->OnMessage(WM_RBUTTONUP, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(offered, (std::vector<UINT>{6001, 6002, 33285}));
    view->OnMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(300, 300));
    EXPECT_EQ(view->screenCode, 0x10100);
    qortest::TrackMenus(nullptr);

    // Numeric-keypad plus steps through the tabs once its release comes online.
    TableState().online = true;
    view->OnMessage(WM_KEYUP, 0x6B, 1);
    EXPECT_EQ(view->tabCode, 0x200);
    for (int i = 0; i < 7; ++i)
        view->OnMessage(WM_KEYUP, 0x6B, 1);
    EXPECT_EQ(view->tabCode, 0x100) << "eight tabs wrap round";
    TableState().online = false;

}

TEST_F(ComViewNav, TheMainWindowFetchesAContextsWindowAsAPageRequest)
{
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    std::vector<int16_t> list(300, 5);
    GridListState context{};
    context.SetInt(GridListState::kWindow, 1);
    context.SetInt(GridListState::kCategory, 52);
    context.SetSortField(9);
    context.SetInt(GridListState::kWindowStart, 120);
    context.SetInt(GridListState::kListLength, 300);
    context.SetInt(GridListState::kWindowSize, 40);
    context.SetInt(GridListState::kOrder, 2);
    view->SetStockList(list.data(), 300, 5, &context);
    // The header's fields at their offsets, little-endian.
    EXPECT_EQ(view->listContext.bytes[10], 120);
    EXPECT_EQ(view->listContext.bytes[14] | view->listContext.bytes[15] << 8, 300);
    PageRequestRecord r = PageRequestOf(view->listContext);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.category, 52);
    EXPECT_EQ(r.sortField, 9);
    EXPECT_EQ(r.startRow, 120);
    EXPECT_EQ(r.ringSize, 300);
    EXPECT_EQ(r.rowCount, 40);
    EXPECT_EQ(r.order, 2);
    EXPECT_EQ(r.owner, view->GetSafeHwnd()) << "a key released meanwhile goes back to the chart";
    EXPECT_EQ(r.rowSlots, view->listContext.numbers);
    // A length past the numbers, or a negative window, is no ring to overrun.
    view->listContext.SetInt(GridListState::kListLength, 9000);
    view->listContext.SetInt(GridListState::kWindowSize, -3);
    r = PageRequestOf(view->listContext);
    EXPECT_EQ(r.ringSize, GridListState::kMaxNumbers);
    EXPECT_EQ(r.rowCount, 0);
}

} // namespace
