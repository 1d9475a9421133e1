#pragma once
// The price-level alert list of command 5350: at most 2,000 entries, one
// per security; the edit dialog's delete choice marks the entry "-1" and
// every marked entry goes.

#include "terminal/shell/frame/MainFrame.h"

#include <functional>
#include <vector>

constexpr size_t kMaxPriceAlerts = 2000;

enum class PriceAlertResult { Stored, Cancelled, Deleted, ListFull };

// Edits the entry of the security (a new one when absent). dialog returns
// IDOK, IDCANCEL or kPriceAlertDelete.
PriceAlertResult EditPriceAlert(std::vector<CMainFrame::PriceAlert>& list, const std::string& code, int market,
                                const std::function<int(CMainFrame::PriceAlert& alert, bool isNew)>& dialog);
