#pragma once
// The period ranking dialog: an interval, a ranking kind, a category or
// block and the exact ex-rights switch; OK opens the report view on the
// interval analysis report with them.

#include "platform/ui/Dialog.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDate;
class QRadioButton;

// The block id of entry d of the block list (regions, industries, blocks
// from 300, from 400, then user blocks): -1 none; user blocks give their
// index.
int StageRankBlockId(int d, int specialCount, int conceptCount);
// The dates are acceptable: years from 1990, neither after today, start
// not after end.
bool StageRankDatesValid(const QDate& start, const QDate& end, const QDate& today);

class CStageRankDlg : public plat::Dialog {
public:
    static constexpr int IDD = 547;
    enum {
        IDC_START = 1237,
        IDC_END = 1238,
        IDC_KIND_FIRST = 1373, // 1373..1376
        IDC_CATEGORIES = 1377,
        IDC_BLOCKS = 1378,
        IDC_LIST = 1742,
        IDC_EXACT = 1065,
        IDC_NOTE = 1224,
    };

    explicit CStageRankDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnRangeChanged();
    void FillCategories();

    // Preset dates (yyyymmdd, 0 not preset).
    int32_t startDate = 0, endDate = 0;
    int kind = 0;
    int rangeType = 0;
    int exact = 1;
    // The day OK compares with (today unless set).
    int32_t today = 0;

    QComboBox* List() const { return m_list; }
    QDateEdit* StartEdit() const { return m_start; }
    QDateEdit* EndEdit() const { return m_end; }

private:
    void ReadControls();
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QRadioButton* m_kinds[4] = {};
    QRadioButton* m_ranges[2] = {};
    QComboBox* m_list = nullptr;
    QCheckBox* m_exact = nullptr;
};
