/*
 * Reads and writes the proxy and relay settings kept in two profile files. The relay list and the
 * offer of a relay come from the file passed as connectCfg; the proxy data and the chosen relay
 * come from userCommIni. LoadProxySettings fills a whole record, SaveProxySettings writes back the
 * user's part, and MigrateProxySettings, which has to run before the load to have an effect on it,
 * seeds a userCommIni that does not exist yet. Passwords are sealed before they are written and
 * opened on reading.
 */
#include "shared/proxy/ProxySettings.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/reg/ProtectData.h"
#include "shared/Base64Codec.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Marks a password sealed for the user; plain passwords of older files do
// not carry it.
constexpr char kSealedPrefix[] = "QPD:";

void ReadTextProxySettings(const char* section, const char* key, char* out, int size, const char* file)
{
    GetPrivateProfileStringA(section, key, "", out, DWORD(size), file);
}

void WriteIntProxySettings(const char* section, const char* key, int value, const char* file)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(section, key, text, file);
}

bool FileExistsProxySettings(const char* winPath)
{
    struct stat st {};
    return ::stat(plat::ToNativePath(winPath).c_str(), &st) == 0;
}

// Writes the password of usercomm.ini [PROXY]; empty when it cannot be sealed.
bool WritePassword(const char* plain, const char* file)
{
    // If sealing fails, the stored password is overwritten with an empty text rather than written
    // as typed, and the result tells the caller.
    std::string text;
    const bool sealed = SealProxyPassword(plain, &text);
    WritePrivateProfileStringA("PROXY", "ProxyPass", sealed ? text.c_str() : "", file);
    return sealed;
}

void CopyCut(char* out, int size, const std::string& text)
{
    // `size` must be at least 1: one byte is kept for the zero. The cut counts bytes, so it can
    // split a multi-byte character.
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace

ProxySettings& TheProxySettings()
{
    // Made on the first call and shared by reference with every caller; C++ guards its creation
    // against threads, but not later reads and writes.
    static ProxySettings settings;
    return settings;
}

int& RelayOffered()
{
    static int offered = 0;
    return offered;
}

bool SealProxyPassword(const std::string& plain, std::string* text)
{
    text->clear();
    if (plain.empty())
        return true;
    std::string blob;
    if (!plat::ProtectData(plain, blob))
        return false;
    *text = kSealedPrefix + Base64EncodeStandard(blob);
    return true;
}

bool ReadProxyPasswordText(const std::string& text, std::string* plain, bool* wasPlain)
{
    plain->clear();
    // A text shorter than the mark compares unequal and is taken as plain too. An empty text
    // succeeds with an empty password and wasPlain false.
    if (text.compare(0, sizeof kSealedPrefix - 1, kSealedPrefix) != 0) {
        *wasPlain = !text.empty();
        *plain = text;
        return true;
    }
    *wasPlain = false;
    CBase64Codec codec;
    std::vector<uint8_t> blob;
    const std::string body = text.substr(sizeof kSealedPrefix - 1);
    // A damaged text decodes to nothing or to a blob that does not open.
    codec.DecodeString(body, blob);
    std::string opened;
    if (!plat::UnprotectData(std::string(blob.begin(), blob.end()), opened))
        return false;
    *plain = opened;
    return true;
}

int ReadRelayList(ProxySettings* settings, const char* file)
{
    *settings = ProxySettings{};
    // The record was just reset as a whole, so this function must run before any other field is
    // filled, as LoadProxySettings does. The size 49 leaves room for 48 characters and the zero.
    ReadTextProxySettings("VEDIREDU", "IP", settings->relayAddress[0], 49, file);
    ReadTextProxySettings("VEDIREDU", "Desc", settings->relayDesc[0], 49, file);
    settings->relayPort[0] = int32_t(GetPrivateProfileIntA("VEDIREDU", "Port", kDefaultRelayPort, file));
    // The first relay counts even with an empty address, so the result is never below 1 and index
    // 0 is always valid.
    int count = 1;
    for (int n = 2; n <= kMaxRelays; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "IP%d", n);
        char address[kRelayTextSize] = {};
        ReadTextProxySettings("VEDIREDU", key, address, 49, file);
        // The list ends at its first gap: with IP, IP2 and IP4 set, the count is 2 and IP4 is not
        // read.
        if (!address[0])
            break;
        std::memcpy(settings->relayAddress[n - 1], address, sizeof address);
        std::snprintf(key, sizeof key, "Desc%d", n);
        ReadTextProxySettings("VEDIREDU", key, settings->relayDesc[n - 1], 49, file);
        std::snprintf(key, sizeof key, "Port%d", n);
        settings->relayPort[n - 1] = int32_t(GetPrivateProfileIntA("VEDIREDU", key, kDefaultRelayPort, file));
        ++count;
    }
    return count;
}

