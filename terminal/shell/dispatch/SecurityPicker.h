#pragma once
// The security picker (dialog 313 "選擇品種": categories, blocks, extended
// markets, the related securities of a chart's security, the keyboard
// genie) and the trading-day / date interval dialog (340 "選擇區間").

#include "platform/ui/Dialog.h"

#include <QDate>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTabBar;
class QDateEdit;
struct StockRecord;

class CSelectGpDlg : public plat::Dialog {
public:
    static constexpr int IDD = 313;
    static constexpr int kMaxResult = 6000;

    explicit CSelectGpDlg(QWidget* parent = nullptr);

    int single = 0;
    int mode = 0;      // 0 general, 1 overlay, 2 benchmark, 3 comparison
    int preselect = 1; // row of "其它" selected first: 1 the first, 0 the second, 47 the third
    const StockRecord* bound = nullptr;
    int extTab = 1;
    std::vector<int32_t> result;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Tabs, by name (GBK) in order.
    std::vector<std::string> TabNames() const;
    void SelectTab(int tab);
    void SelectCategory(int row);
    QListWidget* Categories() const { return m_categories; }
    QListWidget* Securities() const { return m_securities; }
    QPushButton* SelectAll() const { return m_all; }
    // The rows of the "其它" tab for the bound security (security numbers).
    std::vector<int> OtherRows() const;
    // The keyboard genie for a typed character (the core's hooks unless set):
    // true with a security chosen, which becomes the result.
    bool TakeGenieChoice(int kind, const std::string& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    enum TabKind { Category, Region, Industry, Concept, Combination, User, Extended, Other };
    void FillCategories();
    void FillSecurities(const std::vector<int16_t>& numbers);
    std::vector<TabKind> m_tabs;
    QTabBar* m_tabBar = nullptr;
    QListWidget* m_categories = nullptr;
    QListWidget* m_securities = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_all = nullptr;
    bool m_genieOpen = false;
};

class CDateRangeDlg : public plat::Dialog {
public:
    static constexpr int IDD = 340;
    explicit CDateRangeDlg(QWidget* parent = nullptr);

    QDate start, end;
    int singleDay = 1;
    // Today (the clock unless set).
    std::function<QDate()> today;

    BOOL OnInitDialog() override;
    void OnOK() override;
    QDateEdit* StartPicker() const { return m_start; }
    QDateEdit* EndPicker() const { return m_end; }
    // The interval is acceptable: years from 1990, nothing after today,
    // the start not after the end.
    static bool Acceptable(const QDate& start, const QDate& end, const QDate& today);

private:
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QLabel* m_separator = nullptr;
};
