/*
 * Keeps users in three parallel vectors (record, references, paths) and their accounts, security
 * lists and caches in maps keyed by user id. AddUser comes first, since the other calls look the
 * user up and do nothing useful without one. Adding or selecting an account points the user's
 * paths at that account's folder, makes sure its two current files exist and then runs Reload, so
 * nothing derived from the previous folder survives. The read calls fetch rows from those files,
 * and only the journal is cached.
 */
#include "account_plugin/data/AccountStore.h"

#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/RecordFile.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/data/SecurityClass.h"

#include "platform/fs/FileOps.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kLatestDate = 20500101;

// localtime_r fills the caller's own structure, so no static buffer is shared with other threads.
std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm t = {};
    localtime_r(&now, &t);
    return t;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CreateEmpty(const std::string& path)
{
    WriteRecordFile<char>(path, nullptr, 0);
}

} // namespace

CAccountStore::CAccountStore(std::string dataRoot, Clock clock) : m_root(std::move(dataRoot)), m_clock(std::move(clock))
{
    // Calling an empty std::function throws, so the local time stands in when no clock is given.
    if (!m_clock)
        m_clock = LocalNow;
    std::memset(&m_noUser, 0, sizeof m_noUser);
}

CAccountStore::~CAccountStore() = default;

// The position is valid in m_users, m_refs and m_paths alike, because AddUser appends to all three
// together. Keep them in step.
int CAccountStore::IndexOf(uint32_t user) const
{
    for (size_t i = 0; i < m_users.size(); ++i)
        if (m_users[i].id == user)
            return int(i);
    return -1;
}

// The reference points into m_users, so a later AddUser may invalidate it when the vector grows.
// The record for an unknown id is all zero, and id 0 is also what the first added user gets;
// FindUserRefs tells the two apart by returning nullptr.
const UserRecord& CAccountStore::FindUser(uint32_t user) const
{
    const int i = IndexOf(user);
    return i < 0 ? m_noUser : m_users[size_t(i)];
}

const UserRefs* CAccountStore::FindUserRefs(uint32_t user) const
{
    const int i = IndexOf(user);
    return i < 0 ? nullptr : &m_refs[size_t(i)];
}

const std::vector<AccountRecord>* CAccountStore::Accounts(uint32_t user) const
{
    const auto it = m_accounts.find(user);
    return it == m_accounts.end() ? nullptr : &it->second;
}

const std::vector<SecurityEntry>* CAccountStore::SecurityList(uint32_t user) const
{
    const auto it = m_securityLists.find(user);
    return it == m_securityLists.end() ? nullptr : &it->second;
}

void CAccountStore::SetPaths(int index, const std::string& folderName)
{
    UserPathSet& p = m_paths[size_t(index)];
    p.base = m_root;
    p.folder = m_root + folderName + "\\";
    p.journal = p.folder + "current.his";
    p.holdings = p.folder + "current.now";
}

int CAccountStore::MakeUserFolders(int index)
{
    if (index < 0 || index >= int(m_paths.size()))
        return 0;
    moxavel::CreatePathFolders(m_paths[size_t(index)].base.c_str());
    moxavel::CreatePathFolders(m_paths[size_t(index)].folder.c_str());
    return 1;
}

int CAccountStore::AddUser(const char* nickname, const char* password)
{
    // The name is cut before the comparison, so it is compared in the form in which it is stored.
    // The comparison respects case.
    const std::string name = CutWholeChars(nickname ? nickname : "", 19);
    for (const UserRecord& u : m_users)
        if (FieldString(u.nickname) == name)
            return 0;
    UserRecord u;
    std::memset(&u, 0, sizeof u);
    CopyTextField(u.nickname, name);
    CopyTextField(u.password, password ? password : "");
    // The count before the increment serves as the id, so the first user gets 0 and the second 1.
    u.id = uint32_t(m_userCount);
    m_users.push_back(u);
    UserRefs refs;
    // Until SelectAccount finds an account, the user works in the default folder.
    refs.folderOrStem = m_defaultFolderName;
    m_refs.push_back(refs);
    m_paths.emplace_back();
    const int index = int(m_users.size()) - 1;
    SetPaths(index, m_defaultFolderName);
    MakeUserFolders(index);
    ++m_userCount;
    return 1;
}

