// The warning windows over a generated security table: the lists and each
// mode's rows, the condition lookup and page, the price-level dialog's
// checks, the picker, the remote query's pages and the list units.

#include "terminal/warnings/CondPickDlg.h"
#include "tests/support/RecordingBlockViews.h"
#include "tests/terminal/blocks/FakeBlockChooserDialogs.h"
#include "terminal/warnings/FormulaWarnDlg.h"
#include "terminal/warnings/PriceWarnEditDlg.h"
#include "terminal/warnings/RemoteWarnQueryDlg.h"
#include "terminal/warnings/WarnGPDlg.h"
#include "terminal/warnings/WarnPagesExtra.h"
#include "terminal/warnings/WarnRecords.h"
#include "terminal/warnings/WarnUnits.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/gdi/Gdi.h"
#include "terminal/formula/DescFormDlg.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text as a widget shows it: the literal passes through ConvertText and is decoded from code
// page 950. Titles, buttons and message boxes are compared with this, while WarnRow columns are
// compared with the plain literal, since they are not converted yet.
QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// Saves a picture of the widget as a PNG in the gallery folder under QOR_BUILD_DIR, or under the
// temp folder when the variable is unset or empty. The outcome is not checked, so a failed save
// does not fail a test.
void SavePicture(QWidget* w, const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    root.mkpath(QStringLiteral("gallery"));
    w->grab().toImage().save(root.filePath(QStringLiteral("gallery/") + QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Keeps the body of each request and answers nothing. Tests read the bodies back and hand replies
// to the dialog themselves, which gives them full control over order, tags and repeats.
class Sender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void* body, int length) override
    {
        // The bytes are copied, because the caller's buffer need not live beyond the call.
        bodies.emplace_back(static_cast<const char*>(body), static_cast<size_t>(length));
        return 0;
    }
    std::vector<std::string> bodies;
};

// A unit host over an image.
class ImageHost : public plat::Wnd, public CUnitHost {
public:
    // At 320 by 240 the image has room for the units below, which are placed at 300 by 200. The
    // device context draws straight into it, so the result can be saved as a picture.
    ImageHost() : image(320, 240, QImage::Format_RGB32), dc(std::make_unique<CDC>(&image)) { image.fill(Qt::black); }
    HWND UnitHostWindow() const override { return const_cast<ImageHost*>(this)->GetSafeHwnd(); }
    QuoteRequest UnitQuoteRequest(int) override { return {}; }
    CDC* AcquireUnitDC() override { return dc.get(); }
    // Nothing to release: the host owns the one context and hands out the same pointer at each
    // request.
    void ReleaseUnitDC(CDC*) override {}
    // Declared before dc, which draws into it, so that it is built first and destroyed last.
    QImage image;
    std::unique_ptr<CDC> dc;
};

// Loads a generated security table from a temporary folder, catches message boxes and outgoing
// requests, and empties the global warning lists around each test. Alerts() and Layouts() are not
// reset here, so a test that changes them and matters to others has to restore them.
class Warnings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two markets of 30 securities each from a fixed seed: indexes 0 to 59 are valid and every
        // run sees the same table.
        marketgen::Options o;
        o.szCount = 30;
        o.shCount = 30;
        o.extCount = 0;
        o.seed = 7;
        // Both folders point into the temporary one, so the ini and switch files a test writes do
        // not touch real user data. They are set before the tables are loaded from there.
        AppGlobals().userFolder = folder.winPath();
        AppGlobals().programFolder = folder.winPath();
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), marketgen::Generate(o), o));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        // The hook reads answer at the time of the call, so a test can switch from OK to Cancel
        // halfway through.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return answer;
        });
        // The drawing resources are shared by the whole process and are built by whichever test
        // comes first.
        if (!GdiResources().IsBuilt())
            GdiResources().Build();
        UserSettings() = UserSettingsRecord{};
        RadarList().Clear();
        ConditionList().Clear();
        FrameLinks().messages = ServerMessageStore{};
        ServerWarnings() = ServerWarnList{};
        proto.Init(&sender);
        SetHqProtocol(&proto);
    }
    void TearDown() override
    {
        // The global pointer is cleared before proto is destroyed with the fixture; left in place
        // it would point to a dead object.
        SetHqProtocol(nullptr);
        plat::SetMessageBoxHook({});
        FrameLinks().messages = ServerMessageStore{};
        ServerWarnings() = ServerWarnList{};
        RadarList().Clear();
        ConditionList().Clear();
    }
    StockRecord* Stock(int i) { return store->GetStock(static_cast<int16_t>(i)); }
    // Appends to the global table in call order, so the first condition added has index 0. The
    // tests rely on that when they read ServerWarnings().items directly. Parameters beyond the
    // fifth are ignored.
    void AddCondition(int number, bool on, int visibility, const char* name, const char* desc,
                      std::vector<float> params = {}, int colour = 0, int period = 5)
    {
        ServerWarnList& l = ServerWarnings();
        ServerWarnCondition& c = l.items[l.count++];
        // The slot is cleared before it is filled, so the final byte that each strncpy leaves out
        // stays zero and ends the string.
        c = ServerWarnCondition{};
        c.number = number;
        c.enabled = on ? 1 : 0;
        c.visibility = visibility;
        std::strncpy(c.shortName, name, sizeof c.shortName - 1);
        std::strncpy(c.description, desc, sizeof c.description - 1);
        for (size_t i = 0; i < params.size() && i < 5; ++i)
            c.params[i] = params[i];
        c.colourClass = static_cast<uint8_t>(colour);
        c.period = static_cast<int16_t>(period);
    }
    // Builds an event on a security of the loaded table. The code is copied as six raw bytes
    // without a terminator, so readers have to give the length.
    ServerWarnEvent Event(uint32_t number, int condition, int stock, uint32_t time = 1766000000)
    {
        ServerWarnEvent e{};
        e.number = number;
        e.condition = condition;
        e.time = time;
        e.market = Stock(stock)->market;
        std::memcpy(e.code, Stock(stock)->code, 6);
        return e;
    }
    // Hands the events to the store as the raw bytes of the array, the way a reply delivers them.
    // Numbers that are already held are not stored twice.
    void AddEvents(const std::vector<ServerWarnEvent>& events)
    {
        FrameLinks().messages.AppendNew(reinterpret_cast<const uint8_t*>(events.data()), static_cast<int>(events.size()));
    }
    // The minute is a running counter from 9:00 and not checked against the clock: 75 gives 10:15,
    // and 2000 gives hour 42, minute 20. The price repeats after 997 steps, which keeps it between
    // 10.50 and 20.46.
    WarnRecord Radar(int stock, int type, int minute)
    {
        WarnRecord r{};
        r.hour = static_cast<uint16_t>(9 + minute / 60);
        r.minute = static_cast<uint16_t>(minute % 60);
        r.stock = static_cast<int16_t>(stock);
        r.price = 10.5f + 0.01f * static_cast<float>(minute % 997);
        r.volume = static_cast<uint32_t>(300 + minute);
        r.type = static_cast<int16_t>(type);
        return r;
    }
    // The length is bounded by 17, so a name that fills its field without a terminator is still
    // read correctly.
    std::string Name(int stock) { return std::string(Stock(stock)->name, strnlen(Stock(stock)->name, 17)); }

    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> boxes;
    int answer = IDOK;
    // Declared before proto, which keeps its address, so it is destroyed after it.
    Sender sender;
    CHqProtocol proto;
};

