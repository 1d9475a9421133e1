/*
 * Supplies what the route tests share: a runner for external tools and a fixture that joins one
 * client connection to a test gateway. SetUp resets the global link state and points it at the
 * fixture's request and windows; a test then fills g_wtRoute and calls Open. After that, Exchange
 * sends one message at a time and pumps Qt events until a window is told of the answer, which
 * ReplyData reads from the shared request buffer. KeyExchange has to succeed before enciphered
 * requests can be exchanged.
 */
#include "tests/trading/link/transport/RouteFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/support/AnsweringTradeBox.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"

namespace routetest {

namespace {

using Clock = std::chrono::steady_clock;

// The condition is tested before the clock, so one that comes true during the last sleep still
// counts as success.
template <class F> bool SpinUntilRouteFixture(F done, int ms = 10000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        // Events are handled on this thread; with sleeping alone, a condition that depends on a
        // delivered message would never come true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Answers every box with 1 at once, so no test waits for a click.
int QuietBox(const char*, const char*, int, int)
{
    return 1;
}

} // namespace

bool RunTool(const std::vector<std::string>& argv, const char* package, const std::filesystem::path& log,
             std::string* why, int waitMs)
{
    if (argv.empty() || ::access(argv[0].c_str(), X_OK) != 0) {
        *why = (argv.empty() ? std::string("?") : argv[0]) + " is missing: install the Debian package " + package;
        return false;
    }
    // The pointers refer to argv's own strings, which stay alive through the call. The array is
    // built before the fork so that the child need not allocate, and execv requires the null at
    // its end.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        *why = "fork failed";
        return false;
    }
    // The child reads from /dev/null, so a tool that prompts gets end of file instead of hanging.
    // If execv returns, _exit leaves without running the parent's exit handlers or flushing its
    // copied buffers.
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // After the kill, a blocking waitpid collects the child so that no zombie is left.
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            *why = argv[0] + " did not finish in time";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by a signal is not a normal exit, so it counts as failure, as does the 127 from a
    // failed execv.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *why = argv[0] + " failed: " + text.substr(0, 2000);
    return false;
}

std::string FirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // getline removes only the newline, so a carriage return is cut here. A missing or empty file
    // gives an empty string.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void RoutedLink::SetUp()
{
    g_wtRoute = WtRouteSettings {};
    g_linkState = WtLinkState {};
    // A failed assertion here skips the test body, but TearDown still runs.
    ASSERT_TRUE(request.AllocBuffers());
    g_linkState.request = &request;
    pane.Show(form);
    g_linkState.mainFrame = frame;
    qortest::AnswerTradeBoxes(&QuietBox);
    g_linkCrypto.Reset();
    ASSERT_TRUE(gateway.Start(0));
}

void RoutedLink::TearDown()
{
    // The connection goes first, while the gateway, the request and the windows it works with
    // still exist.
    conn.reset();
    gateway.Stop();
    qortest::AnswerTradeBoxes(nullptr);
    g_linkState.request = nullptr;
    g_wtRoute = WtRouteSettings {};
}

bool RoutedLink::Open(const char* host, uint16_t port, const char* sslHost, uint16_t sslPort)
{
    // Without this, the new connection would be constructed while the old one was still alive,
    // because the assignment below destroys the old one last.
    conn.reset();
    conn = std::make_unique<CWtConnection>();
    conn->SetTarget(host, port);
    if (sslHost)
        conn->SetSslTarget(sslHost, sslPort);
    SetCurrentWtConnection(conn.get());
    // Two kinds of failure end here: Connect refusing at once, and a route state that settles on
    // something other than 1 or stays 0 for 20 seconds.
    if (!conn->Connect())
        return false;
    // The handshake is bounded by the connection itself; wait past it.
    return SpinUntilRouteFixture([&] { return conn->RouteState() != 0; }, 20000) && conn->RouteState() == 1;
}

UINT RoutedLink::Exchange(const std::vector<uint8_t>& msg, uint16_t tag, uint16_t subTag, int waitMs)
{
    // Old messages are dropped before sending, so an earlier answer cannot be taken for this one.
    form.messages.clear();
    frame.messages.clear();
    ReleaseRequestSlot();
    g_linkState.requestBusy = 1;
    // The tags name the expected answer and must be set before the request goes out.
    g_wtSession.answerTag = tag;
    g_wtSession.answerSubTag = subTag;
    if (GetWtRequestSender()->SendRequest(int(msg.size()), msg.data()) != 1)
        return 0;
    SpinUntilRouteFixture([&] { return !form.messages.empty() || !frame.messages.empty(); }, waitMs);
    if (!form.messages.empty())
        return form.messages.back();
    // A message to the frame is returned only when the form got none; 0 means that neither heard
    // anything in time.
    return frame.messages.empty() ? 0 : frame.messages.back();
}

std::vector<uint8_t> RoutedLink::ReplyData()
{
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    return std::vector<uint8_t>(request.replyBuffer, request.replyBuffer + h.plainLength);
}

void RoutedLink::KeyExchange()
{
    // The key pair is generated once per process and reused, which spares each later exchange the
    // cost of a new RSA key.
    static SecurityRecord record = [] {
        SecurityRecord r {};
        r.rsaSizeIndex = 4;
        r.digestFlag = 1;
        r.cipherAlgo = 0;
        r.digestAlgo = 0;
        r.clientKind = 1;
        CSessionCrypto c;
        c.ApplySecurityRecord(&r);
        c.GenerateKeyPair();
        return r;
    }();
    g_securityRecord = record;
    ASSERT_EQ(g_linkCrypto.ApplySecurityRecord(&g_securityRecord), 1);
    // 262 bytes: the message number 8 in two bytes, then 260 bytes of public key.
    std::vector<uint8_t> m8(262);
    WtPut16(m8.data(), 8);
    std::memcpy(m8.data() + 2, &g_securityRecord.publicKey, 260);
    ASSERT_EQ(Exchange(m8, 802, 8), 0x5537u);
    ASSERT_EQ(ReplyData().size(), 260u);
    ASSERT_EQ(Exchange({9, 0}, 802, 9), 0x5537u);
    std::vector<uint8_t> block = ReplyData();
    ASSERT_EQ(g_linkCrypto.InstallSessionKey(block.data(), int(block.size())), 1);
}

std::vector<uint8_t> RoutedLink::GatewayRequest(const char* text)
{
    const size_t n = std::strlen(text);
    // Text starts at offset 28 without its terminator, and unset header bytes stay zero; eight
    // bytes of text make a message of 36.
    std::vector<uint8_t> m(28 + n, 0);
    WtPut16(m.data(), 1650);
    WtPut16(m.data() + 2, 9001);
    if (n)
        std::memcpy(m.data() + 28, text, n);
    return m;
}

void RoutedLink::ExpectEncipheredRoundTrips(const std::vector<const char*>& texts)
{
    g_linkCrypto.Reset();
    // A fatal assertion returns only from the function it is in, so KeyExchange's failure has to
    // be checked for here.
    ASSERT_NO_FATAL_FAILURE(KeyExchange());
    ASSERT_TRUE(g_linkCrypto.HasSessionKey());
    const int before = gateway.RequestsSeen(1650);
    for (const char* text : texts) {
        const auto msg = GatewayRequest(text);
        ASSERT_EQ(Exchange(msg, 804, 2), 0x5537u) << text;
        EXPECT_EQ(ReplyData(), msg) << text;
    }
    // Counting from before the loop leaves out earlier cases; two texts must add exactly two, so a
    // repeated request would show up.
    EXPECT_EQ(gateway.RequestsSeen(1650), before + int(texts.size()));
}

} // namespace routetest
