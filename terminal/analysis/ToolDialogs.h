#pragma once
// The small tool dialogs of one task each: the statistics weighting of the
// quote grid, the five interval day counts of the strength report, the
// fixed-point rights adjustment, a security's mark text, a formula's usage
// note, the login user chooser and the related instruments of a security.

#include "platform/ui/Dialog.h"
#include "terminal/linkdlg/login/LoginUserPickDlg.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QListWidget;
class QTreeWidget;
struct StockRecord;

// The weighting of the statistics rows: 0 equal, 1 tradable, 2 total shares.
class CStatWeightDlg : public plat::Dialog {
public:
    static constexpr int IDD = 667;
    enum { IDC_EQUAL = 1853, IDC_TRADABLE = 1854, IDC_TOTAL = 1855 };
    explicit CStatWeightDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The setting before and after (user.ini GridHZType).
    int before = 0;
    bool Changed() const;

private:
    QRadioButton* m_radios[3] = {};
};

// Keeps an interval day count within 1..299.
int ClampIntervalDays(int days);

class CIntervalDaysDlg : public plat::Dialog {
public:
    static constexpr int IDD = 341;
    static constexpr int IDC_EDIT = 1265;  // 1265..1269
    static constexpr int IDC_SPIN = 1270;  // 1270..1274
    static constexpr int IDC_DEFAULTS = 19;
    explicit CIntervalDaysDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // A spin step of edit i: the value less the delta, kept in range.
    void OnSpin(int i, int delta);
    // Leaving edit i.
    void OnLeaveEdit(int i);
    void OnDefaults();
    std::array<int, 5> days{3, 5, 10, 20, 60};

private:
    void Show(int i);
    QLineEdit* m_edits[5] = {};
};

// The fixed-point rights adjustment: start date and direction (0 forward,
// 1 backward), process-wide.
struct FixedAdjustSettings {
    int startDate = 20060101;
    int direction = 0;
};
FixedAdjustSettings& FixedAdjust();
// A start date the adjustment accepts: from 1990-01-01 up to today.
bool FixedAdjustDateValid(int date, int today);

class CFixedAdjustDlg : public plat::Dialog {
public:
    static constexpr int IDD = 689;
    enum { IDC_DATE = 1865, IDC_FORWARD = 1869, IDC_BACKWARD = 1870 };
    explicit CFixedAdjustDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void SetPickedDate(int date);
    int PickedDate() const;

private:
    QDateEdit* m_date;
    QRadioButton* m_radios[2] = {};
};

class CMarkTextDlg : public plat::Dialog {
public:
    static constexpr int IDD = 776;
    enum { IDC_TEXT = 1905, IDC_DELETE = 3 };
    static constexpr int kMaxText = 999;
    explicit CMarkTextDlg(StockRecord* record, QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDelete();
    QPlainTextEdit* Edit() const { return m_edit; }

private:
    StockRecord* m_record;
    QPlainTextEdit* m_edit;
};

class CUsageNoteDlg : public plat::Dialog {
public:
    static constexpr int IDD = 300;
    enum { IDC_NOTE = 1135 };
    explicit CUsageNoteDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    std::string note;     // GBK
    std::string caption;  // GBK
    bool readOnly = true;
    bool okVisible = false;

private:
    QPlainTextEdit* m_edit;
    QWidget* m_ok;
};

// The related instruments of a security; OK ("查看") shows the selected one
// in the chart and the dialog stays open.
class CRelatedStocksDlg : public plat::Dialog {
public:
    static constexpr int IDD = 724;
    enum { IDC_LIST = 1398, IDC_NOTE = 1726 };
    explicit CRelatedStocksDlg(const StockRecord* record, QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The record an entry names: a four-character code is a Hong Kong one.
    static StockRecord* FindRelated(int market, const std::string& code);
    struct Row {
        StockRecord* record = nullptr;
        std::string code, name, type;
    };
    const std::vector<Row>& Rows() const { return m_rows; }
    QTreeWidget* List() const { return m_list; }

private:
    const StockRecord* m_record;
    QTreeWidget* m_list;
    std::vector<Row> m_rows;
};
