/*
 * Runs ReadHostLists and WriteHostLists against small profile files in a temporary folder. The
 * tests build sections as text, read them into up to four host lists plus relay settings and user
 * options, and look at single keys after a write. Null pointers stand for the parts a call leaves
 * out, and the integer before the file name decides whether PrimaryHost is written. The second
 * test is a chain: its later steps depend on the file left by the earlier write.
 */
#include "terminal/link/HostList.h"

#include "platform/ini/Profile.h"
#include "shared/proxy/ProxySettings.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The claimed count and the number of hosts written are separate, so a section can promise more or
// fewer hosts than it holds. Numbers have at least two digits: host 7 gives HostName07, host 150
// gives HostName150 with address 10.0.0.150.
std::string HostSection(const char* name, int hostNum, int hosts, const char* extra = "")
{
    std::string s = std::string("[") + name + "]\nHostNum=" + std::to_string(hostNum) + "\n" + extra;
    for (int n = 1; n <= hosts; ++n) {
        char line[160];
        std::snprintf(line, sizeof line, "HostName%02d=Host %d\nIPAddress%02d=10.0.%d.%d\n", n, n, n, n / 256,
                      n % 256);
        s += line;
    }
    return s;
}

std::string Key(const std::string& file, const char* section, const char* key)
{
    char out[256] = {};
    GetPrivateProfileStringA(section, key, "<none>", out, sizeof out, file.c_str());
    return out;
}

} // namespace

TEST(HostList, ReadsCountsPrimariesAndDefaultsOfEverySection)
{
    qortest::TempFolder tmp;
    const std::string file = tmp.winPath() + "connect.cfg";
    struct Row {
        const char* what;
        int hostNum;
        int hosts;
        const char* primary;
        int count;
        int expectedPrimary;
    };
    // PrimaryHost is an index from 0. With 150 hosts read, 149 is the last valid one and stays;
    // with three hosts, 9 is pulled down to 2 and -4 up to 0. An empty list has no valid index and
    // reports -1.
    const Row rows[] = {
        {"200 hosts read as 150", 200, 160, "PrimaryHost=149\n", 150, 149},
        {"negative count reads none", -3, 2, "", 0, -1},
        {"primary beyond the list", 3, 3, "PrimaryHost=9\n", 3, 2},
        {"negative primary", 3, 3, "PrimaryHost=-4\n", 3, 0},
    };
    const char* sections[] = {"HQHOST", "INFOHOST", "WTHOST", "DSHOST"};
    const uint16_t ports[] = {7709, 7711, 7708, 7720};
    for (const Row& r : rows) {
        std::string text;
        for (const char* sec : sections)
            text += HostSection(sec, r.hostNum, r.hosts, r.primary);
        tmp.write("connect.cfg", text);
        // New lists for each row, so a count or name left from the row before cannot satisfy the
        // checks.
        auto lists = std::make_unique<HostList[]>(4);
        ReadHostLists(&lists[0], &lists[1], &lists[2], &lists[3], nullptr, nullptr, 1, file.c_str());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(lists[i].count, r.count) << r.what << sections[i];
            EXPECT_EQ(lists[i].primary, r.expectedPrimary) << r.what << sections[i];
            if (r.count > 0) {
                EXPECT_STREQ(lists[i].name[0], "Host 1");
                EXPECT_STREQ(lists[i].address[r.count - 1],
                             ("10.0." + std::to_string(r.count / 256) + "." + std::to_string(r.count % 256)).c_str());
                // The sections contain no Port keys, so this is the default port, which differs by
                // section.
                EXPECT_EQ(lists[i].port[0], ports[i]) << sections[i];
                EXPECT_EQ(lists[i].weight[0], 0);
            }
        }
    }

    // Texts are cut to 47 characters; weights and ports as written.
    tmp.write("connect.cfg", "[hqhost]\nhostnum=1\nHostName01=" + std::string(60, 'n') +
                                 "\nIPAddress01=1.2.3.4\nPort01=80\nWeight01=30\n");
    // Section and key are in lower case here because profile lookups ignore case.
    HostList q;
    ReadHostLists(&q, nullptr, nullptr, nullptr, nullptr, nullptr, 0, file.c_str());
    EXPECT_EQ(std::string(q.name[0]), std::string(47, 'n'));
    EXPECT_EQ(q.port[0], 80);
    EXPECT_EQ(q.weight[0], 30);
    EXPECT_EQ(q.primary, 0);
}

