// fisdat_gen DIR [--date yyyymmdd] [--sz N] [--sh N]
// Writes the fundamentals demo into the program folder DIR: the stand-in
// library's catalogue and records (DIR/Fisdat/) for every share of the
// market the quote server generates with the same sizes, and the function
// files of the fundamentals view (DIR/CWCfg/). The date (default today)
// decides the newest report period.
#include "tests/support/market_gen/FisdatGen.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: fisdat_gen DIR [--date yyyymmdd] [--sz N] [--sh N]\n");
        return 2;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    marketgen::Options options;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--date" && value > 19900101 && value < 30000101)
            date = value;
        else if (key == "--sz" && value > 0 && value <= 6000)
            options.szCount = value;
        else if (key == "--sh" && value > 0 && value <= 6000)
            options.shCount = value;
        else {
            std::fprintf(stderr, "fisdat_gen: bad argument %s\n", argv[i]);
            return 2;
        }
    }
    const marketgen::Market market = marketgen::Generate(options);
    if (!marketgen::WriteFundamentals(argv[1], market, date)) {
        std::fprintf(stderr, "fisdat_gen: could not write below %s\n", argv[1]);
        return 1;
    }
    std::printf("fundamentals written below %s for %zu securities\n", argv[1], market.base.size());
    return 0;
}
