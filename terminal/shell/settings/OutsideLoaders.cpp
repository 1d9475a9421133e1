#include "terminal/shell/settings/OutsideLoaders.h"

#include "terminal/core/AppGlobals.h"

#include <cstdio>

namespace {

// Loads the program folder's library once; false when it is not loaded.
bool Load(HMODULE& handle, const char* file)
{
    if (handle)
        return true;
    char path[260];
    std::snprintf(path, sizeof path, "%s%s", AppGlobals().programFolder.c_str(), file);
    handle = LoadLibraryA(path);
    return handle != nullptr;
}

template <typename Fn> void Resolve(HMODULE handle, Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn>(GetProcAddress(handle, name));
}

template <typename... Fn> bool AllSet(Fn... fn) { return (... && (fn != nullptr)); }

template <typename M> void Free(M& module)
{
    if (module.handle)
        FreeLibrary(module.handle);
    module = M{};
}

} // namespace

int LoadPrexq()
{
    PrexqModule& m = PrexqLibrary();
    if (!m.handle) {
        if (!Load(m.handle, "Prexq.dll"))
            return m.ready = 0;
        Resolve(m.handle, m.Init, "PREXQ_Init");
        Resolve(m.handle, m.SetValue, "PREXQ_SetValue");
        Resolve(m.handle, m.Scheme, "PREXQ_Scheme");
        Resolve(m.handle, m.ShowFunc, "PREXQ_ShowFunc");
        Resolve(m.handle, m.RegisterCallBack, "PREXQ_RegisterCallBack");
        Resolve(m.handle, m.GetHQACK, "PREXQ_GetHQACK");
        Resolve(m.handle, m.ProcessMsg, "PREXQ_ProcessMsg");
        Resolve(m.handle, m.Exit, "PREXQ_Exit");
    }
    m.ready = AllSet(m.Init, m.SetValue,
                      m.Scheme, m.ShowFunc,
                      m.RegisterCallBack, m.GetHQACK,
                      m.ProcessMsg, m.Exit)
                  ? 1
                  : 0;
    return m.ready;
}

int LoadCalvix()
{
    CalvixModule& m = CalvixLibrary();
    if (!m.handle) {
        if (!Load(m.handle, "calvix.dll"))
            return 0;
        Resolve(m.handle, m.ShowFunc, "CALCTOOL_ShowFunc");
        Resolve(m.handle, m.RegisterCallBack, "CALCTOOL_RegisterCallBack");
    }
    return AllSet(m.ShowFunc, m.RegisterCallBack)
               ? 1
               : 0;
}

int LoadFisdat()
{
    FisdatModule& m = FisdatLibrary();
    if (!m.handle) {
        if (!Load(m.handle, "fisdat.dll"))
            return 0;
        Resolve(m.handle, m.Init, "Fisdat_Init");
        Resolve(m.handle, m.GetData, "Fisdat_GetData");
        Resolve(m.handle, m.Uninit, "Fisdat_Uninit");
        Resolve(m.handle, m.GetStructCount, "GetStructCount");
        Resolve(m.handle, m.GetStructInfo, "GetStructInfo");
        Resolve(m.handle, m.GetFieldInfo, "GetFieldInfo");
    }
    return AllSet(m.Init, m.GetData,
                   m.Uninit, m.GetStructCount,
                   m.GetStructInfo, m.GetFieldInfo)
               ? 1
               : 0;
}

void FreePrexq() { Free(PrexqLibrary()); }
void FreeCalvix() { Free(CalvixLibrary()); }
void FreeFisdat() { Free(FisdatLibrary()); }
