// Outside input of the web links and the updater's argument: the bytes are a
// link of webinfo.ini or of the server's notices (its slot, its placeholders,
// a local advertisement page) and the new-version notice record whose
// address becomes the updater's one argument.
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/frame/ExternalPrograms.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/web/WebLinks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string slot = CutToWebSlot(text);
    if (slot.size() > kWebLinkSlot || text.compare(0, slot.size(), slot) != 0)
        std::abort();
    const std::string filled = FillWebLink(text, "600000", "user", "secret", false);
    // The password never goes into an address that is not https (the scheme
    // is case-blind): there the address is the same whatever the password.
    // (Looking for the password's text would not do: the text around a
    // placeholder that is cut out may spell it.)
    if (strncasecmp(text.c_str(), "https://", 8) != 0 &&
        filled != FillWebLink(text, "600000", "user", "another one", false))
        std::abort();
    const std::string page = LocalAdPage(text, "C:\\Qor\\V0002\\");
    if (!page.empty() && (page.compare(0, 8, "file:///") != 0 || page.find("/../") != std::string::npos ||
                          page.find("hq_cache/") == std::string::npos))
        std::abort();

    VersionNoticeRecord notice;
    std::memset(&notice, 0, sizeof notice);
    if (size)
        std::memcpy(&notice, data, size < sizeof notice ? size : sizeof notice);
    notice.text[sizeof notice.text - 1] = '\0';
    const std::string address = NoticeUpdateAddress(notice);
    if (address.size() > 118 + 10)
        std::abort();
    if (IsUpdaterAddress(address))
        for (char c : address)
            if (c == ' ' || c == '&' || c == '"' || static_cast<unsigned char>(c) < 0x20)
                std::abort();
    int32_t date = 0;
    if (size)
        std::memcpy(&date, data, size < 4 ? size : 4);
    const int32_t before = PreviousTradingDay(date);
    (void)before;
    return 0;
}
