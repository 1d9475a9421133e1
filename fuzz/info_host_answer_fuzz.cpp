// The information host's answers as the information library reads them:
// the input is everything a local host sends on the library's connection
// (its answer to the greeting, then to a security's news) before it closes;
// the library connects, asks, hands out the titles and disconnects.
#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzSocket.h"
#include "outside/vistome/Vistome.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct InfoHostPlace {
    int listener = -1;
    std::string folder = fuzzscratch::MakeWinFolder("info_host");
    std::string cfg = folder + "connect.cfg";
    // One host thread for the process (a thread per input cost more than
    // the library's work): each input is handed to it and it serves one
    // connection with it.
    std::mutex mutex;
    std::condition_variable changed;
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t asked = 0, served = 0;
    InfoHostPlace()
    {
        uint16_t port = 0;
        listener = FuzzLoopbackListener(&port);
        fuzzscratch::WriteWinFile(cfg, "[INFOHOST]\r\nHostNum=1\r\nPrimaryHost=0\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                           std::to_string(port) + "\r\n");
        std::thread([this] { Serve(); }).detach();
    }
    void Serve()
    {
        for (uint64_t done = 0;; ++done) {
            const uint8_t* bytes;
            size_t n;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return asked > done; });
                bytes = data;
                n = size;
            }
            pollfd p{listener, POLLIN, 0};
            const int peer = ::poll(&p, 1, 2000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
            if (peer >= 0) {
                FuzzFeedSocket(peer, bytes, n);
                // Until the library has closed its end.
                char buf[256];
                pollfd q{peer, POLLIN, 0};
                while (::poll(&q, 1, 2000) == 1 && ::recv(peer, buf, sizeof buf, 0) > 0) {
                }
                ::close(peer);
            }
            std::lock_guard<std::mutex> lock(mutex);
            served = done + 1;
            changed.notify_all();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Never destroyed: its host thread waits on it to the process's end.
    static InfoHostPlace& place = *new InfoHostPlace;
    if (size > 65536 || place.listener < 0)
        return 0;
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(place.mutex);
        place.data = data;
        place.size = size;
        ticket = ++place.asked;
        place.changed.notify_all();
    }
    VistomeSession() = VistomeSessionRecord{};
    VistomeMines() = VistomeMineRecord{};
    INFO_Init(nullptr, 0, place.folder.c_str(), place.folder.c_str(), place.cfg.c_str(), "", 6419, 0);
    if (INFO_Connect()) {
        const int32_t none[2] = {0, 0};
        INFO_AskMineTitle(0, "000001", 1, none, nullptr);
        std::vector<ext_info_title> titles(static_cast<size_t>(kVistomeMaxTitles));
        const int n = INFO_GetMineTitle(INFO_GetMineNum(), titles.data());
        for (int i = 0; i < n; ++i)
            if (titles[static_cast<size_t>(i)].title[sizeof titles[0].title - 1] != 0)
                __builtin_trap(); // every title ends inside its field
    }
    INFO_DisConnect();
    std::unique_lock<std::mutex> lock(place.mutex);
    place.changed.wait(lock, [&] { return place.served >= ticket; });
    return 0;
}
