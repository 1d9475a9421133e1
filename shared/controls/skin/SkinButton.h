#pragma once
// The terminal's skinned push button, tab and latch button: a face built
// from three bitmaps per visual state (left cap, stretched middle, right
// cap), a caption in a per-state font and colour, an optional icon, an
// optional window shape cut from the bitmaps, and hover tracking by a timer.
// Clicks go to the parent as posted messages with the button's id.
//
// A state with no bitmaps at all is drawn as a plain placeholder face, so a
// skin with missing pictures stays usable.

#include "shared/controls/ControlWnd.h"

#include <QRegion>

#include <array>
#include <memory>

constexpr UINT WM_SKINBUTTON_HOVER = WM_USER + 1000;   // 2024, to itself
constexpr UINT WM_SKINBUTTON_CLICKED = WM_USER + 1001; // 2025, to the parent
constexpr UINT WM_SKINBUTTON_CHECKED = WM_USER + 1002; // 2026, every 50 ms while checked

class CSkinButton : public controls::CControlWnd {
public:
    enum Style { PushButton = 0, IconButton = 1, Tab = 2, LatchButton = 3 };
    enum State { Normal = 0, Hot = 1, Down = 2 };
    // Slots of the nine state bitmaps.
    enum Slot { NormalLeft, NormalRight, NormalMiddle, DownLeft, DownRight, DownMiddle, HotLeft, HotRight, HotMiddle };

    CSkinButton(int id, const char* text, int style, int textFormat, BOOL useRegion, COLORREF transparentColor,
                QWidget* parent = nullptr);
    ~CSkinButton() override;

    void LoadStateBitmaps(const char* const names[9]);
    void LoadStateBitmapsById(const int ids[9]);
    // Each slot gets its own copy; null sources leave the slot empty.
    void CopyStateBitmaps(CBitmap* const sources[9]);
    void SetIconBitmap(const char* name);
    void SetTextColors(COLORREF normal, COLORREF down, COLORREF hot);
    void SetFontStyles(int normal, int down, int hot);
    void SetFontHeights(int normal, int down, int hot);
    void SetTextOffsets(int normalDx, int normalDy, int downDx, int downDy, int hotDx, int hotDy);
    void SetFrameColors(COLORREF topLeft, COLORREF bottomRight);
    void SetTipText(const char* text);
    void SetCheck(BOOL checked);
    BOOL GetCheck() const { return m_checked; }
    int GetVisualState() const;
    void Refresh();

    int id() const { return m_id; }
    int style() const { return m_style; }
    int state() const { return m_state; }
    CBitmap* StateBitmap(int slot) const;
    // The shape of the window in a visual state at the current size.
    QRegion BuildRegion(int visualState) const;
    // The shape handed to the window (empty when none).
    const QRegion& WindowRegion() const { return m_region; }
    bool hasRegion() const { return m_hasRegion; }
    int FontHeight(int visualState) const { return m_fontHeights[Index(visualState)]; }
    const std::string& TipText() const { return m_tipText; }
    // The extent of the caption in the normal font.
    CSize NormalTextExtent() const;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    static int Index(int visualState) { return visualState == Down ? 1 : visualState == Hot ? 2 : 0; }
    void SetSlot(int slot, std::unique_ptr<CBitmap> bitmap);
    bool Inside(const QPoint& p) const;
    void MakeFont(CFont& font, int visualState) const;
    void RepaintOrRefresh();
    void NotifyParent(UINT message);
    void OnHover();
    void OnMouseLeave();

    int m_id;
    int m_hoverArmed = 1;
    int m_captured = 0;
    std::array<std::unique_ptr<CBitmap>, 9> m_bitmaps;
    COLORREF m_textColors[3] = {0, 0, 0};
    int m_fontStyles[3] = {0, 0, 0};
    int m_fontHeights[3] = {12, 12, 12};
    std::unique_ptr<CBitmap> m_icon;
    int m_style;
    int m_state = Normal;
    BOOL m_checked = FALSE;
    int m_textFormat;
    BOOL m_useRegion;
    COLORREF m_transparent;
    std::string m_tipText;
    bool m_focused = false;
    int m_offsets[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    COLORREF m_frameTopLeft = 0x00808080;
    COLORREF m_frameBottomRight = 0x00FFFFFF;
    bool m_mouseInside = false;
    QRegion m_region;
    bool m_hasRegion = false;
};
