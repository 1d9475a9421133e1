/*
 * Checks how proxy settings are read from, saved to and migrated between two INI files. A test
 * writes raw INI text into the fixture's temporary folder, runs the load, save or migrate function
 * on it, then looks at the returned struct or at the file's text. Looking at the text is what
 * shows that a password no longer stands there in the clear. Steps within a test build on the
 * files left by the steps before them, so their order matters.
 */
#include "shared/proxy/ProxySettings.h"

#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ProxySettingsTest : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so TearDown has to unset it or later tests would
    // inherit a path into this test's folder.
    void SetUp() override { setenv("QOR_CONFIG_DIR", (m_tmp.path() / "cfg").c_str(), 1); }
    void TearDown() override { unsetenv("QOR_CONFIG_DIR"); }

    // No separator is added between folder and name, so winPath() has to end in one.
    std::string Win(const char* name) const { return m_tmp.winPath() + name; }
    ProxySettings Load(int* offered = nullptr)
    {
        ProxySettings s;
        int o = 0;
        LoadProxySettings(&s, offered ? offered : &o, Win("connect.cfg").c_str(), Win("usercomm.ini").c_str());
        return s;
    }
    std::string Ini(const char* file, const char* section, const char* key)
    {
        char out[1024] = {};
        // The default text tells a missing key from a key whose value is empty.
        GetPrivateProfileStringA(section, key, "<none>", out, sizeof out, Win(file).c_str());
        return out;
    }

    qortest::TempFolder m_tmp;
};

} // namespace

TEST_F(ProxySettingsTest, LoadsKeysWithTheirDefaultsAndClamps)
{
    // Nothing on disk: the keys' defaults.
    ProxySettings s = Load();
    EXPECT_EQ(s.hasProxy, 0);
    EXPECT_EQ(s.proxyType, kProxyHttp);
    EXPECT_EQ(s.proxyPort, 80);
    EXPECT_EQ(s.relayCount, 1);
    EXPECT_EQ(s.relayPort[0], 443);
    EXPECT_EQ(s.useRelay, 0);

    struct Row {
        const char* sockType;
        int type;
    };
    // 1 and 2 are kept; a negative number, one too big for a byte and plain text end up as 0, just
    // as 7 does.
    for (const Row& r : {Row {"7", 0}, Row {"-1", 0}, Row {"0", 0}, Row {"1", 1}, Row {"2", 2}, Row {"300", 0},
                         Row {"x", 0}}) {
        m_tmp.write("usercomm.ini", std::string("[PROXY]\nSockType=") + r.sockType + "\n");
        EXPECT_EQ(Load().proxyType, r.type) << r.sockType;
    }

    // The first relay's keys carry no number, the second's end in 2. IP4 without an IP3 leaves a
    // gap, so the count must be 2, and the first relay, having no port key, must get 443.
    m_tmp.write("connect.cfg", "[VEDIREDU]\nHasVedIredu=1\nIP=10.0.0.1\nDesc=One\nIP2=10.0.0.2\nDesc2=Two\n"
                               "Port2=8443\nIP4=10.0.0.4\n");
    struct Relay {
        const char* primary;
        const char* buse;
        int index;
        int use;
    };
    // Primary is a zero-based index: with two relays read, 1 selects the second, while 2, -3 and
    // 127 lie outside 0 to 1 and fall back to 0. A buse of 5 counts as on and is stored as 1.
    for (const Relay& r : {Relay {"1", "1", 1, 1}, Relay {"2", "1", 0, 1}, Relay {"-3", "0", 0, 0},
                           Relay {"127", "5", 0, 1}}) {
        m_tmp.write("usercomm.ini", std::string("[VEDIREDU]\nPrimary=") + r.primary + "\nbuse=" + r.buse +
                                        "\n[PROXY]\nHasProxy=1\nProxyIP=proxy.corp\nProxyPort=3128\n"
                                        "ProxyUser=alice\n");
        int offered = 0;
        s = Load(&offered);
        EXPECT_EQ(offered, 1);
        EXPECT_EQ(s.relayCount, 2) << "reading stops at the first empty address";
        EXPECT_EQ(s.relayIndex, r.index) << r.primary;
        EXPECT_EQ(s.useRelay, r.use) << r.buse;
        EXPECT_STREQ(s.relayAddress[1], "10.0.0.2");
        EXPECT_STREQ(s.relayDesc[1], "Two");
        EXPECT_EQ(s.relayPort[0], 443);
        EXPECT_EQ(s.relayPort[1], 8443);
        EXPECT_EQ(s.relayAddress[3][0], 0);
        EXPECT_EQ(s.hasProxy, 1);
        EXPECT_STREQ(s.proxyHost, "proxy.corp");
        EXPECT_EQ(s.proxyPort, 3128);
        EXPECT_STREQ(s.proxyUser, "alice");
    }

    // Without relays offered the user's switch has no effect.
    m_tmp.write("connect.cfg", "[VEDIREDU]\nIP=10.0.0.1\n");
    m_tmp.write("usercomm.ini", "[VEDIREDU]\nbuse=1\n");
    EXPECT_EQ(Load().useRelay, 0);
}