TEST_F(Warnings, ConditionLookupAndParameters)
{
    // The parameter list ends at the first zero, so 5, 10, 0, 20 reads as "5,10" and the 20 is not
    // shown. Colour 9 and period 14 are both out of range on purpose.
    AddCondition(7, true, 0, "ST7", "", {5, 10, 0, 20}, 9, 14);
    AddCondition(8, false, 0, "ST8", "off", {}, 1, 3);
    AddCondition(9, true, 0, "ST9", "desc nine", {1.9f, -2.5f}, 1, 3);
    const ServerWarnLookup a = LookupServerWarnCondition(7);
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(a.colourClass, 2); // outside 0..2: neutral
    EXPECT_EQ(a.period, -1);     // outside 0..11: none
    EXPECT_EQ(a.text, "ST7");    // no description: the short name
    EXPECT_EQ(ServerWarnParamText(ServerWarnings().items[0]), "5,10");
    // Parameters are cut toward zero, not rounded: 1.9 gives 1 and -2.5 gives -2.
    EXPECT_EQ(ServerWarnParamText(ServerWarnings().items[2]), "1,-2");
    // A switched-off condition and an unknown one both have index -1. What tells them apart is
    // shown: false for the first, true for the second, so events of unknown conditions stay
    // visible.
    const ServerWarnLookup off = LookupServerWarnCondition(8);
    EXPECT_FALSE(off.shown);
    EXPECT_EQ(off.index, -1);
    EXPECT_EQ(off.text, "");
    const ServerWarnLookup absent = LookupServerWarnCondition(99);
    EXPECT_TRUE(absent.shown);
    EXPECT_EQ(absent.index, -1);
    EXPECT_EQ(absent.colourClass, 2);
    EXPECT_EQ(LookupServerWarnCondition(9).text, "desc nine");
    // A count beyond the table reads the table only.
    ServerWarnings().count = 30000;
    EXPECT_EQ(ServerWarnConditionCount(), kMaxServerWarnItems);
}

