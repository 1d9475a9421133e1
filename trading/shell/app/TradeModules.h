#pragma once
// What start-up asks of the plug-in trading modules: load them, know their
// kinds and tab names, free them at exit. The module host fills the
// loader; without one no module loads.

#include <functional>
#include <string>
#include <vector>

struct LoadedTradeModule {
    int type = 0;
    std::string tabName; // GBK
};

struct TradeModuleLoader {
    std::function<std::vector<LoadedTradeModule>(const std::string& programFolder)> load;
    std::function<void()> free;
};
void SetTradeModuleLoader(TradeModuleLoader loader);
// At most five enabled modules of the program folder.
void LoadTradeModules(const std::string& programFolder);
void FreeTradeModules();
const std::vector<LoadedTradeModule>& LoadedTradeModules();
