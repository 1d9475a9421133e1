/*
 * Numbers names from 0xC000 upwards in order of first registration, within this process. Map and
 * vector change together under one lock and nothing is removed, so a number keeps its name.
 */
#include "platform/ipc/RegisteredMessage.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<std::string, UINT> byName; // key: upper-case name
    std::vector<std::string> names;               // index: number - 0xC000
};

Table& table()
{
    // Built on first use, so static initialisers elsewhere can register names too.
    static Table t;
    return t;
}

std::string UpperAscii(const char* s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

constexpr UINT kFirst = 0xC000;
constexpr UINT kLast = 0xFFFF;

} // namespace

UINT RegisterWindowMessageA(const char* name)
{
    if (!name || !*name)
        return 0;
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const std::string key = UpperAscii(name);
    auto it = t.byName.find(key);
    if (it != t.byName.end())
        return it->second;
    // Full at 0x4000 names; ones already registered were answered above.
    if (t.names.size() > kLast - kFirst)
        return 0;
    const UINT number = kFirst + static_cast<UINT>(t.names.size());
    // Keeps the spelling of the first registration, while the map key is upper-case.
    t.names.emplace_back(name);
    t.byName.emplace(key, number);
    return number;
}

namespace plat {

std::string RegisteredMessageName(UINT message)
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // The lower bound comes first because the unsigned subtraction would wrap. 0xC002 is index 2.
    if (message < kFirst || message - kFirst >= t.names.size())
        return {};
    return t.names[message - kFirst];
}

// Looks a name up without registering it; 0 means unknown.
UINT FindRegisteredMessage(const char* name)
{
    if (!name || !*name)
        return 0;
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.byName.find(UpperAscii(name));
    return it == t.byName.end() ? 0 : it->second;
}

} // namespace plat
