// The minute chart's information mines: the titles of the news about the
// security, kept per security for 45 seconds, marked at their minutes, and
// the information pages of the auxiliary area.

#include "terminal/charts/minute/ZstUnit.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The tip lists at most this many titles of a slot; MineTipText puts dots in place of the rest.
constexpr int kMineTipTitles = 8;

// Indexed directly by stock number, so a lookup needs no search; an entry with count 0 holds
// nothing.
ZstMineCacheEntry g_mineCache[kZstMineCacheSize];

// The title text, read only inside its record.
std::string MineTitleText(const ext_info_title& t) { return std::string(t.title, strnlen(t.title, sizeof t.title)); }

} // namespace

ZstMineCacheEntry* ZstMineCache(int stockNumber)
{
    // A number outside the table gives null, which callers take as "not cached" and go on without
    // an entry.
    return stockNumber >= 0 && stockNumber < kZstMineCacheSize ? &g_mineCache[stockNumber] : nullptr;
}

void ClearZstMineCache()
{
    for (ZstMineCacheEntry& e : g_mineCache)
        e = ZstMineCacheEntry{};
}

bool& ZstAssistBarVisible()
{
    static bool visible = false;
    return visible;
}

// Drops the marks of the previous security first, then fills them from a fresh cache entry or asks
// the information service. After a request the titles are collected in OnMineTitles, so until then
// the chart has no mines.
void CZstUnit::RequestMines()
{
    if (!stock)
        return;
    mineTitles.clear();
    mineCount = 0;
    mineSlotCount = 0;
    selectedMine = -1;
    if (style >= 3 || !INFO_IsConnect())
        return;
    if (ZstMineCacheEntry* e = isExtended ? nullptr : ZstMineCache(stockNo)) {
        // The stamp is a second of the day: with a life of 45 seconds, an entry stamped 36000
        // serves up to second 36044. The count test keeps an entry that was never filled from
        // passing as fresh.
        if (e->count > 0 && GetSecondOfDay() < e->stamp + kZstMineSeconds) {
            mineTitles.assign(e->titles.begin(), e->titles.begin() + e->count);
            mineCount = e->count;
            BuildMineSlots();
            return;
        }
    }
    // A historyDate of 0 stands for the table's current data date. Both ends of the range are the
    // same, so the request covers one day.
    const int32_t date = historyDate != 0 ? historyDate : TableState().dataDate;
    const int32_t dates[2] = {date, date};
    int32_t second = 0;
    INFO_AskMineTitle(market, stock->code, 0, dates, &second);
}

void CZstUnit::OnMineTitles(uint32_t wParam)
{
    if (!stock)
        return;
    // The number is read after the code's two leading characters. An answer carrying another
    // number belongs to another security; a wParam of 0 is accepted for whichever is shown.
    const int own = std::atoi(stock->code + 2);
    if ((wParam != 0 && static_cast<int>(wParam) != own) || !INFO_IsConnect())
        return;
    // The limit 0x7FFF matters because the cache count and the slots' first index are stored as
    // int16_t.
    const int n = std::clamp(INFO_GetMineNum(), 0, 0x7FFF);
    if (n <= 0)
        return;
    mineTitles.assign(static_cast<size_t>(n), ext_info_title{});
    // Fewer titles than announced may be delivered, so the list is cut to the returned count and
    // mineCount stays equal to its size.
    mineCount = std::clamp(INFO_GetMineTitle(n, mineTitles.data()), 0, n);
    mineTitles.resize(static_cast<size_t>(mineCount));
    // The first record decides for the whole answer: unless its valid field is 1, titles and marks
    // are all dropped and nothing is cached.
    if (mineCount == 0 || mineTitles[0].valid != 1) {
        mineTitles.clear();
        mineCount = 0;
        mineSlotCount = 0;
        return;
    }
    if (ZstMineCacheEntry* e = isExtended ? nullptr : ZstMineCache(stockNo)) {
        e->stamp = GetSecondOfDay();
        e->count = static_cast<int16_t>(mineCount);
        e->titles = mineTitles;
    }
    BuildMineSlots();
}

