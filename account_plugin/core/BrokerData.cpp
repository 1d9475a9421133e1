/*
 * Answers the plug-in's questions about accounts and market data by passing them to the store or
 * link that holds the answer. Start makes the store for the mode, a download link for 1 or a local
 * account store for 0, and Connect then sets it working, so Start has to come first. Readers ask
 * the download link first and the account store second, and give null or 0 when there is neither.
 * Changes to users and accounts go to the account store alone. Market data comes from a link made
 * in the constructor, which the stores share through m_figureMarket.
 */
#include "account_plugin/core/BrokerData.h"

#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/SecurityClass.h"

#include <algorithm>

// m_figureMarket is bound to *m_marketLink while the members are built. Members are built in the
// order of their declaration, so m_marketLink must stay declared before it.
CBrokerData::CBrokerData(std::string programFolder, std::string dataRoot)
    : m_programFolder(std::move(programFolder)), m_dataRoot(std::move(dataRoot)),
      m_marketLink(std::make_unique<CMinDataIO>()), m_figureMarket(*m_marketLink)
{
    m_marketLink->SetProgramFolder(m_programFolder);
    // The reset has to come before the file is read, or it would wipe out what ywconfig.dat
    // supplies.
    ResetBusinessTables();
    ReadBusinessConfig(m_programFolder + "ywconfig.dat");
}

CBrokerData::~CBrokerData()
{
    // The download thread ends before the market it reads goes.
    m_downloadLink.reset();
    // The store was given the address of m_figureMarket and so goes while that member still lives.
    m_accountStore.reset();
}

int CBrokerData::Start(int mode, bool startMarketLink)
{
    m_mode = mode;
    if (startMarketLink)
        m_marketLink->StartThread();
    // Modes other than 1 and 0 make no store.
    if (mode == 1) {
        m_downloadLink = std::make_unique<CUserDataIO>(m_dataRoot, m_figureMarket);
        // The name may have been set before the link existed; SetLoginName kept it in m_loginName
        // for this moment.
        m_downloadLink->SetLoginName(m_loginName);
    } else if (mode == 0) {
        m_accountStore = std::make_unique<CAccountStore>(m_dataRoot);
        m_accountStore->SetFigureMarket(&m_figureMarket);
    }
    // Comes last, because the dates are handed to the stores made above.
    LoadTradingCalendar();
    return 1;
}

void CBrokerData::LoadTradingCalendar()
{
    const int n = m_marketLink->CountDayRecords("999999", 1);
    // Without day records the earlier calendar and m_dayCount stay as they are.
    if (n <= 0)
        return;
    // The buffer keeps the counted size even when fewer records are read. With 5000 counted and
    // 4998 read, m_dayCount is 4998 and two zero bars remain at the end, so users of ReferenceBars
    // must stop at DayCount.
    m_dayRecords.assign(size_t(n), KLineBar{});
    // The terminal may rewrite the file between the two reads: keep at most
    // what was counted and what was read.
    m_dayCount = std::min(n, m_marketLink->ReadDayRecords(n, "999999", 1, m_dayRecords.data()));
    std::vector<int32_t> dates;
    for (int i = 0; i < m_dayCount; ++i)
        dates.push_back(m_dayRecords[size_t(i)].date);
    if (m_accountStore)
        m_accountStore->SetTradingCalendar(dates);
    if (m_downloadLink)
        m_downloadLink->SetTradingCalendar(dates);
}

// The download link takes host and port and starts; the account store ignores both and reads its
// local accounts. The result is 1 in every case and says nothing about the connection.
int CBrokerData::Connect(const char* host, int port)
{
    if (m_downloadLink) {
        m_downloadLink->Connect(host, port);
        m_downloadLink->Start();
    }
    if (m_accountStore)
        m_accountStore->Reload();
    return 1;
}

void CBrokerData::ReloadAccounts()
{
    if (m_accountStore)
        m_accountStore->Reload();
}

int CBrokerData::UserCount() const
{
    if (m_downloadLink)
        return m_downloadLink->UserCount();
    return m_accountStore ? m_accountStore->UserCount() : 0;
}

// Null means that there is no store, not that the id is unknown: FindUser returns a reference, so
// its address is passed on whatever the id.
const UserRecord* CBrokerData::GetUser(uint32_t user) const
{
    if (m_downloadLink)
        return &m_downloadLink->FindUser(user);
    return m_accountStore ? &m_accountStore->FindUser(user) : nullptr;
}

// Takes a position in the user list, not a user id. With three users, 0 to 2 are valid and -1 or 3
// give null.
const UserRecord* CBrokerData::UserAt(int index) const
{
    const std::vector<UserRecord>* users = UserList();
    if (!users || index < 0 || index >= int(users->size()))
        return nullptr;
    return &(*users)[size_t(index)];
}

const std::vector<UserPathSet>* CBrokerData::GetUserPaths() const
{
    return m_accountStore ? &m_accountStore->Paths() : nullptr;
}

const UserPathSet* CBrokerData::UserPathsAt(int index) const
{
    const std::vector<UserPathSet>* paths = GetUserPaths();
    if (!paths || index < 0 || index >= int(paths->size()))
        return nullptr;
    return &(*paths)[size_t(index)];
}

int CBrokerData::MakeUserFolders(int index)
{
    return m_accountStore ? m_accountStore->MakeUserFolders(index) : 0;
}

// Without an account store nothing is added and the result is still 1, whereas MakeUserFolders
// reports 0 in that case.
int CBrokerData::AddUser(const char* name, const char* password)
{
    return m_accountStore ? m_accountStore->AddUser(name, password) : 1;
}

int CBrokerData::AddAccount(uint32_t user, const AccountRecord& row)
{
    return m_accountStore ? m_accountStore->AddAccount(user, row) : 1;
}

