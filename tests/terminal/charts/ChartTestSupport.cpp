/*
 * Swaps the constructors of chart unit types for ones that make recording units, and builds the
 * market data and process-wide settings that a chart test runs on. A recording unit logs a message
 * first and then hands it to the placeholder base, whose result it returns. SetUp has to run
 * before a test picks the types to record, because it installs plain placeholders over them. The
 * picked types are remembered in a process-wide list, which TearDown uses to put their
 * constructors back to null.
 */
#include "tests/terminal/charts/ChartTestSupport.h"

#include "terminal/charts/ChartUnits.h"
#include "terminal/market/HistoryFile.h"
#include "tests/support/TestViewHost.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqProtocol.h"
#include "tests/terminal/view/TestNavigator.h"

#include <algorithm>
#include <cstring>

namespace charttest {

namespace {

// Outlives the single fixture, so TearDown must empty it. A type listed twice does no harm, as its
// constructor is just set to null twice.
std::vector<int>& RecordedTypes()
{
    static std::vector<int> types;
    return types;
}

// A unit constructor receives nothing but the creation info, so the type is baked in as a template
// argument, giving one function per type.
template <int Type> CUnit* MakeRecording(const UnitCreateInfo& info) { return new RecordingUnit(info, Type); }

UnitConstructor RecordingConstructor(int type)
{
    switch (type) {
    case UT_ZST: return &MakeRecording<UT_ZST>;
    case UT_FXT: return &MakeRecording<UT_FXT>;
    case UT_HQ: return &MakeRecording<UT_HQ>;
    case UT_TICK: return &MakeRecording<UT_TICK>;
    case UT_KLIST: return &MakeRecording<UT_KLIST>;
    default: return nullptr;
    }
}

} // namespace

// The rights mode is read at the moment of logging, so callers must record before they do anything
// that can change it.
void RecordingUnit::Record(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    log.push_back({message, wParam, lParam, ChartGlobals().rightsMode});
}

void RecordingUnit::OnPlaced()
{
    // Position and size are packed as two 16-bit halves: left 10 and top 20 give 10 + 20 * 65536 =
    // 1310730. Left and width must lie within 0 to 65535, or their upper bits would run into the
    // other half.
    const auto left = static_cast<uint32_t>(rect.left), top = static_cast<uint32_t>(rect.top);
    const auto width = static_cast<uint32_t>(rect.right - rect.left);
    const auto height = static_cast<uint32_t>(rect.bottom - rect.top);
    Record(UM_PLACE, left | (top << 16), width | (height << 16));
    CPlaceholderUnit::OnPlaced();
}

bool RecordingUnit::OnPaint(bool reload)
{
    Record(UM_PAINT, reload ? 1 : 0, 0);
    return CPlaceholderUnit::OnPaint(reload);
}

int RecordingUnit::OnReset(uint32_t word)
{
    Record(UM_RESET, word, 0);
    return CPlaceholderUnit::OnReset(word);
}

bool RecordingUnit::OnRefreshed(int16_t number)
{
    // Going through 16 bits keeps a negative number from being sign-extended: -1 is logged as
    // 65535, and a count must ask for that value.
    Record(UM_REFRESHED, static_cast<uint16_t>(number), 0);
    return CPlaceholderUnit::OnRefreshed(number);
}

int RecordingUnit::OnReply(int sub)
{
    Record(UM_REPLY, static_cast<uint32_t>(sub), 0);
    return CPlaceholderUnit::OnReply(sub);
}

int RecordingUnit::OnKeyRepeat(uint32_t key, uint32_t repeat)
{
    Record(UM_KEYDOWN, key, repeat);
    return CPlaceholderUnit::OnKeyRepeat(key, repeat);
}

int RecordingUnit::OnTimer(uint32_t id)
{
    Record(UM_TIMER, id, 0);
    return CPlaceholderUnit::OnTimer(id);
}

int RecordingUnit::OnCommand(uint32_t id, uint32_t lParam)
{
    Record(UM_COMMAND, id, lParam);
    return CPlaceholderUnit::OnCommand(id, lParam);
}

// The entry is made before the mode moves to 99, so it holds the mode the unit was called with. A
// unit called later logs 99 unless the caller has put the mode back in between.
int RecordingUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    Record(message, wParam, lParam);
    // A K-line unit moves the process-wide mode while it adjusts.
    if (message == UM_RIGHTS)
        ChartGlobals().rightsMode = 99;
    return CPlaceholderUnit::OnOther(message, wParam, lParam);
}

template <int Type> CUnit* MakeOwnRefreshRecording(const UnitCreateInfo& info)
{
    auto* unit = new RecordingUnit(info, Type);
    // The recording unit's constructor turns this on, so it can only be cleared once the unit
    // exists.
    unit->takesEveryRefresh = 0;
    return unit;
}

// A type outside the four cases gets a null constructor, yet is still remembered for TearDown.
void RecordTypesOwnRefreshOnly(std::initializer_list<int> types)
{
    for (int t : types) {
        UnitConstructor make = nullptr;
        switch (t) {
        case UT_ZST: make = &MakeOwnRefreshRecording<UT_ZST>; break;
        case UT_FXT: make = &MakeOwnRefreshRecording<UT_FXT>; break;
        case UT_HQ: make = &MakeOwnRefreshRecording<UT_HQ>; break;
        case UT_TICK: make = &MakeOwnRefreshRecording<UT_TICK>; break;
        default: break;
        }
        SetUnitConstructor(t, make);
        RecordedTypes().push_back(t);
    }
}

