#pragma once
// The common base of the two composite chart views: the unit table, the
// active unit, the view timers, the routing of quote replies to the unit that
// asked, the quote refresh passed to every unit, the window messages and menu
// commands passed on as unit messages, and printing.

#include "terminal/view/units/Unit.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/link/HqCodec.h"
#include "terminal/link/HqProtocol.h"

#include "platform/wnd/WndWidget.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;

// Message numbers of the chart views.
enum ChartViewMessage : UINT {
    CVM_CHART_COMMAND = 2229,
    CVM_SHOW_CURRENT = 2231,
    CVM_STOCK_COMMAND = 2234,
    CVM_FORMULA_CHANGED = 2136,
    CVM_DROP = 2137,
    CVM_2230 = 2230,
    CVM_REFRESHED = 2233,
    CVM_PRINT_REPAINT = 2238,
    CVM_LIMIT_AXIS = 2247,
    CVM_DAY_STEP = 5097,
    CVM_LEAVE_MODES = 5136,
    CVM_ANNOUNCE_KIND = 5137,
    CVM_STOCK_BLOCKS = 6040,
};

// The routing echo of the views' own quote refresh.
constexpr int16_t kRefreshRouting = 41;
constexpr int kMaxRefreshItems = 80;

// A record of automatic-overlay switches (bit 0 the index, bit 1 a warrant's
// underlying share) with room for the overlay state.
struct AutoOverlayRecord {
    uint32_t flags = 0;
    uint8_t state[252] = {};
};

// Process-wide chart values the views and K-line units share.
struct ChartGlobalValues {
    int rightsMode = 0;        // 0 none, 1 forward, 2 backward, 3 fixed point
    AutoOverlayRecord klineOverlay;
    AutoOverlayRecord minuteOverlay;
    int mainChartKind = 0;     // 0 candles .. 4
    int solidUpCandles = 0;
    int defaultAxisKind = 0;
    int limitPriceAxis = 0;
    int multiDayOn = 0;
    int multiDayCount = 1;
    int lastChartKind = 0;     // 1 intraday, 2 analysis
};
ChartGlobalValues& ChartGlobals();

class CComBaseView : public plat::WndWidget, public CTerminalView, public CUnitHost {
public:
    explicit CComBaseView(int customLayout, QWidget* parent = nullptr);
    ~CComBaseView() override;

    // CTerminalView
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override { return GetSafeHwnd(); }
    void ActivateFrame(int nCmdShow) override;
    int GetCurrentStock() override { return -1; }
    virtual int TestUnit(int slot, int flags) = 0;

    // CUnitHost
    HWND UnitHostWindow() const override { return GetSafeHwnd(); }
    QuoteRequest UnitQuoteRequest(int link) override;
    CDC* AcquireUnitDC() override;
    void ReleaseUnitDC(CDC* dc) override;

    // The window procedure: the base's messages, then the derived view's.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A quote reply, read from the view's host link: the refresh echo, else
    // the unit the routing code names.
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;
    void OnPaint(CDC* dc) override;

    // Starts the timers (derived views register and build afterwards).
    virtual void OnInitialUpdate();
    void DeleteAllUnits();
    void NewRequestGeneration();
    // Where a quote reply goes: the slot, or -1 when the view drops it.
    int RouteReply(uint16_t tagEcho, int16_t routingEcho, int16_t* sub) const;
    // Decodes a refresh reply of a link and tells every chart view of each
    // security in it; the number of securities told.
    int DecodeRefreshReply(int link, const uint8_t* body, int length);
    // Sends the refresh of the given securities (routing 41, mode 2).
    // Window message 2233 for each security of a refresh: every unit of
    // the table hears of each.
    void PassRefresh(const int16_t* numbers, int count);
    int SendQuoteRefresh(const HqSecurityKey* keys, int count);
    int CollectMinuteOverlays(int slot, HqSecurityKey* keys, int count);
    int CollectUnderlying(int stockNumber, HqSecurityKey* keys, int count);

