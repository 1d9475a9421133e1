#pragma once
// The interval statistics of a run of bars marked in the K-line chart:
// first and last time, prices, volume, amount, weighted average, change,
// amplitude, turnover and the number of bars; for day periods the ends move
// with date pickers and lead on to the period ranking and the hot-sector
// report.

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/StockRecord.h"

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// The figures as the dialog shows them (display-ready ASCII and GBK).
struct IntervalStatResult {
    std::string first, last;
    std::string open, high, low, close;
    std::string volume, amount, average;
    std::string change, changePercent, amplitude, turnover;
    int count = 0;
    // The sums behind the texts.
    uint64_t volumeSum = 0;
    double amountSum = 0;
    double turnoverSum = 0;
};

// The statistics of bars s..e of the array.
IntervalStatResult ComputeIntervalStats(const StockRecord& stock, const KLineBar* bars, int count, int s, int e,
                                        int period);

class CIntervalStatDlg : public plat::Dialog {
public:
    static constexpr int IDD = 505;
    enum {
        IDC_FIRST = 1354,
        IDC_LAST = 1355,
        IDC_OPEN = 1356,
        IDC_HIGH = 1357,
        IDC_LOW = 1358,
        IDC_CLOSE = 1359,
        IDC_VOLUME = 1360,
        IDC_AMOUNT = 1361,
        IDC_CHANGE = 1362,
        IDC_AMPLITUDE = 1363,
        IDC_TURNOVER = 1364,
        IDC_COUNT = 1366,
        IDC_AVERAGE = 1416,
        IDC_START = 1237,
        IDC_END = 1238,
        IDC_STAGE_RANK = 40,
        IDC_SECTOR_RANK = 1859,
    };

    explicit CIntervalStatDlg(QWidget* parent = nullptr);
    void SetData(const StockRecord* stock, const KLineBar* bars, int count, int first, int last, int period);
    BOOL OnInitDialog() override;
    // A picker's date changed.
    void OnDateChange();
    void OnStageRank();
    void OnSectorRank();

    int First() const { return m_first; }
    int Last() const { return m_last; }
    const IntervalStatResult& Result() const { return m_result; }
    QDateEdit* StartEdit() const { return m_start; }
    QDateEdit* EndEdit() const { return m_end; }
    std::string Text(int id) const;

private:
    void Compute(int s, int e);
    void ShowResult();
    void ShowPickers();

    bool m_hasStock = false;
    StockRecord m_stock{};
    std::vector<KLineBar> m_bars;
    int m_first = 0, m_last = 0, m_period = 4;
    bool m_dayBased = true;
    IntervalStatResult m_result;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    bool m_settingDates = false;
};
