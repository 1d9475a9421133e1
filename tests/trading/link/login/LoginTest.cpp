// The login exchange against the test gateway over real TCP: a whole login
// with paged shareholders and banks, the relay's security steps of each
// relay generation, an enciphered order afterwards, and every failure path
// ending in its text.
#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/link/login/LoginFixture.h"

namespace {

using namespace logintest;

// Follows one login from the dictionary to the banks, checks what each step left in the globals,
// then sends an order over the same session.
TEST_F(Login, GatewayLoginKeepsDictionaryShareholdersAndBanksThenOrdersEnciphered)
{
    gw::LoginScript script;
    script.shareholders = 2500; // three pages
    // 2500 rows at 1000 a page come as 1000, 1000 and 500, which is the 3 in the request count
    // below.
    script.pageSize = 1000;
    script.banks = 31;
    ASSERT_TRUE(Run(script));
    ASSERT_TRUE(login.Succeeded()) << Failure();
    EXPECT_GT(g_wtDict.GetFieldNum(101), 0);
    EXPECT_EQ(g_wtSession.shareholderCount, 2500);
    EXPECT_EQ(login.RowsReceived(), 2500);
    EXPECT_EQ(gateway.RequestsSeen(1650), 1 + 1 + 3 + 1); // dictionary, login, shareholder pages, banks
    // The last row is checked because it proves that rows of later pages are appended and do not
    // overwrite the first page.
    EXPECT_STREQ(g_wtSession.shareholders[2499].code, "A000002499");
    EXPECT_EQ(g_wtSession.shareholders[2499].market, 1);
    EXPECT_STREQ(g_shareholderDefaults.code[0], "0000000000");
    // The two counts of 1250 add up to the 2500 rows received.
    EXPECT_EQ(g_shareholderDefaults.count[0], 1250);
    EXPECT_EQ(g_shareholderDefaults.countB, 1250);
    // 31 banks keep 30, names cut to 29 bytes on a character boundary.
    EXPECT_EQ(g_bankTable.count, 30);
    // At most 29 and not exactly 29: a multi-byte character that would cross the limit is left out
    // whole, which makes the name shorter.
    EXPECT_LE(std::strlen(g_bankTable.banks[0].name), 29u);
    // Index 29 is the last of the 30 entries kept, so this shows that the table is filled to its
    // end.
    EXPECT_EQ(g_bankTable.banks[29].values[2], 3);
    EXPECT_EQ(g_wtSession.customerAccount, "1001");
    EXPECT_STREQ(g_wtSession.customerName, "张三");
    EXPECT_EQ(g_sessionEcho.count, 2);
    EXPECT_EQ(g_wtSession.clientAddress, "127.0.0.1");
    EXPECT_STREQ(g_clientInfo.clientAddress, "127.0.0.1");
    EXPECT_EQ(g_loginParams.accountType, 8);
    EXPECT_STREQ(g_loginParams.accountText, "1001");
    EXPECT_EQ(g_branchNotice.text, "营业部通告:今日系统维护");
    EXPECT_EQ(g_relayConfig.serverVersion, 0.0f); // the gateway link asks for no configuration here
    // More than 150 entries: the box comes before the dialog closes.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "检验成功,请确定进入!");

    // An order afterwards goes and comes back enciphered.
    OrderWindow form;
    // From here the login dialog counts as closed. The request slot is released before the order,
    // which needs it.
    g_linkState.loginDialog = nullptr;
    ReleaseRequestSlot();
    ASSERT_EQ(request.SendOrder(form, OrderTicket {"000001", 0, "0000000000", 10.5f, 100, 0, 0, ""}, 3), 1);
    ASSERT_TRUE(SpinUntil([&] { return form.replies > 0; }));
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    // The unary plus makes a plain copy of the value, so the macro does not bind a reference to
    // the header's field.
    EXPECT_EQ(+h.answerTag, 804);
    // The record starts 27 bytes into the reply. Without this check a shorter reply would give the
    // parser a zero or negative length.
    ASSERT_GT(h.plainLength, 27);
    COrdicom o(&g_wtDict);
    ASSERT_EQ(o.CreateStruct(203, request.replyBuffer + 27, h.plainLength - 27), 0);
    char contract[32] = {};
    // The record is placed on its first line before a field is read from it.
    o.MoveToLine(1);
    o.GetItemValueFromID(146, contract, sizeof(contract), 0);
    EXPECT_STREQ(contract, "H0001");
    EXPECT_TRUE(g_linkCrypto.HasSessionKey());
}

// The table has a fixed size, so both a long list and a gateway that always announces another page
// must end in a full table and a successful login.
TEST_F(Login, ShareholderTableStopsAtItsSize)
{
    struct Case {
        const char* name;
        int rows;
        bool endless;
    } cases[] = {{"3000 rows", 3000, false}, {"paging that never ends", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gw::LoginScript script;
        script.shareholders = c.rows;
        // 3000 rows come as 1200, 1200 and 600. The endless case has no such last page, so the
        // table's limit has to stop the paging.
        script.pageSize = 1200;
        script.endlessPaging = c.endless;
        ASSERT_TRUE(Run(script));
        EXPECT_TRUE(login.Succeeded()) << Failure();
        EXPECT_EQ(g_wtSession.shareholderCount, kMaxShareholders);
        // The pointer is cleared before the object goes. The next round's Open then registers a
        // new connection for the same login object.
        SetCurrentWtConnection(nullptr);
        conn.reset();
    }
}

TEST_F(Login, FewShareholdersCloseWithoutTheBox)
{
    gw::LoginScript script;
    // Exactly 150 is the edge: the box is for more than 150 entries, so this count must still pass
    // without it.
    script.shareholders = 150;
    ASSERT_TRUE(Run(script));
    ASSERT_TRUE(login.Succeeded()) << Failure();
    EXPECT_TRUE(g_boxes.empty());
}

// Each relay mode has its own set of security requests. The unseen lists matter as much as the
// seen ones, since they show that the steps of one mode do not leak into another.
TEST_F(Login, RelayGenerationsRunTheirSecuritySteps)
{
    struct Case {
        uint8_t mode;
        std::vector<uint16_t> seen;
        std::vector<uint16_t> unseen;
    } cases[] = {
        {0, {1472, 1494, 1701}, {1703, 2701}},
        {1, {1472, 1703, 1704}, {1494, 2701}},
        {2, {2701}, {1472, 1494, 1703}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        gateway.Stop();
        // The gateway counts requests over its whole life, so every mode needs a fresh one for the
        // counts of 1 to hold. It is a member of the fixture, hence destroyed and built again in
        // place; the fixture's destructor later finds a live object. The account and the start
        // have to be repeated, as the new gateway has neither.
        gateway.~TradingGateway();
        new (&gateway) gw::TradingGateway();
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        gateway.AddAccount(a);
        ASSERT_TRUE(gateway.Start(0));
        g_wtSession.relayMode = c.mode;
        // Starts from the inputs of SetUp, so the account and the enciphered passwords stay and
        // the relay flag alone changes.
        CWtLogin::Inputs in = login.GetInputs();
        in.relayLink = true;
        login.SetInputs(in);
        ASSERT_TRUE(Run(gw::LoginScript {}));
        EXPECT_TRUE(login.Succeeded()) << Failure();
        for (uint16_t code : c.seen)
            EXPECT_EQ(gateway.RequestsSeen(code), 1) << code;
        for (uint16_t code : c.unseen)
            EXPECT_EQ(gateway.RequestsSeen(code), 0) << code;
        // The two codes are added up because the check is about the number of requests, whichever
        // code a mode uses for them.
        EXPECT_EQ(gateway.RequestsSeen(1650) + gateway.RequestsSeen(1651), 4);
        SetCurrentWtConnection(nullptr);
        conn.reset();
    }
}

// Each case breaks the login at one step and expects the text for that step. Besides the text, the
// run has to end at all: a login that hangs fails as "no end".
TEST_F(Login, EveryFailureEndsInItsText)
{
    const std::string first = "失败,可能原因:1.版本不一致 2.连接数已满 3.安全性认证失败";
    struct Case {
        const char* name;
        gw::LoginScript script;
        std::string text;
    };
    // Builds a script from the defaults and one change, so a case shows just what differs from a
    // login that works.
    auto make = [](auto change) {
        gw::LoginScript s;
        change(s);
        return s;
    };
    // The text depends on the step as well as the error: -5 at step 10100 gives "连接柜台失败!", while
    // -5 at step 10001 puts "取系统数据字典失败!" in front of it. Errors -1, -2 and -3 share one text.
    std::vector<Case> cases = {
        {"error -1", make([](auto& s) { s.errorStep = 10100, s.gatewayError = -1; }), "交易网关配置或调度错误!"},
        {"error -2", make([](auto& s) { s.errorStep = 10100, s.gatewayError = -2; }), "交易网关配置或调度错误!"},
        {"error -3", make([](auto& s) { s.errorStep = 10100, s.gatewayError = -3; }), "交易网关配置或调度错误!"},
        {"error -4, old server", make([](auto& s) { s.errorStep = 10100, s.gatewayError = -4; }), "你的帐号被冻结!"},
        {"error -5", make([](auto& s) { s.errorStep = 10100, s.gatewayError = -5; }), "连接柜台失败!"},
        {"dictionary error", make([](auto& s) { s.errorStep = 10001, s.gatewayError = -5; }),
         "取系统数据字典失败!连接柜台失败!"},
        {"empty 7", make([](auto& s) { s.emptyStep = 7; }), first},
        {"empty 8", make([](auto& s) { s.emptyStep = 8; }), "安全性认证失败!"},
        {"empty 9", make([](auto& s) { s.emptyStep = 9; }), "安全性认证失败!"},
        {"empty 1468", make([](auto& s) { s.emptyStep = 1468; }), "发送客户端信息失败!"},
        {"empty dictionary", make([](auto& s) { s.emptyStep = 10001; }), "取系统数据字典失败!"},
        {"empty login", make([](auto& s) { s.emptyStep = 10100; }), "用户校验失败2!"},
        {"empty notice", make([](auto& s) { s.emptyStep = 1467; }), "提取营业部通告失败!"},
        {"empty banks with the bank link", make([](auto& s) { s.emptyStep = 10908, s.bankLink = 1; }),
         "取银行信息失败!"},
        {"refused 1468", make([](auto& s) { s.refuseStep = 1468; }), "服务拒绝"},
        {"refused notice", make([](auto& s) { s.refuseStep = 1467; }), "服务拒绝"},
        {"wrong tag", make([](auto& s) { s.wrongTagStep = 1468; }), "交易连接被断开!"},
        // A late answer is dropped by the link: the reply timer ends it.
        {"late tag", make([](auto& s) { s.lateTagStep = 9; }), "接收数据失败!"},
        {"bad dictionary image", make([](auto& s) { s.badDictionary = true; }), "导入数据字典失败!"},
        {"password refused", make([](auto& s) { s.loginRefusal = "交易密码错误"; }), "身份验证失败!"},
        {"other refusal", make([](auto& s) { s.loginRefusal = "柜台忙"; }), "柜台忙"},
        {"closed in the key exchange", make([](auto& s) { s.closeStep = 8; }), "接收数据失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Failure() gives the last text recorded. Without clearing, a case that reports nothing
        // could pass on the text of the case before it.
        failures.clear();
        // A short reply timeout keeps the cases that end by the timer, such as the late tag, well
        // inside the limit of SpinUntil.
        g_linkState.replyTimeout = 1;
        ASSERT_TRUE(Run(c.script)) << "no end";
        EXPECT_FALSE(login.Succeeded());
        EXPECT_EQ(Failure(), c.text);
        SetCurrentWtConnection(nullptr);
        conn.reset();
    }
}

// The counterpart of the failure table: these answers may be missing and the login still succeeds.
// Empty banks belong here because the script leaves bankLink alone; with bankLink at 1 the same
// empty answer is a failure above.
TEST_F(Login, StepsThatGoOnWithoutTheirAnswer)
{
    struct Case {
        const char* name;
        gw::LoginScript script;
    };
    auto make = [](auto change) {
        gw::LoginScript s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"empty client address", make([](auto& s) { s.emptyStep = 1472; })},
        {"empty shareholders", make([](auto& s) { s.emptyStep = 11122; })},
        {"empty banks", make([](auto& s) { s.emptyStep = 10908; })},
        {"hostile lengths", make([](auto& s) { s.hostileLengths = true; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run(c.script));
        EXPECT_TRUE(login.Succeeded()) << Failure();
        SetCurrentWtConnection(nullptr);
        conn.reset();
    }
}

TEST_F(Login, FrozenAccountWithNewServerNamesTheMinutes)
{
    // Set after SetUp, which resets the configuration. With the version left at its reset value
    // the same error -4 gives the text without the minutes, as the "old server" case shows.
    g_relayConfig.serverVersion = 4.29f;
    gw::LoginScript script;
    script.errorStep = 10100;
    script.gatewayError = -4;
    script.errorMinutes = 5;
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(Failure(), "你的帐号被冻结!请5分钟后重试");
}

TEST_F(Login, FuturesAccountEndsAfterTheNotice)
{
    gw::LoginScript script;
    // A futures account has no shareholder or bank step, so the count stops at 2 where the first
    // test reaches 6.
    script.futures = 1;
    ASSERT_TRUE(Run(script));
    EXPECT_TRUE(login.Succeeded());
    EXPECT_EQ(gateway.RequestsSeen(1650), 2); // dictionary and login only
}

TEST_F(Login, BankLinkNeedsAChoice)
{
    gw::LoginScript script;
    script.bankLink = 1;
    // First run: the question is closed without a bank, which must fail the login and be told
    // apart from other failures by BankChoiceCancelled().
    bankChoice = -1;
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(Failure(), "没有选择开户银行，无法使用银证通功能!");
    EXPECT_TRUE(login.BankChoiceCancelled());
    SetCurrentWtConnection(nullptr);
    conn.reset();
    // Second run with the same script and the same login object: the cancelled choice must not
    // stick, and the answer 1 leads to the code B1.
    bankChoice = 1;
    ASSERT_TRUE(Run(script));
    EXPECT_TRUE(login.Succeeded());
    EXPECT_EQ(g_wtSession.bankCode, "B1");
}

} // namespace

namespace {

using namespace logintest;

// A dialog that hears the reports and chooses the first bank.
struct SilentReports final : WtLoginReports {
    // The texts are dropped because the test below checks that the login ends, not what it says.
    void ReportStatus(const char*) override {}
    void ReportFailure(const char*, bool) override {}
    void ReportSuccess() override {}
    int AskBank(const BankTable&) override { return 0; }
    void ReportSecurityAnswer(int, int, bool) override {}
};

// Answers fed straight into the login, with no link: every step reads only
// within the answer, whatever lengths it claims.
TEST(LoginAnswers, HostileAnswersStayWithinTheirBytes)
{
    // There is no fixture here, so the test sets up the request, the link state and the box answer
    // itself and takes them down at its end.
    CWtRequest request;
    ASSERT_TRUE(request.AllocBuffers());
    g_linkState = WtLinkState {};
    g_linkState.request = &request;
    qortest::AnswerTradeBoxes(&CountBox);
    // Pairs of answer tag and sub tag. Each of the 18 pairs meets each of the 6 bodies, which
    // makes 108 separate logins.
    const uint16_t steps[][2] = {{802, 7},   {802, 8},   {802, 857}, {802, 9},   {802, 846}, {802, 855},
                                 {802, 842}, {802, 843}, {802, 897}, {801, 901}, {802, 841}, {802, 845},
                                 {802, 856}, {802, 849}, {801, 839}, {801, 848}, {807, 844}, {807, 851}};
    std::vector<std::vector<uint8_t>> bodies;
    // One byte each, a binary zero and the character '0': both are far shorter than the 27 bytes
    // an answer's header takes elsewhere in these tests.
    bodies.push_back({0});
    bodies.push_back({'0'});
    std::vector<uint8_t> header(27, 0xff); // error -1, length -1
    bodies.push_back(header);
    std::vector<uint8_t> longLength(40, 0);
    // Large values at offsets 23 and 21, in a body of just 40 bytes. The second write starts two
    // bytes earlier and overlaps the first.
    WtPut32(longLength.data() + 23, 0x7fffffff);
    WtPut32(longLength.data() + 21, 0x7fffffff);
    // 231 - 200 is 31, so the two bytes still lie inside the 40.
    WtPut16(longLength.data() + 231 - 200, 0xffff);
    bodies.push_back(longLength);
    std::vector<uint8_t> config(240, 'x');
    config[0] = '0';
    // The field at 231 takes two bytes, which leaves 7 of the 240 after it, against a claimed
    // 65535.
    WtPut16(config.data() + 231, 0xffff);
    bodies.push_back(config);
    // Noise that is the same on every run, so a failure can be repeated. The bytes start 7, 138,
    // 13 and go through all 256 values before repeating, because 131 is odd.
    std::vector<uint8_t> noise(3000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 131 + 7);
    bodies.push_back(noise);
    qortest::TempFolder dir;
    for (const auto& step : steps) {
        for (const auto& body : bodies) {
            // A new login for each pair and body, so nothing an earlier answer left in the object
            // can decide the result.
            SilentReports reports;
            CWtLogin login {reports};
            CWtLogin::Inputs in;
            in.folder = dir.winPath();
            login.SetInputs(in);
            // Fills the buffer with nonzero bytes first, so a read past the body meets neither a
            // handy terminator nor the previous answer. The copy after it relies on the body
            // fitting the buffer; the longest is 3000 bytes.
            std::memset(request.replyBuffer, 0xcc, CWtRequest::kReplyBufferSize);
            std::memcpy(request.replyBuffer, body.data(), body.size());
            WtReplyHeader h {};
            h.answerTag = step[0];
            h.subTag = step[1];
            h.plainLength = uint16_t(body.size());
            h.payloadLength = h.plainLength;
            WriteReplyHeader(g_linkState.lastReplyHeader, h);
            // The tags stand both in the reply header and in the session, and the two have to
            // agree before OnReply is called.
            g_wtSession.answerTag = step[0];
            g_wtSession.answerSubTag = step[1];
            login.OnReply();
            // With no link the next request cannot go: the attempt ends.
            EXPECT_TRUE(login.Ended()) << step[0] << "/" << step[1] << " " << body.size();
        }
    }
    qortest::AnswerTradeBoxes(nullptr);
    // The link state points at the local request, so it is cleared before the request goes out of
    // scope.
    g_linkState = WtLinkState {};
}

} // namespace
