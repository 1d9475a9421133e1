// broker_server [--port N] [--seed S] [--users N] [--limit SECONDS] [FAULT...]
//
// Serves the broker data exchange (6001, 6003, 6004) on 127.0.0.1 (port 0
// picks one) with users generated from the seed, prints "port N" and runs
// until the time limit (120 s by default) or the end of its input. Faults:
// negative, forever, oversize, split, huge, ragged, midrecord, stall, empty,
// marker (midrecord and empty hit the first user).
#include "tests/peers/broker_server/BrokerServer.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    brokersrv::Options options;
    int port = 0;
    int limit = 120;
    uint32_t faults = 0;
    static const std::pair<const char*, uint32_t> kNames[] = {
        {"negative", brokersrv::kNegativeCount}, {"forever", brokersrv::kMoreForever},
        {"oversize", brokersrv::kOversizeReply}, {"split", brokersrv::kSplitHeaders},
        {"huge", brokersrv::kHugeCount},         {"ragged", brokersrv::kRaggedBytes},
        {"midrecord", brokersrv::kCloseMidRecord}, {"stall", brokersrv::kStall},
        {"empty", brokersrv::kEmptyUser},        {"marker", brokersrv::kMarkerFault},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            options.seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--users" && i + 1 < argc)
            options.users = std::atoi(argv[++i]);
        else if (a == "--limit" && i + 1 < argc)
            limit = std::atoi(argv[++i]);
        else {
            bool known = false;
            for (const auto& [name, bit] : kNames)
                if (a == name) {
                    faults |= bit;
                    known = true;
                }
            if (!known) {
                std::fprintf(stderr, "unknown argument %s\n", a.c_str());
                return 2;
            }
        }
    }
    brokersrv::BrokerServer server(options);
    server.SetFaults(faults);
    if (!server.Users().empty())
        server.SetFaultUser(server.Users().front().id);
    if (!server.Start(uint16_t(port))) {
        std::fprintf(stderr, "cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("port %d\n", server.Port());
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    char buffer[256];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p = {0, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            if (::read(0, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    server.Stop();
    return 0;
}
