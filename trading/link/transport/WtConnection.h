#pragma once
// The one live connection of the trading client to the gateway or relay:
// its routes (direct, the local SSL helper, SOCKS4/SOCKS5/HTTP proxies,
// the universal proxy), the framing and cipher of every message sent, and
// the socket whose receive handler delivers the replies.

#include <cstdint>
#include <string>

#include "platform/net/AsyncSocket.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtReceivePath.h"
#include "trading/link/WtRequest.h"

// Route settings, read at start-up from connect.cfg and newmodem.ini.
struct WtRouteSettings {
    int sslOn = 0;
    int proxyOn = 0;
    int sockType = 2;
    std::string proxyHost;
    uint16_t proxyPort = 80;
    std::string proxyUser;
    std::string proxyPassword;
    int universalOn = 0;
    std::string universalHost;
    uint16_t universalPort = 443;
    int tradingFace = 0; // 3: relay mode
    // Where the local SSL helper listens (127.0.0.1).
    uint16_t sslHelperPort = 7788;
};
extern WtRouteSettings g_wtRoute;

// The reconnection sequence takes the replies while it runs.
using WtReconnectReplyHandler = void (*)();
void SetWtReconnectReplyHandler(WtReconnectReplyHandler handler);

class CWtConnection;

class CWtSocket : public CAsyncSocket {
public:
    explicit CWtSocket(CWtConnection* owner)
        : m_owner(owner)
    {
    }
    ~CWtSocket() override = default;

protected:
    void OnReceive(int errorCode) override;
    void OnConnect(int errorCode) override;
    void OnClose(int errorCode) override;

private:
    CWtConnection* m_owner;
};

class CWtConnection : public WtRequestSender {
public:
    CWtConnection();
    ~CWtConnection() override;
    CWtConnection(const CWtConnection&) = delete;
    CWtConnection& operator=(const CWtConnection&) = delete;

    void SetTarget(const char* address, uint16_t port);
    void SetSslTarget(const char* host, uint16_t port);
    const char* GetTargetAddress() const { return m_targetAddress; }
    uint16_t GetTargetPort() const { return m_targetPort; }
    const char* GetSslHost() const { return m_sslHost; }
    uint16_t GetSslPort() const { return m_sslPort; }
    const char* GetStatusText() const { return m_statusText; }

    int IsConnected() const { return m_connected; }
    bool Connect();
    bool Close();
    // After the socket connected: the first hop's handshake; 1 on success
    // (connected), 0 with the reason in the status text.
    int ProxyHandshake();
    int UniversalProxyHandshake();
    // 1 when the message was framed and sent; 0 when not connected or the
    // send failed (the request mark is then cleared).
    int Send(short length, const uint8_t* message);
    // 0 or -1.
    int SendFramed(const uint8_t* message, int length);
    // All bytes, 0 or -1; while a module's request runs (moduleSync), only
    // once its answer is in or -1 after the reply limit.
    int SendAll(const uint8_t* data, int length);
    int SendRequest(int length, const uint8_t* data) override;

    // Route outcome without a connection dialog: 0 pending, 1 open, -1
    // failed (the status text says why).
    int RouteState() const { return m_routeState; }
    // A connect dialog that ran the route's steps itself (the direct
    // connect, the proxy handshakes) says the route is complete, as the
    // link's own connect does: a close is then a lost link to take up again.
    void SetRouteEstablished() { m_routeState = 1; }
    // The link goes through a proxy or the SSL helper (replies are then
    // resynchronised on the sync word).
    bool Resynchronises() const;
    // The frame buffer as last sent (password messages leave zeros).
    const uint8_t* FrameBuffer() const { return m_frame; }

    // The socket's notifications.
    void HandleConnect(int errorCode);
    void HandleReceive();
    void HandleClose(int errorCode);

private:
    friend class CWtSocket;
    bool ReceiveExact(uint8_t* buffer, int length);
    int AwaitModuleReply();
    bool ReceiveHttpAnswer(std::string& answer);
    bool SendRaw(const void* data, int length);
    void SetStatus(const char* text);
    void Fail(const char* text);
    bool NextHop(std::string& host, uint16_t& port, bool forSsl) const;
    int SocksHandshake(WtProxyKind kind, const std::string& host, uint16_t port);
    int HttpProxyHandshake(const std::string& host, uint16_t port);
    void DeliverFrames();
    void DeliverEmpty();
    void Deliver(const uint8_t* frame, int length);
    void RememberSent(uint16_t tag, uint16_t subTag, bool enciphered);
    bool ReplyNeedsCipher(uint16_t tag, uint16_t subTag);

    uint16_t m_targetPort = 7708;
    char m_targetAddress[200] = {};
    uint16_t m_sslPort = 0;
    char m_sslHost[200] = {};
    char m_statusText[200] = {};
    CWtSocket m_socket;
    uint8_t m_connected = 0;
    int m_routeState = 0;
    uint8_t m_frame[kWtFrameBufferSize] = {};
    CWtReplyAssembler m_assembler;
    bool m_waitScheduled = false;
    int64_t m_waitStartMs = -1;
    // Requests sent and whether they went enciphered, oldest first.
    struct Sent {
        uint16_t tag;
        uint16_t subTag;
        bool enciphered;
    };
    Sent m_sent[16] = {};
    int m_sentCount = 0;
    // Cleared when the object goes away, so queued retries do nothing.
    std::shared_ptr<bool> m_alive;
};

// Makes the connection current: the link state's connection, the request
// sender, the connection probe, and a fresh in-flight list. Null clears it.
void SetCurrentWtConnection(CWtConnection* connection);

// The relay probe (a blocking exchange with its own socket).
struct WtProbeResult {
    int32_t first = 0;
    int32_t second = 0;
    int32_t elapsedMs = 0;
};
int ProbeRelay(const char* address, uint16_t port, WtProbeResult* result);
// One reply of the probe into buffer (kWtReplyBufferSize bytes): its
// payload at the start; the payload length, or 0.
int ReceiveRelayProbeReply(int socket, uint8_t* buffer);
