// The communication-protocol library: it lists three protocols, or never
// stops listing once StubEndless(1) was called.
#include "StubLog.h"

#include <cstring>

namespace {
int g_left = 0;
bool g_endless = false;
struct Unload {
    ~Unload() { stub::Unloaded("Vocomm"); }
} g_unload;
} // namespace

STUB_EXPORT void StubEndless(int endless) { g_endless = endless != 0; }

STUB_EXPORT int ClxEnumCommProtocol(char* name, char* description, int first)
{
    if (first)
        g_left = 3;
    stub::Log() += first ? "enum1;" : "enum0;";
    if (g_endless)
        return 1;
    if (g_left <= 0)
        return 0;
    --g_left;
    std::strcpy(name, "tcp");
    std::strcpy(description, "protocol");
    return 1;
}
