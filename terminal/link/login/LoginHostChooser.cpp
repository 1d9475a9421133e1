/*
 * Supplies the host for each login attempt and moves on after a failed one. Target() fills in the
 * current main host or one of its backups, and Next() advances the position that the following
 * Target() reads, so the two are called in turn. Target() also loads the backup list, so Next()
 * can step through backups only after a Target() for the same main host. Retries are used up
 * first, then the backups, and then OtherMainHost() changes m_current.
 */
#include "terminal/link/login/LoginHostChooser.h"

#include "platform/thread/Tick.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::string FieldText(const char* field)
{
    // The field may fill all kHostTextSize bytes without a NUL, so the scan is bounded.
    return std::string(field, strnlen(field, kHostTextSize));
}

} // namespace

CLoginHostChooser::CLoginHostChooser(const HostList& hosts, LoginHostOptions options)
    : m_hosts(hosts), m_options(options), m_backups(std::make_unique<HostList>())
{
    m_hosts.count = std::clamp(m_hosts.count, 0, kMaxHosts);
    m_current = m_hosts.count > 0 ? std::clamp(m_hosts.primary, 0, m_hosts.count - 1) : -1;
    m_random = [] {
        static bool seeded = false;
        if (!seeded) {
            std::srand(static_cast<unsigned>(GetTickCount()));
            seeded = true;
        }
        return std::rand();
    };
}

void CLoginHostChooser::SelectHost(int index)
{
    if (index >= 0 && index < m_hosts.count)
        m_current = index;
}

bool CLoginHostChooser::Target(LoginHostTarget& t)
{
    if (m_current < 0 || m_current >= m_hosts.count)
        return false;
    if (m_current != m_remembered) {
        m_backups->count = 0;
        if (m_readBackups)
            m_readBackups(FieldText(m_hosts.address[m_current]), *m_backups);
        m_backups->count = std::clamp(m_backups->count, 0, kMaxHosts);
        m_backupIndex = -1;
        m_remembered = m_current;
    }
    if (m_backupIndex >= 0 && m_backupIndex < m_backups->count) {
        t.address = FieldText(m_backups->address[m_backupIndex]);
        t.name = FieldText(m_backups->name[m_backupIndex]);
        t.port = m_backups->port[m_backupIndex];
        t.backup = true;
    } else {
        t.address = FieldText(m_hosts.address[m_current]);
        t.name = FieldText(m_hosts.name[m_current]);
        t.port = m_hosts.port[m_current];
        t.backup = false;
    }
    return true;
}

NextHostResult CLoginHostChooser::Next()
{
    if (m_retries < m_options.reConnectNum) {
        ++m_retries;
        return NextHostResult::SameHost;
    }
    // Equality means the loaded backups belong to this main host. With 2 backups m_backupIndex
    // goes from -1 to 0 to 1, and the third call falls through.
    if (m_current == m_remembered) {
        if (m_backupIndex < m_backups->count - 1) {
            ++m_backupIndex;
            return NextHostResult::BackupHost;
        }
        // Makes the next Target() reload the backups and start at the main host again, even if
        // m_current does not change.
        m_remembered = -1;
    }
    return OtherMainHost();
}

NextHostResult CLoginHostChooser::OtherMainHost()
{
    const int count = m_hosts.count;
    if (count < 2 || m_current < 0)
        return NextHostResult::NotRetried;
    int next;
    if (m_options.randSwitch) {
        // With 3 hosts and a start at 0, the first call records 0 and the drawn host, the second
        // records the last one, and the third ends here.
        if (static_cast<int>(m_tried.size()) >= count)
            return NextHostResult::NotRetried;
        if (std::find(m_tried.begin(), m_tried.end(), m_current) == m_tried.end())
            m_tried.push_back(m_current);
        next = m_current;
        if (static_cast<int>(m_tried.size()) < count) {
            // Every index but the tried ones is still free, so this ends.
            do {
                // Unsigned arithmetic keeps the index within 0..count-1 even when m_random returns
                // a negative number.
                next = static_cast<int>(static_cast<unsigned>(m_random()) % static_cast<unsigned>(count));
            } while (std::find(m_tried.begin(), m_tried.end(), next) != m_tried.end());
        }
        if (std::find(m_tried.begin(), m_tried.end(), next) == m_tried.end())
            m_tried.push_back(next);
    } else {
        next = (m_current + 1) % count;
        // m_first is the host first moved away from: with 3 hosts and a start at 1 the order is 2,
        // 0, and then the round ends.
        if (next == m_first)
            return NextHostResult::NotRetried;
    }
    if (m_options.hintSwitch && !m_options.nlb && m_ask && !m_ask(FieldText(m_hosts.name[next])))
        return NextHostResult::NotRetried;
    if (m_first < 0)
        m_first = m_current;
    m_current = next;
    return NextHostResult::OtherHost;
}

const char kNextHostQuestion[] = "是否尝试连接另一行情主站:\n";

const char* LoginHostStatus(const LoginHostTarget& target)
{
    return target.backup ? "正在连接到备份主站,请稍等..." : "正在连接到主站,请稍等...";
}
