#pragma once
// The warning sheets' pages of this folder: the radar's watch scope
// ("其它設置", second page of "市场雷达设置") and the server conditions
// ("条件选择", first page of "服务器预警设置").

#include "terminal/controls/PropertySheet.h"
#include "terminal/market/SecurityCheck.h"

#include <functional>
#include <vector>

class QRadioButton;
class QPushButton;
class QTreeWidget;

class CSrvWarnCheckPage : public CPropertyPage {
public:
    static constexpr int IDD = 739;
    enum { IDC_LIST = 1271 };
    explicit CSrvWarnCheckPage(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    // Each row's check becomes its condition's switch, kept in srvwarn.dat.
    void OnOK() override;
    void FillList();
    QTreeWidget* list() const { return m_list; }

private:
    QTreeWidget* m_list = nullptr;
};

class CWarnInfoPage : public CPropertyPage {
public:
    static constexpr int IDD = 586;
    enum {
        IDC_RANGE0 = 1846, IDC_RANGE1 = 1847, IDC_RANGE2 = 1848, IDC_LIST = 1303, IDC_ADD = 25, IDC_DELETE = 1756,
        IDC_CLEAR = 33060, IDC_PRIORITY = 1473
    };
    explicit CWarnInfoPage(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    // The range and the custom list (entries of known securities) go back.
    void OnOK() override;
    void SetRange(int range);
    void OnAdd();
    void OnDelete();
    void OnClear();
    void FillList();

    // The security picker: the numbers chosen (empty: cancelled). Unset:
    // the terminal's picker.
    std::function<std::vector<int>()> pickSecurities;
    int range = 0;
    std::vector<AlertStockEntry> custom; // the page's copy
    QTreeWidget* list() const { return m_list; }

private:
    QRadioButton* m_ranges[3] = {};
    QTreeWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clear = nullptr;
};

extern const char* const kRadarPriorityText;
