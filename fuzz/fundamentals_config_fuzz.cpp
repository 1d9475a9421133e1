// The fundamentals function files of the program folder (CWCfg\maingn.dat
// and the gncfg<n>.dat it names): one input is written as maingn.dat and
// as gncfg0.dat to gncfg3.dat, so its [MAINGN] and [GN] sections both
// count. Whatever they hold, the counts stay within their bounds and every
// text ends within its field.
#include "fuzz/FuzzScratch.h"
#include "terminal/lists/fundamentals/FinDataHost.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

template <size_t N> void FundamentalsFuzzEnds(const char (&text)[N])
{
    if (strnlen(text, N) >= N)
        std::abort();
}

// The folder is made once. The four gncfg files are further names of
// maingn.dat, so one write per input gives all five the input; where the
// file system has no such names, each is written.
struct FundamentalsConfigSetup {
    std::string folder = fuzzscratch::MakeFolder("fundamentals_config_fuzz-");
    std::string root = plat::ToWinPath(folder) + "\\";
    std::string files[5];
    bool linked = false;
    FundamentalsConfigSetup()
    {
        if (folder == "/tmp")
            return;
        std::filesystem::create_directories(folder + "/CWCfg");
        const char* const names[5] = {"maingn.dat", "gncfg0.dat", "gncfg1.dat", "gncfg2.dat", "gncfg3.dat"};
        for (int i = 0; i < 5; ++i)
            files[i] = folder + "/CWCfg/" + names[i];
        linked = fuzzscratch::WriteBytes(files[0], "", 0);
        for (int i = 1; i < 5 && linked; ++i)
            linked = ::link(files[0].c_str(), files[i].c_str()) == 0;
        fuzzscratch::DateFolder(folder + "/CWCfg");
        fuzzscratch::DateFolder(folder);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FundamentalsConfigSetup setup;
    if (setup.folder == "/tmp")
        return 0;
    for (int i = 0; i < (setup.linked ? 1 : 5); ++i)
        if (!fuzzscratch::WriteBytes(setup.files[i], data, size))
            return 0;
    CFinDataHost host;
    host.LoadFunctionConfigFrom(setup.root);
    const FinFunctionConfig& c = FinConfig();
    if (c.mains.size() > 20 || c.subs.size() != c.mains.size())
        std::abort();
    for (const MainGnEntry& m : c.mains) {
        FundamentalsFuzzEnds(m.name);
        FundamentalsFuzzEnds(m.desc);
    }
    for (const auto& list : c.subs) {
        if (list.size() > 50)
            std::abort();
        for (const GnRecord& r : list) {
            if (r.columnCount < 0 || r.columnCount > 50 || r.columns.size() != size_t(r.columnCount))
                std::abort();
            FundamentalsFuzzEnds(r.name);
            FundamentalsFuzzEnds(r.desc);
            for (const GnColumn& col : r.columns) {
                FundamentalsFuzzEnds(col.title);
                FundamentalsFuzzEnds(col.name);
                FundamentalsFuzzEnds(col.outName);
                FundamentalsFuzzEnds(col.formula);
                CFinDataHost::ParseFieldRef(col.formula);
            }
        }
    }
    return 0;
}
