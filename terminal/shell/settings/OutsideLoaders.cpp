#include "terminal/shell/settings/OutsideLoaders.h"

#include "terminal/shell/app/AppGlobals.h"

#include <string>

namespace {

// A function pointer of the module and the export that fills it.
template <typename Fn> struct Export {
    Fn* pointer;
    const char* name;
};
// clang 14 deduces no aggregate's arguments by itself.
template <typename Fn> Export(Fn*, const char*) -> Export<Fn>;

// Loads the library when it is not loaded yet and resolves every export in
// order; 1 only when each one is there.
template <typename... Fn> int LoadModule(HMODULE& handle, const char* file, Export<Fn>... exports)
{
    if (!handle) {
        // The whole path: a cut one could name another library.
        handle = LoadLibraryA((AppGlobals().programFolder + file).c_str());
        if (!handle)
            return 0;
        ((*exports.pointer = reinterpret_cast<Fn>(GetProcAddress(handle, exports.name))), ...);
    }
    return (... && (*exports.pointer != nullptr)) ? 1 : 0;
}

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
    m.ready = LoadModule(m.handle, "Prexq.dll", Export{&m.Init, "PREXQ_Init"}, Export{&m.SetValue, "PREXQ_SetValue"},
                         Export{&m.Scheme, "PREXQ_Scheme"}, Export{&m.ShowFunc, "PREXQ_ShowFunc"},
                         Export{&m.RegisterCallBack, "PREXQ_RegisterCallBack"}, Export{&m.GetHQACK, "PREXQ_GetHQACK"},
                         Export{&m.ProcessMsg, "PREXQ_ProcessMsg"}, Export{&m.Exit, "PREXQ_Exit"});
    return m.ready;
}

int LoadCalvix()
{
    CalvixModule& m = CalvixLibrary();
    return LoadModule(m.handle, "calvix.dll", Export{&m.ShowFunc, "CALCTOOL_ShowFunc"},
                      Export{&m.RegisterCallBack, "CALCTOOL_RegisterCallBack"});
}

int LoadFisdat()
{
    FisdatModule& m = FisdatLibrary();
    return LoadModule(m.handle, "fisdat.dll", Export{&m.Init, "Fisdat_Init"}, Export{&m.GetData, "Fisdat_GetData"},
                      Export{&m.Uninit, "Fisdat_Uninit"}, Export{&m.GetStructCount, "GetStructCount"},
                      Export{&m.GetStructInfo, "GetStructInfo"}, Export{&m.GetFieldInfo, "GetFieldInfo"});
}

void FreePrexq() { Free(PrexqLibrary()); }
void FreeCalvix() { Free(CalvixLibrary()); }
void FreeFisdat() { Free(FisdatLibrary()); }
