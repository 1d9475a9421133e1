/*
 * Keeps the web view's current address and security in the application globals and turns a link
 * template into an address, cutting it to its slot first, then placing the code and leaving user
 * and password to FillUserAddress.
 */
#include "terminal/shell/web/WebLinks.h"

#include "platform/text/CodePage.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/shell/dispatch/Dispatch.h"

std::string& CurrentWebAddress() { return AppGlobals().webAddress; }
std::string CurrentWebCode() { return AppGlobals().webSecurity.code; }
int16_t CurrentWebMarket() { return AppGlobals().webSecurity.market; }

void SetCurrentWebSecurity(const std::string& code, int16_t market)
{
    AppGlobals().webSecurity = SecurityRef{code, market};
    // The dispatch area holds its own copy, which has to change together with the globals.
    DispatchShared().webSecurity = AppGlobals().webSecurity;
}

std::string CutToWebSlot(const std::string& text)
{
    if (text.size() <= kWebLinkSlot)
        return text;
    // Walks from the start because a trail byte can look like a lead byte. With 253 single bytes
    // before a double-byte character, 253 + 2 exceeds 254, so 253 bytes are returned.
    size_t end = 0;
    while (end < text.size()) {
        const size_t step = plat::IsLeadByte(936, static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
        if (end + step > kWebLinkSlot)
            break;
        end += step;
    }
    return text.substr(0, end);
}

std::string FillWebLink(const std::string& link, const std::string& code, const std::string& user,
                        const std::string& password, bool allowPlain)
{
    std::string out = CutToWebSlot(link);
    const size_t at = out.find("xxxxxx");
    if (at != std::string::npos && code.size() >= 6)
        out.replace(at, 6, code.substr(0, 6));
    return FillUserAddress(out, user, password, allowPlain);
}