// Adds the account or, when SameAccount finds it, refreshes its texts; a refreshed row keeps its
// id and folder, so its files stay where they are. Either way the account ends up selected. An
// unknown user also returns 1, with nothing changed.
int CAccountStore::AddAccount(uint32_t user, const AccountRecord& given)
{
    const int index = IndexOf(user);
    if (index < 0)
        return 1;
    // The folder name comes from the host's texts: it stays below the root.
    std::string folder = SafeFolderName(FieldString(given.relay) + "_" + FieldString(given.branch) + "_"
        + FieldString(given.account));
    // Day, hour, minute and second as two digits each: the 5th at 14:03:09 gives 05140309.
    const std::tm now = m_clock();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02d%02d%02d%02d", now.tm_mday % 100, now.tm_hour % 100, now.tm_min % 100,
        now.tm_sec % 100);

    std::vector<AccountRecord>& rows = m_accounts[user];
    AccountRecord* row = nullptr;
    int largest = -1;
    for (AccountRecord& r : rows) {
        if (SameAccount(r, given)) {
            row = &r;
            break;
        }
        // Starting from -1, the first account gets id 0; with ids 0, 1 and 4 present the next one
        // is 5.
        largest = std::max<int>(largest, r.id);
        // Windows folder names ignore case, so names differing only in case would share one
        // folder.
        if (EqualsNoCase(FieldString(r.folder), folder))
            folder += suffix;
    }
    if (!row) {
        AccountRecord fresh;
        std::memset(&fresh, 0, sizeof fresh);
        fresh.id = int16_t(largest + 1);
        CopyTextField(fresh.folder, folder);
        rows.push_back(fresh);
        row = &rows.back();
    }
    CopyTextField(row->relay, FieldString(given.relay));
    CopyTextField(row->text52, FieldString(given.text52));
    row->number102 = given.number102;
    CopyTextField(row->account, FieldString(given.account));
    CopyTextField(row->text180, FieldString(given.text180));
    CopyTextField(row->branch, FieldString(given.branch));
    CopyTextField(row->text221, FieldString(given.text221));
    const int16_t id = row->id;
    const std::string rowFolder = FieldString(row->folder);

    SetPaths(index, rowFolder);
    // The folder has to be there before SelectAccount creates the two current files in it.
    moxavel::CreatePathFolders(m_paths[size_t(index)].journal.c_str());
    if (rows.size() < 2)
        SelectAccount(user, id);
    WriteRecordFile(m_paths[size_t(index)].base + "Accounts.dat", rows);
    moxavel::CreatePathFolders((m_paths[size_t(index)].base + rowFolder + "\\").c_str());
    m_users[size_t(index)].accountCount = int16_t(rows.size());
    // The address stays good while other users are added, since std::map does not move its
    // elements.
    m_refs[size_t(index)].accounts = &rows;
    SelectAccount(user, id);
    return 1;
}

// An unknown account id leaves the current choice as it was, yet the paths are set again and the
// caches dropped.
void CAccountStore::SelectAccount(uint32_t user, int16_t accountId)
{
    const int index = IndexOf(user);
    if (index < 0)
        return;
    const auto it = m_accounts.find(user);
    if (it != m_accounts.end())
        for (size_t i = 0; i < it->second.size(); ++i)
            if (it->second[i].id == accountId) {
                // This is the row's position in the list, not its id.
                m_users[size_t(index)].currentAccount = int16_t(i);
                m_refs[size_t(index)].branchOrFolder = FieldString(it->second[i].branch);
                m_refs[size_t(index)].folderOrStem = FieldString(it->second[i].folder);
                break;
            }
    SetPaths(index, m_refs[size_t(index)].folderOrStem);
    const UserPathSet& p = m_paths[size_t(index)];
    if (!FileExists(p.journal))
        CreateEmpty(p.journal);
    if (!FileExists(p.holdings))
        CreateEmpty(p.holdings);
    Reload();
}

std::vector<HoldingRecord> CAccountStore::HoldingRows(uint32_t user)
{
    const int index = IndexOf(user);
    if (index < 0)
        return {};
    bool opened = false;
    std::vector<HoldingRecord> rows = ReadRecordFile<HoldingRecord>(m_paths[size_t(index)].holdings, &opened);
    // Tested by the open flag, not by the row count, so an existing file without rows is not
    // rewritten.
    if (!opened)
        CreateEmpty(m_paths[size_t(index)].holdings);
    return rows;
}

