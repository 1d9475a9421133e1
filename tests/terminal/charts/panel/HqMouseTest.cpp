// Clicks on the panel against what a test frame and the owner view receive,
// the cursors, and the security context menu.

#include "tests/terminal/charts/panel/PanelTestSupport.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "shared/controls/NewMenu.h"
#include "terminal/market/StockDataStore.h"

#include "platform/wnd/Messages.h"

#include <QCoreApplication>

#include <cstring>

namespace {

using hqtest::BookQuote;
using hqtest::PanelFixture;
using hqtest::SeenMessage;

// Sets the extended-market host by feeding CHqProtocol a made-up login reply with the name at
// offset 183. The protocol object is local, yet later clicks depend on the host, so the name
// outlives this call. The 200 bytes leave 17 for the name, so text may have at most 16 characters
// to keep a closing zero.
void SetExtHost(const char* text)
{
    std::vector<uint8_t> reply(200, 0);
    reply[0] = 1;
    std::memcpy(reply.data() + 183, text, std::strlen(text));
    CHqProtocol proto;
    char reason[64];
    proto.GetDsLoginReply(reply.data(), static_cast<int>(reply.size()), reason, sizeof reason);
}

// Routes desktop and dialog calls to fakes, so that a test can record cursors, menus and dialog
// runs. Each fake is declared before the route that points to it: members are destroyed in reverse
// order, so the route goes first.
class HqMouse : public PanelFixture {
protected:
    unitfakes::FakeUnitDesktop fakeDesktop;
    plat::ScopedRoute<UnitDesktop> fakeDesktopRoute{&fakeDesktop};
    unitfakes::FakeChartDialogs fakeDialogs;
    plat::ScopedRoute<ChartDialogs> fakeDialogsRoute{&fakeDialogs};
    // The panel sits at x 600 of its view, as in a fixed screen.
    std::unique_ptr<CHqUnit> Panel(int16_t number, int ratings, int related)
    {
        auto unit = MakePanel(2, 200, 600, 600);
        Bind(*unit, number);
        // Set after Bind, so that the click sees the counts of the case whatever binding does to
        // them.
        unit->ratingCount = ratings;
        unit->relatedCount = related;
        return unit;
    }
    // What one click reached: the frame's messages (posted ones after the
    // loop ran) and the owner view's commands, both as "number:wparam".
    std::vector<std::string> Click(CHqUnit& unit, int x, int y)
    {
        frame->seen.clear();
        host->seen.clear();
        relatedRuns = 0;
        // The message wants view coordinates, x in the low word and y in the high one. For the
        // panel at 600, x 100 is sent as 700. Neither sum may be negative or pass 65535, or it
        // would spill into the other half.
        unit.ProcessMsg(513, 0, static_cast<uint32_t>((x + unit.rect.left) | (y + unit.rect.top) << 16));
        // Several rounds, because handling one posted message can post another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        std::vector<std::string> out;
        auto keep = [&](const std::vector<SeenMessage>& seen, const char* who) {
            // Other traffic is dropped, since the tests compare the whole list and an unrelated
            // message would break the match.
            for (const SeenMessage& m : seen)
                if (m.message == WM_COMMAND || m.message == 6042 || m.message == 6043)
                    out.push_back(std::string(who) + std::to_string(m.message) + ":" + std::to_string(m.wParam));
        };
        keep(frame->seen, "frame ");
        keep(host->seen, "view ");
        if (relatedRuns)
            out.push_back("related");
        return out;
    }
    void SetUp() override
    {
        PanelFixture::SetUp();
        // Installed after the base set-up, so nothing that happens during it is counted. The
        // lambdas hold this, and the fakes that keep them are members of the same fixture.
        fakeDialogs.runRelatedDialog = [this](HWND, StockRecord*) { ++relatedRuns; };
        fakeDesktop.setCursor = [this](HWND, int cursor) { cursors.push_back(cursor); };
    }
    int relatedRuns = 0;
    std::vector<int> cursors;
};

TEST_F(HqMouse, ClickTable)
{
    SetQuote(Stock("000001", 0), BookQuote(10, 10.3f, 100));
    const int16_t share = Number("000001", 0);
    const int16_t index = Number("399001", 0);
    // Takes the first security of exchange 0 whose code begins with 10. A slot can be null, hence
    // the check before the code is read.
    StockRecord* bond = nullptr;
    for (int i = 0; i < store->Count(0) && !bond; ++i) {
        StockRecord* r = store->GetStockInMarket(0, static_cast<int16_t>(i));
        if (r && std::strncmp(r->code, "10", 2) == 0)
            bond = r;
    }
    ASSERT_TRUE(bond);
    const int16_t ext = ExtNumber(47, "IF2612");
    ASSERT_GE(ext, 0);
    const std::string rights = "frame 273:33687";
    const std::string ratings = "frame 6042:" + std::to_string(share);
    // Points are relative to the panel. In the header the outcome depends on x and on the kind of
    // security: a share has ratings at 10 and related at 30, an index sends 6043 at 10, and an
    // extended security opens related at 10 even when it has ratings. An empty list means that
    // nothing may arrive.
    struct Case {
        const char* what;
        int16_t number;
        int ratings, related;
        int x, y;
        std::vector<std::string> want;
    } cases[] = {
        {"share bottom rows", share, 0, 0, 100, 580, {rights}},
        {"share above the bottom rows", share, 0, 0, 100, 550, {}},
        {"index bottom rows", index, 0, 0, 100, 580, {}},
        {"bond bottom rows", store->GetNumberOf(bond), 0, 0, 100, 580, {}},
        {"share header x 10 with ratings", share, 3, 0, 10, 10, {ratings}},
        {"index header x 10", index, 0, 0, 10, 10, {"frame 6043:1"}},
        {"share header x 10 without either", share, 0, 0, 10, 10, {}},
        {"share header x 30 with related", share, 0, 2, 30, 10, {"related"}},
        {"share header x 30 without related", share, 3, 0, 30, 10, {}},
        {"extended header x 10 with related", ext, 3, 2, 10, 10, {"related"}},
        {"extended header x 30", ext, 3, 2, 30, 10, {}},
    };
    for (const Case& c : cases) {
        // A new panel for each case, so no state is carried over from the click before.
        auto unit = Panel(c.number, c.ratings, c.related);
        EXPECT_EQ(Click(*unit, c.x, c.y), c.want) << c.what;
    }
}

TEST_F(HqMouse, HongKongAreasOnlyForTheBrokerQueueHost)
{
    const int16_t hk = ExtNumber(31, "0700");
    ASSERT_GE(hk, 0);
    SetExtHost(kHqBrokerQueueHost);
    auto unit = Panel(hk, 0, 0);
    ASSERT_EQ(unit->stock->category, 2);
    // The rows probe the edges: 36 and 125 belong to the upper area, 126 is a gap, 127 and 215
    // belong to the lower area and 216 lies past it. These commands go to the owner view, not to
    // the frame.
    struct Case {
        int y;
        std::vector<std::string> want;
    } cases[] = {
        {36, {"view 273:23286"}}, {125, {"view 273:23286"}}, {126, {}},
        {127, {"view 273:23285"}}, {215, {"view 273:23285"}}, {216, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Click(*unit, 100, c.y), c.want) << c.y;

    cursors.clear();
    // x 700 is 100 inside the panel. The heights 50, 150 and 300 fall in the upper area, in the
    // lower area and below both, and each move must set exactly one cursor.
    unit->ProcessMsg(512, 0, static_cast<uint32_t>(700 | 50 << 16));
    unit->ProcessMsg(512, 0, static_cast<uint32_t>(700 | 150 << 16));
    unit->ProcessMsg(512, 0, static_cast<uint32_t>(700 | 300 << 16));
    EXPECT_EQ(cursors, (std::vector<int>{HQ_CURSOR_SELLERS, HQ_CURSOR_BUYERS, HQ_CURSOR_ARROW}));

    // Another host: no areas, the cursor left alone.
    SetExtHost("quenlid");
    // y 50 lies in the area that sent 23286 under the first host, so only the host can explain the
    // silence.
    EXPECT_TRUE(Click(*unit, 100, 50).empty());
    cursors.clear();
    unit->ProcessMsg(512, 0, static_cast<uint32_t>(700 | 50 << 16));
    EXPECT_TRUE(cursors.empty());
    // The fixture does not hold the host name, so later tests would otherwise start with the one
    // set above.
    SetExtHost("");
}

TEST_F(HqMouse, BottomRowsCursor)
{
    auto unit = Panel(Number("000001", 0), 0, 0);
    unit->ProcessMsg(512, 0, static_cast<uint32_t>(700 | 580 << 16));
    unit->ProcessMsg(512, 0, static_cast<uint32_t>(700 | 300 << 16));
    EXPECT_EQ(cursors, (std::vector<int>{HQ_CURSOR_INFO, HQ_CURSOR_ARROW}));
    cursors.clear();
    // An index has no clickable bottom rows, and its panel sets no cursor at all there, not even
    // the arrow.
    auto index = Panel(Number("399001", 0), 0, 0);
    index->ProcessMsg(512, 0, static_cast<uint32_t>(700 | 580 << 16));
    EXPECT_TRUE(cursors.empty());
}

TEST_F(HqMouse, RightClickShowsTheSecurityMenu)
{
    std::vector<std::string> items;
    POINT at{};
    // The fake stands in for the popup: it notes the position and flattens the menu into strings,
    // first the top-level ids, then the length and the last id of the second entry's submenu.
    fakeDesktop.showMenu = [&](CNewMenu& menu, HWND, int x, int y) {
        at = POINT{x, y};
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            items.push_back(std::to_string(menu.GetMenuItemID(i)));
        if (CNewMenu* marks = menu.GetSubMenu(1)) {
            items.push_back(std::to_string(marks->GetMenuItemCount()));
            items.push_back(std::to_string(marks->GetMenuItemID(marks->GetMenuItemCount() - 1)));
        }
    };
    auto unit = Panel(Number("000001", 0), 0, 0);
    // A right-button release at panel x 50. The menu must open at the point as sent, without the
    // panel's left edge of 600 being taken off.
    unit->ProcessMsg(517, 0, static_cast<uint32_t>(650 | 40 << 16));
    EXPECT_EQ(at.x, 650);
    EXPECT_EQ(at.y, 40);
    // GetMenuItemID gives -1 for an entry that opens a submenu, which prints as 4294967295 when
    // unsigned. The list therefore reads as five top-level entries, then 11 marks, the last being
    // 34039.
    const uint32_t popup = static_cast<uint32_t>(-1);
    EXPECT_EQ(items, (std::vector<std::string>{"559", std::to_string(popup), "32796", "32795", "32797", "11",
                                               "34039"}));
}

} // namespace
