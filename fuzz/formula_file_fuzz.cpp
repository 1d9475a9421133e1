// The user formula file as it may be found in the user folder: cut,
// damaged or made up. The good entries decode, each within the bounds the
// engine relies on, and an engine loads the file without a crash.
#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/FormulaStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const qalcen::StoredFormula& f : qalcen::DecodeFormulaFile(bytes))
        if (f.type < 0 || f.type > 4 || f.name.empty() || f.name.size() > 13 || f.params.size() > 6)
            __builtin_trap();
    // Through a real engine on a real folder.
    char folder[] = "/tmp/formula_file_fuzzXXXXXX";
    if (!mkdtemp(folder))
        return 0;
    const std::string path = std::string(folder) + "/UserFormula.dat";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    {
        CalcInterface engine;
        const std::string dir = std::string(folder) + "/";
        engine.Init(dir.c_str(), dir.c_str(), "", "");
        for (int t = 0; t < CALC_GROUP_COUNT; ++t)
            for (int i = 0; i < engine.GetIndexNum(t); ++i)
                if (!engine.GetIndexInfo(t, i))
                    __builtin_trap();
    }
    std::remove(path.c_str());
    rmdir(folder);
    return 0;
}
