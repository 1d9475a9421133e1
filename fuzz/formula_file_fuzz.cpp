// The user formula file as it may be found in the user folder: cut,
// damaged or made up. The good entries decode, each within the bounds the
// engine relies on, and an engine loads the file without a crash.
#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/FormulaStore.h"

#include "fuzz/FuzzScratch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<qalcen::StoredFormula> decoded = qalcen::DecodeFormulaFile(bytes);
    for (const qalcen::StoredFormula& f : decoded)
        if (f.type < 0 || f.type > 4 || f.name.empty() || f.name.size() > 13 || f.params.size() > 6)
            __builtin_trap();
    // The engine reads the file through the same decoder: a file that gives
    // no entry leaves it as it was made, so only files with entries are
    // worth an engine (each engine reserves its fixed record tables).
    if (decoded.empty())
        return 0;
    // Through a real engine on a real folder, made once on a memory file
    // system; the file is written without a flush.
    static const std::string folder = fuzzscratch::MakeFolder("formula_file_fuzz");
    if (folder == "/tmp" || !fuzzscratch::WriteBytes(folder + "/UserFormula.dat", bytes))
        return 0;
    {
        CalcInterface engine;
        const std::string dir = folder + "/";
        engine.Init(dir.c_str(), dir.c_str(), "", "");
        for (int t = 0; t < CALC_GROUP_COUNT; ++t)
            for (int i = 0; i < engine.GetIndexNum(t); ++i)
                if (!engine.GetIndexInfo(t, i))
                    __builtin_trap();
    }
    return 0;
}
