// The network library: remembers the settings file it was started with.
#include "StubLog.h"

namespace {
struct Unload {
    ~Unload() { stub::Unloaded("netlo"); }
} g_unload;
} // namespace

STUB_EXPORT int ClxCommInit(const char* iniName, void* reserved)
{
    stub::Log() += std::string("init:") + (iniName ? iniName : "(null)") + (reserved ? ":set;" : ":null;");
    return 1;
}
