// verify_host [--port N] [--limit SECONDS]
//
// Serves the user-verification exchange on 127.0.0.1 (port 0 picks one) with
// a few demonstration users and trading accounts, prints "port N", then
// reads script lines on standard input, answering each with one line:
//   user NAME PASSWORD [LEVEL [CLASS]]        adds a user
//   account BRANCH KIND ACCOUNT PASSWORD [USER...]  adds a trading account
//   fault NAME...    sets the faults (short, silence, close, nine, notext,
//                    badkey, oldhost, badsync; "fault" alone clears them)
//   requests         prints the codes of the requests seen so far
// It ends at the end of its input, on the line "quit", or when the time
// limit (120 s by default) has passed.
#include "tests/peers/verify_host/VerifyHost.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Run(vh::VerifyHost& host, const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "user") {
        vh::User u;
        in >> u.name >> u.password;
        if (u.name.empty())
            return "error: user NAME PASSWORD";
        in >> u.level >> u.userClass;
        host.AddUser(u);
        return "ok";
    }
    if (verb == "account") {
        vh::TradingAccount a;
        in >> a.branch >> a.kind >> a.account >> a.password;
        if (a.account.empty())
            return "error: account BRANCH KIND ACCOUNT PASSWORD [USER...]";
        a.accountText = a.account;
        for (std::string u; in >> u;)
            a.users.push_back(u);
        host.AddAccount(a);
        return "ok";
    }
    if (verb == "fault") {
        static const std::pair<const char*, uint32_t> kNames[] = {
            {"short", vh::kShortReply},          {"silence", vh::kSilence},         {"close", vh::kCloseOnRequest},
            {"nine", vh::kUserCountNine},        {"notext", vh::kEmptyAccountText}, {"badkey", vh::kBadSessionKey},
            {"oldhost", vh::kRefuseEnciphered}, {"badsync", vh::kBadSync},
        };
        uint32_t faults = 0;
        for (std::string name; in >> name;) {
            bool known = false;
            for (const auto& [n, bit] : kNames) {
                if (name == n) {
                    faults |= bit;
                    known = true;
                }
            }
            if (!known)
                return "error: unknown fault " + name;
        }
        host.SetFaults(faults);
        return "ok";
    }
    if (verb == "requests") {
        std::string out = "requests";
        for (const vh::SeenRequest& r : host.Requests())
            out += " " + std::to_string(r.code) + (r.enciphered ? "e" : "");
        return out;
    }
    return "error: unknown command";
}

} // namespace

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
        if (!line.empty()) {
            std::printf("%s\n", Run(host, line).c_str());
            std::fflush(stdout);
        }
        line.clear();
    }
    host.Stop();
    return 0;
}
