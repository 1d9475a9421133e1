/*
 * Downloads the users of a broker with their holdings and journals, keeps them as files below the
 * data root and starts the calculations over them. Connect opens the link, directly or through the
 * proxy; Start then fetches the user list on the calling thread and leaves the rest to a worker.
 * Without a connection Start works from the files of an earlier download. The user list, the files
 * and the journal cache are guarded by ModuleSync().sync, the socket by m_socketLock, and the end
 * of the worker by m_doneLock.
 */
#include "account_plugin/net/UserDataIO.h"

#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/data/RecordFile.h"
#include "account_plugin/net/BrokerReplies.h"
#include "account_plugin/net/LinkWorker.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/net/SocketHelpers.h"
#include "account_plugin/net/TraceLine.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Clears a buffer that held server bytes (the user list carries every
// customer's password) in a way the compiler keeps.
void UserDataWipe(std::vector<uint8_t>& buffer)
{
    if (!buffer.empty())
        explicit_bzero(buffer.data(), buffer.size());
}

// The same for the first `used` bytes, where a reply was read to: the rest
// of the buffer holds nothing.
void UserDataWipeUsed(std::vector<uint8_t>& buffer, size_t used)
{
    if (used)
        explicit_bzero(buffer.data(), std::min(used, buffer.size()));
}

} // namespace

CUserDataIO::CUserDataIO(std::string dataRoot, FigureMarket& market) : m_root(std::move(dataRoot)), m_market(market)
{
    // FindUser hands this record out when no id matches, so it has to read as all zero.
    std::memset(&m_noUser, 0, sizeof m_noUser);
}

CUserDataIO::~CUserDataIO()
{
    // The order matters: the flag stops the loops, the shutdown ends a receive that is waiting,
    // and the socket is closed only after the worker has gone. Closed earlier, its number could be
    // given to another socket while the worker still uses it.
    m_stop = 1;
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        // Read and shut down under the lock, so the worker cannot close the socket in between.
        const SOCKET s = m_socket.load();
        if (s != INVALID_SOCKET)
            ::shutdown(s, SHUT_RDWR);
    }
    WaitDownload(-1);
    CloseLinkSocket();
    UserDataWipe(m_replyBuffer);
}

void CUserDataIO::SetTradingCalendar(const std::vector<int32_t>& dates)
{
    plat::CsLock lock(ModuleSync().sync);
    m_tradingDates = dates;
}

bool CUserDataIO::Stopping() const
{
    return m_stop || ModuleSync().closing;
}

void CUserDataIO::CloseLinkSocket()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    // The exchange leaves INVALID_SOCKET behind, so a socket is closed once however many paths
    // come through here.
    const SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        plat::net::CloseSocket(s);
}

void CUserDataIO::UseSocket(SOCKET s)
{
    // Done before the lock is taken, because CloseLinkSocket takes the same mutex and a std::mutex
    // cannot be locked twice by one thread.
    CloseLinkSocket();
    std::lock_guard<std::mutex> lock(m_socketLock);
    m_socket = s;
}

int CUserDataIO::Connect(const char* host, int port)
{
    CloseLinkSocket();
    const SOCKET s = plat::net::CreateTcpSocket();
    if (s == INVALID_SOCKET) {
        TraceLine("连接经纪人服务器失败!");
        return 1;
    }
    plat::net::SetNoDelay(s, true);
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        // Stored before connecting, so the destructor can reach the socket during a proxy
        // handshake too.
        m_socket = s;
    }
    const BrokerProxySettings proxy = BrokerProxy();
    bool ok = false;
    if (!proxy.useProxy) {
        // Dotted addresses only: this link looks no names up.
        const uint32_t address = inet_addr(host ? host : "");
        const int r = address == INADDR_NONE ? SOCKET_ERROR
                                             : ConnectStoppable(s, address, uint16_t(port), connectLimitMs, &m_stop);
        TraceLine("连接主站%s:%d = %d %s (Line:%d)", plat::net::AddressText(address).c_str(), port, r, "UserDataIO",
            __LINE__);
        ok = r == 0;
    } else {
        // The proxy must be given as a dotted address as well. The broker's host may be a name
        // here, as ProxyHandshake looks it up or passes it on.
        const uint32_t address = inet_addr(proxy.host);
        int r = 0;
        if (address != INADDR_NONE
            && ConnectStoppable(s, address, uint16_t(proxy.port & 0xFFFF), connectLimitMs, &m_stop) == 0)
            r = ProxyHandshake(s, host, port, proxy);
        TraceLine("连接主站%s:%d  代理服务器%s:%d = %d %s (Line:%d)", host ? host : "", port, proxy.host,
            proxy.port & 0xFFFF, r, "UserDataIO", __LINE__);
        // The two paths report success differently: ConnectStoppable with 0, ProxyHandshake with
        // 1.
        ok = r == 1;
    }
    // Failure shows only in the closed socket, since the return value is 1 either way. Start then
    // finds no connection and uses the local files.
    if (!ok) {
        TraceLine("连接经纪人服务器失败!");
        CloseLinkSocket();
    }
    return 1;
}

