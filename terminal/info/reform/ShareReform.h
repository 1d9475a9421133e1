#pragma once
// The share-structure reform plans: the 78-byte records of the data update,
// the derived share counts and the 11 list columns, the plan texts, and the
// list window ("股改收益分析") that filters them by status and shows the
// selected plan's warrants and text.

#include "outside/listaro/Listaro.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class QPushButton;
class QTextEdit;
class CLinkStatic;
class QWidget;
struct StockRecord;

#pragma pack(push, 1)
struct ShareReformRecord {
    char code[7];
    uint8_t market;
    int8_t status;
    int32_t nonTradableBefore; // NB, 10,000 shares
    int32_t tradableBefore;    // CB
    uint8_t reserved[16];
    int32_t date;
    float priceBefore; // P0
    float priceOnDate; // P1
    int8_t type;       // T
    float ratio;       // R
    float cash;        // C, per 10 tradable shares
    float callRatio;
    float callPrice;
    int32_t callDate;
    float putRatio;
    float putPrice;
    int32_t putDate;
};
struct ShareReformColumnDef {
    int32_t code;
    char title[20]; // GBK, "&" between the header's two lines
    int32_t kind;   // 0 text, 1 real, 2 integer
    int32_t flag;
    int16_t decimals;
};
#pragma pack(pop)
static_assert(sizeof(ShareReformRecord) == 78);
static_assert(sizeof(ShareReformColumnDef) == 34);

constexpr int kShareReformColumns = 11;
extern const ShareReformColumnDef kShareReformColumnDefs[kShareReformColumns];
// "未列入计划" .. "其他" (GBK), status 0 to 6.
extern const char* const kShareReformStatusNames[7];
constexpr int kShareReformFilters = 8; // "全部" and the seven statuses

// The loaded records (whole records only).
std::vector<ShareReformRecord> LoadedShareReformRecords();
bool HasCall(const ShareReformRecord& r);
bool HasPut(const ShareReformRecord& r);
double CirculatingSharesAfter(const ShareReformRecord& r);
double NonCirculatingSharesAfter(const ShareReformRecord& r);
// The section of a plan in the plan text, trimmed; empty when none.
std::string GetPlanText(const std::string& text, int market, const char* code);
// The warrant lines and the plan's text shown under the list.
std::string BuildPlanInfoText(const ShareReformRecord& r, const std::string& planText);
// One cell of a record's row; a record without a security gets empty cells.
// `last` is the security's last price (its stored close when the last is
// below 0.0001); the tradable shares come from its record.
ListExCell GetCellValue(const ShareReformRecord& r, int column, const StockRecord* stock, double last);
// The filter's name (GBK): 0 "全部", k the status k - 1.
const char* ShareReformFilterName(int filter);
bool PassesShareReformFilter(const ShareReformRecord& r, int filter);

class CShareReformListDlg : public plat::Dialog {
public:
    static constexpr int IDD = 650;
    enum { IDC_TITLE = 1809, IDC_LIST = 1808, IDC_FILTER = 9006, IDC_INFO = 9033 };
    static constexpr UINT kMsgSelected = 2375;
    static constexpr UINT kMsgActivated = 2377;
    explicit CShareReformListDlg(QWidget* parent = nullptr);
    ~CShareReformListDlg() override;

    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FillPlanRows(int filter);
    void OnPlanSelected();
    void OnPlanActivated();
    void ChooseFilter(int filter);
    void Layout();

    int Filter() const { return m_filter; }
    CListCtrlEx* List() const { return m_list; }
    QTextEdit* InfoBox() const { return m_info; }
    std::string TitleText() const;
    QPushButton* FilterButton() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ShowFilterMenu();
    int SelectedRecord() const;

    QWidget* m_band = nullptr;
    CLinkStatic* m_title = nullptr;
    QPushButton* m_button = nullptr;
    CListCtrlEx* m_list = nullptr;
    QTextEdit* m_info = nullptr;
    int m_filter = 0;
    std::vector<ShareReformRecord> m_records;
};

class CMainFrame;
// Command 33088's steps after the edition gate: restore or create the
// window, running the data update first when no plans are loaded.
void OpenShareReformList(CMainFrame* frame);
