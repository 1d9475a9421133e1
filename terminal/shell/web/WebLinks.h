#pragma once
// The address the web view shows next and the security last filled into a
// link (AppGlobals' webAddress and webSecurity), and how a link template of
// webinfo.ini becomes an address.

#include <cstdint>
#include <string>

// Shared state of the web views, GUI thread only.
std::string& CurrentWebAddress();
std::string CurrentWebCode();
int16_t CurrentWebMarket();
void SetCurrentWebSecurity(const std::string& code, int16_t market);

// A link slot holds at most 254 characters: a longer text is cut, never in
// the middle of a double-byte character.
constexpr size_t kWebLinkSlot = 254;
std::string CutToWebSlot(const std::string& text);

// The first "xxxxxx" becomes the six characters of the code (the length
// does not change); then "qor_username" is the user and the password is
// filled only into an https address (or with allowPlain). An empty or
// short code leaves the placeholder.
std::string FillWebLink(const std::string& link, const std::string& code, const std::string& user,
                        const std::string& password, bool allowPlain);
