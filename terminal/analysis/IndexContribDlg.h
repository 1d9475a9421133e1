#pragma once
// The index contribution window: for four indexes, how many index points
// each member contributes to today's change, ranked. The members, their
// previous closes and weights are fixed when the window opens; the timer and
// the tabs recompute only the contributions.

#include "terminal/analysis/ListRows.h"
#include "terminal/market/IndexStockList.h"

#include "terminal/analysis/RankedListDlg.h"

#include <functional>
#include <string>
#include <vector>

class CSimpleListCtrl;
class QTabBar;
struct StockRecord;

// Free-float ratio in bands: up to 0.1 as it is, then up to the next tenth
// through 0.7, above 0.7 the whole.
float BandedFreeFloatRatio(float ratio);

class CIndexContribDlg : public CRankedListDlg {
public:
    static constexpr int IDD = 11005;
    static constexpr UINT kMsgSelectTab = 6043;
    static constexpr int kTimer = 256;
    static constexpr int kTimerMs = 90000;
    static constexpr int kCapacity = 6000;
    enum { IDC_EXPORT = 1593 };

    // frame: told with 167 when the window closes (null: nobody).
    explicit CIndexContribDlg(HWND frame, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void BuildMemberLists();
    void FillList(int tab);
    void SelectTab(int tab);
    void OnColumnClick(int column) override;
    void OnExport();
    // The share base a member enters tab t with (0: not a member).
    static float ShareBase(int tab, const StockRecord& record);
    // Whether a security is a candidate of tab t (blocks aside).
    static bool IsMember(int tab, const StockRecord& record, int dataDate);

    int CurrentTab() const { return m_tab; }
    const std::vector<ListRow>& Rows() const { return m_rows; }
    const CIndexStockList& MemberList(int tab) const { return m_lists[tab]; }
    const ListSortState& Sort() const { return m_sort; }

    // The save-file chooser (default name in, path out); the platform's
    // dialog unless set. And where a written file opens.
    std::function<bool(const std::string& defaultName, std::string* path)> chooseFile;
    std::function<void(const std::string& path)> openFile;

private:
    std::vector<int16_t> Candidates(int tab) const;
    void ShowRows();

    void OnTabChanged(int tab) override;

    CIndexStockList m_lists[4];
    bool m_usable[4] = {};
    int m_tab = 0;
    ListSortState m_sort;
    std::vector<ListRow> m_rows;
    std::vector<QIcon> m_icons;
};