TEST_F(Warnings, ListsKeepTheirBoundsAndRowsComeNewestFirst)
{
    RadarSettingsRecord s;
    s.repeatLargeOn = 0;
    // One more than the list holds: 2001 go in and 2000 stay. The last one, i = 2000, is on
    // security 2000 % 20 = 0 and must come first.
    for (int i = 0; i < 2001; ++i)
        RadarList().Record(s, Radar(i % 20, 3, i), 5);
    ASSERT_EQ(RadarList().List().size(), 2000u);
    std::vector<WarnRow> rows = BuildWarnRows(0, false);
    ASSERT_EQ(rows.size(), 2000u);
    EXPECT_EQ(rows.front().stock, 2000 % 20);   // the newest first
    EXPECT_EQ(rows.front().columns[4], "价幅突破");
    EXPECT_EQ(rows.front().image, ClassifyRadarSignal(3, 0));

    // Big-volume rows only with the option on.
    RadarList().Clear();
    RadarList().Record(s, Radar(1, 5, 1), 5);
    RadarList().Record(s, Radar(2, 4, 2), 5);
    // The option filters when rows are built, not when signals are recorded. With it off the type
    // 5 record is left out; switching it on brings the same record back without a new signal.
    Layouts().radar.largeVolumeOn = 0;
    rows = BuildWarnRows(0, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].columns[4], "价幅跌破");
    Layouts().radar.largeVolumeOn = 1;
    EXPECT_EQ(BuildWarnRows(0, false).size(), 2u);

    // The condition list: the 2000th warning is ignored.
    for (int i = 0; i < 2000; ++i) {
        WarnRecord r = Radar(i % 60, 13 + i / 60 % 2, i);
        r.stock = static_cast<int16_t>(i % 60);
        // Security i % 60 with type 100 + i / 60 never gives the same pair twice, so the warning
        // that goes missing cannot be taken for a repeat.
        r.type = static_cast<int16_t>(100 + i / 60);
        r.state = static_cast<int16_t>(2 + i % 4);
        ConditionList().Record(r);
    }
    EXPECT_EQ(ConditionList().List().size(), 1999u);
    rows = BuildWarnRows(1, false);
    ASSERT_FALSE(rows.empty());
    // The last row is the oldest warning, i = 0, whose state is 2 + 0 % 4 = 2.
    EXPECT_EQ(rows.back().image, 4); // state 2: buy hint

    // A security named five times is saved once.
    std::vector<WarnRow> five(5);
    for (WarnRow& r : five)
        r.stock = 3;
    five[2].stock = 4;
    // The input is 3, 3, 4, 3, 3. The result keeps the order of first appearance, so 3 comes
    // before 4.
    EXPECT_EQ(DistinctWarnStocks(five), (std::vector<int16_t>{3, 4}));
}

TEST_F(Warnings, ServerRowsSkipSwitchedOffAndShowUnknownConditionsEmpty)
{
    AddCondition(1000, true, 0, "A", "Alpha", {}, 0, 5);
    AddCondition(1001, false, 0, "B", "Beta", {}, 1, 6);
    AddEvents({Event(41, 1000, 1), Event(42, 1001, 2), Event(43, 555, 3)});
    // The same batch again and out of order: each event once.
    AddEvents({Event(43, 555, 3), Event(41, 1000, 1)});
    // The store keeps all three events, including 42, whose condition is off. Leaving it out is
    // the work of BuildWarnRows, which is why two rows follow from three events.
    EXPECT_EQ(ServerWarnEvents().Count(), 3);
    const std::vector<WarnRow> rows = BuildWarnRows(2, false);
    ASSERT_EQ(rows.size(), 2u);
    // Event 43 is the newest and comes first. Its condition 555 is not in the table, so the row
    // names the security but has neither description nor period.
    EXPECT_EQ(rows[0].columns[0], Name(3));
    EXPECT_EQ(rows[0].columns[2], "");
    EXPECT_EQ(rows[0].columns[3], "");
    EXPECT_EQ(rows[1].columns[2], "Alpha");
    EXPECT_EQ(rows[1].columns[3], "日线");
    EXPECT_EQ(rows[1].image, 0);
}

TEST_F(Warnings, FavouritesNarrowTheServerWindowAndMarkRadarRows)
{
    qortest::RecordingBlockViews views;
    // Security 2 is the one favourite, so of the three events below one row is left when the
    // narrowing is on.
    views.favourites = {BlockKeyOf(Stock(2))};
    AddCondition(1000, true, 0, "A", "Alpha");
    AddEvents({Event(1, 1000, 1), Event(2, 1000, 2), Event(3, 1000, 3)});
    std::vector<WarnRow> rows = BuildWarnRows(2, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stock, 2);
    EXPECT_EQ(BuildWarnRows(2, false).size(), 3u);
    RadarSettingsRecord s;
    RadarList().Record(s, Radar(2, 11, 1), 5);
    RadarList().Record(s, Radar(3, 11, 2), 5);
    // With range 0 a favourite's radar row carries a mark after its text. Rows run newest first,
    // so security 2, recorded first, is at index 1.
    Alerts().range = 0;
    rows = BuildWarnRows(0, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].columns[4], "今日新高-自");
    EXPECT_EQ(rows[0].columns[4], "今日新高");
    Alerts().range = 1; // watching the favourites only: no mark
    EXPECT_EQ(BuildWarnRows(0, false)[1].columns[4], "今日新高");
    Alerts().range = 0;
    CWarnGPDlg w(nullptr, 2, true);
    w.OnInitDialog();
    EXPECT_EQ(w.windowTitle(), Shown("自选股远程预警[运行中]"));
    // The favourites window has its own title and its own section for the position, so it does not
    // overwrite the place of the general server window.
    EXPECT_STREQ(w.PositionSection(), "ServTJWarnGPDlg_Self");
    EXPECT_EQ(w.list()->topLevelItemCount(), 1);
}

