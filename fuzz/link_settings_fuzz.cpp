// connect.cfg comes from installations and the broker: its host and proxy
// tables and the sealed proxy password must load from any bytes within the
// tables.
#include "fuzz/FuzzScratch.h"
#include "platform/fs/Path.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/transport/WtReconnect.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The same bytes are used twice: first as a stored proxy password to open, then as a settings file
// loaded into the global host and proxy tables. After each step the results are checked, and a
// broken rule aborts.
bool Terminated(const char* field, size_t size)
{
    return std::memchr(field, 0, size) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string plain;
    bool wasPlain = false;
    const bool opened = OpenProxyPassword(text, plain, &wasPlain);
    // Text without the prefix, if accepted, must come back unchanged: "abc" opens as "abc".
    if (opened && text.compare(0, 4, "QPD:") != 0 && plain != text)
        std::abort();
    // A failed opening must leave no partial text behind.
    if (!opened && !plain.empty())
        std::abort();

    const std::string path = fuzzscratch::WriteInput("link_settings_fuzz-", data, size);
    if (path.empty())
        return 0;
    LoadHostLists(plat::ToWinPath(path).c_str());
    if (g_hostTable.count < 0 || g_hostTable.count > kMaxWtHosts || g_sslHostTable.count != g_hostTable.count)
        std::abort();
    // With no hosts the current index is not checked; with 3 it must be 0 to 2.
    if (g_hostTable.count && (g_hostTable.current < 0 || g_hostTable.current >= g_hostTable.count))
        std::abort();
    for (int i = 0; i < g_hostTable.count; ++i)
        if (!Terminated(g_hostTable.names[i], 50) || !Terminated(g_hostTable.addresses[i], 50) ||
            !Terminated(g_sslHostTable.addresses[i], 50))
            std::abort();
    if (!Terminated(g_proxySettings.proxyPass, 100) || !Terminated(g_proxySettings.proxyIp, 100) ||
        g_proxySettings.sockType < 0 || g_proxySettings.sockType > 2)
        std::abort();
    return 0;
}
