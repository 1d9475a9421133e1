/*
 * Starts programs detached from this process and reports the paths of the executable and of loaded
 * modules. StartProgram has a middle child spawn the program and learns the outcome through a
 * pipe. GetModuleFileNameA asks ExecutableWinPath when the module is null and the dynamic linker
 * otherwise.
 */
#include "platform/sys/Process.h"

#include "platform/fs/Path.h"
#include "platform/fs/PathInternal.h"


#include <cerrno>
#include <csignal>
#include <cstring>
#include <strings.h>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat {

bool StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workDir, long* pid)
{
    if (program.empty())
        return false;
    // A path is translated; a bare name is found on PATH by the spawn.
    const bool bare = program.find_first_of("\\/") == std::string::npos;
    const std::string exe = bare ? program : ToNativePath(program);
    const std::string dir = workDir.empty() ? std::string() : ToNativePath(workDir);
    // argv points into these strings, so the vector must not change once the pointers are taken.
    std::vector<std::string> argStore;
    argStore.push_back(exe);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Fork twice so that the program is not our child and is reaped by the
    // system; the middle child reports the grandchild's id or the errno.
    int pipefd[2];
    // O_CLOEXEC keeps both pipe ends out of the started program.
    if (::pipe2(pipefd, O_CLOEXEC) != 0)
        return false;
    pid_t middle = ::fork();
    if (middle < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return false;
    }
    if (middle == 0) {
        ::close(pipefd[0]);
        // The first slot carries the program's id, the second an errno; the parent reads them in
        // the same order.
        long result[2] = {0, 0};
        // Changing folder in the middle child leaves this process's own working folder alone.
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
            result[1] = errno;
        } else {
            pid_t child = 0;
            int rc = bare ? ::posix_spawnp(&child, exe.c_str(), nullptr, nullptr, argv.data(), environ)
                          : ::posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv.data(), environ);
            if (rc == 0)
                result[0] = child;
            else
                result[1] = rc;
        }
        ssize_t w = ::write(pipefd[1], result, sizeof(result));
        (void)w;
        ::_exit(0);
    }
    ::close(pipefd[1]);
    long result[2] = {0, 0};
    ssize_t got;
    do {
        got = ::read(pipefd[0], result, sizeof(result));
    } while (got < 0 && errno == EINTR);
    ::close(pipefd[0]);
    int status = 0;
    // The middle child exits right after reporting, so this wait is short and leaves no zombie.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // A short read means the middle child ended before it could report.
    if (got != static_cast<ssize_t>(sizeof(result)) || result[1] != 0 || result[0] <= 0)
        return false;
    if (pid)
        *pid = result[0];
    return true;
}

bool IsWebAddress(const std::string& url)
{
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

std::string ExecutablePath()
{
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string ExecutableWinPath() { return ToWinPath(ExecutablePath()); }

} // namespace plat

DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    std::string path;
    if (!module) {
        path = plat::ExecutableWinPath();
    } else {
        link_map* map = nullptr;
        // The linker's record of the module holds the path it was loaded from; an empty one counts
        // as a failure.
        if (::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
            path = plat::ToWinPath(map->l_name);
    }
    if (path.empty()) {
        out[0] = '\0';
        return 0;
    }
    // Windows cuts to size-1 characters and returns the size.
    if (path.size() >= size) {
        // A path of 10 characters with size 8 gives 7 characters and a zero, and returns 8. Size
        // 10 is cut too, as the zero needs room.
        std::memcpy(out, path.data(), size - 1);
        out[size - 1] = '\0';
        return size;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}
