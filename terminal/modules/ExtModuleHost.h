#pragma once
// Function modules: the program folder's "module_*" libraries with their six
// QORWEXTGN_ exports, loaded once at start-up and freed at exit. A module
// offers up to 20 functions, numbered module index x 100 + function index;
// each shows in the module's own windows or inside a host view
// ("ExternGn").

#include "platform/base/WinTypes.h"
#include "terminal/formula/engine/PluginData.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct ExtModuleInfo {
    uint8_t moduleOwn[4];
    char name[86];
    uint32_t functionCount;
    int32_t hosted[20]; // nonzero: shown inside a host view
    uint8_t rest[1249 - 4 - 86 - 4 - 80];
};
#pragma pack(pop)
static_assert(sizeof(ExtModuleInfo) == 1249);

using ExtDataCallback = decltype(&PluginDataCallback);
using ExtCommandCallback = decltype(&OnPluginRequest);
extern "C" {
using QorwExtGetModuleInfo = int (*)(ExtModuleInfo* info);
using QorwExtRegisterCallBack = int (*)(ExtDataCallback data, ExtCommandCallback command);
using QorwExtInitModule = int (*)(const char* programFolder, const char* userFolder, int reserved);
using QorwExtShowModule = int (*)(HWND host, int function, char* error, int reserved);
using QorwExtArrangeWnd = int (*)(int function, int width, int height);
using QorwExtExitModule = int (*)(int function);
}

constexpr int kExtModuleFunctions = 20;

struct ExtModuleRecord {
    HMODULE library = nullptr;
    ExtModuleInfo info{};
    QorwExtInitModule init = nullptr;
    QorwExtShowModule show = nullptr;
    QorwExtArrangeWnd arrange = nullptr;
    QorwExtExitModule exit = nullptr;
    uint16_t initialised = 0;
    HWND hosts[kExtModuleFunctions] = {};
    uint16_t shown[kExtModuleFunctions] = {};
};

class CExtModuleHost {
public:
    CExtModuleHost() = default;
    ~CExtModuleHost();
    CExtModuleHost(const CExtModuleHost&) = delete;
    CExtModuleHost& operator=(const CExtModuleHost&) = delete;

    // Loads every module of the program folder; the number loaded.
    int ScanModules();
    // 1 loaded (the record filled), 0 refused.
    int LoadModule(const std::string& path, int index, ExtModuleRecord& record);
    // 1 shown; 0 not, with the reason in error (128 bytes) and a message box.
    int ShowFunction(HWND host, int number, char* error);
    void ArrangeWindows(HWND host, int width, int height);
    void CloseHost(HWND host);
    // Exit of every loaded module and the libraries freed (the destructor's).
    void FreeAll();

    int Count() const { return static_cast<int>(m_modules.size()); }
    const ExtModuleRecord* Module(int index) const;
    // The menu text of a module (GBK as the module gave it).
    std::string ModuleName(int index) const;
    // Whether function number's module shows it in a host view; false for
    // an unknown number.
    bool IsHosted(int number) const;
    bool IsKnown(int number) const;

    // Where the folders come from (the program's by default).
    std::string programFolder, userFolder;

private:
    std::vector<ExtModuleRecord> m_modules;
};

CExtModuleHost& ExtModules();

// Plain files of the program folder matching the pattern ("module_*.dll":
// the native files the library loader takes for such names), names first
// sorted; folders and names beginning with "." are skipped. Files that are
// not the user's or root's, or that others may write, are left out with a
// trace line.
std::vector<std::string> FindHomeModuleFiles(const std::string& programFolder);
int CountHomeFiles(const std::string& programFolder);

// The request of the dispatcher for a function number, past its gate: a
// hosted function goes to the "ExternGn" view (2229), the others show in
// the module's own windows.
void RequestModuleFunction(int number);
