// The order-entry library: opens no real window; it logs the calls, takes
// key-down messages (0x0100) and counts its idle calls.
#include "StubLog.h"

#include <cstdint>

namespace {
int g_idle = 0;
struct Unload {
    ~Unload() { stub::Unloaded("Ordenta"); }
} g_unload;

struct Message {
    void* hwnd;
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;
    int32_t x;
    int32_t y;
};
} // namespace

STUB_EXPORT void* CreateOrdentaWnd(void* parent, const char* iniName)
{
    stub::Log() += std::string("create:") + (iniName ? iniName : "(null)") + (parent ? ":parent;" : ":none;");
    return nullptr;
}

STUB_EXPORT int FilterOrdentaDllMsg(Message* m)
{
    stub::Log() += "filter;";
    return m && m->message == 0x0100 ? 1 : 0;
}

STUB_EXPORT void ProcessOrdentaDllIdle() { ++g_idle; }

STUB_EXPORT int StubIdleCalls() { return g_idle; }
