/*
 * Builds the surroundings a quote panel needs in a test and takes them down again. SetUp writes a
 * generated market to a temporary folder, loads the store from it and freezes the clock; after
 * that a panel can be made and bound. Quotes reach it either through the store, with SetQuote and
 * a recomputation, or over TCP after Connect, when a reply arrives as a window message that
 * PanelHost routes to the unit's slot. Much of the state is global to the process, so SetUp gives
 * it known values and TearDown resets most of it.
 */
#include "tests/terminal/charts/panel/PanelTestSupport.h"

#include "tests/support/QuoteLink.h"
#include "tests/support/TestViewHost.h"

#include "tests/support/SpinLink.h"

#include "terminal/charts/ChartUnits.h"
#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/MarketCache.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "shared/quote/HqFraming.h"

#include "platform/ui/MessageBox.h"

#include <QDir>

#include <cstdlib>
#include <cstring>

namespace hqtest {

namespace {

// Clears the whole field and copies at most size - 1 bytes, so the text is always terminated and
// longer text is cut. The size must be at least 1, since size - 1 would wrap around at 0.
void CopyText(char* out, size_t size, const char* text)
{
    std::memset(out, 0, size);
    std::memcpy(out, text, std::min(size - 1, std::strlen(text)));
}

// Another security like the first whose code begins with like.
void AddIndex(std::vector<StockRecord>& records, std::vector<QuoteSnapshot>& quotes, const char* like,
              const char* code, const char* name)
{
    // If no code begins with the given text, nothing is added and no error is reported.
    for (const StockRecord& r : records)
        if (std::strncmp(r.code, like, std::strlen(like)) == 0) {
            // A full copy, because push_back may move the records and leave r dangling. The return
            // after it is needed for the same reason: the loop could not go on.
            StockRecord copy = r;
            CopyText(copy.code, sizeof copy.code, code);
            CopyText(copy.name, sizeof copy.name, name);
            // The position is the index the copy is about to get: behind 120 records it is 120.
            // The quote list grows in step, so one index serves both.
            copy.position = static_cast<int16_t>(records.size());
            records.push_back(copy);
            quotes.push_back(QuoteSnapshot{});
            return;
        }
}

} // namespace

RecordingWindow::RecordingWindow() = default;

LRESULT RecordingWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    seen.push_back({message, wParam, lParam});
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

// The image is declared before the device context in the class and so exists when the context
// takes its address.
PanelHost::PanelHost(int width, int height)
    : image(width, height, QImage::Format_RGB32), dc(std::make_unique<CDC>(&image))
{
    image.fill(Qt::black);
}

// Connection results and replies are handled here and do not enter the list of seen messages; the
// rest is recorded by the base class.
LRESULT PanelHost::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgHqConnectResult) {
        connectResult = static_cast<int>(wParam);
        connected = true;
        return 0;
    }
    // The wparam is the index of the link, so its range is checked before the array is read. A
    // reply for an empty slot falls through to the recording.
    if (message == kMsgHqReply && wParam <= 1 && links[wParam]) {
        const HqReplyHeader h = ReadHqReplyHeader(links[wParam]->headerArea());
        ++replies;
        lastReplyRouting = h.routing;
        // The high part of the routing is the slot plus one and the low part goes to the unit: 514
        // gives slot 514 / 256 - 1 = 1 and wparam 2. A routing below 256 gives slot -1 and reaches
        // no unit.
        const int slot = h.routing / 256 - 1;
        if (slot >= 0 && slot < 4 && units[slot])
            units[slot]->ProcessMsg(4045, static_cast<uint32_t>(h.routing % 256), 0);
        return 0;
    }
    return RecordingWindow::OnMessage(message, wParam, lParam);
}

marketgen::Options PanelMarketOptions()
{
    // The server's handlers and the files the store loads are both made from these options, so the
    // two sides have to be changed together.
    marketgen::Options o;
    o.szCount = 120;
    o.shCount = 120;
    o.extCount = 12;
    o.seed = 9;
    return o;
}

