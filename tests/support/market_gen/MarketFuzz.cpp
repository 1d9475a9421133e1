#include "tests/support/market_gen/MarketFuzz.h"

#include "tests/support/market_gen/MarketGen.h"

#include "fuzz/FuzzScratch.h"

#include "terminal/market/KeyValueStore.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "tests/support/AnsweringNotice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace marketgen {

namespace {

// What a file feeds: the whole table, the quotes of one exchange (its quote
// caches, read by the table's load), the capital figures of base.dbf, the
// special blocks, the extended markets, the per-security caches or the
// information menu.
enum class Feeds { Table, Quotes, BaseDbf, SpecialBlocks, ExtMarkets, SecurityCaches, InfoMenu };

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

Feeds FeedsOf(const std::string& relative)
{
    for (const char* ext : {"dscode.dat", "dsmarket.dat", "dstime.dat"})
        if (EndsWith(relative, ext))
            return Feeds::ExtMarkets;
    for (const char* ext : {".TIK", ".TBS", ".TFZ"})
        if (EndsWith(relative, ext))
            return Feeds::SecurityCaches;
    for (const char* ext : {".TCU", ".TH2"})
        if (EndsWith(relative, ext))
            return Feeds::Quotes;
    if (EndsWith(relative, "rxxm.cfg"))
        return Feeds::InfoMenu;
    if (EndsWith(relative, "base.dbf"))
        return Feeds::BaseDbf;
    if (EndsWith(relative, "block.dat"))
        return Feeds::SpecialBlocks;
    return Feeds::Table;
}

// The generated folder, made once per process, with every file it holds as
// generated so that what a loader deletes or rewrites can be put back.
struct FuzzFolder {
    std::string win;    // Windows form, trailing backslash
    std::string native; // without a trailing separator
    std::map<std::string, std::string> files; // native path -> bytes

