/*
 * Holds the account switches and the quick-hide key in globals that ReadAccountSwitches refills
 * from the configuration files, plus two brush colours that ApplyButtonFaceToScheme copies out of
 * the active colour scheme. The getters hand out the built-in grey and white until that copy has
 * run.
 */
#include "trading/shell/settings/PersonalSettings.h"

#include "platform/ini/Profile.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/shell/frame/MainFrameModel.h"

AccountSwitches g_accountSwitches;
QuickHideSetting g_quickHideKey;

namespace {
COLORREF g_dialogBrush = 0xC0C0C0;
COLORREF g_editBrush = 0xFFFFFF;
} // namespace

void ReadAccountSwitches()
{
    const std::string& ini = g_clientConfig.newmodemIni;
    const std::string section = AccountSectionName();
    auto get = [&](const char* key, int def) {
        // Without an account section the defaults stand; the quick-hide key is read either way.
        return section.empty() ? def : int(GetPrivateProfileIntA(section.c_str(), key, def, ini.c_str()));
    };
    g_accountSwitches.gpAutoConfirm = get("GPAUTOCONFIRM", 1);
    g_accountSwitches.fastCheck = get("FASTCHECK", 0);
    g_accountSwitches.virtKey = get("VIRTKEY", 81);
    g_accountSwitches.comboKey = get("COMBOKEY", 4);
    g_accountSwitches.info = get("INFO", 0);
    const frame::QuickHideKey k = frame::ReadQuickHideKey(ini, g_clientConfig.connectCfg);
    g_quickHideKey.virtualKey = k.virtualKey;
    g_quickHideKey.comboKey = k.comboKey;
}

void ApplyButtonFaceToScheme(COLORREF face)
{
    COLORREF* active = g_tradeColors.schemes[g_tradeColors.index == 1 ? 1 : 0];
    for (int i = 0; i < 9; ++i)
        if (active[i] == 0xC0C0C0)
            active[i] = face;
    // Taken after the loop so that a replaced grey reaches the brushes too.
    g_dialogBrush = active[1];
    g_editBrush = active[2];
}

COLORREF SharedDialogBrushColour()
{
    return g_dialogBrush;
}

COLORREF SharedEditBrushColour()
{
    return g_editBrush;
}
