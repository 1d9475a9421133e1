#pragma once
// The comprehensive ranking shared by the layout unit and the floating
// window: the nine kinds and their titles, the fourteen market choices, the
// offline ranking over the stored quotes, the online table, the panel
// geometry, hit tests and key steps, and the layout-file settings.

#include "terminal/link/HqProtocol.h"

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kZhSortKinds = 9;
constexpr int kZhSortChoices = 14;
constexpr int kZhSortMaxRows = 20;
constexpr int kZhSortTitleSize = 25;
constexpr int kZhSortDefaultChoice = 6;
constexpr float kZhSortNone = 7654321.0f;

// Key codes the rankings step with.
constexpr int kZhKeyEnter = 0x0D, kZhKeyLeft = 0x25, kZhKeyUp = 0x26, kZhKeyRight = 0x27, kZhKeyDown = 0x28;

// The panel of one kind as the server sends it: price and value are floats
// on the wire, kept as their bits in the link's block.
using RankingPageBlock = RankingPanel;
float RankingPrice(const RankingPageBlock& block, int entry);
float RankingValue(const RankingPageBlock& block, int entry);
bool IsRankingNone(float value);

// The name of market choice 0..13; null otherwise.
const char* ZhSortMarketName(int choice);

// Titles by kind (GBK). setDialog: the settings dialog's wording of 6 and 7.
using ZhSortTitles = std::array<std::array<char, kZhSortTitleSize>, kZhSortKinds>;
// The N-minute period of kinds 3 and 4: ZFPeriod with the newer ranking
// protocol, 5 without.
int ZhSortPeriod();
void BuildZhSortTitles(ZhSortTitles* titles, bool setDialog = false);

// What the value column of a kind looks like.
enum class ZhSortColumn { Signed, Plain, Amount };
ZhSortColumn ZhSortColumnOf(int kind);
// The offline value type of a kind (2 never has a value) and its order.
int ZhSortValueType(int kind);
bool ZhSortDescending(int kind);

// The offline ranking value of a security; kZhSortNone when there is none.
float GetRankValue(int type, int16_t number);
// Sorts the list in place: ascending by value, ties by number; descending
// is the exact reverse; securities without a value go last in that order.
void SortByRankValue(std::vector<int16_t>& list, int type, bool descending);
// The offline result lists: for each kind the first min(rows, count)
// numbers, -1 after them.
using ZhSortLocalLists = std::array<std::array<int16_t, kZhSortMaxRows>, kZhSortKinds>;
void RankOffline(const std::vector<int16_t>& list, int rows, ZhSortLocalLists* out);

// The securities of a market choice (the built-in category); empty for a
// choice outside 0..13.
std::vector<int16_t> LoadZhSortStocks(int choice);

// Layout-file settings of a unit.
struct ZhSortSettings {
    int layoutSize = 2;                            // SortNum
    std::array<int, kZhSortKinds> arrangement{};   // SortOpt
    int choice = kZhSortDefaultChoice;             // GPType
};
std::array<int, kZhSortKinds> IdentityArrangement();
bool IsArrangement(const std::array<int, kZhSortKinds>& a);
// Nine digits, or "012345678" when any entry is out of 0..8.
std::string FormatArrangement(const std::array<int, kZhSortKinds>& a);
// Accepts only nine digits that are a permutation of 0..8; else the identity.
std::array<int, kZhSortKinds> ParseArrangement(const char* text);
int CheckedLayoutSize(int value);   // 2 or 3, else 2
int CheckedChoice(int value);       // 0..13, else 6
// "=>" of the settings dialog: kind k goes to position p, the kind there to
// k's old position. False (nothing changed) for an argument out of range.
bool AssignKindToPosition(std::array<int, kZhSortKinds>& a, int kind, int position);

// Unit geometry: panels only when large enough; rectangles by kind.
struct ZhSortUnitLayout {
    bool panels = false;
    int rows = 6;
    std::array<RECT, kZhSortKinds> rects{};
};
bool ZhSortUnitShowsPanels(int d, int width, int height);
// titleHeight: the title bar's height; rows keeps `previousRows` when too small.
ZhSortUnitLayout LayoutZhSortUnit(int d, const std::array<int, kZhSortKinds>& arrangement, int width, int height,
                                  int titleHeight, int previousRows);
// Cell under a point: kind x rows + row, or -1. rowTop: 18 for the unit,
// 21 for the window; cellStride: rows for the unit, 20 for the window.
int HitTestZhSort(const std::array<RECT, kZhSortKinds>& rects, int rows, int listCount, int x, int y, int rowTop,
                  int cellStride);
// The unit's keys (kZhKeyLeft .. kZhKeyDown) on cell s; the new cell.
int StepZhSortUnitCell(int s, int key, int d, int rows);

// The window's styles: visible kinds, panel grid, rows and first-row offset.
struct ZhSortStyle {
    std::array<short, kZhSortKinds> visible{};
    int panelRows = 3, panelColumns = 3, rows = 6, offset = 0;
};
ZhSortStyle ZhSortStyleOf(int style);
// k moves count visible kinds forward or back (wrapping 8 <-> 0); k outside
// 0..8 gives 0.
int StepVisibleKind(const std::array<short, kZhSortKinds>& visible, int k, int count, bool forward);
std::array<RECT, kZhSortKinds> LayoutZhSortWindow(const ZhSortStyle& style, int width, int height);
// The window's keys on cell s (kind x 20 + row); the new cell, -1 for a key
// it does not step with.
int StepZhSortWindowCell(const ZhSortStyle& style, int styleNumber, int s, int key);
