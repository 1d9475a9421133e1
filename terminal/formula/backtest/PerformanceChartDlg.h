#pragma once
// The performance chart window (9029 "绩效图") of a parameter return test:
// the back-test chart over all listed securities, filling the window; the
// chart's keys go to it.

#include "terminal/formula/backtest/TradeSysTest.h"

#include "platform/ui/Dialog.h"

#include <map>
#include <vector>

class CProfitChartWnd;

class CPerformanceChartDlg : public plat::Dialog {
public:
    static constexpr int IDD = 9029;

    explicit CPerformanceChartDlg(QWidget* parent = nullptr);

    std::map<int32_t, TradeRecord> chartCloses;
    std::vector<TradeRecord> chartTrades;

    BOOL OnInitDialog() override;
    CProfitChartWnd* Chart() const { return m_chart; }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    CProfitChartWnd* m_chart = nullptr;
};
