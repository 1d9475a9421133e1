// Display conversion of a 30 KB mixed text beside a copy of the same bytes.
// check: BM_ConvertText BM_Memcpy <= 20
#include "shared/TextConvert.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string MixedText()
{
    const char* pieces[] = {"上证指数 ", "3051.23 ", "涨跌 +12.05 ", "成交额 2345亿元 ", "深证成指 ",
                            "换手率 1.25% ", "委比 -35.2 ", "当前价格 ", "Vol 1234567 ", "买一 卖一 "};
    std::string s;
    for (size_t i = 0; s.size() < 30 * 1024 - 32; ++i)
        s += pieces[i % (sizeof pieces / sizeof pieces[0])];
    return s;
}

const std::string& Text()
{
    static const std::string text = MixedText();
    return text;
}

void BM_ConvertText(benchmark::State& state)
{
    const std::string& text = Text();
    ConvertText(text.c_str()); // build the tables outside the timing
    for (auto _ : state) {
        const char* out = ConvertText(text.c_str());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ConvertText);

void BM_Memcpy(benchmark::State& state)
{
    const std::string& text = Text();
    std::vector<char> out(kConvertBufferSize);
    for (auto _ : state) {
        std::memcpy(out.data(), text.c_str(), text.size() + 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Memcpy);

} // namespace

BENCHMARK_MAIN();
