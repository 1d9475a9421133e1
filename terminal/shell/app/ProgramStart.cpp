/*
 * Turns a Windows-form path and an argument text into a program, a working folder and an argument
 * list, then has the platform start it. MakeProgramLaunch decides the pieces without starting
 * anything; StartProgram makes both paths absolute and launches. Paths and arguments are scanned
 * with double-byte characters kept whole. A separate helper sets the limits of a date control.
 */
#include "terminal/shell/app/ProgramStart.h"

#include "platform/fs/Path.h"
#include "platform/sys/Process.h"

#include <QDateTime>
#include <QDateTimeEdit>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

bool IsLeadByteProgramStart(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Position of the last '\' that is a character of its own, npos for none.
size_t LastBackslash(const std::string& path)
{
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        // The trail byte of a double-byte character can be 0x5C, the code of a backslash; skipping
        // it keeps such a character from being taken for a folder separator.
        if (IsLeadByteProgramStart(static_cast<unsigned char>(path[i])) && i + 1 < path.size())
            ++i;
        else if (path[i] == '\\')
            last = i;
    }
    return last;
}

// Case-blind search of an ASCII name; the path itself keeps its case, since
// the file system below may tell cases apart.
bool ContainsName(const std::string& path, const char* name)
{
    const size_t n = std::strlen(name);
    // Adding n to i, rather than subtracting it from the size, keeps the unsigned arithmetic from
    // wrapping when the path is shorter than the name.
    for (size_t i = 0; i + n <= path.size(); ++i)
        if (strncasecmp(path.c_str() + i, name, n) == 0)
            return true;
    return false;
}

} // namespace

std::vector<std::string> SplitCommandLine(const char* text)
{
    std::vector<std::string> args;
    if (text == nullptr)
        return args;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        std::string arg;
        bool quoted = false;
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                // Backslashes count as escapes only before a quote. Three and a quote give one
                // backslash and a literal quote; two and a quote give one backslash, and the quote
                // is left for the next round to open or close a group.
                if (*p == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (*p == '"') {
                // Inside a group a doubled quote stands for one quote, and the group stays open.
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                // A double-byte character moves as one, whatever its trail byte.
                if (IsLeadByteProgramStart(static_cast<unsigned char>(*p)) && p[1] != '\0')
                    arg += *p++;
                arg += *p++;
            }
        }
        // Pushed even when empty, so "" in the text yields an empty argument.
        args.push_back(arg);
    }
    return args;
}

ProgramLaunch MakeProgramLaunch(const char* path, uintptr_t handle, const char* arguments, int special)
{
    ProgramLaunch launch;
    if (path == nullptr || *path == '\0')
        return launch;
    std::string program = path;
    // A bare name gets ".\" in front, so the cut below always finds a backslash and the folder
    // becomes ".".
    if (LastBackslash(program) == std::string::npos)
        program = ".\\" + program;
    launch.workDir = program.substr(0, LastBackslash(program));
    launch.program = program;
    // The two special programs ignore the argument text; with any other name, special changes
    // nothing.
    if (special && ContainsName(program, "pelwo")) {
        launch.args.push_back("onlyone");
    } else if (special && ContainsName(program, "ordenta")) {
        char hex[32];
        std::snprintf(hex, sizeof(hex), "%llX", static_cast<unsigned long long>(handle));
        launch.args.push_back(hex);
    } else if (arguments != nullptr && *arguments != '\0') {
        launch.args = SplitCommandLine(arguments);
    }
    return launch;
}

namespace {
// A relative path names a file of the caller's current folder, also when the
// program runs in another folder.
std::string Absolute(const std::string& winPath)
{
    std::error_code ec;
    const std::filesystem::path native = std::filesystem::absolute(plat::ToNativePath(winPath), ec);
    // If the path cannot be made absolute, it is passed on as given.
    return ec ? winPath : plat::ToWinPath(native.lexically_normal().string());
}
} // namespace

int StartProgram(const char* path, uintptr_t handle, const char* arguments, int special)
{
    ProgramLaunch launch = MakeProgramLaunch(path, handle, arguments, special);
    if (launch.program.empty())
        return 0;
    launch.program = Absolute(launch.program);
    launch.workDir = Absolute(launch.workDir);
    return plat::StartProgram(launch.program, launch.args, launch.workDir) ? 1 : 0;
}

void SetDateCtrlWideRange(QDateTimeEdit* control)
{
    if (control == nullptr)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // Both limits are fixed at the call and do not move with the clock.
    control->setDateTimeRange(now.addSecs(-864000000LL), now.addSecs(864000000LL));
}