void RecordTypes(std::initializer_list<int> types)
{
    for (int t : types) {
        SetUnitConstructor(t, RecordingConstructor(t));
        RecordedTypes().push_back(t);
    }
}

// The order matters: the real units are registered first so that the placeholders below replace
// them, and the market files are written before the store loads them. A failed assertion leaves
// early, but the test framework still calls TearDown.
void ChartFixture::SetUp()
{
    RegisterChartUnits(); // as the program's start-up does
    TableState() = StockTableState{};
    TableState().extMarketOn = true;
    HistoryConfig() = HistorySettings();
    AppGlobals().userFolder = folder.winPath();
    AppGlobals().programFolder = folder.winPath();
    testnav::Kept().chart = SecurityRef{};
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), MarketOptions()));
    // Answers OK at once, so no box waits for a user, and keeps the text for the test. The hook
    // holds this fixture's address, so TearDown has to remove it.
    plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    BaseInfoSources::Provide(&BaseInfoFiles());
    store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(folder.winPath());
    ASSERT_EQ(store->LoadStockTables(1), 1);
    ASSERT_EQ(store->LoadExtMarketCodes(), 1);
    TableState().dataDate = 20261216;
    ChartSettings() = ChartSwitches{};
    UserSettings() = UserSettingsRecord{};
    ChartGlobals() = ChartGlobalValues{};
    qortest::ResetTestHost();
    // The resources are built once and stay for the following tests.
    if (!GdiResources().IsBuilt())
        GdiResources().Build();
    // The screens' own checks read the minute chart's slot as a placeholder.
    SetUnitConstructor(UT_ZST, [](const UnitCreateInfo& info) -> CUnit* { return new CPlaceholderUnit(info, UT_ZST); });
    // And the K-line unit's, which would otherwise ask for its own bars.
    SetUnitConstructor(UT_FXT, [](const UnitCreateInfo& info) -> CUnit* { return new CPlaceholderUnit(info, UT_FXT); });
    // And the quote panels', the trade and bid/ask lists' and the side
    // units', which ask for their own quotes and pages.
    for (int type : {UT_TICK, UT_MMP, UT_HQ10, UT_TICK2, UT_QUEUE, UT_HQ, UT_LOWHQ, UT_FJB, UT_FSB, UT_CDP, UT_CB,
                     UT_BIGVOL, UT_BTURN, UT_STURN, UT_KLIST, UT_SCANCEL, UT_TCANCEL, UT_WTRANK, UT_HYCJ})
        SetUnitConstructor(type, [](const UnitCreateInfo& info) -> CUnit* {
            // One captureless function serves the whole list, so the type comes from the creation
            // info.
            return new CPlaceholderUnit(info, static_cast<int>(info.type));
        });
}

void ChartFixture::TearDown()
{
    for (int t : RecordedTypes())
        SetUnitConstructor(t, nullptr);
    RecordedTypes().clear();
    SetUnitConstructor(UT_ZST, nullptr);
    SetUnitConstructor(UT_FXT, nullptr);
    for (int type : {UT_TICK, UT_MMP, UT_HQ10, UT_TICK2, UT_QUEUE, UT_HQ, UT_LOWHQ, UT_FJB, UT_FSB, UT_CDP, UT_CB,
                     UT_BIGVOL, UT_BTURN, UT_STURN, UT_KLIST, UT_SCANCEL, UT_TCANCEL, UT_WTRANK, UT_HYCJ})
        SetUnitConstructor(type, nullptr);
    qortest::ResetTestHost();
    ChartSettings() = ChartSwitches{};
    UserSettings() = UserSettingsRecord{};
    plat::SetMessageBoxHook(nullptr);
    // SetUp installs no protocol; this drops one that a test may have set.
    SetHqProtocol(nullptr);
    store.reset();
    TableState() = StockTableState{};
    AppGlobals().userFolder.clear();
    AppGlobals().programFolder.clear();
}

// Hands the size straight to the view's handler, width in the low word and height in the high one.
void ChartFixture::Resize(CComBaseView& view, int width, int height)
{
    view.OnMessage(WM_SIZE, 0, MAKELPARAM(width, height));
}

// The size is given before the initial update, so the first screen is laid out for it. Returns
// null if creation fails.
std::unique_ptr<CComView> ChartFixture::MakeView(int width, int height)
{
    auto view = std::make_unique<CComView>();
    if (!view->OnCreate())
        return nullptr;
    Resize(*view, width, height);
    view->OnInitialUpdate();
    return view;
}

void TakeDsHostText(const char* host)
{
    std::vector<uint8_t> reply(200, 0);
    reply[0] = 1;
    // At most 16 bytes go in from offset 183, so they end at 198 and the zero in byte 199 still
    // closes the text.
    std::memcpy(reply.data() + 183, host, std::min<size_t>(std::strlen(host), 16));
    CHqProtocol proto;
    char reason[64];
    proto.GetDsLoginReply(reply.data(), static_cast<int>(reply.size()), reason, sizeof reason);
    if (!*host)
        SetDsClockOffset(0);
}

// Falls back to the temporary folder when the build variable is unset or empty. An existing
// gallery folder counts as success; an empty picture or a failed write gives false.
bool SaveShot(QWidget* widget, const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    if (!root.mkpath(QStringLiteral("gallery")))
        return false;
    const QImage image = widget->grab().toImage();
    return !image.isNull() &&
           image.save(root.filePath(QStringLiteral("gallery/") + QString::fromLatin1(name) + QStringLiteral(".png")),
                      "PNG");
}

} // namespace charttest
