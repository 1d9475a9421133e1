// The K-line given an arbitrary line.dat and arbitrary mine titles: the
// first byte picks what is fed, the rest are 298-byte line records (made to
// belong to the chart's security and period when the pick says so) or
// 156-byte title records. Painting, finding and converting the lines and
// marking the titles must stay within the table, the bars and the image.
#include "fuzz/FuzzMarket.h"

#include "terminal/charts/kline/DrawnLineRecord.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/userfiles/SmallUserFiles.h"
#include "terminal/market/StockDataStore.h"

#include "outside/vistome/Vistome.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Painting needs fonts, and fonts an application.
QApplication& LinesApp()
{
    static int argc = 1;
    static char name[] = "drawn_lines_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct LinesSetup {
    QApplication& app = LinesApp();
    CStockDataStore* store = fuzzscratch::LoadSmallMarket("drawn_lines");
    LinesSetup()
    {
        AppGlobals().userFolder = store->UserFolder();
        TableState().dataDate = 20261216;
        InitCalcEngine();
        GdiResources().Build();
    }
};

// The chart of a period with 90 bars laid out: made once per period for the
// process (a unit's buffers are large); every input lays the same bars out
// again and starts with nothing selected, as a unit shown anew does.
CFxtUnit& LinesUnit(int period)
{
    static std::unique_ptr<CFxtUnit> units[2];
    const int n = 90;
    std::unique_ptr<CFxtUnit>& unit = units[period == 4 ? 1 : 0];
    if (!unit) {
        UnitCreateInfo info;
        info.type = UT_FXT;
        info.style = US_FXT_BIG;
        unit = std::make_unique<CFxtUnit>(&info);
        unit->ProcessMsg(UM_PLACE, 0, 640 | 480u << 16);
        unit->ProcessMsg(UM_BIND, 3, 0);
        unit->SetPeriod(period);
        unit->ResizeAllBuffers(n + kFxtSpareBars);
    }
    CFxtUnit& u = *unit;
    for (int i = 0; i < n; ++i) {
        KLineBar b{};
        b.date = period == 4 ? 20260101 + (i / 28) * 100 + i % 28 : 1216 | (575 + 5 * i) << 16;
        b.open = 10 + 0.1f * static_cast<float>(i % 13);
        b.close = b.open + 0.2f;
        b.high = b.close + 0.1f;
        b.low = b.open - 0.1f;
        b.volume = 1000;
        u.bars()[i] = b;
    }
    u.data.barCount = n;
    u.geo.lastVisible = n - 1;
    u.geo.wantedSlots = n + 3;
    u.data.barsLoaded = 1;
    u.LayoutPanes();
    u.LayoutBars(1, 1);
    u.ClearSelection();
    return u;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LinesSetup setup;
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    CFxtUnit& u = LinesUnit(pick & 0x40 ? 0 : 4);
    if (pick & 0x80) {
        FreeStockDataCaches();
        VistomeSession().connected = true;
        VistomeMines().titles.assign(length / sizeof(ext_info_title), ext_info_title{});
        if (!VistomeMines().titles.empty())
            std::memcpy(VistomeMines().titles.data(), body, VistomeMines().titles.size() * sizeof(ext_info_title));
        u.OnMineTitles(0);
        u.MarkMineBars();
        VistomeSession().connected = false;
        return 0;
    }
    // The table (6,000 records) is kept all zero between inputs: only the
    // records an input filled are wiped again after it.
    DrawnLineTable& table = DrawnLines();
    table.count = 0;
    const int n = static_cast<int>(std::min<size_t>(length / kDrawnLineSize, kDrawnLinesInUse));
    for (int i = 0; i < n; ++i) {
        std::memcpy(DrawnLines().lines[static_cast<size_t>(i)].data(), body + static_cast<size_t>(i) * kDrawnLineSize,
                    kDrawnLineSize);
        DrawnLineRecord& r = DrawnLineAt(i);
        if (pick & 1) {
            r.market = u.stock->market;
            std::memset(r.code, 0, sizeof r.code);
            std::memcpy(r.code, u.stock->code, 6);
            r.period = u.period;
        }
        if (pick & 2)
            std::memcpy(r.chartName, "STANDK", 7);
    }
    DrawnLines().count = n;
    // One image for the process: what is painted is not compared, only the
    // painting must stay within it.
    static QImage image(640, 480, QImage::Format_RGB32);
    CDC dc(&image);
    u.PaintDrawnLines(&dc);
    // Finding: at or beside the anchors of a spread of four lines, and over
    // a coarse grid, both chosen by the input, so that over many inputs
    // every line and every place of the unit is met (each look-up runs over
    // every line of the table).
    const size_t seed = size * 131u + data[size - 1] * 7u + data[size / 2];
    const int step = std::max(1, n / 4);
    for (int i = static_cast<int>(seed % static_cast<size_t>(step)), k = 0; i < n && k < 4; i += step, ++k)
        for (int anchor = 0; anchor < 3; ++anchor) {
            const POINT at = u.AnchorToPoint(i, anchor);
            const int d = (seed >> (k + anchor)) & 1 ? 3 : 0;
            for (int pane = 0; pane < u.geo.paneCount; ++pane)
                (void)u.FindDrawnLineAt(pane, POINT{at.x < (1 << 30) ? at.x + d : at.x, at.y < (1 << 30) ? at.y + d : at.y});
        }
    const int gridX = static_cast<int>(seed % 213), gridY = static_cast<int>(seed / 213 % 160);
    for (int pane = 0; pane < u.geo.paneCount; ++pane)
        for (int y = gridY; y < 480; y += 160)
            for (int x = gridX; x < 640; x += 213)
                (void)u.FindDrawnLineAt(pane, POINT{x, y});
    if (n > 0 && (pick & 4)) {
        u.input.selection.selActive = 1;
        u.input.selection.selKind = 30;
        u.input.selection.selEntry = static_cast<int16_t>(pick >> 3);
        u.OnDrawToolCommand(kToolDelete);
    }
    for (int i = 0; i < n; ++i)
        table.lines[static_cast<size_t>(i)].fill(0);
    table.count = 0;
    return 0;
}
