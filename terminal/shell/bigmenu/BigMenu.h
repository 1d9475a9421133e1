#pragma once
// The big-menu page: the whole terminal as numbered menus in large type.
// CBigMenuPopup is the window-less part that shows one menu of the tree
// (one column up to 13 items, two beyond), moves the selection on arrow
// keys and clicks and reports a chosen item to its page with message 6036;
// the page (CBigMenuView) opens the next menu or hands the action on, and
// pops the menu history on Escape.

#include "platform/wnd/Wnd.h"
#include "terminal/view/ViewKinds.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMainFrame;
class QPainter;

constexpr UINT kMsgBigMenuChosen = 6036; // wParam kind, lParam number
constexpr UINT kMsgBigMenuLayout = 6034;
constexpr UINT kMsgBigMenuHidden = 6035;
constexpr UINT kMsgBigMenuRepaint = 6037;
constexpr UINT kMsgBlockChosen = 6038; // wParam chooser mode, lParam category id + 100
constexpr UINT kMsgBigMenuReset = 6039;
constexpr int kBigMenuCount = 17;
// The arrow keys' virtual-key codes.
constexpr UINT kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr UINT kVkPrior = 0x21, kVkNext = 0x22;
constexpr int kBigMenuRows = 207;

#pragma pack(push, 1)
struct BigMenuItem {
    char text[80]; // GBK, with its "1、" or "10." prefix
    int32_t kind;  // below 30: the menu opened next; 30 an action; 31, 32 the block chooser
    int32_t number;
};
struct BigMenuEntry {
    int16_t first;
    int16_t count;
};
#pragma pack(pop)
static_assert(sizeof(BigMenuItem) == 88);

extern BigMenuItem BigMenuItems[kBigMenuRows];
extern BigMenuEntry BigMenus[kBigMenuCount];
// Titles (GBK); menu 0's is the program title.
extern char BigMenuTitles[kBigMenuCount][80];

// Menu 8's item count: the configured information entries (at most 17),
// and one each for an information host, the web information and the
// outside information program.
int BigMenuInfoCount(int configured, bool infoHost, bool webInfo, bool externInfo);

// The program-wide history: up to 10 pairs (menu, selected item).
struct BigMenuHistory {
    int pairs[20] = {};
    int used = 0;
};
BigMenuHistory& BigMenuHistoryState();
void PushBigMenuHistory(int menu, int item);

// A part drawn on its owner's surface, without a window of its own.
class CDrawnWidget {
public:
    virtual ~CDrawnWidget() = default;
    // -1: not handled.
    virtual int ProcessMsg(UINT message, WPARAM argument, LPARAM extra) = 0;
    QRect rect;
};

class CBigMenuPopup : public CDrawnWidget {
public:
    explicit CBigMenuPopup(QWidget* owner);
    ~CBigMenuPopup() override = default;

    void SetMenuIndex(int menu);
    void SetCurSel(int index);
    // 15 paint (argument: the owner's QPainter*), 5 and 6034 lay out, 6037
    // repaint, 256 key down (virtual key), 512/513/515 mouse (x | y << 16).
    int ProcessMsg(UINT message, WPARAM argument, LPARAM extra) override;

    int Menu() const { return m_nMenu; }
    int First() const { return m_nFirst; }
    int Count() const { return m_nCount; }
    int CurSel() const { return m_nCurSel; }
    int Columns() const { return m_nColumns; }
    QRect ItemRect(int i) const { return i >= 0 && i < 50 ? m_rcItems[i] : QRect(); }
    int HitTest(QPoint p) const;
    // The menu-8 count it uses (BigMenuInfoCount of the running settings unless set).
    static std::function<int()>& InfoCountSource();

private:
    void Choose();
    void Paint(QPainter* target);
    void Render();

    QWidget* m_pOwner;
    int m_nFirst = 0;
    int m_nCount = 0;
    int m_nCurSel = 0;
    int m_nColumns = 1;
    std::string m_szTitle;
    int m_xColumn1 = 0, m_xColumn2 = 0;
    bool m_bRedraw = true;
    QImage m_bmpCache;
    QRect m_rcItems[50];
    int m_nMenu = 0;
};

// The large tiles of every block and category, drawn on the page; it reports
// a choice with 6038. Made by the block library (ChooserFactory).
class CBigMenuChooser : public CDrawnWidget {
public:
    // 0 open the category in the grid, 1 run the multi-security screen.
    virtual void SetMode(int mode) = 0;
    virtual int Mode() const = 0;
};

// Runs a menu action of type 30 (an item code) through the main frame; the
// menu-13 context is the ranking menu's remembered number + 201.
void RunBigMenuItemCode(CMainFrame* frame, int code, int menu13Context);
// A block-chooser choice: mode 0 shows the category in the grid, mode 1
// opens the multi-security screen on it.
void RunBigMenuBlockChoice(CMainFrame* frame, int mode, int categoryId);

// The "BigMenu" view ("大字菜单"): hosts the menu and the block chooser and
// shows one at a time; starts on menu 0.
class CBigMenuView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    explicit CBigMenuView(QWidget* parent = nullptr);
    ~CBigMenuView() override;
    ViewClass GetViewClass() const override { return ViewClass::BigMenu; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    CBigMenuPopup& Popup() { return m_popup; }
    CBigMenuChooser* Chooser() { return m_chooser.get(); }
    // 0 the menu, 1 the block chooser.
    int CurrentKind() const { return m_current; }
    CDrawnWidget* Current();
    void SwitchTo(int kind);
    // The number kept with a period or ranking menu (kinds 5 and 13; 13
    // keeps the number + 201).
    int keptNumber = 0;
    int menu13Context = 0;
    // Where actions (kind 30) and block choices go instead of the frame
    // (tests); kind 6038 for a block choice (number: mode << 16 | category).
    static std::function<void(int kind, int number)>& ActionHandler();
    static std::function<std::unique_ptr<CBigMenuChooser>(CBigMenuView* view)>& ChooserFactory();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void Escape();
    CBigMenuPopup m_popup;
    std::unique_ptr<CBigMenuChooser> m_chooser;
    int m_current = 0;
    int m_previous = 0;
};
