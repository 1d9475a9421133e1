#pragma once
// The data source of broker mode: the customers of the host's login, fetched
// from the broker server (6001), each user's current holdings (6003) and
// journal (6004) downloaded on a thread of its own (a link worker) and kept
// below the data root as "Broker\<id>\<id>.now" and ".his"; the holdings
// statistics and day states over them. Without the server it works from
// the last download.
//
// The user list exchange runs on the GUI thread; the download thread writes
// the files and the derived data under the module lock, which every reader
// here takes too.

#include "account_plugin/data/HoldingsFigures.h"
#include "account_plugin/data/UserRecord.h"

#include "platform/net/Socket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CUserDataIO : public FigureStore {
public:
    // dataRoot in Windows form with its trailing '\'.
    CUserDataIO(std::string dataRoot, FigureMarket& market);
    // Shuts the socket down (which ends every wait of the download thread)
    // and waits until the download has ended.
    ~CUserDataIO() override;
    CUserDataIO(const CUserDataIO&) = delete;
    CUserDataIO& operator=(const CUserDataIO&) = delete;

    void SetLoginName(const std::string& name) { m_loginName = name; }
    void SetTradingCalendar(const std::vector<int32_t>& dates);

    // Dotted address only; within connectLimitMs. Always 1; the socket is
    // invalid afterwards when the connection failed.
    int Connect(const char* host, int port);
    bool Connected() const { return m_socket.load() != INVALID_SOCKET; }
    // A socket the caller connected (tests and fuzzing); the link owns it.
    void UseSocket(SOCKET s);
    // Online: the user list, then the download thread. Offline: the users
    // and files of the last download. 1.
    int Start();
    // True once the download has ended (or none was started).
    bool WaitDownload(int timeoutMs);

    int UserCount() const { return m_userCount; }
    const std::vector<UserRecord>& Users() const { return m_users; }
    // The all-zero record for an id not in the list.
    const UserRecord& FindUser(uint32_t user) const;
    int ReadHoldings(uint32_t user, HoldingRecord* buffer);
    int ReadJournal(uint32_t user, JournalRecord* buffer) override;

    void ComputeStatistics();
    void PrepareDayStates();
    void ComputeDayStates(uint32_t user, int wanted);
    void ComputeCostSeries(uint32_t user, int16_t market, const char* code, float* prices, int dayCount);

    // The files of a user.
    std::string HoldingsPath(uint32_t user) const;
    std::string JournalPath(uint32_t user) const;
    std::string UsersPath() const { return m_root + "Broker\\Users.icq"; }

    // FigureStore.
    std::vector<uint32_t> FigureUsers() const override;
    std::vector<HoldingRecord> HoldingRows(uint32_t user) override;
    std::map<uint32_t, JournalCache>& JournalCaches() override { return m_journalCache; }
    std::vector<SecurityEntry>& SecurityListOf(uint32_t user) override { return m_securityLists[user]; }
    void BuildSecurityList(uint32_t user) override;
    const std::vector<int32_t>& TradingDates() const override { return m_tradingDates; }
    HoldingsStatistics& Statistics() override { return m_statistics; }
    std::map<uint32_t, std::vector<SecurityEntry>>& SecurityListMap() { return m_securityLists; }

    // Steps of Start, for tests.
    void LoadUsers();
    void SaveUsers();
    // False when the list ended out of step with the server (a reply not
    // read whole, or replies left unread).
    bool FetchUserList();
    void DownloadAll();

    // True when the reply buffer holds no server bytes any more.
    bool ReplyBufferClear() const;

    int connectLimitMs = 8000;
    int replyWaitSeconds = 6;

private:
    void WriteHoldings(uint32_t user);
    void WriteJournal(uint32_t user);
    bool Stopping() const;
    // One user's 6003 or 6004 exchange: false when the thread must end.
    bool DownloadRows(uint16_t function, uint32_t user, size_t recordSize, std::vector<uint8_t>* rows, bool* got);
    void CloseLinkSocket();

    std::string m_root;
    FigureMarket& m_market;
    std::string m_loginName;
    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
    std::mutex m_socketLock;
    std::atomic<int> m_stop{0};
    int16_t m_userCount = 0;
    std::vector<UserRecord> m_users;
    HoldingsStatistics m_statistics;
    std::map<uint32_t, JournalCache> m_journalCache;
    std::map<uint32_t, std::vector<SecurityEntry>> m_securityLists;
    std::vector<int32_t> m_tradingDates;
    std::mutex m_doneLock;
    std::condition_variable m_doneSignal;
    bool m_done = true;
    std::vector<uint8_t> m_requestBuffer;
    std::vector<uint8_t> m_replyBuffer;
    uint32_t m_holdingsCount = 0;
    uint32_t m_journalCount = 0;
    std::vector<HoldingRecord> m_holdingsDownload;
    std::vector<JournalRecord> m_journalDownload;
    UserRecord m_noUser;
};
