#pragma once
// What several benchmarks share: a generated market written into a fresh
// temporary folder, and a main that runs the benchmarks inside a Qt
// application on the offscreen platform.

#include "tests/support/market_gen/MarketGen.h"

#include "platform/fs/Path.h"
#include "platform/ui/MessageBox.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace benchsupport {

// A fresh folder under /tmp; its native path ("/tmp/qorbench-XXXXXX").
inline std::string MakeTempFolder()
{
    char pattern[] = "/tmp/qorbench-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    return pattern;
}

// Writes a market of szCount + shCount securities (no extended ones) into
// `folder` in the programs' own form (backslashes, ending in one) and lets
// every message box answer OK. Returns the market written.
inline marketgen::Market WriteMarket(const std::string& folder, int szCount, int shCount,
                                     marketgen::Options o = marketgen::Options())
{
    o.szCount = szCount;
    o.shCount = shCount;
    o.extCount = 0;
    marketgen::Market m = marketgen::Generate(o);
    if (!marketgen::WriteFolder(folder, m, o))
        std::abort();
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    return m;
}

// The programs' form of a native folder path.
inline std::string ProgramPath(const std::string& native) { return plat::ToWinPath(native) + "\\"; }

// main() of a benchmark: App is the Qt application class it needs; atEnd
// takes down what its fixtures built, while the application still lives.
// The repetitions run interleaved (RunInterleaved), so that both
// sides of a ratio see the same load; a flag on the command line still wins.
template <class App> int RunInApplication(int argc, char** argv, const std::function<void()>& atEnd = {})
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App app(argc, argv);
    const int rc = RunInterleaved(argc, argv);
    if (rc != 0)
        return rc;
    if (atEnd)
        atEnd();
    return 0;
}

} // namespace benchsupport
