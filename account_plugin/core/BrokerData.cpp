#include "account_plugin/core/BrokerData.h"

#include "account_plugin/core/BusinessCodes.h"
#include "account_plugin/net/SecurityClass.h"

#include <algorithm>

CBrokerData::CBrokerData(std::string programFolder, std::string dataRoot)
    : m_programFolder(std::move(programFolder)), m_dataRoot(std::move(dataRoot)),
      m_marketLink(std::make_unique<CMinDataIO>())
{
    m_marketLink->SetProgramFolder(m_programFolder);
    ResetBusinessTables();
    ReadBusinessConfig(m_programFolder + "ywconfig.dat");
}

CBrokerData::~CBrokerData() = default;

int CBrokerData::Start(int mode, bool startMarketLink)
{
    m_mode = mode;
    if (startMarketLink)
        m_marketLink->StartThread();
    if (mode == 0)
        m_accountStore = std::make_unique<CAccountStore>(m_dataRoot);
    LoadTradingCalendar();
    return 1;
}

void CBrokerData::LoadTradingCalendar()
{
    const int n = m_marketLink->CountDayRecords("999999", 1);
    if (n <= 0)
        return;
    m_dayRecords.assign(size_t(n), KLineBar{});
    // The terminal may rewrite the file between the two reads: keep at most
    // what was counted and what was read.
    m_dayCount = std::min(n, m_marketLink->ReadDayRecords(n, "999999", 1, m_dayRecords.data()));
    std::vector<int32_t> dates;
    for (int i = 0; i < m_dayCount; ++i)
        dates.push_back(m_dayRecords[size_t(i)].date);
    if (m_accountStore)
        m_accountStore->SetTradingCalendar(dates);
}

int CBrokerData::Connect(const char*, int)
{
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
    return m_accountStore ? m_accountStore->UserCount() : 0;
}

const UserRecord* CBrokerData::GetUser(uint32_t user) const
{
    return m_accountStore ? &m_accountStore->FindUser(user) : nullptr;
}

const UserRecord* CBrokerData::UserAt(int index) const
{
    if (!m_accountStore || index < 0 || index >= int(m_accountStore->Users().size()))
        return nullptr;
    return &m_accountStore->Users()[size_t(index)];
}

const std::vector<UserPathSet>* CBrokerData::GetUserPaths() const
{
    return m_accountStore ? &m_accountStore->Paths() : nullptr;
}

int CBrokerData::MakeUserFolders(int index)
{
    return m_accountStore ? m_accountStore->MakeUserFolders(index) : 0;
}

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
    return m_accountStore ? m_accountStore->ReadHoldings(user, destination) : 0;
}

int CBrokerData::ReadJournal(uint32_t user, JournalRecord* destination)
{
    return m_accountStore ? m_accountStore->ReadJournal(user, destination) : 0;
}

double CBrokerData::TradedQuantity(int n, const JournalRecord* records, int index) const
{
    return moxavel::TradedQuantity(n, records, index);
}
