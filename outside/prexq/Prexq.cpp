// The stand-in advanced-quotes library: every export the terminal resolves,
// each doing nothing but keeping what it was handed, so that a test can ask
// (PrexqStubRecord) what reached it.
#include "outside/prexq/Prexq.h"
#include "outside/prexq/PrexqStub.h"

#define PREXQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
PrexqStubState g_state;
} // namespace

PREXQ_EXPORT int PREXQ_Init(HWND, const char*, const char*, const char*, const char*, int)
{
    ++g_state.initCalls;
    return 1;
}

PREXQ_EXPORT int PREXQ_SetValue(int, const void*) { return 0; }

PREXQ_EXPORT void PREXQ_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu)
{
    ++g_state.schemeCalls;
    g_state.colours = colours;
    g_state.fonts = fonts;
    g_state.menu = menu;
}

PREXQ_EXPORT int PREXQ_ShowFunc(HWND, void*, int, int, int) { return 0; }

PREXQ_EXPORT void PREXQ_RegisterCallBack(INFO_DataCallBack, INFO_RequestCallBack) {}

PREXQ_EXPORT void PREXQ_GetHQACK() {}

PREXQ_EXPORT BOOL PREXQ_ProcessMsg(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

PREXQ_EXPORT void PREXQ_Exit() { ++g_state.exitCalls; }

PREXQ_EXPORT PrexqStubState* PrexqStubRecord() { return &g_state; }
