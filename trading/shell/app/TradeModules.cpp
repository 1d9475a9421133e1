#include "trading/shell/app/TradeModules.h"

namespace {
TradeModuleLoader g_loader;
std::vector<LoadedTradeModule> g_modules;
constexpr size_t kMaxTradeModules = 5;
} // namespace

void SetTradeModuleLoader(TradeModuleLoader loader)
{
    g_loader = std::move(loader);
}

void LoadTradeModules(const std::string& programFolder)
{
    g_modules.clear();
    if (g_loader.load)
        g_modules = g_loader.load(programFolder);
    if (g_modules.size() > kMaxTradeModules)
        g_modules.resize(kMaxTradeModules);
}

void FreeTradeModules()
{
    if (g_loader.free)
        g_loader.free();
    g_modules.clear();
}

const std::vector<LoadedTradeModule>& LoadedTradeModules()
{
    return g_modules;
}
