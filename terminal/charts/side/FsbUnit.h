#pragma once
// The per-minute trades, type 5: time, price, change, percent change,
// average and volume of every minute of the day (or of the screen's history
// day). Big style 500 and compact style 501. Replay freezes the list at a
// minute. GUI thread only.

#include "terminal/charts/side/SidePaging.h"
#include "terminal/view/units/Unit.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/link/HqCodec.h"

#include <cstdint>
#include <vector>

constexpr int kFsbMaxPoints = 1500;

class CFsbUnit : public CUnit {
public:
    explicit CFsbUnit(const UnitCreateInfo* info);
    ~CFsbUnit() override;
protected:
    bool OnPaint(bool reload) override;
    int OnKey(uint32_t key) override;
    int OnTimer(uint32_t id) override;
    bool OnRefreshed(int16_t number) override;
    int OnReply(int sub) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    void Reload(bool sendRequest);
    void TakeReply(int sub, const uint8_t* body, int length);
    // Fills the newest minute from the quote (live and loaded only).
    void UpdateCurrentMinute();
    void PaintUnit();
    // Minutes traded so far (live), the whole day (history).
    int MinutesNow() const;
    // The stamp a point is shown with (hours x 60 + minutes).
    int ShownStamp(int point) const;
    // Points shown: all, or up to the replay limit while frozen.
    int ShownCount() const;

    std::vector<MinutePoint> points;
    int count = 0;
    int loaded = 0;
    int frozen = 0;
    int replayLimit = -1; // the minute of the last point shown in replay, -1 none
    int notToday = 0;
    QuoteSnapshot quote{};
    uint8_t extra[140] = {};
    uint32_t lastVolume = 0;
    SidePaging paging;
    int requests = 0;

private:
    // Stamps, an empty previous close, empty points, index volumes.
    void RepairPoints(bool fromServer);
    void Replay(int minute);
    void ScrollTo(int minute);
    int RowsPerPage() const;
    void Draw(CDC* dc);
    void DrawRow(CDC* dc, int i, int m, int y, bool big);
    int QuoteWidth() const;
};
