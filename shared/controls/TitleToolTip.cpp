/*
 * Shows tips for registered windows by filtering their events. A tooltip event leads to Pop, which
 * finds the tool under the pointer, sizes the widget to its text and shows it; a timer, a mouse
 * press or leaving the window hides it again. Painting always draws the standard face first, and
 * title mode 1 then covers it with a gradient title above a plain body. SplitTipText fills the
 * title and body used there, while m_shown holds the whole text for the standard face.
 */
#include "shared/controls/TitleToolTip.h"

#include "platform/text/CodePage.h"
#include "shared/controls/PaintHelper.h"
#include "platform/gdi/SysColor.h"

#include <QHelpEvent>
#include <QPainter>

namespace {

// The reference character measured for the title height ("永").
const char kReference[] = "\xA5\xC3";
// TipSize adds this margin and PaintStandard takes it off again; if they differed, the text would
// wrap differently from how it was measured.
constexpr int kMargin = 3;

} // namespace

CTitleToolTip::CTitleToolTip() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pop.setSingleShot(true);
    QObject::connect(&m_pop, &QTimer::timeout, this, [this] { hide(); });
}

CTitleToolTip::~CTitleToolTip()
{
    for (auto& t : m_tools)
        if (t.window)
            t.window->removeEventFilter(this);
}

// Resets the title mode to 0 along with the colours, so SetTitleMode has to come after it.
BOOL CTitleToolTip::Create(QWidget* owner)
{
    (void)owner;
    m_titleTop = RGB(255, 255, 180);
    m_titleBottom = RGB(185, 185, 12);
    m_titleText = RGB(0, 0, 0);
    m_bodyColour = RGB(255, 255, 225);
    m_bodyText = RGB(0, 0, 0);
    m_titleMode = 0;
    return TRUE;
}

int CTitleToolTip::SetDelayTime(int which, int ms)
{
    if (which < TTDT_RESHOW || which > TTDT_INITIAL)
        return -1;
    const int old = m_delays[which];
    // Keeps the low 16 bits: 70000 is stored as 4464. Pop reads the autopop entry to time the
    // hiding.
    m_delays[which] = ms & 0xFFFF;
    return old;
}

int CTitleToolTip::GetDelayTime(int which) const
{
    return which >= TTDT_RESHOW && which <= TTDT_INITIAL ? m_delays[which] : -1;
}

int CTitleToolTip::SetMaxTipWidth(int width)
{
    const int old = m_maxWidth;
    m_maxWidth = width;
    return old;
}

void CTitleToolTip::Activate(BOOL active)
{
    m_active = active;
    if (!active)
        hide();
}

// The new mode reaches the title and body at the next split, for instance when a tip pops up.
void CTitleToolTip::SetTitleMode(unsigned mode) { m_titleMode = mode <= 1 ? mode : 0; }

// Carriage returns are dropped first, so "Price\r\nLast trade" gives the title "Price" and the
// body "Last trade". In mode 1, text without a line feed is all body and the title is cleared. In
// other modes the title is left untouched.
void CTitleToolTip::SplitTipText(const std::string& text, unsigned mode, std::string* title, std::string* body)
{
    std::string copy;
    copy.reserve(text.size());
    for (char c : text)
        if (c != '\r')
            copy += c;
    if (mode != 1) {
        *body = copy;
        return;
    }
    const size_t lf = copy.find('\n');
    if (lf == std::string::npos) {
        title->clear();
        *body = copy;
    } else {
        *title = copy.substr(0, lf);
        *body = copy.substr(lf + 1);
    }
}

BOOL CTitleToolTip::AddTool(QWidget* window, const char* text, const RECT* rect, UINT id)
{
    if (!window)
        return FALSE;
    const std::string t = text ? text : "";
    SplitTipText(t, m_titleMode, &m_title, &m_body);
    m_tools.push_back({window, id, rect ? CRect(*rect) : CRect(), t});
    // Qt keeps one entry for a filter installed twice on the same object, so several tools can
    // share a window without its events arriving twice.
    window->installEventFilter(this);
    return TRUE;
}

// Each tool with this window and id takes the text; when none matches, none is added.
void CTitleToolTip::UpdateTipText(const char* text, QWidget* window, UINT id)
{
    const std::string t = text ? text : "";
    for (auto& tool : m_tools)
        if (tool.window == window && tool.id == id)
            tool.text = t;
    SplitTipText(t, m_titleMode, &m_title, &m_body);
    if (isVisible()) {
        m_shown = t;
        resize(TipSize(t));
        update();
    }
}

