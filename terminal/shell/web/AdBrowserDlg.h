#pragma once
// Dialog 741: the page of a menu-line advertisement button in the terminal's
// web control, at the size the button's settings give.

#include "platform/ui/Dialog.h"

class CWebBrowser2;

class CAdBrowserDlg : public plat::Dialog {
public:
    static constexpr int IDD = 741;
    enum { IDC_BROWSER = 1803 };

    explicit CAdBrowserDlg(QWidget* parent = nullptr);
    // Chooses the advertisement button (AdButtons()) whose link is shown.
    void SetAdIndex(int index) { m_index = index; }
    BOOL OnInitDialog() override;
    CWebBrowser2* Browser() const { return m_browser; }

private:
    int m_index = 0;
    CWebBrowser2* m_browser;
};
