// The Level-2 slots and the seller seat panel: what they ask (nothing the
// terminal cannot get), how a double click chooses their lists, their
// dividing lines, and the seats under the one host that offers them.

#include "tests/terminal/charts/side/SideTestSupport.h"

#include "terminal/charts/side/L2SlotUnits.h"
#include "terminal/charts/side/STurnUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include <cstring>

namespace {

using sidetest::ExtLoginFixture;

QRgb SlotRgb(COLORREF c) { return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)) & 0xFFFFFF; }

// Pixels of a region in neither the background nor the axis colour.
int SlotLit(const QImage& image, int x0, int y0, int x1, int y1)
{
    const QRgb background = SlotRgb(SchemeColour(kSlotBackground)), axis = SlotRgb(SchemeColour(kSlotAxes));
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, image.height()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            if (p != background && p != axis)
                ++n;
        }
    return n;
}

int SlotAxisRun(const QImage& image, int y, int x0, int x1)
{
    const QRgb axis = SlotRgb(SchemeColour(kSlotAxes));
    int n = 0;
    for (int x = x0; x < std::min(x1, image.width()); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == axis)
            ++n;
    return n;
}

class SideSlots : public ExtLoginFixture {
protected:
    // A slot unit made by the fixed screens' factory, over the host.
    std::unique_ptr<CL2SlotUnit> Slot(int type, int16_t number, int width, int height)
    {
        UnitCreateInfo info;
        info.ownerView = host.get();
        info.ownerValue = 0x20101;
        info.type = type;
        std::unique_ptr<CL2SlotUnit> u(dynamic_cast<CL2SlotUnit*>(ConstructUnit(type, info)));
        if (!u)
            return u;
        u->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(width | height << 16));
        u->ProcessMsg(UM_BIND, static_cast<uint32_t>(static_cast<uint16_t>(number)), 0);
        host->units[0] = u.get();
        return u;
    }
    void DoubleClick(CUnit& u, int y) { u.ProcessMsg(UM_MOUSEFIRST + 3, 0, static_cast<uint32_t>(20 | y << 16)); }
    QImage Painted(CUnit& u)
    {
        host->image.fill(Qt::black);
        u.ProcessMsg(UM_PAINT, 0, 0);
        return Shot(u);
    }
};

struct SlotCase {
    int type;
    const char* name;
    int split;      // the dividing line of a 300-pixel unit
    int zoomUpperY; // a double click here shows the upper list alone
    int zoomLowerY; // and here the lower one
    bool lowerHeader;
};

const SlotCase kSlotCases[] = {
    {UT_SCANCEL, "scancel", 150, 149, 150, true},
    {UT_TCANCEL, "tcancel", 150, 10, 290, true},
    {UT_WTRANK, "wtrank", 150, 100, 200, true},
    // The industries take at most 189 pixels; a click above the lowest
    // 104 pixels zooms to them.
    {UT_HYCJ, "hycj", 189, 195, 196, false},
};

TEST_F(SideSlots, LevelTwoSlotsSendNothingWithoutLevelTwo)
{
    Connect();
    const int16_t n = Number(Share()->code, 0);
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE(c.name);
        auto u = Slot(c.type, n, 188, 300);
        ASSERT_NE(u, nullptr);
        const int before = host->preambles;
        u->ProcessMsg(UM_RESET, 0, 0);
        u->ProcessMsg(UM_TIMER, 4371, 0);
        u->ProcessMsg(UM_TIMER, 4370, 0); // another timer asks nothing
        u->ProcessMsg(UM_RESET, 1, 0);    // nor a reset that does not send
        EXPECT_EQ(u->requests, 2);
        EXPECT_EQ(host->preambles - before, 2);
        EXPECT_EQ(u->dataReady, 0);
    }
    Settle();
    for (uint16_t f : {1370, 1371, 1372, 1373})
        EXPECT_TRUE(Seen(f).empty()) << f;
    EXPECT_TRUE(Requests().empty());
}

