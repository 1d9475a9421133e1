/*
 * Drives the frame's periodic work: status quotes and heartbeats, day change and reconnect,
 * own-stock quotes, alert polling, tool bar hiding and marker requests. Plain functions decide
 * from counters and positions passed to them, and the CMainFrame handlers gather the inputs, call
 * them and send or apply the result. Counters, cursors and the own-stock list live in the one
 * FrameClockState behind FrameClock(), so they carry over from tick to tick. Quote batches go out
 * through SendFrameQuotes, which holds a request to kMaxQuoteKeys. Link states come from
 * FrameLinks(), shared between the clock and link handlers.
 */
#include "terminal/shell/frame/FrameTimers.h"

#include "terminal/market/UserSettingsRecord.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Six ticks make a cycle: from 0 the counter gives 1 (kind 1), 2 (heartbeat), then 3, 4, 5 and 6
// (kind 0). The modulo 30000 is a multiple of 6, so the cycle is unbroken at the wrap. A quiet
// tick still advances the counter but turns into a heartbeat.
StatusTick NextStatusTick(int* counter, bool quiet)
{
    *counter = (*counter + 1) % kTickCounterModulo;
    const int r = *counter % 6;
    if (r == 2 || quiet)
        return StatusTick::Heartbeat;
    if (r == 1)
        return StatusTick::IndexKind1;
    return StatusTick::IndexKind0;
}

bool DayChanged(int* lastMinute, int minuteNow)
{
    // The initial -1 never counts as a change, so the first call only stores the minute. 1439
    // followed by 0 gives true; the same minute twice gives false.
    const bool back = *lastMinute >= 0 && minuteNow < *lastMinute;
    *lastMinute = minuteNow;
    return back;
}

LinkTimerStep NextLinkTimerStep(int* state)
{
    if (*state == 2)
        return LinkTimerStep::PostLinkLost;
    // A link found connecting on one tick is failed, and on the next tick state 2 asks for a new
    // attempt. State 2 is left as it is here, so the request repeats each period until other code
    // changes the state.
    if (*state == 1) {
        *state = 2;
        return LinkTimerStep::FailAttempt;
    }
    return LinkTimerStep::Nothing;
}

namespace {

HqSecurityKey IndexKey(int market, const char* code)
{
    HqSecurityKey k;
    k.market = static_cast<uint8_t>(market);
    // At most six characters are copied and no terminator is added, which is why SameKey compares
    // with a limit of 6.
    const size_t n = std::min<size_t>(std::strlen(code), 6);
    std::memcpy(k.code, code, n);
    return k;
}

bool SameKey(const HqSecurityKey& a, const HqSecurityKey& b)
{
    return a.market == b.market && std::strncmp(a.code, b.code, 6) == 0;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    // The cast matters: isspace is undefined for negative char values, which bytes of non-ASCII
    // text can give. Trimming also removes the carriage return of a CRLF line.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

} // namespace

std::vector<HqSecurityKey> IndexRequestKeys(int kind, const std::array<HqSecurityKey, 4>& configured)
{
    std::vector<HqSecurityKey> keys;
    if (kind == 0) {
        // Unused entries have an empty code and are skipped, so the result may hold fewer than
        // four keys or none.
        for (const HqSecurityKey& k : configured)
            if (k.code[0])
                keys.push_back(k);
    } else if (kind == 1) {
        const HqSecurityKey fixed[] = {IndexKey(0, "399001"), IndexKey(0, "399002"), IndexKey(0, "399003"),
                                       IndexKey(1, "999999"), IndexKey(1, "999998"), IndexKey(1, "999997")};
        // Indexes that kind 0 already asks for are left out. With four configured entries at most
        // four of the six distinct keys drop out, so at least two remain.
        for (const HqSecurityKey& k : fixed)
            if (std::none_of(configured.begin(), configured.end(), [&](const HqSecurityKey& c) { return SameKey(c, k); }))
                keys.push_back(k);
    }
    return keys;
}

std::array<HqSecurityKey, 4> StatusIndexKeys(const UserSettingsRecord& settings)
{
    std::array<HqSecurityKey, 4> keys{};
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = IndexKey(settings.StatusGP_SetCode[i] & 0xFF, settings.StatusGP_Code[i].c_str());
    return keys;
}

// "#1#600000" and "1600000" both give market 1 and code 600000. The outputs may already be written
// when the result is false, as for "#1#", so callers must use them only on true.
bool ParseMyStockLine(const std::string& raw, int* market, std::string* code)
{
    const std::string line = Trim(raw);
    if (line.empty())
        return false;
    if (line[0] == '#') {
        const size_t second = line.find('#', 1);
        // The market between the two marks must have one to three digits; "##600000" has none and
        // is refused.
        if (second == std::string::npos || second == 1 || second - 1 > 3)
            return false;
        int m = 0;
        for (size_t i = 1; i < second; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(line[i])))
                return false;
            m = m * 10 + (line[i] - '0');
        }
        *market = m;
        *code = line.substr(second + 1, 6);
        return !code->empty();
    }
    if (!std::isdigit(static_cast<unsigned char>(line[0])) || line.size() < 2)
        return false;
    *market = line[0] - '0';
    *code = line.substr(1, 6);
    return true;
}

