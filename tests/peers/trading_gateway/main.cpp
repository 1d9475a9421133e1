// The test trading gateway as a program: listens on 127.0.0.1, prints its
// port, then the demo accounts and the password they accept (made afresh
// for each run), and stops when standard input closes or after --seconds.
//   trading_gateway [--port N] [--seconds S] [--fill-after S] [--password-stdin 1] [--live 1 [--session 1]]
// With --password-stdin 1 the first line of standard input is the password
// (six digits) and it is not printed.
// Its market is the quote server's generated one (the same securities,
// names and prices; with --live 1 the prices of its live clock, as the
// quote server's --live 1 (and --session 1) moves them). The stock account
// 10001 holds a few of them; 10002 logs in as a futures account with a
// position to close.
// It keeps the day's book: each accepted order prints a line
// "order CONTRACT buy|sell CODE PRICE QUANTITY", each whole fill
// "fill CONTRACT", each cancel "cancel CONTRACT". Orders fill on the line
// "fill CONTRACT [QUANTITY]" of standard input (a part when the quantity
// is less than the rest), or wholly by themselves --fill-after seconds
// after they were accepted.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/peers/trading_gateway/LocalMarket.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/trading_gateway/TradingGateway.h"

namespace {

// Six digits none of whose first three are equal or a run up or down, so
// the login takes it for a strong password.
std::string MakePassword()
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    for (;;) {
        std::string p;
        while (p.size() < 6) {
            unsigned char b = 0;
            if (!random.read(reinterpret_cast<char*>(&b), 1))
                return {};
            if (b < 250)
                p += char('0' + b % 10);
        }
        const int d1 = p[1] - p[0], d2 = p[2] - p[1];
        const bool weak = (d1 == 0 && d2 == 0) || (d1 == 1 && d2 == 1) || (d1 == -1 && d2 == -1);
        if (!weak)
            return p;
    }
}

// The first line of standard input, if it is six digits (waits up to ten
// seconds for it); empty otherwise.
std::string ReadPasswordLine()
{
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p {0, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char c;
        if (read(0, &c, 1) != 1 || c == '\n')
            break;
        if (line.size() < 16)
            line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const bool digits = line.size() == 6 && line.find_first_not_of("0123456789") == std::string::npos;
    return digits ? line : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    int seconds = 600;
    int fillAfterMs = -1;
    bool passwordFromInput = false;
    bool live = false;
    bool session = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--password-stdin") == 0)
            passwordFromInput = std::atoi(argv[i + 1]) != 0;
        else if (std::strcmp(argv[i], "--live") == 0)
            live = std::atoi(argv[i + 1]) != 0;
        else if (std::strcmp(argv[i], "--session") == 0)
            session = std::atoi(argv[i + 1]) != 0;
        else if (std::strcmp(argv[i], "--fill-after") == 0)
            fillAfterMs = std::clamp(int(std::atof(argv[i + 1]) * 1000), 0, 86400000);
    }
    gw::TradingGateway gateway;
    const std::string password = passwordFromInput ? ReadPasswordLine() : MakePassword();
    if (password.empty()) {
        std::fprintf(stderr, passwordFromInput ? "no password of six digits on the first input line\n"
                                               : "no random source\n");
        return 1;
    }
    const std::time_t shift = session ? quotesrv::MarketHandlers::SessionShift(std::time(nullptr)) : 0;
    gw::Account a, futures;
    gw::SetUpDemo(gateway, password, fillAfterMs, &a, &futures, live ? std::time(nullptr) + shift : 0);
    if (port < 0 || port > 65535 || !gateway.Start(uint16_t(port))) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("%u\n", unsigned(gateway.Port()));
    if (passwordFromInput) {
        std::printf("account %s\n", a.id.c_str());
        std::printf("futures account %s\n", futures.id.c_str());
    } else {
        std::printf("account %s password %s\n", a.id.c_str(), a.password.c_str());
        std::printf("futures account %s password %s\n", futures.id.c_str(), futures.password.c_str());
    }
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string line;
    size_t printed = 0;
    std::set<std::string> fills, cancels;
    bool open = true;
    auto nextQuotes = std::chrono::steady_clock::now();
    while (open && std::chrono::steady_clock::now() < end) {
        if (live && std::chrono::steady_clock::now() >= nextQuotes) {
            gw::FollowQuoteServerMarket(gateway, std::time(nullptr) + shift);
            nextQuotes = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        }
        pollfd p {0, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buf[256];
            const ssize_t n = read(0, buf, sizeof(buf));
            if (n <= 0)
                open = false;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\n') {
                    if (line.size() < 200)
                        line += buf[i];
                    continue;
                }
                std::string verb, contract;
                long long quantity = 0;
                std::istringstream words(line);
                words >> verb >> contract;
                if (!(words >> quantity) || quantity < 0)
                    quantity = 0;
                line.clear();
                if (verb == "fill" && !gateway.Fill(contract, quantity))
                    std::printf("error: no open order %s\n", contract.c_str());
                else if (!verb.empty() && verb != "fill")
                    std::printf("error: unknown command %s\n", verb.c_str());
            }
        }
        gateway.FillDue();
        const std::vector<gw::BookOrder> book = gateway.Book();
        for (; printed < book.size(); ++printed) {
            const gw::BookOrder& o = book[printed];
            std::printf("order %s %s %s %.3f %lld\n", o.contract.c_str(), o.side == 1 ? "sell" : "buy", o.code.c_str(),
                        o.price, static_cast<long long>(o.quantity));
        }
        for (const gw::BookOrder& o : book)
            if (o.filled && fills.insert(o.contract).second)
                std::printf("fill %s\n", o.contract.c_str());
            else if (o.cancelled && cancels.insert(o.contract).second)
                std::printf("cancel %s\n", o.contract.c_str());
        std::fflush(stdout);
    }
    gateway.Stop();
    return 0;
}
