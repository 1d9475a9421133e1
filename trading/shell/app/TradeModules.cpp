/*
 * Keeps the list of loaded trading modules from the host's Load at start-up until its Free at
 * exit.
 */
#include "trading/shell/app/TradeModules.h"

namespace {
std::vector<LoadedTradeModule> g_modules;
constexpr size_t kMaxTradeModules = 5;
} // namespace

void LoadTradeModules(const std::string& programFolder)
{
    g_modules.clear();
    if (TradeModuleHost* host = TradeModuleHost::Get())
        g_modules = host->Load(programFolder);
    // Entries past the fifth are dropped from the list only; the host's Load has already run.
    if (g_modules.size() > kMaxTradeModules)
        g_modules.resize(kMaxTradeModules);
}

void FreeTradeModules()
{
    if (TradeModuleHost* host = TradeModuleHost::Get())
        host->Free();
    g_modules.clear();
}

const std::vector<LoadedTradeModule>& LoadedTradeModules()
{
    return g_modules;
}
