// The capital-change store over arbitrary bytes: the input becomes the
// capital-change, relation, profile and grade files, then every look-up and
// an adjustment run.
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"

#include "fuzz/FuzzScratch.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
const std::string& BaseInfoFolder()
{
    static std::string folder = [] {
        std::string f = fuzzscratch::MakeFolder("qor_gbbqfuzz_") + "/";
        plat::CreateDirectories(f + "hq_cache");
        return f;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& f = BaseInfoFolder();
    HistoryConfig().gpGrade = 1;
    // The gbbq image keeps a count that matches its size half of the time.
    std::string gbbq(reinterpret_cast<const char*>(data), size);
    if (size >= 4 && (data[0] & 1)) {
        const int32_t n = int32_t((size - 4) / 29);
        std::memcpy(gbbq.data(), &n, 4);
        gbbq.resize(4 + size_t(n) * 29);
    }
    fuzzscratch::WriteWinFile(f + "hq_cache/gbbq", gbbq);
    for (const char* name : {"hq_cache/relation.dat", "hq_cache/profile.dat", "hq_cache/stockgrade.dat"})
        fuzzscratch::WriteWinFile(f + name, data, size);
    CBaseInfoStore store(f);
    store.LoadCapitalChanges();
    StockRecord r {};
    if (!store.Records().empty()) {
        std::memcpy(r.code, store.Records()[0].code, 7);
        r.market = store.Records()[0].market;
    }
    std::vector<CapitalChangeRecord> changes(64);
    store.GetCapitalChanges(&r, changes.data(), 64, 0);
    store.GetTodayCapitalChanges(changes.data(), 64);
    const int32_t dates[] = {19900101, 20100101, 20301231};
    float t[3], z[3];
    store.GetCapitalSeries(&r, dates, t, z, 3, 1, 1);
    store.GetCapitalAtDate(&r, 20100101, t, z, 1, 1);
    std::vector<RelatedStockEntry> rel(16);
    store.GetRelatedStocks(&r, rel.data(), 16);
    const ProfileEntry* p = nullptr;
    store.GetProfileTable(&p);
    std::vector<ProfileEntry> prof(8);
    store.GetStockProfile(&r, prof.data(), 8);
    const GradeEntry* g = nullptr;
    store.GetGradeTable(&g);
    std::vector<GradeEntry> grades(8);
    store.GetStockGrades(r.code, grades.data(), 8);
    KLineBar bars[8] = {};
    for (int i = 0; i < 8; ++i) {
        bars[i].date = 19950101 + i * 40000;
        bars[i].open = bars[i].high = bars[i].low = bars[i].close = 10;
    }
    // Three of the twelve modes and periods, chosen by the input: over many
    // inputs all are met, and every adjustment looks the records up anew.
    const size_t pick = size ? data[size / 2] : 0;
    for (size_t k = 0; k < 3; ++k) {
        const size_t combo = (pick + 5 * k) % 12;
        const int mode = 1 + int(combo / 3);
        const int period = combo % 3 == 0 ? 4 : combo % 3 == 1 ? 5 : 9;
        store.AdjustDayBars(&r, bars, 0, 7, 8, mode, period);
        store.AdjustMinuteBars(&r, bars, 0, 7, 8, mode, mode & 1);
    }
    return 0;
}
