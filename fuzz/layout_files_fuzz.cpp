// The user folder's binary layout files (col.dat, colwidth.dat,
// Col_warn3.dat, ColwarnTj.dat, col_warn2.dat, col_warn_self.dat,
// user_fx.dat, block.cfg): the first input byte picks the file, the rest is
// its content. Whatever loads stays within the tables' bounds, and what is
// saved loads back to the same tables.
#include "fuzz/FuzzScratch.h"
#include "terminal/core/AppGlobals.h"
#include "terminal/core/BlockFile.h"
#include "terminal/core/LayoutTables.h"
#include "terminal/core/SecurityCheck.h"
#include "terminal/shell/settings/LayoutFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char* const kFiles[8] = {"col.dat",       "colwidth.dat",      "Col_warn3.dat", "ColwarnTj.dat",
                               "col_warn2.dat", "col_warn_self.dat", "user_fx.dat",   "block.cfg"};

bool SameTables(const LayoutTables& a, const LayoutTables& b)
{
    return a.orderA == b.orderA && a.orderB == b.orderB && a.orderC == b.orderC && a.orderD == b.orderD &&
           a.orderE == b.orderE && a.orderF == b.orderF && a.orderG == b.orderG && a.layout1 == b.layout1 &&
           std::memcmp(a.widths.data(), b.widths.data(), sizeof a.widths) == 0 &&
           std::memcmp(&a.radar, &b.radar, sizeof a.radar) == 0 &&
           std::memcmp(a.formulaWarns.data(), b.formulaWarns.data(), sizeof a.formulaWarns) == 0 &&
           std::memcmp(&a.warnExtras, &b.warnExtras, sizeof a.warnExtras) == 0 && a.klineBlock == b.klineBlock;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = fuzzscratch::MakeFolder("layout_files_fuzz-");
    if (folder == "/tmp" || size == 0)
        return 0;
    const char* name = kFiles[data[0] % 8];
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove(entry.path(), ec);
    if (!fuzzscratch::WriteBytes(folder + "/" + name, data + 1, size - 1) || !fuzzscratch::DateFolder(folder))
        return 0;
    AppGlobals().userFolder = plat::ToWinPath(folder) + "\\";

    LoadLayoutFiles();
    LoadUserBlocks();
    if (Alerts().priceWarn.size() > size_t(kMaxPriceWarnings) || Alerts().custom.size() > size_t(kMaxCustomAlerts) ||
        UserBlockList().size() > size_t(kMaxUserBlocks))
        std::abort();
    const LayoutTables loaded = Layouts();
    const auto priceWarn = Alerts().priceWarn.size();
    const auto custom = Alerts().custom.size();
    const auto blocks = UserBlockList();
    SaveLayoutFiles();
    SaveUserBlocks();
    LoadLayoutFiles();
    LoadUserBlocks();
    if (!SameTables(loaded, Layouts()) || Alerts().priceWarn.size() != priceWarn || Alerts().custom.size() != custom ||
        UserBlockList().size() != blocks.size())
        std::abort();
    // A name is at most cut back to a whole character.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const UserBlockEntry& again = UserBlockList()[i];
        if (again.reserved != blocks[i].reserved || blocks[i].name.compare(0, again.name.size(), again.name) != 0 ||
            blocks[i].shortName.compare(0, again.shortName.size(), again.shortName) != 0)
            std::abort();
    }
    return 0;
}