std::vector<std::string> ReadMyStocks(const std::string& text,
                                      const std::function<bool(const std::string&, int)>& known)
{
    std::vector<std::string> out;
    size_t at = 0;
    // The limit counts kept lines, so unreadable or unknown ones use up no room. The order of the
    // file is kept and duplicates stay.
    while (at < text.size() && static_cast<int>(out.size()) < kMaxMyStocks) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(at, end - at));
        // For a last line without a newline this lands past the end of the text, which ends the
        // loop.
        at = end + 1;
        int market = 0;
        std::string code;
        if (!ParseMyStockLine(line, &market, &code) || !known(code, market))
            continue;
        // The longest key part, "#999#" and six characters, takes 11, so cutting at 15 never
        // damages what MyStockKey parses later.
        out.push_back(line.substr(0, 15));
    }
    return out;
}

bool MyStockKey(const std::string& entry, HqSecurityKey* key)
{
    int market = 0;
    std::string code;
    if (!ParseMyStockLine(entry, &market, &code))
        return false;
    *key = IndexKey(market, code.c_str());
    return true;
}

FrameClockState& FrameClock()
{
    // Built on the first call and shared by every handler; a change made in one is seen by the
    // others.
    static FrameClockState state;
    return state;
}

// The frame's handlers.

#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/HqLink.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTime>
#include <QTimer>

namespace {

constexpr UINT kTimerAlertsId = 7;

bool Quiet() { return Shell().connect.littleFluxVersion && !IsNearTradingSession(5); }

} // namespace

void CMainFrame::SendFrameQuotes(const std::vector<HqSecurityKey>& keys, int16_t routing, uint8_t mode)
{
    CHqProtocol* proto = HqProtocol();
    if (!proto || keys.empty())
        return;
    // Keys past the first 80 are dropped, not sent in a second request, so callers with longer
    // lists must batch them themselves.
    proto->ReqMultiQuote(FrameRequest(routing, mode), keys.data(),
                         std::min<int>(static_cast<int>(keys.size()), kMaxQuoteKeys));
}

void CMainFrame::OnIndexQuoteRequest(int kind)
{
    // The entries are read where the bar paints them from, so a change in
    // the options sheet is asked for at the next tick.
    SendFrameQuotes(IndexRequestKeys(kind, StatusIndexKeys(UserSettings())), 42, kRequestModeUser);
}

