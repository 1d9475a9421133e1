#pragma once
// Handing an address to the user's desktop.

#include <string>

namespace plat {

// Opens a web address or a document with the user's desktop (GBK text).
bool OpenUrl(const std::string& url);

} // namespace plat