// A width limit of 0 or less means practically no wrapping. Text measured at 120 by 32 then gives
// 126 by 38, and empty text still gets 8 pixels by one line plus the margins.
QSize CTitleToolTip::TipSize(const std::string& text) const
{
    const QFontMetrics fm(font());
    const QString s = plat::DecodeText(950, text.c_str());
    const int limit = m_maxWidth > 0 ? m_maxWidth : 100000;
    const QRect r = fm.boundingRect(QRect(0, 0, limit, 100000), Qt::TextWordWrap | Qt::AlignLeft, s);
    return QSize(std::clamp(r.width(), 8, limit) + 2 * kMargin, std::max(r.height(), fm.height()) + 2 * kMargin);
}

// The first match in the order of adding wins, so a tool for a whole window hides later ones for
// parts of it. An empty rectangle stands for the whole window. With an autopop delay of 0, no hide
// timer is started.
bool CTitleToolTip::Pop(QWidget* window, const QPoint& local)
{
    if (!m_active)
        return false;
    for (const auto& tool : m_tools) {
        if (tool.window != window)
            continue;
        const CRect area = tool.rect.IsRectEmpty() ? CRect(0, 0, window->width(), window->height()) : tool.rect;
        if (!area.PtInRect(CPoint(local.x(), local.y())))
            continue;
        m_shown = tool.text;
        SplitTipText(tool.text, m_titleMode, &m_title, &m_body);
        resize(TipSize(tool.text));
        move(window->mapToGlobal(local) + QPoint(0, 20));
        show();
        update();
        if (m_delays[TTDT_AUTOPOP] > 0)
            m_pop.start(m_delays[TTDT_AUTOPOP]);
        return true;
    }
    return false;
}

bool CTitleToolTip::eventFilter(QObject* watched, QEvent* event)
{
    // A tip shown here consumes the event, so the window does not handle it as well. Leaving and
    // pressing only hide the tip and are passed on, so the window still gets its click.
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (Pop(static_cast<QWidget*>(watched), help->pos()))
            return true;
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonPress) {
        hide();
    }
    return QWidget::eventFilter(watched, event);
}

void CTitleToolTip::PaintStandard(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, GetSysColor(COLOR_INFOBK));
    CBrush frame(GetSysColor(COLOR_INFOTEXT));
    dc.FrameRect(&client, &frame);
    QPainter* p = dc.painter();
    p->setFont(font());
    p->setPen(plat::ToQColor(GetSysColor(COLOR_INFOTEXT)));
    p->drawText(QRect(kMargin, kMargin, client.Width() - 2 * kMargin, client.Height() - 2 * kMargin),
                Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, plat::DecodeText(950, m_shown.c_str()));
}

void CTitleToolTip::DrawTip(CDC& dc)
{
    if (m_titleMode != 1)
        return;
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    CBitmap bitmap;
    if (!bitmap.CreateBitmap(w, h))
        return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    QPainter* p = mem.painter();
    p->setFont(font());
    // A fixed character sets the title band's height, whatever the title says. If it measures 16
    // pixels, the band is 18 high and the body starts at row 18.
    const int th = QFontMetrics(font()).boundingRect(plat::DecodeText(950, kReference)).height();
    if (!m_title.empty()) {
        m_titleRect = CRect(0, 0, w, th + 2);
        m_bodyRect = CRect(0, th + 2, w, h - 1);
    } else {
        m_titleRect = CRect(0, 0, 0, 0);
        m_bodyRect = CRect(0, 0, w, h);
    }
    if (!m_titleRect.IsRectEmpty())
        CPaintHelper::GradientFill(&mem, m_titleRect, m_titleTop, m_titleBottom, FALSE);
    mem.FillSolidRect(&m_bodyRect, m_bodyColour);
    // The text areas are inset copies, so the fills keep their full rectangles while the text
    // stays a pixel off the edge.
    CRect title = m_titleRect, body = m_bodyRect;
    title.left += 1;
    body.left += 1;
    body.top += 1;
    if (!m_title.empty()) {
        p->setPen(plat::ToQColor(m_titleText));
        p->drawText(QRect(title.left, title.top, title.Width(), title.Height()),
                    Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft, plat::DecodeText(950, m_title.c_str()));
    }
    p->setPen(plat::ToQColor(m_bodyText));
    p->drawText(QRect(body.left, body.top, body.Width(), body.Height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                plat::DecodeText(950, m_body.c_str()));
    dc.BitBlt(0, 0, w, h, &mem, 0, 0, SRCCOPY);
    if (oldBitmap)
        mem.SelectObject(oldBitmap);
}

// The order matters: DrawTip copies its finished bitmap over the standard face, or returns and
// leaves that face showing. A widget of no size gives a null image, which paintEvent skips.
QImage CTitleToolTip::RenderFace()
{
    QImage image(std::max(width(), 0), std::max(height(), 0), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    CDC dc(&image);
    PaintStandard(dc, CRect(0, 0, width(), height()));
    DrawTip(dc);
    return image;
}

void CTitleToolTip::paintEvent(QPaintEvent*)
{
    const QImage face = RenderFace();
    if (face.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, face);
}
