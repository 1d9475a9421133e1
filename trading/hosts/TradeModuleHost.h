#pragma once
// The host of the trading modules: finds module_*.dll in the program
// folder, loads the ones the relay's module check accepted (at most five,
// exactly the bytes that were checked), asks each for its description and
// hands it the callback through which it trades on the logged-in link.

#include <string>
#include <vector>

#include "trading/hosts/TradeModuleApi.h"

namespace hosts {

struct TradeModuleRecord {
    std::string path; // program folder + file name (Windows form)
    HMODULE module = nullptr;
    TradeModuleInfo info {};
    GetModuleInfoFn getModuleInfo = nullptr;
    RegisterCallBackFn registerCallBack = nullptr;
    InitModuleFn initModule = nullptr;
    ShowModuleFn showModule = nullptr;
    ArrangeWndFn arrangeWnd = nullptr;
    ExitModuleFn exitModule = nullptr;

    // The description's texts, cut at their fields (GBK).
    int Type() const { return info.type; }
    std::string TabName() const;
    std::string Title() const;
    int PageCount() const; // 0..kMaxModulePages
    std::string PageName(int page) const;
};

// Loads the modules of programFolder (ending with a backslash); the
// number loaded.
int LoadTradeModules(const std::string& programFolder);
// Loads the file of the record at position (its path set); true when the
// module is usable (it then stays at that position).
bool LoadTradeModule(int position);
// Frees every module in load order and forgets them.
void FreeTradeModules();
const std::vector<TradeModuleRecord>& TradeModuleRecords();
// The loaded module m, null when there is none.
const TradeModuleRecord* TradeModuleAt(int m);
bool ModulePageExists(int m, int page);

// InitModule of every loaded module (each function tree's first update).
void InitTradeModules(const std::string& programFolder);

// The callback the modules get.
extern "C" int ModuleCallback(int type, void* request, int reserved3, ModuleResult* result, int reserved5,
                              int reserved6, void** out);

} // namespace hosts
