#pragma once
// Which quote host a login attempt connects to and where it goes after a
// failed or timed-out attempt: retries on the same host, then the host's
// backup list, then the next host of the main list (in turn or at random).
// Headless: the login sequence asks it and acts on the answer. The retry
// count and the hosts tried at random count for the chooser's life, so the
// terminal keeps one chooser for the whole run.

#include "terminal/link/HostList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct LoginHostOptions {
    int reConnectNum = 0;  // retries on the same host before the next host
    bool randSwitch = false;
    bool hintSwitch = true; // ask before trying another host
    bool nlb = false;       // with NLB on nobody is asked
};

struct LoginHostTarget {
    std::string address;
    std::string name;
    int port = 0;
    bool backup = false; // a backup host of the main host
};

enum class NextHostResult {
    NotRetried,
    SameHost,   // retry on the same host
    BackupHost, // the next backup host of the current main host
    OtherHost,  // another main host became current
};

class CLoginHostChooser {
public:
    // Reads the backup hosts of a main host (its address) into list.
    using BackupReader = std::function<void(const std::string& address, HostList& list)>;
    // Asked before another main host is tried; false keeps the attempt ended.
    using HostQuestion = std::function<bool(const std::string& hostName)>;
    using Random = std::function<int()>;

    CLoginHostChooser(const HostList& hosts, LoginHostOptions options);

    void SetBackupReader(BackupReader reader) { m_readBackups = std::move(reader); }
    void SetQuestion(HostQuestion question) { m_ask = std::move(question); }
    void SetRandom(Random random) { m_random = std::move(random); }

    // The user picked a host (or the fastest-host search did).
    void SelectHost(int index);
    int Current() const { return m_current; }
    int RetryCount() const { return m_retries; }
    const HostList& Hosts() const { return m_hosts; }

    // The host the coming attempt connects to; false with an empty list.
    bool Target(LoginHostTarget& target);
    // After a failed attempt.
    NextHostResult Next();

private:
    NextHostResult OtherMainHost();

    HostList m_hosts;
    LoginHostOptions m_options;
    int m_current = 0;
    int m_first = -1;
    int m_retries = 0; // for the life of the chooser
    int m_remembered = -1;
    int m_backupIndex = -1;
    std::unique_ptr<HostList> m_backups;
    std::vector<int> m_tried; // random switching: hosts already tried
    BackupReader m_readBackups;
    HostQuestion m_ask;
    Random m_random;
};

// The question asked before another main host is tried; the host name follows.
extern const char kNextHostQuestion[];

// The status line of an attempt on the target.
const char* LoginHostStatus(const LoginHostTarget& target);