TEST_F(SideSlots, DoubleClicksChooseTheListsAndTheLinesFollow)
{
    const int16_t n = Number(Share()->code, 0);
    const int w = 188, h = 300;
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE(c.name);
        auto u = Slot(c.type, n, w, h);
        ASSERT_NE(u, nullptr);
        // Both lists: the dividing line across, the upper header's dotted
        // line a dot every two pixels.
        QImage shot = Painted(*u);
        SaveImage(shot, (std::string("side_l2_") + c.name + "_both").c_str());
        EXPECT_EQ(SlotAxisRun(shot, c.split, 0, w), w);
        EXPECT_EQ(SlotAxisRun(shot, 18, 0, w), w / 2);
        EXPECT_EQ((shot.pixel(0, 18) & 0xFFFFFF), SlotRgb(SchemeColour(kSlotAxes)));
        EXPECT_NE((shot.pixel(1, 18) & 0xFFFFFF), SlotRgb(SchemeColour(kSlotAxes)));
        EXPECT_GT(SlotLit(shot, 1, 2, w - 1, 17), 0);
        EXPECT_EQ(SlotAxisRun(shot, c.split + 18, 1, w), c.lowerHeader ? w / 2 - 1 + (w % 2) : 0);
        EXPECT_EQ(SlotLit(shot, 1, c.split + 2, w - 1, c.split + 17) > 0, c.lowerHeader);

        DoubleClick(*u, c.zoomUpperY);
        EXPECT_EQ(u->mode, 1);
        shot = Painted(*u);
        SaveImage(shot, (std::string("side_l2_") + c.name + "_upper").c_str());
        EXPECT_EQ(SlotAxisRun(shot, c.split, 1, w), 0);
        EXPECT_GT(SlotLit(shot, 1, 2, w - 1, 17), 0);
        DoubleClick(*u, c.zoomUpperY);
        EXPECT_EQ(u->mode, 0);

        DoubleClick(*u, c.zoomLowerY);
        EXPECT_EQ(u->mode, 2);
        shot = Painted(*u);
        SaveImage(shot, (std::string("side_l2_") + c.name + "_lower").c_str());
        EXPECT_EQ(SlotAxisRun(shot, c.split, 1, w), 0);
        // The buy list's header at the top; the industry's securities have none.
        EXPECT_EQ(SlotLit(shot, 1, 2, w - 1, 17) > 0, c.lowerHeader);
        EXPECT_EQ(SlotAxisRun(shot, 18, 1, w) > 0, c.lowerHeader);
        DoubleClick(*u, c.zoomLowerY);
        EXPECT_EQ(u->mode, 0);
    }
}

TEST_F(SideSlots, SmallSlotsAndIndexesShowOnlyTheirFrames)
{
    const int16_t share = Number(Share()->code, 0);
    int16_t index = -1;
    for (int i = 0; i < store->Count(0) && index < 0; ++i)
        if (IsIndexStock(store->GetStock(static_cast<int16_t>(i))))
            index = static_cast<int16_t>(i);
    ASSERT_GE(index, 0);
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE(c.name);
        // 40 pixels: two lists of 20, below the 34 a header needs (the
        // industries keep all 40); the upper list alone shows its header.
        auto u = Slot(c.type, share, 188, 40);
        QImage shot = Painted(*u);
        EXPECT_EQ(SlotLit(shot, 1, 0, 187, 39) > 0, c.type == UT_HYCJ);
        DoubleClick(*u, 5);
        EXPECT_EQ(u->mode, c.type == UT_HYCJ ? 2 : 1); // 5 < 40 - 104 fails
        if (c.type != UT_HYCJ) {
            EXPECT_GT(SlotLit(Painted(*u), 1, 2, 187, 17), 0);
        }
        // 30 pixels of industries: the frame only.
        auto small = Slot(c.type, share, 188, 30);
        EXPECT_EQ(SlotLit(Painted(*small), 1, 0, 187, 29), 0);
        // An index: the frame only.
        auto i = Slot(c.type, index, 188, 300);
        shot = Painted(*i);
        EXPECT_EQ(SlotLit(shot, 1, 0, 187, 299), 0);
        EXPECT_EQ(SlotAxisRun(shot, c.split, 1, 187), 0);
        EXPECT_EQ(SlotAxisRun(shot, 299, 0, 188), 188); // the bottom line
        // Unbound: the background alone.
        auto none = Slot(c.type, -1, 188, 300);
        EXPECT_EQ(SlotAxisRun(Painted(*none), 299, 0, 188), 0);
    }
}

// ---- seller seats ----