TEST_F(Warnings, WindowShowsModesRefreshesOnTheTickAndSavesItsPosition)
{
    AddCondition(1000, true, 0, "A", "Alpha", {}, 1, 4);
    AddEvents({Event(41, 1000, 1), Event(42, 1000, 2)});
    CWarnGPDlg w(nullptr, 2, false);
    w.OnInitDialog();
    w.show();
    EXPECT_EQ(w.list()->topLevelItemCount(), 2);
    EXPECT_EQ(w.leftButton()->text(), Shown("历史查询"));
    EXPECT_EQ(w.windowTitle(), Shown("服务器智能预警[运行中]"));
    AddEvents({Event(43, 1000, 3)});
    // The message only sets the pending flag; the list is rebuilt at the refresh tick. Several
    // arrivals between two ticks therefore cost one rebuild.
    SendMessage(w.GetSafeHwnd(), CWarnGPDlg::kMsgNewWarnings, 0, 0);
    EXPECT_TRUE(w.refreshPending);
    EXPECT_EQ(w.list()->topLevelItemCount(), 2); // not before the tick
    SendMessage(w.GetSafeHwnd(), WM_TIMER, CWarnGPDlg::kRefreshTimer, 0);
    EXPECT_FALSE(w.refreshPending);
    EXPECT_EQ(w.list()->topLevelItemCount(), 3);
    EXPECT_EQ(w.list()->topLevelItem(0)->text(0), plat::DecodeText(950, Name(3).c_str()));
    SavePicture(&w, "warn_list_server");
    w.move(100, 120);
    // Closing is what writes the position, under the section of the window's mode, so the move has
    // to come before it.
    w.OnCancel();
    const std::string ini = AppGlobals().userFolder + "user.ini";
    EXPECT_EQ(GetPrivateProfileIntA("ServTJWarnGPDlg", "left", -1, ini.c_str()), 100u);
    EXPECT_EQ(GetPrivateProfileIntA("ServTJWarnGPDlg", "top", -1, ini.c_str()), 120u);
    // The next window of the mode opens where this one was closed.
    CWarnGPDlg again(nullptr, 2, false);
    again.OnInitDialog();
    EXPECT_EQ(again.pos(), QPoint(100, 120));
    // The four widths add up to 288, which is 20 less than the 308 passed in.
    EXPECT_EQ(CWarnGPDlg::ColumnWidths(2, 308), (std::vector<int>{70, 42, 126, 50}));
    // The limits on a 1024 by 768 screen: left may go down to -179, but -180 is refused, and a top
    // of 738, which is 30 above the lower edge, is refused as well.
    EXPECT_TRUE(CWarnGPDlg::PositionAllowed(-179, -79, 1024, 768));
    EXPECT_FALSE(CWarnGPDlg::PositionAllowed(-180, 0, 1024, 768));
    EXPECT_FALSE(CWarnGPDlg::PositionAllowed(0, 738, 1024, 768));

    // The condition window refuses to start without warning securities.
    RadarSettingsRecord s;
    RadarList().Record(s, Radar(5, 11, 3), 5);
    CWarnGPDlg c(nullptr, 1, false);
    c.OnInitDialog();
    // With no securities to watch, the button leaves the switch at 0 and shows one message box.
    Alerts().priceWarn.clear();
    c.OnLeftButton();
    EXPECT_EQ(UserSettings().TjWarnSwitch, 0);
    ASSERT_EQ(boxes.size(), 1u);
    CWarnGPDlg r(nullptr, 0, false);
    r.OnInitDialog();
    r.show();
    // The radar window does not need that list: the same button turns its switch on and the title
    // says that it is running.
    r.OnLeftButton();
    EXPECT_EQ(UserSettings().WarnSwitch, 1);
    EXPECT_EQ(r.windowTitle(), Shown("市场雷达[运行中]"));
    SavePicture(&r, "warn_list_radar");
}

TEST_F(Warnings, WindowSavesItsSecuritiesOnceAndOpensOnlyTheExportedFile)
{
    RadarSettingsRecord s;
    s.repeatLargeOn = 0;
    // Types 3 and 4 alternate on security 6, which gives five rows for it; security 8 then adds
    // the sixth and newest.
    for (int i = 0; i < 5; ++i)
        RadarList().Record(s, Radar(6, 3 + i % 2, i), 5); // one security five times
    RadarList().Record(s, Radar(8, 11, 9), 5);
    CWarnGPDlg w(nullptr, 0, false);
    w.OnInitDialog();
    ASSERT_EQ(w.list()->topLevelItemCount(), 6);
    blockstest::FakeBlockChooserDialogs blocks;
    blocks.block = [](QWidget*, int* block) {
        *block = -1; // the condition results
        return true;
    };
    w.OnSaveAsBlock();
    const std::vector<int16_t> saved = ReadBlockMembers(1);
    // Each security is saved once, in the order of the rows: 8 is the newest signal, then 6.
    EXPECT_EQ(saved, (std::vector<int16_t>{8, 6}));
    const std::string path = folder.path().string() + "/export.txt";
    std::string opened;
    // Takes the place of the system around the window: the export path is fixed, and OpenDocument
    // notes the path instead of starting a program. The remaining calls do nothing.
    struct Desktop final : WarnWindowDesktop {
        std::string path;
        std::string* opened = nullptr;
        bool ChooseExportFile(QWidget*, std::string* p) override
        {
            *p = path;
            return true;
        }
        void OpenDocument(const std::string& p) override { *opened = p; }
        void RemoteQuery(QWidget*) override {}
        void FlashFrame(int) override {}
        bool OtherProgramActive() override { return false; }
    } desktop;
    desktop.path = path;
    desktop.opened = &opened;
    // The route holds as long as this object lives, and desktop is declared before it, so the
    // window cannot reach a desktop that is already gone.
    plat::ScopedRoute<WarnWindowDesktop> desktopRoute(&desktop);
    // The answer is still IDOK here, so the question after the export is accepted and the file
    // just written is the one that opens.
    w.OnExport();
    EXPECT_EQ(opened, path);
    QFile exported(QString::fromStdString(path));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // At least one line for each of the six rows; a heading line may come on top.
    EXPECT_GE(exported.readAll().count('\n'), 6);
    answer = IDCANCEL; // "open it?" declined: nothing opened
    opened.clear();
    w.OnExport();
    EXPECT_TRUE(opened.empty());
}

