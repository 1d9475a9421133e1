#pragma once
// Settings of the trading link that used to be built into the program.

#include <string>

// The Blowfish key of the order log and of the gateway's security answer.
// Its default is the build setting QOR_ORDER_LOG_KEY (the key every
// existing order log was written with).
const std::string& OrderLogKey();
void SetOrderLogKey(const std::string& key);

// Reads connect.cfg [OTHER]: "WTINFOKEY" (the order-log key, default as
// above) and "ALLOWSHORTRSA" (1 lets a gateway pick RSA keys shorter than
// 1024 bits; default 0).
void LoadLinkSecuritySettings(const char* connectCfg);

// The proxy password of connect.cfg [PROXY] "ProxyPass" is kept sealed for
// the user ("QPD:" and the sealed blob in Base64), never as typed.
// Seal: an empty password gives an empty text; false when it cannot be
// sealed (nothing is to be written then).
bool SealProxyPassword(const std::string& plain, std::string& text);
// Opens a stored text. A text without the mark is a password of an older
// file, taken as it is (wasPlain set, so the caller may seal it again); a
// damaged or foreign sealed text gives false and an empty password.
bool OpenProxyPassword(const std::string& text, std::string& plain, bool* wasPlain = nullptr);
