/*
 * Builds zeroed holding and journal rows, a weekday calendar and a hand-filled market, and feeds
 * them to two stores through real files in a temporary folder. In both rigs a test fills the rig's
 * market and calls Add for its users before Load or Start, because those two calls read the rows
 * in and compute the figures. AccountRig goes through the store's own write calls, while BrokerRig
 * puts raw record images and the users file on disk itself.
 */
#pragma once
// Rows, a calendar and a market for the figures' tests: holdings and
// journal rows by their fields, and a market whose quotes and day closes
// are given by the test (the market-data link's boundary).

#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/data/AccountStore.h"
#include "account_plugin/data/HoldingsFigures.h"
#include "account_plugin/data/RecordFile.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/net/UserDataIO.h"

#include "tests/support/TempFolder.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline HoldingRecord Held(char kind, const char* code, int32_t quantity, char currency = '0', int64_t amount = 0)
{
    HoldingRecord h;
    // Zeroes the whole row first, so fields that are not passed in, such as the holder and cost
    // price, are 0 on disk too.
    std::memset(&h, 0, sizeof h);
    h.kind = kind;
    h.currency = currency;
    // A six-digit code fills the field with no terminator, so readers must stop after six
    // characters; a shorter one is followed by zeros.
    std::memcpy(h.code, code, std::min<size_t>(6, std::strlen(code)));
    h.quantity = quantity;
    h.amount = amount;
    return h;
}

inline HoldingRecord Cash(char currency, int64_t amount)
{
    return Held('M', "", 0, currency, amount);
}

inline JournalRecord Row(uint32_t date, const char* business, char kind, const char* code, int32_t quantity,
    int64_t amount, char currency = '0')
{
    JournalRecord j;
    std::memset(&j, 0, sizeof j);
    j.date = date;
    CopyTextField(j.business, business);
    j.kind = kind;
    j.currency = currency;
    std::memcpy(j.code, code, std::min<size_t>(6, std::strlen(code)));
    j.quantity = quantity;
    j.amount = amount;
    return j;
}

// Trading days from 2026-01-05 on, weekdays only.
inline std::vector<int32_t> Weekdays(int n)
{
    std::vector<int32_t> out;
    int y = 2026, m = 1, d = 5, wd = 1; // a Monday
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (int(out.size()) < n) {
        if (wd >= 1 && wd <= 5)
            out.push_back(y * 10000 + m * 100 + d);
        // 0 is Sunday and 6 Saturday, so Weekdays(6) gives 20260105 to 20260109 and then 20260112.
        wd = (wd + 1) % 7;
        if (++d > kDays[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    return out;
}

class TestMarket : public FigureMarket {
public:
    QuoteInfo HeldQuote(const char* code, int market) override
    {
        // A code without a quote gets a zeroed entry here, so its price comes out as 0 instead of
        // failing.
        QuoteInfo& q = quotes[Key(market, code)];
        // Works on a reference into the map: the reference price is stored as the last price, and
        // a test can see the change in quotes afterwards.
        if (q.lastPrice < 0.001f)
            q.lastPrice = q.refPrice;
        return q;
    }
    std::vector<KLineBar> DayBars(int market, const char* code) override
    {
        // Counts the reads per security, so a test can tell whether bars were fetched again.
        ++barReads[Key(market, code)];
        return bars[Key(market, code)];
    }
    void SetQuote(int market, const char* code, float ref, float last = 0)
    {
        QuoteInfo q = {};
        q.refPrice = ref;
        q.lastPrice = last;
        quotes[Key(market, code)] = q;
    }
    void SetClose(int market, const char* code, int32_t date, float close)
    {
        KLineBar b = {};
        b.date = date;
        b.close = close;
        std::vector<KLineBar>& v = bars[Key(market, code)];
        auto at = v.begin();
        // Keeps the bars in ascending date order whatever the order of calls: 20260106 set after
        // 20260105 and 20260107 lands between them. A date already there only has its close
        // replaced.
        while (at != v.end() && at->date < date)
            ++at;
        if (at != v.end() && at->date == date)
            at->close = close;
        else
            v.insert(at, b);
    }
    // Market 1 and code 600000 give "1600000". The length is capped at six because a code taken
    // from a record may have no terminator.
    static std::string Key(int market, const char* code) { return std::string(1, market ? '1' : '0') + std::string(code, strnlen(code, 6)); }
    std::map<std::string, QuoteInfo> quotes;
    std::map<std::string, std::vector<KLineBar>> bars;
    std::map<std::string, int> barReads;
};


// An account store with users of one account each, on real files.
struct AccountRig {
    explicit AccountRig(const std::vector<int32_t>& calendar)
    {
        ResetBusinessTables();
        store = std::make_unique<CAccountStore>(dir.winPath(), [] { return std::tm{}; });
        store->SetTradingCalendar(calendar);
    }
    uint32_t Add(const std::vector<HoldingRecord>& holdings, const std::vector<JournalRecord>& journal)
    {
        const std::string name = "user" + std::to_string(store->UserCount());
        store->AddUser(name.c_str(), "pw");
        // Ids are positions in the store, so the first user added is 0 and the next is 1.
        const uint32_t id = uint32_t(store->UserCount() - 1);
        AccountRecord a;
        std::memset(&a, 0, sizeof a);
        CopyTextField(a.relay, name);
        CopyTextField(a.branch, "B1");
        CopyTextField(a.account, "A" + name);
        store->AddAccount(id, a);
        store->WriteHoldings(id, int(holdings.size()), holdings.data());
        store->WriteJournal(id, int(journal.size()), journal.data());
        return id;
    }
    // Statistics and prepared day states, as a selected account has them.
    void Load()
    {
        // The market goes in before Reload, which already needs prices for the market values.
        store->SetFigureMarket(&market);
        store->Reload();
    }
    qortest::TempFolder dir;
    TestMarket market;
    // Declared last and so destroyed first, while the market it points to and its folder still
    // exist.
    std::unique_ptr<CAccountStore> store;
};

// Broker mode from the files of an earlier download (offline start).
struct BrokerRig {
    explicit BrokerRig(const std::vector<int32_t>& calendar) : calendar(calendar) { ResetBusinessTables(); }
    uint32_t Add(uint32_t id, const std::vector<HoldingRecord>& holdings, const std::vector<JournalRecord>& journal = {})
    {
        UserRecord u;
        std::memset(&u, 0, sizeof u);
        u.id = id;
        CopyTextField(u.nickname, "c" + std::to_string(id));
        users.push_back(u);
        const std::string sid = std::to_string(id);
        // The files are plain arrays of records without a header; an empty vector gives an empty
        // file.
        dir.write("Broker/" + sid + "/" + sid + ".now",
            std::string(reinterpret_cast<const char*>(holdings.data()), holdings.size() * sizeof(HoldingRecord)));
        dir.write("Broker/" + sid + "/" + sid + ".his",
            std::string(reinterpret_cast<const char*>(journal.data()), journal.size() * sizeof(JournalRecord)));
        return id;
    }
    CUserDataIO& Start()
    {
        // The users file is written only here, from the users collected so far, so an Add after
        // Start is not seen by the running object.
        WriteUsersFile(dir.winPath() + "Broker\\Users.icq", users);
        io = std::make_unique<CUserDataIO>(dir.winPath(), market);
        io->SetTradingCalendar(calendar);
        io->Start();
        return *io;
    }
    qortest::TempFolder dir;
    TestMarket market;
    std::vector<int32_t> calendar;
    std::vector<UserRecord> users;
    std::unique_ptr<CUserDataIO> io;
};
