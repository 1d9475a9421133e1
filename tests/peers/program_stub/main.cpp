// program_stub: appends how it was started to "<its own path>.log": a line
// "start", the current folder as "folder <path>", every argument after the
// program as "arg <text>", and "end". Copied into a test's program folder
// under the name of the program the terminal is expected to start.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    char self[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string log = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    log += ".log";
    FILE* f = std::fopen(log.c_str(), "a");
    if (!f)
        return 1;
    char cwd[PATH_MAX] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    std::fprintf(f, "start\nfolder %s\n", cwd);
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "arg %s\n", argv[i]);
    std::fprintf(f, "end\n");
    std::fclose(f);
    return 0;
}
