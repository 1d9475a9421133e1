#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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

// A test that skips passes for ctest; scripts/test names every skip in the
// file QOR_SKIP_LOG names (one line each: program, test, reason) and fails
// the run for those it does not allow. Child runs of a program append too.
class SkipLog : public ::testing::EmptyTestEventListener {
public:
    SkipLog(std::string path, std::string program) : m_path(std::move(path)), m_program(std::move(program)) {}

    void OnTestStart(const ::testing::TestInfo&) override { m_reason.clear(); }

    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.skipped() && m_reason.empty())
            m_reason = result.message();
    }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!test.result()->Skipped())
            return;
        std::string line = m_program + '\t' + test.test_suite_name() + '.' + test.name() + '\t';
        for (char c : m_reason)
            line += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
        if (m_reason.empty())
            line += "(no reason given)";
        line += '\n';
        // One write of an appending file: lines of programs running side
        // by side do not interleave.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const ssize_t n = ::write(fd, line.data(), line.size());
        (void)n;
        ::close(fd);
    }

private:
    std::string m_path;
    std::string m_program;
    std::string m_reason;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* log = std::getenv("QOR_SKIP_LOG"); log && *log) {
        // A log that cannot be written would let every skip pass unseen.
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(log);
            return 1;
        }
        ::close(fd);
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new SkipLog(log, std::filesystem::path(argv[0]).filename().string()));
    }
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
