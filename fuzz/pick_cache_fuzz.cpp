// The pattern engine's cache file over arbitrary bytes: the input becomes
// tmp\clecache.tmp of a small market's user folder and the batch runs on it,
// with a clock that finds any stored time fresh.
#include "terminal/pick/SmartPickEngine.h"

#include "fuzz/FuzzMarket.h"
#include "terminal/core/AppGlobals.h"
#include "terminal/core/BaseInfoStore.h"
#include "terminal/core/FormulaEngineSetup.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/core/TerminalFlags.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

struct FreshHost : ISmartPickHost {
    int64_t now = 0;
    int ConfirmHistory(HWND) override { return 1; }
    int64_t Now() override { return now; }
};

CStockDataStore* Market()
{
    static CStockDataStore* store = [] {
        InstallBaseInfoStore();
        CStockDataStore* s = fuzzscratch::LoadSmallMarket("qor_pickfuzz_");
        AppGlobals().userFolder = s->UserFolder();
        AppGlobals().programFolder = s->UserFolder();
        InitCalcEngine();
        return s;
    }();
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Market();
    TableState().dataDate = 20261216;
    HistoryChangedFlag() = false;
    const std::string path = CSmartPickEngine::CachePath();
    plat::CreateDirectories(path.substr(0, path.find_last_of('\\') + 1));
    fuzzscratch::WriteWinFile(path, data, size);
    FreshHost host;
    if (size >= 4) {
        uint32_t stored = 0;
        std::memcpy(&stored, data, 4);
        host.now = int64_t(stored) + 5;
    }
    auto engine = std::make_unique<CSmartPickEngine>(nullptr);
    engine->SetHost(&host);
    engine->RunBatch();
    int16_t out[CSmartPickEngine::kMaxStocks];
    engine->GetStocksByPattern(0, out);
    engine->GetStocksByCondition(213, out);
    return 0;
}
