// The settings reader, the business tables and ywconfig.dat, the data
// client's modes and trading calendar, and the account store's edge cases,
// on real files in a temporary folder.
#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BrokerIni.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/RecordFile.h"
#include "account_plugin/data/TextFields.h"

#include "terminal/market/HistoryFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds one 50-byte row of ywconfig.dat: code at bytes 0-5, name at 6-13, six flag bytes at
// 14-19, description at 20-49. The texts are copied without a terminator and rely on the zero
// fill, so a code must fit 6 bytes, a name 8 and a description 30; a longer description would
// write past the string.
std::string Row50(const char* code, const char* name, const uint8_t flags[6], const char* description)
{
    std::string r(50, '\0');
    std::memcpy(r.data(), code, std::strlen(code));
    std::memcpy(r.data() + 6, name, std::strlen(name));
    std::memcpy(r.data() + 14, flags, 6);
    std::memcpy(r.data() + 20, description, std::strlen(description));
    return r;
}

// The record is zeroed first, so the id and folder stay blank for the store to assign. number102
// is a parameter because it helps tell accounts apart: the store test gets a second row by
// changing it from 0 to 1.
AccountRecord Account(const char* relay, const char* branch, const char* account, int16_t n102 = 0)
{
    AccountRecord a;
    std::memset(&a, 0, sizeof a);
    CopyTextField(a.relay, relay);
    CopyTextField(a.branch, branch);
    CopyTextField(a.account, account);
    a.number102 = n102;
    return a;
}