void CMainFrame::OnStatusTimer()
{
    if (!Shell().online)
        return;
    // During a download nothing is sent and the tick counter stands still; only the panes are
    // repainted.
    if (Shell().downloadInProgress) {
        if (m_wndStatusBar)
            m_wndStatusBar->RefreshPanes();
        return;
    }
    const bool quiet = Quiet();
    switch (NextStatusTick(&FrameClock().statusTicks, quiet)) {
    case StatusTick::IndexKind1: OnIndexQuoteRequest(1); break;
    case StatusTick::IndexKind0: OnIndexQuoteRequest(0); break;
    case StatusTick::Heartbeat:
        if (CHqProtocol* proto = HqProtocol()) {
            proto->ReqHeartbeat(FrameRequest(40, kRequestModeAuto));
        }
        break;
    }
    // Quiet ticks request no index quotes, so the panes are refreshed from here.
    if (quiet && m_wndStatusBar)
        m_wndStatusBar->RefreshPanes();
}

void CMainFrame::OnClockTimer(int minuteOfDay)
{
    // DayChanged must stay first in the condition: it stores the minute even while offline, so a
    // midnight passed offline is not mistaken for a new day after a later login.
    if (!DayChanged(&FrameClock().lastMinute, minuteOfDay) || !Shell().online)
        return;
    if (Shell().links[0])
        Shell().links[0]->Disconnect();
    // A link that was not up reports nothing: the frame goes offline itself.
    if (Shell().online)
        OnHqDisconnected();
    // With both states idle the link timer starts no attempt of its own while ReconnectNow's delay
    // runs.
    FrameLinks().state[0] = FrameLinks().state[1] = 0;
    ReconnectNow();
}

void CMainFrame::OnLinkTimer()
{
    FrameLinkState& s = FrameLinks();
    CHqProtocol* proto = HqProtocol();
    if (TheHqLinkShell().extendedOnline && proto) {
        proto->ReqDsHeader(FrameRequest(40, kRequestModeAuto));
    }
    // Link 0 goes first and a tick takes at most one step: link 1 is looked at only when link 0 is
    // online or idle.
    for (int link = 0; link < 2; ++link) {
        const bool online = link == 0 ? Shell().online : TheHqLinkShell().extendedOnline;
        if (online)
            continue;
        switch (NextLinkTimerStep(&s.state[link])) {
        case LinkTimerStep::PostLinkLost: PostMessage(GetSafeHwnd(), kMsgHqLinkState, 0, link); return;
        case LinkTimerStep::FailAttempt:
            if (Shell().links[link])
                Shell().links[link]->Disconnect();
            return;
        case LinkTimerStep::Nothing: break;
        }
    }
}

void CMainFrame::OnMyStockTimer()
{
    if (Shell().downloadInProgress || Quiet())
        return;
    FrameClockState& c = FrameClock();
    c.myStockTicks = (c.myStockTicks + 1) % kTickCounterModulo;
    // The list is reloaded on every third counted tick, before the ticker and online checks, so it
    // stays current while offline or with the ticker hidden.
    if (c.myStockTicks % 3 == 0)
        LoadMyStocks();
    if (!tickerShown || !tickerShown() || !Shell().online || c.myStocks.empty())
        return;
    // The market goes as a number, as in every other quote request.
    std::vector<HqSecurityKey> keys;
    for (const std::string& entry : c.myStocks) {
        HqSecurityKey k;
        if (static_cast<int>(keys.size()) < kMaxQuoteKeys && MyStockKey(entry, &k))
            keys.push_back(k);
    }
    SendFrameQuotes(keys, 43, kRequestModeAuto);
}

void CMainFrame::LoadMyStocks()
{
    FrameClockState& c = FrameClock();
    const std::string winPath = AppGlobals().userFolder + "blocknew\\ZXG.blk";
    const QString path = QString::fromLocal8Bit(plat::ToNativePath(winPath).c_str());
    // WriteOnly truncates, so the file is opened this way only when it does not exist.
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly); // created empty, never truncated when present
    }
    std::string text;
    plat::ReadWholeFile(winPath, text, size_t(4) << 20);
    CStockDataStore* store = StockStore();
    c.myStocksBefore = static_cast<int>(c.myStocks.size());
    // Without a security table no line counts as known and the list becomes empty.
    c.myStocks = ReadMyStocks(text, [store](const std::string& code, int market) {
        return store && store->GetNumberByCodeInMarket(code.c_str(), market) >= 0;
    });
    if (static_cast<int>(c.myStocks.size()) != c.myStocksBefore && tickerShown && tickerShown() && tickerRefresh)
        tickerRefresh();
}

