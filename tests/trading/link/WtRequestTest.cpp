/*
 * Drives CWtRequest without a network: a capturing sender takes the place of the connection, and
 * the tests compare the bytes, the expected answer tags and the state of the request slot. Fixed
 * relay records are compared whole as hex text. Gateway requests are unpacked again through a
 * dictionary that the fixture fills, and enciphered records are first deciphered with the relay
 * key. Session, link state, dictionary and slot are global, so SetUp rebuilds them for each test.
 * No answer arrives here by itself, so a test has to call ReleaseRequestSlot between two requests
 * that hold the slot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QTimer>

#include "outside/ordicom/Ordicom.h"
#include "shared/Blowfish.h"
#include "tests/support/TempFolder.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the connection: keeps every message handed over.
class CaptureSender : public WtRequestSender {
public:
    // Copies the bytes, because the caller reuses or wipes its buffer afterwards. The result is
    // handed back after the message is stored, so a refused write, result 0, still shows up in
    // messages.
    int SendRequest(int length, const uint8_t* data) override
    {
        messages.emplace_back(data, data + length);
        return result;
    }
    std::vector<Bytes> messages;
    int result = 1;
};

// Keeps only the hex digits, so expected records can be written in groups with spaces. Two digits
// make one byte, and a single digit left at the end is dropped: "72 06 1" gives 72 06.
Bytes HexWtRequestTest(const std::string& hex)
{
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// The relay operator's key as the relays know it.
const char kRelayKey[] = "QorRelayHandshake";

// Works on a copy. The two bytes of the message code travel in clear and the rest is enciphered,
// so deciphering starts at offset 2; 17 is the key's length without its terminator. The part
// behind the code is a whole number of 8-byte blocks in the records used here: 18 - 2 = 16, 570 -
// 2 = 568.
Bytes Decipher(const Bytes& message)
{
    Bytes plain = message;
    CBlowfish bf(kRelayKey, 17);
    bf.DecryptBuffer(plain.data() + 2, uint32_t(plain.size() - 2));
    return plain;
}

// Makes a password record the way the members expect it, enciphered under g_localCrypto's key.
// SetUpTestSuite creates that key, so Pwd is of use only inside the fixture's tests.
SecurePwdRecord Pwd(const char* text)
{
    SecurePwdRecord r{};
    g_localCrypto.EncryptRecord(r, text, int(std::strlen(text)));
    return r;
}

int g_fake = 0;

// Every field id the gateway members use.
const std::vector<int> kAllFields = {
    1204, 102,  120,  134,  1101, 125,  123,  140,  130,  145,  144,  133,  127,  374,  370,  141,  372,  377,
    400,  402,  405,  404,  409,  449,  408,  426,  407,  213,  301,  949,  1207, 126,  601,  606,  113,  132,
    510,  100,  146,  200,  131,  142,  1108, 135,  1104, 1107, 164,  165,  136,  137,  1105, 114,  951,  952,
    953,  950,  121,  122,  417,  128,  202,  129,  115,  513,  514,  522,  3101, 3104, 3105, 3106, 3107, 3108,
    603,  604,  191,  192,  7001, 138,  139,  1401};

// Each of these functions is given the whole of kAllFields in SetUp, so the dictionary knows a
// field wherever a member puts it, and a field in the wrong request can be seen. A new member
// needs its function number here and its field ids above, since a function the dictionary lacks is
// not sent.
const std::vector<int> kFunctions = {100,  1122, 202,  5002, 5006, 204,  2100, 2130, 2114, 2142, 2116, 2134, 2104,
                                     1124, 1136, 2110, 104,  110,  2106, 2108, 3012, 3014, 3016, 902,  1114, 102,
                                     200,  300,  2102, 900,  904,  106,  108,  906,  2124, 2144, 2148, 908,  120,
                                     2000, 1128, 1130, 2004, 2006, 2002, 1502, 1504, 1500, 2126, 4100, 4102, 4106,
                                     4110, 4120, 4114, 3000, 3002, 3006, 3008, 3010, 122,  1142, 1146, 2138, 2140,
                                     1164, 1162};

// Each test starts with a fresh CWtRequest, a link that looks connected and a known session. The
// values set here are the ones the expected bytes and fields below are written from, so a change
// to one of them has to be followed there.
class WtRequestTest : public testing::Test {
protected:
    static void SetUpTestSuite() { g_localCrypto.CreateLocalKey(); }

    void SetUp() override
    {
        ASSERT_EQ(m_req.AllocBuffers(), 1);
        g_linkState = WtLinkState();
        g_linkState.request = &m_req;
        // Only the address counts: a null connection makes sending fail, and m_sender does the
        // real work. Nothing may follow this pointer, as there is no CWtConnection behind it.
        g_linkState.connection = reinterpret_cast<CWtConnection*>(&g_fake);
        SetConnectionProbe(nullptr);
        SetWtRequestSender(&m_sender);
        SetSecurityHandshakeKey(kRelayKey);
        ReleaseRequestSlot();

        WtSession& s = g_wtSession;
        s.relayMode = 0;
        s.brokerId = 0;
        s.branchCode = "0101";
        s.caBranchCode = "CA9";
        s.customerAccount = "Y12345678";
        s.loginAccountText = "12345678";
        s.SetCustomerName("张三");
        s.answerField121 = "F121";
        s.clientAddress = "127.0.0.1";
        s.tradePassword = Pwd("135790");
        s.bankCode = "B01";
        s.sendBankCode = 1;
        s.relaySessionText = "SESS";
        // With the switch on, requests that strip the marker send 12345678 for the account
        // Y12345678, while the others keep the Y. The gateway table marks the first kind with Y.
        s.stripAccountMarker = 1;
        s.mockTrading = 0;
        s.ClearShareholders();
        s.AddShareholder("A", "A000001", 1, 0);
        s.AddShareholder("B", "0000002", 0, 0);
        // Shareholders count from 0, so index 1 is the one with account 0000002 in market 0. That
        // pair is what the S mark in the gateway table refers to.
        s.SetCurrentShareholder(1);
        s.requestNo = 0;
        g_fundCompanyCodes = {"C00", "C01", "C02"};
        g_sessionEcho.Clear();
        // A field the session sends along with its requests; the gateway table looks for it in
        // each row, and the login test makes sure it is left out there.
        g_sessionEcho.Set(1401, "E1");

        g_wtDict.Clear();
        for (int id : kAllFields)
            g_wtDict.AddField(id, 1, "f");
        for (int fn : kFunctions)
            g_wtDict.AddStruct(fn, kAllFields);
    }
    void TearDown() override
    {
        // The global sender points into this fixture object, so it has to be taken back before the
        // object is destroyed.
        SetWtRequestSender(nullptr);
        g_linkState = WtLinkState();
        ReleaseRequestSlot();
        g_wtDict.Clear();
    }

    // Needs at least one captured message. The reference goes stale when the next one is stored,
    // since the vector may move its elements.
    const Bytes& Last() const { return m_sender.messages.back(); }

    // The fields of a captured gateway message, read back through the
    // dictionary.
    std::map<int, std::string> Fields(const Bytes& message, int function)
    {
        std::map<int, std::string> out;
        // The application header takes 27 bytes and the packed fields follow. COrdicom reads them
        // with g_wtDict, so the function number must be one SetUp registered, and the dictionary
        // must not have been cleared before.
        Bytes payload(message.begin() + 27, message.end());
        COrdicom o(&g_wtDict);
        EXPECT_EQ(o.CreateStruct(function, payload.data(), int(payload.size())), 0);
        EXPECT_EQ(o.GetLineCount(), 1);
        o.MoveToLine(1);
        for (int id : kAllFields) {
            char v[256];
            o.GetItemValueFromID(id, v, sizeof(v), 0);
            // An empty value is left out of the map, so for these tests a field set to nothing and
            // a field not set are the same. Values are read into 256 bytes, which bounds what can
            // be compared.
            if (v[0])
                out[id] = v;
        }
        return out;
    }

    CWtRequest m_req;
    CaptureSender m_sender;
};

// Hex text for n zero bytes: Z(3) is 000000. It writes the padding of fixed-width fields, so a
// 31-byte account field holding two characters ends in Z(29).
std::string Z(int n)
{
    return std::string(size_t(n) * 2, '0');
}

// Little-endian, as the header numbers are; the caller has to make sure that at + 1 lies inside
// the message.
uint16_t U16(const Bytes& b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}
uint32_t U32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(WtRequestTest, ApplicationHeaderAndDictionaryRequest)
{
    g_wtSession.requestNo = 0x1234;
    ASSERT_EQ(m_req.SendGetDictionary(nullptr), 1);
    // Header layout: code at 0, function at 2, branch text at 5, counter at 11, payload length at
    // 23. Code 1650 is 0x0672, so it starts 72 06, and the counter 0x1234 shows as 34 12 00 00.
    // Generation 2 below sends 1651, 73 06.
    EXPECT_EQ(Last(), HexWtRequestTest("7206 0100 00 3031303100 00 34120000 00000000 00000000 00000000 00"));
    EXPECT_EQ(g_wtSession.answerTag, 802);
    EXPECT_EQ(g_wtSession.answerSubTag, 855);
    // The message carries the value from before the step; the counter moves on afterwards.
    EXPECT_EQ(g_wtSession.requestNo, 0x1235);

    ReleaseRequestSlot();
    g_wtSession.relayMode = 2;
    // 65535 goes out as ff ff 00 00. The counter holds 16 bits although its header field has four
    // bytes, so the next value is 0.
    g_wtSession.requestNo = 65535;
    ASSERT_EQ(m_req.SendGetDictionary(nullptr), 1);
    EXPECT_EQ(Last(), HexWtRequestTest("7306 0100 00 3031303100 00 ffff0000 00000000 00000000 00000000 00"));
    EXPECT_EQ(g_wtSession.requestNo, 0) << "the counter wraps";
}

TEST_F(WtRequestTest, RequestCounterWrapsAfter65536GatewayRequests)
{
    // Writing the header alone steps the counter, so 65536 rounds bring it back to 0 without
    // packing or sending anything. The real request afterwards has to carry 0 and a length field
    // equal to what follows the 27 header bytes.
    for (int i = 0; i < 65536; ++i) {
        ReleaseRequestSlot();
        WriteWtAppHeader(m_req.requestBuffer, 1650, 1);
    }
    EXPECT_EQ(g_wtSession.requestNo, 0);
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendQueryShareholders(nullptr), 1);
    EXPECT_EQ(U32(Last(), 11), 0u);
    EXPECT_EQ(U32(Last(), 23), Last().size() - 27);
}

// One row for a fixed record: the call, the whole message as hex text and the two tags the session
// must then expect in the answer.
struct RelayCase {
    const char* name;
    std::function<int(CWtRequest&)> send;
    std::string bytes;
    uint16_t tag;
    uint16_t subTag;
};

TEST_F(WtRequestTest, FixedRelayRecords)
{
    std::vector<uint8_t> info(72);
    for (int i = 0; i < 72; ++i)
        info[size_t(i)] = uint8_t(i);
    std::string infoHex;
    for (int i = 0; i < 72; ++i) {
        char b[3];
        std::snprintf(b, sizeof(b), "%02x", i);
        infoHex += b;
    }
    std::string keyHex;
    for (int i = 0; i < 260; ++i) {
        // Writes over the raw bytes of the public key, since the record is sent as it lies in
        // memory: 255 down to 0 and, from i = 256 on, 255 to 252. The two key rows of the table
        // read this global, so it must be filled before they run.
        reinterpret_cast<uint8_t*>(&g_securityRecord.publicKey)[i] = uint8_t(255 - i % 256);
        char b[3];
        std::snprintf(b, sizeof(b), "%02x", 255 - i % 256);
        keyHex += b;
    }
    const std::string keyRecord = "0800" + keyHex;
    const std::string infoRecord = "bc05" + infoHex;
    // Short texts sit in fixed fields padded with zeros. The relay configuration, for instance,
    // has 2 bytes of code, a first field of 32 bytes and a second of 30: for 0101 that is a
    // three-letter prefix, the 4 digits, a terminator and 22 zeros. With an empty branch the
    // prefix is missing too, and all 62 bytes are zero.
    const RelayCase cases[] = {
        {"branch list", [](CWtRequest& r) { return r.SendGetBranchList(nullptr); }, "b405", 801, 838},
        {"select branch", [](CWtRequest& r) { return r.SendSelectBranch(nullptr, "0101"); }, "b505 303130310000", 801, 839},
        {"select branch v2", [](CWtRequest& r) { return r.SendSelectBranchV2(nullptr, "12345"); }, "e106 313233343500", 801,
         839},
        {"verify branch", [](CWtRequest& r) { return r.SendVerifyUserBranch(nullptr, "CA9"); }, "a906 434139000000", 801, 901},
        {"submit branch", [](CWtRequest& r) { return r.SendSubmitBranchNo(nullptr); }, "d705", 801, 848},
        {"init security", [](CWtRequest& r) { return r.SendInitSecurityInfo(nullptr); }, "b605", 801, 841},
        {"verify account", [](CWtRequest& r) { return r.SendVerifyUserAccount(nullptr, "12345678"); },
         "a706 3132333435363738 000000000000000000000000", 802, 897},
        {"account info", [](CWtRequest& r) { return r.SendAccountInfo(nullptr, "12345678"); }, "d605 3132333435363738 000000",
         802, 843},
        {"security info", [](CWtRequest& r) { return r.SendGetSecurityInfo(nullptr); }, "0700", 802, 7},
        {"client address", [](CWtRequest& r) { return r.SendGetClientAddress(nullptr); }, "c005", 802, 857},
        {"public key", [](CWtRequest& r) { return r.SendClientPublicKey(nullptr, 0); }, keyRecord, 802, 8},
        {"certificate key", [](CWtRequest& r) { return r.SendClientPublicKey(nullptr, 1); }, keyRecord, 802, 900},
        {"confirm", [](CWtRequest& r) { return r.SendConfirmSecurity(nullptr); }, "0900", 802, 9},
        {"relay config empty", [](CWtRequest& r) { return r.SendGetRelayConfig(nullptr, ""); }, "ba05" + Z(62), 807, 844},
        {"relay config", [](CWtRequest& r) { return r.SendGetRelayConfig(nullptr, "0101"); },
         "ba05" + Z(32) + "5959423031303100" + Z(22), 807, 844},
        {"gateway config", [](CWtRequest& r) { return r.SendGetGatewayConfig(nullptr, "9"); },
         "b905" + Z(32) + "5959423900" + Z(25), 807, 851},
        {"branch notice", [](CWtRequest& r) { return r.SendGetBranchNotice(nullptr, ""); }, "bb05" + Z(62), 802, 845},
        {"update info", [](CWtRequest& r) { return r.SendGetUpdateInfo(nullptr); }, "a606 0600 1d04", 801, 867},
        {"basic info", [&info](CWtRequest& r) { return r.SendClientBasicInfo(nullptr, info.data()); }, infoRecord,
         802, 846},
        {"relay connect", [](CWtRequest& r) { return r.SendRelayConnect(nullptr); }, "b705", 801, 847},
        {"check module", [](CWtRequest& r) { return r.SendCheckModule(nullptr, "0123456789ABCDEF0123456789ABCDEF"); },
         "d005 2100 3031323334353637383941424344454630313233343536373839414243444546 00", 801, 915},
    };
    for (const RelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseRequestSlot();
        // Comparing the count catches a member that sends nothing, where Last() would still show
        // the previous row's message.
        const size_t before = m_sender.messages.size();
        ASSERT_EQ(c.send(m_req), 1);
        ASSERT_EQ(m_sender.messages.size(), before + 1);
        EXPECT_EQ(Last(), HexWtRequestTest(c.bytes));
        EXPECT_EQ(g_wtSession.answerTag, c.tag);
        EXPECT_EQ(g_wtSession.answerSubTag, c.subTag);
        EXPECT_EQ(g_linkState.requestBusy, 1) << "the slot stays taken until the answer";
    }
    EXPECT_EQ(g_wtSession.requestNo, 0) << "only gateway requests count";
}

TEST_F(WtRequestTest, CheckModuleOfThirtyTwoDigitsIsThirtySevenBytes)
{
    ASSERT_EQ(m_req.SendCheckModule(nullptr, "0123456789ABCDEF0123456789ABCDEF"), 1);
    EXPECT_EQ(Last().size(), 37u);
    // The length at offset 2 counts the 32 digits and their terminator, 33; with 2 bytes of code
    // and 2 of length that makes 37.
    EXPECT_EQ(U16(Last(), 2), 33);
}

TEST_F(WtRequestTest, CertificateCheckCarriesTheClientCertificateWithinItsArray)
{
    g_wtSession.caCheckLength = 3;
    std::memcpy(g_wtSession.caCheckData, "\x01\x02\x03", 3);
    ASSERT_EQ(m_req.SendCheckCaCert(nullptr), 1);
    EXPECT_EQ(Last(), HexWtRequestTest("d305 0300 010203"));
    ReleaseRequestSlot();
    // The stated length is far beyond the array, so the member has to hold to the array's own
    // size: 2 bytes of code, 2 of length and sizeof(caCheckData) of data.
    g_wtSession.caCheckLength = 65535;
    ASSERT_EQ(m_req.SendCheckCaCert(nullptr), 1);
    EXPECT_EQ(Last().size(), 4u + sizeof(g_wtSession.caCheckData));
}

TEST_F(WtRequestTest, SecurityChecksAreEncipheredAndLeaveNoTrace)
{
    // The record is 2 bytes of code, 1 of kind and 15 of password with its terminator, 18 in all,
    // so 14 characters are the most that fit. Relay mode 1 changes the code from a5 06 to a8 06.
    // Kind 2 sends no password, even though the row supplies one.
    struct Case {
        int relayMode;
        int kind;
        const char* password;
        const char* plain;
    } cases[] = {
        {0, 1, "135790", "a506 01 31333537393000 0000000000000000"},
        {1, 3, "135790", "a806 03 31333537393000 0000000000000000"},
        {0, 2, "135790", "a506 02 000000000000000000000000000000"},
        {0, 1, "12345678901234", "a506 01 3132333435363738393031323334 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        ReleaseRequestSlot();
        g_wtSession.relayMode = uint8_t(c.relayMode);
        const SecurePwdRecord pwd = Pwd(c.password);
        ASSERT_EQ(m_req.SendUserSecurityCheck(nullptr, c.kind, pwd), 1);
        ASSERT_EQ(Last().size(), 18u);
        EXPECT_NE(Last(), HexWtRequestTest(c.plain)) << "sent enciphered";
        EXPECT_EQ(Decipher(Last()), HexWtRequestTest(c.plain));
        EXPECT_EQ(g_wtSession.answerTag, 802);
        EXPECT_EQ(g_wtSession.answerSubTag, 841);
        // The password was laid out in this buffer in clear before enciphering, so all 18 bytes
        // have to be zero after sending.
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(m_req.requestBuffer[i], 0) << i;
    }
    // A password the record cannot hold whole is not sent cut.
    ReleaseRequestSlot();
    const size_t before = m_sender.messages.size();
    // 15 characters would need 16 bytes with the terminator. The refusal comes without a message
    // and must give the slot back, or the next request would wait for an answer nobody sends.
    EXPECT_EQ(m_req.SendUserSecurityCheck(nullptr, 1, Pwd("123456789012345")), 0);
    EXPECT_EQ(m_sender.messages.size(), before);
    EXPECT_EQ(g_linkState.requestBusy, 0);
}

TEST_F(WtRequestTest, SecurityCheckWithKey)
{
    g_wtSession.customerAccount = "88001";
    // The bytes count 0 to 255 and then 0 to 3, so a shifted or shortened copy of the key would
    // show.
    for (int i = 0; i < 260; ++i)
        reinterpret_cast<uint8_t*>(&g_securityRecord.publicKey)[i] = uint8_t(i);
    ASSERT_EQ(m_req.SendUserSecurityCheckWithKey(nullptr, 2, SecurePwdRecord{}), 1);
    ASSERT_EQ(Last().size(), 570u);
    Bytes plain = Decipher(Last());
    // The head is code, session text, branch, account, kind, five zeros and a length: 2 + 11 + 6 +
    // 31 + 1 + 5 + 2 = 58 bytes. The length 04 01 is 0x0104 = 260, the key's size. A data area of
    // 512 bytes follows, which makes 570.
    Bytes head(plain.begin(), plain.begin() + 58);
    EXPECT_EQ(head, HexWtRequestTest("8d0a 5345535300000000000000 303130310000 3838303031"
                        "0000000000000000000000000000000000000000000000000000 02 0000000000 0401"));
    for (int i = 0; i < 260; ++i)
        ASSERT_EQ(plain[size_t(58 + i)], uint8_t(i));
    for (size_t i = 58 + 260; i < 570; ++i)
        ASSERT_EQ(plain[i], 0);

    ReleaseRequestSlot();
    // Kind 1 puts the password into the same data area instead of the key. Bytes 50 to 62 then
    // read kind 01, five zeros, length 4, the four characters of the password and a zero.
    ASSERT_EQ(m_req.SendUserSecurityCheckWithKey(nullptr, 1, Pwd("9988")), 1);
    plain = Decipher(Last());
    EXPECT_EQ(Bytes(plain.begin() + 50, plain.begin() + 63), HexWtRequestTest("01 0000000000 0400 39393838 00"));
    for (int i = 0; i < 570; ++i)
        ASSERT_EQ(m_req.requestBuffer[i], 0);
}

TEST_F(WtRequestTest, HandshakeKeyIsASetting)
{
    SetSecurityHandshakeKey("AnotherRelayKey00");
    ASSERT_EQ(m_req.SendUserSecurityCheck(nullptr, 2, SecurePwdRecord{}), 1);
    // Decipher still uses the default key, so it must fail to give the plain record; this shows
    // that the setting really reaches the cipher.
    EXPECT_NE(Decipher(Last()), HexWtRequestTest("a506 02 000000000000000000000000000000"));
    Bytes plain = Last();
    CBlowfish bf("AnotherRelayKey00", 17);
    bf.DecryptBuffer(plain.data() + 2, 16);
    EXPECT_EQ(plain, HexWtRequestTest("a506 02 000000000000000000000000000000"));
    SetSecurityHandshakeKey("");
    EXPECT_EQ(SecurityHandshakeKey(), kRelayKey) << "an empty setting keeps the default";

    qortest::TempFolder dir;
    dir.write("connect.cfg", "[OTHER]\nHANDSHAKEKEY=FromTheSettings12\n");
    LoadHandshakeKeySetting((dir.winPath() + "connect.cfg").c_str());
    EXPECT_EQ(SecurityHandshakeKey(), "FromTheSettings12");
    // A missing settings file brings the default back instead of keeping the key loaded just
    // before.
    LoadHandshakeKeySetting((dir.winPath() + "missing.cfg").c_str());
    EXPECT_EQ(SecurityHandshakeKey(), kRelayKey);
}

TEST_F(WtRequestTest, SecondRequestWaitsForTheAnswerOfTheFirst)
{
    ASSERT_EQ(m_req.SendGetBranchList(nullptr), 1);
    bool answered = false;
    // The reply handler runs inside the pumped wait and frees the slot.
    QTimer::singleShot(30, [&answered] {
        answered = true;
        ReleaseRequestSlot();
    });
    // This call finds the slot taken and waits. The wait has to run the event loop, or the timer
    // set above could not fire and free the slot. The timer must therefore be set before the call.
    ASSERT_EQ(m_req.SendGetSecurityInfo(nullptr), 1);
    EXPECT_TRUE(answered);
    EXPECT_EQ(m_sender.messages.size(), 2u);
    EXPECT_EQ(g_wtSession.answerTag, 802) << "tags set after the wait";
    // Had the tags been changed before the wait, the first request's answer would have been
    // compared with 802 and 7 instead of 801 and 838.
    EXPECT_EQ(g_wtSession.answerSubTag, 7);
}

TEST_F(WtRequestTest, KeepAliveNeverWaits)
{
    ASSERT_EQ(m_req.SendKeepAlive(), 1);
    EXPECT_EQ(Last(), HexWtRequestTest("1300"));
    // The record is its code alone, 13 00, which is 19, and the same number is the answer tag.
    EXPECT_EQ(g_wtSession.answerTag, 19);
    EXPECT_EQ(g_wtSession.answerSubTag, 0);

    // Outstanding request: nothing is sent and the request stays.
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendGetBranchList(nullptr), 1);
    const size_t before = m_sender.messages.size();
    // Other requests would wait here; this one gives up at once. Slot and tags have to stay as
    // they were, because the answer to the branch list is still to come.
    EXPECT_EQ(m_req.SendKeepAlive(), 0);
    EXPECT_EQ(m_sender.messages.size(), before);
    EXPECT_EQ(g_linkState.requestBusy, 1);
    EXPECT_EQ(g_wtSession.answerTag, 801);

    ReleaseRequestSlot();
    g_linkState.reconnecting = 1;
    EXPECT_EQ(m_req.SendKeepAlive(), 0);
    EXPECT_EQ(m_sender.messages.size(), before);
}

TEST_F(WtRequestTest, FailuresReleaseTheSlot)
{
    // The connection refuses the write.
    m_sender.result = 0;
    EXPECT_EQ(m_req.SendGetBranchList(nullptr), 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    // A ticket lists code, market, shareholder, price, quantity, the values for fields 130 and
    // 133, and the mock text. Here a gateway request takes the path of the refused write, after a
    // relay record did so above.
    EXPECT_EQ(m_req.SendOrder(nullptr, OrderTicket {"000001", 0, "0000002", 10.0f, 100, 0, 0, ""}, 1), 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    m_sender.result = 1;

    // No connection object.
    g_linkState.connection = nullptr;
    EXPECT_EQ(m_req.SendGetBranchList(nullptr), 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    g_linkState.connection = reinterpret_cast<CWtConnection*>(&g_fake);

    // A function the dictionary lacks.
    const size_t before = m_sender.messages.size();
    // With the dictionary empty neither function can be packed, so both members have to fail
    // before the sender is reached, and each must free the slot, since the second would otherwise
    // wait for the first.
    g_wtDict.Clear();
    EXPECT_EQ(m_req.SendOrder(nullptr, OrderTicket {"000001", 0, "0000002", 10.0f, 100, 0, 0, ""}, 1), 0);
    EXPECT_EQ(m_req.SendQueryShareholders(nullptr), 0);
    EXPECT_EQ(m_sender.messages.size(), before);
    EXPECT_EQ(g_linkState.requestBusy, 0);
}

TEST_F(WtRequestTest, ReconnectionHoldsUserRequestsOnly)
{
    // While the link is being restored, the first four requests are refused before they claim the
    // slot. The later ones, branch list, dictionary, login and shareholder query, are let through.
    // Each that passes takes the slot, hence the releases between them.
    g_linkState.reconnecting = 1;
    EXPECT_EQ(m_req.SendOrder(nullptr, OrderTicket {"000001", 0, "0000002", 10.0f, 100, 0, 0, ""}, 1), 0);
    EXPECT_EQ(m_req.SendQuery(nullptr, 1114, 0, 0, "", "", "", "", 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(m_req.SendCheckSecurityLevel(nullptr, 1), 0);
    EXPECT_EQ(m_req.SendDeleteCallAppointment(nullptr, 7, 1), 0);
    EXPECT_TRUE(m_sender.messages.empty());
    EXPECT_EQ(g_linkState.requestBusy, 0) << "the slot is not touched";

    EXPECT_EQ(m_req.SendGetBranchList(nullptr), 1);
    ReleaseRequestSlot();
    EXPECT_EQ(m_req.SendGetDictionary(nullptr), 1);
    ReleaseRequestSlot();
    EXPECT_EQ(m_req.SendLogin(nullptr, 0, "Y1", Pwd("1"), Pwd(""), 0), 1);
    ReleaseRequestSlot();
    EXPECT_EQ(m_req.SendQueryShareholders(nullptr), 1);
    EXPECT_EQ(m_sender.messages.size(), 4u);
}

TEST_F(WtRequestTest, LateAnswerIsNotTakenForANewerOne)
{
    ASSERT_EQ(m_req.SendQueryFundList(nullptr, 1), 1);   // 829 / 1, never answered in time
    ReleaseRequestSlot();                       // the waiter took the slot over
    ASSERT_EQ(m_req.SendQueryFundList(nullptr, 1), 1);   // same tags
    // Two requests with the same tags are now in flight. Answers are taken in order, so the first
    // one belongs to the older request and is stale, the second is the current one, and a third
    // has no request left to match.
    EXPECT_EQ(m_req.MatchAnswer(829, 1), WtAnswerMatch::Stale);
    EXPECT_EQ(m_req.MatchAnswer(829, 1), WtAnswerMatch::Current);
    EXPECT_EQ(m_req.MatchAnswer(829, 1), WtAnswerMatch::Unexpected);

    // An answer that never came: the next one of another kind is current.
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendGetBranchList(nullptr), 1);
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendGetSecurityInfo(nullptr), 1);
    // The answer 802 / 7 belongs to the newest request, so the unanswered branch list before it is
    // given up as well. That leaves nothing in flight, and a late 801 / 838 is unexpected.
    EXPECT_EQ(m_req.MatchAnswer(802, 7), WtAnswerMatch::Current);
    EXPECT_EQ(m_req.InFlightCount(), 0u);
    EXPECT_EQ(m_req.MatchAnswer(801, 838), WtAnswerMatch::Unexpected);
}

TEST_F(WtRequestTest, PasswordsStayEnciphered)
{
    const SecurePwdRecord before = g_wtSession.tradePassword;
    ASSERT_EQ(m_req.SendOrder(nullptr, OrderTicket {"000001", 0, "0000002", 10.0f, 100, 0, 0, ""}, 1), 1);
    // Deciphering must not happen in place: the session's record has to stay the same byte for
    // byte, or the next request would find something there that no longer deciphers.
    EXPECT_EQ(std::memcmp(&before, &g_wtSession.tradePassword, sizeof(before)), 0);
    EXPECT_EQ(Fields(Last(), 202)[134], "135790");
    // The packed password does not stay in the request buffer.
    for (int i = 0; i < CWtRequest::kRequestBufferSize; ++i)
        ASSERT_EQ(m_req.requestBuffer[i], 0);
    // A record that does not decipher is not sent.
    ReleaseRequestSlot();
    g_wtSession.tradePassword.length = 999;
    EXPECT_EQ(m_req.SendOrder(nullptr, OrderTicket {"000001", 0, "0000002", 10.0f, 100, 0, 0, ""}, 1), 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
}


// One row for a gateway request. marks names the common fields to add, fields the ones that belong
// to the member, and absent those that would be wrong in this variant. The tags are what the
// session must expect afterwards.
struct GatewayCase {
    const char* name;
    std::function<int(CWtRequest&)> send;
    int function;
    uint16_t tag;
    uint16_t subTag;
    const char* marks;  // Y account marker, B bank code, S current shareholder, - no common fields
    const char* fields; // "id=value" pairs of the member's own fields
    const char* absent; // ids that must not be set
};

// Splits at white space, then each pair at its first equals sign, so values cannot contain blanks
// but may contain further equals signs. Each pair needs a number in front: std::stoi throws on
// other text. 130=1 becomes the entry 130 with value 1.
std::map<int, std::string> ParsePairs(const char* text)
{
    std::map<int, std::string> out;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) {
        const size_t eq = pair.find('=');
        out[std::stoi(pair.substr(0, eq))] = pair.substr(eq + 1);
    }
    return out;
}

TEST_F(WtRequestTest, EveryGatewayMemberPacksItsFields)
{
    const SecurePwdRecord p1 = Pwd("111111");
    const SecurePwdRecord p2 = Pwd("222222");
    const SecurePwdRecord p3 = Pwd("333333");
    WtBasketRow row;
    row.code = "900901";
    row.shareholder = "C0001";
    row.market = 3;
    // The fourth decimal is there to be dropped: the basket order sends 1.234.
    row.price = 1.2341f;
    row.quantity = 300;
    // Numbers are compared as text, so the format is part of the check. Order prices for 000001 or
    // 600000 go out with two decimals, 10.456 as 10.46, but those for 900901 with three, 10.456 or
    // 0.500. Characters passed for a number appear as their code: V as 86, A as 65, B as 66 and 1
    // as 49. Rows that differ in one argument show how it chooses fields, function or tag.
    const GatewayCase cases[] = {
        {"SendOrder",
         [](CWtRequest& r) { return r.SendOrder(nullptr, OrderTicket {"000001", 0, "0000002", 10.456f, 100, 1, 7, "M"}, 3001); },
         202, 804, 3001, "YB", "130=1 125=0 123=0000002 140=000001 145=10.46 144=100 133=7", "127"},
        {"SendOrder warrant",
         [](CWtRequest& r) { return r.SendOrder(nullptr, OrderTicket {"900901", 1, "A1", 10.456f, 5, 'V', 0, "M"}, 9); },
         202, 804, 9, "YB", "130=86 125=1 123=A1 140=900901 145=10.456 144=5 133=0", "127"},
        {"SendShortSell", [](CWtRequest& r) { return r.SendShortSell(nullptr, 'A', 1, "600000", 3, "T141", 20, 4); }, 5002, 804,
         20, "YB", "374=65 125=1 140=600000 370=3 141=T141 372=4", ""},
        {"SendReturnOrExsolvLending kind 2", [](CWtRequest& r) { return r.SendReturnOrExsolvLending(nullptr, 2, "C9", 30, 21); },
         5006, 883, 21, "YB", "374=2 377=C9 372=30", ""},
        {"SendReturnOrExsolvLending kind 1", [](CWtRequest& r) { return r.SendReturnOrExsolvLending(nullptr, 1, "C9", 30, 21); },
         5006, 883, 21, "YB", "374=1 377=C9", "372"},
        {"SendConvertBond", [](CWtRequest& r) { return r.SendConvertBond(nullptr, 1, 0, "S1", "125001", 10, 22); }, 204, 804, 22,
         "B", "130=1 125=0 123=S1 140=125001 144=10", ""},
        {"SendFundTrade kind 0", [](CWtRequest& r) { return r.SendFundTrade(nullptr, 0, "F1", "a", "b", "c", 23, 1, "S1", 9); },
         2100, 804, 23, "B", "400=0 402=F1 405=a 125=1 123=S1", "404 409 449"},
        {"SendFundTrade kind 2", [](CWtRequest& r) { return r.SendFundTrade(nullptr, 2, "F1", "a", "b", "c", 23, 1, "S1", 9); },
         2100, 804, 23, "B", "400=2 402=F1 404=b", "405 409 449"},
        {"SendFundTrade kind 4", [](CWtRequest& r) { return r.SendFundTrade(nullptr, 4, "F1", "a", "b", "c", 23, 1, "S1", 9); },
         2100, 804, 23, "B", "400=4 404=b 409=c", "405 449"},
        {"SendFundTrade kind 5", [](CWtRequest& r) { return r.SendFundTrade(nullptr, 5, "F1", "a", "b", "c", 23, 1, "S1", 9); },
         2130, 804, 23, "B", "400=5 405=a 409=c 449=9", "404"},
        {"SendFundTrade kind 7", [](CWtRequest& r) { return r.SendFundTrade(nullptr, 7, "F1", "a", "b", "c", 23, 1, "S1", 9); },
         2100, 804, 23, "B", "400=7 402=F1", "404 405 409 449"},
        {"SendSetFundDividendMode", [](CWtRequest& r) { return r.SendSetFundDividendMode(nullptr, "F1", 1, 24, 0, "S1", 2); },
         2114, 827, 24, "B", "402=F1 408=1 125=0 123=S1 426=C02", ""},
        {"SendSetListedFundDividendMode",
         [](CWtRequest& r) { return r.SendSetListedFundDividendMode(nullptr, "F1", 1, 25, 0, "S1"); }, 2142, 914, 25, "",
         "402=F1 408=1 125=0 123=S1", ""},
        {"SendQueryFundList", [](CWtRequest& r) { return r.SendQueryFundList(nullptr, 26); }, 2116, 829, 26, "", "", ""},
        {"SendQueryFundList listed", [](CWtRequest& r) { return r.SendQueryFundList(nullptr, 3041); }, 2134, 833, 3041, "", "",
         ""},
        {"SendConvertFund", [](CWtRequest& r) { return r.SendConvertFund(nullptr, "F1", "F2", "100", 27, 1, "S1"); }, 2104, 828,
         27, "B", "402=F1 407=F2 405=100 125=1 123=S1", ""},
        {"SendCooperativeOrder", [](CWtRequest& r) { return r.SendCooperativeOrder(nullptr, 0, "777771", "10", 28, 1); }, 202,
         863, 28, "B", "140=777771 144=10 130=0 145=1 125=1 123=A000001", ""},
        {"SendCooperativeOrder kind 0", [](CWtRequest& r) { return r.SendCooperativeOrder(nullptr, 5, "777771", "10", 28, 0); },
         202, 864, 28, "B", "140=777771 144=10 130=0 145=1", "125 123"},
        {"SendQueryMaxTradable", [](CWtRequest& r) { return r.SendQueryMaxTradable(nullptr, 1, "S1", "600000", 0, 29, 1, 'B'); },
         1124, 824, 29, "YB", "125=1 123=S1 140=600000 130=0 213=66", ""},
        {"SendQueryMaxTradable plain", [](CWtRequest& r) { return r.SendQueryMaxTradable(nullptr, 1, "S1", "6", 1, 29, 0, 0); },
         1124, 803, 29, "YB", "130=1 213=0", ""},
        {"SendQueryAvailableQty", [](CWtRequest& r) { return r.SendQueryAvailableQty(nullptr, 0, "S1", "000001", 1, 30); }, 1136,
         889, 30, "YB", "125=0 123=S1 140=000001 130=1", ""},
        {"SendQueryFundInfo", [](CWtRequest& r) { return r.SendQueryFundInfo(nullptr, "F1", 31, 1, "S1"); }, 2110, 866, 31, "B",
         "402=F1 125=1 123=S1", ""},
        {"SendQueryFundsForMaxBuy", [](CWtRequest& r) { return r.SendQueryFundsForMaxBuy(nullptr, 1, "S1", 32); }, 104, 813, 32,
         "Y", "125=1 123=S1", ""},
        {"SendQueryMaxBuyable",
         [](CWtRequest& r) { return r.SendQueryMaxBuyable(nullptr, 1, "S1", 0, "v301", "v949", "600000", 33); }, 110, 831, 33,
         "", "125=1 123=S1 130=0 301=v301 949=v949 140=600000", ""},
        {"SendQuery 2106", [](CWtRequest& r) { return r.SendQuery(nullptr, 2106, 5, 1, "S1", "C", "S", "E", 2, 34, 0, 0, 9); },
         2106, 805, 34, "B", "1207=5", "125 123 126 127 140 601 132"},
        {"SendQuery 2108", [](CWtRequest& r) { return r.SendQuery(nullptr, 2108, 5, 1, "S1", "C", "S", "E", 2, 34, 0, 0, 9); },
         2108, 805, 34, "B", "1207=5 126=S 127=E", "125 140"},
        {"SendQuery 3012", [](CWtRequest& r) { return r.SendQuery(nullptr, 3012, 0, 1, "S1", "C", "S", "E", 2, 34, 0, 0, 9); },
         3012, 805, 34, "B", "1207=0 601=C", "125 123"},
        {"SendQuery 3014", [](CWtRequest& r) { return r.SendQuery(nullptr, 3014, 0, 1, "S1", "C", "S", "E", 2, 34, 0, 0, 9); },
         3014, 805, 34, "B", "125=1 123=S1 601=C", "126 127"},
        {"SendQuery 3016", [](CWtRequest& r) { return r.SendQuery(nullptr, 3016, 0, 1, "S1", "C", "S", "E", 2, 34, 0, 0, 9); },
         3016, 805, 34, "B", "125=1 123=S1 127=E 126=E 601=C 606=2 113=9", ""},
        {"SendQuery 902", [](CWtRequest& r) { return r.SendQuery(nullptr, 902, 0, 1, "S1", "BK", "S", "E", 2, 34, 0, 0, 9); },
         902, 805, 34, "-B", "1204=127.0.0.1 102=0101 120=Y12345678 134=135790 1101=BK 125=1 123=S1 127=E 126=S 132=2",
         "140"},
        {"SendQuery own tag", [](CWtRequest& r) { return r.SendQuery(nullptr, 1114, 0, 1, "S1", "C", "S", "E", 2, 34, 950, 1, 9); },
         1114, 950, 34, "B", "125=1 123=S1 127=E 126=S 140=C 132=2", ""},
        {"SendQueryQuote", [](CWtRequest& r) { return r.SendQueryQuote(nullptr, 1, "600000", 35, 1, 0, 0); }, 102, 814, 35, "B",
         "125=1 140=600000", ""},
        {"SendQueryQuote flag3", [](CWtRequest& r) { return r.SendQueryQuote(nullptr, 1, "600000", 35, 1, 1, 1); }, 102, 888, 35,
         "B", "125=1 140=600000", ""},
        {"SendQueryFuturesQuote", [](CWtRequest& r) { return r.SendQueryFuturesQuote(nullptr, 3, "IF01", 36, 0, 1); }, 102, 823,
         36, "", "100=3 510=IF01", ""},
        {"SendCancelOrder", [](CWtRequest& r) { return r.SendCancelOrder(nullptr, "1", "S1", "600000", "K7", "v", 37); }, 200,
         806, 37, "YB", "125=1 123=S1 140=600000 146=K7 100=v", ""},
        {"SendGiveUpAllotment", [](CWtRequest& r) { return r.SendGiveUpAllotment(nullptr, "S1", "730001", 4, "v200", 38); }, 300,
         819, 38, "B", "123=S1 140=730001 100=4 200=v200", ""},
        {"SendCancelFundOrder",
         [](CWtRequest& r) { return r.SendCancelFundOrder(nullptr, "F1", "K1", "a", "b", "c", 39, "d", "CC"); }, 2102, 826, 39,
         "B", "402=F1 146=K1 405=a 404=b 131=c 142=d 426=CC", ""},
        {"SendBankTransfer", [&](CWtRequest& r) { return r.SendBankTransfer(nullptr, 1, "B77", p1, p2, "v", 0, 40); }, 900, 804,
         40, "BS", "1108=1 1101=B77 135=111111 1104=222222 1107=v 132=0", ""},
        {"SendQueryBankBalance", [&](CWtRequest& r) { return r.SendQueryBankBalance(nullptr, "B77", p1, p2, 1, 41); }, 904, 804,
         41, "", "1101=B77 135=111111 1104=222222 132=1", ""},
        {"SendQueryEtfComponents", [](CWtRequest& r) { return r.SendQueryEtfComponents(nullptr, "510050", 42); }, 3012, 885, 42,
         "YS", "601=510050", ""},
        {"SendQueryFunds", [](CWtRequest& r) { return r.SendQueryFunds(nullptr, 1, "S1", 0, 43, 0, 0, 5); }, 104, 884, 43, "YB",
         "125=1 123=S1 132=0 164=0 165=5", ""},
        {"SendQueryFunds mode -1", [](CWtRequest& r) { return r.SendQueryFunds(nullptr, 1, "S1", 0, 43, -1, 1, 5); }, 104, 804,
         43, "YB", "164=1", ""},
        {"SendQueryFunds 164", [](CWtRequest& r) { return r.SendQueryFunds(nullptr, 1, "S1", 0, 43, 0, 1, 5); }, 104, 916, 43,
         "YB", "164=1", ""},
        {"SendQueryAllFunds", [](CWtRequest& r) { return r.SendQueryAllFunds(nullptr, 44); }, 104, 832, 44, "", "", "125"},
        {"SendChangeTradePassword", [&](CWtRequest& r) { return r.SendChangeTradePassword(nullptr, p1, 45); }, 106, 804, 45, "S",
         "136=111111", ""},
        {"SendChangeFundPassword", [&](CWtRequest& r) { return r.SendChangeFundPassword(nullptr, p1, p2, 46); }, 108, 804, 46,
         "BS", "135=111111 137=222222", ""},
        {"SendChangeBankPassword", [&](CWtRequest& r) { return r.SendChangeBankPassword(nullptr, "B9", p1, p2, p3, 47); }, 906,
         804, 47, "BS", "1101=B9 135=111111 1104=222222 1105=333333", ""},
        {"SendQueryFundCompanies", [](CWtRequest& r) { return r.SendQueryFundCompanies(nullptr, 48, 3); }, 2124, 882, 48, "",
         "114=3", ""},
        {"SendQueryFundCompanies first", [](CWtRequest& r) { return r.SendQueryFundCompanies(nullptr, 48, 0); }, 2124, 868, 48,
         "", "114=0", ""},
        {"SendOpenFundAccount kind 3",
         [&](CWtRequest& r) {
             // Kind 3 sends the A417 argument as field 417. The index 1 picks C01 from
             // g_fundCompanyCodes for field 426, and field 121 comes from the session.
             return r.SendOpenFundAccount(nullptr, 49, 2144, 3, p1, 1, "a951", 2, "a953", "a950", "A417", "B417", "F1", "v128");
         },
         2144, 869, 49, "",
         "135=111111 426=C01 951=a951 952=2 953=a953 950=a950 121=F121 122=张三 417=A417 402=F1 128=v128", ""},
        {"SendOpenFundAccount kind 1",
         [&](CWtRequest& r) {
             // Kind 1 sends B417 in field 417 and leaves out 121 and 426, so the index 9, beyond
             // the three company codes, is not turned into a field.
             return r.SendOpenFundAccount(nullptr, 49, 2144, 1, p1, 9, "a951", 2, "a953", "a950", "A417", "B417", "F1", "v128");
         },
         2144, 869, 49, "", "417=B417 122=张三", "121 426"},
        {"SendOpenFundTransferAccount", [](CWtRequest& r) { return r.SendOpenFundTransferAccount(nullptr, 0, 1, 0, 50); }, 2148,
         871, 50, "", "426=C00 123=A000001 122=0000002", ""},
        {"SendOpenFundTransferAccount none", [](CWtRequest& r) { return r.SendOpenFundTransferAccount(nullptr, -1, -1, 0, 50); },
         2148, 871, 50, "", "426=C00", "123 122"},
        {"SendQueryBankInfo", [](CWtRequest& r) { return r.SendQueryBankInfo(nullptr); }, 908, 802, 849, "BS", "", ""},
        {"SendQueryMaxBuyAtPrice", [](CWtRequest& r) { return r.SendQueryMaxBuyAtPrice(nullptr, 1, "S1", "900901", 0.5f, 51); },
         110, 820, 51, "B", "100=1 123=S1 140=900901 145=0.500", ""},
        {"SendQueryOrderFee",
         [](CWtRequest& r) { return r.SendQueryOrderFee(nullptr, 0, 1, "S1", "600000", 100, 3, 12.3f, 52); }, 120, 821, 52, "B",
         "130=0 100=1 123=S1 140=600000 144=100 133=3 145=12.30", ""},
        {"SendSetAutoPlacement", [](CWtRequest& r) { return r.SendSetAutoPlacement(nullptr, 1, 53); }, 2000, 822, 53, "BS",
         "113=1", ""},
        {"SendSetCostPrice", [](CWtRequest& r) { return r.SendSetCostPrice(nullptr, "S1", "600000", 1, 9.8765f, 3, 54); }, 1128,
         858, 54, "B", "123=S1 140=600000 100=1 202=9.877", "145"},
        {"SendClientInfoRequest 1",
         [](CWtRequest& r) { return r.SendClientInfoRequest(nullptr, 1, "a128", "a129", "a950", 55); }, 1130, 860, 55, "BS",
         "113=1 128=a128 129=a129 950=a950", ""},
        {"SendClientInfoRequest 0",
         [](CWtRequest& r) { return r.SendClientInfoRequest(nullptr, 0, "a128", "a129", "a950", 55); }, 1130, 859, 55, "BS",
         "113=0", "128 129 950"},
        {"SendQueryCooperativeStatus", [](CWtRequest& r) { return r.SendQueryCooperativeStatus(nullptr, 1, 56); }, 2004, 865, 56,
         "B", "", ""},
        {"SendQueryCooperativeStatus 0", [](CWtRequest& r) { return r.SendQueryCooperativeStatus(nullptr, 0, 56); }, 2006, 875,
         56, "B", "", ""},
        {"SendCooperativeRepoApply", [](CWtRequest& r) { return r.SendCooperativeRepoApply(nullptr, 7, 57); }, 2002, 861, 57, "B",
         "115=7", ""},
        {"SendCooperativePlacementApply", [](CWtRequest& r) { return r.SendCooperativePlacementApply(nullptr, 8, 58); }, 2000,
         862, 58, "BS", "114=8", ""},
        {"SendFuturesQuery", [](CWtRequest& r) { return r.SendFuturesQuery(nullptr, 1502, 40, 59); }, 1502, 872, 59, "",
         "1207=40", ""},
        {"SendQueryFuturesContract", [](CWtRequest& r) { return r.SendQueryFuturesContract(nullptr, "IF01", 60); }, 1504, 873, 60,
         "", "510=IF01", ""},
        {"SendFuturesOrder",
         [](CWtRequest& r) { return r.SendFuturesOrder(nullptr, 1, "IF01", 2, 0, "3000.2", 1, 0, 1, "v522", 61); }, 1500, 874, 61,
         "", "513=1 510=IF01 100=2 130=0 145=3000.2 144=1 133=0 514=1 522=v522", ""},
        {"SendFuturesOrder open", [](CWtRequest& r) { return r.SendFuturesOrder(nullptr, 0, "IF01", 2, 0, "1", 1, 0, 1, "v", 61); },
         1500, 874, 61, "", "513=0", "522"},
        {"SendQueryFundAccounts", [](CWtRequest& r) { return r.SendQueryFundAccounts(nullptr, 62); }, 2126, 876, 62, "", "", ""},
        {"SendAgencyService 4100", [](CWtRequest& r) { return r.SendAgencyService(nullptr, 4100, 63, 1, "8", "7", "4", "5"); },
         4100, 4102, 63, "B", "3101=1", "3104 3107"},
        {"SendAgencyService 4100 kind 4",
         [](CWtRequest& r) { return r.SendAgencyService(nullptr, 4100, 63, 4, "8", "7", "4", "5"); }, 4100, 4106, 63, "B",
         "3101=4", ""},
        {"SendAgencyService 4102", [](CWtRequest& r) { return r.SendAgencyService(nullptr, 4102, 63, 1, "8", "7", "4", "5"); },
         4102, 4102, 63, "B", "3104=4 3105=5", "3101 3106 3107 3108"},
        {"SendAgencyService 4106", [](CWtRequest& r) { return r.SendAgencyService(nullptr, 4106, 63, 2, "8", "7", "4", "5"); },
         4106, 4102, 63, "B", "3106=2 3107=7 3108=8 3104=4 3105=5", "3101"},
        {"SendAgencyService 4110", [](CWtRequest& r) { return r.SendAgencyService(nullptr, 4110, 63, 2, "8", "7", "4", "5"); },
         4110, 4102, 63, "B", "3107=7 3108=8 3104=4 3105=5", "3106"},
        {"SendAgencyService other", [](CWtRequest& r) { return r.SendAgencyService(nullptr, 4120, 63, 2, "8", "7", "4", "5"); },
         4120, 4106, 63, "B", "", "3101 3104 3106 3107"},
        {"SendQueryAgencyService", [](CWtRequest& r) { return r.SendQueryAgencyService(nullptr, 64); }, 4114, 878, 64, "", "", ""},
        {"SendEtfOrder", [](CWtRequest& r) { return r.SendEtfOrder(nullptr, '1', 1, "S1", "510050", "510051", "v604", 65); }, 3000,
         879, 65, "YB", "603=49 125=1 123=S1 601=510050 140=510051 604=v604", ""},
        {"SendQueryEtfInfo", [](CWtRequest& r) { return r.SendQueryEtfInfo(nullptr, 2, 1, "S1", "510050", "510051", 66); }, 3002,
         880, 66, "YB", "603=2 125=1 123=S1 601=510050 140=510051", ""},
        {"SendCancelEtfOrder", [](CWtRequest& r) { return r.SendCancelEtfOrder(nullptr, "S1", "K2", 67); }, 3006, 881, 67, "YB",
         "123=S1 146=K2", ""},
        {"SendGetEtfBatchNo", [](CWtRequest& r) { return r.SendGetEtfBatchNo(nullptr, 1, 68); }, 3008, 886, 68, "Y", "125=1", ""},
        {"SendEtfBasketOrder", [&](CWtRequest& r) { return r.SendEtfBasketOrder(nullptr, 1, "510050", "v606", row, 69); }, 3010,
         887, 69, "Y", "130=1 601=510050 606=v606 140=900901 123=C0001 125=3 145=1.234 144=300", ""},
        {"SendQueryStatement",
         [](CWtRequest& r) { return r.SendQueryStatement(nullptr, 1, 20, "20240101", "20240131", 0, "S1", 0, 70); }, 122, 890, 70,
         "", "113=1 1207=20 126=20240101 127=20240131 125=0 123=S1 132=0", ""},
        {"SendWarrantService", [](CWtRequest& r) { return r.SendWarrantService(nullptr, 1, "S1", 2, 71); }, 1142, 899, 71, "",
         "125=1 123=S1 113=2", ""},
        {"SendAgreement", [](CWtRequest& r) { return r.SendAgreement(nullptr, 1, 2, 72); }, 1146, 902, 72, "S", "130=1 113=2", ""},
        {"SendQueryFundDividendMode", [](CWtRequest& r) { return r.SendQueryFundDividendMode(nullptr, 73, "F1", 1, "S1"); }, 2138,
         903, 73, "", "402=F1 125=1 123=S1", ""},
        {"SendQueryListedFundDividendMode",
         [](CWtRequest& r) { return r.SendQueryListedFundDividendMode(nullptr, 74, "F1", 1, "S1"); }, 2140, 913, 74, "",
         "402=F1 125=1 123=S1", ""},
        {"SendSolverOfferAccept",
         [](CWtRequest& r) { return r.SendSolverOfferAccept(nullptr, OrderTicket {"600000", 1, "S1", 5.0f, 10, 0, 3, "M"}, 75); },
         1164, 912, 75,
         "YB", "130=0 125=1 123=S1 140=600000 145=5.00 144=10 133=3", "127"},
        {"SendSolverOfferRelease",
         [](CWtRequest& r) { return r.SendSolverOfferRelease(nullptr, 1, "S1", "600000", 5.5f, 10, 76, "v191"); }, 1162, 911, 76,
         "Y", "125=1 123=S1 140=600000 145=5.50 192=10 191=v191", "144"},
    };
    for (const GatewayCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseRequestSlot();
        // Read before sending, because the header carries the old value and the send steps the
        // counter.
        const uint16_t no = g_wtSession.requestNo;
        const size_t before = m_sender.messages.size();
        ASSERT_EQ(c.send(m_req), 1);
        ASSERT_EQ(m_sender.messages.size(), before + 1);
        const Bytes& m = Last();
        EXPECT_EQ(U16(m, 0), 1650);
        EXPECT_EQ(U16(m, 2), c.function);
        EXPECT_EQ(U32(m, 11), no);
        EXPECT_EQ(U32(m, 23), m.size() - 27);
        EXPECT_EQ(g_wtSession.answerTag, c.tag);
        EXPECT_EQ(g_wtSession.answerSubTag, c.subTag);

        std::map<int, std::string> want = ParsePairs(c.fields);
        const std::string marks = c.marks;
        // emplace does not replace an entry that exists, so a member's own field wins over the
        // common one: the bank transfer lists 1101=B77, and the B mark does not turn it into B01.
        auto expect = [&want](int id, const std::string& value) { want.emplace(id, value); };
        // A dash leaves the common fields to the row itself, which then has to spell them out, as
        // the query 902 does.
        if (marks.find('-') == std::string::npos) {
            expect(1204, "127.0.0.1");
            expect(102, "0101");
            expect(120, marks.find('Y') != std::string::npos ? "12345678" : "Y12345678");
            expect(134, "135790");
        }
        if (marks.find('B') != std::string::npos)
            expect(1101, "B01");
        if (marks.find('S') != std::string::npos) {
            expect(125, "0");
            expect(123, "0000002");
        }
        expect(1401, "E1");
        const std::map<int, std::string> got = Fields(m, c.function);
        // Checks only that the wanted fields are there with the right values. Extra fields pass
        // this loop, which is why the absent list and the bank code check follow.
        for (const auto& [id, value] : want) {
            auto it = got.find(id);
            EXPECT_TRUE(it != got.end() && it->second == value)
                << "field " << id << " want " << value << " got " << (it == got.end() ? "(none)" : it->second);
        }
        std::istringstream absent(c.absent);
        int id;
        while (absent >> id)
            EXPECT_EQ(got.count(id), 0u) << "field " << id << " should be left out";
        // Rows do not have to name 1101 as absent: without the B mark, and without a value of its
        // own, a request must not carry a bank code.
        if (marks.find('B') == std::string::npos && !want.count(1101)) {
            EXPECT_EQ(got.count(1101), 0u);
        }
    }
}

TEST_F(WtRequestTest, LoginCarriesItsOwnAccountAndNoEchoFields)
{
    g_wtSession.brokerId = 4;
    // The login gets its account and passwords as arguments, so the session's own account and
    // password must not appear. The account fills both 120 and 123 with its marker kept. With
    // broker 4 the second password goes out as 138, and with broker 0 it is left out.
    ASSERT_EQ(m_req.SendLogin(nullptr, 2, "Y777", Pwd("424242"), Pwd("8888"), 0), 1);
    std::map<int, std::string> got = Fields(Last(), 100);
    EXPECT_EQ(got[120], "Y777");
    EXPECT_EQ(got[123], "Y777");
    EXPECT_EQ(got[125], "2");
    EXPECT_EQ(got[134], "424242");
    EXPECT_EQ(got[7001], "QOR20041005");
    EXPECT_EQ(got[138], "8888");
    EXPECT_EQ(got[139], "0");
    EXPECT_EQ(got.count(1101), 0u);
    EXPECT_EQ(got.count(1401), 0u);
    EXPECT_EQ(g_wtSession.answerTag, 802);
    EXPECT_EQ(g_wtSession.answerSubTag, 842);

    ReleaseRequestSlot();
    g_wtSession.brokerId = 0;
    ASSERT_EQ(m_req.SendLogin(nullptr, 2, "Y777", Pwd("424242"), Pwd("8888"), 0), 1);
    got = Fields(Last(), 100);
    EXPECT_EQ(got.count(138), 0u);
}

TEST_F(WtRequestTest, GatewayRuleSwitches)
{
    // Mock trading adds the mock text, except for the code 799999.
    g_wtSession.mockTrading = 1;
    ASSERT_EQ(m_req.SendOrder(nullptr, OrderTicket {"000001", 0, "S", 1.0f, 1, 0, 5, "MOCK"}, 1), 1);
    EXPECT_EQ(Fields(Last(), 202)[127], "MOCK");
    ReleaseRequestSlot();
    // The code 799999 suppresses two things: the mock text in 127 and the 5 that the ticket gives
    // for field 133.
    ASSERT_EQ(m_req.SendOrder(nullptr, OrderTicket {"799999", 0, "S", 1.0f, 1, 0, 5, "MOCK"}, 1), 1);
    auto got = Fields(Last(), 202);
    EXPECT_EQ(got.count(127), 0u);
    EXPECT_EQ(got.count(133), 0u);

    // Without the bank switch no session bank code; a transfer still
    // carries its own.
    g_wtSession.sendBankCode = 0;
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendOrder(nullptr, OrderTicket {"000001", 0, "S", 1.0f, 1, 0, 5, ""}, 1), 1);
    EXPECT_EQ(Fields(Last(), 202).count(1101), 0u);
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendBankTransfer(nullptr, 0, "B77", Pwd("1"), Pwd("2"), "", 0, 1), 1);
    EXPECT_EQ(Fields(Last(), 900)[1101], "B77");

    // The marker is stripped only when the switch says so.
    g_wtSession.stripAccountMarker = 0;
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendOrder(nullptr, OrderTicket {"000001", 0, "S", 1.0f, 1, 0, 5, ""}, 1), 1);
    EXPECT_EQ(Fields(Last(), 202)[120], "Y12345678");

    // Relay generation 2: the quote request goes with 1651, the futures
    // quote with 1650.
    g_wtSession.relayMode = 2;
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendQueryQuote(nullptr, 1, "600000", 1, 0, 0, 0), 1);
    EXPECT_EQ(U16(Last(), 0), 1651);
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendQueryFuturesQuote(nullptr, 1, "IF", 1, 0, 0), 1);
    EXPECT_EQ(U16(Last(), 0), 1650);
}

TEST_F(WtRequestTest, FundsQueryOfAMarkedAccountFreesTheSlotAtOnce)
{
    // The account still carries its Y marker here, and the arguments ask for field 164 = 1. That
    // combination does not hold the slot, so the second call can follow without a release. Without
    // the marker the same query keeps the slot taken.
    ASSERT_EQ(m_req.SendQueryFunds(nullptr, 1, "S1", 0, 1, 0, 1, 0), 1);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    g_wtSession.customerAccount = "12345678";
    ASSERT_EQ(m_req.SendQueryFunds(nullptr, 1, "S1", 0, 1, 0, 1, 0), 1);
    EXPECT_EQ(g_linkState.requestBusy, 1);
}

TEST_F(WtRequestTest, BadInputIsRefusedOrCut)
{
    // Values beyond the payload capacity fail cleanly.
    const std::string huge(3000, 'x');
    EXPECT_EQ(m_req.SendQueryFuturesContract(nullptr, huge.c_str(), 1), 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    // A shareholder index beyond the table sends no shareholder.
    g_wtSession.SetCurrentShareholder(5000);
    ASSERT_EQ(m_req.SendQueryBankInfo(nullptr), 1);
    EXPECT_EQ(Fields(Last(), 908).count(123), 0u);
    // Over-long fixed texts are cut to their field, never past it.
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendSelectBranch(nullptr, "0123456789"), 1);
    // Six characters fill the field to its end, so there is no terminator; the four left over are
    // dropped.
    EXPECT_EQ(Last(), HexWtRequestTest("b505 303132333435"));
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendSelectBranch(nullptr, "01234中"), 1);
    EXPECT_EQ(Last(), HexWtRequestTest("b505 303132333400")) << "no half character";
    ReleaseRequestSlot();
    // A module text that is too long is refused, where a branch code is cut; a null record is
    // refused as well.
    EXPECT_EQ(m_req.SendCheckModule(nullptr, std::string(1000, 'A').c_str()), 0);
    EXPECT_EQ(m_req.SendClientBasicInfo(nullptr, nullptr), 0);
}

// enciphered tells how to read the captured message, and wiped whether the request buffer must be
// zero after the send or must still hold something.
struct CaCase {
    const char* name;
    int relayMode;
    int brokerId;
    std::function<int(CWtRequest&)> send;
    std::string plain;
    uint16_t tag;
    bool enciphered;
    bool wiped;
};

TEST_F(WtRequestTest, CertificateAuthorityRecords)
{
    g_wtSession.customerAccount = "Y1";
    g_wtSession.loginAccountText = "L2";
    g_wtSession.SetCustomerName("NAME");
    // head: code, session text (11), branch (6), then the account.
    const std::string sess = "5345535300000000000000";
    const std::string br = "303130310000";
    const std::string ca = "434139000000";
    // Two characters of account are followed by Z(29) in the enciphered records, Z(53) in
    // generation 1 and the acknowledgement, and Z(9) in generation 0, for fields of 31, 55 and 11
    // bytes. Broker 14 puts the branch code CA9 in place of 0101 in the generation 1 row but not
    // in the generation 2 row. The generation 1 application ends in 4 when its last argument is 1
    // and in 2 when it is 0. The acknowledgement sends the low byte of 0x1203, which is 03.
    const CaCase cases[] = {
        {"level g2", 2, 14, [](CWtRequest& r) { return r.SendCheckSecurityLevel(nullptr, 5); },
         "a90a" + sess + br + "5931" + Z(29), 891, true, false},
        {"level g1", 1, 0, [](CWtRequest& r) { return r.SendCheckSecurityLevel(nullptr, 5); }, "9b06" + sess + br + "4c32" + Z(53),
         892, false, false},
        {"level g1 broker 14", 1, 14, [](CWtRequest& r) { return r.SendCheckSecurityLevel(nullptr, 5); },
         "9b06" + sess + ca + "4c32" + Z(53), 892, false, false},
        {"level g0", 0, 0, [](CWtRequest& r) { return r.SendCheckSecurityLevel(nullptr, 5); }, "8f06" + sess + br + "4c32" + Z(9),
         810, false, false},
        {"apply g2", 2, 0, [](CWtRequest& r) { return r.SendApplySecurityLevel(nullptr, 5, "T", 1); },
         "a00a" + sess + br + "5931" + Z(29) + "4e414d45" + Z(12), 830, true, false},
        {"apply g1 certificate", 1, 0, [](CWtRequest& r) { return r.SendApplySecurityLevel(nullptr, 5, "T", 1); },
         "9506" + sess + br + "4c32" + Z(53) + "4e414d45" + Z(20) + "54" + Z(10) + "04", 893, false, true},
        {"apply g1 password", 1, 0, [](CWtRequest& r) { return r.SendApplySecurityLevel(nullptr, 5, "T", 0); },
         "9506" + sess + br + "4c32" + Z(53) + "4e414d45" + Z(20) + "54" + Z(10) + "02", 893, false, true},
        {"apply g0", 0, 0, [](CWtRequest& r) { return r.SendApplySecurityLevel(nullptr, 5, "T", 0); },
         "8606" + sess + br + "4c32" + Z(9) + "4e414d45" + Z(20), 809, false, false},
        {"query g2", 2, 0, [](CWtRequest& r) { return r.SendQueryAuthPwdAndCert(nullptr, 5, "T", 9); },
         "aa0a" + sess + br + "4c32" + Z(29), 894, true, false},
        {"query g1", 1, 0, [](CWtRequest& r) { return r.SendQueryAuthPwdAndCert(nullptr, 5, "T", 9); },
         "9c06" + sess + br + "4c32" + Z(53) + "54" + Z(10) + "00" + "09", 895, false, false},
        {"query g0", 0, 0, [](CWtRequest& r) { return r.SendQueryAuthPwdAndCert(nullptr, 5, "T", 9); },
         "9006" + sess + br + "4c32" + Z(9), 896, false, false},
        {"ack", 2, 0, [](CWtRequest& r) { return r.SendCertAck(nullptr, 5, 0x1203); }, "a106" + sess + br + "4c32" + Z(53) + "03",
         898, false, false},
    };
    for (const CaCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseRequestSlot();
        g_wtSession.relayMode = uint8_t(c.relayMode);
        g_wtSession.brokerId = c.brokerId;
        ASSERT_EQ(c.send(m_req), 1);
        const Bytes plain = HexWtRequestTest(c.plain);
        if (c.enciphered) {
            EXPECT_NE(Last(), plain);
            EXPECT_EQ(Decipher(Last()), plain);
        } else {
            EXPECT_EQ(Last(), plain);
        }
        EXPECT_EQ(g_wtSession.answerTag, c.tag);
        // The sub tag is the caller's own number, 5 in each row, so the tag alone tells the kind
        // of answer.
        EXPECT_EQ(g_wtSession.answerSubTag, 5);
        // Looks at the length of the record just sent. A row with wiped false must leave something
        // there, so the check holds both ways.
        bool zero = true;
        for (size_t i = 0; i < plain.size(); ++i)
            zero = zero && m_req.requestBuffer[i] == 0;
        EXPECT_EQ(zero, c.wiped);
    }
}

TEST_F(WtRequestTest, SecurePasswordChangeByGeneration)
{
    g_wtSession.customerAccount = "Y1";
    g_wtSession.loginAccountText = "L2";
    const std::string sess = "5345535300000000000000";
    const std::string br = "303130310000";
    // Only generation 2 sends the old password, 11, ahead of the new one, 22. Its password fields
    // are 17 and 23 bytes, so the record is 2 + 17 + 31 + 17 + 23 = 90 bytes, and the 88 behind
    // the code are eleven cipher blocks. which selects the code and the tag, 811 or 812.
    struct Case {
        int relayMode;
        int which;
        std::string plain;
        uint16_t tag;
    } cases[] = {
        {0, 0, "8806" + sess + br + "4c32" + Z(9) + "3232" + Z(9), 811},
        {0, 1, "9206" + sess + br + "4c32" + Z(9) + "3232" + Z(9), 812},
        {1, 0, "9706" + sess + br + "4c32" + Z(53) + "3232" + Z(9), 811},
        {1, 1, "9e06" + sess + br + "4c32" + Z(53) + "3232" + Z(9), 812},
        {2, 0, "a20a" + sess + br + "5931" + Z(29) + "3131" + Z(15) + "3232" + Z(21), 811},
        {2, 1, "b40a" + sess + br + "5931" + Z(29) + "3131" + Z(15) + "3232" + Z(21), 812},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        ReleaseRequestSlot();
        g_wtSession.relayMode = uint8_t(c.relayMode);
        ASSERT_EQ(m_req.SendChangeSecurePassword(nullptr, Pwd("11"), Pwd("22"), 3, c.which), 1);
        const Bytes plain = HexWtRequestTest(c.plain);
        EXPECT_EQ(c.relayMode == 2 ? Decipher(Last()) : Last(), plain);
        EXPECT_EQ(g_wtSession.answerTag, c.tag);
        // All three generations lay a password out in this buffer, so each has to clear the whole
        // record after sending.
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(m_req.requestBuffer[i], 0) << i;
    }
    // Generation 0 holds ten characters of a new password.
    g_wtSession.relayMode = 0;
    ReleaseRequestSlot();
    // Eleven characters and a terminator need 12 bytes, one more than the field of 11; the request
    // is refused, not cut.
    EXPECT_EQ(m_req.SendChangeSecurePassword(nullptr, Pwd("1"), Pwd("12345678901"), 3, 0), 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
}

TEST_F(WtRequestTest, CallCentreRecords)
{
    uint8_t record[126];
    // Values 1 to 126, none of them zero and none repeated, so a wrong length or offset shows.
    for (int i = 0; i < 126; ++i)
        record[i] = uint8_t(i + 1);
    // These three members get no length. Each sends a fixed part of the caller's record as it is,
    // code included: 126, 109 and 6 bytes. The caller's array must be at least that long.
    ASSERT_EQ(m_req.SendAddCallAppointment(nullptr, record, 4), 1);
    EXPECT_EQ(Last(), Bytes(record, record + 126));
    EXPECT_EQ(g_wtSession.answerTag, 815);
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendQueryCallAppointments(nullptr, record, 4), 1);
    EXPECT_EQ(Last(), Bytes(record, record + 109));
    EXPECT_EQ(g_wtSession.answerTag, 816);
    ReleaseRequestSlot();
    ASSERT_EQ(m_req.SendQueryCallAppointment(nullptr, record, 4), 1);
    EXPECT_EQ(Last(), Bytes(record, record + 6));
    EXPECT_EQ(g_wtSession.answerTag, 818);
    ReleaseRequestSlot();
    g_wtSession.branchCode = "12345";
    ASSERT_EQ(m_req.SendDeleteCallAppointment(nullptr, 7, 4), 1);
    // The branch fills 5 bytes without a terminator. The account takes 22: the 9 characters of
    // Y12345678 with the marker kept, and 13 zeros. The number 7 follows as four little-endian
    // bytes.
    EXPECT_EQ(Last(), HexWtRequestTest("e206 3132333435 593132333435363738" + Z(13) + "07000000"));
    EXPECT_EQ(g_wtSession.answerTag, 817);
    EXPECT_EQ(g_wtSession.answerSubTag, 4);
}

} // namespace
