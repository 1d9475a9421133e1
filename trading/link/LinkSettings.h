#pragma once
// Settings of the trading link that used to be built into the program.

#include <string>

// The Blowfish key of the order log and of the gateway's security answer.
// Its default is the build setting QOR_ORDER_LOG_KEY (the key every
// existing order log was written with).
const std::string& OrderLogKey();
void SetOrderLogKey(const std::string& key);

// The Blowfish key of the agreement texts and the warrant risk text (15
// letters; every text already written uses the default).
const std::string& TextFileKey();
void SetTextFileKey(const std::string& key);

// Reads connect.cfg [OTHER]: "WTINFOKEY" (the order-log key, default as
// above), "TEXTKEY" (the text-file key) and "ALLOWSHORTRSA" (1 lets a gateway pick RSA keys shorter than
// 1024 bits; default 0).
void LoadLinkSecuritySettings(const char* connectCfg);

// SealProxyPassword and OpenProxyPassword live in shared/proxy/ProxyPassword.h.
#include "shared/proxy/ProxyPassword.h"