// The buffer must hold all rows; a call with nullptr gives the count. Each call reads the file
// again.
int CAccountStore::ReadHoldings(uint32_t user, HoldingRecord* buffer)
{
    const std::vector<HoldingRecord> rows = HoldingRows(user);
    if (buffer && !rows.empty())
        std::memcpy(static_cast<void*>(buffer), rows.data(), rows.size() * sizeof(HoldingRecord));
    return int(rows.size());
}

// Serves rows from the cache and reads the file only while the cache is empty, so changes to the
// file show up after Reload. The buffer needs room for the full count, which a call with nullptr
// returns.
int CAccountStore::ReadJournal(uint32_t user, JournalRecord* buffer)
{
    const int index = IndexOf(user);
    if (index < 0)
        return 0;
    JournalCache& cache = m_journalCache[user];
    if (cache.rows.empty()) {
        bool opened = false;
        cache.rows = ReadRecordFile<JournalRecord>(m_paths[size_t(index)].journal, &opened);
        if (!opened) {
            CreateEmpty(m_paths[size_t(index)].journal);
            return 0;
        }
        // Dates outside the calendar take the date of the row before them.
        if (!m_tradingDates.empty()) {
            const uint32_t first = uint32_t(m_tradingDates.front());
            // Going forward means the row before is already repaired. With a calendar starting
            // 20100104, the dates 0, 20110301, 20990101 become 20100104, 20110301, 20110301.
            // Without a calendar the dates stay as read.
            for (size_t i = 0; i < cache.rows.size(); ++i)
                if (cache.rows[i].date < first || cache.rows[i].date > kLatestDate)
                    cache.rows[i].date = i == 0 ? first : cache.rows[i - 1].date;
        }
        for (const JournalRecord& r : cache.rows)
            AddUnknownBusinessCode(FieldString(r.business), FieldString(r.name));
    }
    if (buffer && !cache.rows.empty())
        std::memcpy(static_cast<void*>(buffer), cache.rows.data(), cache.rows.size() * sizeof(JournalRecord));
    return int(cache.rows.size());
}

// A filled journal cache is not updated here; Reload makes ReadJournal see the new rows.
bool CAccountStore::WriteJournal(uint32_t user, int count, const JournalRecord* rows)
{
    const int index = IndexOf(user);
    if (index >= 0 && count >= 0 && (rows || count == 0))
        return WriteRecordFile(m_paths[size_t(index)].journal, rows, size_t(count));
    return false;
}

bool CAccountStore::WriteHoldings(uint32_t user, int count, const HoldingRecord* rows)
{
    const int index = IndexOf(user);
    if (index < 0 || count < 0 || (!rows && count))
        return false;
    std::string path = m_paths[size_t(index)].journal;
    // Swapping the last three characters turns current.his into current.now, the same file as the
    // holdings path.
    if (path.size() >= 3)
        path.replace(path.size() - 3, 3, "now");
    return WriteRecordFile(path, rows, size_t(count));
}

// Clears the derived data of all users, not just one, so pointers obtained from SecurityList are
// invalid afterwards.
int CAccountStore::Reload()
{
    m_statistics.Clear();
    m_securityLists.clear();
    m_journalCache.clear();
    if (m_market) {
        ComputeStatistics();
        PrepareDayStates();
    }
    return 1;
}

// Works only from what is already in memory and reads no file: a user without cached journal or
// holdings passes nullptr for that part. Call ReadJournal first if the journal should count. An
// existing list is replaced.
void CAccountStore::BuildSecurityList(uint32_t user)
{
    const auto cache = m_journalCache.find(user);
    const auto held = m_statistics.holdings.find(user);
    m_securityLists[user] = figures::BuildSecurityEntries(cache == m_journalCache.end() ? nullptr : &cache->second.rows,
        held == m_statistics.holdings.end() ? nullptr : &held->second, '5');
}

// Does not build a missing list; without an earlier BuildSecurityList the answer is -1.
int CAccountStore::FindSecurityIndex(uint32_t user, const std::string& key) const
{
    const auto it = m_securityLists.find(user);
    return it == m_securityLists.end() ? -1 : figures::FindSecurityIndex(it->second, key);
}
