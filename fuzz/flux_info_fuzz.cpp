// FluxInfo.dat as any program or damage may leave it: the traffic meter
// restores from it (or starts from zero), runs, and writes it back whole.

#include "terminal/link/hosts/FluxMeter.h"

#include "fuzz/FuzzScratch.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
const std::string& FluxInfoFolder()
{
    static const std::string folder = fuzzscratch::MakeWinFolder("flux_info_fuzz.");
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SYSTEMTIME start{};
    int32_t received = 0, sent = 0;
    const bool parsed = ParseFluxInfo(data, size, 20261216, &start, &received, &sent);
    if (parsed && (size < 24 || received < 0 || sent < 0 || start.wMonth < 1 || start.wMonth > 12))
        std::abort(); // accepted what it must refuse

    fuzzscratch::WriteWinFile(FluxInfoFolder() + "tmp\\FluxInfo.dat", data, size);
    CFluxMeter meter(FluxInfoFolder(), true, kDefaultMaxFluxCount);
    SYSTEMTIME now{};
    now.wYear = 2026;
    now.wMonth = 12;
    now.wDay = 16;
    now.wHour = 10;
    now.wSecond = 29;
    meter.SetClock([&] { return now; });
    if (meter.Restore() != parsed)
        std::abort();
    meter.StartPause();
    meter.OnTimer();
    now.wSecond = 30;
    meter.OnTimer();
    (void)meter.StartText();
    (void)meter.EndText();
    // What was written is a record the meter reads again.
    std::string back;
    if (meter.Writes() == 1) {
        if (!plat::ReadWholeFile(FluxInfoFolder() + "tmp\\FluxInfo.dat", back) || back.size() != 24)
            std::abort();
        if (!ParseFluxInfo(reinterpret_cast<const uint8_t*>(back.data()), back.size(), 20261216, nullptr, nullptr,
                           nullptr) && parsed)
            std::abort();
    }
    return 0;
}