// Does nothing while online, when another frame is the main one, or while the frame is inactive.
// Otherwise it waits, then posts the connect command with autoReconnect already set.
void CMainFrame::ReconnectNow()
{
    if (Shell().online || Shell().mainFrame != this || !Shell().frameActive)
        return;
    // The status, own-stock and alert timers hold back while this flag is set, so it is cleared
    // before reconnecting.
    Shell().downloadInProgress = false;
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // Spread the reconnects of many terminals over two seconds, without
    // blocking the GUI thread.
    const int delay = (QRandomGenerator::global()->bounded(4) + 1) * 500;
    QPointer<CMainFrame> self(this);
    QTimer::singleShot(delay, this, [self] {
        if (!self)
            return;
        self->autoReconnect = true;
        PostMessage(self->GetSafeHwnd(), WM_COMMAND, kCmdConnectQuotes, 0);
    });
}

std::vector<int16_t> NextAlertBatch(const int16_t* list, int count, int* cursor, int* rounds,
                                    const std::function<bool(int16_t)>& exists)
{
    std::vector<int16_t> out;
    if (!list || count <= 0)
        return out;
    // The list may have become shorter since the last call, so the cursor is brought back into
    // range; one at the end gives an empty batch and completes the round.
    int at = std::clamp(*cursor, 0, count);
    while (at < count && static_cast<int>(out.size()) < kMaxQuoteKeys) {
        if (exists(list[at]))
            out.push_back(list[at]);
        ++at;
    }
    // With 200 valid entries the cursor goes 0, 80, 160 and back to 0, the third batch holding 40.
    // With exactly 160 the second batch already ends the round, so no empty batch follows.
    if (at >= count) {
        *cursor = 0;
        ++*rounds;
    } else {
        *cursor = at;
    }
    return out;
}

// 160 entries are two full batches, so from there on the shorter period offsets the larger number
// of batches in a round.
int AlertTimerPeriod(int listCount) { return listCount >= 160 ? 5000 : 10000; }

int AutoHideStep(const QRect& dock, const QRect& frame, const QPoint& cursor, bool shown)
{
    if (!frame.contains(cursor))
        return 0;
    const bool wide = dock.width() > dock.height();
    // For a strip 30 high at the top, bottom() is 29: a hidden bar shows at y up to 13 and a shown
    // one hides from y 30. Between them the bar keeps its state, so small cursor movements do not
    // make it flicker.
    const bool top = wide && dock.top() < 10;
    const bool left = !wide && dock.left() < 10;
    const bool right = !wide && dock.right() > frame.right() - 10;
    if (!shown) {
        if ((top && cursor.y() <= dock.bottom() - 16) || (left && cursor.x() <= dock.right() + 6) ||
            (right && cursor.x() >= dock.left() - 6))
            return 1;
        return 0;
    }
    if ((top && cursor.y() > dock.bottom()) || (left && cursor.x() > dock.right() + 4) ||
        (right && cursor.x() < dock.left() - 4))
        return -1;
    return 0;
}

std::vector<int16_t> NextMineBatch(int* pos, int* step, int total, const std::function<int(int16_t)>& markers)
{
    std::vector<int16_t> out;
    if (total <= 0)
        return out;
    *pos = std::clamp(*pos, 0, total);
    // The window is 80 positions wide, not 80 results: marked securities inside it shorten the
    // batch, possibly to nothing, while the position still moves on.
    const int end = std::min(total, *pos + kMaxQuoteKeys);
    for (int i = *pos; i < end; ++i)
        if (markers(static_cast<int16_t>(i)) <= 0)
            out.push_back(static_cast<int16_t>(i));
    // The first pass moves by the initial 80, later ones by 20, so their windows overlap. With a
    // total of 200 the starts are 0, 80, 160, then 0, 20, 40 up to 120, where the window reaches
    // the end and the position returns to 0.
    if (end >= total) {
        *pos = 0;
        *step = 20;
    } else {
        *pos += std::max(1, *step);
    }
    return out;
}

