/*
 * Carries the server lists, relay list and verification options between memory and the settings
 * file. Reading takes the lists and options from one snapshot, while writing goes to the file key
 * by key. A list's count has to be set before its hosts and primary index are read, because both
 * are bounded by it. Array index 0 corresponds to the keys numbered 01.
 */
#include "terminal/link/HostList.h"

#include "platform/ini/Profile.h"
#include "shared/proxy/ProxySettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Texts of a host are cut to 47 characters when read.
constexpr int kHostTextRead = 48;

int ReadInt(const char* section, const char* key, int def, const ProfileSnapshot& file)
{
    return int(file.GetInt(section, key, def));
}

void WriteInt(const char* section, const char* key, int value, const char* file)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(section, key, text, file);
}

int ReadCount(const char* section, const ProfileSnapshot& file)
{
    // The clamp keeps the host loops inside the fixed arrays: a HostNum of 200 gives 150, a
    // negative one gives 0.
    return std::clamp(ReadInt(section, "HostNum", 0, file), 0, kMaxHosts);
}

int ClampPrimary(int primary, int count)
{
    if (primary < 0)
        primary = 0;
    // This test comes last so that an empty list ends at -1: with count 0, a primary of 0 is above
    // -1 and is lowered to it. With 5 hosts, 7 becomes 4.
    if (primary > count - 1)
        primary = count - 1;
    return primary;
}

// Fills only the first count entries; those above keep what they held before. The two digits in
// the key are a minimum width, so host 1 reads HostName01 and host 100 reads HostName100.
void ReadHosts(HostList* list, const char* section, int defaultPort, const ProfileSnapshot& file)
{
    for (int i = 0; i < list->count; ++i) {
        const int n = i + 1;
        char key[32];
        std::snprintf(key, sizeof key, "HostName%02d", n);
        file.GetString(section, key, "", list->name[i], kHostTextRead);
        std::snprintf(key, sizeof key, "IPAddress%02d", n);
        file.GetString(section, key, "", list->address[i], kHostTextRead);
        std::snprintf(key, sizeof key, "Port%02d", n);
        list->port[i] = uint16_t(ReadInt(section, key, defaultPort, file));
        std::snprintf(key, sizeof key, "Weight%02d", n);
        // The fastest-host search scales by (100 - w) / 100: keep w in range.
        list->weight[i] = std::clamp(ReadInt(section, key, 0, file), 0, 100);
    }
}

void ReadPrimary(HostList* list, const char* section, int readPrimary, const ProfileSnapshot& file)
{
    // Without readPrimary the list keeps its own choice, but still fitted to the new count: 6 kept
    // over a list of 4 hosts becomes 3.
    const int primary = readPrimary ? ReadInt(section, "PrimaryHost", 0, file) : list->primary;
    list->primary = ClampPrimary(primary, list->count);
}

void WriteHosts(const HostList& list, const char* section, const char* file)
{
    const int count = std::clamp(int(list.count), 0, kMaxHosts);
    for (int i = 0; i < count; ++i) {
        const int n = i + 1;
        char text[kHostTextSize];
        char key[32];
        std::snprintf(key, sizeof key, "HostName%02d", n);
        std::memcpy(text, list.name[i], sizeof text);
        // The copy takes the whole field, so a text that fills it without a terminator is ended
        // here before it is written.
        text[kHostTextSize - 1] = 0;
        WritePrivateProfileStringA(section, key, text, file);
        std::snprintf(key, sizeof key, "IPAddress%02d", n);
        std::memcpy(text, list.address[i], sizeof text);
        text[kHostTextSize - 1] = 0;
        WritePrivateProfileStringA(section, key, text, file);
        std::snprintf(key, sizeof key, "Port%02d", n);
        WriteInt(section, key, list.port[i], file);
        // A weight of 0 is written only over an old weight, so a host that
        // moved up a place does not inherit the weight of the one before.
        std::snprintf(key, sizeof key, "Weight%02d", n);
        // Only the returned length matters, so a value cut to fit this small buffer still shows
        // that the key has one.
        char old[4] = {};
        if (list.weight[i] > 0 || GetPrivateProfileStringA(section, key, "", old, sizeof old, file) > 0)
            WriteInt(section, key, list.weight[i], file);
    }
}

// Uses the same bounds as WriteHosts, so the HostNum written matches the number of entries
// written.
int WrittenCount(const HostList& list)
{
    return std::clamp(int(list.count), 0, kMaxHosts);
}

} // namespace

void ReadHostLists(HostList* quote, HostList* info, HostList* trading, HostList* extended, ProxySettings* relay,
                   UserHostOptions* options, int readPrimary, const char* file)
{
    // The file is read once for the hundreds of keys of the lists.
    const ProfileSnapshot settings(file);
    if (quote) {
        quote->count = ReadCount("HQHOST", settings);
        ReadHosts(quote, "HQHOST", 7709, settings);
        ReadPrimary(quote, "HQHOST", readPrimary, settings);
    }
    struct Other {
        HostList* list;
        const char* section;
        int port;
    };
    const Other others[] = {{info, "INFOHOST", 7711}, {trading, "WTHOST", 7708}, {extended, "DSHOST", 7720}};
    for (const Other& o : others) {
        if (!o.list)
            continue;
        o.list->count = ReadCount(o.section, settings);
        ReadPrimary(o.list, o.section, readPrimary, settings);
        ReadHosts(o.list, o.section, o.port, settings);
    }
    // The relay list is read from the file by its own function, not from the snapshot.
    if (relay)
        ReadRelayList(relay, file);
    if (options) {
        options->remoteVerify = uint8_t(ReadInt("UserHost", "RemoteVerify", 0, settings));
        options->reVerifySpan = uint8_t(ReadInt("UserHost", "ReVerifySpan", 80, settings));
        options->denyInfo = uint8_t(ReadInt("UserHost", "DenyInfo", 0, settings));
    }
}

void WriteHostLists(const HostList* quote, const HostList* info, const HostList* trading, const HostList* extended,
                    const ProxySettings* relay, const UserHostOptions* options, int writePrimary, const char* file)
{
    if (quote && WrittenCount(*quote) > 0) {
        if (writePrimary)
            WriteInt("HQHOST", "PrimaryHost", quote->primary, file);
        // When a list shrinks from 10 hosts to 6, the keys numbered 07 to 10 stay in the file, and
        // this count is what keeps ReadHosts from reaching them.
        WriteInt("HQHOST", "HostNum", WrittenCount(*quote), file);
        WriteHosts(*quote, "HQHOST", file);
    }
    struct Other {
        const HostList* list;
        const char* section;
    };
    const Other others[] = {{info, "INFOHOST"}, {trading, "WTHOST"}, {extended, "DSHOST"}};
    for (const Other& o : others) {
        if (!o.list || WrittenCount(*o.list) == 0)
            continue;
        WriteInt(o.section, "HostNum", WrittenCount(*o.list), file);
        if (writePrimary)
            WriteInt(o.section, "PrimaryHost", o.list->primary, file);
        WriteHosts(*o.list, o.section, file);
    }
    if (relay)
        WriteRelayList(*relay, file);
    // With remoteVerify at 0 the file keeps its old span and DenyInfo. RemoteVerify itself is read
    // from the file but not written here.
    if (options && options->remoteVerify != 0) {
        WriteInt("UserHost", "ReVerifySpan", options->reVerifySpan, file);
        WritePrivateProfileStringA("UserHost", "DenyInfo", options->denyInfo ? "1" : "0", file);
    }
}