void WriteRelayList(const ProxySettings& settings, const char* file)
{
    for (int n = 1; n <= kMaxRelays; ++n) {
        const int i = n - 1;
        char address[kRelayTextSize];
        std::memcpy(address, settings.relayAddress[i], sizeof address);
        address[kRelayTextSize - 1] = 0;
        // Stops at the first empty address, as ReadRelayList does; an empty first slot thus writes
        // nothing.
        if (!address[0])
            break;
        char desc[kRelayTextSize];
        std::memcpy(desc, settings.relayDesc[i], sizeof desc);
        desc[kRelayTextSize - 1] = 0;
        char ipKey[16], descKey[16], portKey[16];
        if (n == 1) {
            std::strcpy(ipKey, "IP");
            std::strcpy(descKey, "Desc");
            std::strcpy(portKey, "Port");
        } else {
            std::snprintf(ipKey, sizeof ipKey, "IP%d", n);
            std::snprintf(descKey, sizeof descKey, "Desc%d", n);
            std::snprintf(portKey, sizeof portKey, "Port%d", n);
        }
        WritePrivateProfileStringA("VEDIREDU", ipKey, address, file);
        WritePrivateProfileStringA("VEDIREDU", descKey, desc, file);
        WriteIntProxySettings("VEDIREDU", portKey, settings.relayPort[i], file);
    }
}

void LoadProxySettings(ProxySettings* settings, int* relayOffered, const char* connectCfg, const char* userCommIni)
{
    const int offered = int(GetPrivateProfileIntA("VEDIREDU", "HasVedIredu", 0, connectCfg));
    if (relayOffered)
        *relayOffered = offered;
    const int count = ReadRelayList(settings, connectCfg);
    settings->relayCount = uint8_t(count);

    const int primary = int(GetPrivateProfileIntA("VEDIREDU", "Primary", 0, userCommIni));
    // Checked as an int before it is narrowed to int8_t. With 3 relays, a stored 2 is kept, while
    // 3 or -1 gives 0.
    settings->relayIndex = int8_t(primary < 0 || primary >= count ? 0 : primary);
    const int buse = int(GetPrivateProfileIntA("VEDIREDU", "buse", 0, userCommIni));
    // The user's wish counts only while connectCfg offers the relay; otherwise the relay stays
    // off.
    settings->useRelay = buse != 0 && offered != 0 ? 1 : 0;

    settings->hasProxy = int32_t(GetPrivateProfileIntA("PROXY", "HasProxy", 0, userCommIni));
    const int type = int(GetPrivateProfileIntA("PROXY", "SockType", kProxyHttp, userCommIni));
    // A missing key gives HTTP, but a stored number outside 0 to 2 gives SOCKS4.
    settings->proxyType = uint8_t(type >= 0 && type <= 2 ? type : kProxySocks4);
    settings->proxyPort = int32_t(GetPrivateProfileIntA("PROXY", "ProxyPort", kDefaultProxyPort, userCommIni));
    ReadTextProxySettings("PROXY", "ProxyIP", settings->proxyHost, kProxyTextSize, userCommIni);
    ReadTextProxySettings("PROXY", "ProxyUser", settings->proxyUser, kProxyTextSize, userCommIni);

    // The sealed text is longer than the 99 characters of a password.
    char stored[1024] = {};
    ReadTextProxySettings("PROXY", "ProxyPass", stored, sizeof stored, userCommIni);
    std::string plain;
    bool wasPlain = false;
    if (!ReadProxyPasswordText(stored, &plain, &wasPlain))
        plain.clear();
    // The cut comes before the sealing below, so what is sealed again is the password as kept in
    // the record.
    CopyCut(settings->proxyPassword, kProxyTextSize, plain);
    // A plain value is replaced by its sealed form; when it cannot be
    // sealed it stays as it was rather than being lost.
    std::string sealed;
    if (wasPlain && SealProxyPassword(settings->proxyPassword, &sealed))
        WritePrivateProfileStringA("PROXY", "ProxyPass", sealed.c_str(), userCommIni);
}