// Timers 7 and 27 and the information markers' batches.

#include "outside/vistome/Vistome.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/shell/frame/FrameMessages.h"

#include <QCursor>

void CMainFrame::OnAlertTimer()
{
    const UserSettingsRecord& us = UserSettings();
    const bool active = us.WarnSwitch || FrameInfo().radarUnits > 0 || us.TjWarnSwitch;
    if (!active || !Shell().online || Shell().downloadInProgress || Quiet())
        return;
    FrameClockState& c = FrameClock();
    // The list is rebuilt on each working tick until one full round is done, then kept.
    if (c.alertRounds < 1)
        BuildAlertStockList();
    const AlertStockList& list = AlertList();
    CStockDataStore* store = StockStore();
    // Outside trading time the first two rounds still go out, so the listed securities get quotes
    // at least once after the start.
    if (store && (IsNearTradingTime() || c.alertRounds < 2) && list.count > 0) {
        const std::vector<int16_t> numbers =
            NextAlertBatch(list.numbers, std::min(list.count, static_cast<int>(std::size(list.numbers))),
                           &c.alertCursor, &c.alertRounds,
                           [store](int16_t n) { return store->GetStock(n) != nullptr; });
        std::vector<HqSecurityKey> keys;
        for (int16_t n : numbers) {
            // Not null here: NextAlertBatch returned only numbers for which GetStock found a
            // record.
            const StockRecord* r = store->GetStock(n);
            HqSecurityKey k;
            k.market = GetStockMarket(r);
            std::memcpy(k.code, r->code, 6);
            keys.push_back(k);
        }
        SendFrameQuotes(keys, 43, kRequestModeAuto);
    }
    // The timer is set again because the period follows the list's length, which a rebuild may
    // have changed.
    KillTimer(kTimerAlertsId);
    SetTimer(kTimerAlertsId, static_cast<UINT>(AlertTimerPeriod(list.count)));
}

void CMainFrame::OnAutoHideTimer()
{
    if (!UserSettings().AutoHideBar || !m_wndToolBar || !m_toolDock || !m_client)
        return;
    // In the client area's coordinates: the dock's strip across its top, as
    // high as the bar, and the frame's window rectangle.
    const QRect dock(0, 0, m_client->width(), m_wndToolBar->sizeHint().height());
    const QRect window(m_client->mapFrom(this, QPoint(0, 0)), size());
    QPoint at;
    FrameDesktop* desktop = FrameDesktop::Get();
    if (!desktop || !desktop->AutoHideCursor(&at))
        at = mapFromGlobal(QCursor::pos());
    const QPoint cursor = m_client->mapFrom(this, at);
    switch (AutoHideStep(dock, window, cursor, m_wndToolBar->isVisible())) {
    case 1:
        m_wndToolBar->show();
        m_wndToolBar->raise();
        break;
    case -1: m_wndToolBar->hide(); break;
    default: break;
    }
}

void CMainFrame::AskMineInfoBatch()
{
    if (!INFO_IsConnect())
        return;
    CStockDataStore* store = StockStore();
    if (!store)
        return;
    FrameClockState& c = FrameClock();
    // The lambda below indexes the markers by security number, so the total must not exceed
    // kInfoMarkerCount.
    const int total = std::min(store->GetStockCount(10), kInfoMarkerCount);
    const std::vector<int16_t> numbers = NextMineBatch(&c.mineBatchPos, &c.mineBatchStep, total, [](int16_t n) {
        return FrameInfo().markers[static_cast<size_t>(n)];
    });
    if (!numbers.empty())
        INFO_AskHqMineInfo(numbers.data(), static_cast<int>(numbers.size()));
}
