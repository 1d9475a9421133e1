/*
 * Holds two registries, pane factories by kind and dialog runners by number, and looks them up
 * when a pane is made or a dialog is run. An empty function counts as no entry throughout.
 */
#include "account_plugin/ui/PaneBase.h"

#include <map>

namespace moxavel {

namespace {

std::map<int, PaneFactory>& PaneFactories()
{
    // Built on first use, so a unit may register during static initialisation, whatever the order
    // of the units.
    static std::map<int, PaneFactory> factories;
    return factories;
}

std::map<int, DialogRunner>& DialogRunners()
{
    static std::map<int, DialogRunner> runners;
    return runners;
}

// The other number of the same dialog, 0 for none.
int SiblingDialog(int number)
{
    switch (number) {
    case 32794: return 4099;
    case 4099: return 32794;
    case 32796: return 4098;
    case 4098: return 32796;
    default: return 0;
    }
}

const DialogRunner* FindRunner(int number)
{
    auto& runners = DialogRunners();
    // The exact number wins over its sibling: with a runner under 4099 only, 32794 misses first
    // and then finds it.
    for (int n : {number, SiblingDialog(number)}) {
        auto it = n ? runners.find(n) : runners.end();
        if (it != runners.end() && it->second)
            return &it->second;
    }
    return nullptr;
}

} // namespace

void RegisterPaneFactory(int kind, PaneFactory factory)
{
    if (factory)
        PaneFactories()[kind] = std::move(factory);
    else
        PaneFactories().erase(kind);
}

bool HasPaneFactory(int kind)
{
    auto it = PaneFactories().find(kind);
    return it != PaneFactories().end() && it->second;
}

CPaneBase* MakePane(int kind, HWND host)
{
    auto it = PaneFactories().find(kind);
    return it != PaneFactories().end() && it->second ? it->second(host) : nullptr;
}

void RegisterPluginDialog(int number, DialogRunner runner)
{
    // Removal touches this number only; a runner under the sibling number goes on serving both.
    if (runner)
        DialogRunners()[number] = std::move(runner);
    else
        DialogRunners().erase(number);
}

int RunPluginDialog(int number, HWND owner)
{
    const DialogRunner* runner = FindRunner(number);
    // The runner is called in place inside the map, so it must not replace or remove its own entry
    // while it runs.
    return runner ? (*runner)(owner) : 0;
}

bool HasPluginDialog(int number) { return FindRunner(number) != nullptr; }

} // namespace moxavel
