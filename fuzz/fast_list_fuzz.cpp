// The quick-function list file fast.dat as a customer's folder holds it:
// loaded, an entry added and one removed; every record comes out closed
// with a usable image, and a change keeps every other byte.

#include "fuzz/FuzzScratch.h"
#include "platform/fs/File.h"
#include "trading/shell/trees/FastList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = fuzzscratch::MakeWinFolder("fast_list_fuzz.");
    const std::string path = folder + "fast.dat";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!fuzzscratch::WriteWinFile(path, bytes))
        return 0;
    const trees::CFastList list(path);
    const auto entries = list.Load();
    if (entries.size() != size / 66 && size <= trees::CFastList::kMaxFileBytes)
        std::abort();
    for (const auto& e : entries)
        if (std::strlen(e.item.text) >= sizeof e.item.text || e.item.imageIndex < 0 || e.item.imageIndex > 25)
            std::abort();
    FunctionItem added {};
    added.pageId = 1901;
    added.functionId = 3000;
    std::strcpy(added.text, "x");
    if (list.Append(added)) {
        std::string after;
        plat::ReadWholeFile(path, after);
        const size_t at = size / 66 * 66;
        if (after.size() != size + 66 || after.compare(0, at, bytes, 0, at) != 0 ||
            after.compare(at + 66, std::string::npos, bytes, at, std::string::npos) != 0)
            std::abort();
    }
    if (!entries.empty())
        list.Remove(entries.front().raw);
    return 0;
}
