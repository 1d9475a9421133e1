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

class CFrameHost final : public ViewHost, public ViewDialogs, public FrameTools {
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
    void RefreshQuotes(int mode, const std::vector<int16_t>& list, const void* record,
                       QuoteReplyTargets& targets) override;
    void ChooseBlock(int action, const std::vector<int16_t>& list) override;

    // A chosen security to the active view or the chart screen.
    void Show(const StockRecord* security, SecurityView view);

private:
    CMainFrame* m_frame;
    CTipHelper* m_tips = nullptr;
};

// The terminal's navigator, for the whole run: it keeps the last security
// of the chart screens (the terminal starts on 600839) and of the text
// views, before the first view binds the frame and after it goes, and hands
// a chosen security to the frame's host while there is one.
class CTerminalNavigator final : public Navigator {
public:
    void SetFrameHost(CFrameHost* host) { m_host = host; }

    void Show(const StockRecord* security, SecurityView view) override;
    SecurityRef Last(SecurityView view) override;
    void Keep(SecurityView view, const SecurityRef& security) override;

private:
    CFrameHost* m_host = nullptr;
    SecurityRef m_chart{"600839", 1};
    SecurityRef m_text;
};

// The program's one navigator.
CTerminalNavigator& TerminalNavigator();
