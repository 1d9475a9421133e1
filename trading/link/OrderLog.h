#pragma once
// The order log, the client key-pair cache and the account-name disguise:
// the small stores the trading client keeps on the customer's machine.
//
// Order log: 64-byte records appended to "QorWtInfo.dat", each enciphered
// as eight Blowfish blocks (ECB) under OrderLogKey(): 20 bytes text, 20
// bytes account (zero-padded, no terminator at full length), the date
// "yyyymmdd" and a zero at 40, zeros to 64.
//
// Key-pair cache: registry key "Software\Microsoft\WDremWT" (or
// "...\WDremHQ" for client kind 2), binary value "Asymmetric": the 260-byte
// public and the 708-byte private key records, sealed with ProtectData.

#include <cstdint>

#include "shared/SecurityRecord.h"

constexpr int kOrderLogRecordSize = 64;
constexpr int kKeyPairCacheSize = 968;

// The order log file (Windows form; default the plain name in the current
// folder).
void SetOrderLogPath(const char* path);
const char* OrderLogPath();

// 1 when the record was written; 0 when the file cannot be opened or
// created, with the reason (at most 98 characters) in errorText when
// wantError is 1 (errorText then holds 99 bytes).
int AppendOrderLog(const char* text, int wantError, char* errorText);
// Builds the plain record (the writer enciphers it); date as yyyymmdd.
void BuildOrderLogRecord(uint8_t out[kOrderLogRecordSize], const char* text, const char* account, const char* date);

// 1 and both key parts filled when the cache holds a pair of the size the
// record's size index selects; else 0 and the record unchanged.
int LoadCachedKeyPair(SecurityRecord* record);
void SaveCachedKeyPair(const SecurityRecord* record);
const char* KeyPairCacheKey(const SecurityRecord* record);

// Rewrites length digits of text in place by the fixed disguise table.
void DisguiseAccountDigits(char* text, int length);
