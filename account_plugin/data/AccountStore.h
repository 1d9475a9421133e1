#pragma once
// The data source of account mode: the host's own customer (and users the
// account dialogs add), their local accounts below the data root, the
// holdings and journal rows read from each user's current files, the
// users' security lists and the trading calendar. Users live in memory
// only. All on the GUI thread.

#include "account_plugin/data/AccountRecords.h"
#include "account_plugin/data/HoldingsFigures.h"
#include "account_plugin/data/UserRecord.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The four paths of a user: the data root, the account folder, the journal
// and the holdings file.
struct UserPathSet {
    std::string base;
    std::string folder;   // "%s%s\"
    std::string journal;  // "%s%s\current.his"
    std::string holdings; // "%s%s\current.now"
};

class CAccountStore {
public:
    // The local time the folder-name suffix is made from (tests set one).
    using Clock = std::function<std::tm()>;

    // dataRoot in Windows form with its trailing '\'.
    explicit CAccountStore(std::string dataRoot, Clock clock = {});
    virtual ~CAccountStore();

    int IsReady() const { return 1; }
    // 1 when added, 0 when a user with this nickname exists (exact match).
    int AddUser(const char* nickname, const char* password);
    int AddAccount(uint32_t user, const AccountRecord& row);
    void SelectAccount(uint32_t user, int16_t accountId);
    // The all-zero record for an id it does not know.
    const UserRecord& FindUser(uint32_t user) const;
    const UserRefs* FindUserRefs(uint32_t user) const;
    int MakeUserFolders(int index);

    // Row counts; the rows are copied when a buffer is given. A missing
    // file is created empty.
    int ReadHoldings(uint32_t user, HoldingRecord* buffer);
    // The rows of the user's holdings file, read once.
    std::vector<HoldingRecord> HoldingRows(uint32_t user);
    int ReadJournal(uint32_t user, JournalRecord* buffer);
    // False when the file could not be written (it keeps its old rows).
    bool WriteJournal(uint32_t user, int count, const JournalRecord* rows);
    bool WriteHoldings(uint32_t user, int count, const HoldingRecord* rows);

    // Empties what is derived from the files (holdings, security lists,
    // statistics, journal cache); users, paths, accounts and the calendar
    // stay. With a market set, the statistics are computed again and the
    // day states prepared.
    int Reload();
    void BuildSecurityList(uint32_t user);
    // The position in the user's security list, -1 when it is not there.
    int FindSecurityIndex(uint32_t user, const std::string& key) const;

    void SetTradingCalendar(const std::vector<int32_t>& dates) { m_tradingDates = dates; }
    const std::vector<int32_t>& TradingCalendar() const { return m_tradingDates; }

    int UserCount() const { return m_userCount; }
    const std::vector<UserRecord>& Users() const { return m_users; }
    const std::vector<UserPathSet>& Paths() const { return m_paths; }
    const std::vector<AccountRecord>* Accounts(uint32_t user) const;
    const std::vector<SecurityEntry>* SecurityList(uint32_t user) const;
    std::map<uint32_t, std::vector<HoldingRecord>>& HoldingsMap() { return m_statistics.holdings; }
    std::map<uint32_t, std::vector<SecurityEntry>>& SecurityListMap() { return m_securityLists; }
    std::map<uint32_t, JournalCache>& JournalCaches() { return m_journalCache; }

    // The holdings statistics, day states and cost prices of the users
    // (AccountStoreFigures.cpp), over the market given here.
    void SetFigureMarket(FigureMarket* market) { m_market = market; }
    HoldingsStatistics& Statistics() { return m_statistics; }
    void ComputeStatistics();
    void PrepareDayStates();
    void ComputeDayStates(uint32_t user, int wanted);
    void ComputeCostSeries(uint32_t user, int16_t market, const char* code, float* prices, int dayCount);

private:
    int IndexOf(uint32_t user) const;
    void SetPaths(int index, const std::string& folderName);

    std::string m_root;
    Clock m_clock;
    int32_t m_userCount = 0;
    std::vector<UserRecord> m_users;
    std::vector<UserRefs> m_refs;
    std::vector<UserPathSet> m_paths;
    std::map<uint32_t, std::vector<AccountRecord>> m_accounts;
    std::map<uint32_t, std::vector<SecurityEntry>> m_securityLists;
    std::string m_defaultFolderName = "H";
    HoldingsStatistics m_statistics;
    FigureMarket* m_market = nullptr;
    std::map<uint32_t, JournalCache> m_journalCache;
    std::vector<int32_t> m_tradingDates;
    UserRecord m_noUser;
};
