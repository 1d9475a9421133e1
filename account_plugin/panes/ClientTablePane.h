#pragma once
// Four tables over every client of the data client, switched by message
// 2131 with the kind: 48 the client list, 64 the clients' assets, 80 the
// securities with their largest holders, 96 the securities held with their
// totals. Rebuilt on the 10-second tick (the client list only while it is
// empty) and sorted by the grid's sort column.

#include "account_plugin/panes/TablePane.h"

#include "account_plugin/net/MinDataIO.h"

#include <string>

namespace moxavel {

class CClientTablePane : public CTablePane {
public:
    explicit CClientTablePane(HWND host);

    int GetKind() override;
    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;

    void FillClientList();
    void FillClientAssets();
    void FillStockHolders();
    void FillHeldStocks();
    // Message 2131: switch to or rebuild the table of a kind.
    void ShowTable(int kind);

    // The change column of kinds 80 and 96: its text against the reference
    // price (at least 0.001) and its colour.
    static std::string ChangeText(const QuoteInfo& q);
    static COLORREF ChangeColour(const QuoteInfo& q);
    // The colour of a row of kind 96 (rise over the second price or not).
    static COLORREF HeldRowColour(const QuoteInfo& q);

private:
    void SetNames(int kind);
};

} // namespace moxavel
