#pragma once
// The institution rating window: the ratings and earnings forecasts of the
// local rating file in three tabs (the last week's, all, the current
// security's). The current security follows the active view on a timer;
// only the third tab's caption changes until the tab is chosen.

#include "terminal/analysis/ListRows.h"

#include "terminal/analysis/RankedListDlg.h"

#include <cstdint>
#include <vector>

class CLinkStatic;
class CSimpleListCtrl;
class QTabBar;
struct StockRecord;

#pragma pack(push, 1)
struct RatingRecord {
    char code[7];
    int32_t institution;
    int32_t rating;
    int32_t date;
    char targetPrice[21];
    float eps[3];
};
#pragma pack(pop)
static_assert(sizeof(RatingRecord) == 52);

// "卖出" .. "买入" for 1..5, "无" otherwise.
const char* RatingText(int rating);
// Icon index of a rating: rating - 1, and 2 for "无".
int RatingIcon(int rating);

class CRatingDlg : public CRankedListDlg {
public:
    static constexpr int IDD = 11003;
    static constexpr UINT kMsgShowSecurity = 6042;
    static constexpr int kTimer = 256;
    enum { IDC_NOTE = 1726 };

    explicit CRatingDlg(HWND frame, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Reads the rating table (again).
    void LoadRecords();
    void FillList(int tab);
    void OnShowSecurity(int number, int open);
    void OnColumnClick(int column) override;
    void OnTimer();

    int CurrentTab() const { return m_tab; }
    const StockRecord* CurrentSecurity() const { return m_stock; }
    const std::vector<ListRow>& Rows() const { return m_rows; }
    const ListSortState& Sort() const { return m_sort; }

private:
    void SetTab(int tab);

    void OnTabChanged(int tab) override;

    CLinkStatic* m_note;
    std::vector<RatingRecord> m_records;
    std::vector<ListRow> m_rows;
    std::vector<QIcon> m_icons;
    int m_tab = 2;
    const StockRecord* m_stock = nullptr;
    ListSortState m_sort{3, false};
};
