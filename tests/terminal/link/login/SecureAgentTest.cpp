// The verification agent against the test verification host over TCP.
#include "tests/terminal/link/login/AgentTestSupport.h"

#include "terminal/link/login/AgentWire.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using agenttest::HostFixture;

namespace {

// Searches raw bytes for the text without its closing zero. An empty text is found in any
// non-empty buffer, so the callers pass real words; they keep to ASCII, where uint8_t and char
// compare alike.
bool Holds(const std::vector<uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Every request the host saw, none holding the text in its wire bytes.
void ExpectNeverOnWire(const vh::VerifyHost& host, const std::string& text)
{
    // Uses EXPECT so that one run names each offending request by its code. With no requests
    // recorded the loop passes without proving anything, so the tests call it after their requests
    // have gone out.
    for (const vh::SeenRequest& r : host.Requests())
        EXPECT_FALSE(Holds(r.wire, text)) << "request " << r.code << " carries " << text;
}

} // namespace

TEST(SecureAgent, StartsReadyWithDefaultPorts)
{
    CSecureAgent agent;
    EXPECT_EQ(agent.GetStatusText(), kAgentReadyText);
    EXPECT_EQ(agent.Port(), 7715);
    EXPECT_EQ(agent.BackupPort(), 7715);
    EXPECT_EQ(agent.UserCount(), 0);
    EXPECT_FALSE(agent.IsConnected());
    // A host and its port are taken as a pair. An empty host and a null host both drop their port,
    // so neither 1 nor 2 replaces the default 7715.
    agent.SetHosts("", 1, nullptr, 2);
    EXPECT_EQ(agent.Port(), 7715) << "a pair without its host is not stored";
    EXPECT_EQ(agent.BackupPort(), 7715);
}

// The return value and the answer are separate: 1 means the host was asked and replied, while the
// answer carries its verdict. A wrong password is therefore result 1 with answer 0, and a text
// refused before sending is result 0 with the answer untouched.
TEST(SecureAgent, VerifyUserCases)
{
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        int result;
        int answer;
        const char* status; // for failures
        const char* identity;
        int level, userClass;
    };
    // The case table keeps raw pointers into these two strings, so they must outlive it. Their 20
    // and 50 characters lie beyond what the agent accepts for a password and a user name.
    const std::string longPassword(20, 'p');
    const std::string longName(50, 'n');
    const Case cases[] = {
        {"right password", "alice", "wonder1", 1, 1, nullptr, "ID0042", 3, 1},
        {"wrong password", "alice", "wonder2", 1, 0, "用户名或密码错误", "", 0, 0},
        {"unknown user", "nobody", "x", 1, 0, "用户名或密码错误", "", 0, 0},
        {"level and class out of range", "boss", "chief9", 1, 1, nullptr, "ID9", 0, 0},
        {"empty user name", "", "x", 0, -99, kAgentEmptyUserText, "", 0, 0},
        {"password over the limit", "alice", longPassword.c_str(), 0, -99, kAgentTextTooLongText, "", 0, 0},
        {"user name over the limit", longName.c_str(), "x", 0, -99, kAgentTextTooLongText, "", 0, 0},
    };
    // One fixture serves the whole table on purpose: the connection count at the end is only
    // meaningful if the refusals and the accepted logins share an agent.
    HostFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The identity is global and survives a call. Without this reset the ID0042 of the first
        // case would still be there when the wrong password case expects an empty identity.
        TheUserIdentity() = {};
        // A value the host does not give in these cases, so finding -99 afterwards shows that
        // VerifyUser left the answer alone.
        int answer = -99;
        EXPECT_EQ(f.agent.VerifyUser(c.user, c.password, &answer), c.result);
        EXPECT_EQ(answer, c.answer);
        // Successful cases carry a null status, which must not reach the string comparison.
        if (c.status) {
            EXPECT_EQ(f.agent.GetStatusText(), c.status);
        }
        EXPECT_EQ(TheUserIdentity().identity, c.identity);
        EXPECT_EQ(TheUserIdentity().userLevel, c.level);
        EXPECT_EQ(TheUserIdentity().userClass, c.userClass);
    }
    // Refused texts never reach the host.
    for (const vh::SeenRequest& r : f.host.Requests())
        EXPECT_FALSE(r.code == 9000 && Holds(r.plain, longPassword));
    // A refusal keeps the connection: one connection served every case.
    EXPECT_EQ(f.host.Connections(), 1);
}