TEST_F(ProxySettingsTest, PasswordIsKeptSealedAndPlainValuesAreSealedOnLoad)
{
    m_tmp.write("usercomm.ini", "[PROXY]\nHasProxy=1\nProxyPass=plain-secret\n");
    ProxySettings s = Load();
    EXPECT_STREQ(s.proxyPassword, "plain-secret");
    // Written back sealed at once, and still read.
    EXPECT_EQ(m_tmp.read("usercomm.ini").find("plain-secret"), std::string::npos);
    EXPECT_STREQ(Load().proxyPassword, "plain-secret");

    s.proxyType = kProxySocks5;
    std::snprintf(s.proxyPassword, sizeof s.proxyPassword, "%s", "n3w-pass");
    EXPECT_TRUE(SaveProxySettings(s, Win("usercomm.ini").c_str()));
    EXPECT_EQ(m_tmp.read("usercomm.ini").find("n3w-pass"), std::string::npos);
    const ProxySettings back = Load();
    EXPECT_STREQ(back.proxyPassword, "n3w-pass");
    EXPECT_EQ(back.proxyType, kProxySocks5);
    // The loaded settings had the relay switched off, and saving writes that out as 0; a key left
    // out would read back as the helper's default text.
    EXPECT_EQ(Ini("usercomm.ini", "VEDIREDU", "buse"), "0");

    // A damaged sealed value gives no password rather than garbage.
    std::string text = Ini("usercomm.ini", "PROXY", "ProxyPass");
    // The cases below cut six characters off the end and read text[10], so a value too short for
    // that must stop the test here.
    ASSERT_GT(text.size(), 20u);
    // The damages are a cut tail, a wrong body behind the first four characters, a bare prefix,
    // and one changed character at index 10. The last keeps the length, so it is caught by content
    // alone; choosing between A and B makes sure the character really differs.
    for (const std::string& bad : {text.substr(0, text.size() - 6), text.substr(0, 4) + "!!!!", std::string("QPD:"),
                                   text.substr(0, 10) + (text[10] == 'A' ? "B" : "A") + text.substr(11)}) {
        WritePrivateProfileStringA("PROXY", "ProxyPass", bad.c_str(), Win("usercomm.ini").c_str());
        EXPECT_STREQ(Load().proxyPassword, "") << bad;
    }
}

TEST_F(ProxySettingsTest, MigrationCopiesInstallationDefaultsSealed)
{
    const std::string cfg = "[PROXY]\nHasProxy=1\nSockType=1\nProxyPort=1080\nProxyIP=10.2.2.2\nProxyUser=bob\n"
                            "ProxyPass=clear-pw\n[VEDIREDU]\nbuse=1\n";
    m_tmp.write("connect.cfg", cfg);
    MigrateProxySettings(Win("connect.cfg").c_str(), Win("usercomm.ini").c_str());
    ASSERT_TRUE(m_tmp.exists("usercomm.ini"));
    EXPECT_EQ(m_tmp.read("usercomm.ini").find("clear-pw"), std::string::npos);
    EXPECT_EQ(Ini("usercomm.ini", "PROXY", "SockType"), "1");
    EXPECT_EQ(Ini("usercomm.ini", "PROXY", "ProxyPort"), "1080");
    EXPECT_EQ(Ini("usercomm.ini", "VEDIREDU", "buse"), "1");
    const ProxySettings s = Load();
    EXPECT_STREQ(s.proxyPassword, "clear-pw");
    EXPECT_STREQ(s.proxyUser, "bob");

    // An existing usercomm.ini is left alone.
    m_tmp.write("usercomm.ini", "[PROXY]\nHasProxy=0\n");
    MigrateProxySettings(Win("connect.cfg").c_str(), Win("usercomm.ini").c_str());
    // connect.cfg still has its proxy switched on, so there is something to copy; comparing the
    // whole text also catches a rewrite that keeps the same settings.
    EXPECT_EQ(m_tmp.read("usercomm.ini"), "[PROXY]\nHasProxy=0\n");

    // Nothing switched on in the installation: nothing written.
    qortest::TempFolder other;
    // A second folder is needed because the usercomm.ini in the first would itself stop the
    // migration. The address is filled in to show that it does not count while HasProxy is 0.
    other.write("connect.cfg", "[PROXY]\nHasProxy=0\nProxyIP=10.2.2.2\n");
    MigrateProxySettings((other.winPath() + "connect.cfg").c_str(), (other.winPath() + "usercomm.ini").c_str());
    EXPECT_FALSE(other.exists("usercomm.ini"));
}
