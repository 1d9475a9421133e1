#pragma once
// What start-up asks of the plug-in trading modules: load them, know their
// kinds and tab names, start them with the first tree, free them at exit.
// The client provides the module host; without one no module loads.

#include <string>
#include <vector>

#include "platform/base/Route.h"

struct LoadedTradeModule {
    int type = 0;
    std::string tabName; // GBK
};

class TradeModuleHost : public plat::Routed<TradeModuleHost> {
public:
    // The enabled modules of the program folder, their pages put in the trees.
    virtual std::vector<LoadedTradeModule> Load(const std::string& programFolder) = 0;
    // At the first update of every tree view (the modules' InitModule).
    virtual void Start() = 0;
    // At exit, after the views that hold the modules' windows.
    virtual void Free() = 0;

protected:
    ~TradeModuleHost() = default;
};

// At most five enabled modules of the program folder.
void LoadTradeModules(const std::string& programFolder);
void FreeTradeModules();
const std::vector<LoadedTradeModule>& LoadedTradeModules();
