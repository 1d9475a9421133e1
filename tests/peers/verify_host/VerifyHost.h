#pragma once
// A user-verification host for tests and development, on 127.0.0.1: the
// key exchange and session cipher, registered users, trading accounts with
// the users bound to them, registration, password change and deletion, and
// faults on demand. Its frames are written here from the byte layouts,
// independently of the terminal's own code.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vh {

// Faults applied to the requests that follow (each until cleared).
enum Fault : uint32_t {
    kShortReply = 1u << 0,       // half of each reply, then silence
    kSilence = 1u << 1,          // no reply at all (the connection stays open)
    kCloseOnRequest = 1u << 2,   // the connection closed when a request arrives
    kUserCountNine = 1u << 3,    // the account check names nine users
    kEmptyAccountText = 1u << 4, // the account check returns no account text
    kBadSessionKey = 1u << 5,    // the session-key block does not decipher
    kRefuseEnciphered = 1u << 6, // an old host: enciphered password requests closed
    kBadSync = 1u << 7,          // replies without the sync word
};

struct User {
    std::string name;
    std::string password;
    std::string identity = "ID0001";
    int level = 3;
    int userClass = 1;
};

struct TradingAccount {
    std::string branch;       // branch number
    int kind = 8;             // account kind code
    std::string account;
    std::string password;
    std::string accountText;  // returned by the check (empty: none)
    std::string boundName;    // returned by the registration check
    std::vector<std::string> users; // users bound to the account
    std::string registeredUser;     // set by a registration
};

// One request as it arrived.
struct SeenRequest {
    uint16_t code = 0;
    bool enciphered = false;
    std::vector<uint8_t> wire;  // header and body as sent
    std::vector<uint8_t> plain; // the body after deciphering
};

class VerifyHost {
public:
    VerifyHost();
    ~VerifyHost();
    VerifyHost(const VerifyHost&) = delete;
    VerifyHost& operator=(const VerifyHost&) = delete;

    // Listens on 127.0.0.1 (port 0 picks one). False when it cannot.
    bool Start(uint16_t port = 0);
    uint16_t Port() const { return m_port; }
    // Stops accepting, ends every connection and joins the threads.
    void Stop();

    void AddUser(const User& user);
    void AddAccount(const TradingAccount& account);
    // Copies of the current tables.
    bool FindUser(const std::string& name, User* out) const;
    bool FindAccount(const std::string& account, TradingAccount* out) const;

    void SetFaults(uint32_t faults) { m_faults = faults; }
    // Sign-up mode 0 makes the user name from this prefix and the account.
    std::string autoNamePrefix = "U";

    std::vector<SeenRequest> Requests() const;
    void ClearRequests();
    int Connections() const { return m_connections; }
    // Bits of the last public key a client sent.
    int ClientKeyBits() const { return m_clientKeyBits; }

private:
    struct Session;
    void AcceptLoop();
    void Serve(int socket);
    bool Handle(Session& s, const std::vector<uint8_t>& wire, std::vector<uint8_t> body, bool enciphered);
    bool SendReply(Session& s, std::vector<uint8_t> reply);
    bool SendFramed(Session& s, const std::vector<uint8_t>& body, bool encipher);

    mutable std::mutex m_mutex;
    std::vector<User> m_users;
    std::vector<TradingAccount> m_accounts;
    std::vector<SeenRequest> m_seen;
    std::atomic<uint32_t> m_faults{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_clientKeyBits{0};
    std::atomic<bool> m_stop{false};
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_acceptThread;
    std::vector<std::thread> m_sessions;
};

} // namespace vh
