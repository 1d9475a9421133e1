// A function module for the module host's tests. Every call is appended to
// the file named by QORW_TEST_MODULE_LOG as "<module>:<call>:<argument>".
// Built several times: MODULE_TAG names it; MODULE_NO_EXIT leaves out the
// exit export, MODULE_FUNCTIONS sets the function count, MODULE_REFUSE makes
// every show fail, MODULE_UNTERMINATED fills the name field without a
// terminator.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void ModuleLog(const char* call, long long argument)
{
    const char* path = std::getenv("QORW_TEST_MODULE_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s:%s:%lld\n", MODULE_TAG, call, argument);
        std::fclose(f);
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int QORWEXTGN_GetModuleInfo(void* info)
{
    auto* bytes = static_cast<unsigned char*>(info);
#ifdef MODULE_UNTERMINATED
    std::memset(bytes + 4, 'N', 86); // the whole name field, no terminator
#else
    std::snprintf(reinterpret_cast<char*>(bytes + 4), 86, "%s", MODULE_NAME);
#endif
    const uint32_t count = MODULE_FUNCTIONS;
    std::memcpy(bytes + 90, &count, 4);
    for (uint32_t i = 0; i < 20 && i < count; ++i) {
        const int32_t hosted = i % 2 == 0 ? 1 : 0; // even functions in a host view
        std::memcpy(bytes + 94 + 4 * i, &hosted, 4);
    }
    ModuleLog("info", 0);
    return 1;
}

__attribute__((visibility("default"))) int QORWEXTGN_RegisterCallBack(void* data, void* command)
{
    ModuleLog("register", data && command ? 1 : 0);
    return 1;
}

__attribute__((visibility("default"))) int QORWEXTGN_InitModule(const char* program, const char* user, int)
{
    ModuleLog("init", program && user && program[std::strlen(program) - 1] == '\\' ? 1 : 0);
    return 1;
}

__attribute__((visibility("default"))) int QORWEXTGN_ShowModule(void* host, int function, char* error, int)
{
    ModuleLog(host ? "show-hosted" : "show", function);
#ifdef MODULE_REFUSE
    std::snprintf(error, 128, "%s", "no data");
    return 0;
#else
    (void)error;
    return 1;
#endif
}

__attribute__((visibility("default"))) int QORWEXTGN_ArrangeWnd(int function, int width, int height)
{
    ModuleLog("arrange", function * 100000LL + width * 0 + height * 0);
    return 1;
}

#ifndef MODULE_NO_EXIT
__attribute__((visibility("default"))) int QORWEXTGN_ExitModule(int function)
{
    ModuleLog("exit", function);
    return 1;
}
#endif
}
