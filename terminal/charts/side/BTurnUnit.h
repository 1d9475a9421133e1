#pragma once
// The broker-seat unit, type 20: the broker seats queued on the buying side
// of a Hong Kong security of the extended markets, in up to four columns,
// naming the broker under the mouse. Only while the extended-market host
// says it offers seats ("quenlid"). The seat painter is shared with the
// seller side, which differs only in the side it asks for. GUI thread only.

#include "terminal/view/units/Unit.h"
#include "terminal/market/QuoteSnapshot.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxBrokerSeats = 100;
constexpr int kBrokerSeatSize = 38;

struct BrokerSeat {
    std::string seat; // a broker number, or a spread marker (' ', '+', '-' first)
    std::string name; // GBK, may be empty
    bool IsMarker() const { return !seat.empty() && (seat[0] == ' ' || seat[0] == '+' || seat[0] == '-'); }
};
// One 38-byte entry; texts without their terminator are cut at their field.
BrokerSeat ReadBrokerSeat(const uint8_t* entry38);

// The seat columns of a unit of the given size: entry i's cell, -1 for a
// point on no entry.
struct BrokerSeatLayout {
    int width = 188; // the quote column width
    int height = 0;
    int RowsPerColumn() const { return height > 28 ? (height - 28) / 18 : 0; }
    int ColumnLeft(int column) const { return 3 + column * (width - 6) / 4; }
    int HitTest(int x, int y, int count) const;
};
// Draws the seats (the painter of both sides).
void DrawBrokerSeats(CDC* dc, const BrokerSeatLayout& layout, const std::vector<BrokerSeat>& seats, int selected);

class CBTurnUnit : public CUnit {
public:
    explicit CBTurnUnit(const UnitCreateInfo* info);
    ~CBTurnUnit() override;
protected:
    bool Bound() override;
    bool OnPaint(bool reload) override;
    bool OnRefreshed(int16_t number) override;
    int OnReply(int sub) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    // The unit works only for a Hong Kong security while the extended host
    // is the one its side names.
    bool Offered() const;
    void Reload(bool sendRequest);
    void TakeReply(const uint8_t* body, int length);
    void PaintUnit();

    std::vector<BrokerSeat> seats;
    int selected = -1;
    int loaded = 0;
    int requests = 0;
    QuoteSnapshot quote{};

protected:
    CBTurnUnit(const UnitCreateInfo* info, int side, const char* hostText);
    int m_side = 0; // 0 buyers, 1 sellers
    const char* m_hostText; // the extended login's host text this side works with

private:
    BrokerSeatLayout Layout() const;
};
