// verify_host [--port N] [--limit SECONDS]
//
// Serves the user-verification exchange on 127.0.0.1 (port 0 picks one) with
// a few demonstration users and trading accounts, prints "port N", and ends
// at the end of its standard input, on the line "quit", or when the time
// limit (120 s by default) has passed.
#include "tests/peers/verify_host/VerifyHost.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    int port = 0;
    int limit = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--port"))
            port = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--limit"))
            limit = std::atoi(argv[i + 1]);
    }
    if (port < 0 || port > 65535 || limit <= 0) {
        std::fprintf(stderr, "usage: verify_host [--port N] [--limit SECONDS]\n");
        return 2;
    }
    vh::VerifyHost host;
    host.AddUser({"demo", "demo123", "ID0001", 3, 1});
    host.AddUser({"level9", "nine9", "ID0009", 9, 2});
    vh::TradingAccount a;
    a.branch = "0001";
    a.kind = 8;
    a.account = "10001234";
    a.password = "246810";
    a.accountText = "10001234";
    a.users = {"demo"};
    host.AddAccount(a);
    if (!host.Start(uint16_t(port))) {
        std::fprintf(stderr, "cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("port %u\n", unsigned(host.Port()));
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&in, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        char c;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n <= 0)
            break;
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        if (line == "quit")
            break;
        line.clear();
    }
    host.Stop();
    return 0;
}
