/*
 * Exercises the Win32-style calls of the platform layer: loading shared objects as modules,
 * starting programs, and reading version, path, debug output and last-error state. The library
 * tests use a small probe module under SYSPROBE_DIR whose export returns 2x + 1, so a call through
 * the looked-up pointer shows that the right code was loaded. Broken files and child output go
 * into temporary folders. The program folder and an environment variable belong to the whole
 * process, so the tests that change them put them back or clear them.
 */
#include "platform/fs/Path.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Library.h"
#include "platform/sys/Process.h"
#include "platform/sys/SystemInfo.h"
#include "platform/thread/Tick.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

TEST(Library, LoadsFromBytesAlreadyRead)
{
    std::FILE* f = std::fopen((std::string(SYSPROBE_DIR) + "/libsysprobe.so").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char chunk[4096];
    // fread gives a short count at the end of the file and then 0, so each piece is appended by
    // its real length n.
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
        bytes.append(chunk, n);
    std::fclose(f);
    HMODULE h = plat::LoadLibraryFromBytes(bytes.data(), bytes.size(), "sysprobe.dll");
    ASSERT_NE(h, nullptr);
    auto fn = reinterpret_cast<int (*)(int)>(GetProcAddress(h, "ProbeAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(1), 3);
    EXPECT_TRUE(FreeLibrary(h));
    const std::string junk = "not an ELF file";
    EXPECT_EQ(plat::LoadLibraryFromBytes(junk.data(), junk.size(), "junk.dll"), nullptr);
    EXPECT_EQ(plat::LoadLibraryFromBytes(nullptr, 0, "none.dll"), nullptr);
}

TEST(Library, LoadsByWindowsNameAndFindsExports)
{
    const std::string folder = plat::ToWinPath(SYSPROBE_DIR) + "\\";
    // The file on disk is libsysprobe.so; the first two names differ from it in prefix, case and
    // extension and must still lead to it.
    for (const char* name : {"sysprobe.dll", "SysProbe.DLL", "libsysprobe.so"}) {
        SCOPED_TRACE(name);
        HMODULE h = LoadLibraryA((folder + name).c_str());
        ASSERT_NE(h, nullptr);
        auto fn = reinterpret_cast<int (*)(int)>(GetProcAddress(h, "ProbeAnswer"));
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(fn(20), 41);
        EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
        char path[512];
        EXPECT_GT(GetModuleFileNameA(h, path, sizeof(path)), 0u);
        EXPECT_NE(std::strstr(path, "sysprobe"), nullptr);
        EXPECT_TRUE(FreeLibrary(h));
    }
    // Beside the program folder, by its bare name.
    const std::string saved = plat::GetProgramFolder();
    plat::SetProgramFolder(folder);
    HMODULE h = LoadLibraryA("sysprobe.dll");
    // A plain EXPECT lets the test go on after a failure; an ASSERT would return here and leave
    // the program folder changed for later tests.
    EXPECT_NE(h, nullptr);
    if (h)
        FreeLibrary(h);
    plat::SetProgramFolder(saved);

    EXPECT_EQ(LoadLibraryA("NoSuchModule.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA((folder + "missing.dll").c_str()), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));

    // A file that is not a library loads as nothing.
    qortest::TempFolder t;
    // Named so that broken.dll can lead to it, as sysprobe.dll leads to libsysprobe.so; the
    // refusal then comes from the contents, not from a missing file.
    t.write("libbroken.so", "not an ELF file");
    EXPECT_EQ(LoadLibraryA((t.winPath() + "broken.dll").c_str()), nullptr);
}

TEST(Process, ArgumentsReachTheProgramVerbatim)
{
    qortest::TempFolder t;
    const std::vector<std::string> args = {"plain", "with space", "quote\"inside", "'single'", "$(touch pwned)",
                                           "semi;colon|pipe&amp", "", "中文"};
    // printf writes each argument on its own line into a file in workDir.
    long pid = 0;
    // With -c, sh takes the argument after the script as $0. The extra "sh" fills that place, so
    // that "$@" starts at the first test argument.
    std::vector<std::string> argv = {"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > out.txt", "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(plat::StartProgram("/bin/sh", argv, t.winPath(), &pid));
    EXPECT_GT(pid, 0);
    std::string expected;
    for (const std::string& a : args)
        expected += a + "\n";
    // The program runs by itself; wait (bounded) for its output to be complete.
    const uint64_t start = plat::TickCount64();
    // The shell creates out.txt before the loop has written everything, so the wait compares the
    // whole contents instead of testing for the file.
    while (t.read("out.txt") != expected && plat::TickCount64() - start < 20000)
        Sleep(10);
    EXPECT_EQ(t.read("out.txt"), expected);
    // Had a shell expanded the $(touch pwned) argument, this file would now be in the working
    // folder.
    EXPECT_FALSE(t.exists("pwned"));

    EXPECT_FALSE(plat::StartProgram(t.winPath() + "nothing.exe", {}, "", nullptr));
    EXPECT_FALSE(plat::StartProgram("", {}, "", nullptr));
    EXPECT_FALSE(plat::StartProgram("/bin/true", {}, t.winPath() + "missing\\", nullptr));
}

TEST(SystemInfo, VersionAndPath)
{
    OSVERSIONINFOA v {};
    // The caller states the structure size before the call, as the Windows interface requires.
    v.dwOSVersionInfoSize = sizeof(v);
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_GE(v.dwMajorVersion, 10u);
    // GetVersion packs the major version into the low byte, hence the mask.
    EXPECT_EQ(GetVersion() & 0xFF, 10u);
    EXPECT_FALSE(GetVersionExA(nullptr));

    char path[1024];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path), plat::ExecutableWinPath());
    EXPECT_NE(std::string(path).find("platform_sys_test"), std::string::npos);
    // Four bytes hold three characters and the terminator. The result is the buffer size, not the
    // text length, which tells a caller that the path was cut.
    char small[4];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), 4u); // cut as Windows does
    EXPECT_EQ(std::strlen(small), 3u);

    // Trace lines are for the debugger: silent unless asked for, then
    // readable on a UTF-8 terminal.
    for (const char* wanted : {"", "0", "1"}) {
        SCOPED_TRACE(wanted);
        ::setenv("QOR_DEBUG_OUTPUT", wanted, 1);
        ::testing::internal::CaptureStderr();
        // Eight GBK bytes go in for the four Chinese characters and twelve UTF-8 bytes come out,
        // followed by one added newline. The null call after it must add nothing, even with output
        // switched on.
        OutputDebugStringA("\xc1\xac\xbd\xd3\xd6\xf7\xd5\xbe 127.0.0.1 (Line:44)"); // 连接主站 in GBK
        OutputDebugStringA(nullptr);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, std::string(wanted) == "1" ? "\xe8\xbf\x9e\xe6\x8e\xa5\xe4\xb8\xbb\xe7\xab\x99 127.0.0.1 (Line:44)\n" : "");
    }
    ::unsetenv("QOR_DEBUG_OUTPUT");
    SetLastError(ERROR_MORE_DATA);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
}