TEST_F(Warnings, CheckPageSkipsHiddenConditionsAndStoresSwitches)
{
    AddCondition(1, true, 0, "S1", "first", {5, 10, 0, 20});
    AddCondition(2, false, -1, "S2", "hidden");
    AddCondition(3, false, 0, "S3", "third");
    AddCondition(4, true, 0, "", "no name");
    CSrvWarnCheckPage page;
    page.OnInitDialog();
    // Two of four conditions are listed: the second is hidden by its visibility of -1, the fourth
    // has no short name.
    ASSERT_EQ(page.list()->topLevelItemCount(), 2);
    EXPECT_EQ(page.list()->topLevelItem(0)->text(1), QStringLiteral("5,10"));
    // Page rows and table indexes differ because of the skipped conditions. Row 1 stands for
    // items[2], and a page that used the row number as the index would switch on the hidden
    // items[1] instead.
    page.list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    page.OnOK();
    EXPECT_EQ(ServerWarnings().items[1].enabled, 0);
    EXPECT_EQ(ServerWarnings().items[2].enabled, 1);
    const std::string file = AppGlobals().userFolder + "srvwarn.dat";
    EXPECT_EQ(GetPrivateProfileIntA("WARNFLAG", "3#S3", 9, file.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("WARNFLAG", "1#S1", 9, file.c_str()), 1u);
    // The polling follows the switches.
    EXPECT_EQ(FrameLinks().alerts.size(), 4u);
    EXPECT_TRUE(FrameLinks().alerts[2].active);
    page.resize(360, 240);
    SavePicture(&page, "warn_server_conditions");
    // Read back at the next start: a missing key keeps the server's value.
    ServerWarnings().items[2].enabled = 0;
    ServerWarnings().items[3].enabled = 1;
    LoadServerWarnFlags();
    EXPECT_EQ(ServerWarnings().items[2].enabled, 1);
    EXPECT_EQ(ServerWarnings().items[3].enabled, 1);
}

TEST_F(Warnings, ScopePageKeepsOneEntryPerSecurityAndDropsTheBlanked)
{
    // SetUp does not reset Alerts(), so the starting range and list are set here and cleared again
    // at the end.
    Alerts().range = 1;
    Alerts().custom.clear();
    CWarnInfoPage page;
    // Security 3 is picked twice, so one OnAdd has to drop a repeat within the picks, and the
    // second OnAdd has to drop repeats of what is already listed.
    std::vector<int> picks = {3, 4, 3};
    page.pickSecurities = [&] { return picks; };
    page.OnInitDialog();
    EXPECT_FALSE(page.list()->isEnabled()); // range 1: no list
    page.SetRange(2);
    EXPECT_TRUE(page.list()->isEnabled());
    page.OnAdd();
    page.OnAdd(); // already there: nothing more
    ASSERT_EQ(page.custom.size(), 2u);
    ASSERT_EQ(page.list()->topLevelItemCount(), 2);
    page.list()->topLevelItem(0)->setSelected(true);
    page.OnDelete();
    EXPECT_EQ(page.list()->topLevelItemCount(), 1);
    // Deleting blanks the entry with market 255 and leaves it in its slot. It disappears when OnOK
    // stores the list, which is why one entry for security 4 is left there.
    EXPECT_EQ(page.custom[0].market, 255);
    page.resize(420, 260);
    SavePicture(&page, "warn_radar_scope");
    page.OnOK();
    EXPECT_EQ(Alerts().range, 2);
    ASSERT_EQ(Alerts().custom.size(), 1u);
    EXPECT_EQ(std::string(Alerts().custom[0].code, 6), std::string(Stock(4)->code, 6));
    // Range 0 leaves the list as it was.
    CWarnInfoPage other;
    other.OnInitDialog();
    // The page opened with range 2. Going to range 0 changes which securities are watched but does
    // not discard the stored list.
    other.SetRange(0);
    other.OnOK();
    EXPECT_EQ(Alerts().custom.size(), 1u);
    Alerts().custom.clear();
    Alerts().range = 0;
}

TEST_F(Warnings, PriceLevelDialogChecksInOrder)
{
    // Prices are typed as text and the hints are given as indexes. Two pairs are worth noting:
    // equal prices of 10.00 are refused, since the upper one must be greater, and 0 with 0 is
    // refused or accepted depending on required. An upper price of 0 means none and is not
    // compared with the lower one, so 0 with 9.50 passes.
    struct Case {
        const char* upper;
        const char* lower;
        int upperHint, lowerHint;
        bool required;
        const char* refusal; // null: accepted
    } cases[] = {
        {"10.00", "10.00", 0, 0, false, "上破价不能少于下破价!"},
        {"0", "9.50", 0, 1, false, nullptr},
        {"12", "0", 0, 1, false, "请输入上破价!"},
        {"-1", "0", 0, 0, false, "上破价或下破价必须大于0!"},
        {"0", "0", 0, 0, true, "请输入价位条件(可以仅输入上破价或下破价)!"},
        {"0", "0", 0, 0, false, nullptr},
        {"11", "9", 2, 1, true, nullptr},
    };
    for (const Case& c : cases) {
        CPriceWarnEditDlg dlg;
        dlg.stock = 2;
        dlg.tradeHints = true;
        dlg.priceRequired = c.required;
        dlg.upperHint = c.upperHint;
        dlg.lowerHint = c.lowerHint;
        dlg.OnInitDialog();
        // The prices are typed after OnInitDialog, which fills the edit fields from the dialog's
        // own values and would overwrite earlier text.
        static_cast<QLineEdit*>(dlg.item(CPriceWarnEditDlg::IDC_UPPER))->setText(QString::fromLatin1(c.upper));
        static_cast<QLineEdit*>(dlg.item(CPriceWarnEditDlg::IDC_LOWER))->setText(QString::fromLatin1(c.lower));
        // Boxes are collected for the whole test, so they are cleared to count those of this case
        // alone.
        boxes.clear();
        dlg.OnOK();
        if (c.refusal) {
            ASSERT_EQ(boxes.size(), 1u) << c.upper << " " << c.lower;
            EXPECT_EQ(boxes[0], Shown(c.refusal));
        } else {
            EXPECT_TRUE(boxes.empty()) << c.upper << " " << c.lower;
        }
    }
    // From 10 to 11 is (11 - 10) / 10 = 10 percent. A price as small as 0.00001 counts as none and
    // gives an empty text, not -100.
    EXPECT_EQ(CPriceWarnEditDlg::PercentText(11.0f, 10.0f), "10.00");
    EXPECT_EQ(CPriceWarnEditDlg::PercentText(0.00001f, 10.0f), "");
    EXPECT_FLOAT_EQ(CPriceWarnEditDlg::PriceOfPercent(5, 10.0f, 2), 10.5f);
    // The last argument is the number of decimals: 1.234 * 1.03 = 1.27102, which becomes 1.271.
    EXPECT_FLOAT_EQ(CPriceWarnEditDlg::PriceOfPercent(3, 1.234f, 3), 1.271f);

    // Previous close 0: empty percentages, a percentage spin gives 0.
    CPriceWarnEditDlg zero;
    zero.stock = 3;
    zero.SetPreviousClose(0);
    zero.upper = 12;
    zero.OnInitDialog();
    EXPECT_TRUE(static_cast<QLineEdit*>(zero.item(CPriceWarnEditDlg::IDC_UPPER_PCT))->text().isEmpty());
    // A percentage of a previous close of 0 has no meaning, so the price field drops from 12 to
    // 0.00 when the percentage is spun.
    zero.SpinPercent(true, -1);
    EXPECT_EQ(static_cast<QLineEdit*>(zero.item(CPriceWarnEditDlg::IDC_UPPER))->text(), QStringLiteral("0.00"));
    // The price spin: up raises by 0.01, never below 0.
    CPriceWarnEditDlg spin;
    spin.stock = 3;
    spin.SetPreviousClose(10);
    spin.lower = 0;
    spin.upper = 10;
    spin.OnInitDialog();
    // A delta of -1 means up. The percentage follows the price: (10.01 - 10) / 10 = 0.10 percent.
    spin.SpinPrice(true, -1);
    EXPECT_EQ(static_cast<QLineEdit*>(spin.item(CPriceWarnEditDlg::IDC_UPPER))->text(), QStringLiteral("10.01"));
    EXPECT_EQ(static_cast<QLineEdit*>(spin.item(CPriceWarnEditDlg::IDC_UPPER_PCT))->text(), QStringLiteral("0.10"));
    // The lower price already stands at 0, so a step down leaves it there.
    spin.SpinPrice(false, 1);
    EXPECT_EQ(static_cast<QLineEdit*>(spin.item(CPriceWarnEditDlg::IDC_LOWER))->text(), QStringLiteral("0.00"));
    spin.show();
    SavePicture(&spin, "warn_price_level");
}

TEST_F(Warnings, FormulaWarningTakesTheChosenFormulaAndItsParameters)
{
    CalcInterface engine;
    ASSERT_TRUE(engine.Init(folder.winPath().c_str(), folder.winPath().c_str(), "", ""));
    // The test selects the second formula, index 1, so the engine has to offer at least two.
    ASSERT_GT(engine.GetIndexNum(1), 1);
    FormulaWarnEntry entry = FreeFormulaWarnEntry();
    entry.period = 2;
    CFormulaWarnDlg dlg(nullptr, &entry, &engine);
    dlg.resize(420, 300);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.formulas()->count(), engine.GetIndexNum(1));
    EXPECT_EQ(dlg.formulas()->currentIndex(), 0); // none given: the first
    // The period of 2 set above gives way to 5, because the entry has no formula yet and the
    // dialog starts it with its defaults.
    EXPECT_EQ(entry.period, 5);
    dlg.formulas()->setCurrentIndex(1);
    dlg.OnOK();
    const tag_INDEXINFO* chosen = engine.GetIndexInfo(1, 1);
    ASSERT_NE(chosen, nullptr);
    // The formula's name is read with a bounded length, since it may fill its field without a
    // terminator.
    EXPECT_EQ(std::string(entry.name), std::string(chosen->name, strnlen(chosen->name, sizeof chosen->name)));
    EXPECT_EQ(entry.number, chosen->number);
    // The generated set decides which formula comes second, so the parameter is compared only if
    // there is one.
    if (chosen->paramCount > 0) {
        EXPECT_FLOAT_EQ(entry.params[0], dlg.form()->CurrentValue(0));
    }
    dlg.show();
    SavePicture(&dlg, "warn_formula");
    // Without a formula OK does nothing.
    FormulaWarnEntry none = FreeFormulaWarnEntry();
    CFormulaWarnDlg bare(nullptr, &none, &engine);
    bare.OnInitDialog();
    // An index of -1 is a combo box without a selection. OK then leaves the entry as it was, with
    // number -1.
    bare.formulas()->setCurrentIndex(-1);
    bare.OnOK();
    EXPECT_EQ(none.number, -1);
}

