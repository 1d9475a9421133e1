#pragma once
// One security on one past trading day: the day's intraday chart on the
// left, one of four detail panes on the right (chosen by a tab bar), a split
// between them the user can move. The window only hosts chart units: it
// makes them, lays them out, hands them keys, mouse and quote replies, and
// gives them the security and the day; the owner (the K-line chart) names
// the neighbouring trading days.

#include "terminal/link/QuoteReplyTarget.h"
#include "terminal/view/units/Unit.h"

#include "platform/ui/Dialog.h"
#include "platform/wnd/WndWidget.h"

#include <cstdint>
#include <functional>
#include <memory>

class CSwitchBar;
class CTickDetailDlg;

// The units' drawing surface: it fills the window and hands the mouse and
// its paints to the window.
class CTickDetailSurface : public plat::WndWidget {
public:
    CTickDetailSurface(CTickDetailDlg* owner, QWidget* parent);
    void OnPaint(CDC* dc) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CTickDetailDlg* m_owner;
};

// The tab the next window opens on.
int& TickDetailTab();

class CTickDetailDlg : public plat::Dialog, public CUnitHost, public QuoteReplyTarget {
public:
    static constexpr int IDD = 502;
    static constexpr int kTabBarId = 196;
    static constexpr int kTabHeight = 18;
    static constexpr int kRequestWindow = 12;
    static constexpr int kMinPane = 158, kMaxPane = 300;
    static constexpr UINT kFirstTabCommand = 33286;
    enum LayoutKind { kRepaint0 = 0, kRepaint1 = 1, kStart = 2, kResize = 3 };

    // owner answers 5097: 0 the previous, 1 the next trading day (below 0:
    // none).
    CTickDetailDlg(int16_t number, int day, std::function<int(int direction)> owner, QWidget* parent = nullptr);
    ~CTickDetailDlg() override;

    // CUnitHost
    HWND UnitHostWindow() const override;
    QuoteRequest UnitQuoteRequest(int link) override;
    CDC* AcquireUnitDC() override;
    void ReleaseUnitDC(CDC* dc) override;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A reply of window 12: each link whose reply carries the dialog's tag.
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override;

    // Builds the unit of a type in a slot (0 left, 1 right); types 0, 3, 4,
    // 5, 7 and 10, any other leaves the slot empty.
    void CreateUnit(int slot, int16_t number, int type, int value);
    void Layout(int kind);
    void SelectTab(int tab);
    void NewRequestSeries();
    void SetUnitDay();
    void Export();

    // Input, as the window receives it (client coordinates of the units'
    // surface). OnKeyDown is false when the key closed the window.
    bool OnKeyDown(int vk);
    void OnKeyUp(int vk, bool shift);
    void OnChar(int ch);
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnMouseMessage(UINT message, int x, int y);
    void PaintUnits(CDC* dc);

    int Day() const { return m_day; }
    int CurrentTab() const { return m_tab; }
    int PaneWidth() const;
    int UnitType(int slot) const { return slot >= 0 && slot < 2 ? m_types[slot] : -1; }
    CUnit* Unit(int slot) const { return slot >= 0 && slot < 2 ? m_table.units[slot] : nullptr; }
    uint16_t RequestTag() const { return m_tag; }
    bool Dragging() const { return m_dragging; }
    int LastSplitX() const { return m_lastX; }
    CSwitchBar* TabBar() const { return m_tabs; }
    CTickDetailSurface* Surface() const { return m_surface; }
    QString TitleText() const;

    // Export choices: the dialog (format, path) and where a written file
    // opens; the landed export dialog and the desktop unless set.
    std::function<int(const std::string& stem, int* format, std::string* path)> runExportDialog;
    std::function<void(const std::string& path)> openFile;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void DeleteUnits();
    void LayoutTabBar();
    int UnitAt(int x, int y) const;
    void DrawSplitLine(int x);

    int16_t m_number;
    int m_day;
    std::function<int(int)> m_owner;
    UnitTable m_table;
    int16_t m_types[2] = {-1, -1};
    int m_values[2] = {0, 0};
    CSwitchBar* m_tabs = nullptr;
    CTickDetailSurface* m_surface = nullptr;
    int m_tab = 0;
    uint16_t m_tag = 0;
    bool m_dragging = false;
    int m_lastX = -1;
    CUnitSurface m_unitSurface;
};