TEST(SecureAgent, RegistersChecksAndChangesAPassword)
{
    HostFixture f;
    int answer = 0;
    // Filled beforehand, so the empty string below proves that the call cleared it and did not
    // merely leave it untouched.
    std::string bound = "junk";
    ASSERT_EQ(f.agent.VerifyAccountForRegistration("0001", 8, "10001234", "246810", &answer, &bound), 1)
        << f.agent.GetStatusText();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(bound, "") << "no bound name: the caller takes the account";

    ASSERT_EQ(f.agent.RegisterUser(kRegisterNewName, "0001", "10001234", "carol", "first1", 0, &answer), 1);
    EXPECT_EQ(answer, 1) << f.agent.GetStatusText();
    vh::User carol;
    ASSERT_TRUE(f.host.FindUser("carol", &carol));
    EXPECT_EQ(carol.password, "first1");

    // A second registration on the same account needs the overwrite.
    ASSERT_EQ(f.agent.RegisterUser(kRegisterNewName, "0001", "10001234", "dave", "second2", 0, &answer), 1);
    EXPECT_EQ(answer, kAgentAccountHasUser);
    ASSERT_EQ(f.agent.RegisterUser(kRegisterNewName, "0001", "10001234", "dave", "second2", 1, &answer), 1);
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(f.host.FindUser("carol", nullptr)) << "the overwritten user is gone";

    ASSERT_EQ(f.agent.VerifyUser("dave", "second2", &answer), 1);
    EXPECT_EQ(answer, 1);
    // The first argument selects the action: 0 changes the password, 1 deletes the user. Deletion
    // further down passes the current password and leaves the new one empty.
    ASSERT_EQ(f.agent.ChangeOrDeleteUser(0, "dave", "second2", "third3", &answer), 1);
    EXPECT_EQ(answer, 1);
    // Closing makes the next check open a fresh connection, so the old password is refused and the
    // new one accepted by what the host has stored, not by anything kept from the earlier login.
    f.agent.Close();
    ASSERT_EQ(f.agent.VerifyUser("dave", "second2", &answer), 1);
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(f.agent.VerifyUser("dave", "third3", &answer), 1);
    EXPECT_EQ(answer, 1);

    // A wrong old password changes nothing; its reason is the status.
    ASSERT_EQ(f.agent.ChangeOrDeleteUser(0, "dave", "wrong", "fourth4", &answer), 1);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(f.agent.GetStatusText(), "原密码错误");

    ASSERT_EQ(f.agent.ChangeOrDeleteUser(1, "dave", "third3", "", &answer), 1);
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(f.host.FindUser("dave", nullptr));

    // No password of this story crossed the wire in the clear.
    for (const char* p : {"246810", "first1", "second2", "third3", "fourth4"})
        ExpectNeverOnWire(f.host, p);
    // Codes 8 and 9 are the key exchange that comes before an enciphered request, so they cannot
    // be enciphered themselves. Any other code in the clear fails and prints its number.
    for (const vh::SeenRequest& r : f.host.Requests())
        EXPECT_TRUE(r.enciphered || r.code == 8 || r.code == 9) << r.code;
}

