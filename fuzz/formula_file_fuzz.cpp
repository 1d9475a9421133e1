// The user formula file as it may be found in the user folder: cut,
// damaged or made up. The good entries decode, each within the bounds the
// engine relies on, and an engine loads the file without a crash.
#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/FormulaStore.h"

#include "fuzz/FuzzScratch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace {

// Whether an engine has loaded these entries before in this process. The
// engine reads the file through the same decoder and nothing else of it,
// and starts from the same folder every time (see below), so a file whose
// entries decode as an earlier one's would only repeat that load; most
// mutations of a file change bytes that no entry keeps (the tail after a
// damaged entry, a count). The entries are told apart by their encoding,
// which writes every field.
bool FormulaFuzzLoadedBefore(const std::vector<qalcen::StoredFormula>& decoded)
{
    static std::unordered_set<size_t> loaded;
    if (loaded.size() >= (size_t(1) << 20))
        loaded.clear();
    return !loaded.insert(std::hash<std::string>()(qalcen::EncodeFormulaFile(decoded))).second;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<qalcen::StoredFormula> decoded = qalcen::DecodeFormulaFile(bytes);
    for (const qalcen::StoredFormula& f : decoded)
        if (f.type < 0 || f.type > 4 || f.name.empty() || f.name.size() > 13 || f.params.size() > 6)
            __builtin_trap();
    // A file that gives no entry leaves the engine as it was made, so only
    // files with entries not loaded before are worth an engine (each engine
    // reserves its fixed record tables, which costs more than the rest of
    // the input under the address sanitizer).
    if (decoded.empty() || FormulaFuzzLoadedBefore(decoded))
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
    // The texts of DRAWTEXT lines the load compiled went into the folder's
    // text file: the next input starts without them, as this one did.
    ::unlink((folder + "/PriText.dat").c_str());
    return 0;
}
