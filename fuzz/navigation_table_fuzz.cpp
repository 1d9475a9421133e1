// Navigation tables as the download leaves them (hq_cache\solvNN.dat):
// parsed plain and through the decipher of the server's files.

#include "terminal/blocks/NavigationHits.h"

#include "fuzz/FuzzMarket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Parses the input directly as a navigation table and aborts if the hits break their limits. The
// same bytes then become a cache file, which FindNavigationHits reads as plain and as enciphered.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CStockDataStore* store = fuzzscratch::LoadSmallMarket("navigation_table_fuzz.");
    NavItem item;
    item.name = "fuzz";
    item.fileNumber = 3;
    item.sectionNames = {"a", "b", "c"};
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<NavHit> hits;
    // The lookup accepts six-character codes as 1 and answers -1 for others.
    ParseNavigationText(item, 0, text, 1, [](const std::string& code) { return code.size() == 6 ? 1 : -1; }, hits);
    if (hits.size() > kMaxNavHits)
        std::abort();
    // The item has three sections, so indexes run 0 to 2.
    for (const NavHit& h : hits)
        if (h.sectionIndex < 0 || h.sectionIndex >= 3 || h.row < 1)
            std::abort();
    // The name matches fileNumber 3.
    fuzzscratch::WriteWinFile(store->UserFolder() + "hq_cache\\solv03.dat", data, size);
    for (bool enciphered : {false, true}) {
        item.enciphered = enciphered;
        FindNavigationHits(store->UserFolder(), {item}, 0);
    }
    return 0;
}