// Gives the raw bytes of one day-file record, ready to be joined with others into a file. The
// calendar test looks at the date alone; the close is a filler.
std::string DayRecord(int32_t date)
{
    DayFileRecord r = {};
    r.date = date;
    r.close = 300000;
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// The code field takes at most six bytes and no terminator, unlike the text fields. A literal that
// starts with a zero byte has length 0, so nothing is copied and the code stays all zeros, as the
// cash row needs.
JournalRecord Journal(uint32_t date, const char* business, char kind, const char* code, const char* name = "")
{
    JournalRecord j;
    std::memset(&j, 0, sizeof j);
    j.date = date;
    CopyTextField(j.business, business);
    j.kind = kind;
    std::memcpy(j.code, code, std::min<size_t>(6, std::strlen(code)));
    CopyTextField(j.name, name);
    return j;
}

// Month and year stay zero, since the folder suffix is made of day, hour, minute and second alone.
std::tm At(int day, int hour, int minute, int second)
{
    std::tm t = {};
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

} // namespace

TEST(BrokerIni, ReadsValuesAndCreatesAnAbsentFile)
{
    qortest::TempFolder dir;
    CBrokerIni ini;
    EXPECT_STREQ(ini.GetString("IPAddress01"), ""); // no file yet
    EXPECT_EQ(ini.GetInt("Port01"), 0);
    ASSERT_EQ(ini.SetFile((dir.winPath() + "absent.cfg").c_str(), "HqHost"), 1);
    EXPECT_TRUE(dir.exists("absent.cfg"));
    // The spaces around the address must be trimmed from the value, and Port01 is parsed as a
    // number from the same section.
    dir.write("connect.cfg", "[HqHost]\r\nIPAddress01= 10.1.1.1 \r\nPort01=7709\r\n[Other]\r\nKey=v\r\n");
    ASSERT_EQ(ini.SetFile((dir.winPath() + "connect.cfg").c_str(), "HqHost"), 1);
    EXPECT_STREQ(ini.GetString("IPAddress01"), "10.1.1.1");
    EXPECT_EQ(ini.GetInt("Port01"), 7709);
    EXPECT_EQ(ini.GetInt("Missing"), 0);
    EXPECT_STREQ(ini.GetString("Missing"), "");
    // Without a second argument the section given to SetFile is searched; a second argument names
    // another section of the same file.
    EXPECT_STREQ(ini.GetString("Key", "Other"), "v");
    // A file that cannot be created makes SetFile return 0, and the reader must go on answering
    // from the last good file.
    EXPECT_EQ(ini.SetFile((dir.winPath() + "no\\such\\folder\\x.cfg").c_str(), "X"), 0);
    EXPECT_EQ(ini.GetInt("Port01"), 7709); // the file before stays
}

TEST(BusinessCodes, BuiltInsAndTheConfigurationFile)
{
    qortest::TempFolder dir;
    const uint8_t all[6] = {1, 1, 1, 1, 1, 1};
    // Only the second and sixth flags are set, so a reader that took the flag bytes in the wrong
    // order would disagree with the positionFlag and buySellFlag checks for 4015.
    const uint8_t some[6] = {0, 1, 0, 0, 0, 1};
    // 120 bytes: two rows; the last 20 bytes are no row.
    dir.write("ywconfig.dat", Row50("4011", "SELL", all, "sale") + Row50("4015", "\xCB\xCD", some, "gift")
                                  + std::string(20, '9'));
    // Constructing the client is what fills the process-wide business table, so the table is
    // looked at only afterwards.
    CBrokerData data(dir.winPath(), dir.winPath() + "data\\");
    const BusinessCodeTable& t = BusinessCodes();
    ASSERT_EQ(t.count("4011"), 1u);
    EXPECT_EQ(t.at("4011").name, "SELL");
    EXPECT_EQ(t.at("4011").capitalTransferFlag, 1);
    EXPECT_EQ(t.at("4011").costNeutralFlag, 1);
    EXPECT_EQ(t.at("4011").description, "sale");
    EXPECT_EQ(t.at("4015").positionFlag, 1);
    EXPECT_EQ(t.at("4015").buySellFlag, 0);
    EXPECT_EQ(t.at("4012").name, "买");
    EXPECT_EQ(t.at("4012").tradeFlag, 1);
    EXPECT_EQ(t.at("2001").cashFlowFlag, 1);
    EXPECT_EQ(t.at("2002").positionFlag, 1);
    EXPECT_EQ(t.at("").positionFlag, 0);
    // Five built-ins (4011, 4012, 2001, 2002 and the empty code) plus 4015 from the file make six.
    // The file's 4011 replaces the built-in one instead of adding to it, and the 20 trailing bytes
    // add nothing.
    EXPECT_EQ(t.size(), 6u);
    EXPECT_EQ(MarketNames().at('M').name, "资金");
    EXPECT_EQ(MarketNames().at('5').character, '5');

    // Built anew by the next client: a missing file leaves the built-ins.
    qortest::TempFolder other;
    CBrokerData again(other.winPath(), other.winPath());
    EXPECT_EQ(BusinessCodes().at("4011").name, "卖");
    EXPECT_EQ(BusinessCodes().count("4015"), 0u);
}

TEST(BrokerData, ModesAndTheTradingCalendar)
{
    qortest::TempFolder dir;
    // The calendar comes from the dates of this day file. Its two trailing bytes are less than a
    // record, so two days are counted.
    dir.write("vipdoc/sh/lday/sh999999.day", DayRecord(20260105) + DayRecord(20260106) + "xx");
    CBrokerData broker(dir.winPath(), dir.winPath() + "data\\");
    // A first argument of 1 selects broker mode, where no account store exists; 0, used further
    // down, selects account mode.
    broker.Start(1, false);
    EXPECT_EQ(broker.AddUser("a", "b"), 1); // broker mode: without effect
    EXPECT_EQ(broker.UserCount(), 0);
    EXPECT_EQ(broker.AccountStore(), nullptr);
    EXPECT_EQ(broker.DayCount(), 2);

    CBrokerData data(dir.winPath(), dir.winPath() + "data\\");
    data.Start(0, false);
    ASSERT_NE(data.AccountStore(), nullptr);
    EXPECT_EQ(data.AccountStore()->TradingCalendar(), (std::vector<int32_t>{20260105, 20260106}));
    EXPECT_EQ(data.AddUser("trader", "pw"), 1);
    EXPECT_EQ(data.UserCount(), 1);
    EXPECT_STREQ(data.GetUser(0)->nickname, "trader");
    EXPECT_EQ(data.UserAt(1), nullptr);

    // Without the day file the store still exists in account mode, but its calendar is empty.
    qortest::TempFolder empty;
    CBrokerData none(empty.winPath(), empty.winPath());
    none.Start(0, false);
    EXPECT_EQ(none.DayCount(), 0);
    EXPECT_TRUE(none.AccountStore()->TradingCalendar().empty());
}

TEST(AccountStore, UsersAccountsAndFolders)
{
    qortest::TempFolder dir;
    // The clock is passed in and fixed at day 7, 09:05:03, so that the suffix of a clashing folder
    // name can be foreseen.
    CAccountStore store(dir.winPath(), [] { return At(7, 9, 5, 3); });
    EXPECT_EQ(store.AddUser("trader", "pw"), 1);
    EXPECT_EQ(store.AddUser("trader", "other"), 0); // changes nothing
    EXPECT_EQ(store.UserCount(), 1);
    EXPECT_STREQ(store.FindUser(0).password, "pw");
    EXPECT_TRUE(dir.exists("H"));
    // An unknown id yields a zeroed record and not a failure, so callers can read its fields. The
    // unary plus hands gtest a temporary value instead of a reference to the record's own field.
    EXPECT_EQ(+store.FindUser(9).id, 0u); // the all-zero record
    EXPECT_STREQ(store.FindUser(9).nickname, "");

    // The first account: id 0, its folder, Accounts.dat with one row, selected, empty current files.
    ASSERT_EQ(store.AddAccount(0, Account("relay", "0101", "12345678")), 1);
    // This pointer is kept over the later AddAccount calls and must show their changes. The rows
    // are indexed anew each time, because growth of the vector may move its elements.
    const auto* rows = store.Accounts(0);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(+(*rows)[0].id, 0);
    EXPECT_STREQ((*rows)[0].folder, "relay_0101_12345678");
    EXPECT_EQ(dir.read("Accounts.dat").size(), 271u);
    EXPECT_EQ(dir.read("relay_0101_12345678/current.now"), "");
    EXPECT_EQ(dir.read("relay_0101_12345678/current.his"), "");
    EXPECT_EQ(store.Paths()[0].journal, dir.winPath() + "relay_0101_12345678\\current.his");
    EXPECT_EQ(store.FindUserRefs(0)->folderOrStem, "relay_0101_12345678");
    EXPECT_EQ(store.FindUserRefs(0)->branchOrFolder, "0101");
    EXPECT_EQ(+store.FindUser(0).accountCount, 1);

    // The same account again (case aside): no new row, the new texts, same id and folder.
    AccountRecord again = Account("other relay", "0101", "12345678");
    CopyTextField(again.text180, "new text");
    store.AddAccount(0, again);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_STREQ((*rows)[0].text180, "new text");
    EXPECT_STREQ((*rows)[0].relay, "other relay");
    EXPECT_STREQ((*rows)[0].folder, "relay_0101_12345678");

    // Another account whose keys give the same folder name, ignoring case: the suffix.
    store.AddAccount(0, Account("RELAY", "0101", "12345678", 1));
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(+(*rows)[1].id, 1);
    // The plain name would clash with the first folder where case is ignored, so day, hour, minute
    // and second are appended: 07, 09, 05, 03. The latest account also becomes the selected one.
    EXPECT_STREQ((*rows)[1].folder, "RELAY_0101_1234567807090503");
    EXPECT_EQ(+store.FindUser(0).currentAccount, 1);
    EXPECT_EQ(dir.read("Accounts.dat").size(), 542u);

    // Keys from the host cannot lead the folder out of the data root.
    store.AddAccount(0, Account("..", "..\\..", "x/y:z"));
    // Dots, slashes, backslashes and colons each become an underscore: two for the relay, five for
    // the branch, and one separator after each give nine before x_y_z.
    EXPECT_STREQ(rows->back().folder, "_________x_y_z");
    EXPECT_TRUE(dir.exists("_________x_y_z/current.his"));
}

TEST(AccountStore, JournalReadRepairAndCache)
{
    qortest::TempFolder dir;
    CAccountStore store(dir.winPath());
    store.SetTradingCalendar({20260105, 20260106});
    store.AddUser("u", "");
    store.AddAccount(0, Account("r", "b", "a"));
    // The business tables are shared by the whole process; resetting them drops codes that earlier
    // tests left behind, so 9999 is really unknown when the journal is read.
    ResetBusinessTables();
    std::vector<JournalRecord> rows = {
        Journal(0, "4012", '1', "600000"),
        Journal(20260106, "4011", '1', "600000"),
        Journal(20500102, "9999", '0', "000001", "\xBA\xEC\xB9\xC9"), // after 20500101; an unknown code
        Journal(20260107, "2001", 'M', "\0\0\0\0\0\0"),
    };
    store.WriteJournal(0, int(rows.size()), rows.data());
    EXPECT_EQ(dir.read("r_b_a/current.his").size(), 800u);
    // The caller supplies room for all rows. A null buffer, as used below, asks for the count
    // alone.
    std::vector<JournalRecord> got(4);
    ASSERT_EQ(store.ReadJournal(0, got.data()), 4);
    EXPECT_EQ(+got[0].date, 20260105u); // the first trading date
    EXPECT_EQ(+got[2].date, 20260106u); // the row before
    EXPECT_EQ(+got[3].date, 20260107u);
    // Reading a journal adds an unknown code to the table, with the row's name and with no
    // position flag.
    ASSERT_EQ(BusinessCodes().count("9999"), 1u);
    EXPECT_EQ(BusinessCodes().at("9999").name, "\xBA\xEC\xB9\xC9");
    EXPECT_EQ(BusinessCodes().at("9999").positionFlag, 0);

    // Served from the cache until Reload, even when the file changed.
    store.WriteJournal(0, 1, rows.data());
    EXPECT_EQ(store.ReadJournal(0, nullptr), 4);
    store.BuildSecurityList(0);
    ASSERT_NE(store.SecurityList(0), nullptr);
    ASSERT_EQ(store.SecurityList(0)->size(), 2u); // 0000001, 1600000; cash has none
    // The list is in key order, not journal order: 600000 comes first in the journal but has index
    // 1. The key starts with the kind, so 0600000 is a different security and gives -1.
    EXPECT_EQ(store.FindSecurityIndex(0, "1600000"), 1);
    EXPECT_EQ(store.FindSecurityIndex(0, "0000001"), 0);
    EXPECT_EQ(store.FindSecurityIndex(0, "0600000"), -1);
    store.Reload();
    EXPECT_EQ(store.ReadJournal(0, nullptr), 1);

    // A journal file with trailing bytes gives its whole rows; a missing one is created empty.
    dir.write("r_b_a/current.his", std::string(450, '\0'));
    store.Reload();
    EXPECT_EQ(store.ReadJournal(0, nullptr), 2);
    // 100 bytes hold two 44-byte rows and 12 bytes over. No Reload is needed between these steps,
    // as the holdings follow the file each time.
    dir.write("r_b_a/current.now", std::string(100, '\0'));
    EXPECT_EQ(store.ReadHoldings(0, nullptr), 2);
    std::filesystem::remove(dir.path() / "r_b_a" / "current.now");
    EXPECT_EQ(store.ReadHoldings(0, nullptr), 0);
    EXPECT_TRUE(dir.exists("r_b_a/current.now"));
    HoldingRecord h[2];
    std::memset(h, 7, sizeof h);
    store.WriteHoldings(0, 2, h);
    EXPECT_EQ(dir.read("r_b_a/current.now"), std::string(88, '\7'));
}