void CBrokerData::SelectAccount(uint32_t user, int16_t accountId)
{
    if (m_accountStore)
        m_accountStore->SelectAccount(user, accountId);
}

int CBrokerData::ReadHoldings(uint32_t user, HoldingRecord* destination)
{
    if (m_downloadLink)
        return m_downloadLink->ReadHoldings(user, destination);
    return m_accountStore ? m_accountStore->ReadHoldings(user, destination) : 0;
}

int CBrokerData::ReadJournal(uint32_t user, JournalRecord* destination)
{
    if (m_downloadLink)
        return m_downloadLink->ReadJournal(user, destination);
    return m_accountStore ? m_accountStore->ReadJournal(user, destination) : 0;
}

// The namespace picks the free function; an unqualified call would find this member and call
// itself without end.
double CBrokerData::TradedQuantity(int n, const JournalRecord* records, int index) const
{
    return moxavel::TradedQuantity(n, records, index);
}

// Kept for a link that Start makes later and also passed to one that already exists.
void CBrokerData::SetLoginName(const std::string& name)
{
    m_loginName = name;
    if (m_downloadLink)
        m_downloadLink->SetLoginName(name);
}

std::map<uint32_t, JournalCache>* CBrokerData::Caches()
{
    if (m_downloadLink)
        return &m_downloadLink->JournalCaches();
    return m_accountStore ? &m_accountStore->JournalCaches() : nullptr;
}

// Gives the address of the store's own map, not a copy, so a recomputation changes what the caller
// sees.
std::map<uint32_t, std::vector<HoldingRecord>>* CBrokerData::HoldingsMap()
{
    if (m_downloadLink)
        return &m_downloadLink->Statistics().holdings;
    return m_accountStore ? &m_accountStore->Statistics().holdings : nullptr;
}

std::map<uint32_t, std::vector<SecurityEntry>>* CBrokerData::SecurityListMap()
{
    if (m_downloadLink)
        return &m_downloadLink->SecurityListMap();
    return m_accountStore ? &m_accountStore->SecurityListMap() : nullptr;
}

std::map<SecurityKeyText, int32_t>* CBrokerData::HolderCountMap()
{
    if (m_downloadLink)
        return &m_downloadLink->Statistics().holderCounts;
    return m_accountStore ? &m_accountStore->Statistics().holderCounts : nullptr;
}

std::map<SecurityKeyText, HolderList>* CBrokerData::HoldersBySecurity()
{
    if (m_downloadLink)
        return &m_downloadLink->Statistics().holders;
    return m_accountStore ? &m_accountStore->Statistics().holders : nullptr;
}

const std::vector<UserRecord>* CBrokerData::UserList() const
{
    if (m_downloadLink)
        return &m_downloadLink->Users();
    return m_accountStore ? &m_accountStore->Users() : nullptr;
}

const UserSummary* CBrokerData::GetUserSummary(uint32_t user)
{
    HoldingsStatistics* s = m_downloadLink ? &m_downloadLink->Statistics()
                            : m_accountStore ? &m_accountStore->Statistics()
                                             : nullptr;
    if (!s)
        return nullptr;
    // Searched with find rather than the index operator, so a question about an unknown user adds
    // no empty summary.
    const auto it = s->summaries.find(user);
    return it == s->summaries.end() ? nullptr : &it->second;
}

int CBrokerData::HasDayStates(uint32_t user)
{
    return DayStateArray(user) ? 1 : 0;
}

// Null covers three cases: no store, no cache for the user, and a cache without days. A non-null
// result has at least one entry, which lets FirstDayState use its data pointer directly.
const std::vector<DayState>* CBrokerData::DayStateArray(uint32_t user)
{
    std::map<uint32_t, JournalCache>* caches = Caches();
    if (!caches)
        return nullptr;
    const auto it = caches->find(user);
    return it == caches->end() || it->second.days.empty() ? nullptr : &it->second.days;
}

const DayState* CBrokerData::FirstDayState(uint32_t user)
{
    const std::vector<DayState>* days = DayStateArray(user);
    return days ? days->data() : nullptr;
}

// Follows the rule of DayStateArray for the cached journal rows: an empty list gives null, not a
// pointer to nothing.
const JournalRecord* CBrokerData::FirstCachedJournalRecord(uint32_t user)
{
    std::map<uint32_t, JournalCache>* caches = Caches();
    if (!caches)
        return nullptr;
    const auto it = caches->find(user);
    return it == caches->end() || it->second.rows.empty() ? nullptr : it->second.rows.data();
}

// The controller's refresh timer comes here before the current pane gets the timer message, so the
// pane finds new figures.
void CBrokerData::RefreshStatistics()
{
    if (m_downloadLink)
        m_downloadLink->ComputeStatistics();
    if (m_accountStore)
        m_accountStore->ComputeStatistics();
}

void CBrokerData::Prepare()
{
    if (m_downloadLink)
        m_downloadLink->PrepareDayStates();
    if (m_accountStore)
        m_accountStore->PrepareDayStates();
}

void CBrokerData::ComputeDayStates(uint32_t user, int wanted)
{
    if (m_downloadLink)
        m_downloadLink->ComputeDayStates(user, wanted);
    if (m_accountStore)
        m_accountStore->ComputeDayStates(user, wanted);
}

void CBrokerData::ComputeCostSeries(uint32_t user, int16_t market, const char* code, float* prices, int dayCount)
{
    if (m_downloadLink)
        m_downloadLink->ComputeCostSeries(user, market, code, prices, dayCount);
    if (m_accountStore)
        m_accountStore->ComputeCostSeries(user, market, code, prices, dayCount);
}
