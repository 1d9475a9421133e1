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

namespace {

template <size_t N> void FundamentalsFuzzEnds(const char (&text)[N])
{
    if (strnlen(text, N) >= N)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = fuzzscratch::MakeFolder("fundamentals_config_fuzz-");
    if (folder == "/tmp")
        return 0;
    std::filesystem::create_directories(folder + "/CWCfg");
    for (const char* name : {"maingn.dat", "gncfg0.dat", "gncfg1.dat", "gncfg2.dat", "gncfg3.dat"})
        if (!fuzzscratch::WriteBytes(folder + "/CWCfg/" + name, data, size))
            return 0;
    CFinDataHost host;
    host.LoadFunctionConfigFrom(plat::ToWinPath(folder) + "\\");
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
