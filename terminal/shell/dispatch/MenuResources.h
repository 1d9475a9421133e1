#pragma once
// The frame's menu resources (128 main menu, 181 context pop-ups), its
// accelerator table 128, and the rewriting of a main-menu pop-up each time
// it opens (related sites, custom layouts, external functions, the user
// items, extended markets, the information and help items).

#include "platform/base/WinTypes.h"

#include <QKeyCombination>

#include <string>
#include <vector>

class CNewMenu;
class QWidget;
struct ConnectConfig;
struct UserSettingsRecord;

constexpr UINT kMainMenuResource = 128;
constexpr UINT kContextMenuResource = 181;
constexpr UINT kSimpleMenuResource = 550;
// The price-level dialog's delete choice.
constexpr int kPriceAlertDelete = 3;

// Registers menus 128, 181, 455 and 550 with the menu kit (once).
void RegisterFrameMenus();

// Accelerator table 128: each key sends WM_COMMAND to the target.
struct AcceleratorEntry {
    QKeyCombination key;
    UINT command;
};
const AcceleratorEntry* Accelerators(int* count);
void InstallAccelerators(QWidget* window, HWND target);

struct RewriteMenuContext {
    bool simple = false;
    bool guest = true;
    bool serverRegisterOffer = false;
    int navInfoCount = 0;
    // The names (GBK) of the extended-market table, in its order; empty
    // while the extended markets are off.
    std::vector<std::string> extMarketNames;
};
// Rewrites main-menu pop-up `index` (0 system ... 6 help).
void RewriteFramePopup(CNewMenu& popup, int index, const ConnectConfig& cfg, const UserSettingsRecord& us,
                       const RewriteMenuContext& ctx);

// The menu as indented text, one item a line ("id text", "-" separators,
// pop-ups followed by their items), in the display script decoded to UTF-8.
std::string DumpMenu(const CNewMenu& menu, int depth = 0);