    // A menu command; false when the base does not handle it.
    bool OnChartCommand(UINT id);
    struct CommandState {
        bool enabled = true;
        bool checked = false;
        bool known = false;
    };
    CommandState QueryCommand(UINT id);
    // An active K-line unit's own Escape.
    bool TakeEscape() override;
    // The key handling before the window's own (true: consumed).
    bool PreTranslateKey(UINT message, WPARAM key, bool ctrl, bool shift, bool alt);
    // A message the view pre-translates and does not take: the main frame's
    // tip helper sees it, then the hover tip of every K-line unit and minute
    // chart (1031).
    void RelayTipEvent(UINT message, WPARAM wParam, LPARAM lParam);

    // Printing: capture the screen, then stretch it over a page.
    void BeginPrinting();
    void PrintPage(QPainter* printer, int pageWidth, int pageHeight, double horzToVert);
    const QImage& printImage() const { return m_printImage; }

    CUnit* UnitAt(int slot) const
    {
        return slot >= 0 && slot < kMaxUnits ? m_table.units[slot] : nullptr;
    }
    int UnitCount() const { return m_table.count; }
    UnitTable& unitTable() { return m_table; }
    bool IsVisibleType(int slot, int type) const;
    CUnit* ActiveUnitOfType(int type) const;

    int activeSlot = 0;
    int rightsMode = 0;
    int16_t unitTypes[kMaxUnits] = {};
    int16_t unitStyles[kMaxUnits] = {};
    RECT unitRects[kMaxUnits] = {};
    int16_t hiddenFlags[kMaxUnits] = {};
    int16_t slotGroups[kMaxUnits] = {};
    int pendingPeriod = -1;
    int pendingIndicator = -1;
    RECT clientArea{};
    int16_t windowNumber = 2;
    uint16_t currentTag = 0;
    int autoPage = 0;
    int mousePressSlot = -1; // the slot whose unit took the last button press
    int genieBusy = 0;
    int customLayout = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The derived views' own messages; 0 when not handled.
    virtual LRESULT OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    // A derived view's own keys (WM_KEYDOWN, WM_KEYUP, WM_CHAR) and mouse
    // (with the wheel) ahead of the base's; true when it took them.
    virtual bool OnViewKey(UINT message, WPARAM key, LPARAM repeat)
    {
        (void)message;
        (void)key;
        (void)repeat;
        return false;
    }
    virtual bool OnViewMouse(UINT message, WPARAM flags, int x, int y)
    {
        (void)message;
        (void)flags;
        (void)x;
        (void)y;
        return false;
    }
    // The derived view's own command states (known false: not its own).
    virtual CommandState QueryOwnCommand(UINT id)
    {
        (void)id;
        return CommandState{};
    }
    virtual void OnTimer(UINT_PTR id);
    // Sends a message to every visible K-line unit, or only to the active
    // one when it is a visible K-line unit.
    void ToActiveOrAllKLine(uint32_t message, uint32_t wParam, uint32_t lParam);
    void SendToAllUnits(uint32_t message, uint32_t wParam, uint32_t lParam);
    // The record a factory constructs a unit of this view from.
    UnitCreateInfo CreateInfo(int ownerValue, int slot, int type, int style)
    {
        UnitCreateInfo info;
        info.ownerView = this;
        info.ownerValue = ownerValue;
        info.unitTable = &m_table;
        info.slot = slot;
        info.type = type;
        info.style = style;
        info.inCustomLayout = customLayout;
        return info;
    }
    // Hands the pending K-line period (2249) and indicator (2250, when the
    // formula engine knows its name) to a new K-line unit.
    void ApplyPendingKLine(CUnit* unit) const;

    UnitTable m_table;

private:
    void ApplyRightsCommand(UINT id);
    void ApplyAutoOverlay(UINT id);
    void MarkCurrentStock(UINT id);

    CUnitSurface m_unitSurface{this};
    QImage m_printImage;
    RECT m_printRect{};
};

// Every chart view (CComView and CComView2) of the registry.
void ForEachChartView(const std::function<void(CComBaseView*)>& visit);
