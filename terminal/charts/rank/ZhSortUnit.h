#pragma once
// The comprehensive ranking unit, type 13 of the custom layouts: up to nine
// ranking panels of one market choice, from the quote server while online
// (one request, refreshed by the owner window's timer) and ranked from the
// stored quotes offline. GUI thread only.

#include "terminal/charts/rank/ZhSortModel.h"
#include "terminal/view/units/Unit.h"

#include <array>
#include <vector>

constexpr UINT kZhSortTimer = 26214;
constexpr uint32_t kZhSortMsgTitles = 198;
constexpr uint32_t kZhSortMsgChoice = 203;
constexpr uint32_t kZhSortMsgRefresh = 5112;
constexpr int kZhSortReplySub = 8;
constexpr UINT kZhSortCmdOptions = 33536;
constexpr UINT kZhSortCmdChoiceBase = 225;

// What a panel painter needs of its owner: the rows, the selection and
// where things go. The unit and the window differ only in these numbers.
struct ZhSortPanelGeometry {
    int rows = 6;           // rows drawn per panel
    int firstRow = 22;      // y of row 0 below the panel top
    int nameX = 5;          // name left of the panel
    int priceX = 0, priceWidth = 0, valueX = 0, valueWidth = 0; // filled per panel
    int frameLeft = 4, frameBottom = 1;
    int selectedRow = -1;   // row of this panel that is selected, -1 none
    bool centredTitle = false;
    bool online = false;
    bool stopAtMissing = false; // online rows end at the first unknown entry
};
// Draws one panel: title, rows (offline from the local list, online from
// the block), the selection frame.
void PaintZhSortPanel(CDC* dc, const RECT& r, int kind, const char* title, const ZhSortPanelGeometry& g,
                      const std::array<int16_t, kZhSortMaxRows>& local, const RankingPageBlock& block);
// The security of an entry: online by its code, offline from the list.
int16_t ZhSortEntryStock(bool online, int kind, int row, const ZhSortLocalLists& local,
                         const std::array<RankingPageBlock, kZhSortKinds>& table);

class CZhSortUnit : public CUnit {
public:
    explicit CZhSortUnit(const UnitCreateInfo* info);
    ~CZhSortUnit() override;
protected:
    bool OnPaint(bool reload) override;
    int OnKey(uint32_t key) override;
    int OnTimer(uint32_t id) override;
    int OnReply(int sub) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    void GetSettings(int* layoutSize, std::string* arrangement, int* choice) const;
    void GetArrangement(int** out) { *out = m_arrangement.data(); }
    // Restores what the layout file holds (checked).
    void ApplySettings(int layoutSize, const char* arrangement, int choice);
    void SetLayoutSize(int d) { m_layoutSize = CheckedLayoutSize(d); }
    // Commands 225 + c: the owner sets the choice, then sends 203.
    void SetChoice(int c) { m_choice = CheckedChoice(c); }
    int GetCurrentStock() const;
    void BuildTitles() { BuildZhSortTitles(&m_titles); }
    int HitTestCell(int x, int y) const;
    void Refresh();

    int menuIconX() const { return m_menuIconX; }
    int layoutSize() const { return m_layoutSize; }
    int choice() const { return m_choice; }
    int rows() const { return m_rows; }
    int selected() const { return m_selected; }
    void SetSelected(int cell) { m_selected = cell; }
    const std::vector<int16_t>& list() const { return m_list; }
    const ZhSortLocalLists& localLists() const { return m_local; }
    const std::array<RankingPageBlock, kZhSortKinds>& table() const { return m_table; }
    const std::array<RECT, kZhSortKinds>& rects() const { return m_rects; }
    const ZhSortTitles& titles() const { return m_titles; }
    int requests = 0;

private:
    void LoadList();
    // The title bar's height in the panels' font; 0 without a device.
    int TitleBarHeight() const;
    // Rows per panel for the unit's present size (kept when too small),
    // the selected cell staying on its kind and row.
    void TakeRows(int rows);
    void Paint();
    void ShowMenu(int x, int y);
    int KeyDown(uint32_t key);

    int m_menuIconX = 0;
    int m_layoutSize = 2;
    std::array<int, kZhSortKinds> m_arrangement = IdentityArrangement();
    int m_choice = kZhSortDefaultChoice;
    ZhSortTitles m_titles{};
    std::array<RECT, kZhSortKinds> m_rects{};
    std::vector<int16_t> m_list;
    ZhSortLocalLists m_local{};
    std::array<RankingPageBlock, kZhSortKinds> m_table{};
    int m_rows = 6;
    int m_selected = -1;
    int m_timerRefresh = 0;
};

CUnit* MakeZhSortUnit(const UnitCreateInfo& info);
