#pragma once
// "服务资讯": the document view that shows the broker's pages at
// CurrentWebAddress in the terminal's web control, with back, forward, stop
// and refresh (commands 33329-33332), Backspace to go back and the Ctrl
// editing keys; the page's context menu is not offered.

#include "platform/wnd/Wnd.h"
#include "terminal/view/ViewKinds.h"

#include <QWidget>

class CMainFrame;
class CWebBrowser2;

class CIEBrowserView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    static constexpr UINT kMsgShowAddress = 2133;
    enum { kCmdBack = 33329, kCmdForward = 33330, kCmdStop = 33331, kCmdRefresh = 33332 };

    CIEBrowserView();
    ~CIEBrowserView() override;
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    ViewClass GetViewClass() const override { return ViewClass::IEBrowser; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    // The security of CurrentWebCode in CurrentWebMarket, -1 when unknown.
    int GetCurrentStock() override;

    void OnInitialUpdate();
    void OnActivateView(bool activate);
    // The key and mouse filter of the page; true when the event was taken.
    bool PreTranslate(QObject* target, QEvent* e);
    CWebBrowser2* Browser() const { return m_browser; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    CWebBrowser2* m_browser;
    bool m_destroying = false;
    bool m_watching = false;
    bool m_active = false;
};

// The "WebInfo" view kind opens a CIEBrowserView in a child frame.
void RegisterWebViewKind(CMainFrame* frame);
