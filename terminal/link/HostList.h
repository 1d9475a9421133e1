#pragma once
// The terminal's server lists, one per kind of server, as connect.cfg keeps
// them ([HQHOST], [INFOHOST], [WTHOST], [DSHOST]), with the relay list and
// the user-verification options that move with them between files.

#include <cstdint>

struct ProxySettings;

constexpr int kMaxHosts = 150;
constexpr int kHostTextSize = 50;

struct HostList {
    int32_t count = 0;    // 0 .. kMaxHosts
    int32_t primary = 0;  // 0 .. count-1 after reading; -1 when empty
    char name[kMaxHosts][kHostTextSize] = {};
    char address[kMaxHosts][kHostTextSize] = {};
    uint16_t port[kMaxHosts] = {};
    int32_t weight[kMaxHosts] = {}; // 0 .. 100, 0 = none
};

struct UserHostOptions {
    uint8_t remoteVerify = 0;
    uint8_t reVerifySpan = 80;
    uint8_t denyInfo = 0;
};

// Fills each part whose pointer is not null from the file. With
// readPrimary the default hosts come from PrimaryHost; either way the
// primary index ends inside the list. The relay record is cleared and then
// carries only the relay entries.
void ReadHostLists(HostList* quote, HostList* info, HostList* trading, HostList* extended, ProxySettings* relay,
                   UserHostOptions* options, int readPrimary, const char* file);
// Writes each part whose pointer is not null; empty lists and an empty
// relay list leave the file as it was, and no key is ever removed.
void WriteHostLists(const HostList* quote, const HostList* info, const HostList* trading, const HostList* extended,
                    const ProxySettings* relay, const UserHostOptions* options, int writePrimary, const char* file);
