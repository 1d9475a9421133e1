// The pattern engine's cache file over arbitrary bytes: the input becomes
// tmp\clecache.tmp of a small market's user folder and the batch runs on it,
// with a clock that finds any stored time fresh.
#include "terminal/pick/SmartPickEngine.h"

#include "fuzz/FuzzMarket.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/app/TerminalFlags.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <cstdint>
#include <cstring>

namespace {

struct FreshHost : ISmartPickHost {
    int64_t now = 0;
    int ConfirmHistory(HWND) override { return 1; }
    int64_t Now() override { return now; }
};

// The market and the engine are made once: the engine's arrays of every
// security are large, and the batch resets all it reads from the cache.
// Twelve securities per exchange keep the batch, which reads the history of
// every listed share, short.
CSmartPickEngine& Engine()
{
    static CSmartPickEngine* engine = [] {
        BaseInfoSources::Provide(&BaseInfoFiles());
        CStockDataStore* s = fuzzscratch::LoadSmallMarket("qor_pickfuzz_", 12, 4);
        AppGlobals().userFolder = s->UserFolder();
        AppGlobals().programFolder = s->UserFolder();
        InitCalcEngine();
        // The history below the scratch folder: an empty day file for every
        // security, which reads as no history as a missing one does, but
        // opens at once (a missing one costs a case-blind search of its
        // folder per security and input). Bars would run the signal
        // formulas and the rights adjustment for every security and input.
        HistoryConfig().historyRoot = s->UserFolder() + "vipdoc\\";
        for (const char* sub : {"sz\\lday\\", "sh\\lday\\", "ds\\lday\\"})
            plat::CreateDirectories(HistoryConfig().historyRoot + sub);
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < s->Count(m); ++i)
                fuzzscratch::WriteWinFile(GetDayFilePath(&s->Records(m)[i]), "", 0);
        const std::string path = CSmartPickEngine::CachePath();
        plat::CreateDirectories(path.substr(0, path.find_last_of('\\') + 1));
        return new CSmartPickEngine(nullptr);
    }();
    return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSmartPickEngine& engine = Engine();
    TableState().dataDate = 20261216;
    HistoryChangedFlag() = false;
    // The cache's place does not change in the process: its native form is
    // worked out once.
    static const std::string cacheFile = plat::ToNativePath(CSmartPickEngine::CachePath());
    fuzzscratch::WriteBytes(cacheFile, data, size);
    static FreshHost host;
    host.now = 0;
    if (size >= 4) {
        uint32_t stored = 0;
        std::memcpy(&stored, data, 4);
        host.now = int64_t(stored) + 5;
    }
    engine.SetHost(&host);
    engine.RunBatch();
    static int16_t out[CSmartPickEngine::kMaxStocks];
    engine.GetStocksByPattern(0, out);
    engine.GetStocksByCondition(213, out);
    return 0;
}
