#pragma once
// The floating window of the bar under the K-line chart's cursor: its time,
// prices, volume and the other figures, coloured against the bar's
// reference price. Typing in it goes on to the active view, so that the
// keyboard genie opens there; the window is dragged by its face.

#include "platform/ui/Dialog.h"

#include <functional>
#include <string>

class QLabel;

// What the chart prepares of its bar (formatted texts, GBK, and the prices).
struct BarDataTexts {
    std::string caption, time, value, volume, amount, amplitude, turnover, tradable, change, changePercent,
        openInterest;
    float open = 0, high = 0, low = 0, close = 0;
    float reference = 0;
    bool hasReference = false;
    bool intervalMode = false;
};

// The key that goes on to the active view (0x60 becomes 0x30); -1 for a key
// the window keeps.
int BarDataRedirectKey(int vk);
// The colour slot of a price against the reference: 26 above, 27 below, 28
// level or without a reference.
int BarDataPriceSlot(float price, float reference, bool hasReference);

class CBarDataDlg : public plat::Dialog {
public:
    static constexpr int IDD = 452;
    static constexpr UINT kMsgRefresh = 5134, kMsgClosed = 5136;
    enum { IDC_TIME_CAPTION = 1352, IDC_VALUE_CAPTION = 1353, IDC_FIRST_ROW = 1354 };

    // owner: told with 5136 (0, number + 1) when the window closes.
    CBarDataDlg(HWND owner, int number, std::function<bool(BarDataTexts*)> source, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Refresh();
    void Clear();
    // The turnover and tradable-share rows, which extended-market securities
    // do not have.
    void ShowShareRows(bool shown);
    bool ShareRowsShown() const;
    // The text and colour slot of row 1354 + i (-1: the default colour).
    QString RowText(int i) const;
    int RowSlot(int i) const { return i >= 0 && i < 12 ? m_slots[i] : -1; }
    QString AmountCaption() const;
    QString TimeCaption() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void SetRow(int i, const std::string& gbk, int slot);

    HWND m_owner;
    int m_number;
    std::function<bool(BarDataTexts*)> m_source;
    QLabel* m_captions[12] = {};
    QLabel* m_rows[12] = {};
    int m_slots[12] = {};
    QPoint m_dragFrom;
};
