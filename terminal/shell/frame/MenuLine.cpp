/*
 * Fills the free part of the frame's menu bar, to the right of the last menu, with a strip that
 * shows the product name, the active window's title, ad buttons and quick buttons. PaintMenuArea
 * decides whether there is room and stores the left edges of the strip and of the quick buttons;
 * painting and hit testing both work from these, so it has to run before either is right. Painting
 * uses the strip's own pixels, while the mouse handlers first convert to frame coordinates. A
 * press only marks a button as down, and the release runs it.
 */
#include "terminal/shell/frame/MenuLine.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/SysColor.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/PaintHelper.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/web/AdBrowserDlg.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <strings.h>

namespace {

constexpr COLORREF kQuickTextColour = 0x2D2D00;
// Distance from one quick button to the next: 57 pixels of button and a gap of 3.
constexpr int kQuickWidth = 60;

// A COLORREF keeps red in its low byte, so 0x0000FF is red here and 0xFF0000 is blue, the reverse
// of an RGB hex value.
QColor MenuLineColour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace

// Both rectangles must share one coordinate system. With the last item at x 200, 40 wide, in a
// window 800 wide, the area starts at 243 and is 800 - 240 - 58 = 502 wide, which leaves 55 pixels
// free at the right. An item 16 or more pixels below the window's top, or no width left, gives an
// inactive place.
MenuAreaPlace PlaceMenuArea(const QRect& lastItem, const QRect& window)
{
    MenuAreaPlace p;
    const int itemRight = lastItem.x() + lastItem.width();
    const int windowRight = window.x() + window.width();
    const int left = itemRight - window.x() + 3;
    const int width = windowRight - itemRight - 58;
    const int offset = lastItem.y() - window.y();
    if (lastItem.isEmpty() || width < 1 || offset >= 16)
        return p;
    p.active = true;
    p.area = QRect(left, 2, width, 19);
    return p;
}

// Right-aligns the quick buttons: 3 of them in 502 pixels start at 502 - 180 - 2 = 320. Ten in 300
// pixels would start at -302, so the result is held at 0.
int QuickButtonsOrigin(int areaWidth, int count) { return std::max(0, areaWidth - count * kQuickWidth - 2); }

CMenuLine::CMenuLine(CMainFrame* frame) : QWidget(frame->menuBar()), m_frame(frame)
{
    setObjectName(u"MenuLine"_qs);
    hide();
    // Recomputed whenever the line's pixels would be: the frame or its menu
    // bar changes size, the menus change, another window becomes active.
    frame->menuBar()->installEventFilter(this);
    if (QMdiArea* area = frame->MdiArea()) {
        QObject::connect(area, &QMdiArea::subWindowActivated, this, [this] { PaintMenuArea(); },
                         Qt::QueuedConnection);
        // The line shows the active window's title, which a view changes
        // while it stays active (the grid names its category).
        QObject::connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            // Drops the watch on the window active before, so that a title change in a background
            // window causes no repaint.
            QObject::disconnect(m_titleWatch);
            if (sub)
                m_titleWatch = QObject::connect(sub, &QWidget::windowTitleChanged, this, [this] { update(); });
        });
    }
}

bool CMenuLine::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
    // An event filter runs before the menu bar handles the event itself, so its action geometry
    // may still be the old one. The queued call measures after that.
    case QEvent::Show: QMetaObject::invokeMethod(this, [this] { PaintMenuArea(); }, Qt::QueuedConnection); break;
    default: break;
    }
    return QWidget::eventFilter(watched, e);
}

QPoint CMenuLine::ToWindow(QPoint local) const { return mapTo(m_frame, local); }

// In frame coordinates. The top of 5 is the painted top of 3 plus the strip's own offset of 2;
// change it together with paintEvent.
QRect CMenuLine::QuickRect(int i) const { return QRect(m_nQuickBtnLeft + kQuickWidth * i, 5, 57, 16); }

QRect CMenuLine::AdRect(int j) const
{
    // Ad buttons run leftwards from the quick buttons, 2 pixels apart. With the quick buttons at
    // 563 and widths of 80 and 50, the first covers 481 to 561 and the second 429 to 479. An index
    // past the list yields an empty rectangle, which contains no point.
    const std::vector<AdButton>& ads = AdButtons();
    int right = m_nQuickBtnLeft;
    for (int k = 0; k <= j && k < static_cast<int>(ads.size()); ++k) {
        right -= ads[size_t(k)].width + 2;
        if (k == j)
            return QRect(right, 5, ads[size_t(k)].width, 16);
    }
    return QRect();
}

