#pragma once
// The advanced-quotes library (Prexq.dll, here libPrexq.so), loaded by name
// from the program folder when present. Its C exports and their types; the
// terminal calls them only through the pointers it resolved.

#include "outside/vistome/Vistome.h"

#include "platform/base/WinTypes.h"

extern "C" {
using PREXQ_InitFn = int (*)(HWND mainFrame, const char* programFolder, const char* userFolder,
                             const char* connectCfg, const char* text, int value);
using PREXQ_SetValueFn = int (*)(int kind, const void* value);
using PREXQ_SchemeFn = void (*)(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu);
using PREXQ_ShowFuncFn = int (*)(HWND view, void* data, int value, int page, int flag);
using PREXQ_RegisterCallBackFn = void (*)(INFO_DataCallBack data, INFO_RequestCallBack request);
using PREXQ_GetHQACKFn = void (*)();
using PREXQ_ProcessMsgFn = BOOL (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using PREXQ_ExitFn = void (*)();
}
