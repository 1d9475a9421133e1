// Arbitrary bytes as each file the portfolio plug-in reads: the users file,
// holdings and journal files (through the account store, with its date
// repair and business-code additions), a day file, ywconfig.dat and a
// counter mapping file (through the host take-over).
//
// One client with its user and account is made for the process: the store
// keeps nothing of a file between reloads, so each input goes through the
// same loaders a fresh client would run on it.
#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/core/HostDataTakeOver.h"
#include "account_plugin/data/RecordFile.h"
#include "account_plugin/data/UserRecord.h"
#include "account_plugin/data/SecurityClass.h"

#include "fuzz/FuzzScratch.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kAccountFilesFed[] = {"Users.icq", "ywconfig.dat", "cur.dat", "his.dat", "fuzzcounter.dat",
                                             "vipdoc\\SH\\lday\\SH600000.day"};

// Every fed file is a further name of Users.icq, so one write per input
// gives all of them the input. The loaders delete cur.dat and his.dat, and
// a name that no longer is the same file is made again.
struct AccountFilesSetup {
    std::string native = fuzzscratch::MakeFolder("accountfiles");
    std::string root = plat::ToWinPath(native) + "\\";
    std::string fed[std::size(kAccountFilesFed)]; // native paths, looked up once
    std::unique_ptr<CBrokerData> client;
    AccountFilesSetup()
    {
        moxavel::CreatePathFolders((root + "vipdoc\\SH\\lday\\").c_str());
        for (size_t i = 0; i < std::size(kAccountFilesFed); ++i) {
            fed[i] = native + "/" + kAccountFilesFed[i];
            for (char& c : fed[i])
                if (c == '\\')
                    c = '/';
        }
        client = std::make_unique<CBrokerData>(root, root + "data\\");
        client->Start(0, false);
        client->AddUser("fuzz", "");
        AccountRecord a = {};
        std::memcpy(a.relay, "r", 1);
        client->AddAccount(0, a);
    }
};

// Makes every fed name one of the file the input was written to; false
// when it cannot (each is then written on its own).
bool AccountFilesLinked(const AccountFilesSetup& setup)
{
    struct stat first {};
    if (::stat(setup.fed[0].c_str(), &first) != 0)
        return false;
    for (size_t i = 1; i < std::size(kAccountFilesFed); ++i) {
        struct stat st {};
        if (::stat(setup.fed[i].c_str(), &st) == 0) {
            if (st.st_ino == first.st_ino && st.st_dev == first.st_dev)
                continue;
            ::unlink(setup.fed[i].c_str());
        }
        if (::link(setup.fed[0].c_str(), setup.fed[i].c_str()) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    static AccountFilesSetup setup;
    const std::string& root = setup.root;
    CBrokerData& client = *setup.client;
    if (!fuzzscratch::WriteBytes(setup.fed[0], data, size))
        return 0;
    if (!AccountFilesLinked(setup))
        for (size_t i = 1; i < std::size(kAccountFilesFed); ++i)
            if (!fuzzscratch::WriteBytes(setup.fed[i], data, size))
                return 0;
    if (ReadUsersFile(root + "Users.icq").size() != size / sizeof(UserRecord))
        std::abort();

    // What a new client reads of its program folder.
    ResetBusinessTables();
    ReadBusinessConfig(root + "ywconfig.dat");
    CounterMapTable().clear();
    TakeOverHostData(client, "fuzzcounter", (root + "cur.dat").c_str(), (root + "his.dat").c_str());
    client.ReloadAccounts();
    const int rows = client.ReadJournal(0, nullptr);
    if (rows < 0 || size_t(rows) > size / sizeof(JournalRecord))
        std::abort();
    std::vector<JournalRecord> journal(size_t(rows) + 1);
    client.ReadJournal(0, journal.data());
    client.ReadHoldings(0, nullptr);
    client.AccountStore()->BuildSecurityList(0);

    std::vector<KLineBar> bars(size / 32 + 1);
    if (client.ReadDayRecords(int(bars.size()), "600000", 1, bars.data()) != int(size / 32))
        std::abort();
    client.GetDayRecord(1, "600000", 20260105);
    return 0;
}
