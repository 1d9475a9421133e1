#pragma once
// The trade-detail unit, type 3: the bound security's trades of today or
// of a past day, one row per tick. It loads the newest page, pages back to
// older ticks, follows new trades from quote refreshes, can be cut at or
// positioned to a minute by the minute chart, and writes the day's ticks to
// a text file. The listing mechanics live in CListingCore. GUI thread only.

#include "terminal/charts/ticks/TickListUnit.h"
#include "terminal/view/units/Unit.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/link/HqCodec.h"

#include <functional>
#include <string>

constexpr int kTickRequestMost = 180;  // ticks per request
constexpr int kTickReplyRoom = 380;    // room a reply is decoded into
constexpr int kTickExportOpenLimit = 540; // 09:00: what the screens' exports ask for
constexpr int kTickRowHeight = 18;

// Request sub-numbers.
enum TickSub : int { TICK_SUB_FIRST = 0, TICK_SUB_OLDER = 1, TICK_SUB_PAST_OLDER = 2 };

// One of the securities whose trades move the status bar's index panes.
// No table of special securities exists; the four entries are the status
// bar's four index entries (user settings StatusGP1..4).
bool IsBuiltinBlockStock(const StockRecord* stock);

// The first page of today's exchange ticks: 180 in the big style, else 20;
// 15 on a screen under 650 pixels in a fixed chart screen, 40 over 800.
int TickFirstPageSize(int style, int screenHeight, bool fixedScreen);
// The height of the screen the terminal shows on (a test may set it; 0:
// the primary screen's).
int& TickScreenHeightOverride();
int TickScreenHeight();

// A tick is shown and kept when its time and price are positive and its
// volume is not negative.
inline bool IsValidTick(const TickRecord& t)
{
    return static_cast<int16_t>(t.time) > 0 && t.price > 0 && t.volume >= 0;
}

// The open-interest change of a futures tick: volume - 2 x (closing share x
// volume / 1000), in 64 bits (a large volume times the share overflows 32).
int64_t FuturesPositionChange(int32_t volume, int closingShare);
// The futures trade nature text (GBK) for a change and a direction.
const char* FuturesNatureText(int64_t change, int32_t volume, int direction);

class CTickUnit : public CListUnit<TickRecord> {
public:
    explicit CTickUnit(const UnitCreateInfo* info);
    ~CTickUnit() override;

    void Reload(int fromReply, int sendRequest) override;
    // Writes the day's ticks once they reach back to timeLimit (or the list
    // is exhausted or no older page can come). The path is in Windows form.
    void ExportToText(const char* path, int timeLimit);
    void ContinueExport();
    // 1 when the file was written.
    int WriteExportFile();
    // The export's bytes, as WriteExportFile puts them on disk.
    std::string ExportText() const;

    // Painting: the whole unit through its bitmap; the list alone onto a DC.
    void PaintUnit() override;
    void Paint(CDC* dc);

    bool IsFutures() const;
    bool IsFundReference() const { return kind.exMinuteRequest != 0; }

    // ---- state ----
    int lastCumVolume = 0;
    int lastCumCount = 0;
    float lastPrice = 0;
    QuoteSnapshot quote{};
    int exportArmed = 0;
    char exportPath[260] = {};
    int exportLimit = 0;
    // What the last export attempt reported (GBK; empty after a success).
    std::string exportError;

protected:
    void TakeListReply(int sub) override;
    int RequestOlder() override;
    void LiveAppend(uint32_t number) override;

private:
    int SendFirstPage();
    int DecodeReply(int sub, TickRecord* out, int room);
    bool CountColumnShown() const;
    void DrawRow(CDC* dc, const TickRecord& t, int x, int y, int W, bool narrow, bool countColumn);
    void PaintNarrow(CDC* dc);
    void PaintWide(CDC* dc);
};

CUnit* MakeTickUnit(const UnitCreateInfo& info);

// A fixed chart screen's part in the lists, by its unit table. The minute
// chart's cross-hair time (message 5087, kind 1: locate in the list under
// the quote panel, slot 2; kind 2: cut the lists of slots 1 and 2 at it):
// 1 when the kind is one of these. The data export (command 33233): the
// screen's trade-detail unit writes the day back to 09:00 to the path the
// dialog gives; false when the screen has none.
constexpr UINT kMsgListTime = 5087;
constexpr UINT kCmdDataExport = 33233;
int RelayListTime(const UnitTable& table, int kind, uint32_t minute);
bool ExportScreenTicks(const UnitTable& table, HWND owner);

// The body of the last reply on a quote link (0 main, 1 extended); false
// when the link is not there.
bool TickReplyBody(int link, const uint8_t** body, int* length);

// A unit's answer to its request on the main (sub 0) or extended (sub 1)
// link: the body taken where the link has one, then the unit painted.
template <class Unit>
int TakeLinkReply(Unit& unit, int sub)
{
    const uint8_t* body = nullptr;
    int length = 0;
    if (TickReplyBody(sub == 1 ? 1 : 0, &body, &length))
        unit.TakeReply(sub, body, length);
    unit.PaintUnit();
    return 1;
}
