// mark.dat as the security table and the mark tips read it.

#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"

#include "fuzz/FuzzScratch.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Stores the input as mark.dat in the user folder given to the store, then asks for the tip of one
// security marked with a note. The same bytes then go through the mark text escaping as a string.
// No result is compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string folder = fuzzscratch::MakeWinFolder("mark_file_fuzz.");
    static CStockDataStore store;
    store.SetUserFolder(folder);
    fuzzscratch::WriteWinFile(folder + "mark.dat", data, size);
    StockRecord r{};
    std::memcpy(r.code, "600000", 6);
    std::memcpy(r.name, "name", 4);
    r.market = 1;
    r.mark = kMarkNote;
    std::string tip;
    GetStockMarkTip(tip, &r, 1);
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string back = UnescapeMarkText(EscapeMarkText(text));
    (void)back;
    // Unescaped as it came, the input can hold broken escapes.
    UnescapeMarkText(text);
    return 0;
}