int CUserDataIO::Start()
{
    // An earlier download still uses the buffers and counts that are reset below.
    WaitDownload(-1);
    m_holdingsCount = 0;
    m_journalCount = 0;
    m_holdingsDownload.clear();
    m_journalDownload.clear();
    UserDataWipe(m_replyBuffer);
    // FetchUserList and DownloadRows copy into these buffers without sizing them, so they must be
    // sized before either runs.
    m_requestBuffer.assign(4096, 0);
    m_replyBuffer.assign(size_t(broker_wire::kReplyHeaderSize + broker_wire::kUserListBodyLimit), 0);
    if (!Connected()) {
        LoadUsers();
        ComputeStatistics();
        PrepareDayStates();
        return 1;
    }
    if (!FetchUserList()) {
        // Replies of the list are left unread or lost: what follows on this
        // connection would be taken for holdings. The users so far are
        // analysed from the files of the last download.
        TraceLine("响应失败  %s(Line:%d)", "UserDataIO", __LINE__);
        CloseLinkSocket();
        ComputeStatistics();
        PrepareDayStates();
        return 1;
    }
    {
        // Lowered before the worker starts; otherwise a waiter could see the end of the previous
        // download and return at once.
        std::lock_guard<std::mutex> lock(m_doneLock);
        m_done = false;
    }
    // The end is signalled last: once a waiter sees it, the link may go.
    const bool started = RunOnLinkWorker([this] {
        DownloadAll();
        CloseLinkSocket();
        // The signal is given with the lock held, so a waiter cannot return and destroy the
        // condition variable while notify_all is still using it.
        std::lock_guard<std::mutex> lock(m_doneLock);
        m_done = true;
        m_doneSignal.notify_all();
    });
    if (!started) {
        TraceLine("响应失败  %s(Line:%d)", "UserDataIO", __LINE__);
        CloseLinkSocket();
        {
            std::lock_guard<std::mutex> lock(m_doneLock);
            // No worker will raise this now, and without it the wait in the destructor would not
            // end.
            m_done = true;
        }
        ComputeStatistics();
        PrepareDayStates();
    }
    return 1;
}

bool CUserDataIO::WaitDownload(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_doneLock);
    if (timeoutMs < 0) {
        // The condition is tested before sleeping and after each wake, so a download that ended
        // earlier or a spurious wake does no harm.
        m_doneSignal.wait(lock, [this] { return m_done; });
        return true;
    }
    return m_doneSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}

bool CUserDataIO::ReplyBufferClear() const
{
    // All zero when the first byte is and every byte equals the one before.
    const size_t n = m_replyBuffer.size();
    return n == 0 || (m_replyBuffer[0] == 0 && std::memcmp(m_replyBuffer.data(), m_replyBuffer.data() + 1, n - 1) == 0);
}

const UserRecord& CUserDataIO::FindUser(uint32_t user) const
{
    // The result refers into m_users, which LoadUsers and FetchUserList replace under
    // ModuleSync().sync; it holds only as long as the list stays as it is.
    for (const UserRecord& u : m_users)
        if (u.id == user)
            return u;
    return m_noUser;
}

std::string CUserDataIO::HoldingsPath(uint32_t user) const
{
    const std::string id = std::to_string(user);
    // User 1005 gets Broker\1005\1005.now below the root, and JournalPath puts the .his file
    // beside it.
    return m_root + "Broker\\" + id + "\\" + id + ".now";
}

std::string CUserDataIO::JournalPath(uint32_t user) const
{
    const std::string id = std::to_string(user);
    return m_root + "Broker\\" + id + "\\" + id + ".his";
}

