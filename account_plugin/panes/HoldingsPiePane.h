#pragma once
// The plug-in's first screen: the current client's holdings in one currency
// as two pies (by market value and by quantity) with a legend and the cash,
// over a table of the holding records. Pane kind 0.

#include "account_plugin/panes/TablePane.h"

#include "account_plugin/net/MinDataIO.h"

#include <map>

namespace moxavel {

struct PieSlice {
    char code[7] = {};
    char name[9] = {};
    double value = 0;
    double valueShare = 0;
    int32_t quantity = 0;
    double quantityShare = 0;
};

class CHoldingsPiePane : public CTablePane {
public:
    static constexpr int kSliceColours = 20;
    static const COLORREF kSliceColour[kSliceColours];
    static const char* const kCurrencyName[3];

    explicit CHoldingsPiePane(HWND host);
    ~CHoldingsPiePane() override;

    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;
    void PaintLayers(CDC& mem) override;

    void FillHoldings();
    void ComputeSlices();
    void DrawPies(CDC& dc);
    void SetNames();

    // (x, y) of a share f of the circle of radius r, against the centre:
    // the exact cardinal points at 0, 1/4, 1/2, 3/4 and 1.
    static CPoint PiePoint(double f, double r);

    double cash[3] = {0, 0, 0};
    CBrush brushes[kSliceColours];
    std::map<SecurityKeyText, PieSlice> slices[3];
};

} // namespace moxavel