TEST_F(Warnings, PickerKeepsChecksOnEscape)
{
    AddCondition(1, true, 0, "S1", "one");
    AddCondition(2, true, 0, "S2", "two");
    // The dialog works on this array of the caller directly. The entries after the first two are
    // zero.
    int32_t flags[kMaxServerWarnItems] = {1, 1};
    CCondPickDlg dlg(nullptr, flags);
    dlg.OnInitDialog();
    dlg.list()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    // Cancelling does not take back the tick that was removed: flags[1] is 0 afterwards, while the
    // untouched flags[0] stays 1.
    dlg.OnCancel();
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    dlg.CheckAll(false);
    dlg.OnOK();
    EXPECT_EQ(flags[0], 0);
    dlg.CheckAll(true);
    dlg.show();
    SavePicture(&dlg, "warn_condition_picker");
}

TEST_F(Warnings, RemoteQueryPagesUntilAShortPageAndAddsTodayOnce)
{
    AddCondition(1000, true, 0, "A", "Alpha");
    AddCondition(1001, true, 0, "B", "Beta");
    AddEvents({Event(90, 1000, 1), Event(91, 1001, 2)}); // today's, held by the terminal
    // Without a frame there is nothing to route replies, so the test calls OnHqReply itself. The
    // trading date is fixed as well, since it decides whether the range needs the server.
    CRemoteWarnQueryDlg dlg(nullptr, nullptr);
    dlg.tradingDate = [] { return 20261217; };
    dlg.SetRange(QDate(2026, 12, 16), QDate(2026, 12, 17));
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.requestsSent, 1);
    ASSERT_EQ(sender.bodies.size(), 1u);
    const std::string& q = sender.bodies[0];
    ASSERT_GE(q.size(), 16u);
    // The request holds the first date at offset 4 and the event number to continue from at offset
    // 12, which is 0 for the first page.
    EXPECT_EQ(HqGet32(reinterpret_cast<const uint8_t*>(q.data()) + 4), 20261216u);
    EXPECT_EQ(HqGet32(reinterpret_cast<const uint8_t*>(q.data()) + 12), 0u);
    // Builds a reply as the dialog expects it: a count in two bytes, then 27 bytes for each event,
    // so 50 events take 2 + 27 * 50 = 1352 bytes. Only the low byte of the count is set, so n must
    // stay below 256.
    auto page = [&](uint32_t first, int n) {
        std::vector<uint8_t> body(2 + 27 * static_cast<size_t>(n));
        body[0] = static_cast<uint8_t>(n);
        for (int i = 0; i < n; ++i) {
            ServerWarnEvent e = Event(first + static_cast<uint32_t>(i), i % 2 ? 1001 : 1000, i % 10);
            std::memcpy(body.data() + 2 + 27 * i, &e, 27);
        }
        return body;
    };
    // A reply for an older tag is ignored.
    std::vector<uint8_t> b = page(1, 50);
    dlg.OnHqReply(static_cast<uint16_t>(dlg.requestTag - 1), 171, b.data(), static_cast<int>(b.size()));
    EXPECT_TRUE(dlg.result.empty());
    // Exactly 50: one more request, from the largest number.
    dlg.OnHqReply(dlg.requestTag, 171, b.data(), static_cast<int>(b.size()));
    ASSERT_EQ(dlg.requestsSent, 2);
    EXPECT_EQ(HqGet32(reinterpret_cast<const uint8_t*>(sender.bodies[1].data()) + 12), 50u);
    // A server that sends the same page again does not loop, nor doubles rows.
    dlg.OnHqReply(dlg.requestTag, 171, b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(dlg.requestsSent, 2);
    EXPECT_EQ(dlg.result.size(), 52u); // 50 from the server, then today's two
    EXPECT_EQ(dlg.result.back().number, 91u);
    EXPECT_EQ(dlg.list()->topLevelItemCount(), 52);
    // Clearing every flag empties the list without a request.
    dlg.pickConditions = [](int32_t* flags) { std::fill(flags, flags + kMaxServerWarnItems, 0); };
    dlg.OnPickConditions();
    EXPECT_EQ(dlg.list()->topLevelItemCount(), 0);
    EXPECT_EQ(dlg.requestsSent, 2);

    // Today to today: the terminal's own events only.
    CRemoteWarnQueryDlg local(nullptr, nullptr);
    local.tradingDate = [] { return 20261217; };
    // The range begins and ends on the trading date, so the two events in the terminal's store
    // answer it and no request goes out.
    local.SetRange(QDate(2026, 12, 17), QDate(2026, 12, 17));
    local.OnInitDialog();
    EXPECT_EQ(local.requestsSent, 0);
    EXPECT_EQ(local.list()->topLevelItemCount(), 2);
    local.show();
    SavePicture(&local, "warn_remote_query");
}

