#pragma once
// The grid as a pane the controller can show: its kind and view mode, the
// current client and currency, the host scheme's colours, the clients'
// market values on every timer tick, and Enter or a double-click below the
// header to open the selected client in the last chart pane.

#include "account_plugin/panes/GridPane.h"

#include <string>

class CBrokerData;

namespace moxavel {

class CTablePane : public CGridPane {
public:
    explicit CTablePane(HWND host);

    int GetKind() override { return kind; }
    void SetHostWindow(HWND host) override { hostWindow = host; }
    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;
    int GetViewMode() override { return viewMode; }
    void OnKeyDown(UINT key, UINT flags) override;
    void OnLButtonDblClk(CDC& dc, int x, int y) override;
    virtual int SetCurrentKey(int key);
    virtual int UpdateMarketValues();
    virtual int OnDataReloaded() { return 1; }

    // The client Enter or a double-click opens: the selected row's key,
    // currentKey when the rows carry no keys or nothing is selected.
    int OpeningKey();
    void OpenSelectedClient();
    // The three grid colours from the scheme.
    void TakeSchemeColours();
    // The pane's currency as an index into the per-currency arrays (0..2).
    int CurrencyIndex() const { return currency >= 0 && currency <= 2 ? currency : 0; }

    int16_t currency = 0;
    int32_t tableMode = 0;
    int32_t kind = 0;
    int32_t viewMode = 0;
    int32_t currentKey = -1;
};

// The module's data client, nullptr before BROKER_Init.
CBrokerData* PaneData();

// A cell text: formatted, at most 99 bytes cut at a whole character.
std::string PaneFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The security key text's market (1 for a leading '1') and code.
inline int KeyMarket(const std::string& key) { return !key.empty() && key[0] == '1' ? 1 : 0; }
inline std::string KeyCode(const std::string& key) { return key.size() > 1 ? key.substr(1, 6) : std::string(); }

} // namespace moxavel