// Groups the titles by trading minute into slots, then repaints. A slot keeps only the index of
// its first title and a count, and takes kind and type from that first title.
void CZstUnit::BuildMineSlots()
{
    if (mineCount <= 0)
        return;
    mineSlotCount = 0;
    const TradeSessions& s = sessions;
    for (int j = 0; j < mineCount && j < static_cast<int>(mineTitles.size()); ++j) {
        const ext_info_title& t = mineTitles[static_cast<size_t>(j)];
        const int hhmmss = std::max(int32_t{t.time}, 0); // a copy: the record is packed
        // The time is HHMMSS: 93105 gives 9 * 60 + 31 = 571.
        int minute = (hhmmss / 10000) * 60 + (hhmmss % 10000) / 100;
        minute = std::max(minute, static_cast<int>(s.open(0)));
        minute = std::min(minute, static_cast<int>(s.close(3)));
        // News from a break moves to the next session's opening: with a close at 690 and the next
        // open at 780, minute 730 becomes 780.
        if (minute > s.close(0) && minute < s.open(1))
            minute = s.open(1);
        else if (minute > s.close(1) && minute < s.open(2))
            minute = s.open(2);
        int at = -1;
        for (int k = 0; k < mineSlotCount; ++k)
            if (mineSlots[k].minute == minute) {
                at = k;
                break;
            }
        if (at >= 0) {
            ++mineSlots[at].count;
        } else if (mineSlotCount < kZstPoints) {
            ZstMineSlot& slot = mineSlots[mineSlotCount++];
            slot.minute = static_cast<int16_t>(minute);
            slot.count = 1;
            slot.first = static_cast<int16_t>(j);
            slot.kind = t.kind == 0 ? 1 : 0;
            slot.type = t.type;
        }
    }
    if (openAfterLoading)
        ProcessMsg(UM_MINE_MARKS, 0, 0);
    Paint();
    // With both page flags 0 this opens no page; it only refreshes the auxiliary area if that is
    // already shown.
    if (UserSettings().ActTogether)
        ShowInfoPages(0, 0, -1);
}

void CZstUnit::ShowInfoPages(int showMinePage, int showNewsPage, int item)
{
    const auto show = HostShowAssistPage;
    if (showMinePage) {
        show(4);
        if (showNewsPage)
            show(6);
    } else if (showNewsPage) {
        show(6);
    } else if (!ZstAssistShown()) {
        return;
    }
    if (!stock || isExtended)
        return;
    // Each page only where the auxiliary area has it.
    if (HWND one = HostAssistPage(1))
        INFO_ShowFunc(one, 1, 0, 0, market, stock->code, mineCount, mineTitles.empty() ? nullptr : mineTitles.data(),
                      nullptr, item);
    if (HWND two = HostAssistPage(2))
        INFO_ShowFunc(two, 2, 0, 0, market, stock->code, 0, nullptr, nullptr, -1);
}

void CZstUnit::PostNewsRefresh()
{
    if (UserSettings().ActTogether)
        ProcessMsg(AppGlobals().msgReReadGgbw, 0, 0);
}

// Reads the titles from s.first onward, so it relies on titles of one minute lying next to each
// other in mineTitles. A slot out of range gives the heading alone.
std::string CZstUnit::MineTipText(int slot) const
{
    std::string text = "实时信息地雷(双击标记或按16进入查看)\n";
    if (slot < 0 || slot >= mineSlotCount)
        return text;
    const ZstMineSlot& s = mineSlots[slot];
    for (int k = 0; k < s.count; ++k) {
        const int j = s.first + k;
        if (j < 0 || j >= static_cast<int>(mineTitles.size()))
            break;
        // A slot of 11 titles shows the titles 0 to 7, then the dots, and stops.
        if (k == kMineTipTitles) {
            text += "........";
            break;
        }
        if (k > 0)
            text += "\r\n";
        text += MineTitleText(mineTitles[static_cast<size_t>(j)]);
    }
    return text;
}

// Works in two stages. If the mouse is not at the fixed spot near the chart's top left, it is
// moved there and the tip and selection are cleared. A call with the mouse already there puts the
// chart cursor on the selected mine and shows its tip.
void CZstUnit::StepMine()
{
    QWidget* view = dynamic_cast<QWidget*>(ownerView);
    const QPoint local(rect.left + geo.left, 20);
    const QPoint target = view ? view->mapToGlobal(local) : local;
    if (QCursor::pos() != target) {
        QCursor::setPos(target);
        tooltipText.clear();
        UpdateTip(true);
        selectedMine = -1;
        return;
    }
    if (selectedMine < 0 || selectedMine >= mineSlotCount)
        return;
    if (!cursorShown) {
        cursorShown = cursorDrawn = 1;
        Paint();
    }
    const ZstMineSlot& s = mineSlots[selectedMine];
    // The axis may cover a single session, so a mine outside it gets neither cursor nor tip.
    if (axisCount > 0 && s.minute >= axisOpen[0] && s.minute <= axisClose[axisCount - 1]) {
        const int x = MinuteToX(s.minute, -1);
        cursorPos = POINT{std::min(x + 3, geo.right - 5), geo.middle};
        cursorShown = cursorDrawn = 1;
        QCursor::setPos(target);
        tooltipText = MineTipText(selectedMine);
        UpdateTip(true);
    }
}
