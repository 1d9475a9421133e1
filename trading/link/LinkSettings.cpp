/*
 * Holds the two text keys of the trading link and loads them, with the RSA size switch, from a
 * configuration file. Each key sits in a function-local static that starts at its default, and the
 * setters replace it in place, so a returned reference shows later changes.
 */
#include "trading/link/LinkSettings.h"

#include "platform/ini/Profile.h"
#include "shared/SessionCrypto.h"

#include <cstdint>
#include <vector>

#ifndef QOR_ORDER_LOG_KEY
#define QOR_ORDER_LOG_KEY "WeGoNorthWhenRiversRun"
#endif

namespace {

std::string& Key()
{
    static std::string key = QOR_ORDER_LOG_KEY;
    return key;
}

constexpr char kDefaultTextFileKey[] = "OLDROADSTILLRUN";

std::string& TextKeyLinkSettings()
{
    static std::string key = kDefaultTextFileKey;
    return key;
}

} // namespace

const std::string& TextFileKey()
{
    return TextKeyLinkSettings();
}

void SetTextFileKey(const std::string& key)
{
    TextKeyLinkSettings() = key.empty() ? std::string(kDefaultTextFileKey) : key;
}

const std::string& OrderLogKey()
{
    return Key();
}

void SetOrderLogKey(const std::string& key)
{
    Key() = key.empty() ? std::string(QOR_ORDER_LOG_KEY) : key;
}

void LoadLinkSecuritySettings(const char* connectCfg)
{
    if (!connectCfg)
        return;
    char key[128] = {};
    // An entry that is present but empty comes back as an empty string, which the setter turns
    // into the default. A value is cut to 127 characters.
    GetPrivateProfileStringA("OTHER", "WTINFOKEY", QOR_ORDER_LOG_KEY, key, sizeof(key), connectCfg);
    SetOrderLogKey(key);
    char textKey[128] = {};
    GetPrivateProfileStringA("OTHER", "TEXTKEY", kDefaultTextFileKey, textKey, sizeof(textKey), connectCfg);
    SetTextFileKey(textKey);
    CSessionCrypto::SetAllowShortRsaKeys(GetPrivateProfileIntA("OTHER", "ALLOWSHORTRSA", 0, connectCfg) != 0);
}

