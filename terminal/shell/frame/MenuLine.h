#pragma once
// The free part of the main frame's menu line, right of the last menu: the
// configured quick buttons, the advertisement buttons to their left and the
// product name with the active window's title. The frame has no
// non-client area of its own here, so the line is a child of the menu bar
// laid over the same pixels; the window's own buttons stay the menu bar's
// corner widget. Nothing of it is shown in SimpleMode.

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

class CMainFrame;

// Where the line goes, from the last menu item and the window's rectangle
// (window coordinates): left = item right - window left + 3, width = window
// right - item right - 58, (left, 2, left + width, 21); none when the width
// is below 1 or the item lies on a second menu line (16 or more below the
// window's top).
struct MenuAreaPlace {
    bool active = false;
    QRect area; // left, top, right (exclusive), bottom (exclusive)
};
MenuAreaPlace PlaceMenuArea(const QRect& lastItem, const QRect& window);
// The x of the first quick button inside an area of the width.
int QuickButtonsOrigin(int areaWidth, int count);

class CMenuLine : public QWidget {
public:
    explicit CMenuLine(CMainFrame* frame);

    // Recomputes the area and repaints it (the frame's non-client paint).
    void PaintMenuArea();
    // 1 when the window point lies on the item (10 + i quick button i, 100 +
    // j advertisement button j) and the item was drawn in the state.
    int DrawMenuAreaItem(int item, QPoint windowPoint, bool pressed);
    void OnNcLButtonDown(QPoint windowPoint);
    void OnNcMouseMove(QPoint windowPoint);
    void OnNcLButtonUp(QPoint windowPoint);

    // The rectangle of the last menu item in window coordinates (the menu
    // bar's unless set).
    std::function<QRect()> lastItemRect;
    // Runs the advertisement page dialog of a button (modal).
    std::function<void(int index)> showAdPage;

    int m_nQuickBtnDown = -1;
    int m_nAdBtnDown = -1;
    RECT m_rcMenuArea{};
    int m_bCaptionActive = 0;
    int m_nQuickBtnLeft = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRect QuickRect(int i) const;
    QRect AdRect(int j) const;
    int AdButtonsWidth() const;
    QPoint ToWindow(QPoint local) const;
    CMainFrame* m_frame;
    int m_areaLeft = 0;
    QMetaObject::Connection m_titleWatch;
};
