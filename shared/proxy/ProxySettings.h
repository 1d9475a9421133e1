#pragma once
// How the terminal reaches its servers: directly or through one outside
// proxy (SOCKS4, SOCKS5, HTTP CONNECT), and optionally through a relay of
// the broker (the green channel, itself an HTTP CONNECT tunnel server).
// The installation's defaults are in connect.cfg, the user's choices in the
// user folder's usercomm.ini. The proxy password is kept there sealed with
// the user's key (plat::ProtectData); a plain value is still read.

#include <cstdint>
#include <string>

constexpr int kProxyTextSize = 100;
constexpr int kMaxRelays = 10;
constexpr int kRelayTextSize = 50;
constexpr int kDefaultRelayPort = 443;
constexpr int kDefaultProxyPort = 80;

enum ProxyType : uint8_t { kProxySocks4 = 0, kProxySocks5 = 1, kProxyHttp = 2 };

// One flat record, copied whole; callers that need a variant change a copy.
// A new record is all zeros; LoadProxySettings gives the keys' defaults.
struct ProxySettings {
    int32_t hasProxy = 0;
    uint8_t proxyType = kProxySocks4; // anything but 0 and 1 connects as HTTP
    int32_t proxyPort = 0;
    char proxyHost[kProxyTextSize] = {};
    char proxyPassword[kProxyTextSize] = {};
    char proxyUser[kProxyTextSize] = {}; // empty: no HTTP credentials
    int32_t useRelay = 0;
    uint8_t relayCount = 0;
    int8_t relayIndex = 0;
    char relayDesc[kMaxRelays][kRelayTextSize] = {};
    char relayAddress[kMaxRelays][kRelayTextSize] = {};
    int32_t relayPort[kMaxRelays] = {};
};

// The terminal's one record and connect.cfg's "relays offered" switch;
// written on the GUI thread only.
ProxySettings& TheProxySettings();
int& RelayOffered();

// Clears the record to zeros, then reads the relay entries of connect.cfg
// [VEDIREDU]: IP/Desc/Port, then IP2..IP10 up to the first empty address.
// Returns the number of entries read (entry 1 counts even when empty).
int ReadRelayList(ProxySettings* settings, const char* file);
// Writes the entries while their address is not empty; nothing when the
// first is empty.
void WriteRelayList(const ProxySettings& settings, const char* file);

// The start-up load: relay list and HasVedIredu from connect.cfg, then the
// user's Primary, buse and [PROXY] keys from usercomm.ini. A proxy password
// still in plain text there is written back sealed at once.
void LoadProxySettings(ProxySettings* settings, int* relayOffered, const char* connectCfg,
                       const char* userCommIni);
// The user's choices into usercomm.ini ([PROXY] six keys, [VEDIREDU] buse
// and Primary), the password sealed; it is never written in the clear (when
// it cannot be sealed an empty value is written and false returned).
bool SaveProxySettings(const ProxySettings& settings, const char* userCommIni);

// Copies connect.cfg's [PROXY] keys and [VEDIREDU] buse into a new user's
// usercomm.ini, when it does not exist yet and the installation turns a
// proxy or the relay on. The password lands sealed.
void MigrateProxySettings(const char* connectCfg, const char* userCommIni);
// The same for the program folder's connect.cfg and the user folder's
// usercomm.ini; the terminal's own (terminal_core), from its globals.
void MigrateProxySettings();

// The text form of a sealed password in usercomm.ini, and back. Reading
// gives false for a value in sealed form that does not open (corrupt, or
// sealed for another user): the password is then empty. A value without
// the sealed form's prefix is a plain password.
bool SealProxyPassword(const std::string& plain, std::string* text);
bool ReadProxyPasswordText(const std::string& text, std::string* plain, bool* wasPlain);