    // fedMarket: the exchange of the fed file (0, 1), else -1.
    FuzzFolder(Feeds feeds, int fedMarket)
    {
        // On a memory file system where there is one, removed at exit.
        native = fuzzscratch::MakeFolder("qorfuzz-");
        win = plat::ToWinPath(native) + "\\";
        Options o;
        if (feeds == Feeds::Table || feeds == Feeds::Quotes) {
            // The whole table loads per input: one security of each kind is
            // all the loaders need beside the records of the input.
            o.oneOfEachKind = true;
            o.extCount = 12;
            // The quote caches fill quotes alone: no capital figures or
            // special blocks to load again per input (base.dbf and block.dat
            // are there, empty: a missing one is warned about at every load).
            // base.dbf is matched to the records of the input by its codes;
            // its finance figures are the base.dbf target's to read.
            o.baseFinance = false;
        } else {
            o.szCount = 40;
            o.shCount = 40;
            o.extCount = 30;
        }
        Market market = Generate(o);
        if (feeds == Feeds::Table && (fedMarket == 0 || fedMarket == 1)) {
            // The input is one exchange's table: base.dbf's rows of the other
            // would only be matched to the same fixed records at every input.
            std::erase_if(market.base, [fedMarket](const BaseRow& b) { return b.market != fedMarket; });
        }
        if (feeds == Feeds::Quotes) {
            market.base.clear();
            market.blocks.clear();
            // Names in plain letters spare the table's load their conversion
            // per input, which is the code table target's to read.
            for (std::vector<StockRecord>* records : {&market.sz, &market.sh})
                for (StockRecord& r : *records)
                    std::snprintf(r.name, sizeof r.name, "Q%.8s", r.code);
        }
        WriteFolder(win, market, o);
        plat::CreateDirectories(win + "tmp\\");
        qortest::AnswerNotices([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        std::error_code ec;
        std::vector<std::string> folders{native};
        for (const auto& e : std::filesystem::recursive_directory_iterator(native, ec))
            if (e.is_regular_file()) {
                std::string bytes;
                if (plat::ReadWholeFile(plat::ToWinPath(e.path().string()), bytes))
                    files[e.path().string()] = std::move(bytes);
            } else if (e.is_directory()) {
                folders.push_back(e.path().string());
            }
        // Dated in the past, as a user's folders are: the look-up of a file
        // that is not there then trusts the folder's listing instead of
        // reading the folder again at every miss.
        for (const std::string& f : folders)
            fuzzscratch::DateFolder(f);
    }
    // Puts back every generated file a loader removed, shortened or grew.
    void Restore()
    {
        // A plain stat per file: no path object to make per file and input.
        for (const auto& [path, bytes] : files) {
            struct stat st {};
            const bool gone = ::stat(path.c_str(), &st) != 0;
            if (gone || size_t(st.st_size) != bytes.size())
                fuzzscratch::WriteBytes(path, bytes.data(), bytes.size());
            if (gone)
                fuzzscratch::DateFolder(path.substr(0, path.find_last_of('/')));
        }
    }
};

// One target feeds one file: the first call's makes the folder.
FuzzFolder& TheFuzzFolder(Feeds feeds, int fedMarket)
{
    static FuzzFolder m(feeds, fedMarket);
    return m;
}

// Offline, the load reads the information menu too (the rxxm target's to
// read): the feeds that reload the table per input load it online.
int LoadTable(CStockDataStore& store, int offline)
{
    TableState() = StockTableState{};
    TableState().extMarketOn = true;
    return store.LoadStockTables(offline);
}

void ReadExtMarkets(CStockDataStore& store)
{
    if (!store.LoadExtMarketCodes())
        return;
    for (int i = 0; i < store.GetExtCount(); ++i) {
        StockRecord* r = store.GetExtStock(i);
        store.GetExtMarketTimes(r->timeIndex);
        GetExtMarketTitle(r);
    }
}

// Calls read for a spread of at most eight securities of the table (of one
// exchange when market is 0 or 1), starting where the seed says, so that
// every record is read over many inputs without reading all of them per
// input.
template <typename Read>
void ForSpreadOfSecurities(CStockDataStore& store, int market, size_t seed, Read read)
{
    const int sz = store.GetStockCount(0), all = store.GetStockCount(10);
    const int first = market == 1 ? sz : 0;
    const int count = market == 0 ? sz : market == 1 ? all - sz : all;
    if (count <= 0)
        return;
    const int step = count < 8 ? 1 : count / 8;
    for (int k = 0, i = int(seed % size_t(step)); k < 8 && i < count; ++k, i += step)
        if (StockRecord* r = store.GetStock(int16_t(first + i)))
            read(r);
}

// The per-security caches of a spread of securities, without opening the
// caches once per security per input. ext: the one cache read, or null for
// all three.
void ReadSecurityCaches(CStockDataStore& store, const char* ext, int market, size_t seed)
{
    static std::vector<uint8_t> buf(8000);
    ForSpreadOfSecurities(store, market, seed, [&](StockRecord* r) {
        if (!ext || EndsWith(ext, ".TIK"))
            ReadTickDataCache(r, buf.data());
        if (!ext || EndsWith(ext, ".TBS"))
            ReadTbsCache(r, buf.data());
        if (!ext || EndsWith(ext, ".TFZ"))
            ReadMinuteDataCache(r, buf.data(), 0, nullptr);
    });
}

// The exchange a cache file is of by its name: 0 for sz..., 1 for sh...,
// else -1.
int MarketOfFile(const std::string& relative)
{
    const size_t slash = relative.find_last_of("\\/");
    const char* file = relative.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    return strncasecmp(file, "sz", 2) == 0 ? 0 : strncasecmp(file, "sh", 2) == 0 ? 1 : -1;
}

void ReadInfoMenu()
{
    InfoMenuList().clear();
    LoadRxxmList();
}

// The category lists and the special blocks, and the limits of a spread of
// securities: six of the eighteen lists and two of the five blocks, chosen
// by the seed, so that over many inputs every one is read.
void ReadLists(CStockDataStore& store, size_t seed)
{
    // Buffers live for the process: a large block per input costs more under
    // the address sanitizer than the look-ups themselves.
    static std::vector<int16_t> out(20000);
    for (int k = 0, list = int(seed % 3); k < 6; ++k, list += 3)
        GetCategoryStocks(-1, list, out.data());
    for (int k = 0, block = int(seed % 5); k < 2; ++k, block = (block + 2) % 5)
        GetCategoryStocks(300 + block, -1, out.data());
    ForSpreadOfSecurities(store, -1, seed / 15, [](StockRecord* r) { CalcLimitPrice(r, r->storedClose, 1); });
}

// The special blocks alone, as block.dat fed them: the first five and a
// spread of five more of the hundred a file may hold, starting where the
// seed says. The other lists do not change with block.dat.
void ReadSpecialBlocks(size_t seed)
{
    static std::vector<int16_t> blockOut(20000);
    for (int block = 0; block < 5; ++block)
        GetCategoryStocks(300 + block, -1, blockOut.data());
    for (int k = 0, block = 5 + int(seed % 19); k < 5 && block < kMaxSpecialBlocks; ++k, block += 19)
        GetCategoryStocks(300 + block, -1, blockOut.data());
}

// The quotes, deep book and order queues of a spread of securities (of one
// exchange when market is 0 or 1), as the quote caches fed them.
void ReadQuotes(CStockDataStore& store, size_t seed, int market = -1)
{
    ForSpreadOfSecurities(store, market, seed, [&store](StockRecord* r) {
        QuoteSnapshot quote {};
        DeepBookRecord deep {};
        OrderQueueRecord queue {};
        store.GetQuote(r, &quote, &deep);
        store.GetQuoteExtra(r, &queue);
    });
}

// What is read off a freshly loaded table: the lists and blocks, the quotes
// and one of the per-security caches (chosen by the seed) of a spread of
// securities, all of which depend on the records loaded. The extended
// markets, big orders, share reform notes and information menus come from
// files of their own and do not change with the table: reading them here
// would only cost time per input.
void ReadTable(CStockDataStore& store, size_t seed)
{
    ReadLists(store, seed);
    ReadQuotes(store, seed);
    static const char* const kCacheKinds[] = {".TIK", ".TBS", ".TFZ"};
    ReadSecurityCaches(store, kCacheKinds[seed % 3], -1, seed / 3);
}

} // namespace

void FuzzTableFile(const char* relative, const uint8_t* data, size_t size)
{
    const Feeds feeds = FeedsOf(relative);
    FuzzFolder& m = TheFuzzFolder(feeds, MarketOfFile(relative));
    const std::string path = m.win + relative;
    const std::string native = plat::ToNativePath(path);
    // The table stays loaded for the whole process: it is made once from the
    // generated files, and reloaded per input only when the input feeds it.
    static CStockDataStore store;
    static bool loaded = false;
    store.SetUserFolder(m.win);
    const size_t seed = size + (size ? data[0] : 0);
    if (!loaded && feeds != Feeds::Table) {
        LoadTable(store, 1);
        loaded = true;
    }
    if (!fuzzscratch::WriteBytes(native, data, size))
        return;
    switch (feeds) {
    case Feeds::Table:
        if (LoadTable(store, 0))
            ReadTable(store, seed);
        break;
    case Feeds::Quotes:
        // The caches fill the quotes, deep books and order queues alone:
        // only those of the fed exchange are read back.
        if (LoadTable(store, 0))
            ReadQuotes(store, seed, MarketOfFile(relative));
        break;
    case Feeds::BaseDbf:
        LoadBaseDbf();
        ReadLists(store, seed);
        break;
    case Feeds::SpecialBlocks:
        LoadSpecialBlocks();
        ReadSpecialBlocks(seed);
        break;
    case Feeds::ExtMarkets:
        ReadExtMarkets(store);
        break;
    case Feeds::SecurityCaches:
        ReadSecurityCaches(store, relative, MarketOfFile(relative), seed);
        break;
    case Feeds::InfoMenu:
        ReadInfoMenu();
        break;
    }
    const auto original = m.files.find(native);
    if (original != m.files.end())
        fuzzscratch::WriteBytes(native, original->second.data(), original->second.size());
    else
        std::remove(native.c_str());
    m.Restore();
}

} // namespace marketgen
