/*
 * Reads the chart preferences from the settings record at each call and keeps no copy, so a change
 * in the record shows at the next read.
 */
#include "terminal/charts/ChartSettings.h"

#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

namespace {

// An outlier takes the fallback, not the nearer bound: a FixedWidth of 310 gives 188, not 300.
int InRange(int value, int low, int high, int fallback) { return value >= low && value <= high ? value : fallback; }

} // namespace

ChartSwitches& ChartSettings()
{
    // One object for the whole run, so a switch set through the reference holds for all callers.
    static ChartSwitches values;
    return values;
}

int ChartLeftHQInfo() { return UserSettings().LeftHQInfo ? 1 : 0; }
int ChartFixedWidth() { return InRange(UserSettings().FixedWidth, 158, 300, 188); }
int ChartFixedWidth2() { return InRange(UserSettings().FixedWidth2, 172, 300, 194); }

int ChartMulNum()
{
    const int n = UserSettings().MulNum;
    return n == 4 || n == 9 || n == 16 ? n : 9;
}

int ChartPinAssistPad() { return UserSettings().PinAssistPad ? 1 : 0; }
int ChartAutoPageSeconds() { return InRange(UserSettings().AutoPageTime, 4, 600, 8); }
int ChartHqRefreshSeconds() { return InRange(UserSettings().HQRefreshTime, 4, 60, 4); }
int ChartStartRightsMode() { return InRange(UserSettings().TQType, 0, 3, 0); }
bool ChartHasDS() { return TableState().extMarketOn; }
