#pragma once
// The batch buy form (function 3002): one security at one price bought for
// a run of the customer's accounts of its market, the same quantity for
// each ("均量买入"). It is the buy form with an account range instead of
// the shareholder choice; the orders go out as one series.

#include <string>
#include <vector>

#include "trading/orders/WTBuyDlg.h"

// The client-wide batch lists: 700 ints each; element 0 of the selected
// list is the count, elements 1.. the shareholder-table indices.
struct BatchLists {
    static constexpr int kSize = 700;
    static constexpr int kMaxAccounts = kSize - 1;
    int selected[kSize] = {};
    int allotted[kSize] = {};
    void Clear() { *this = BatchLists {}; }
};
extern BatchLists g_batchLists;

namespace buyrules {
// The accounts of a market type as the login counted them (the repo
// default's count for Shanghai A with the repo flag).
int AccountsOfMarket(int marketType, int repoFlag);
// The shareholder-table indices of the start-th to the (start+count-1)-th
// account of a market type, in table order, up to the first empty code.
std::vector<int> AccountRun(int marketType, int start, int count);
// The trading unit the shareholder dialog allots in: 1000 for codes
// beginning "737", else 100.
long BuyLotOfCode(const std::string& code);
} // namespace buyrules

class CWTBuyLots : public CWTBuyDlg {
public:
    static constexpr int IDD_LOTS = 1597;
    enum : int {
        IDC_MODE = 1156, IDC_ACCOUNTS = 1488, IDC_AVAILABLE = 1489, IDC_START = 1598, IDC_COUNT = 1600,
        IDC_AVERAGE = 1602,
    };
    CWTBuyLots();

    void OnInitialUpdate() override;
    void OnOrder() override;
    int Mode() const { return m_mode; }
    void SetMode(int mode);

protected:
    void OnNewCode() override;
    void OnMaximumChanged() override { UpdateAverage(); }
    bool CheckRange() override;
    bool OnFormKey(int controlId, QKeyEvent* event) override;

private:
    // The accounts and their quantities of a press, and the confirmation;
    // false when a check failed (its box shown, busy cleared).
    bool ChooseRunMode0(long quantity, std::string& warning, std::vector<int>& run, std::vector<long>& quantities,
                        std::string& text);
    bool ChooseRunMode1(long quantity, std::string& warning, std::vector<int>& run, std::vector<long>& quantities,
                        std::string& text);
    void OnStartEdited();
    void OnCountEdited();
    void UpdateAverage();
    int m_mode = 0;
    int m_marketAccounts = 0;
    int m_available = 0;
};

// Registers the batch buy form with the function dispatcher (3002).
void RegisterBuyLotsForm();
