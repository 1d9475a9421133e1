// The test trading gateway as a program: listens on 127.0.0.1, prints its
// port, and stops when standard input closes or after --seconds.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/peers/trading_gateway/TradingGateway.h"

int main(int argc, char** argv)
{
    int port = 0;
    int seconds = 600;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
    }
    gw::TradingGateway gateway;
    gw::Account a;
    a.id = "10001";
    a.money = 100000;
    a.holdings.push_back({"600000", "浦发银行", 1000, 9.5});
    gateway.AddAccount(a);
    if (port < 0 || port > 65535 || !gateway.Start(uint16_t(port))) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("%u\n", unsigned(gateway.Port()));
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p {0, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char c;
            if (read(0, &c, 1) <= 0)
                break;
        }
    }
    gateway.Stop();
    return 0;
}
