// Outside input of the connection settings and status windows: the bytes
// become the index's day file (its date span), a port text typed by the
// user, and a connect.cfg the settings dialog's lists are read from.
#include "terminal/market/HistoryFile.h"
#include "terminal/link/hosts/CommSettings.h"
#include "terminal/link/download/LocalDayRange.h"

#include "fuzz/FuzzScratch.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
const std::string& ConnsetRoot()
{
    static std::string root = [] {
        std::string r = fuzzscratch::MakeFolder("qor_connsetfuzz_") + "/";
        plat::CreateDirectories(r + "vipdoc/sh/lday");
        return r;
    }();
    return root;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HistoryConfig().historyRoot = ConnsetRoot() + "vipdoc/";
    fuzzscratch::WriteWinFile(ConnsetRoot() + "vipdoc/sh/lday/sh000001.day", data, size);
    int32_t first = 0;
    const int32_t last = GetDayFileDateRange(1, "000001", &first);
    int32_t a = 0, b = 0;
    if (DayFileDates(data, size, &a, &b) && (a != first || b != last))
        std::abort();
    (void)GetLocalDaySpanDays();

    const std::string text(reinterpret_cast<const char*>(data), size);
    int port = -1;
    if (ParsePortText(text, 0, 65535, &port) && (port < 0 || port > 65535))
        std::abort();
    if (CutGbk(text, 48).size() > 48)
        std::abort();

    fuzzscratch::WriteWinFile(ConnsetRoot() + "connect.cfg", data, size);
    CCommSettingsModel m;
    m.Load(CommSettingsFiles::In(ConnsetRoot(), ConnsetRoot()), ProxySettings{}, 1, HostList{}, ConnectSwitches{});
    for (int k = 0; k < kCommLists; ++k) {
        const HostList& l = m.List(k);
        if (l.count < 0 || l.count > kMaxHosts || m.Selection(k) >= l.count)
            std::abort();
        for (int i = 0; i < l.count; ++i)
            (void)m.HostText(k, i);
    }
    return 0;
}
