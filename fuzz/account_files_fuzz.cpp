// Arbitrary bytes as each file the portfolio plug-in reads: the users file,
// holdings and journal files (through the account store, with its date
// repair and business-code additions), a day file, ywconfig.dat and a
// counter mapping file (through the host take-over).
#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/BusinessCodes.h"
#include "account_plugin/core/HostDataTakeOver.h"
#include "account_plugin/data/RecordFile.h"
#include "account_plugin/data/UserRecord.h"
#include "account_plugin/net/SecurityClass.h"

#include "fuzz/FuzzScratch.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Put(const std::string& winFolder, const char* name, const uint8_t* data, size_t size)
{
    const std::string path = winFolder + name;
    moxavel::CreatePathFolders(path.c_str());
    return fuzzscratch::WriteWinFile(path, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    static const std::string root = fuzzscratch::MakeWinFolder("accountfiles");
    if (!Put(root, "Users.icq", data, size) || !Put(root, "ywconfig.dat", data, size)
        || !Put(root, "cur.dat", data, size) || !Put(root, "his.dat", data, size))
        return 0;
    if (ReadUsersFile(root + "Users.icq").size() != size / sizeof(UserRecord))
        std::abort();

    CounterMapTable().clear();
    CBrokerData client(root, root + "data\\");
    client.Start(0, false);
    client.AddUser("fuzz", "");
    AccountRecord a = {};
    std::memcpy(a.relay, "r", 1);
    client.AddAccount(0, a);
    Put(root, "fuzzcounter.dat", data, size);
    Put(root, "data\\r__\\current.his", data, size);
    TakeOverHostData(client, "fuzzcounter", (root + "cur.dat").c_str(), (root + "his.dat").c_str());
    client.ReloadAccounts();
    const int rows = client.ReadJournal(0, nullptr);
    if (rows < 0 || size_t(rows) > size / sizeof(JournalRecord))
        std::abort();
    std::vector<JournalRecord> journal(size_t(rows) + 1);
    client.ReadJournal(0, journal.data());
    client.ReadHoldings(0, nullptr);
    client.AccountStore()->BuildSecurityList(0);

    Put(root, "vipdoc\\SH\\lday\\SH600000.day", data, size);
    std::vector<KLineBar> bars(size / 32 + 1);
    if (client.ReadDayRecords(int(bars.size()), "600000", 1, bars.data()) != int(size / 32))
        std::abort();
    client.GetDayRecord(1, "600000", 20260105);
    return 0;
}
