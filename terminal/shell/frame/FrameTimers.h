#pragma once
// The main frame's clock: what each tick of timers 1, 3 and 5 does, the
// index keys of message 4046 and the own-stock list. The decisions are plain
// functions over the counters; CMainFrame::OnTimer applies them.

#include "terminal/link/HqProtocol.h"

#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct UserSettingsRecord;

constexpr int kTickCounterModulo = 30000;
constexpr int kMaxMyStocks = 6000;
constexpr int kMaxQuoteKeys = 80;

// Timer 1: advances the status tick counter and says what to send.
enum class StatusTick { IndexKind0, IndexKind1, Heartbeat };
StatusTick NextStatusTick(int* counter, bool quiet);

// Timer 3: true when the minute of the day went back (a new day, or the
// clock was set back); the minute is stored either way.
bool DayChanged(int* lastMinute, int minuteNow);

// Timer 5, one offline link: state 2 asks for a new attempt (6160), state 1
// (still connecting a period later) fails the attempt.
enum class LinkTimerStep { Nothing, PostLinkLost, FailAttempt };
LinkTimerStep NextLinkTimerStep(int* state);

// Message 4046: the keys for kind 0 (the configured indexes) and kind 1 (the
// six fixed indexes, less the configured ones); nothing for other kinds.
std::vector<HqSecurityKey> IndexRequestKeys(int kind, const std::array<HqSecurityKey, 4>& configured);
// The status bar's four index entries as request keys: user.ini's
// StatusGP1..4_SetCode and _Code, as the bar paints them. An empty code
// gives an empty key.
std::array<HqSecurityKey, 4> StatusIndexKeys(const UserSettingsRecord& settings);

// One line of the own-stock file: "#market#code" or a market digit and the
// code. False for an empty or unreadable line.
bool ParseMyStockLine(const std::string& line, int* market, std::string* code);

// The own-stock list: the first 15 characters of each known line, at most
// 6,000. known(code, market) tells whether the security table holds it.
std::vector<std::string> ReadMyStocks(const std::string& text,
                                      const std::function<bool(const std::string&, int)>& known);
// The key of an own-stock entry, its market as a number.
bool MyStockKey(const std::string& entry, HqSecurityKey* key);

// Timer 7: from the cursor, up to 80 listed securities that the table
// holds. At the end of the list the cursor goes back to 0 and the round
// count grows; else it stays at the next unsent entry.
std::vector<int16_t> NextAlertBatch(const int16_t* list, int count, int* cursor, int* rounds,
                                    const std::function<bool(int16_t)>& exists);
// Timer 7's next period: faster for long lists.
int AlertTimerPeriod(int listCount);

// Timer 27: what the auto-hiding tool bar does for a cursor position, all in
// the frame's client coordinates: 1 show, -1 hide, 0 nothing.
int AutoHideStep(const QRect& dock, const QRect& frame, const QPoint& cursor, bool shown);

// The information markers' batch: up to 80 securities from pos whose marker
// count is 0 or less; pos and step move on as the frame's batches do.
std::vector<int16_t> NextMineBatch(int* pos, int* step, int total, const std::function<int(int16_t)>& markers);

struct FrameClockState {
    int statusTicks = 0;
    int myStockTicks = 0;
    int lastMinute = -1;
    std::vector<std::string> myStocks;
    int myStocksBefore = 0;
    int alertCursor = 0;
    int alertRounds = 0; // m_nAlertRound
    int mineBatchPos = 0;
    int mineBatchStep = 80;
};
FrameClockState& FrameClock();
