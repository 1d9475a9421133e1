// The local SSL helper of the trading client. Listens on 127.0.0.1 (port
// 7788 unless --port says otherwise; 0 picks one and prints it), reads one
// zero-terminated "CONNECT host:port HTTP/1.0" request per connection, opens
// TLS to that host (the certificate checked against the system's roots or
// --cafile, and the host name matched), answers "Connection established"
// and relays bytes both ways.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/net/Socket.h"

namespace {

SSL_CTX* g_ctx = nullptr;

bool ReadRequest(int s, std::string& out)
{
    while (out.size() < 1024) {
        if (plat::net::WaitReadable(s, 8000) != 1)
            return false;
        char c;
        if (plat::net::Recv(s, &c, 1, true) != 1)
            return false;
        out.push_back(c);
        if (out.size() >= 4 && out.compare(out.size() - 4, 4, "\r\n\r\n") == 0) {
            // The terminating zero byte, when the client sends one.
            if (plat::net::WaitReadable(s, 200) == 1) {
                char z;
                if (::recv(s, &z, 1, MSG_PEEK) == 1 && z == 0)
                    plat::net::Recv(s, &z, 1, true);
            }
            return true;
        }
    }
    return false;
}

// The whole record to a non-blocking TLS link, waiting for room as needed.
bool WriteAll(SSL* ssl, int server, const char* data, int length)
{
    for (;;) {
        const int n = SSL_write(ssl, data, length);
        if (n == length)
            return true;
        const int e = SSL_get_error(ssl, n);
        if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ)
            return false;
        pollfd p = {server, short(e == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        if (::poll(&p, 1, 60000) <= 0)
            return false;
    }
}

void Serve(int client)
{
    std::string req;
    std::string host;
    int port = 0;
    if (!ReadRequest(client, req) || req.compare(0, 8, "CONNECT ") != 0)
        return;
    const size_t end = req.find(' ', 8);
    const std::string target = req.substr(8, end == std::string::npos ? std::string::npos : end - 8);
    const size_t colon = target.rfind(':');
    if (colon == std::string::npos)
        return;
    host = target.substr(0, colon);
    port = std::atoi(target.c_str() + colon + 1);
    const char* refused = "HTTP/1.0 502 Bad Gateway\r\n\r\n";
    if (port <= 0 || port > 65535) {
        plat::net::Send(client, refused, int(std::strlen(refused)));
        return;
    }
    const int server = plat::net::ConnectTcp(host.c_str(), uint16_t(port), 8000);
    if (server < 0) {
        plat::net::Send(client, refused, int(std::strlen(refused)));
        return;
    }
    // A front that never finishes the handshake must not hold the thread.
    timeval limit = {8, 0};
    ::setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(server, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    SSL* ssl = SSL_new(g_ctx);
    SSL_set_fd(ssl, server);
    SSL_set_tlsext_host_name(ssl, host.c_str());
    SSL_set1_host(ssl, host.c_str());
    if (SSL_connect(ssl) != 1) {
        plat::net::Send(client, refused, int(std::strlen(refused)));
        SSL_free(ssl);
        plat::net::CloseSocket(server);
        return;
    }
    // Records without data (session tickets) make the link readable too:
    // a blocking read would then wait for data while the client's bytes
    // stay unsent.
    ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
    const char* ok = "HTTP/1.0 200 Connection established\r\n\r\n";
    plat::net::Send(client, ok, int(std::strlen(ok)));
    char buf[16384];
    for (;;) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (SSL_pending(ssl) == 0 && ::poll(p, 2, 60000) <= 0)
            break;
        if (SSL_pending(ssl) > 0 || (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const int n = SSL_read(ssl, buf, sizeof(buf));
            if (n <= 0) {
                if (SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ)
                    continue;
                break;
            }
            if (plat::net::Send(client, buf, n) != n)
                break;
        }
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const int n = plat::net::Recv(client, buf, sizeof(buf), true);
            if (n <= 0)
                break;
            if (!WriteAll(ssl, server, buf, n))
                break;
        }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    plat::net::CloseSocket(server);
}

} // namespace

int main(int argc, char** argv)
{
    int port = 7788;
    const char* caFile = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--cafile") == 0)
            caFile = argv[i + 1];
    }
    g_ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(g_ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(g_ctx, SSL_VERIFY_PEER, nullptr);
    if (caFile ? SSL_CTX_load_verify_locations(g_ctx, caFile, nullptr) != 1
               : SSL_CTX_set_default_verify_paths(g_ctx) != 1) {
        std::fprintf(stderr, "cannot load the trusted certificates\n");
        return 1;
    }
    uint16_t bound = 0;
    if (port < 0 || port > 65535)
        return 1;
    const int listener = plat::net::ListenTcp("127.0.0.1", uint16_t(port), 16, &bound);
    if (listener < 0) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("%u\n", unsigned(bound));
    std::fflush(stdout);
    for (;;) {
        const int c = plat::net::Accept(listener, 1000);
        if (c < 0)
            continue;
        std::thread([c] {
            Serve(c);
            plat::net::CloseSocket(c);
        }).detach();
    }
}
