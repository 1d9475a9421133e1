/*
 * Runs a chart unit against a test quote server, so that tests can follow requests, replies and
 * painting. SetUp resets the shared globals, writes a generated market to a temporary folder and
 * loads it; Connect starts the server and joins the link to it. A request reaches Answer, which
 * logs it and may shape the reply; the reply comes back as a message that HostWindow passes to the
 * unit in its slot. LoadedUnit waits for replies, so Connect goes first. The request log is shared
 * with the server's callbacks under one mutex.
 */
#include "tests/support/SpinLink.h"

#include "tests/support/QuoteLink.h"
#include "tests/support/TestViewHost.h"
#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/charts/ChartUnits.h"
#include "terminal/charts/minute/ZstStatDlg.h"

#include "tests/peers/quote_server/MarketWire.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "shared/quote/HqFraming.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace zsttest {

namespace {

// The constructor and SetUp both use these, so the server's market and the files the store loads
// come from the same counts and seed.
marketgen::Options MinuteMarketOptions()
{
    marketgen::Options o;
    o.szCount = 100;
    o.shCount = 100;
    o.extCount = 20;
    o.seed = 5;
    return o;
}

// Low byte first: bytes 34 12 give 0x1234. A read past the end gives 0.
uint16_t Le16(const std::string& s, size_t at)
{
    return at + 2 <= s.size() ? static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8) : 0;
}

} // namespace

QString ShownText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

int32_t SeenRequest::date() const
{
    int32_t d = 0;
    if (body.size() >= 6)
        std::memcpy(&d, body.data() + 2, 4);
    return d;
}

// Relies on image being declared before dc: members are built in that order and destroyed in
// reverse, so the DC never outlives its image.
HostWindow::HostWindow(int width, int height)
    : image(width, height, QImage::Format_RGB32), dc(std::make_unique<CDC>(&image))
{
    image.fill(Qt::black);
}

LRESULT HostWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgHqConnectResult) {
        connectResult = static_cast<int>(wParam);
        connected = true;
        return 0;
    }
    if (message != 0 && message == AppGlobals().msgSendMine) {
        if (units[0])
            units[0]->ProcessMsg(message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        return 0;
    }
    if (message == kMsgHqReply && wParam <= 1 && links[wParam]) {
        const HqReplyHeader h = ReadHqReplyHeader(links[wParam]->headerArea());
        // Counted before dispatch, so a reply that no window or unit takes still satisfies
        // WaitReplies.
        ++replies;
        // Window 15 is the interval statistics window while it holds the
        // number, as the frame routes it.
        if (GetRequestOwner(h.tag) == 15) {
            auto* frame = dynamic_cast<unitfakes::FakeUnitFrame*>(UnitFrame::Get());
            if (QuoteReplyTarget* stats = frame ? frame->Held(15) : nullptr)
                stats->OnQuoteReply(static_cast<int>(wParam), h, links[wParam]->bodyArea(),
                                    std::min<int>(h.bodyLength, kHqMaxReplyBody));
            return 0;
        }
        // The high part of routing is the slot plus one, the rest goes to the unit: 258 gives slot
        // 0 and value 2. A routing under 256 gives a negative slot and is dropped.
        const int slot = h.routing / 256 - 1;
        if (slot >= 0 && slot < 4 && units[slot])
            units[slot]->ProcessMsg(4045, static_cast<uint32_t>(h.routing % 256), 0);
        return 0;
    }
    // Logged before onMessage runs, so a message the test handles itself still appears in sent.
    if (message != WM_TIMER && message != WM_PAINT)
        sent.push_back(SentMessage{message, wParam, lParam});
    if (onMessage)
        if (LRESULT r = 0; onMessage(message, wParam, lParam, &r))
            return r;
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

std::vector<SentMessage> HostWindow::Sent(UINT message) const
{
    std::vector<SentMessage> out;
    for (const SentMessage& m : sent)
        if (m.message == message)
            out.push_back(m);
    return out;
}

MinuteFixture::MinuteFixture() : market(MinuteMarketOptions()) {}

void MinuteFixture::SetUp()
{
    RegisterChartUnits(); // as the program's start-up does
    TableState() = StockTableState{};
    TableState().extMarketOn = true;
    HistoryConfig() = HistorySettings();
    AppGlobals().userFolder = folder.winPath();
    AppGlobals().programFolder = folder.winPath();
    // The files must exist before the store loads them. A failed assertion here skips the test
    // body, but TearDown still runs, with store and host null.
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), MinuteMarketOptions()));
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    BaseInfoSources::Provide(&BaseInfoFiles());
    store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(folder.winPath());
    ASSERT_EQ(store->LoadStockTables(1), 1);
    ASSERT_EQ(store->LoadExtMarketCodes(), 1);
    TableState().dataDate = 20261216;
    TableState().notCurrent = false;
    ChartSettings() = ChartSwitches{};
    UserSettings() = UserSettingsRecord{};
    ChartGlobals() = ChartGlobalValues{};
    qortest::ResetTestHost();
    ZstOverlays() = ZstOverlaySettings{};
    ClearZstMineCache();
    VistomeSession() = VistomeSessionRecord{};
    VistomeMines() = VistomeMineRecord{};
    if (!GdiResources().IsBuilt())
        GdiResources().Build();
    host = std::make_unique<HostWindow>(800, 480);
    // Must follow both the reset of the session record and the creation of the host.
    VistomeSession().window = host->GetSafeHwnd();
    SetClock(10, 0);
}

