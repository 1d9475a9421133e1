// Display conversion of a 30 KB mixed text beside a copy of the same bytes
// (and beside the look-ups of its double-byte characters alone, the least
// any table conversion must do), and of 10,000 short texts (4-12
// characters, a grid's cells) beside copying each of them into one buffer.
// check: BM_ConvertText BM_LookUpEachDoubleByteCharacter <= 2
// check: BM_ConvertShortTexts BM_CopyShortTexts <= 3
#include "shared/TextConvert.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#include <cstdint>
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

// The floor of any table conversion on this text: one look-up in a table of
// 65,536 two-byte entries per double-byte character, and nothing else (no
// reading of the text, no single-byte characters, no output text). The
// lead bytes are found outside the timing.
void BM_LookUpEachDoubleByteCharacter(benchmark::State& state)
{
    const std::string& text = Text();
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x81 && b <= 0xFE && i + 1 < text.size()) {
            codes.push_back(static_cast<uint16_t>(b | static_cast<unsigned char>(text[i + 1]) << 8));
            ++i;
        }
    }
    std::vector<uint16_t> table(65536);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint16_t>(i * 40503u);
    std::vector<uint16_t> out(codes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < codes.size(); ++i)
            out[i] = table[codes[i]];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["characters"] = static_cast<double>(codes.size());
}
BENCHMARK(BM_LookUpEachDoubleByteCharacter);

// Security names, prices and volumes as a grid shows them.
const std::vector<std::string>& ShortTexts()
{
    static const std::vector<std::string> texts = [] {
        const char* chars[] = {"浦", "发", "银", "行", "深", "证", "成", "指", "万", "科", "A", "1", "2", ".",
                               "5", "0", "%", "+", "-", "亿", "手", "涨", "跌", "停"};
        const size_t nChars = sizeof chars / sizeof chars[0];
        std::vector<std::string> out;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        };
        for (int i = 0; i < 10000; ++i) {
            std::string t;
            const unsigned len = 4 + next() % 9;
            for (unsigned c = 0; c < len; ++c)
                t += chars[next() % nChars];
            out.push_back(t);
        }
        return out;
    }();
    return texts;
}

void BM_ConvertShortTexts(benchmark::State& state)
{
    const std::vector<std::string>& texts = ShortTexts();
    ConvertText(texts[0].c_str());
    for (auto _ : state) {
        for (const std::string& t : texts) {
            const char* out = ConvertText(t.c_str());
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertShortTexts);

void BM_CopyShortTexts(benchmark::State& state)
{
    const std::vector<std::string>& texts = ShortTexts();
    std::vector<char> out(kConvertBufferSize);
    for (auto _ : state) {
        for (const std::string& t : texts) {
            const char* src = t.c_str();
            benchmark::DoNotOptimize(src);
            std::memcpy(out.data(), src, std::strlen(src) + 1);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyShortTexts);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