void CUserDataIO::LoadUsers()
{
    moxavel::CreatePathFolders(UsersPath().c_str());
    bool opened = false;
    std::vector<UserRecord> users = ReadRecordFile<UserRecord>(UsersPath(), &opened);
    // A file that does not open leaves the present users alone, while one that opens without
    // records empties the list.
    if (!opened)
        return;
    // The count is kept in 16 signed bits: 40000 users would turn into -25536.
    if (users.size() > size_t(INT16_MAX))
        users.resize(size_t(INT16_MAX));
    plat::CsLock lock(ModuleSync().sync);
    m_users = std::move(users);
    m_userCount = int16_t(m_users.size());
}

void CUserDataIO::SaveUsers()
{
    moxavel::CreatePathFolders(UsersPath().c_str());
    std::vector<UserRecord> users(m_users.begin(), m_users.begin() + std::min<size_t>(m_users.size(), size_t(m_userCount)));
    WriteUsersFile(UsersPath(), users);
}

bool CUserDataIO::FetchUserList()
{
    {
        plat::CsLock lock(ModuleSync().sync);
        m_users.clear();
        m_userCount = 0;
    }
    std::fill(m_requestBuffer.begin(), m_requestBuffer.end(), 0);
    UserDataWipe(m_replyBuffer);
    const SOCKET s = m_socket.load();
    const std::string request = broker_wire::UserListRequest(m_loginName.c_str());
    std::memcpy(m_requestBuffer.data(), request.data(), request.size());
    if (s == INVALID_SOCKET || SendAll(s, m_requestBuffer.data(), int(request.size())) < 0) {
        SaveUsers();
        return false;
    }
    uint8_t* header = m_replyBuffer.data();
    // The body lies directly behind the header in one buffer, which Start sized for both.
    uint8_t* body = header + broker_wire::kReplyHeaderSize;
    const int waitMs = replyWaitSeconds * 1000;
    // Pages are gathered here and moved into m_users at the end, so the lock is not held during
    // network waits and other threads do not see half a list.
    std::vector<UserRecord> users;
    // Becomes true only when a page says that nothing follows. Any other end may leave replies in
    // the stream, and Start must then give up the connection.
    bool inStep = false;
    size_t used = 0; // bytes of the buffer a reply was read into
    for (;;) {
        // The header whole, or the stream has lost step.
        used = broker_wire::kReplyHeaderSize;
        if (ReceiveTimed(s, header, broker_wire::kReplyHeaderSize, waitMs) != 1) {
            TraceLine("响应失败  %s(Line:%d)", "UserDataIO", __LINE__);
            break;
        }
        const int length = broker_wire::ReplyBodyLength(header);
        TraceLine("%d %s(Line:%d)", broker_wire::kReplyHeaderSize, "UserDataIO", __LINE__);
        // A body the buffer cannot hold ends the list; the users so far stay.
        if (length > broker_wire::kUserListBodyLimit)
            break;
        int got = 0;
        while (got < length) {
            const int r = ReceiveOnce(s, body + got, length - got, replyWaitSeconds);
            if (r <= 0)
                break;
            got += r;
            TraceLine("%d %s (Line:%d)", r, "UserDataIO", __LINE__);
        }
        used = size_t(broker_wire::kReplyHeaderSize + got);
        // With 32700 users gathered, a page may add 67 more before the 16-bit count is full.
        const size_t room = size_t(INT16_MAX) - users.size();
        const broker_wire::UserListPage page = broker_wire::ReadUserList(body, size_t(got), room, &users);
        // Wiped page by page: a shorter reply would overwrite only the front of this one and leave
        // the rest readable.
        UserDataWipeUsed(m_replyBuffer, used);
        used = 0;
        // A short body, items beyond it, a full list or a reply that brings
        // nobody while promising more all end the list.
        if (got < length)
            break;
        if (page.more <= 0) {
            inStep = true;
            break;
        }
        if (page.cut || page.added == 0 || users.size() >= size_t(INT16_MAX))
            break;
    }
    // Catches the exits taken before the wipe in the loop, such as a header that did not come
    // whole; after a normal page used is 0 and nothing is done.
    UserDataWipeUsed(m_replyBuffer, used);
    {
        plat::CsLock lock(ModuleSync().sync);
        m_users = std::move(users);
        m_userCount = int16_t(m_users.size());
    }
    SaveUsers();
    return inStep;
}