TEST_F(Warnings, UnitsPageTheNewestAndCountThemselves)
{
    RadarSettingsRecord s;
    s.repeatLargeOn = 0;
    // One signal for each security, in order, so a position in the list is also the security's
    // index. The checks below use that.
    for (int i = 0; i < 30; ++i)
        RadarList().Record(s, Radar(i, 3 + i % 2, i), 5);
    // The counter is global, so the test compares with its value before the unit. The inner block
    // ends the unit's life and shows that its destructor counts it out again.
    const int before = FrameInfo().radarUnits;
    ImageHost host;
    {
        UnitCreateInfo info;
        info.ownerView = &host;
        CRadarUnit unit(info);
        EXPECT_EQ(FrameInfo().radarUnits, before + 1);
        // The size is packed into one value, width in the low word and height in the high word:
        // here 300 by 15.
        unit.ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(300 | 15 << 16));
        unit.Paint();
        EXPECT_FALSE(unit.painted); // under 20 pixels: nothing
        unit.ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(300 | 200 << 16));
        unit.Rebind();
        unit.Paint();
        ASSERT_TRUE(unit.painted);
        // The rows start 49 pixels down and are 19 high, so (200 - 49) / 19 gives 7 whole rows.
        const int rows = (200 - 49) / 19;
        EXPECT_EQ(unit.RowsPerPage(), rows);
        ASSERT_EQ(static_cast<int>(unit.paintedRows.size()), rows);
        // Units run from older to newer, unlike the windows, so the last row is i = 29, with type
        // 3 + 29 % 2 = 4.
        EXPECT_EQ(unit.paintedRows.back(), Name(29) + "|" + "价幅跌破");
        // Up a page (the last row becomes the first visible one less one),
        // then down again.
        unit.ProcessMsg(UM_KEYDOWN, kSideKeyUp, 0);
        // With 7 rows the last visible index goes from 29 to 30 - 7 - 1 = 22.
        EXPECT_EQ(unit.paging.last, 30 - rows - 1);
        unit.ProcessMsg(UM_KEYDOWN, kSideKeyDown, 0);
        EXPECT_EQ(unit.paging.last, 29);
        // A click on a row selects its security.
        EXPECT_EQ(unit.ProcessMsg(UM_GET_STOCK, 0, 0), -1);
        // Message 513 is the left button going down. The point is at y = 49 + 38 + 3 = 90, inside
        // the third row. The first visible security is 30 - 7 = 23, so the click selects 25.
        unit.ProcessMsg(513, 0, static_cast<uint32_t>(30 | (49 + 19 * 2 + 3) << 16));
        EXPECT_EQ(unit.ProcessMsg(UM_GET_STOCK, 0, 0), 30 - rows + 2);
        host.image.save(QDir::tempPath() + QStringLiteral("/h86-radar-unit.png"));
        const char* build = std::getenv("QOR_BUILD_DIR");
        if (build && *build)
            host.image.copy(0, 0, 300, 200).save(QString::fromLocal8Bit(build) + QStringLiteral("/gallery/warn_radar_unit.png"));
    }
    EXPECT_EQ(FrameInfo().radarUnits, before);

    AddCondition(1000, true, 0, "A", "Alpha", {}, 0, 5);
    AddCondition(1001, false, 0, "B", "Beta");
    AddEvents({Event(1, 1000, 1), Event(2, 1001, 2), Event(3, 1000, 3)});
    UnitCreateInfo info;
    info.ownerView = &host;
    CRmWarnUnit server(info);
    EXPECT_EQ(FrameInfo().serverAlertUnits, 1);
    server.ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(300 | 200 << 16));
    // The repaint timer alone brings the rows onto the image; there is no call to Paint here.
    // Event 2 is left out because its condition is off, and event 3 is the lower of the two rows.
    server.ProcessMsg(UM_TIMER, CWarnListUnit::kRepaintTimer, 0);
    ASSERT_EQ(server.paintedRows.size(), 2u);
    EXPECT_EQ(server.paintedRows[1], Name(3) + "|Alpha|日线");
    const char* build = std::getenv("QOR_BUILD_DIR");
    if (build && *build)
        host.image.copy(0, 0, 300, 200).save(QString::fromLocal8Bit(build) + QStringLiteral("/gallery/warn_server_unit.png"));
}

} // namespace