TEST(HostList, WritesBackWithoutRemovingKeys)
{
    qortest::TempFolder tmp;
    const std::string file = tmp.winPath() + "connect.cfg";
    tmp.write("connect.cfg", HostSection("HQHOST", 8, 8, "PrimaryHost=7\n") + "[DSHOST]\nKeep=me\n");
    tmp.write("newhost.lst", HostSection("HQHOST", 5, 5, "PrimaryHost=1\nWeight02=40\n"));

    auto update = std::make_unique<HostList[]>(4);
    ProxySettings relay;
    UserHostOptions options;
    const std::string lst = tmp.winPath() + "newhost.lst";
    ReadHostLists(&update[0], &update[1], &update[2], &update[3], &relay, &options, 0, lst.c_str());
    // Five hosts are written over eight. The final 0 keeps the user's own PrimaryHost in the file.
    WriteHostLists(&update[0], &update[1], &update[2], &update[3], &relay, &options, 0, file.c_str());

    EXPECT_EQ(Key(file, "HQHOST", "HostNum"), "5");
    EXPECT_EQ(Key(file, "HQHOST", "PrimaryHost"), "7") << "not written without the flag";
    EXPECT_EQ(Key(file, "HQHOST", "HostName08"), "Host 8") << "old keys stay, hidden by HostNum";
    EXPECT_EQ(Key(file, "HQHOST", "Weight02"), "40");
    EXPECT_EQ(Key(file, "HQHOST", "Weight01"), "<none>") << "no weight, no key";
    // The new list had no Port01, so the default filled in while reading is now written out.
    EXPECT_EQ(Key(file, "HQHOST", "Port01"), "7709");
    EXPECT_EQ(Key(file, "DSHOST", "Keep"), "me");
    EXPECT_EQ(Key(file, "DSHOST", "HostNum"), "<none>") << "an empty list leaves its section";
    EXPECT_EQ(Key(file, "VEDIREDU", "IP"), "<none>") << "an empty relay list writes nothing";
    EXPECT_EQ(Key(file, "UserHost", "ReVerifySpan"), "<none>");

    HostList back;
    ReadHostLists(&back, nullptr, nullptr, nullptr, nullptr, nullptr, 1, file.c_str());
    EXPECT_EQ(back.count, 5);
    EXPECT_EQ(back.primary, 4) << "7 clamped to the five hosts";

    // With the flag the primary goes first; options only when verifying.
    back.primary = 3;
    // remoteVerify is what lets the options be written, yet it is not stored itself, so it reads
    // back as 0. denyInfo comes back as a plain switch: 7 is written as 1.
    options.remoteVerify = 1;
    options.reVerifySpan = 30;
    options.denyInfo = 7;
    WriteHostLists(&back, nullptr, nullptr, nullptr, nullptr, &options, 1, file.c_str());
    EXPECT_EQ(Key(file, "HQHOST", "PrimaryHost"), "3");
    EXPECT_EQ(Key(file, "UserHost", "ReVerifySpan"), "30");
    EXPECT_EQ(Key(file, "UserHost", "DenyInfo"), "1");
    EXPECT_EQ(Key(file, "UserHost", "RemoteVerify"), "<none>");
    UserHostOptions read;
    ReadHostLists(nullptr, nullptr, nullptr, nullptr, nullptr, &read, 0, file.c_str());
    EXPECT_EQ(read.remoteVerify, 0);
    EXPECT_EQ(read.reVerifySpan, 30);
    EXPECT_EQ(read.denyInfo, 1);
}

TEST(HostList, CarriesTheRelayListOnly)
{
    qortest::TempFolder tmp;
    tmp.write("a.cfg", "[VEDIREDU]\nHasVedIredu=1\nIP=10.0.0.1\nDesc=First\nIP2=10.0.0.2\nPort2=8443\nIP3=\n"
                       "IP4=10.0.0.4\n[PROXY]\nHasProxy=1\nProxyIP=p\n");
    ProxySettings relay;
    // Both switches are set beforehand to show that reading clears them, although the file itself
    // says HasProxy=1 and HasVedIredu=1.
    relay.hasProxy = 1;
    relay.useRelay = 1;
    ReadHostLists(nullptr, nullptr, nullptr, nullptr, &relay, nullptr, 1, (tmp.winPath() + "a.cfg").c_str());
    EXPECT_EQ(relay.hasProxy, 0);
    EXPECT_EQ(relay.useRelay, 0);
    EXPECT_EQ(relay.relayCount, 0);
    EXPECT_EQ(relay.proxyHost[0], 0);
    EXPECT_STREQ(relay.relayDesc[0], "First");
    EXPECT_EQ(relay.relayPort[0], 443);
    // The first relay uses keys without a number and the second uses the suffix 2, so Port2 lands
    // in index 1.
    EXPECT_EQ(relay.relayPort[1], 8443);
    EXPECT_EQ(relay.relayAddress[3][0], 0);

    const std::string out = tmp.winPath() + "b.cfg";
    // The addresses are written although relayCount is 0, so writing does not depend on that
    // count. The empty third address leaves no key.
    WriteHostLists(nullptr, nullptr, nullptr, nullptr, &relay, nullptr, 1, out.c_str());
    EXPECT_EQ(Key(out, "VEDIREDU", "IP"), "10.0.0.1");
    EXPECT_EQ(Key(out, "VEDIREDU", "Port2"), "8443");
    EXPECT_EQ(Key(out, "VEDIREDU", "IP3"), "<none>");
}