// The return value speaks for the connection and got for the data. False means the stream can no
// longer be followed or a stop was raised; true without got is a reply with no body.
bool CUserDataIO::DownloadRows(uint16_t function, uint32_t user, size_t recordSize, std::vector<uint8_t>* rows, bool* got)
{
    *got = false;
    const SOCKET s = m_socket.load();
    const std::string request = broker_wire::UserDataRequest(function, user);
    std::memcpy(m_requestBuffer.data(), request.data(), request.size());
    if (SendAll(s, m_requestBuffer.data(), int(request.size())) < 0)
        return false;
    uint8_t header[broker_wire::kRecordReplyHeaderSize];
    if (ReceiveExact(s, header, broker_wire::kReplyHeaderSize) < 0 || Stopping())
        return false;
    // An empty reply ends after the short header. The longer one must not be asked for at once, or
    // the receive would wait for bytes that are not coming.
    if (broker_wire::ReplyBodyLength(header) == 0)
        return true;
    if (ReceiveExact(s, header + broker_wire::kReplyHeaderSize,
            broker_wire::kRecordReplyHeaderSize - broker_wire::kReplyHeaderSize) < 0 || Stopping())
        return false;
    const uint32_t bytes = broker_wire::RecordByteCount(header);
    // The announced bytes stay unread, so this connection cannot be used for another request.
    if (bytes > broker_wire::kRecordBytesLimit)
        return false;
    // All the bytes are read, so the next reply starts where it should;
    // only whole records are kept. The room grows with what arrived (at
    // most doubling), so a reply announcing far more than it brings costs
    // no more memory than it sent.
    rows->clear();
    while (rows->size() < bytes) {
        const size_t at = rows->size();
        // A reply of 300 KB is read in parts of 64, 64, 128 and 44 KB.
        const size_t part = std::min<size_t>(bytes - at, std::max<size_t>(at, size_t(64) << 10));
        rows->resize(at + part);
        if (ReceiveExact(s, rows->data() + at, int(part)) < 0 || Stopping())
            return false;
    }
    // Whole division drops a broken tail: 250 bytes of 100-byte records keep 200.
    rows->resize(bytes / recordSize * recordSize);
    *got = true;
    return true;
}

void CUserDataIO::DownloadAll()
{
    std::vector<uint32_t> ids;
    {
        // The ids are copied under the lock, so the long download below runs without it.
        plat::CsLock lock(ModuleSync().sync);
        ids = FigureUsers();
    }
    std::vector<uint8_t> rows;
    for (const uint32_t user : ids) {
        if (Stopping())
            return;
        bool got = false;
        if (!DownloadRows(broker_wire::kHoldingsFunction, user, sizeof(HoldingRecord), &rows, &got))
            return;
        // Nothing was sent for this user, so the file of an earlier download stays as it is.
        if (!got)
            continue;
        TraceLine("%u NowDataBytes=%d %s (Line:%d)", user, int(rows.size()), "UserDataIO", __LINE__);
        m_holdingsCount = uint32_t(rows.size() / sizeof(HoldingRecord));
        m_holdingsDownload.resize(m_holdingsCount);
        if (m_holdingsCount)
            std::memcpy(static_cast<void*>(m_holdingsDownload.data()), rows.data(), rows.size());
        WriteHoldings(user);
    }
    // Between the two passes: the holdings files are written by now, and the statistics need not
    // wait for the journals.
    ComputeStatistics();
    for (const uint32_t user : ids) {
        if (Stopping())
            return;
        bool got = false;
        if (!DownloadRows(broker_wire::kJournalFunction, user, sizeof(JournalRecord), &rows, &got))
            return;
        if (!got)
            continue;
        TraceLine("%u HisDataBytes=%d %s (Line:%d)", user, int(rows.size()), "UserDataIO", __LINE__);
        m_journalCount = uint32_t(rows.size() / sizeof(JournalRecord));
        m_journalDownload.resize(m_journalCount);
        if (m_journalCount)
            std::memcpy(static_cast<void*>(m_journalDownload.data()), rows.data(), rows.size());
        WriteJournal(user);
    }
    // Last, once the journals are on file and their old cached rows dropped.
    PrepareDayStates();
}

void CUserDataIO::WriteHoldings(uint32_t user)
{
    // Held while writing, so ReadHoldings on another thread, which takes the same lock, does not
    // meet a half-written file.
    plat::CsLock lock(ModuleSync().sync);
    const std::string path = HoldingsPath(user);
    moxavel::CreatePathFolders(path.c_str());
    WriteRecordFile(path, m_holdingsDownload);
    m_holdingsDownload.clear();
    m_holdingsCount = 0;
}

