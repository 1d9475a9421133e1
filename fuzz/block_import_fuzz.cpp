// Block files imported by the block manager from wherever the user picked
// them: into a block that has members (byte 0 even: keep them, odd:
// replace them with a copy of the file), into an empty one, and the same
// bytes as the text the code scanner imports from.
#include "terminal/blocks/BlockManager.h"

#include "fuzz/FuzzMarket.h"
#include "fuzz/FuzzScratch.h"
#include "platform/ui/MessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockDataStore.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

int g_blockImportAnswer = IDYES;

struct BlockImportSetup {
    CStockDataStore* store = fuzzscratch::LoadSmallMarket("block_import_fuzz.");
    std::string source;
    std::string mine, other, mineImage;
    BlockImportSetup()
    {
        AppGlobals().userFolder = store->UserFolder();
        TableState().extMarketOn = true;
        store->LoadExtMarketCodes();
        UserBlockList() = {{"Mine", "MINE", 0}, {"Other", "OTHR", 7}};
        UserBlockNames::Provide(&UserBlockListNames());
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return g_blockImportAnswer; });
        source = store->UserFolder() + "in.EBK";
        mine = store->UserFolder() + "blocknew\\MINE.blk";
        other = store->UserFolder() + "blocknew\\OTHR.blk";
        const StockRecord* a = store->GetStock(0);
        const StockRecord* b = store->GetStock(1);
        mineImage = "\r\n" + BlockKeyOf(a) + "\r\n" + BlockKeyOf(b);
        BlockManagerHooks().chooseImportFile = [this](std::string& path) {
            path = source;
            return true;
        };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BlockImportSetup setup;
    if (size > 200000)
        return 0;
    fuzzscratch::WriteWinFile(setup.source, data, size);
    fuzzscratch::WriteWinFile(setup.mine, setup.mineImage);
    fuzzscratch::WriteWinFile(setup.other, "", 0);
    g_blockImportAnswer = size > 0 && (data[0] & 1) ? IDNO : IDYES;
    {
        CBlockManager m;
        m.FillBlockList();
        if (m.Select(2))
            m.ImportBlock();
        m.Members();
    }
    {
        CBlockManager m;
        m.FillBlockList();
        if (m.Select(3)) {
            m.ImportBlock();
            m.ImportScanText(std::string(reinterpret_cast<const char*>(data), size));
        }
    }
    return 0;
}
