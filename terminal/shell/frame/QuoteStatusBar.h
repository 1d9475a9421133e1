#pragma once
// The main frame's owner-drawn status bar: the configured indexes' quotes
// (pane 0), the market-breadth gauge with short arrow histories of the two
// exchange indexes (pane 1), the connection text (pane 2), the radar and
// condition-alert icons (panes 3, 4) and the activity indicator (pane 5).

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QStatusBar>

#include <array>
#include <functional>
#include <string>

class CStockDataStore;

// The number texts of the bar (GBK): DrawValue's and DrawAmount's formats.
std::string FormatStatusValue(double value, bool isPrice, int decimals);
std::string FormatStatusAmount(double value);
// Red above the reference, black equal, green below.
COLORREF StatusValueColour(double value, double reference);

class CQuoteStatusBar : public QStatusBar, public plat::Wnd {
public:
    static constexpr int kPaneCount = 6;
    static constexpr UINT kIndicators[kPaneCount] = {91, 95, 96, 97, 98, 99};
    static constexpr int kPaneWidths[kPaneCount] = {642, 94, 0, 9, 9, 2};

    // One arrow of a history: blank, up, down or level; alternate when the
    // quote's last price was negative.
    enum Arrow : uint8_t { Blank = 0, Up, Down, Level };
    struct ArrowEntry {
        Arrow arrow = Blank;
        bool alternate = false;
    };
    using ArrowHistory = std::array<ArrowEntry, 6>;

    CQuoteStatusBar();
    ~CQuoteStatusBar() override;

    BOOL Create(QWidget* frame, UINT id = 59393);
    QWidget* widget() override { return this; }

    // The pane rectangles in bar coordinates.
    CRect GetItemRect(int pane) const;
    int SectionCount() const { return m_sections; }
    // Repaints panes 0 to 5.
    void RefreshPanes();
    const ArrowHistory& History(int which) const { return m_history[which & 1]; }
    // Adds a quote to an arrow history (which 0 "999999", 1 "399001").
    void PushArrow(int which, float last);
    bool BlinkFlag() const { return m_blink; }
    // Pane 2's text (for display): the server's line online, else whether
    // the link is being connected again.
    std::string LinkText() const;

    // The link-0 state the panes show; the frame keeps it current.
    std::function<bool()> online;
    std::function<bool()> connecting;
    // The radar and condition-alert switches.
    std::function<bool()> radarOn;
    std::function<bool()> alertOn;
    // Where commands go (the main window).
    HWND commandTarget = nullptr;
    // The system-information dialog; the real one unless set.
    std::function<void()> showSysInfo;

    void OnLButtonDown(QPoint at);
    void OnLButtonDblClk(QPoint at);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void DrawItem(CDC& dc, int pane, const CRect& r);
    void DrawIndexes(CDC& dc, const CRect& r);
    void DrawGauge(CDC& dc, const CRect& r);
    void DrawLinkText(CDC& dc, const CRect& r);
    void DrawIcon(CDC& dc, const CRect& r, int image, COLORREF fill);
    void DrawValue(CDC& dc, int x, int y, double value, double reference, bool isPrice, int decimals);
    void DrawAmount(CDC& dc, int x, int y, double value);
    void DrawBox(CDC& dc, const CRect& r, COLORREF colour);
    bool PanesHidden() const;
    bool IsOnline() const { return online ? online() : false; }

    int m_sections = 4;
    bool m_big = false;
    bool m_blink = false;
    CFont m_system, m_price, m_amount, m_name;
    ArrowHistory m_history[2];
    float m_lastQuote[2] = {0.f, 0.f};
    bool m_haveLast[2] = {false, false};
    int m_exchangeCounts[2] = {0, 0};
};
