// The take-over of the host's files, per counter, against the files a
// Python writer of the conversion made (tests/fixtures/account_plugin/
// takeover/make_takeover.py).
#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/core/HostDataTakeOver.h"
#include "account_plugin/data/TextFields.h"

#include "platform/fs/File.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::string Fixture(const std::string& name)
{
    std::ifstream in(qortest::SourceDir() / "tests/fixtures/account_plugin/takeover" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The trading client's holdings as the plug-in must read them, written
// again here from the two layouts: a security row's 32-bit cost at 24
// widened over bytes 28..31 by its sign, cash rows unchanged.
std::string WidenedHoldings(std::string bytes)
{
    for (size_t at = 0; at + 44 <= bytes.size(); at += 44) {
        if (bytes[at] == 'M')
            continue;
        const char fill = (static_cast<unsigned char>(bytes[at + 27]) & 0x80) ? '\xff' : '\0';
        // The held quantity the client wrote at 28 takes the place of the
        // available one at 32.
        bytes.replace(at + 32, 4, bytes.substr(at + 28, 4));
        bytes.replace(at + 28, 4, 4, fill);
    }
    return bytes.substr(0, bytes.size() / 44 * 44);
}

// A data client in account mode whose user 0 has the host's account.
struct Host {
    Host() : data(dir.winPath(), dir.winPath() + "data\\")
    {
        data.Start(0, false);
        data.AddUser("trader", "");
        AccountRecord a;
        std::memset(&a, 0, sizeof a);
        CopyTextField(a.relay, "relay");
        CopyTextField(a.branch, "0101");
        CopyTextField(a.account, "880001");
        data.AddAccount(0, a);
    }
    // Writes a file through the platform (GBK names).
    void Put(const std::string& name, const std::string& bytes)
    {
        plat::File f;
        ASSERT_TRUE(f.Open(dir.winPath() + name, plat::File::modeCreate | plat::File::modeWrite));
        ASSERT_TRUE(f.Write(bytes.data(), UINT(bytes.size())));
    }
    std::string Journal() { return dir.read("data/relay_0101_880001/current.his"); }
    std::string Holdings() { return dir.read("data/relay_0101_880001/current.now"); }
    qortest::TempFolder dir;
    CBrokerData data;
};

const char* const kCounters[] = {"演示柜台", "Ulvaro接口", "Vesk2.0接口"};

} // namespace

TEST(HostDataTakeOver, EachCounterAsThePythonWriter)
{
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CounterMapTable().clear();
        Host h;
        h.Put(std::string(kCounters[i]) + ".dat", Fixture("counter_map.txt"));
        h.Put("cur.dat", Fixture("cur.dat"));
        h.Put("his.dat", Fixture("his.dat")); // 2050 bytes: ten rows and 50 trailing bytes
        EXPECT_EQ(CounterIndex(kCounters[i]), i);
        TakeOverHostData(h.data, kCounters[i], (h.dir.winPath() + "cur.dat").c_str(),
                         (h.dir.winPath() + "his.dat").c_str());
        EXPECT_EQ(h.Holdings(), Fixture("expected.now"));
        const std::string want = Fixture("expected" + std::to_string(i) + ".his");
        ASSERT_EQ(h.Journal().size(), want.size());
        for (size_t r = 0; r < want.size() / 200; ++r)
            EXPECT_EQ(h.Journal().substr(r * 200, 200), want.substr(r * 200, 200)) << "row " << r;
        EXPECT_FALSE(h.dir.exists("cur.dat"));
        EXPECT_FALSE(h.dir.exists("his.dat"));
        EXPECT_EQ(CounterMapTable().size(), 5u); // the incomplete last row is none
        EXPECT_EQ(BusinessCodes().count("\xC7\xF2\xB9\xC9\xC8\xEB\xD5\xCA"), 0u);
    }
    EXPECT_EQ(CounterIndex("ulvaro接口"), 1);
    EXPECT_EQ(CounterIndex("other"), 0);
}