std::string SeatEntry(const std::string& seat, const std::string& name)
{
    std::string e(38, '\0');
    std::memcpy(e.data(), seat.data(), std::min<size_t>(seat.size(), 7));
    std::memcpy(e.data() + 7, name.data(), std::min<size_t>(name.size(), 31));
    return e;
}

TEST_F(SideSlots, SellerSeatsOnlyUnderTheirHostForHongKongSecurities)
{
    StockRecord* hk = store->GetExtStock(0);
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(hk->category, 2);
    const int16_t number = store->GetNumberOf(hk);
    // 120 seats on the server: markers, named, unnamed, names that fill
    // their field.
    market.brokerSeats.clear();
    for (int i = 0; i < 120; ++i) {
        if (i % 10 == 0)
            market.brokerSeats.push_back({i % 20 == 0 ? "+1" : "-2", ""});
        else if (i % 7 == 0)
            market.brokerSeats.push_back({std::to_string(2000 + i), ""});
        else
            market.brokerSeats.push_back(
                {std::to_string(2000 + i), i % 3 ? std::string("乙证券") : std::string(31, 'N')});
    }

    // The buyers' host is not the sellers'.
    LogInExtended("quenlid");
    {
        auto u = Make<CSTurnUnit>(number, 0, 188, 100);
        EXPECT_FALSE(u->Offered());
        const int before = link1.sent;
        u->ProcessMsg(UM_RESET, 0, 0);
        u->ProcessMsg(UM_PAINT, 1, 0);
        EXPECT_EQ(link1.sent, before);
        EXPECT_EQ(SlotLit(Shot(*u), 1, 0, 187, 99), 0);
        EXPECT_EQ(SlotAxisRun(Shot(*u), 99, 0, 188), 188);
    }

    LogInExtended("mdbbmgo");
    auto u = Make<CSTurnUnit>(number, 0, 188, 100);
    ASSERT_TRUE(u->Offered());
    u->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_EQ(u->requests, 1);
    ASSERT_GE(link1.last.size(), 14u);
    EXPECT_EQ(uint16_t(uint8_t(link1.last[0]) | uint8_t(link1.last[1]) << 8), 9218);
    EXPECT_EQ(uint8_t(link1.last[2]), 1);   // sellers
    EXPECT_EQ(uint8_t(link1.last[3]), 100); // at most 100
    const std::string reply = AnswerLink1();
    u->TakeReply(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int>(reply.size()));
    ASSERT_EQ(u->seats.size(), 100u);
    EXPECT_TRUE(u->seats[0].IsMarker());
    EXPECT_EQ(u->seats[7].name, "");
    EXPECT_EQ(u->seats[3].name, std::string(31, 'N')); // read to its field's end, no further

    // A reply that claims 120 entries and carries them: 100 are kept.
    std::string big = reply.substr(0, 11);
    big.push_back(static_cast<char>(120));
    for (int i = 0; i < 120; ++i)
        big += SeatEntry(std::to_string(3000 + i), "丙");
    u->TakeReply(reinterpret_cast<const uint8_t*>(big.data()), static_cast<int>(big.size()));
    ASSERT_EQ(u->seats.size(), 100u);
    EXPECT_EQ(u->seats[99].seat, "3099");
    u->TakeReply(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int>(reply.size()));

    // 100 pixels: four rows a column, sixteen seats visible.
    BrokerSeatLayout layout;
    layout.width = 188;
    layout.height = 100;
    ASSERT_EQ(layout.RowsPerColumn(), 4);
    EXPECT_EQ(layout.HitTest(layout.ColumnLeft(3) + 2, 4 + 18 * 3 + 2, 100), 15);
    EXPECT_EQ(layout.HitTest(layout.ColumnLeft(0) + 2, 4 + 18 * 4 + 2, 100), -1);

    // The seat under the mouse is framed and named at (7, h - 24).
    u->ProcessMsg(UM_MOUSEFIRST, 0, static_cast<uint32_t>((layout.ColumnLeft(0) + 2) | (4 + 18 * 1 + 2) << 16));
    EXPECT_EQ(u->selected, 1);
    QImage shot = Shot(*u);
    SaveImage(shot, "side_seller_seats");
    EXPECT_GT(SlotLit(shot, 7, 100 - 24, 180, 100 - 10), 0);
    // A marker names nobody.
    u->ProcessMsg(UM_MOUSEFIRST, 0, static_cast<uint32_t>((layout.ColumnLeft(0) + 2) | 6 << 16));
    EXPECT_EQ(u->selected, 0);
    host->image.fill(Qt::black);
    u->ProcessMsg(UM_PAINT, 0, 0);
    EXPECT_EQ(SlotLit(Shot(*u), 7, 100 - 24, 180, 100 - 10), 0);

    // A pushed quote after a reply asks again; before one it does not.
    const int asked = link1.sent;
    u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(static_cast<uint16_t>(number)), 0);
    EXPECT_EQ(link1.sent, asked + 1);
    u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(static_cast<uint16_t>(number)), 0);
    EXPECT_EQ(link1.sent, asked + 1);
    // A reply of another sub-number only repaints.
    EXPECT_EQ(u->ProcessMsg(UM_REPLY, 0, 0), 1);
    EXPECT_EQ(u->loaded, 0);

    // The view's coordinates: a panel placed lower in the column finds the
    // same cell.
    auto placed = Make<CSTurnUnit>(number, 0, 188, 100);
    placed->ProcessMsg(UM_PLACE, 0 | 300 << 16, 188 | 100 << 16);
    placed->TakeReply(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int>(reply.size()));
    placed->ProcessMsg(UM_MOUSEFIRST, 0, static_cast<uint32_t>((layout.ColumnLeft(1) + 2) | (300 + 4 + 18 * 2 + 2) << 16));
    EXPECT_EQ(placed->selected, 6);

    // 20 to 45 pixels: no row fits, no seat is drawn.
    for (int h : {20, 30, 45}) {
        auto low = Make<CSTurnUnit>(number, 0, 188, h);
        low->TakeReply(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int>(reply.size()));
        low->ProcessMsg(UM_MOUSEFIRST, 0, static_cast<uint32_t>(10 | 8 << 16));
        EXPECT_EQ(low->selected, -1) << h;
        EXPECT_EQ(SlotLit(Painted(*low), 1, 0, 187, h - 1), 0) << h;
    }

    // Another extended kind under the same host: the frame only.
    StockRecord* other = nullptr;
    for (int i = 0; i < store->GetExtCount() && !other; ++i)
        if (StockRecord* r = store->GetExtStock(i); r && r->category != 2)
            other = r;
    if (other) {
        auto o = Make<CSTurnUnit>(store->GetNumberOf(other), 0, 188, 100);
        EXPECT_FALSE(o->Offered());
        const int before = link1.sent;
        o->ProcessMsg(UM_RESET, 0, 0);
        EXPECT_EQ(link1.sent, before);
        EXPECT_EQ(SlotLit(Painted(*o), 1, 0, 187, 99), 0);
    }
}