void CUserDataIO::WriteJournal(uint32_t user)
{
    plat::CsLock lock(ModuleSync().sync);
    const std::string path = JournalPath(user);
    moxavel::CreatePathFolders(path.c_str());
    WriteRecordFile(path, m_journalDownload);
    m_journalDownload.clear();
    m_journalCount = 0;
    // The cached rows are the old journal: the next read takes the new one.
    const auto it = m_journalCache.find(user);
    // The entry stays and only its rows go, because ReadJournal takes empty rows as not yet
    // loaded. The computed days belonged to the old rows and are reset with them.
    if (it != m_journalCache.end()) {
        it->second.rows.clear();
        it->second.computedDays = 0;
    }
}

std::vector<HoldingRecord> CUserDataIO::HoldingRows(uint32_t user)
{
    plat::CsLock lock(ModuleSync().sync);
    return ReadRecordFile<HoldingRecord>(HoldingsPath(user));
}

int CUserDataIO::ReadHoldings(uint32_t user, HoldingRecord* buffer)
{
    // HoldingRows takes this lock again, which works because the owning thread may re-enter it.
    plat::CsLock lock(ModuleSync().sync);
    const std::vector<HoldingRecord> rows = HoldingRows(user);
    // No size is passed, so the buffer must have room for every row. A caller that first asks for
    // the count with a null buffer has to hold the lock over both calls, or a download may change
    // the file in between.
    if (buffer && !rows.empty())
        std::memcpy(static_cast<void*>(buffer), rows.data(), rows.size() * sizeof(HoldingRecord));
    return int(rows.size());
}

int CUserDataIO::ReadJournal(uint32_t user, JournalRecord* buffer)
{
    plat::CsLock lock(ModuleSync().sync);
    JournalCache& cache = m_journalCache[user];
    // Empty rows mean not loaded, so a user whose journal has no records goes to the file on each
    // call.
    if (!cache.rows.empty()) {
        if (buffer) {
            std::memcpy(static_cast<void*>(buffer), cache.rows.data(), cache.rows.size() * sizeof(JournalRecord));
            // Counts only the copies served from the cache; the first read from the file and mere
            // count queries are left out.
            ++cache.readCount;
        }
        return int(cache.rows.size());
    }
    cache.rows = ReadRecordFile<JournalRecord>(JournalPath(user));
    if (buffer && !cache.rows.empty())
        std::memcpy(static_cast<void*>(buffer), cache.rows.data(), cache.rows.size() * sizeof(JournalRecord));
    return int(cache.rows.size());
}

std::vector<uint32_t> CUserDataIO::FigureUsers() const
{
    std::vector<uint32_t> ids;
    // Bounded by the list and the count alike, with a negative count taken as zero.
    for (size_t i = 0; i < m_users.size() && i < size_t(std::max<int16_t>(m_userCount, 0)); ++i)
        ids.push_back(uint32_t{m_users[i].id}); // a copy: the packed field may sit at any address
    return ids;
}

void CUserDataIO::BuildSecurityList(uint32_t user)
{
    plat::CsLock lock(ModuleSync().sync);
    // Looked up with find, so a user without journal or holdings gets no empty entry in either
    // map; the builder receives null for the side that is absent.
    const auto cache = m_journalCache.find(user);
    const auto held = m_statistics.holdings.find(user);
    m_securityLists[user] = figures::BuildSecurityEntries(cache == m_journalCache.end() ? nullptr : &cache->second.rows,
        held == m_statistics.holdings.end() ? nullptr : &held->second, '3');
}

void CUserDataIO::ComputeStatistics()
{
    // The calculation itself lives in figures, which works on this object and the market; the
    // methods below pass the broker mode as well.
    figures::ComputeStatistics(*this, m_market);
}

void CUserDataIO::PrepareDayStates()
{
    figures::PrepareDayStates(*this, m_market, FigureMode::Broker());
}

void CUserDataIO::ComputeDayStates(uint32_t user, int wanted)
{
    figures::ComputeDayStates(*this, m_market, FigureMode::Broker(), user, wanted);
}

void CUserDataIO::ComputeCostSeries(uint32_t user, int16_t market, const char* code, float* prices, int dayCount)
{
    figures::ComputeCostSeries(*this, m_market, FigureMode::Broker(), user, market, code, prices, dayCount);
}