// A cost the client wrote in 32 bits reads back as the same 64-bit cost,
// also when negative and when the quantity beside it is set, and the
// quantity is the held one beside it (not the available one after it); a
// cash row keeps its bytes.
TEST(HostDataTakeOver, SecurityCostsAreWidenedAndCashRowsKept)
{
    CounterMapTable().clear();
    struct Case {
        char kind;
        int32_t cost;
        int32_t quantity;
    } cases[] = {{'1', 10125, 100}, {'0', -2500, 7}, {'3', INT32_MAX, -1}, {'M', 0, 0}};
    std::string cur;
    for (const Case& c : cases) {
        std::string row(44, '\0');
        row[0] = c.kind;
        std::memcpy(&row[24], &c.cost, 4);
        std::memcpy(&row[28], &c.quantity, 4);
        if (c.kind == 'M')
            std::memset(&row[28], 0x5a, 16); // the client's two money fields
        cur += row;
    }
    Host h;
    h.Put("cur.dat", cur + "tail");
    TakeOverHostData(h.data, "演示柜台", (h.dir.winPath() + "cur.dat").c_str(), nullptr);
    const std::string now = h.Holdings();
    ASSERT_EQ(now.size(), 4 * 44u);
    EXPECT_EQ(now, WidenedHoldings(cur));
    for (size_t i = 0; i < 3; ++i) {
        HoldingRecord r;
        std::memcpy(&r, now.data() + i * 44, 44);
        EXPECT_EQ(r.costPrice, cases[i].cost) << i;
        EXPECT_EQ(r.quantity, cases[i].quantity) << i;
    }
    EXPECT_EQ(now.substr(3 * 44), cur.substr(3 * 44));
}

TEST(HostDataTakeOver, ShortMissingAndRepeated)
{
    CounterMapTable().clear();
    Host h;
    // 450 bytes: two rows.
    h.Put("his.dat", Fixture("his.dat").substr(0, 450));
    TakeOverHostData(h.data, "演示柜台", nullptr, (h.dir.winPath() + "his.dat").c_str());
    EXPECT_EQ(h.Journal().size(), 400u);
    EXPECT_EQ(CounterMapTable().size(), 0u); // no counter file
    // Without a mapping the rows keep their texts, saved as their names too.
    EXPECT_STREQ(h.Journal().c_str() + 8, "\xD6\xA4\xC8\xAF\xC2\xF2\xC8\xEB");
    EXPECT_STREQ(h.Journal().c_str() + 140, "\xD6\xA4\xC8\xAF\xC2\xF2\xC8\xEB");

    // A missing journal: the holdings are still copied, the journal stays, both host files go.
    h.Put("cur.dat", Fixture("cur.dat"));
    TakeOverHostData(h.data, "演示柜台", (h.dir.winPath() + "cur.dat").c_str(), (h.dir.winPath() + "no.dat").c_str());
    EXPECT_EQ(h.Holdings(), Fixture("expected.now"));
    EXPECT_EQ(h.Journal().size(), 400u);
    EXPECT_FALSE(h.dir.exists("cur.dat"));

    // Two calls with the same counter file: each row twice, the same conversion.
    h.Put("Vesk2.0接口.dat", Fixture("counter_map.txt"));
    for (int call = 0; call < 2; ++call) {
        h.Put("his.dat", Fixture("his.dat"));
        TakeOverHostData(h.data, "Vesk2.0接口", nullptr, (h.dir.winPath() + "his.dat").c_str());
        EXPECT_EQ(h.Journal(), Fixture("expected2.his")) << call;
    }
    EXPECT_EQ(CounterMapTable().size(), 10u);

    // Broker mode has no store: only the host's files are deleted.
    qortest::TempFolder other;
    CBrokerData broker(other.winPath(), other.winPath());
    broker.Start(1, false);
    other.write("cur.dat", "x");
    other.write("his.dat", "y");
    TakeOverHostData(broker, "演示柜台", (other.winPath() + "cur.dat").c_str(), (other.winPath() + "his.dat").c_str());
    EXPECT_FALSE(other.exists("cur.dat"));
    EXPECT_FALSE(other.exists("his.dat"));
}