marketgen::Market PanelMarket()
{
    marketgen::Market m = marketgen::Generate(PanelMarketOptions());
    // The additions copy an existing row of the same kind and change its code, name and position,
    // so they run after the generation. The other fields keep plausible values.
    AddIndex(m.sz, m.szQuotes, "399001", "399002", "深成指Ａ");
    AddIndex(m.sz, m.szQuotes, "399001", "399003", "深成指Ｂ");
    AddIndex(m.sz, m.szQuotes, "399001", "399300", "沪深300");
    AddIndex(m.sh, m.shQuotes, "999999", "999998", "Ａ股指数");
    AddIndex(m.sh, m.shQuotes, "999999", "999997", "Ｂ股指数");
    AddIndex(m.sh, m.shQuotes, "999999", "000300", "沪深300");
    AddIndex(m.sz, m.szQuotes, "15", "159901", "深100ETF");
    AddIndex(m.sh, m.shQuotes, "51", "510050", "50ETF");
    AddIndex(m.sh, m.shQuotes, "51", "510051", "50ETF值");
    struct MarketRow {
        uint8_t id;
        uint8_t category;
        const char* name;
    } markets[] = {{47, 3, "中金所期货"}, {38, 6, "美国股票"}, {48, 1, "银行间债券"},
                   {50, 5, "全球指数"},   {39, 6, "欧洲股票"}};
    for (const MarketRow& row : markets) {
        ExtMarketRecord r{};
        r.category = row.category;
        CopyText(r.name, sizeof r.name, row.name);
        r.marketId = row.id;
        r.priceDecimals = 2;
        m.extMarkets.push_back(r);
    }
    struct CodeRow {
        uint8_t market;
        const char* code;
        const char* name;
    } codes[] = {{47, "IF2612", "沪深主连"}, {38, "AAPL", "苹果"},  {48, "BD0001", "国开债"},
                 {50, "DJI", "道琼斯"},     {39, "SAP", "思爱普"}, {31, "0700", "腾讯控股"},
                 {31, "HK0005", "汇丰控股"}};
    for (const CodeRow& row : codes) {
        ExtCodeRecord e{};
        e.market = row.market;
        e.priceDecimals = 2;
        CopyText(e.code, sizeof e.code, row.code);
        CopyText(e.name, sizeof e.name, row.name);
        e.lotSize = 100;
        e.amountMultiplier = 1;
        e.timeIndex = 0;
        // Each code is added together with an empty quote, which keeps both lists the same length.
        m.ext.push_back(e);
        m.extQuotes.push_back(QuoteSnapshot{});
    }
    return m;
}

QuoteSnapshot BookQuote(float prevClose, float last, int32_t baseVolume)
{
    // For a last price of 10.5 the bids run from 10.49 down to 10.45 and the asks from 10.50 up to
    // 10.54. Bid 1 stays below ask 1, so the book does not look like an auction.
    QuoteSnapshot q{};
    q.prevClose = prevClose;
    q.open = prevClose;
    q.high = last + 0.2f;
    q.low = prevClose - 0.1f;
    q.last = last;
    q.volume = 50000;
    q.curVolume = 20;
    q.amount = 5.0e7f;
    q.count1 = 24000;
    q.count2 = 26000;
    for (int i = 0; i < 5; ++i) {
        q.bidPrice[i] = last - 0.01f * static_cast<float>(i + 1);
        q.askPrice[i] = last + 0.01f * static_cast<float>(i);
        // Bid volumes rise with the level and ask volumes fall, so both sides sum to 15 times the
        // base volume and the book is balanced.
        q.bidVolume[i] = baseVolume * (i + 1);
        q.askVolume[i] = baseVolume * (5 - i);
    }
    return q;
}

PanelFixture::PanelFixture() : market(PanelMarketOptions()) {}

void PanelFixture::SetUp()
{
    RegisterChartUnits(); // as the program's start-up does
    TableState() = StockTableState{};
    // Set after the state is reset and before the extended codes are loaded below.
    TableState().extMarketOn = true;
    AppGlobals().userFolder = folder.winPath();
    AppGlobals().programFolder = folder.winPath();
    // The files have to exist before the store reads them further down.
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), PanelMarket(), PanelMarketOptions()));
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    BaseInfoSources::Provide(&BaseInfoFiles());
    store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(folder.winPath());
    ASSERT_EQ(store->LoadStockTables(1), 1);
    ASSERT_EQ(store->LoadExtMarketCodes(), 1);
    // Set after loading and equal to the day SetClock uses, so data and clock agree on the date.
    TableState().dataDate = 20261216;
    TableState().notCurrent = false;
    ChartSettings() = ChartSwitches{};
    UserSettings() = UserSettingsRecord{};
    qortest::ResetTestHost();
    // The drawing resources are built once and shared by the later tests; TearDown leaves them in
    // place.
    if (!GdiResources().IsBuilt())
        GdiResources().Build();
    host = std::make_unique<PanelHost>(240, 640);
    frame = std::make_unique<RecordingWindow>();
    qortest::TestHost().mainWindow = frame->GetSafeHwnd();
    SetClock(10, 30);
}

void PanelFixture::TearDown()
{
    // Network parts stop first, while the host window and the store still exist. The objects go
    // afterwards, the link before the host it reports to.
    qortest::DisconnectQuoteLink(link.get());
    server.Stop();
    SetHqProtocol(nullptr);
    qortest::ResetTestHost();
    UserSettings() = UserSettingsRecord{};
    SetFixedLocalTime(nullptr);
    plat::SetMessageBoxHook(nullptr);
    link.reset();
    host.reset();
    frame.reset();
    store.reset();
    TableState() = StockTableState{};
    AppGlobals().userFolder.clear();
    AppGlobals().programFolder.clear();
}