void CMenuLine::PaintMenuArea()
{
    // The menu bar is the parent (the frame's own look-up is gone while
    // the frame is destroyed).
    auto* bar = qobject_cast<QMenuBar*>(parentWidget());
    if (!bar)
        return;
    QRect item;
    if (lastItemRect) {
        item = lastItemRect();
    } else {
        const QList<QAction*> actions = bar->actions();
        for (auto it = actions.rbegin(); it != actions.rend(); ++it)
            if ((*it)->isVisible()) {
                const QRect g = bar->actionGeometry(*it);
                item = g.isEmpty() ? QRect(0, 100, 1, 1) : QRect(bar->mapTo(m_frame, g.topLeft()), g.size());
                break;
            }
    }
    const MenuAreaPlace place = UserSettings().SimpleMode || item.isEmpty()
                                    ? MenuAreaPlace{}
                                    : PlaceMenuArea(item, QRect(0, 0, m_frame->width(), m_frame->height()));
    // Gates press and release, because the stored left edges are not refreshed when the line is
    // hidden.
    m_bCaptionActive = place.active ? 1 : 0;
    if (!place.active) {
        hide();
        return;
    }
    const int n = static_cast<int>(Shell().connect.quickButtons.size());
    const int x0 = QuickButtonsOrigin(place.area.width(), n);
    m_areaLeft = place.area.left();
    m_nQuickBtnLeft = m_areaLeft + x0;
    // With quick buttons the area starts at them.
    const int left = n > 0 ? m_nQuickBtnLeft : m_areaLeft;
    m_rcMenuArea = RECT{left, 2, place.area.left() + place.area.width(), 21};
    // The place is in frame coordinates, but the widget is a child of the menu bar and must be
    // positioned in the bar's.
    const QPoint inBar = bar->mapFrom(m_frame, QPoint(m_areaLeft, 2));
    setGeometry(inBar.x(), inBar.y(), place.area.width(), place.area.height());
    show();
    raise();
    update();
}

void CMenuLine::paintEvent(QPaintEvent* e)
{
    (void)e;
    QImage image(size(), QImage::Format_RGB32);
    image.fill(MenuLineColour(GetSysColor(COLOR_BTNFACE)));
    {
        CDC dc(&image);
        dc.SetBkMode(TRANSPARENT);
        const std::vector<QuickButton>& quick = Shell().connect.quickButtons;
        const int x0 = m_nQuickBtnLeft - m_areaLeft;
        for (int i = 0; i < static_cast<int>(quick.size()); ++i) {
            const RECT r{x0 + kQuickWidth * i, 3, x0 + kQuickWidth * i + 57, 19};
            CPaintHelper::DrawCaptionMenuItem(&dc, r, quick[size_t(i)].text.c_str(), m_nQuickBtnDown == i ? 1 : 0,
                                              kQuickTextColour);
        }
        int x = x0 - 2;
        const std::vector<AdButton>& ads = AdButtons();
        for (int j = 0; j < static_cast<int>(ads.size()); ++j) {
            const RECT r{x - ads[size_t(j)].width, 3, x, 19};
            const std::string caption = ConvertText(ads[size_t(j)].caption.c_str());
            CPaintHelper::DrawCaptionMenuItem(&dc, r, caption.c_str(), m_nAdBtnDown == j ? 1 : 0,
                                              ads[size_t(j)].color);
            x -= ads[size_t(j)].width + 2;
        }
    }
    // The product name and the active window's title, centred in the room
    // left of the buttons when they fit.
    {
        const int x = m_nQuickBtnLeft - m_areaLeft - 2 - AdButtonsWidth();
        QString title;
        QWidget* active = m_frame;
        if (QMdiArea* area = m_frame->MdiArea(); area && area->activeSubWindow())
            active = area->activeSubWindow();
        title = active->windowTitle();
        // Only the part after the first dash is shown; a title without one is shown whole.
        const qsizetype dash = title.indexOf(u'-');
        if (dash >= 0)
            title = title.mid(dash + 1);
        if (!title.isEmpty())
            title = u"["_qs + title + u"]"_qs;
        const QString product = plat::DecodeText(950, ConvertText(Shell().connect.preName.c_str()));
        QPainter p(&image);
        QFont font(QString::fromUtf16(u"細明體"));
        font.setPixelSize(14);
        p.setFont(font);
        const QFontMetrics m(font);
        // The room ends at the leftmost ad button. With the quick buttons at 320 in the strip and
        // ads taking 134, it is 186 pixels; texts of 60 and 80 then start at 23. Texts that do not
        // fit are left out entirely, not clipped.
        const int room = std::max(0, x + 2);
        const int pw = m.horizontalAdvance(product), tw = m.horizontalAdvance(title);
        if (pw + tw < room) {
            const int start = (room - pw - tw) / 2;
            p.setPen(MenuLineColour(0x0000FF));
            p.drawText(start, 4 + m.ascent(), product);
            p.setPen(MenuLineColour(0xFF0000));
            p.drawText(start + pw, 4 + m.ascent(), title);
        }
    }
    QPainter out(this);
    out.drawImage(0, 0, image);
}

