// The user folder's binary layout files (col.dat, colwidth.dat,
// Col_warn3.dat, ColwarnTj.dat, col_warn2.dat, col_warn_self.dat,
// user_fx.dat, block.cfg): the first input byte picks the file, the rest is
// its content. Whatever loads stays within the tables' bounds, and what is
// saved loads back to the same tables.
//
// Each file has a user folder of its own that holds only that file, made
// once: writing an input over it leaves the folder as it was, so the
// look-ups of the files it lacks stay cached. The loaded tables are saved
// into one more folder, kept for the process, and loaded back from there.
// The input feeds either the layout files or block.cfg, so only the saves
// and loads of what it fed run (both are met over many inputs).
#include "fuzz/FuzzScratch.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/shell/settings/LayoutFiles.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kLayoutFuzzFiles = 8;
constexpr int kLayoutFuzzBlockFile = 7;
const char* const kLayoutFuzzNames[kLayoutFuzzFiles] = {"col.dat",       "colwidth.dat",      "Col_warn3.dat",
                                                        "ColwarnTj.dat", "col_warn2.dat",     "col_warn_self.dat",
                                                        "user_fx.dat",   "block.cfg"};

struct LayoutFuzzFolders {
    std::array<std::string, kLayoutFuzzFiles> inputNative; // the input file in its folder
    std::array<std::string, kLayoutFuzzFiles> inputWin;    // its folder, as the user folder is kept
    std::string savedWin;                                  // where the tables are saved to
    bool ok = true;
};

const LayoutFuzzFolders& LayoutFuzzSetup()
{
    static const LayoutFuzzFolders folders = [] {
        LayoutFuzzFolders f;
        for (int k = 0; k < kLayoutFuzzFiles; ++k) {
            const std::string dir = fuzzscratch::MakeFolder("layout_files_fuzz-");
            f.ok = f.ok && dir != "/tmp";
            f.inputNative[size_t(k)] = dir + "/" + kLayoutFuzzNames[k];
            f.inputWin[size_t(k)] = plat::ToWinPath(dir) + "\\";
            // The file is there from the start, so that writing the inputs
            // never changes the folder.
            f.ok = f.ok && fuzzscratch::WriteBytes(f.inputNative[size_t(k)], "", 0) && fuzzscratch::DateFolder(dir);
        }
        const std::string saved = fuzzscratch::MakeFolder("layout_files_fuzz-saved-");
        f.ok = f.ok && saved != "/tmp";
        f.savedWin = plat::ToWinPath(saved) + "\\";
        return f;
    }();
    return folders;
}

bool SameTables(const LayoutTables& a, const LayoutTables& b)
{
    return a.orderA == b.orderA && a.orderB == b.orderB && a.orderC == b.orderC && a.orderD == b.orderD &&
           a.orderE == b.orderE && a.orderF == b.orderF && a.orderG == b.orderG && a.layout1 == b.layout1 &&
           std::memcmp(a.widths.data(), b.widths.data(), sizeof a.widths) == 0 &&
           std::memcmp(&a.radar, &b.radar, sizeof a.radar) == 0 &&
           std::memcmp(a.formulaWarns.data(), b.formulaWarns.data(), sizeof a.formulaWarns) == 0 &&
           std::memcmp(&a.warnExtras, &b.warnExtras, sizeof a.warnExtras) == 0 && a.klineBlock == b.klineBlock;
}

void LayoutFuzzTables()
{
    LoadLayoutFiles();
    if (Alerts().priceWarn.size() > size_t(kMaxPriceWarnings) || Alerts().custom.size() > size_t(kMaxCustomAlerts))
        std::abort();
    // Kept for the process: the tables are large for a copy per input.
    static LayoutTables loaded;
    loaded = Layouts();
    const auto priceWarn = Alerts().priceWarn.size();
    const auto custom = Alerts().custom.size();
    AppGlobals().userFolder = LayoutFuzzSetup().savedWin;
    SaveLayoutFiles();
    LoadLayoutFiles();
    if (!SameTables(loaded, Layouts()) || Alerts().priceWarn.size() != priceWarn || Alerts().custom.size() != custom)
        std::abort();
}

void LayoutFuzzBlocks()
{
    LoadUserBlocks();
    if (UserBlockList().size() > size_t(kMaxUserBlocks))
        std::abort();
    const auto blocks = UserBlockList();
    AppGlobals().userFolder = LayoutFuzzSetup().savedWin;
    SaveUserBlocks();
    LoadUserBlocks();
    if (UserBlockList().size() != blocks.size())
        std::abort();
    // A name is at most cut back to a whole character.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const UserBlockEntry& again = UserBlockList()[i];
        if (again.reserved != blocks[i].reserved || blocks[i].name.compare(0, again.name.size(), again.name) != 0 ||
            blocks[i].shortName.compare(0, again.shortName.size(), again.shortName) != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const LayoutFuzzFolders& folders = LayoutFuzzSetup();
    if (!folders.ok || size == 0)
        return 0;
    const int k = data[0] % kLayoutFuzzFiles;
    if (!fuzzscratch::WriteBytes(folders.inputNative[size_t(k)], data + 1, size - 1))
        return 0;
    AppGlobals().userFolder = folders.inputWin[size_t(k)];
    if (k == kLayoutFuzzBlockFile)
        LayoutFuzzBlocks();
    else
        LayoutFuzzTables();
    return 0;
}
