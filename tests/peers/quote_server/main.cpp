// quote_server [--port N] [--limit SECONDS] [--load A] [--capacity B] [--market 1] [--ext-port N]
//              [--sz N] [--sh N] [--info-port N] [--live 1 [--session 1]]
// quote_server --write-day-files FOLDER [--days N] [--sz N] [--sh N] [--live 1 [--session 1]]
//
// --sz and --sh set the generated market's size (2,000 each by default;
// at most 6,000); its category pages are ranked by the asked column.
// With --market 1 it answers from a generated market (both exchanges and an
// extended market, quotes that move with the clock); without it, unknown
// requests are echoed, as the framing tests want. --ext-port also starts the
// extended-market link's server on that port (0 picks one; printed as
// "ext-port N"). --info-port starts the information host with the
// market's news titles (printed as "info-port N").
// --live 1 runs the market on the clock of its time zone
// (UTC+8): it trades on weekdays 09:30-11:30 and 13:00-15:00 and shows the
// last trading day, closed, outside them (MarketHandlers::live); with
// --session 1 as well its clock starts at 09:29:30 of the last weekday and
// runs on from there, a trading session at any hour.
//
// --write-day-files writes the generated market's day files below the
// program folder FOLDER (the newest N days of each security's served day
// history, 1500 by default), prints "day-files N" and ends.
//
// Listens on 127.0.0.1 (port 0 picks one), prints "port N", then reads
// script lines on standard input and answers each with one line. Every
// request received is printed as "req <hex>". Ends at the end of its input,
// on the line "quit", or when the time limit has passed. Lines that start
// with "login " script the market's login and its failures (see
// MarketHandlers::LoginCommand); give them between logins. Lines that start
// with "list " set the portfolio plug-in's security list (4053) and its
// faults (MarketHandlers::SecurityListCommand). Lines that start with
// "service " set the heartbeat, the server messages' alerts, served files
// and the extended login's refusal (MarketHandlers::ServiceCommand); "ext "
// sends the rest of the line to the extended-market server's script (e.g.
// "ext close").
#include "tests/peers/quote_server/DayFiles.h"
#include "tests/peers/quote_server/ExtMarketServer.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::mutex g_out;
// Every security's finite K-line history, in days.
constexpr int kHistoryDays = 1500;

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_out);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    int limit = 120;
    bool withMarket = false;
    int extPort = -1;
    int infoPort = -1;
    bool live = false;
    bool session = false;
    marketgen::Options marketOptions;
    std::string dayFilesFolder;
    int dayFileDays = kHistoryDays;
    quotesrv::QuoteServer server;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--port")
            port = value;
        else if (key == "--limit")
            limit = value;
        else if (key == "--load")
            server.load = value;
        else if (key == "--capacity")
            server.capacity = value;
        else if (key == "--market")
            withMarket = value != 0;
        else if (key == "--ext-port")
            extPort = value;
        else if (key == "--info-port")
            infoPort = value;
        else if (key == "--live")
            live = value != 0;
        else if (key == "--session")
            session = value != 0;
        else if (key == "--sz" && value > 0 && value <= 6000)
            marketOptions.szCount = value;
        else if (key == "--sh" && value > 0 && value <= 6000)
            marketOptions.shCount = value;
        else if (key == "--write-day-files")
            dayFilesFolder = argv[i + 1];
        else if (key == "--days" && value > 0 && value <= kHistoryDays)
            dayFileDays = value;
    }
    if (!dayFilesFolder.empty()) {
        // On the clock the served market keeps, so that the files end where
        // its history does.
        quotesrv::MarketHandlers market(marketOptions);
        market.live = live;
        if (live)
            market.FollowClock(std::time(nullptr) + (session ? quotesrv::MarketHandlers::SessionShift(std::time(nullptr)) : 0));
        for (int exchange = 0; exchange < 2; ++exchange)
            for (const StockRecord& r : market.table(exchange))
                market.klineHistory[std::string(r.code, strnlen(r.code, 6))] = kHistoryDays;
        const int written = quotesrv::WriteDayFiles(market, dayFilesFolder, dayFileDays);
        if (written < 0) {
            std::fprintf(stderr, "cannot write the day files below %s\n", dayFilesFolder.c_str());
            return 1;
        }
        Say("day-files " + std::to_string(written));
        return 0;
    }
    if (port < 0 || port > 65535 || limit <= 0) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }
    server.log = Say;
    const std::time_t shift = session ? quotesrv::MarketHandlers::SessionShift(std::time(nullptr)) : 0;
    std::unique_ptr<quotesrv::MarketHandlers> market;
    std::unique_ptr<quotesrv::ExtMarketServer> ext;
    // Both servers answer from the one market, each on its own threads.
    std::mutex marketLock;
    if (withMarket || extPort >= 0) {
        market = std::make_unique<quotesrv::MarketHandlers>(marketOptions);
        market->rankedPages = true;
        market->tickDay = true; // the trade lists page back through the day
        // The ranking windows read prices and values, not the unit tests'
        // integer markers.
        market->rankingFloats = true;
        market->live = live;
        if (live)
            market->FollowClock(std::time(nullptr) + shift);
        // Every security has a finite K-line history that charts page back to.
        for (int exchange = 0; exchange < 2; ++exchange)
            for (const StockRecord& r : market->table(exchange))
                market->klineHistory[std::string(r.code, strnlen(r.code, 6))] = kHistoryDays;
        // The navigation tables the terminal's data update fetches.
        market->files["solv.zip"] = market->NavigationPackage();
        // The house notices, as a new user meets them.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        quotesrv::UseHouseNotices(*market, (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
        server.market = [&market, &marketLock, shift](const std::string& request, std::string* reply) {
            std::lock_guard<std::mutex> hold(marketLock);
            if (market->live)
                market->FollowClock(std::time(nullptr) + shift);
            return market->Answer(request, reply);
        };
    }
    if (!server.Start(uint16_t(port))) {
        std::fprintf(stderr, "cannot listen on port %d\n", port);
        return 1;
    }
    Say("port " + std::to_string(server.port()));
    if (extPort >= 0 && extPort <= 65535) {
        ext = std::make_unique<quotesrv::ExtMarketServer>(*market, marketLock);
        if (!ext->Start(uint16_t(extPort))) {
            std::fprintf(stderr, "cannot listen on port %d\n", extPort);
            return 1;
        }
        Say("ext-port " + std::to_string(ext->port()));
    }
    std::unique_ptr<quotesrv::InfoHostServer> info;
    if (market && infoPort >= 0 && infoPort <= 65535) {
        info = std::make_unique<quotesrv::InfoHostServer>([&market, &marketLock](int mk, const std::string& code) {
            std::lock_guard<std::mutex> hold(marketLock);
            return market->MineTitles(mk, code);
        });
        if (!info->Start(uint16_t(infoPort))) {
            std::fprintf(stderr, "cannot listen on port %d\n", infoPort);
            return 1;
        }
        Say("info-port " + std::to_string(info->port()));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    std::string pending;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{0, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count() < 200 ? left.count() : 200));
        if (r <= 0)
            continue;
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0)
            break;
        pending.append(buf, size_t(n));
        size_t nl;
        bool quit = false;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "quit") {
                quit = true;
                break;
            }
            const bool forMarket = market && (line.rfind("login ", 0) == 0 || line.rfind("list ", 0) == 0 ||
                                              line.rfind("service ", 0) == 0);
            if (forMarket) {
                std::lock_guard<std::mutex> hold(marketLock);
                if (line.rfind("login ", 0) == 0)
                    Say(market->LoginCommand(line));
                else if (line.rfind("list ", 0) == 0)
                    Say(market->SecurityListCommand(line));
                else
                    Say(market->ServiceCommand(line));
            } else if (ext && line.rfind("ext ", 0) == 0) {
                Say(ext->server().Command(line.substr(4)));
            } else if (!line.empty()) {
                Say(server.Command(line));
            }
        }
        if (quit)
            break;
    }
    if (info)
        info->Stop();
    server.Stop();
    return 0;
}
