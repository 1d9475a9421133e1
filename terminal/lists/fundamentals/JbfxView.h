#pragma once
// The fundamentals view "基本分析": the main functions of CWCfg\maingn.dat
// as tabs across the top, the sub-functions of the chosen one as tabs down
// the left, and the function window of the chosen sub-function beside
// them, following the terminal's current security. Function windows are
// made on first choice and kept while the view lives.

#include "terminal/view/ViewKinds.h"

#include "platform/wnd/WndWidget.h"

#include <array>
#include <functional>
#include <memory>

class CJbfxGnWnd;
class CSkinTabStrip;

class CJbfxView : public plat::WndWidget, public CTerminalView {
public:
    static constexpr int kTopStripId = 9985;
    static constexpr int kLeftStripId = 9986;
    static constexpr int kMainCommandBase = 9700;
    static constexpr int kSubCommandBase = 9740;
    static constexpr int kWindowIdBase = 9800;
    static constexpr int kTopHeight = 20;
    static constexpr int kLeftWidth = 80;
    static constexpr int kMaxMain = 20;
    static constexpr int kMaxSub = 50;
    static constexpr UINT kMsgShowSecurity = 2231;
    static constexpr UINT kMsgToolBarSet = 5137;

    explicit CJbfxView(QWidget* parent = nullptr);
    ~CJbfxView() override;

    // CTerminalView
    ViewClass GetViewClass() const override { return ViewClass::Jbfx; }
    HWND GetViewWindow() const override { return const_cast<CJbfxView*>(this)->GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    int GetCurrentStock() override;
    // The genie's choice is kept for the view and shown.
    bool TakeChosen(const StockRecord* security, bool extended) override;

    int OnCreate();
    void OnInitialUpdate();
    void OnActivateView(bool activate);
    void OnDestroy();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint(CDC* dc) override;

    // Fills the top tabs and shows main function 0.
    void FillMainTabs();
    void OnMainChanged(int index);
    void ShowSelection();

    int MainIndex() const { return m_main; }
    int SubIndex() const { return m_sub; }
    bool NoSetting() const { return m_noSetting; }
    CSkinTabStrip* TopStrip() const { return m_top; }
    CSkinTabStrip* LeftStrip() const { return m_left; }
    CJbfxGnWnd* Window(int main, int sub) const;
    CJbfxGnWnd* Shown() const;
    // Message 2231: the fundamentals view's current security.
    void ShowCurrentSecurity() override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void FillSubTabs();
    void PlaceShown();

    CSkinTabStrip* m_top = nullptr;
    CSkinTabStrip* m_left = nullptr;
    int m_main = 0;
    int m_sub = 0;
    std::array<std::unique_ptr<CJbfxGnWnd>, kMaxMain * kMaxSub> m_windows;
    bool m_created = false;
    bool m_destroying = false;
    bool m_noSetting = false;
    bool m_watching = false;
};

// Makes a fundamentals view, places it with the caller and registers it;
// false when it could not be made or placed.
bool OpenJbfxView(const std::function<bool(QWidget* view)>& placeInFrame);
