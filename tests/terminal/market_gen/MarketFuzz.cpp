/*
 * Builds a generated market folder once per process and runs the loaders and cache readers over it
 * with a single file swapped for the input. Later calls share that folder, so each call puts the
 * file back when it is done. The table state is global and is reset at the start of a call
 * instead. The stock tables have to load before the category lists, the extended market and the
 * per-security caches are walked; when that load fails, the walk is skipped.
 */
#include "tests/terminal/market_gen/MarketFuzz.h"

#include "tests/terminal/market_gen/MarketGen.h"

#include "terminal/core/MarketCache.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/core/StockKind.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/ui/MessageBox.h"

#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace marketgen {

namespace {

std::string Folder()
{
    static std::string folder = [] {
        char tmpl[] = "/tmp/qorfuzz-XXXXXX";
        std::string native = mkdtemp(tmpl) ? tmpl : "/tmp";
        std::string win = native;
        // The loaders get a Windows-style path: /tmp/x becomes \tmp\x\, and relative names are
        // appended straight after the closing backslash.
        for (auto& c : win)
            if (c == '/')
                c = '\\';
        win += '\\';
        Options o;
        o.szCount = 40;
        o.shCount = 40;
        o.extCount = 30;
        WriteFolder(win, Generate(o), o);
        plat::CreateDirectories(win + "tmp\\");
        // Message boxes are answered with IDOK at once, so a complaint about the input does not
        // wait for a user.
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        return win;
    }();
    return folder;
}

} // namespace

void FuzzTableFile(const char* relative, const uint8_t* data, size_t size)
{
    std::string folder = Folder();
    std::string path = folder + relative;
    std::string original;
    // Tells an existing file, restored afterwards, from one that has to be deleted.
    bool had = plat::ReadWholeFile(path, original);
    plat::WriteFileAtomic(path, data, size);
    {
        TableState() = StockTableState{};
        TableState().extMarketOn = true;
        CStockDataStore store;
        store.SetUserFolder(folder);
        if (store.LoadStockTables(1)) {
            std::vector<int16_t> out(20000);
            for (int list = 0; list < 18; ++list)
                GetCategoryStocks(-1, list, out.data());
            for (int block = 300; block < 305; ++block)
                GetCategoryStocks(block, -1, out.data());
            if (store.LoadExtMarketCodes()) {
                for (int i = 0; i < store.GetExtCount(); ++i) {
                    StockRecord* r = store.GetExtStock(i);
                    store.GetExtMarketTimes(r->timeIndex);
                    GetExtMarketTitle(r);
                }
            }
            std::vector<uint8_t> buf(8000);
            for (int16_t n = 0; n < store.GetStockCount(10); ++n) {
                StockRecord* r = store.GetStock(n);
                ReadTickDataCache(r, buf.data());
                ReadTbsCache(r, buf.data());
                ReadMinuteDataCache(r, buf.data(), 0, nullptr);
                CalcLimitPrice(r, r->storedClose, 1);
            }
            BigVolRecord big[kMaxBigVol];
            LoadBigVolList(big);
            LoadShareReformCache();
            InfoMenuList().clear();
            LoadRxxmList();
        }
    }
    if (had)
        plat::WriteFileAtomic(path, original);
    else
        DeleteFileA(path.c_str());
}

} // namespace marketgen
