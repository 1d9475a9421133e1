// The account store's holdings statistics, day states and cost prices: the
// shared figures over the store's users in account mode.
#include "account_plugin/data/AccountStore.h"

namespace {

// Adapter between the account store and the shared figures functions: calls go straight to
// CAccountStore, so the journal caches, security lists and statistics it hands out by reference
// are the store's, and the figures functions change them in place. It holds a plain reference, so
// it must not outlive the store; the methods below build one on the stack for a single call.
class AccountFigureStore : public FigureStore {
public:
    explicit AccountFigureStore(CAccountStore& store) : m_store(store) {}
    std::vector<uint32_t> FigureUsers() const override
    {
        std::vector<uint32_t> ids;
        for (const UserRecord& u : m_store.Users())
            ids.push_back(uint32_t{u.id}); // a copy: the packed field may sit at any address
        return ids;
    }
    std::vector<HoldingRecord> HoldingRows(uint32_t user) override { return m_store.HoldingRows(user); }
    int ReadJournal(uint32_t user, JournalRecord* buffer) override { return m_store.ReadJournal(user, buffer); }
    std::map<uint32_t, JournalCache>& JournalCaches() override { return m_store.JournalCaches(); }
    std::vector<SecurityEntry>& SecurityListOf(uint32_t user) override { return m_store.SecurityListMap()[user]; }
    void BuildSecurityList(uint32_t user) override { m_store.BuildSecurityList(user); }
    const std::vector<int32_t>& TradingDates() const override { return m_store.TradingCalendar(); }
    HoldingsStatistics& Statistics() override { return m_store.Statistics(); }

private:
    CAccountStore& m_store;
};

} // namespace

void CAccountStore::ComputeStatistics()
{
    // Prices come from the market, so without one the statistics stay as they were instead of
    // being emptied.
    if (!m_market)
        return;
    AccountFigureStore s(*this);
    figures::ComputeStatistics(s, *m_market);
}

void CAccountStore::PrepareDayStates()
{
    if (!m_market)
        return;
    AccountFigureStore s(*this);
    figures::PrepareDayStates(s, *m_market, FigureMode::Account());
}

void CAccountStore::ComputeDayStates(uint32_t user, int wanted)
{
    if (!m_market)
        return;
    AccountFigureStore s(*this);
    figures::ComputeDayStates(s, *m_market, FigureMode::Account(), user, wanted);
}

void CAccountStore::ComputeCostSeries(uint32_t user, int16_t market, const char* code, float* prices, int dayCount)
{
    // Without a market the prices array is left untouched, so the caller has to fill it before the
    // call.
    if (!m_market)
        return;
    AccountFigureStore s(*this);
    figures::ComputeCostSeries(s, *m_market, FigureMode::Account(), user, market, code, prices, dayCount);
}