bool SaveProxySettings(const ProxySettings& settings, const char* userCommIni)
{
    // Works on a copy so that each text can be closed with a zero without touching the caller's
    // record.
    ProxySettings s = settings;
    s.proxyHost[kProxyTextSize - 1] = 0;
    s.proxyUser[kProxyTextSize - 1] = 0;
    s.proxyPassword[kProxyTextSize - 1] = 0;
    WriteIntProxySettings("PROXY", "HasProxy", s.hasProxy, userCommIni);
    WriteIntProxySettings("PROXY", "SockType", s.proxyType, userCommIni);
    WriteIntProxySettings("PROXY", "ProxyPort", s.proxyPort, userCommIni);
    WritePrivateProfileStringA("PROXY", "ProxyIP", s.proxyHost, userCommIni);
    WritePrivateProfileStringA("PROXY", "ProxyUser", s.proxyUser, userCommIni);
    // A failed seal does not stop the rest: the remaining keys are still written, and false speaks
    // of the password alone.
    const bool sealed = WritePassword(s.proxyPassword, userCommIni);
    WritePrivateProfileStringA("VEDIREDU", "buse", s.useRelay ? "1" : "0", userCommIni);
    WriteIntProxySettings("VEDIREDU", "Primary", s.relayIndex, userCommIni);
    return sealed;
}

void MigrateProxySettings(const char* connectCfg, const char* userCommIni)
{
    // An existing user file is never touched, so the user's own settings win, and the migration
    // that creates the file is also the last.
    if (FileExistsProxySettings(userCommIni))
        return;
    const int hasProxy = int(GetPrivateProfileIntA("PROXY", "HasProxy", 0, connectCfg));
    const int buse = int(GetPrivateProfileIntA("VEDIREDU", "buse", 0, connectCfg));
    // With both switched off nothing is written, and the next call checks connectCfg again.
    if (hasProxy == 0 && buse == 0)
        return;
    WriteIntProxySettings("PROXY", "HasProxy", hasProxy, userCommIni);
    WriteIntProxySettings("PROXY", "SockType", int(GetPrivateProfileIntA("PROXY", "SockType", kProxyHttp, connectCfg)),
             userCommIni);
    WriteIntProxySettings("PROXY", "ProxyPort", int(GetPrivateProfileIntA("PROXY", "ProxyPort", kDefaultProxyPort, connectCfg)),
             userCommIni);
    char text[kProxyTextSize];
    ReadTextProxySettings("PROXY", "ProxyIP", text, sizeof text, connectCfg);
    WritePrivateProfileStringA("PROXY", "ProxyIP", text, userCommIni);
    ReadTextProxySettings("PROXY", "ProxyUser", text, sizeof text, connectCfg);
    WritePrivateProfileStringA("PROXY", "ProxyUser", text, userCommIni);
    // The installation may hold the password plain or sealed; it lands sealed.
    char stored[1024] = {};
    ReadTextProxySettings("PROXY", "ProxyPass", stored, sizeof stored, connectCfg);
    std::string plain;
    bool wasPlain = false;
    if (!ReadProxyPasswordText(stored, &plain, &wasPlain))
        plain.clear();
    char password[kProxyTextSize] = {};
    CopyCut(password, kProxyTextSize, plain);
    WritePassword(password, userCommIni);
    // "Primary" is not carried over, so a load that follows starts with the first relay.
    WriteIntProxySettings("VEDIREDU", "buse", buse, userCommIni);
}
