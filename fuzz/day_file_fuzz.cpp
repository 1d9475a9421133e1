// History readers over arbitrary file bytes: the input becomes a day file, a
// five-minute file and an ex-day file of one security, read in a spread of
// the periods.
#include "terminal/market/HistoryFile.h"

#include "fuzz/FuzzScratch.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const std::string& DayFileRoot()
{
    static std::string root = [] {
        std::string r = fuzzscratch::MakeFolder("qor_dayfuzz_") + "/";
        for (const char* sub : {"sh/lday", "sh/fzline", "sh/exday"})
            plat::CreateDirectories(r + sub);
        return r;
    }();
    return root;
}

// The three files of the security, in native form, named once.
const std::vector<std::string>& DayFuzzFiles()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> f;
        for (const char* path : {"sh/lday/sh510050.day", "sh/fzline/sh510050.lc5", "sh/exday/sh510050.exd"})
            f.push_back(plat::ToNativePath(DayFileRoot() + path));
        return f;
    }();
    return files;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HistoryConfig().historyRoot = DayFileRoot();
    StockRecord r {};
    std::memcpy(r.code, "510050", 6); // a fund: the tenfold rule runs too
    r.market = 1;
    r.lotSize = 100;
    r.amountMultiplier = 1;
    for (const std::string& path : DayFuzzFiles())
        fuzzscratch::WriteBytes(path, data, size);
    // Three of the thirteen periods, chosen by the input (three and
    // thirteen have no common factor, so the three differ): over many
    // inputs every period reads every form of file.
    const size_t pick = size + (size ? data[size - 1] : 0);
    for (size_t k = 0; k < 3; ++k) {
        const int period = int((pick + 3 * k) % 13);
        const int cap = GetHistoryCapacity(&r, period, 3);
        if (cap <= 0)
            continue;
        // One buffer for the process: a new one of the full capacity per
        // period and input cost more under the address sanitizer than the
        // readers themselves.
        static std::vector<KLineBar> bars;
        if (bars.size() < static_cast<size_t>(cap))
            bars.resize(static_cast<size_t>(cap));
        ReadHistoryFile(&r, bars.data(), cap, period, 3);
        ReadHistoryFile(&r, bars.data(), 1, period, 3);
        ReadKLinesBetween(&r, bars.data(), cap, 20000101, 20301231, period, 3);
    }
    static std::vector<ExdayRecord> ex;
    const int exCap = GetExdayCapacity(&r);
    if (ex.size() < static_cast<size_t>(exCap))
        ex.resize(static_cast<size_t>(exCap));
    ReadExdayBetween(&r, ex.data(), exCap, 0, 99999999);
    return 0;
}
