#pragma once
// The views that outside code draws into: the module host ("ExternGn",
// "外部高级功能"), the advanced-quotes container ("Prexq",
// "高级行情功能") and the financial-news container ("Cjzx", "财经资讯").

#include "platform/wnd/Wnd.h"
#include "terminal/view/ViewKinds.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class CMainFrame;

constexpr UINT kMsgHostedShow = 2229;

class CExternGNView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    explicit CExternGNView(QWidget* parent = nullptr);
    ~CExternGNView() override;
    ViewClass GetViewClass() const override { return ViewClass::ExternGn; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The host's last words to its modules (also run by the destructor).
    void CloseModules();
    // Once in its frame: the site item of the menu, the frame's caption.
    void OnInitialUpdate();

    void OnActivateView(bool activate);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool m_closed = false;
    bool m_watching = false;
};

class CPrexqView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    explicit CPrexqView(QWidget* parent = nullptr);
    ~CPrexqView() override;
    ViewClass GetViewClass() const override { return ViewClass::Prexq; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A security chosen in the keyboard genie while the view is active.
    void ShowSecurity(const char* code, int market);
    // The keyboard genie's choice goes to the view's library.
    bool TakeSecurity(const char* code, int market) override
    {
        ShowSecurity(code, market);
        return true;
    }
    // Extended markets too.
    bool TakeChosen(const StockRecord* security, bool extended) override;
    void OnInitialUpdate();
    void OnActivateView(bool activate);

    int genieBusy = 0;
    int destroyed = 0;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_watching = false;
};

// The financial-news container ("Cjzx", "财经资讯") of the information library.
constexpr UINT kMsgCjzxShow = 6402;
struct ext_info_title;
class CCjzxView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    explicit CCjzxView(QWidget* parent = nullptr);
    ~CCjzxView() override;
    ViewClass GetViewClass() const override { return ViewClass::Cjzx; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Where news pages (kind 4) go: the main frame's dispatcher unless set.
    static std::function<void(int kind, int number)>& FunctionRunner();
    // The site item, the frame's caption, then the library's first page.
    void OnInitialUpdate();
    void OnActivateView(bool activate);
    // The security the frame remembered when it opened the information
    // tree, -1 when the security table does not hold it.
    int GetCurrentStock() override;

    int genieBusy = 0;
    int destroyed = 0;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The library's last message for this view (also run by the destructor).
    void Destroy();
    bool m_watching = false;
};
// The titles of the information tree the financial-news pages show (350).
ext_info_title* CjzxTitles();

// Module scan and the two views' kinds, bound to the frame.
void BindModuleViews(CMainFrame* frame);
// The names (GBK) of the loaded function modules, for the frame's menu.
std::vector<std::string> LoadedModuleNames();