int CMenuLine::AdButtonsWidth() const
{
    int width = 0;
    for (const AdButton& b : AdButtons())
        width += b.width + 2;
    return width;
}

// Items 10 to 99 are quick buttons and those from 100 are ad buttons: 12 is quick button 2, 103 is
// ad button 3. Returns 1 only when the point lies in that item, which lets the caller stop at the
// first hit. It records the state and leaves the drawing to paintEvent.
int CMenuLine::DrawMenuAreaItem(int item, QPoint windowPoint, bool pressed)
{
    QRect r;
    if (item >= 10 && item < 100)
        r = QuickRect(item - 10);
    else if (item >= 100)
        r = AdRect(item - 100);
    if (r.isEmpty() || !r.contains(windowPoint))
        return 0;
    if (item >= 100)
        m_nAdBtnDown = pressed ? item - 100 : -1;
    else
        m_nQuickBtnDown = pressed ? item - 10 : -1;
    update();
    return 1;
}

void CMenuLine::OnNcLButtonDown(QPoint windowPoint)
{
    if (UserSettings().SimpleMode || !m_bCaptionActive)
        return;
    const int n = static_cast<int>(Shell().connect.quickButtons.size());
    for (int i = 0; i < n; ++i)
        if (DrawMenuAreaItem(10 + i, windowPoint, true))
            return;
    for (int j = 0; j < static_cast<int>(AdButtons().size()); ++j)
        if (DrawMenuAreaItem(100 + j, windowPoint, true))
            return;
}

// Leaving the pressed button releases it visually; moving back does not press it again.
void CMenuLine::OnNcMouseMove(QPoint windowPoint)
{
    if (UserSettings().SimpleMode)
        return;
    const bool leftQuick = m_nQuickBtnDown >= 0 && !QuickRect(m_nQuickBtnDown).contains(windowPoint);
    const bool leftAd = m_nAdBtnDown >= 0 && !AdRect(m_nAdBtnDown).contains(windowPoint);
    if (leftQuick || leftAd) {
        m_nQuickBtnDown = m_nAdBtnDown = -1;
        update();
    }
}

void CMenuLine::OnNcLButtonUp(QPoint windowPoint)
{
    if (UserSettings().SimpleMode || !m_bCaptionActive)
        return;
    const HWND frame = m_frame->GetSafeHwnd();
    const std::vector<QuickButton>& quick = Shell().connect.quickButtons;
    for (int i = 0; i < static_cast<int>(quick.size()); ++i) {
        if (!QuickRect(i).contains(windowPoint))
            continue;
        // Cleared before the action starts, so the button is not left drawn as pressed while a
        // dialog or program opens.
        m_nQuickBtnDown = m_nAdBtnDown = -1;
        update();
        const QuickButton& b = quick[size_t(i)];
        // A non-zero type posts its command to the frame, to run after this handler returns.
        // Otherwise a target starting with http, in any case, opens as a web address, another name
        // starts from the program folder, and an empty one does nothing.
        if (b.type != 0) {
            PostMessage(frame, WM_COMMAND, static_cast<WPARAM>(b.command), 0);
        } else if (strncasecmp(b.execFile.c_str(), "http", 4) == 0) {
            OpenWebAddress(b.execFile);
        } else if (!b.execFile.empty()) {
            StartFolderProgram(AppGlobals().programFolder + b.execFile, "");
        }
        return;
    }
    const std::vector<AdButton>& ads = AdButtons();
    for (int j = 0; j < static_cast<int>(ads.size()); ++j) {
        if (!AdRect(j).contains(windowPoint))
            continue;
        m_nQuickBtnDown = m_nAdBtnDown = -1;
        update();
        const std::string& link = ads[size_t(j)].link;
        if (link.empty())
            return;
        if (link.find("http://") == std::string::npos) {
            // When set, this callback takes the place of the modal ad dialog and receives the same
            // index.
            if (showAdPage) {
                showAdPage(j);
            } else {
                CAdBrowserDlg dlg(m_frame);
                dlg.SetAdIndex(j);
                dlg.DoModal();
            }
        } else {
            // Only a web address leaves the terminal.
            OpenWebAddress(link);
        }
        return;
    }
}

void CMenuLine::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnNcLButtonDown(ToWindow(e->position().toPoint()));
}

void CMenuLine::mouseMoveEvent(QMouseEvent* e) { OnNcMouseMove(ToWindow(e->position().toPoint())); }

void CMenuLine::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnNcLButtonUp(ToWindow(e->position().toPoint()));
}