TEST(SecureAgent, KeyPairIsFullSizeUnlessShortKeysAreAllowed)
{
    HostFixture f;
    int answer = 0;
    // The key pair size becomes visible to the host only through a key exchange, so an enciphered
    // request has to run before the size can be asked for.
    ASSERT_EQ(f.agent.VerifyUser("alice", "wonder1", &answer), 1) << f.agent.GetStatusText();
    EXPECT_EQ(f.host.ClientKeyBits(), 1024) << "the named 256-bit size is not used";
}

TEST(SecureAgent, SettingsOfAnOldHost)
{
    qortest::TempFolder tmp;
    tmp.write("connect.cfg", "[OTHER]\r\nALLOWPLAINPWD=1\r\n");
    HostFixture f;
    const std::string cfg = (tmp.path() / "connect.cfg").string();
    // The file holds only the plain password setting, so the two checks that follow also show that
    // it does not switch on short RSA keys along the way.
    f.agent.LoadSecurityOptions(cfg.c_str());
    EXPECT_TRUE(f.agent.PasswordsInClear());
    EXPECT_FALSE(CSessionCrypto::AllowShortRsaKeys());
    int answer = 0;
    ASSERT_EQ(f.agent.VerifyUser("alice", "wonder1", &answer), 1);
    EXPECT_EQ(answer, 1);
    const auto seen = f.host.Requests();
    // An enciphered check would have left three requests here: 8, 9 and then 9000. The size is
    // asserted first because the next lines index the first entry.
    ASSERT_EQ(seen.size(), 1u) << "no key exchange for a plain request";
    EXPECT_FALSE(seen[0].enciphered);
    // A 10-byte header and the 82-byte plain body.
    EXPECT_EQ(seen[0].wire.size(), 92u);

    tmp.write("connect.cfg", "[OTHER]\r\n");
    // Loading again without the key turns the option off, so a load sets the option both ways and
    // does not only switch it on.
    f.agent.LoadSecurityOptions(cfg.c_str());
    EXPECT_FALSE(f.agent.PasswordsInClear());
}

TEST(SecureAgent, RequestSizesOnTheWire)
{
    // code, bytes on the wire, plain body length, enciphered
    struct Seen {
        uint16_t code;
        size_t wire;
        unsigned plain;
        bool enciphered;
    };
    HostFixture f;
    // This setting covers the user requests. The trading account check further down is enciphered
    // in spite of it, which is why a key exchange shows up in the middle of the expected list.
    f.agent.SetPasswordsInClear(true);
    int answer = 0;
    SecurePwdRecord pwd{};
    ASSERT_EQ(f.agent.VerifyUser("alice", "wonder1", &answer), 1);
    ASSERT_EQ(f.agent.LoginAccountUser("alice", &pwd, &answer), 1);
    ASSERT_EQ(f.agent.RegisterUser(kRegisterNewName, "0001", "10001234", "ivan", "pw", 0, &answer), 1);
    ASSERT_EQ(f.agent.ChangeOrDeleteUser(0, "ivan", "pw", "pw2", &answer), 1);
    ASSERT_EQ(f.agent.VerifyTradingAccount("0001", 8, "10001234", "246810", &answer), 1);
    f.agent.SetPasswordsInClear(false);
    // The second enciphered request of the test. It is preceded by its own 8 and 9, although the
    // account check has already been through an exchange.
    ASSERT_EQ(f.agent.VerifyUser("alice", "wonder1", &answer), 1);
    // In the order of the calls above. The wire size is a 10-byte header plus the body: 92 is 10 +
    // 82 and 190 is 10 + 180. Enciphering lengthens the body, so 68 plain bytes travel as 96 and
    // 82 as 112. Adding or moving a call above means changing this table too.
    const Seen expected[] = {
        {9000, 92, 82, false}, {9011, 105, 95, false}, {9020, 126, 116, false}, {9021, 190, 180, false},
        {8, 272, 262, false},  {9, 12, 2, false},      {9030, 10 + 96, 68, true}, {8, 272, 262, false},
        {9, 12, 2, false},     {9000, 10 + 112, 82, true},
    };
    const auto seen = f.host.Requests();
    // Has to stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].code, expected[i].code);
        EXPECT_EQ(seen[i].wire.size(), expected[i].wire);
        EXPECT_EQ(seen[i].plain.size(), expected[i].plain);
        EXPECT_EQ(seen[i].enciphered, expected[i].enciphered);
        // The first header byte tells the two forms apart: 0x20 for an enciphered body, 0 for a
        // plain one. The five bytes after it stay zero in both.
        EXPECT_EQ(seen[i].wire[0], expected[i].enciphered ? 0x20 : 0);
        for (int b = 1; b < 6; ++b)
            EXPECT_EQ(seen[i].wire[size_t(b)], 0);
    }
}