void MinuteFixture::TearDown()
{
    // The link is null if the test never called Connect. Link and server stop first, while the
    // host and the members the callbacks use still exist.
    qortest::DisconnectQuoteLink(link.get());
    server.Stop();
    SetHqProtocol(nullptr);
    qortest::ResetTestHost();
    UserSettings() = UserSettingsRecord{};
    ChartGlobals() = ChartGlobalValues{};
    ZstOverlays() = ZstOverlaySettings{};
    VistomeSession() = VistomeSessionRecord{};
    VistomeMines() = VistomeMineRecord{};
    SetFixedLocalTime(nullptr);
    plat::SetMessageBoxHook(nullptr);
    link.reset();
    host.reset();
    store.reset();
    TableState() = StockTableState{};
    AppGlobals().userFolder.clear();
    AppGlobals().programFolder.clear();
}

bool MinuteFixture::Answer(const std::string& q, std::string* reply)
{
    const uint16_t function = Le16(q, 0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back({function, 0, q});
    }
    // A 4020 request has the date in bytes 2-5, the market in 6 and the code in 7-12. Others are
    // read with a 2-byte market at 2 and the code at 4-9.
    const int marketByte = function == 4020 ? uint8_t(q.size() > 6 ? q[6] : 0) : Le16(q, 2);
    const std::string code = function == 4020 ? q.substr(7, 6) : q.substr(4, 6);
    const StockRecord* s = market.Find(marketByte, code);
    if (function == 1309 && s && (!trendVolumes.empty() || zeroVolumes)) {
        // Whole minutes since 9:30, held to 1-240. SetClock(10, 0) sets 36060 seconds, so (36060 -
        // 34200) / 60 = 31.
        const int minutes = std::clamp((market.secondsOfDay - 9 * 3600 - 1800) / 60, 1, 240);
        const double scale = wire::Scale(s->priceDecimals);
        wire::Writer w;
        w.U16(static_cast<unsigned>(minutes)).U16(0);
        int64_t price = 0, average = 0;
        for (int i = 0; i < minutes; ++i) {
            const int64_t p = std::llround((s->storedClose + 0.01 * (i % 9)) * scale);
            const int64_t a = std::llround((s->storedClose + 0.005 * (i % 5)) * scale * 100);
            // zeroVolumes wins over trendVolumes. Minutes beyond the list get 100 + i: with three
            // entries, minute 3 gets 103.
            const int64_t v = zeroVolumes ? 0
                              : static_cast<size_t>(i) < trendVolumes.size() ? trendVolumes[static_cast<size_t>(i)]
                                                                              : 100 + i;
            // Prices go out as differences from the minute before; the first average is relative
            // to its price times 100, later ones to the previous average. With a close of 10.00
            // and a scale of 100, minute 0 writes 1000 and 0, minute 1 writes 1 and 50.
            w.Var(p - price).Var(i == 0 ? a - p * 100 : a - average).Var(v);
            price = p;
            average = a;
        }
        *reply = w.bytes;
        return true;
    }
    if (!market.Answer(q, reply))
        return false;
    if (function == 4020 && s && reply->size() >= 6) {
        // The head value of a past day: its previous close.
        const float close = s->storedClose;
        std::memcpy(reply->data() + 2, &close, 4);
    }
    return true;
}

