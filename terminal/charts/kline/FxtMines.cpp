// Information mines on the K-line: the news titles of the security from the
// information service, kept per security for the connection, marked on the
// day bars they belong to, and the information pages of the auxiliary area.

#include "terminal/charts/kline/FxtUnit.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/vistome/Vistome.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Titles are kept as raw bytes, and this is the step from one record to the next.
constexpr size_t kMineRecord = sizeof(ext_info_title);
constexpr int kMineCachedStocks = 6000;
constexpr int kMineMaxTitles = kVistomeMaxTitles;
constexpr int kMineMaxAnnouncements = 350;

// Gives null when there is no table or the number lies outside 0 to 5999, so callers test the
// result before using it.
StockDataCacheEntry* MineCacheOf(int number)
{
    StockDataCacheEntry* table = StockDataCacheTable(0);
    return table && number >= 0 && number < kMineCachedStocks ? &table[number] : nullptr;
}

// The count occupies the first two bytes of head, where OnMineTitles writes it. Copying the bytes
// avoids relying on their alignment.
int16_t MineCachedCount(const StockDataCacheEntry& e)
{
    int16_t n;
    std::memcpy(&n, e.head, sizeof n);
    return n;
}

int32_t MineDate(const uint8_t* record)
{
    int32_t d;
    std::memcpy(&d, record + offsetof(ext_info_title, date), sizeof d);
    return d;
}

int16_t MineKind(const uint8_t* record)
{
    int16_t k;
    std::memcpy(&k, record + offsetof(ext_info_title, valid), sizeof k);
    return k;
}

} // namespace

// Empties the old titles first, so a unit that may not show mines ends up with none. A cached
// block is used at once; otherwise the service is asked, and OnMineTitles takes the titles over.
void CFxtUnit::LoadMineTitles()
{
    data.mineTitles.clear();
    data.mineTitleCount = 0;
    if (style > 100 || !INFO_IsConnect() || !stock)
        return;
    // The presence of a block decides, not its count: a security known to have no titles is not
    // asked for again.
    if (StockDataCacheEntry* c = MineCacheOf(stockNo); c && c->block) {
        // The stored count is limited to the whole records in the block, so the copy below stays
        // inside it.
        const int n = std::clamp<int>(MineCachedCount(*c), 0, static_cast<int>(c->block->size() / kMineRecord));
        if (n > 0) {
            data.mineTitleCount = n;
            data.mineTitles.assign(c->block->begin(), c->block->begin() + static_cast<long>(n * kMineRecord));
        }
        MarkMineBars();
        return;
    }
    char code[10] = {};
    std::memcpy(code, stock->code, strnlen(stock->code, sizeof stock->code));
    const int32_t first[2] = {0, 0};
    int32_t second[2] = {0, 0};
    INFO_AskMineTitle(market, code, 1, first, second);
}

void CFxtUnit::OnMineTitles(int code)
{
    if (!INFO_IsConnect() || !stock)
        return;
    if (code != 0) {
        // The answer names the security by its code from the third character.
        const size_t len = strnlen(stock->code, sizeof stock->code);
        // "SH600000" gives 600000, and "SZ000001" gives 1 because atoi drops the leading zeros. A
        // code of two characters or fewer gives 0, which matches no non-zero answer. An answer of
        // 0 skips this check altogether.
        const int own = len > 2 ? std::atoi(std::string(stock->code + 2, len - 2).c_str()) : 0;
        if (code != own)
            return;
    }
    const int n = std::clamp(INFO_GetMineNum(), 0, kMineMaxTitles);
    if (n > 0) {
        std::vector<uint8_t> titles(static_cast<size_t>(n) * kMineRecord, 0);
        // The service may deliver fewer titles than it announced; the clamp keeps the result
        // within the n records allocated, and a negative result counts as none.
        const int got = std::clamp(INFO_GetMineTitle(n, reinterpret_cast<ext_info_title*>(titles.data())), 0, n);
        // A list whose first record is of another kind is not ours.
        if (got <= 0 || MineKind(titles.data()) != 2) {
            data.mineTitles.clear();
            data.mineTitleCount = 0;
            // Leaves before the cache is touched, so a foreign list is not stored for this
            // security.
            return;
        }
        titles.resize(static_cast<size_t>(got) * kMineRecord);
        for (int i = 0; i < got; ++i) // each title ends inside its record
            titles[static_cast<size_t>(i) * kMineRecord + offsetof(ext_info_title, title) + sizeof(ext_info_title::title) - 1] = 0;
        data.mineTitles = std::move(titles);
        data.mineTitleCount = got;
    }
    if (StockDataCacheEntry* c = MineCacheOf(stockNo)) {
        // The count is narrowed to 16 bits here, so kMineMaxTitles must stay within that range.
        const int16_t count = static_cast<int16_t>(data.mineTitleCount);
        std::memcpy(c->head, &count, sizeof count);
        delete c->block;
        // The entry owns its block, hence the delete before it is replaced. One zeroed record is
        // added beyond the titles, so the block has contents even when the count is 0.
        c->block = new std::vector<uint8_t>(static_cast<size_t>(data.mineTitleCount + 1) * kMineRecord, 0);
        std::copy(data.mineTitles.begin(),
                  data.mineTitles.begin() + static_cast<long>(data.mineTitleCount * kMineRecord), c->block->begin());
    }
    MarkMineBars();
}

