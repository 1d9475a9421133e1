#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef QOR_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

namespace {

// Test programs run side by side under ctest. Named mutexes, program
// windows and instance counts live in the per-user runtime folder, so each
// test program gets its own; the peers it starts inherit it.
std::string OwnRuntimeFolder()
{
    const char* set = std::getenv("QOR_RUNTIME_DIR");
    if (set && *set)
        return {};
    std::string pattern = (std::filesystem::temp_directory_path() / "qortest-rt-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    setenv("QOR_RUNTIME_DIR", pattern.c_str(), 1);
    return pattern;
}

// The registry stand-in and the per-user key of sealed secrets live in the
// user's configuration folder; test programs running side by side must not
// share (or clobber) one, so each gets its own unless QOR_CONFIG_DIR names one.
std::string OwnConfigHome()
{
    const char* set = std::getenv("QOR_CONFIG_DIR");
    if (set && *set)
        return {};
    std::string pattern = (std::filesystem::temp_directory_path() / "qortest-cfg-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    return pattern;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No display is needed: windows render on the offscreen platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Pictures of windows go to the build folder's gallery.
    setenv("QOR_BUILD_DIR", QOR_BUILD_DIR_DEFAULT, 0);
    const std::string runtime = OwnRuntimeFolder();
    const std::string configHome = OwnConfigHome();
    int result;
    {
#ifdef QOR_TEST_GUI
        QApplication app(argc, argv);
#else
        QCoreApplication app(argc, argv);
#endif
        result = RUN_ALL_TESTS();
    }
    for (const std::string& dir : {runtime, configHome}) {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
    return result;
}
