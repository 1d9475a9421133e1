#pragma once
// The interval statistics window "分時區間統計" (dialog 635): the model's
// figures on three tabs - the interval's figures with a pie of active
// buying and selling, the big trades, and volume by price.

#include "terminal/charts/minute/ZstStat.h"
#include "shared/controls/PieChartCtrl.h"
#include "terminal/link/QuoteReplyTarget.h"

#include "platform/ui/Dialog.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CDC;
class QTabBar;
class QTreeWidget;

// Two texts of the big-trade list's sort column: numbers in columns 1
// and 2, byte strings otherwise; 0 for equal; negated when descending.
int CompareBigTradeItems(const std::string& a, const std::string& b, int column, bool ascending);

// Volume by price over the model's map on a DC of width x height.
void DrawPriceVolumeChart(CDC* dc, int width, int height, const ZstStatModel& model);

class CZstStatDlg : public plat::Dialog, public QuoteReplyTarget {
public:
    CZstStatDlg(CZstUnit* owner, QWidget* parent = nullptr);
    ~CZstStatDlg() override;

    void SetSpan(const ZstStatSpan& span) { m_model.SetSpan(span); }
    ZstStatModel& Model() { return m_model; }

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    // A reply of window 15, read by the model from its link.
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

    void ShowStatistics();
    void ApplyTab();
    void OnTabChange(int tab);
    void OnChangeThreshold();
    void OnColumnClick(int column);
    void FillBigTradeList();
    int CurrentTab() const { return m_tab; }
    QTreeWidget* List() const { return m_list; }
    CPieChartCtrl* Pie() const { return m_pie; }
    // The texts of a statistic edit (GBK).
    std::string EditText(int id) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void BuildControls();
    void ShowStatControls(bool show);
    void SetText(int id, const std::string& gbk);

    ZstStatModel m_model;
    int m_tab = 0;
    int m_sortColumn = 4;
    bool m_ascending = true;
    QTabBar* m_tabs = nullptr;
    QTreeWidget* m_list = nullptr;
    CPieChartCtrl* m_pie = nullptr;
    std::vector<QWidget*> m_statControls;
    QRect m_chartRect;
    bool m_inited = false;
};
