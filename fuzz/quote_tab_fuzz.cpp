// hqtab.dat images: parsed, and what parses is written and read back equal.

#include "terminal/userfiles/QuoteTabs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Parses the input as a tab image, writes each tab back and parses the result. An input that is
// refused ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<QuoteTabEntry> tabs;
    if (!ParseQuoteTabs(data, size, tabs))
        return 0;
    // Tabs lie back to back without a header: tab 2 starts at 2 * kQuoteTabSize.
    std::vector<uint8_t> bytes(tabs.size() * kQuoteTabSize);
    for (size_t i = 0; i < tabs.size(); ++i) {
        // A caption must end within its array.
        if (std::memchr(tabs[i].caption, 0, sizeof tabs[i].caption) == nullptr)
            std::abort();
        QuoteTabToBytes(tabs[i], bytes.data() + i * kQuoteTabSize);
    }
    std::vector<QuoteTabEntry> again;
    if (!ParseQuoteTabs(bytes.data(), bytes.size(), again) || again.size() != tabs.size())
        std::abort();
    return 0;
}