void PanelFixture::Connect()
{
    TheProxySettings() = ProxySettings{};
    // The handler is installed before the server starts, so the first request is already recorded
    // and answered.
    server.market = [this](const std::string& q, std::string* reply) {
        requests.push_back(q);
        return market.Answer(q, reply);
    };
    // Port 0 lets the system choose a free port, which server.port() then reports to the link.
    ASSERT_TRUE(server.Start(0));
    ASSERT_TRUE(qortest::ConnectQuoteLink(*host, host->links[0], server.port(), link, sender, proto));
}

bool PanelFixture::Spin(const std::function<bool()>& until) { return qortest::SpinLink(until, link.get()); }

void PanelFixture::SetClock(int hh, int mm, int ss)
{
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 16;
    // December 16, 2026 is a Wednesday, which SYSTEMTIME counts as 3. The weekday is not derived,
    // so it must be changed along with the date.
    t.wDayOfWeek = 3;
    t.wHour = static_cast<WORD>(hh);
    t.wMinute = static_cast<WORD>(mm);
    t.wSecond = static_cast<WORD>(ss);
    SetFixedLocalTime(&t);
    // The server keeps its own time of day in seconds, and 10:30 gives 37800. Setting both clocks
    // here keeps them in step.
    market.secondsOfDay = hh * 3600 + mm * 60 + ss;
}

int16_t PanelFixture::Number(const char* code, int marketByte) const
{
    return store->GetNumberByCodeInMarket(code, marketByte);
}

StockRecord* PanelFixture::Stock(const char* code, int marketByte) const { return store->FindStock(code, marketByte); }

StockRecord* PanelFixture::Ext(int marketByte, const char* code) const { return store->FindExtStock(marketByte, code); }

int16_t PanelFixture::ExtNumber(int marketByte, const char* code) const
{
    const StockRecord* r = Ext(marketByte, code);
    return r ? store->GetNumberOf(r) : -1;
}

std::unique_ptr<CHqUnit> PanelFixture::MakePanel(int type, int width, int height, int left)
{
    UnitCreateInfo info;
    info.ownerView = host.get();
    info.ownerValue = 0x10000;
    info.slot = 1;
    info.type = type;
    // The static_cast relies on MakeHqUnit making a CHqUnit for the type passed in.
    auto unit = std::unique_ptr<CHqUnit>(static_cast<CHqUnit*>(MakeHqUnit(info)));
    // Message 5 carries the width in the low half and the height in the high half, 200 | 600 << 16
    // by default, and the left edge in the wparam.
    unit->ProcessMsg(5, static_cast<uint32_t>(left), static_cast<uint32_t>(width | height << 16));
    // The host does not own the panel, and a later panel takes over the same slot. A panel must
    // therefore live until the replies it asked for have arrived.
    host->units[1] = unit.get();
    return unit;
}

void PanelFixture::Bind(CHqUnit& unit, int16_t number)
{
    // The number has to be set before the reset, which computes for the bound security. The cast
    // keeps a negative number from filling the upper half of the parameter.
    unit.ProcessMsg(5084, static_cast<uint16_t>(number), 0);
    unit.ProcessMsg(5086, 1, 0);
}

void PanelFixture::SetQuote(StockRecord* stock, const QuoteSnapshot& q)
{
    // A failed ASSERT leaves only this function, and the calling test goes on.
    ASSERT_TRUE(stock);
    store->SetQuote(stock->market, stock->position, q);
}

void PanelFixture::SetExtQuote(StockRecord* stock, const QuoteSnapshot& q, const ExtQuoteSupplement& extra)
{
    ASSERT_TRUE(stock);
    store->SetExtQuote(stock, &q, &extra);
}

QImage PanelFixture::Picture(CHqUnit& unit)
{
    // The size comes from the client rectangle, so the panel must have been given its size, as
    // MakePanel does.
    QImage image(unit.clientRect.right, unit.clientRect.bottom, QImage::Format_RGB32);
    image.fill(Qt::black);
    CDC dc(&image);
    unit.PaintTo(&dc);
    return image;
}

bool PanelFixture::SaveImage(const QImage& image, const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    // An unset or an empty variable both lead to the temporary folder. The result is false if the
    // folder cannot be made or the file cannot be written.
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    if (!root.mkpath(QStringLiteral("gallery")))
        return false;
    return image.save(root.filePath(QStringLiteral("gallery/") + QString::fromLatin1(name) + QStringLiteral(".png")),
                      "PNG");
}

} // namespace hqtest
