#pragma once
// What the chart views need of the terminal's shell and of subsystems that
// come later: the quote links, the main window, the tab bars, the tip
// helper, two dialogs and the auxiliary area. The shell (or a test) sets
// them; each default does the harmless thing.

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHqLink;
class QUrl;
class QWidget;
namespace plat {
class WndWidget;
}

// The tab bar of the composite screens (child windows 196 and 197).
class ISwitchBar {
public:
    virtual ~ISwitchBar() = default;
    // Nine colour and size values; font height and face.
    virtual void SetColors(const COLORREF values[9], int fontHeight, const char* face) = 0;
    virtual void RemoveAllItems() = 0;
    // Clicking the item posts message with value1 as wparam, value3 as lparam.
    virtual void InsertItem(int index, const char* caption, UINT message, WPARAM value1, int value2, int highlighted,
                            LPARAM value3) = 0;
    virtual void SetItemText(int index, const char* caption, const char* tip) = 0;
    virtual void SetWindowPos(int x, int y, int cx, int cy) = 0;
    virtual void SetCurSel(int index) = 0;
};

// A plain tab bar that keeps what it was given and paints the captions.
class CSimpleSwitchBar : public ISwitchBar {
public:
    struct Item {
        std::string caption; // GBK
        std::string tip;
        UINT message = 0;
        WPARAM value1 = 0;
        LPARAM value3 = 0;
    };
    CSimpleSwitchBar(plat::WndWidget* owner, int id);
    ~CSimpleSwitchBar() override;

    void SetColors(const COLORREF values[9], int fontHeight, const char* face) override;
    void RemoveAllItems() override;
    void InsertItem(int index, const char* caption, UINT message, WPARAM value1, int value2, int highlighted,
                    LPARAM value3) override;
    void SetItemText(int index, const char* caption, const char* tip) override;
    void SetWindowPos(int x, int y, int cx, int cy) override;
    void SetCurSel(int index) override;

    // Posts the item's message, as a click does.
    void Click(int index);

    std::vector<Item> items;
    RECT rect{};
    int curSel = 0;
    COLORREF colours[9] = {};
    QWidget* widget() const;

private:
    class Bar;
    Bar* m_bar;
    HWND m_owner;
};

struct ChartShellHooks {
    // The terminal's two quote links (0 main, 1 extended markets).
    CHqLink* links[2] = {nullptr, nullptr};
    // The main window: 5137, 6040 and the pending-command record go there.
    HWND mainWindow = nullptr;
    // Makes a tab bar; the default makes a CSimpleSwitchBar.
    std::function<std::unique_ptr<ISwitchBar>(plat::WndWidget* owner, int id)> makeSwitchBar;
    // The main frame's tip helper: a view registers itself at its first
    // update (an empty text, the whole window), drops its hot areas before
    // it paints and shows it the messages it pre-translates.
    std::function<void(QWidget* view, const char* text, const RECT* rect, UINT id)> addTipTool;
    std::function<void(HWND view)> removeTipRects;
    std::function<void(HWND view, UINT message, WPARAM wParam, LPARAM lParam)> relayTipEvent;
    // Dialog 689 "定點復權設置": IDOK or IDCANCEL (default: cancelled).
    std::function<int(HWND owner)> runFixedRightsDialog;
    // Dialog 776: IDOK with the mark text (GBK), or IDCANCEL.
    std::function<int(HWND owner, std::string* text)> runMarkTextDialog;
    // CMainFrame::ShowAssistPage.
    std::function<void(int index)> showAssistPage;
    // CMainFrame::GetAssistPage: the information page of kind 1 to 3.
    std::function<HWND(int kind)> assistPage;
    // The information service is connected (command 33173).
    std::function<bool()> infoConnected;
    // Where a new chart view lives (the frame's MDI area); null: its own window.
    std::function<QWidget*()> viewParent;
    // The frame's auxiliary-area bar is shown; the frame's instant-broadcast
    // state (0 none, 1 new, 2 present). Unset: the minute chart's own values.
    std::function<bool()> assistBarVisible;
    std::function<int()> broadcastState;
    // The data export dialog (464) for a security: IDOK with the format
    // (0 text, 1 spreadsheet, 2 picture) and the file name. Unset: cancelled.
    std::function<int(HWND owner, int stockNumber, int* format, std::string* path)> runExportDialog;
    // Opens a written file with the desktop (default QDesktopServices).
    std::function<void(const QUrl& file)> openFile;
    // The security picker (313) from a security: true with a choice.
    std::function<bool(HWND owner, int start, int* chosen)> pickSecurity;
    // The category the main frame chose for the multi-security screen.
    std::function<bool(int* block, int* kind, int* current)> chosenCategory;
};
ChartShellHooks& ChartShell();
// The auxiliary area's information page of kind 1 to 3; null without one.
HWND ChartAssistPage(int kind);
