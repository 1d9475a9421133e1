/*
 * Puts process-wide state into a known condition around each K-line test. SetUp writes the
 * generated tables to the temporary folder, loads them into a store, and starts the calculation
 * engine. Day history is separate: a test calls WriteHistory first, and Share and DaysOf then
 * answer from what it recorded. Make builds units by sending them the placing and binding
 * messages. TearDown undoes the hook, the clock and most of the globals, so a subclass must call
 * the base versions.
 */
#pragma once
// A generated market with local history in a temporary folder, the formula
// engine, and K-line units made as the factories make them.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/support/TestViewHost.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/charts/ChartUnits.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqProtocol.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace klinetest {

// Where the tests leave their pictures and transcripts to be looked at: the
// gallery folder of the build (QOR_BUILD_DIR), else of the temporary folder.
inline QString GalleryFile(const QString& name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    // An empty QOR_BUILD_DIR counts as unset. Only the gallery folder itself is created, so a name
    // containing a further subfolder would have no folder to go into.
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    root.mkpath(QStringLiteral("gallery"));
    return root.filePath(QStringLiteral("gallery/") + name);
}

// The constructor and WriteFolder both take these options, so the market in memory and the files
// on disk describe the same securities. The fixed seed is part of that.
inline marketgen::Options KLineMarketOptions()
{
    marketgen::Options o;
    o.szCount = 60;
    o.shCount = 60;
    o.extCount = 4;
    o.seed = 5;
    return o;
}

class KLineFixture : public ::testing::Test {
protected:
    KLineFixture() : market(KLineMarketOptions()) {}
    void SetUp() override
    {
        RegisterChartUnits(); // as the program's start-up does
        TableState() = StockTableState{};
        HistoryConfig() = HistorySettings();
        AppGlobals().userFolder = folder.winPath();
        AppGlobals().programFolder = folder.winPath();
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), KLineMarketOptions()));
        // The hook captures this fixture, so TearDown has to remove it before the object goes.
        // Answering IDOK keeps a test from waiting on a box, and the text stays in boxes for
        // checking.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        // The same day as endDate in WriteHistory, so the tables and the newest day line agree.
        TableState().dataDate = 20261216;
        UserSettings() = UserSettingsRecord{};
        ChartGlobals() = ChartGlobalValues{};
        qortest::ResetTestHost();
        // TearDown does not reset this state or klineBlock, so values left by an earlier test are
        // cleared here.
        FxtShared() = FxtSharedState{};
        Layouts().klineBlock.fill(0);
        // Must follow the HistoryConfig reset above, which would wipe it. WriteHistory writes its
        // day files under this root.
        HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
        ASSERT_EQ(InitCalcEngine(), 1);
    }
    void TearDown() override
    {
        // Returns to the real clock, in case the test fixed a time.
        SetFixedLocalTime(nullptr);
        DeleteCalcEngine();
        plat::SetMessageBoxHook(nullptr);
        qortest::ResetTestHost();
        UserSettings() = UserSettingsRecord{};
        ChartGlobals() = ChartGlobalValues{};
        store.reset();
        TableState() = StockTableState{};
        AppGlobals().userFolder.clear();
        AppGlobals().programFolder.clear();
    }

    // Day lines of the first securities of both exchanges, and their
    // capital changes (or the given ones) in hq_cache\gbbq.
    void WriteHistory(int days, const std::vector<CapitalChangeRecord>* changes = nullptr)
    {
        marketgen::HistoryOptions h;
        h.dayCount = days;
        h.maxSecurities = 6;
        h.endDate = 20261216;
        written = marketgen::WriteHistory(HistoryConfig().historyRoot, folder.winPath(), market.market(), h);
        // Replaces the whole gbbq file, so it has to come after the generator. Clearing the
        // store's capital changes afterwards keeps records read earlier from outliving the new
        // file.
        if (changes)
            folder.write("hq_cache/gbbq", marketgen::GbbqBytes(*changes));
        if (CBaseInfoStore* info = GetBaseInfoStore(store.get()))
            info->ClearCapitalChanges();
    }
    // The first share (not an index) with local history.
    int16_t Share(int skip = 0) const
    {
        for (const StockRecord* r : written.securities) {
            if (IsIndexStock(r))
                continue;
            // Indexes are passed over before this, so they use up no skip: Share(1) drops the
            // first share, taking skip from 1 to 0, and returns the second.
            if (skip-- > 0)
                continue;
            // The code is cut to six characters explicitly rather than relying on a terminator.
            return store->GetNumberByCodeInMarket(std::string(r->code, 6).c_str(), r->market);
        }
        // Also the result before WriteHistory has run, when the list is empty.
        return -1;
    }
    const std::vector<DayFileRecord>& DaysOf(int16_t number) const
    {
        const StockRecord* s = store->GetStock(number);
        // securities and day run in parallel. The market is compared too, because both exchanges
        // can use the same six digits.
        for (size_t i = 0; i < written.securities.size(); ++i)
            if (std::strncmp(written.securities[i]->code, s->code, 6) == 0 && written.securities[i]->market == s->market)
                return written.day[i];
        // Static, because the function returns a reference that must stay valid after the call.
        static const std::vector<DayFileRecord> none;
        return none;
    }
    // A unit of the style placed at (0, 0, width, height) and bound.
    std::unique_ptr<CFxtUnit> Make(int style = US_FXT_BIG, int width = 800, int height = 600, int16_t number = -1)
    {
        UnitCreateInfo info;
        info.type = UT_FXT;
        info.style = style;
        auto unit = std::make_unique<CFxtUnit>(&info);
        // Width goes in the low 16 bits and height in the high ones: 800 by 600 gives 600 * 65536
        // + 800 = 39322400. A width above 65535 would spill into the height.
        unit->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(width | height << 16));
        // The default of -1 leaves the unit placed but unbound.
        if (number >= 0)
            unit->ProcessMsg(UM_BIND, static_cast<uint16_t>(number), 0);
        return unit;
    }
    static int FormulaNo(const char* name)
    {
        return GetCalcEngine()->GetIndexNo(CALC_GROUP_INDICATOR, name);
    }

    qortest::TempFolder folder;
    quotesrv::MarketHandlers market;
    std::unique_ptr<CStockDataStore> store;
    marketgen::HistoryWritten written;
    std::vector<QString> boxes;
};

inline CapitalChangeRecord Change(const StockRecord* s, int32_t date, uint8_t category, float cash = 0.1f)
{
    // Zeroed first, so fields not set below stay 0; cash goes into value1 whatever the category.
    CapitalChangeRecord r{};
    r.market = s->market;
    std::memcpy(r.code, s->code, 6);
    r.date = date;
    r.category = category;
    r.value1 = cash;
    return r;
}

} // namespace klinetest
