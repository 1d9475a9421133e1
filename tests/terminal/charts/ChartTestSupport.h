#pragma once
// A generated market loaded into the security table, the chart settings and
// hooks back at their defaults, and views made as the view kind makes them.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/charts/views/ComView2.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewRegistry.h"

#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace charttest {

inline marketgen::Options MarketOptions()
{
    marketgen::Options o;
    o.szCount = 100;
    o.shCount = 100;
    o.extCount = 20;
    o.seed = 5;
    return o;
}

// Every message a unit got, for the units of later issues that the tests
// stand in for.
struct UnitMessageLog {
    uint32_t message, wParam, lParam;
    int rightsModeOnEntry;
};

class RecordingUnit : public CPlaceholderUnit {
public:
    // It records the whole protocol, every refresh included.
    RecordingUnit(const UnitCreateInfo& info, int type) : CPlaceholderUnit(info, type) { takesEveryRefresh = 1; }
    int Count(uint32_t message, uint32_t wParam) const
    {
        int n = 0;
        for (const UnitMessageLog& m : log)
            n += m.message == message && m.wParam == wParam;
        return n;
    }
    int Count(uint32_t message) const
    {
        int n = 0;
        for (const UnitMessageLog& m : log)
            n += m.message == message;
        return n;
    }
    std::vector<UnitMessageLog> log;

protected:
    void OnPlaced() override;
    bool OnPaint(bool reload) override;
    int OnReset(uint32_t word) override;
    bool OnRefreshed(int16_t number) override;
    int OnReply(int sub) override;
    int OnKeyRepeat(uint32_t key, uint32_t repeat) override;
    int OnTimer(uint32_t id) override;
    int OnCommand(uint32_t id, uint32_t lParam) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

private:
    void Record(uint32_t message, uint32_t wParam, uint32_t lParam);
};
// Makes the units of these types recording ones that hear only the refresh
// of their own security, as real units do (until the fixture ends).
void RecordTypesOwnRefreshOnly(std::initializer_list<int> types);
// Makes the units of these types recording ones (until the fixture ends).
void RecordTypes(std::initializer_list<int> types);

class ChartFixture : public ::testing::Test {
protected:
    ChartFixture() : market(MarketOptions()) {}
    void SetUp() override;
    void TearDown() override;

    // A view as the opener makes it, of the given client size; registered,
    // with its first screen built.
    std::unique_ptr<CComView> MakeView(int width, int height);
    static void Resize(CComBaseView& view, int width, int height);
    int16_t Number(const char* code, int marketByte) const
    {
        return store->GetNumberByCodeInMarket(code, marketByte);
    }

    qortest::TempFolder folder;
    quotesrv::MarketHandlers market;
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> boxes;
};

// Takes an extended-market login reply whose host text is `host` ("" for
// none), as the broker variant is recognised by; "" also puts the clock
// offset back.
void TakeDsHostText(const char* host);

// Saves a widget's picture as <build>/gallery/<name>.png.
bool SaveShot(QWidget* widget, const char* name);

} // namespace charttest
