#pragma once
// Services of later subsystems that the start-up and the main frame call:
// the advertisement list and buttons, the module scan, the auxiliary-area
// and function-tree pages, the warning lists and the ticker. Until those subsystems land, each
// is a recording double here; the calls made are kept in order so the
// start-up and close paths can be checked.

#include "platform/base/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

// Every call made through this header, by name, in order.
std::vector<std::string>& ShellServiceCalls();

// Information, blocks and alerts (LoadAdConfig: Notices.cpp).
void LoadAdConfig();
void LoadAdList();
int ScanModules(); // number of trading and information modules found
// The module loader behind ScanModules, set by the program.
std::function<int()>& ScanModulesHook();

// Registers the tab kinds of the two docking tab bars that have no page
// class yet ("CWebTree", "CGnTree", "CZxTree", "CGpTree", "CZbTree",
// "CAssisWnd") as placeholder pages.
void RegisterPlaceholderTabKinds();

// The main frame's later handlers.
void ShowTicker(QWidget* frame);          // command 33334
