#pragma once
// The price-level warning of one security: the upper and lower break
// prices with their percentages against the previous close, and the trade
// hint of each break.

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

class CPriceWarnEditDlg : public plat::Dialog {
public:
    static constexpr int IDD = 356;
    enum {
        IDC_UPPER = 1287, IDC_LOWER = 1288, IDC_UPPER_PCT = 1289, IDC_LOWER_PCT = 1290, IDC_SPIN_UPPER = 1270,
        IDC_SPIN_LOWER = 1271, IDC_SPIN_UPPER_PCT = 1272, IDC_SPIN_LOWER_PCT = 1273, IDC_UPPER_HINT = 1400,
        IDC_LOWER_HINT = 1401, IDC_TITLE = 1072, IDC_DELETE = 35, IDC_ALL = 36, IDC_HINT_LABEL_UP = 5030,
        IDC_HINT_LABEL_DOWN = 5031
    };

    explicit CPriceWarnEditDlg(QWidget* parent = nullptr);

    float lower = 0, upper = 0;
    int16_t stock = -1;
    int upperHint = 0, lowerHint = 0; // 0 none, 1 buy, 2 sell
    bool priceRequired = false;
    bool editMode = false;
    bool deleteRequested = false;
    bool tradeHints = false;          // order entry from the terminal is there
    HWND frame = nullptr;             // command 33619 goes there

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDelete();
    void OnAllSettings();
    // A spin's step: -1 the up arrow, +1 the down arrow.
    void SpinPrice(bool upperPrice, int delta);
    void SpinPercent(bool upperPrice, int delta);
    void RefreshPercent(bool upperPrice);
    // The previous close the percentages are taken against.
    float PreviousClose() const { return m_prevClose; }
    void SetPreviousClose(float close)
    {
        m_prevClose = close;
        m_prevCloseSet = true;
    }

    // Percentage text of a price: empty below 0.0001.
    static std::string PercentText(float price, float prevClose);
    // The price of a whole percentage, rounded to the decimals.
    static float PriceOfPercent(int percent, float prevClose, int decimals);

private:
    float Price(bool upperPrice) const;
    void SetPrice(bool upperPrice, float value);
    QLineEdit* m_upper = nullptr;
    QLineEdit* m_lower = nullptr;
    QLineEdit* m_upperPct = nullptr;
    QLineEdit* m_lowerPct = nullptr;
    QComboBox* m_upperHint = nullptr;
    QComboBox* m_lowerHint = nullptr;
    QLabel* m_title = nullptr;
    float m_prevClose = 0;
    int m_decimals = 2;
    bool m_prevCloseSet = false;
};
