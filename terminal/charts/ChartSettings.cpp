#include "terminal/charts/ChartSettings.h"

namespace {

int InRange(int value, int low, int high, int fallback) { return value >= low && value <= high ? value : fallback; }

} // namespace

ChartSettingsValues& ChartSettings()
{
    static ChartSettingsValues values;
    return values;
}

int ChartFixedWidth() { return InRange(ChartSettings().fixedWidth, 158, 300, 188); }
int ChartFixedWidth2() { return InRange(ChartSettings().fixedWidth2, 172, 300, 194); }

int ChartMulNum()
{
    const int n = ChartSettings().mulNum;
    return n == 4 || n == 9 || n == 16 ? n : 9;
}

int ChartAutoPageSeconds() { return InRange(ChartSettings().autoPageTime, 4, 600, 8); }
int ChartHqRefreshSeconds() { return InRange(ChartSettings().hqRefreshTime, 4, 60, 4); }
