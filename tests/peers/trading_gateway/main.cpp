// The test trading gateway as a program: listens on 127.0.0.1, prints its
// port, then the demo account and the password it accepts (made afresh for
// each run), and stops when standard input closes or after --seconds.
//   trading_gateway [--port N] [--seconds S] [--fill-after S]
// It keeps the day's book: each accepted order prints a line
// "order CONTRACT buy|sell CODE PRICE QUANTITY", each fill "fill CONTRACT".
// Orders fill on the line "fill CONTRACT" of standard input, or by
// themselves --fill-after seconds after they were accepted.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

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

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    int seconds = 600;
    int fillAfterMs = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--fill-after") == 0)
            fillAfterMs = std::clamp(int(std::atof(argv[i + 1]) * 1000), 0, 86400000);
    }
    gw::TradingGateway gateway;
    gw::Account a;
    a.id = "10001";
    a.password = MakePassword();
    if (a.password.empty()) {
        std::fprintf(stderr, "no random source\n");
        return 1;
    }
    a.money = 100000;
    // A few holdings to sell from the sell form: the name, the cost, and
    // for 000001 less available than held (bought today).
    const struct {
        const char* code;
        const char* name;
        int64_t quantity;
        double cost;
        int64_t available;
    } holdings[] = {{"600000", "浦发银行", 1000, 9.5, 1000}, {"000001", "平安银行", 800, 11.2, 500},
                    {"510050", "50ETF", 3000, 2.1, 3000}};
    for (const auto& h : holdings) {
        gw::Holding row;
        row.code = h.code;
        row.name = h.name;
        row.quantity = h.quantity;
        row.cost = h.cost;
        row.available = h.available;
        a.holdings.push_back(row);
    }
    gateway.AddAccount(a);
    gateway.SetLoginScript(gw::LoginScript {});
    gateway.SetRunningContracts(true);
    gateway.ServeOrderBook(fillAfterMs);
    if (port < 0 || port > 65535 || !gateway.Start(uint16_t(port))) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("%u\n", unsigned(gateway.Port()));
    std::printf("account %s password %s\n", a.id.c_str(), a.password.c_str());
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string line;
    size_t printed = 0;
    std::set<std::string> fills;
    bool open = true;
    while (open && std::chrono::steady_clock::now() < end) {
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
                std::istringstream words(line);
                words >> verb >> contract;
                line.clear();
                if (verb == "fill" && !gateway.Fill(contract))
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
        std::fflush(stdout);
    }
    gateway.Stop();
    return 0;
}