TEST_F(SideSlots, TheFactoriesBuildTheUnitsWhereTheirScreensOfferThem)
{
    UnitCreateInfo info;
    info.ownerView = host.get();
    struct Made {
        int type;
        bool fixed, custom, customWithDS;
    } const cases[] = {
        {UT_KLIST, false, false, false},  // only in place of a trade list
        {UT_STURN, true, false, true},    // custom layouts with the extended markets
        {UT_SCANCEL, true, true, true},
        {UT_TCANCEL, true, true, true},
        {UT_WTRANK, true, true, true},
        {UT_HYCJ, true, true, true},
        {UT_HISK, false, false, false},   // the tick-detail window's own
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(FixedScreenBuildsType(c.type), c.fixed);
        EXPECT_EQ(CustomLayoutBuildsType(c.type, false), c.custom);
        EXPECT_EQ(CustomLayoutBuildsType(c.type, true), c.customWithDS);
        info.type = c.type;
        std::unique_ptr<CUnit> u(ConstructUnit(c.type, info));
        if (c.type == UT_HISK) {
            EXPECT_EQ(u, nullptr);
            continue;
        }
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(dynamic_cast<CPlaceholderUnit*>(u.get()), nullptr);
    }
    std::unique_ptr<CUnit> seats(ConstructUnit(UT_STURN, info));
    EXPECT_NE(dynamic_cast<CSTurnUnit*>(seats.get()), nullptr);
    std::unique_ptr<CUnit> hycj(ConstructUnit(UT_HYCJ, info));
    EXPECT_NE(dynamic_cast<CHycjUnit*>(hycj.get()), nullptr);
}

} // namespace
