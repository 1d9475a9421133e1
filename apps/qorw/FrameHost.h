#pragma once
// What the terminal's views and units ask of the main frame, answered by
// the frame the program made: its links, windows, tip helper, auxiliary
// area and dialogs. Provided when the frame binds its services, taken back
// before it goes.

#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/view/Navigator.h"
#include "terminal/view/ViewHost.h"

class CMainFrame;

class CTipHelper;

class CFrameHost final : public ViewHost, public ViewDialogs, public FrameTools, public Navigator {
public:
    explicit CFrameHost(CMainFrame* frame) : m_frame(frame) {}
    CMainFrame* Frame() const { return m_frame; }
    // The frame's tip window, once made; the tip calls do nothing before.
    void SetTips(CTipHelper* tips) { m_tips = tips; }

    // ViewHost
    CHqLink* Link(int which) override;
    HWND MainWindow() override;
    QWidget* ViewParent() override;
    void AddTipTool(QWidget* view, const char* text, const RECT* rect, UINT id) override;
    void RemoveTipRects(HWND view) override;
    void RelayTipEvent(HWND view, UINT message, WPARAM wParam, LPARAM lParam) override;
    void ShowAssistPage(int index) override;
    HWND AssistPage(int kind) override;
    bool AssistBarVisible() override;
    int BroadcastState() override;
    bool InfoConnected() override;
    bool ChosenCategory(int* block, int* kind, int* current) override;

    // ViewDialogs
    int RunFixedRights(HWND owner) override;
    int RunMarkText(HWND owner, std::string* text) override;
    int RunExport(HWND owner, int stockNumber, int* format, std::string* path) override;
    bool PickSecurity(HWND owner, int start, int* chosen) override;
    void OpenFile(const QUrl& file) override;

    // FrameTools
    void RefreshQuotes(int mode, const std::vector<int16_t>& list, const void* record, HWND* slot) override;
    void ChooseBlock(int action, const std::vector<int16_t>& list) override;

    // Navigator
    void Show(const StockRecord* security, SecurityView view) override;

private:
    CMainFrame* m_frame;
    CTipHelper* m_tips = nullptr;
};
