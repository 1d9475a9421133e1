// Block files as users and old versions leave them: read, add, remove and
// reorder over a damaged blocknew\ZXG.blk of a small generated market.

#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockDataStore.h"

#include "fuzz/FuzzMarket.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/ui/MessageBox.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Edits a damaged block file in place and checks that its members survive. The market is loaded
// once per process, while the block file is rewritten for every input. A first read supplies the
// stock indices that the edits work on, and a second read shows what they left.
CStockDataStore* BlockFileSetup()
{
    static CStockDataStore* store = [] {
        CStockDataStore* s = fuzzscratch::LoadSmallMarket("block_file_fuzz.");
        TableState().extMarketOn = true;
        s->LoadExtMarketCodes();
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        return s;
    }();
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CStockDataStore* store = BlockFileSetup();
    std::string path = store->UserFolder() + "blocknew\\ZXG.blk";
    fuzzscratch::WriteWinFile(path, data, size);
    std::vector<int16_t> members = ReadBlockMembers(0);
    // front() and back() need at least one member; with exactly one, both name the same stock.
    if (!members.empty()) {
        SwapStocksInBlockFile(0, members.front(), members.back());
        MoveStockInBlockFile(0, members.back(), members.front());
        RemoveStockFromBlockFile(kBlockKindFavourites, 0, members.front());
        AddStockToBlockFile(0, store->GetStock(members.back())->code, GetStockMarket(store->GetStock(members.back())));
    }
    std::vector<int16_t> after = ReadBlockMembers(0);
    // One member fewer is tolerated: from 5 members, 4 left pass and 3 abort.
    if (after.size() + 1 < members.size())
        std::abort(); // a reorder lost members
    return 0;
}
