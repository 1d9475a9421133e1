// Arbitrary bytes as a chart's layout file: read over the default table,
// then the areas laid out on a few pane sizes and the value scales chosen
// over ranges taken from the same bytes. Areas must rise and stay inside
// the chart; no scale search may run away.
#include "account_plugin/data/RecordFile.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/panes/ChartPane.h"

#include "fuzz/FuzzScratch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class FuzzChart : public moxavel::CChartPane {
public:
    FuzzChart() : CChartPane(nullptr)
    {
        m_areaCount = 3;
        FillDefaultLayout();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    static const std::string root = fuzzscratch::MakeWinFolder("chartlayout");
    const std::string path = root + "userzj.dat";
    if (!fuzzscratch::WriteWinFile(path, data, size))
        return 0;
    FuzzChart c;
    c.LoadLayout(path);
    for (int count : {1, 2, 3, 16}) {
        c.m_areaCount = int16_t(count);
        for (int height : {0, 17, 60, 900}) {
            c.ProcessMsg(nullptr, WM_SIZE, 0, MAKELPARAM(700, height));
            c.LayoutAreas();
            int previous = 0;
            for (int a = 0; a < count; ++a) {
                const RECT& r = c.m_areas[a].rect;
                if (r.top < previous || r.bottom < r.top || r.bottom > height)
                    std::abort();
                previous = r.bottom;
                double hi = 0, lo = 0;
                if (size >= 16) {
                    std::memcpy(&hi, data + (a * 8) % (size - 15), 8);
                    std::memcpy(&lo, data + (a * 8 + 8) % (size - 15), 8);
                }
                moxavel::ChartArea& area = c.m_areas[a];
                area.dataMax = area.mapTop = hi;
                area.dataMin = area.mapBottom = lo;
                area.inverseScale = area.mapScale = std::isfinite(hi - lo) && hi > lo
                                                        ? (area.plot.bottom - area.plot.top) / (hi - lo)
                                                        : 0;
                c.ComputeScale(a);
                if (area.scale.valid && !(area.scale.step > 0))
                    std::abort();
            }
        }
    }
    return 0;
}
