#pragma once
// The plug-in's own menus, built from its table (not the host's menu
// registry, whose numbers are the host's): 1006 the context menu of broker
// mode, 1035 that of account mode, 1053 the currencies, 1055 the asset chart's, 1073 the data
// commands of the tab strip. Each has one pop-up, its submenu 0.

class CNewMenu;

namespace moxavel {

constexpr unsigned kBrokerContextMenu = 1006;
constexpr unsigned kAccountContextMenu = 1035;
constexpr unsigned kCurrencyMenu = 1053;
constexpr unsigned kDataMenu = 1073;
constexpr unsigned kAssetChartMenu = 1055;

// False (and an empty menu) for a number the plug-in has no menu of.
bool LoadPluginMenu(CNewMenu& menu, unsigned id);

} // namespace moxavel
