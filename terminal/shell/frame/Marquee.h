#pragma once
// The marquee ("跑马灯"): a small floating strip of the main frame that
// scrolls the system notices (with their links) or the quotes of the own
// stocks, in one line or in three lines under an index summary line, and its
// settings dialog. The scrolling itself is a small state machine that runs
// without a window.

#include "platform/ui/Dialog.h"

#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

class CFlatButton;
class CMainFrame;
class QCheckBox;
class QLineEdit;
class QRadioButton;

struct MarqueeInfoEntry {
    char text[256];
    char link[256]; // a web address opened when the entry is clicked; empty: none
};
static_assert(sizeof(MarqueeInfoEntry) == 512);

// [movinginfo] of simuser.ini in SimpleMode, else of user.ini.
std::string MarqueeSettingsFile();

struct MarqueeSettings {
    int pause = 0;      // scrollstyle 1: pause per item or screen
    int ownStocks = 0;  // infotype 1: the own stocks, else the system notices
    int space = 50;     // MovingSpace, milliseconds per step
    int stop = 50;      // MovingStop, steps of a pause
    int left = 0, top = 0;
    int width = 465;
    int topMost = 0;
};
// The marquee's reader: MovingSpace 1..500, MovingStop 2..50000, width
// 280..1.5 x the screen width, each else its default.
MarqueeSettings ReadMarqueeSettings(const std::string& file, int screenWidth);
// The dialog's reader: scrollstyle and infotype 0 or 1, MovingSpace 1..500,
// MovingStop 5..50000, each else its default.
MarqueeSettings ReadMarqueeDialogSettings(const std::string& file);

// The scrolling of the marquee: items as spans of content pixels along the
// scrolling direction and a window [position, far edge] onto them that moves
// one pixel per tick, pausing when an item reaches the start.
class CMarqueeScroller {
public:
    struct Span {
        int start, end;
    };
    // Horizontal: items of the given lengths one after another from 0;
    // vertical: each `step` pixels tall from 1. The content enters from the
    // far side: the position starts at minus the view length.
    void Rebuild(int viewLength, const std::vector<int>& lengths, bool vertical, int step);
    // One tick; false when the content did not move (paused, or nothing to
    // scroll). Sets RebuildPending once the last item has left the view.
    bool Tick(bool pauseMode, int stop, bool vertical);

    const std::vector<Span>& Items() const { return m_items; }
    int Position() const { return m_position; }
    int FarEdge() const { return m_far; }
    bool Paused() const { return m_paused; }
    bool RebuildPending() const { return m_pending; }
    void SetRebuildPending() { m_pending = true; }

private:
    std::vector<Span> m_items;
    int m_position = 0, m_far = 0;
    int m_counter = 0;
    bool m_paused = false;
    bool m_pending = true;
};

// Dialog 566 "跑馬燈設置".
class CMarqueeSetDlg : public plat::Dialog {
public:
    static constexpr int IDD = 566;
    enum {
        IDC_SYSTEM = 1374, IDC_STOCKS = 1375, IDC_CONTINUOUS = 1378, IDC_PAUSE = 1379, IDC_SPACE = 1757,
        IDC_STOP = 1758, IDC_TOPMOST = 1821
    };
    explicit CMarqueeSetDlg(QWidget* parent = nullptr);
    MarqueeSettings values; // read on opening; the caller sets topMost
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QRadioButton *m_system, *m_stocks, *m_continuous, *m_pause;
    QLineEdit *m_space, *m_stop;
    QCheckBox* m_topMost;
};

// Dialog 562, the marquee window.
class CMarqueeDlg : public plat::Dialog {
public:
    static constexpr int IDD = 562;
    enum { IDC_SETTINGS = 1592, IDC_LINEMODE = 1753, IDC_HIDE = 1754 };
    static constexpr UINT kTimer = 9029;

    CMarqueeDlg(CMainFrame* frame, QWidget* parent);
    ~CMarqueeDlg() override;

    void MarqueeAddInfo(MarqueeInfoEntry entry);
    void MarqueeClearInfo() { m_info.clear(); }
    void MarqueeRebuild();

    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimerTick();
    void OnHide();
    void OnLineMode();
    void OnSettings();
    void OnCancel() override { OnHide(); }

    const MarqueeSettings& Settings() const { return m_set; }
    const CMarqueeScroller& Scroller() const { return m_scroll; }
    bool MultiLine() const { return m_multiLine; }
    int LineHeight() const { return m_lineHeight; }
    const std::vector<MarqueeInfoEntry>& Info() const { return m_info; }
    // The settings dialog (DoModal unless set).
    std::function<int(CMarqueeSetDlg&)> runSettings;
    // The own stocks ("<market><code>" entries; the frame's list unless set).
    std::function<std::vector<std::string>()> ownStocks;
    // The index of the displayed item under a client point, -1 none.
    int ItemAt(QPoint client) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Layout();
    void SaveWindowSettings();
    QRect ScrollRect() const;
    void PaintSummary(QPainter& p);
    void PaintItems(QPainter& p, const QRect& area);
    std::vector<std::string> OwnStockList() const;

    CMainFrame* m_frame;
    MarqueeSettings m_set;
    std::vector<MarqueeInfoEntry> m_info, m_shown;
    std::vector<std::string> m_stocksShown;
    CMarqueeScroller m_scroll;
    int m_lineHeight = 28;
    bool m_multiLine = false;
    bool m_inTick = false;
    bool m_laidOut = false;
    QPoint m_dragFrom;
    bool m_dragging = false;
    CFlatButton *m_settingsButton, *m_lineButton, *m_hideButton;
};

// The frame's marquee (null before the first toggle).
CMarqueeDlg* FrameMarquee();
