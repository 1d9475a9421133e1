// Formula texts as users type them and as stored formula files bring them:
// whatever compiles runs over a few bars without a crash, and every line
// has the length the engine expects.
#include "outside/qalcen/FormulaLang.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    qalcen::FormulaProgram prog;
    qalcen::LangError err;
    const qalcen::TextRecordFn texts = [](const std::string& t) { return static_cast<int>(t.size()); };
    if (!prog.Compile(text, {"N", "M"}, err, texts)) {
        if (err.line < 1 || err.column < 1 || err.text.empty() || !prog.Lines().empty())
            __builtin_trap();
        return 0;
    }
    static std::vector<CalcBarRecord> bars = [] {
        std::vector<CalcBarRecord> b(40);
        for (size_t i = 0; i < b.size(); ++i) {
            std::memset(&b[i], 0, sizeof b[i]);
            b[i].close = static_cast<float>(10 + (i * 7 % 11));
            b[i].open = b[i].close - 1;
            b[i].high = b[i].close + 2;
            b[i].low = i % 9 ? b[i].close - 2 : 0;
            b[i].volume = static_cast<int32_t>(i * 100);
        }
        return b;
    }();
    const double p[7] = {3, 5, 0, 0, 0, 0, 0};
    std::vector<qalcen::Series> out;
    const int n = static_cast<int>(bars.size());
    prog.Run(bars.data(), n, p, out);
    if (out.size() < prog.Lines().size())
        __builtin_trap();
    for (size_t l = 0; l < prog.Lines().size(); ++l)
        if (out[l].size() != size_t(n) && out[l].size() != size_t(6 * n + 1))
            __builtin_trap();
    return 0;
}
