#pragma once
// The maker's optional libraries that the terminal loads by name from the
// program folder (the shell's LoadPrexq, LoadCalvix, LoadFisdat fill these).
// A null handle means not loaded; a null pointer an export that is missing.
// Callers test the pointer (or the advanced-quotes flag) before a call.

#include "outside/prexq/Prexq.h"

#include "platform/base/WinTypes.h"
#include "platform/sys/Library.h"

struct PrexqModule {
    HMODULE handle = nullptr;
    PREXQ_InitFn Init = nullptr;
    PREXQ_SetValueFn SetValue = nullptr;
    PREXQ_SchemeFn Scheme = nullptr;
    PREXQ_ShowFuncFn ShowFunc = nullptr;
    PREXQ_RegisterCallBackFn RegisterCallBack = nullptr;
    PREXQ_GetHQACKFn GetHQACK = nullptr;
    PREXQ_ProcessMsgFn ProcessMsg = nullptr;
    PREXQ_ExitFn Exit = nullptr;
    // The advanced-quotes flag: set from LoadPrexq's result at start-up.
    int ready = 0;
};

// The calculation tool: resolved, never called in this edition.
struct CalvixModule {
    HMODULE handle = nullptr;
    FARPROC ShowFunc = nullptr;         // CALCTOOL_ShowFunc
    FARPROC RegisterCallBack = nullptr; // CALCTOOL_RegisterCallBack
};

// The fundamentals data; its caller casts each pointer to the call's type.
struct FisdatModule {
    HMODULE handle = nullptr;
    FARPROC Init = nullptr;     // Fisdat_Init, non-zero on success
    FARPROC GetData = nullptr;  // Fisdat_GetData
    FARPROC Uninit = nullptr;   // Fisdat_Uninit
    FARPROC GetStructCount = nullptr;
    FARPROC GetStructInfo = nullptr;
    FARPROC GetFieldInfo = nullptr;
};

PrexqModule& PrexqLibrary();
CalvixModule& CalvixLibrary();
FisdatModule& FisdatLibrary();
