#pragma once
// What a stand-in library was asked, for the tests: a text log per library
// read through an exported StubLog(), and a line appended to the file named
// by QOR_STUB_UNLOAD_LOG when the library is unloaded.

#include <cstdio>
#include <cstdlib>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace stub {

inline std::string& Log()
{
    static std::string log;
    return log;
}

inline void Unloaded(const char* name)
{
    if (const char* path = std::getenv("QOR_STUB_UNLOAD_LOG")) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", name);
            std::fclose(f);
        }
    }
}

} // namespace stub

STUB_EXPORT const char* StubLog() { return stub::Log().c_str(); }