void MinuteFixture::Connect()
{
    TheProxySettings() = ProxySettings{};
    server.market = [this](const std::string& q, std::string* reply) { return Answer(q, reply); };
    server.log = [this](const std::string& line) {
        // "req <hex>": the 10-byte header, then the body.
        const std::string bytes = quotesrv::FromHex(line.substr(4));
        std::lock_guard<std::mutex> lock(m_mutex);
        // Answer stores a request with routing 0; this fills in the oldest such entry with the
        // same body. Stopping after one match lets identical requests each get their own routing.
        for (SeenRequest& r : m_seen)
            if (r.routing == 0 && r.body == bytes.substr(10)) {
                r.routing = static_cast<int16_t>(Le16(bytes, 3));
                break;
            }
    };
    ASSERT_TRUE(server.Start(0));
    ASSERT_TRUE(qortest::ConnectQuoteLink(*host, host->links[0], server.port(), link, sender, proto));
}

bool MinuteFixture::Spin(const std::function<bool()>& until) { return qortest::SpinLink(until, link.get()); }

void MinuteFixture::Settle()
{
    QElapsedTimer t;
    t.start();
    // The condition looks only at the clock, so the wait is not cut short when nothing is pending.
    Spin([&] { return t.elapsed() > 300; });
}

void MinuteFixture::SetClock(int hh, int mm, int ss)
{
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 16;
    // SYSTEMTIME counts from Sunday as 0, so 3 is Wednesday; it must agree with the date above.
    t.wDayOfWeek = 3;
    t.wHour = static_cast<WORD>(hh);
    t.wMinute = static_cast<WORD>(mm);
    t.wSecond = static_cast<WORD>(ss);
    SetFixedLocalTime(&t);
    // The server's trend runs one minute behind the open: at 10:00:30 the
    // terminal expects 31 points and the server has 31 whole minutes.
    market.secondsOfDay = hh * 3600 + mm * 60 + 60;
}

int16_t MinuteFixture::Number(const char* code, int marketByte) const
{
    return store->GetNumberByCodeInMarket(code, marketByte);
}

StockRecord* MinuteFixture::Stock(const char* code, int marketByte) const
{
    return store->FindStock(code, marketByte);
}

// Walks the table in order and returns fewer than count when it runs out.
std::vector<StockRecord*> MinuteFixture::Shares(int count, const char* besides) const
{
    std::vector<StockRecord*> out;
    for (int i = 0; i < store->Count(0) && static_cast<int>(out.size()) < count; ++i) {
        StockRecord* r = store->GetStock(static_cast<int16_t>(i));
        if (r && std::strncmp(r->code, besides, 6) != 0 && std::strncmp(r->code, "00", 2) == 0 && !IsIndexStock(r))
            out.push_back(r);
    }
    return out;
}

// The caller owns the unit. The host keeps a plain pointer in slot 0, which a second call
// replaces.
std::unique_ptr<CZstUnit> MinuteFixture::MakeUnit(int style, int width, int height)
{
    UnitCreateInfo info;
    info.ownerView = host.get();
    info.ownerValue = 0x10000;
    info.slot = 0;
    info.type = 0;
    info.style = style;
    auto unit = std::make_unique<CZstUnit>(&info);
    // Width fills the low 16 bits, height the high 16: 800 by 480 gives 31458080.
    unit->ProcessMsg(5, 0, static_cast<uint32_t>(width | height << 16));
    host->units[0] = unit.get();
    return unit;
}

std::unique_ptr<CZstUnit> MinuteFixture::LoadedUnit(const char* code, int style, int replies)
{
    auto unit = MakeUnit(style);
    unit->ProcessMsg(5084, static_cast<uint32_t>(Number(code, 0)), 0);
    // Today's block of an earlier case would spare the request.
    std::vector<uint8_t> zero(6240, 0);
    WriteMinuteDataCache(unit->stock, zero.data());
    // Reset before the request goes out, so the wait counts this load alone. Later waits count on
    // from its total unless the test resets it.
    host->replies = 0;
    unit->ProcessMsg(5086, 0, 0);
    // EXPECT, since gtest's ASSERT macros need a void function; the unit is returned even if the
    // replies fall short.
    EXPECT_TRUE(WaitReplies(replies));
    Settle();
    unit->ProcessMsg(15, 0, 0);
    host->sent.clear();
    return unit;
}

std::vector<SeenRequest> MinuteFixture::Requests()
{
    // The copy is made under the lock, so the caller can walk it while requests still arrive.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

void MinuteFixture::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.clear();
}

bool MinuteFixture::SaveImage(const QImage& image, const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    // An empty QOR_BUILD_DIR counts as unset, and the temporary folder is used.
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    if (!root.mkpath(QStringLiteral("gallery")))
        return false;
    return image.save(root.filePath(QStringLiteral("gallery/") + QString::fromLatin1(name) + QStringLiteral(".png")),
                      "PNG");
}

} // namespace zsttest