// Fills three lines of each FXK_THUNDER entry in the main pane: a flag, the index of the bar's
// newest title, and the number of titles. HitTest reads the first two to find the mark and its
// title.
void CFxtUnit::MarkMineBars()
{
    if (style > 100)
        return;
    // Comes before the check for empty titles, so visible pages are refreshed for a security
    // without any.
    if (UserSettings().ActTogether)
        ShowInfoPages(0, 0, -1);
    if (data.mineTitles.empty() || data.barCount <= 0 || !bars())
        return;
    const int count = std::min<int>(data.mineTitleCount, static_cast<int>(data.mineTitles.size() / kMineRecord));
    for (int s = 0; s < geo.panes[0].entryCount; ++s) {
        FxtEntry* e = geo.panes[0].entries[s];
        if (!e || e->kind != FXK_THUNDER || e->capacity < data.barCount || !e->lines[0] || !e->lines[1] || !e->lines[2])
            continue;
        // Old marks are wiped before the period test, so a period that is not day-based shows
        // none.
        for (int k = 0; k < 3; ++k)
            std::fill(e->lines[k], e->lines[k] + data.barCount, 0.0f);
        if (!IsDayBasedPeriod(period))
            continue;
        // Titles come newest first: each belongs to the newest bar not after it.
        int k = 0;
        // k moves on through the titles and does not go back. With bars dated 10, 12, 15 and
        // titles dated 16, 13, 12, 9, bar 15 gets title 0, bar 12 gets index 1 with a count of 2,
        // and title 9 is older than every bar and stays unmarked.
        for (int j = data.barCount - 1; j >= 0; --j) {
            const int32_t barDate = Bar(j).date;
            bool first = true;
            while (k < count && MineDate(data.mineTitles.data() + static_cast<size_t>(k) * kMineRecord) >= barDate) {
                if (first) {
                    e->lines[0][j] = 1.0f;
                    e->lines[1][j] = static_cast<float>(k);
                    first = false;
                }
                e->lines[2][j] += 1.0f;
                ++k;
            }
        }
    }
    Repaint();
}

// With both flags 0 this is a mere refresh, done when the auxiliary bar is visible. Otherwise the
// requested pages are brought up first and then filled.
void CFxtUnit::ShowInfoPages(int showMine, int showAnnouncements, int selected)
{
    ViewHost* host = ViewHost::Get();
    if (showMine) {
        if (host) {
            host->ShowAssistPage(4);
            if (showAnnouncements)
                host->ShowAssistPage(6);
        }
    } else if (showAnnouncements) {
        if (host)
            host->ShowAssistPage(6);
    } else if (!host || !host->AssistBarVisible()) {
        return;
    }
    if (!stock || isExtended)
        return;
    char code[10] = {};
    std::memcpy(code, stock->code, strnlen(stock->code, sizeof stock->code));
    // Each page only where the auxiliary area has it.
    auto page = [](int kind) { return HostAssistPage(kind); };
    const int titles = std::min<int>(data.mineTitleCount, static_cast<int>(data.mineTitles.size() / kMineRecord));
    if (HWND one = page(1))
        INFO_ShowFunc(one, 1, 1, 0, market, code, titles,
                      titles > 0 ? reinterpret_cast<const ext_info_title*>(data.mineTitles.data()) : nullptr, nullptr,
                      selected);
    if (HWND two = page(2))
        INFO_ShowFunc(two, 2, 0, 0, market, code, 0, nullptr, nullptr, -1);
    // The announcement page is filled on request alone, so a refresh from MarkMineBars leaves its
    // contents and selection as they are.
    HWND three = showAnnouncements ? page(3) : nullptr;
    if (three) {
        // Limited by the stored count, by 350 and by the whole 104-byte records present: 1040
        // bytes allow at most 10.
        const int n = std::clamp<int>(
            data.ggbwCount, 0, std::min<int>(kMineMaxAnnouncements, static_cast<int>(data.ggbwTitles.size() / 104)));
        INFO_ShowFunc(three, 3, 0, 0, market, code, n, nullptr,
                      n > 0 ? reinterpret_cast<const ext_ggbw_title*>(data.ggbwTitles.data()) : nullptr, selected);
    }
}
