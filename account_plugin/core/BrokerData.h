#pragma once
// The one data client of the plug-in: every pane, dialog and export reaches
// account data and market data through it. Account mode keeps local
// accounts in CAccountStore; broker mode downloads many customers with
// CUserDataIO. Market data always comes from the market-data link.

#include "account_plugin/data/AccountStore.h"
#include "account_plugin/net/LinkFigureMarket.h"
#include "account_plugin/net/MinDataIO.h"
#include "account_plugin/net/UserDataIO.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBrokerData {
public:
    // Builds the business-code and market-name tables, reads ywconfig.dat
    // from the program folder (the host's own folder, where the file is
    // installed) and makes the market-data link (not yet started).
    CBrokerData(std::string programFolder, std::string dataRoot);
    ~CBrokerData();
    CBrokerData(const CBrokerData&) = delete;
    CBrokerData& operator=(const CBrokerData&) = delete;

    // Mode 1 broker, 0 account. Starts the link's thread, makes the store of
    // the mode and loads the trading calendar. Returns 1.
    int Start(int mode, bool startMarketLink = true);
    int Mode() const { return m_mode; }
    // The dates of the Shanghai index "999999" become the store's calendar.
    void LoadTradingCalendar();
    int DayCount() const { return m_dayCount; }
    // The calendar's own records (the reference day line of the charts),
    // DayCount() of them; nullptr when there are none.
    const KLineBar* ReferenceBars() const { return m_dayCount > 0 ? m_dayRecords.data() : nullptr; }

    int Connect(const char* host, int port);
    void ReloadAccounts();
    int CheckLogin() const { return 1; }
    int UserCount() const;
    const UserRecord* GetUser(uint32_t user) const;
    const UserRecord* UserAt(int index) const;
    const std::vector<UserPathSet>* GetUserPaths() const;
    // The folders of the user at index; nullptr out of range or where the
    // mode keeps no paths.
    const UserPathSet* UserPathsAt(int index) const;
    int MakeUserFolders(int index);
    int AddUser(const char* name, const char* password);
    int AddAccount(uint32_t user, const AccountRecord& row);
    void SelectAccount(uint32_t user, int16_t accountId);
    int ReadHoldings(uint32_t user, HoldingRecord* destination);
    int ReadJournal(uint32_t user, JournalRecord* destination);
    double TradedQuantity(int n, const JournalRecord* records, int index) const;

    // The host's login name, which the user list of broker mode asks for.
    void SetLoginName(const std::string& name);
    // The derived data of the current mode's store. Pointers stay valid
    // until the store recomputes: hold ModuleSync().sync while using them.
    std::map<uint32_t, std::vector<HoldingRecord>>* HoldingsMap();
    std::map<uint32_t, std::vector<SecurityEntry>>* SecurityListMap();
    std::map<SecurityKeyText, int32_t>* HolderCountMap();
    std::map<SecurityKeyText, HolderList>* HoldersBySecurity();
    const std::vector<UserRecord>* UserList() const;
    const UserSummary* GetUserSummary(uint32_t user);
    int HasDayStates(uint32_t user);
    const std::vector<DayState>* DayStateArray(uint32_t user);
    const DayState* FirstDayState(uint32_t user);
    const JournalRecord* FirstCachedJournalRecord(uint32_t user);
    // The timer's refresh: the statistics again, over the current quotes.
    void RefreshStatistics();
    // Nothing: no request for the quotes of held securities exists; the
    // security list's prices are the ones the statistics use.
    void RequestHeldQuotes() {}
    void Prepare();
    void ComputeDayStates(uint32_t user, int wanted);
    void ComputeCostSeries(uint32_t user, int16_t market, const char* code, float* prices, int dayCount);
    CUserDataIO* DownloadLink() { return m_downloadLink.get(); }

    SecurityInfo GetSecurityInfo(const char* code, int market) { return m_marketLink->GetSecurityInfo(code, market); }
    QuoteInfo GetQuoteInfo(const char* code, int market) { return m_marketLink->GetQuoteInfo(code, market); }
    int CountDayRecords(const char* code, int market) { return m_marketLink->CountDayRecords(code, market); }
    int ReadDayRecords(int count, const char* code, int market, KLineBar* destination)
    {
        return m_marketLink->ReadDayRecords(count, code, market, destination);
    }
    KLineBar GetDayRecord(int market, const char* code, int32_t date)
    {
        return m_marketLink->GetDayRecord(market, code, date);
    }

    CMinDataIO& MarketLink() { return *m_marketLink; }
    CAccountStore* AccountStore() { return m_accountStore.get(); }
    const std::string& ProgramFolder() const { return m_programFolder; }

    int32_t currentUser = -1;

private:
    std::string m_programFolder;
    std::string m_dataRoot;
    int32_t m_dayCount = 0;
    std::vector<KLineBar> m_dayRecords;
    int32_t m_mode = 0;
    std::unique_ptr<CMinDataIO> m_marketLink;
    LinkFigureMarket m_figureMarket;
    std::string m_loginName;
    std::unique_ptr<CUserDataIO> m_downloadLink;
    std::unique_ptr<CAccountStore> m_accountStore;
    std::map<uint32_t, JournalCache>* Caches();
};