TEST(SecureAgent, TradingAccountCheckCases)
{
    struct Case {
        const char* what;
        uint32_t faults;
        const char* account;
        const char* password;
        int kind;
        int answer;
        int users;
        const char* accountText;
    };
    const Case cases[] = {
        {"account with its text", 0, "10001234", "246810", 8, 1, 1, "ZH10001234"},
        {"empty account text: the typed account", 0, "20005678", "13579", 0, 1, 5, "20005678"},
        {"nine users named: five kept", vh::kUserCountNine, "20005678", "13579", 0, 1, 5, "20005678"},
        {"empty text from the host", vh::kEmptyAccountText, "10001234", "246810", 8, 1, 1, "10001234"},
        {"wrong password", 0, "10001234", "000000", 8, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh host and agent for each case, so neither the faults nor the users and account
        // text of one case can satisfy the next.
        HostFixture f;
        f.host.SetFaults(c.faults);
        int answer = -9;
        ASSERT_EQ(f.agent.VerifyTradingAccount("0001", c.kind, c.account, c.password, &answer), 1)
            << f.agent.GetStatusText();
        EXPECT_EQ(answer, c.answer);
        // A refused check has only its reason to compare; the user list and account text are
        // checked for accepted accounts.
        if (c.answer == 0) {
            EXPECT_EQ(f.agent.GetStatusText(), "交易帐号或密码错误");
            continue;
        }
        EXPECT_EQ(f.agent.UserCount(), c.users);
        EXPECT_STREQ(f.agent.AccountText(), c.accountText);
        // Index 4 is the fifth name. When the host names nine users, finding u5 here together with
        // a count of 5 shows that the list is cut after the fifth.
        if (c.users == 5) {
            EXPECT_STREQ(f.agent.UserName(4), "u5");
        }
        // An index equal to the count is one past the last name and must give an empty text. With
        // nine users sent this is index 5, where the sixth name would have been.
        EXPECT_STREQ(f.agent.UserName(c.users), "");
        ExpectNeverOnWire(f.host, c.password);
    }
}

TEST(SecureAgent, LoginAccountUserKeepsTheReturnedPasswordEnciphered)
{
    HostFixture f;
    SecurePwdRecord record{};
    int answer = 0;
    ASSERT_EQ(f.agent.LoginAccountUser("alice", &record, &answer), 1) << f.agent.GetStatusText();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(TheUserIdentity().identity, "ID0042");
    // The plus sign promotes the length to int, so a failure prints a number even if the field is
    // a character type.
    EXPECT_GT(+record.length, 0);
    // Copies the entire field, not just the used length, so that a clear password left behind the
    // enciphered bytes would be found as well.
    const std::vector<uint8_t> held(record.text, record.text + sizeof(record.text));
    EXPECT_FALSE(Holds(held, "wonder1"));
    std::string plain;
    // The same agent that filled the record turns it back into the clear text, which shows that
    // the bytes searched above really carry the password.
    ASSERT_EQ(f.agent.RevealPassword(record, &plain), 1);
    EXPECT_EQ(plain, "wonder1");

    // An unknown user is a completed request with answer 0, while the empty name below makes the
    // call itself return 0 with the agent's own text.
    ASSERT_EQ(f.agent.LoginAccountUser("nobody", &record, &answer), 1);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(f.agent.GetStatusText(), "用户不存在");
    EXPECT_EQ(f.agent.LoginAccountUser("", &record, &answer), 0);
    EXPECT_EQ(f.agent.GetStatusText(), kAgentEmptyUserText);
}

// Whatever goes wrong, the caller sees the same result: return value 0, an untouched answer, a
// status text and a closed connection. The status depends on whether the request or the key
// exchange before it failed.
TEST(SecureAgent, HostFaults)
{
    struct Case {
        const char* what;
        uint32_t faults;
        bool account; // the enciphered account check instead of a user check
        bool clear;   // the user check sent in the clear (no key exchange before it)
        const char* status;
    };
    const Case cases[] = {
        {"short reply", vh::kShortReply, false, true, kAgentReceiveFailedText},
        {"silence", vh::kSilence, false, true, kAgentReceiveFailedText},
        {"closed on arrival", vh::kCloseOnRequest, false, true, kAgentReceiveFailedText},
        {"no sync word", vh::kBadSync, false, true, kAgentReceiveFailedText},
        {"old host refuses enciphered requests", vh::kRefuseEnciphered, false, false, kAgentReceiveFailedText},
        {"session key does not decipher", vh::kBadSessionKey, true, false, kAgentInitFailedText},
        {"short reply in the key exchange", vh::kShortReply, true, false, kAgentInitFailedText},
        {"silence in the key exchange", vh::kSilence, false, false, kAgentInitFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFixture f;
        int answer = -9;
        // Decides which step meets the fault. In the clear, the user check is the first thing
        // sent, so silence gives the receive text; enciphered, the key exchange goes first and the
        // same silence gives the init text.
        f.agent.SetPasswordsInClear(c.clear);
        f.host.SetFaults(c.faults);
        const int r = c.account ? f.agent.VerifyTradingAccount("0001", 8, "10001234", "246810", &answer)
                                : f.agent.VerifyUser("alice", "wonder1", &answer);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(answer, -9);
        EXPECT_EQ(f.agent.GetStatusText(), c.status);
        EXPECT_FALSE(f.agent.IsConnected());

        // The next request opens a new connection and works again.
        f.host.SetFaults(0);
        // Switched back for the clear cases too, so the recovery needs a working key exchange as
        // well as a new connection.
        f.agent.SetPasswordsInClear(false);
        EXPECT_EQ(f.agent.VerifyUser("alice", "wonder1", &answer), 1);
        EXPECT_EQ(answer, 1);
    }
}

// The main host of the fixture keeps running in each case; it counts as down because the agent is
// given a closed port in its place. The connection counts then tell which host really served the
// login.
TEST(SecureAgent, HostChoice)
{
    struct Case {
        const char* what;
        bool mainUp, backupUp, mainGiven;
        int result;
    };
    const Case cases[] = {
        {"main host", true, false, true, 1},
        {"main down, backup up", false, true, true, 1},
        {"no main host, backup up", false, true, false, 1},
        {"both down", false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFixture f;
        vh::VerifyHost backup;
        backup.AddUser({"alice", "wonder1"});
        ASSERT_TRUE(backup.Start(0));
        const uint16_t closed = agenttest::ClosedPort();
        CSecureAgent agent;
        agent.SetProxySettings(&f.direct);
        agent.SetProxyTimings(f.timings);
        agent.SetReceiveGiveUpMs(300);
        // An empty main host is not stored, so in that case the port beside it has no effect and
        // the agent goes to the backup.
        agent.SetHosts(c.mainGiven ? "127.0.0.1" : "", c.mainUp ? f.host.Port() : closed, "127.0.0.1",
                       c.backupUp ? backup.Port() : agenttest::ClosedPort());
        int answer = 0;
        EXPECT_EQ(agent.VerifyUser("alice", "wonder1", &answer), c.result);
        if (c.result) {
            EXPECT_EQ(f.host.Connections(), c.mainUp ? 1 : 0);
            EXPECT_EQ(backup.Connections(), c.mainUp ? 0 : 1);
        } else {
            // The length test comes first because the subtraction after it is unsigned and would
            // wrap on a shorter status. Requiring more than the agent's own words makes sure that
            // a reason stands before them.
            const std::string status = agent.GetStatusText();
            EXPECT_TRUE(status.size() > strlen(kAgentCannotVerifyText) &&
                        status.compare(status.size() - strlen(kAgentCannotVerifyText), std::string::npos,
                                       kAgentCannotVerifyText) == 0)
                << "the proxy routine's reason, then the agent's words";
            EXPECT_FALSE(agent.IsConnected());
        }
    }
}

TEST(SecureAgent, ReachesTheHostThroughTheUsersSocksProxy)
{
    qortest::TempFolder tmp;
    HostFixture f;
    uint16_t port = proxytest::FreePort();
    proxytest::ProxyProcess socks;
    std::string why;
    ASSERT_TRUE(proxytest::StartMicrosocks(socks, tmp.path() / "ms", port, "trader", "s3cret", &why)) << why;
    ProxySettings viaProxy{};
    viaProxy.hasProxy = 1;
    viaProxy.proxyType = kProxySocks5;
    viaProxy.proxyPort = port;
    std::strcpy(viaProxy.proxyHost, "127.0.0.1");
    std::strcpy(viaProxy.proxyUser, "trader");
    std::strcpy(viaProxy.proxyPassword, "s3cret");
    // The agent reads the settings through this pointer when it connects. The password altered
    // below takes effect without a second call, so the structure has to stay alive while the agent
    // may connect.
    f.agent.SetProxySettings(&viaProxy);
    int answer = 0;
    ASSERT_EQ(f.agent.VerifyUser("alice", "wonder1", &answer), 1) << f.agent.GetStatusText();
    EXPECT_EQ(answer, 1);
    // Needed before the password is altered: an open connection would serve the next check and the
    // proxy would not be asked again.
    f.agent.Close();

    std::strcpy(viaProxy.proxyPassword, "wrong");
    EXPECT_EQ(f.agent.VerifyUser("alice", "wonder1", &answer), 0);
    EXPECT_NE(f.agent.GetStatusText().find(kAgentCannotVerifyText), std::string::npos);
}

TEST(AgentWire, TextsStayInsideTheirFieldsAndWholeCharacters)
{
    struct Case {
        const char* what;
        std::string text;
        int max;
        std::string kept;
    };
    // The limit counts bytes without the closing zero. Six bytes ending in a pair do not fit into
    // 5, and cutting there would keep half a character, so only abcd stays. In the last row the
    // third byte opens a second pair that has no room; its trail 5C is a backslash only when read
    // alone.
    const Case cases[] = {
        {"short", "abc", 5, "abc"},
        {"exact", "abcde", 5, "abcde"},
        {"cut", "abcdefg", 5, "abcde"},
        {"double-byte at the end dropped whole", "abcd\xD6\xD0", 5, "abcd"},
        {"double-byte with a backslash trail", "\x81\x5C\x81\x5C", 3, "\x81\x5C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t field[32];
        // A filler that differs from zero, so the checks below can tell written bytes from
        // untouched ones.
        std::memset(field, 0xEE, sizeof(field));
        agent_wire::CopyText(field, c.max, c.text.c_str());
        EXPECT_EQ(agent_wire::TextOf(field, c.max), c.kept);
        // The rest of the field is cleared up to and including index max. For abcd with a limit of
        // 5 these are bytes 4 and 5, and byte 6 must still hold the filler.
        for (int i = int(c.kept.size()); i <= c.max; ++i)
            EXPECT_EQ(field[i], 0) << i;
        EXPECT_EQ(field[c.max + 1], 0xEE) << "nothing written past the field";
    }
}
