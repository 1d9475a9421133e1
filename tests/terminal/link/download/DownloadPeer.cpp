/*
 * Builds a working client around a test quote server on the local machine: a generated market is
 * written to a folder and loaded into the store, then the link connects over TCP and carries the
 * protocol. Start has to succeed before requests can be made. Requests are logged on the server's
 * side, where Bodies and RequestCount look them up; replies come back as window messages, which
 * ReplyWindow unpacks and passes to onReply. Much of the setup is process-wide state, which the
 * destructor resets for the next test.
 */
#include "tests/terminal/link/download/DownloadPeer.h"

#include "tests/support/market_gen/MarketGen.h"

#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace dltest {

marketgen::Options SmallMarket()
{
    marketgen::Options o;
    o.szCount = 300;
    o.shCount = 300;
    o.extCount = 0;
    o.seed = 9;
    o.baseDbf = false;
    return o;
}

// Tag, routing and length are read from the header low byte first: h[14] = 0x2C and h[15] = 0x01
// give 300. A reply message with a non-zero wParam goes to the base class alone.
LRESULT ReplyWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgHqConnectResult) {
        connectResult = static_cast<int>(wParam);
        connected = true;
    } else if (message == kMsgHqReply && wParam == 0 && link) {
        // The reply areas hold still only while this message is handled.
        const uint8_t* h = link->headerArea();
        ++replies;
        if (onReply)
            onReply(static_cast<uint16_t>(h[5] | h[6] << 8), static_cast<int16_t>(h[7] | h[8] << 8), link->bodyArea(),
                    h[14] | h[15] << 8);
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

// A missing file reads as an empty string, so a caller who must tell the two apart has to check
// that the file exists.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

Peer::Peer(const marketgen::Options& options) : market(options), m_options(options) {}

// The link goes down first, and the server stops before the members its callbacks use are
// destroyed. The message box hook and the protocol pointer refer to this object and would
// otherwise outlive it.
Peer::~Peer()
{
    if (link)
        link->Disconnect();
    HqLinkShell& shell = TheHqLinkShell();
    shell.replyWindow = nullptr;
    shell.loginDialog = nullptr;
    shell.mainWindow = nullptr;
    shell.loginPhase = false;
    server.Stop();
    plat::SetMessageBoxHook(nullptr);
    SetHqProtocol(nullptr);
    store.reset();
    HistoryConfig() = HistorySettings();
    TableState() = StockTableState{};
    HqServer() = HqServerState{};
    AppGlobals().userFolder.clear();
    AppGlobals().programFolder.clear();
}

bool Peer::Start()
{
    TheProxySettings() = ProxySettings{};
    TableState() = StockTableState{};
    HqServer() = HqServerState{};
    HistoryConfig() = HistorySettings();
    HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
    HistoryConfig().userFolder = folder.winPath();
    AppGlobals().userFolder = folder.winPath();
    AppGlobals().programFolder = folder.winPath();
    EXPECT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), m_options));
    plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
        messages.push_back(text);
        return answer;
    });
    BaseInfoSources::Provide(&BaseInfoFiles());
    store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(folder.winPath());
    if (store->LoadStockTables(1) != 1) {
        ADD_FAILURE() << "table not loaded";
        return false;
    }
    // Boxes shown while the tables load must not count among a test's own messages.
    messages.clear();
    TableState().online = true;
    TableState().dataDate = market.date;
    TableState().tradingDate = market.date;

    server.log = [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(line);
    };
    server.market = [this](const std::string& q, std::string* reply) {
        if (intercept && intercept(q, reply))
            return true;
        return market.Answer(q, reply);
    };
    // Port 0 lets the system choose a free port; SetHost below asks the server which one it got.
    if (!server.Start(0) || server.Command("compress on").substr(0, 2) != "ok") {
        ADD_FAILURE() << "server not started";
        return false;
    }
    HqLinkShell& shell = TheHqLinkShell();
    shell.replyWindow = window.GetSafeHwnd();
    shell.loginDialog = window.GetSafeHwnd();
    shell.mainWindow = window.GetSafeHwnd();
    shell.loginPhase = true;
    link = std::make_unique<CHqLink>(0);
    window.link = link.get();
    link->SetHost("127.0.0.1", server.port());
    // Connect only begins the connection. Its result comes as a window message, so the test has to
    // spin until that is in before CompleteConnect can take it over.
    if (link->Connect() != 1 || !Spin([&] { return window.connected; })
        || link->CompleteConnect(static_cast<unsigned>(window.connectResult)) != 1) {
        ADD_FAILURE() << "link not connected";
        return false;
    }
    sender = std::make_unique<CHqLinkSender<CHqLink>>(link.get());
    if (proto.Init(sender.get()) != 1) {
        ADD_FAILURE() << "protocol not ready";
        return false;
    }
    SetHqProtocol(&proto);
    return true;
}

std::vector<std::string> Peer::Bodies(uint16_t function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    // Lines are kept in order of arrival, repeated requests included. A usable one holds "req ",
    // ten header bytes and at least the two of the function number: 4 + 2 * 12 = 28 characters.
    for (const std::string& line : m_requests) {
        // "req <hex of header and body>"
        if (line.size() < 4 + 2 * 12)
            continue;
        const std::string bytes = quotesrv::FromHex(line.substr(4));
        if (bytes.size() < 12)
            continue;
        const std::string body = bytes.substr(10);
        if (static_cast<uint16_t>(uint8_t(body[0]) | uint8_t(body[1]) << 8) == function)
            out.push_back(body);
    }
    return out;
}

size_t Peer::RequestCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

} // namespace dltest
