// The verification agent reading arbitrary replies from a local host that
// sends the input and closes: fixed-size and framed replies, the key
// exchange, enciphered bodies. The first byte picks the request.
#include "shared/proxy/ProxyConnect.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/link/login/SecureAgent.h"

#include <sys/socket.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The local host: one listener and one thread for the whole process (a
// thread made per input costs more under the address sanitizer than the
// exchange itself). Each input is handed to the thread, which accepts the
// agent's connection, sends the bytes, closes its side and drains what the
// agent still sends until the agent closes.
class AgentExchangeHost {
public:
    SOCKET listener = INVALID_SOCKET;
    uint16_t port = 0;

    AgentExchangeHost()
    {
        listener = plat::net::ListenTcp("127.0.0.1", 0, 4, &port);
        if (listener != INVALID_SOCKET)
            worker_ = std::thread([this] { Serve(); });
    }
    ~AgentExchangeHost()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable())
            worker_.join();
        if (listener != INVALID_SOCKET)
            plat::net::CloseSocket(listener);
    }

    // The bytes stay the caller's until Finish has returned.
    void Start(const uint8_t* data, size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        data_ = data;
        size_ = size;
        pending_ = true;
        wake_.notify_all();
    }
    void Finish()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !pending_; });
    }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ || stop_; });
            if (stop_)
                return;
            const uint8_t* data = data_;
            const size_t size = size_;
            lock.unlock();
            ServeOne(data, size);
            lock.lock();
            pending_ = false;
            wake_.notify_all();
        }
    }
    void ServeOne(const uint8_t* data, size_t size) const
    {
        const SOCKET s = plat::net::Accept(listener, 1000);
        if (s == INVALID_SOCKET)
            return;
        plat::net::Send(s, data, int(size));
        ::shutdown(s, SHUT_WR);
        // Until the agent has read what it wants and closed.
        char sink[512];
        while (plat::net::WaitReadable(s, 1000) == 1 && plat::net::Recv(s, sink, sizeof(sink)) > 0) {
        }
        plat::net::CloseSocket(s);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool pending_ = false;
    bool stop_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    static AgentExchangeHost host;
    static ProxySettings direct{};
    static CSecureAgent* agent = [] {
        auto* a = new CSecureAgent;
        ProxyTimings t;
        t.failurePauseMs = 0;
        t.directConnectMs = 1000;
        a->SetProxyTimings(t);
        a->SetProxySettings(&direct);
        a->SetReceiveGiveUpMs(200);
        return a;
    }();
    if (host.listener == INVALID_SOCKET)
        return 0;
    agent->SetHosts("127.0.0.1", host.port, nullptr, 0);
    host.Start(data + 1, size - 1);

    int answer = -100;
    int r = 0;
    SecurePwdRecord pwd{};
    std::string name;
    agent->SetPasswordsInClear((data[0] & 8) != 0);
    switch (data[0] & 7) {
    case 0: r = agent->VerifyUser("user", "pass", &answer); break;
    case 1: r = agent->VerifyAccountForRegistration("0001", 8, "123", "456", &answer, &name); break;
    case 2: r = agent->VerifyTradingAccount("0001", 8, "123", "456", &answer); break;
    case 3: r = agent->LoginAccountUser("user", &pwd, &answer); break;
    case 4: r = agent->RegisterUser(1, "0001", "123", "user", "pass", 0, &answer); break;
    default: r = agent->ChangeOrDeleteUser(data[0] & 1, "user", "old", "new", &answer); break;
    }
    if (r == 0 && (answer != -100 || agent->IsConnected()))
        std::abort();
    if (agent->UserCount() < 0 || agent->UserCount() > kAgentMaxUsers)
        std::abort();
    if (name.size() > 19 || pwd.length < 0 || pwd.length > int(sizeof(pwd.text)))
        std::abort();
    agent->Close();
    host.Finish();
    return 0;
}
