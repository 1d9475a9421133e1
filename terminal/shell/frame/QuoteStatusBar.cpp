/*
 * Paints the quote status bar by hand and turns mouse clicks into commands, dialogs and charts.
 * paintEvent walks the panes, takes each rectangle from GetItemRect and lets DrawItem choose the
 * drawing; the mouse handlers test against the same rectangles, so what is seen and what is hit
 * agree. Create must run before the first paint, since it picks the large or small form that sets
 * heights, fonts and section count. Painting also changes state: it extends the arrow histories
 * and flips the blinking icon, so the number of repaints matters.
 */
#include "terminal/shell/frame/QuoteStatusBar.h"

#include "platform/sys/Process.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/linkdlg/hosts/SysInfoDlg.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kDarkRed = RGB(128, 0, 0);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kBrightGreen = RGB(0, 255, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGray = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Edges a pane has besides its content width; icon panes hold 16 pixels.
constexpr int kPaneEdge = 8;

// The format must take exactly one double, as nothing checks it against the argument. Longer
// results are cut to 63 bytes.
std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// Prices keep two or three decimals until 10000, where one is dropped so the text still fits seven
// places: 12345.67 becomes "12345.7". Other values choose their unit by magnitude but keep their
// sign, so -23000 becomes "  -2万" and 2.5e8 becomes " 2.50亿".
std::string FormatStatusValue(double value, bool isPrice, int decimals)
{
    if (isPrice) {
        if (value >= 10000)
            return Printf("%7.1f", value);
        return Printf(decimals == 3 ? "%7.3f" : "%7.2f", value);
    }
    const double a = std::fabs(value);
    if (a < 1e4)
        return Printf("%4.0f", value);
    if (a < 1e8)
        return Printf("%4.0f万", value / 1e4);
    if (a < 1e11)
        return Printf("%5.2f亿", value / 1e8);
    if (a < 1e12)
        return Printf("%4.0f亿", value / 1e8);
    return Printf("%.2f兆", value / 1e12);
}

std::string FormatStatusAmount(double value)
{
    if (value < 1e4)
        return Printf("%4.0f", value);
    if (value < 1e8)
        return Printf("%.0f万", value / 1e4);
    if (value < 1e10)
        return Printf("%.2f亿", value / 1e8);
    if (value < 1e11)
        return Printf("%.1f亿", value / 1e8);
    if (value < 1e12)
        return Printf("%.0f亿", value / 1e8);
    return Printf("%.2f兆", value / 1e12);
}

// Rising is red and falling is green, as on Chinese markets. Prices are compared with the previous
// close, changes with 0.
COLORREF StatusValueColour(double value, double reference)
{
    if (value > reference)
        return kRed;
    if (value < reference)
        return kGreen;
    return kBlack;
}

// The large bar draws all its text with m_system; the small one uses separate fonts for prices,
// amounts and names.
CQuoteStatusBar::CQuoteStatusBar()
{
    setSizeGripEnabled(false);
    m_system.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "System");
    m_price.CreateFont(14, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Arial");
    m_amount.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Arial");
    m_name.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "細明體");
}

CQuoteStatusBar::~CQuoteStatusBar() = default;

// The large form trades one index section for wider text: 3 sections at 20 pixels instead of 4 at
// 17. It is read from the settings here, and a null frame changes nothing.
BOOL CQuoteStatusBar::Create(QWidget* frame, UINT id)
{
    if (!frame)
        return FALSE;
    setParent(frame);
    setObjectName(QString::number(id));
    m_big = UserSettings().BigStatusBar != 0;
    m_sections = m_big ? 3 : 4;
    setFixedHeight(m_big ? 20 : 17);
    if (!UserSettings().bStatusBarShow)
        hide();
    return TRUE;
}

// Repeats the heights fixed in Create; the two must be changed together.
QSize CQuoteStatusBar::sizeHint() const { return QSize(800, m_big ? 20 : 17); }

// Adds up the panes from the left. If the others take 500 of 800 pixels, pane 2 gets 300. On a bar
// too narrow for them pane 2 keeps its 8 edge pixels and the panes after it run past the right
// end. An unknown pane gives an empty rectangle, which no click can hit.
CRect CQuoteStatusBar::GetItemRect(int pane) const
{
    if (pane < 0 || pane >= kPaneCount)
        return CRect(0, 0, 0, 0);
    int fixed = 0;
    int widths[kPaneCount];
    for (int i = 0; i < kPaneCount; ++i) {
        widths[i] = kPaneWidths[i] + kPaneEdge;
        // Icon panes keep at least 18 pixels, enough for a 16-pixel icon and a pixel on each side.
        if (i >= 3)
            widths[i] = std::max(widths[i], 18);
        if (i != 2)
            fixed += widths[i];
    }
    // Pane 2 stretches over what the others leave.
    widths[2] = std::max(width() - fixed, kPaneEdge);
    int x = 0;
    for (int i = 0; i < pane; ++i)
        x += widths[i];
    return CRect(x, 0, x + widths[pane], height());
}

void CQuoteStatusBar::RefreshPanes() { update(); }

// Both conditions are needed: with any other startup choice the panes stay visible offline. Pane 2
// is drawn regardless, so the link state can still be read.
bool CQuoteStatusBar::PanesHidden() const
{
    return ProgramSettings().startup.EmbedTabSel == 2 && !IsOnline();
}

void CQuoteStatusBar::paintEvent(QPaintEvent* e)
{
    (void)e;
    QPainter p(this);
    CDC dc(&p);
    dc.FillSolidRect(0, 0, width(), height(), RGB(0xEC, 0xE9, 0xD8));
    for (int i = 0; i < kPaneCount; ++i) {
        const CRect r = GetItemRect(i);
        dc.Draw3dRect(&r, RGB(160, 160, 160), kWhite);
        DrawItem(dc, i, r);
    }
}

void CQuoteStatusBar::DrawItem(CDC& dc, int pane, const CRect& r)
{
    dc.SetBkMode(TRANSPARENT);
    switch (pane) {
    case 0:
        if (!PanesHidden())
            DrawIndexes(dc, r);
        break;
    case 1:
        if (!PanesHidden())
            DrawGauge(dc, r);
        break;
    case 2: DrawLinkText(dc, r); break;
    case 3:
        // The callback is optional, so it is tested before it is called. The lit colour also needs
        // a live link; offline the icon is gray whatever the callback would say.
        if (!PanesHidden())
            DrawIcon(dc, r, radarOn && radarOn() && IsOnline() ? 658 : 657,
                     radarOn && radarOn() && IsOnline() ? RGB(0, 160, 0) : kGray);
        break;
    case 4:
        if (!PanesHidden())
            DrawIcon(dc, r, alertOn && alertOn() && IsOnline() ? 590 : 595,
                     alertOn && alertOn() && IsOnline() ? RGB(220, 120, 0) : kGray);
        break;
    case 5:
        if (!PanesHidden()) {
            DrawIcon(dc, r, m_blink ? 385 : 465, m_blink ? kRed : RGB(0, 0, 160));
            // The phase flips with each paint of this pane, so the blinking follows the repaints
            // and needs no timer here. Hidden panes keep their phase.
            m_blink = !m_blink;
        }
        break;
    default: break;
    }
}

void CQuoteStatusBar::DrawValue(CDC& dc, int x, int y, double value, double reference, bool isPrice, int decimals)
{
    dc.SetTextColor(StatusValueColour(value, reference));
    dc.SelectObject(m_big ? &m_system : &m_price);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(x, y, ConvertText(FormatStatusValue(value, isPrice, decimals).c_str()));
}

void CQuoteStatusBar::DrawAmount(CDC& dc, int x, int y, double value)
{
    dc.SetTextColor(kBlack);
    dc.SelectObject(m_big ? &m_system : &m_amount);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(x, y, ConvertText(FormatStatusAmount(value).c_str()));
}

void CQuoteStatusBar::DrawBox(CDC& dc, const CRect& r, COLORREF colour)
{
    dc.FillSolidRect(&r, colour);
}

// Draws one section per configured index: name, price, change and amount. The name comes from the
// settings, so it appears even when there is no store, record or quote and the rest is skipped.
void CQuoteStatusBar::DrawIndexes(CDC& dc, const CRect& r)
{
    const UserSettingsRecord& s = UserSettings();
    CStockDataStore* store = StockStore();
    const int sectionWidth = r.Width() / m_sections;
    const int top = r.top + 1;
    for (int i = 0; i < m_sections; ++i) {
        const int left = r.left + i * sectionWidth;
        if (i > 0) {
            CPen gray(PS_SOLID, 1, kGray);
            CPen* old = dc.SelectObject(&gray);
            dc.MoveTo(left, r.top + 1);
            dc.LineTo(left, r.bottom - 1);
            // The old pen goes back before the local one is destroyed, so the device context is
            // never left holding a dead pen.
            dc.SelectObject(old);
        }
        dc.SetTextColor(kBlack);
        dc.SelectObject(m_big ? &m_system : &m_name);
        // The names are kept in the display script already.
        dc.TextOut(left + 2, m_big ? top : top + 1, s.StatusGP_Script[static_cast<size_t>(i)].c_str());
        if (!store)
            continue;
        StockRecord* rec = store->FindStock(s.StatusGP_Code[static_cast<size_t>(i)].c_str(),
                                            s.StatusGP_SetCode[static_cast<size_t>(i)]);
        QuoteSnapshot q{};
        if (!rec || !store->GetQuote(rec, &q))
            continue;
        const double prev = q.prevClose;
        // Before the first trade the last price is about 0, so the previous close stands in, and
        // it is drawn black because it equals its own reference.
        const double p = q.last < 0.0001f ? prev : q.last;
        const int w = m_big ? 32 : 24;
        int x, offset;
        // Smaller prices start further right, and the later columns follow by offset. On the small
        // bar a price of 3000 starts at 24, its change at 72 and its amount at 118; a price of 8
        // starts at 38, with the others at 73 and 119.
        if (p > 100) {
            x = left + w;
            offset = w + 6;
        } else {
            x = left + w + (m_big ? 24 : 14);
            offset = w + (m_big ? 24 : 14) - 7;
        }
        const int decimals = rec->priceDecimals == 3 ? 3 : 2;
        DrawValue(dc, x, top, p, prev, true, decimals);
        // Without a trade there is no change to report, and last minus the previous close would
        // show as a full loss.
        if (q.last > 0.0001f) {
            DrawValue(dc, left + offset + (m_big ? 10 : 0) + 42, top, q.last - prev, 0, false, decimals);
            // A quote that carries no amount but has volume shows the volume in its place.
            const double amount = q.amount < 0.0001f && q.volume > 0 ? static_cast<double>(q.volume) : q.amount;
            DrawAmount(dc, left + offset + (m_big ? 14 : 2) + 86, top, amount);
        }
    }
}

// Shifts the history one place left and puts the newest movement at the end. Masking the index
// keeps it at 0 or 1.
void CQuoteStatusBar::PushArrow(int which, float last)
{
    which &= 1;
    ArrowHistory& h = m_history[which];
    for (size_t i = 0; i + 1 < h.size(); ++i)
        h[i] = h[i + 1];
    ArrowEntry e;
    // The first quote is compared with itself and so counts as level. After that 3000.0 to 3000.5
    // is up, and a difference within 0.0001 is level, which hides float noise.
    const float previous = m_haveLast[which] ? m_lastQuote[which] : last;
    if (last - previous > 0.0001f)
        e.arrow = Up;
    else if (previous - last > 0.0001f)
        e.arrow = Down;
    else
        e.arrow = Level;
    e.alternate = last < 0;
    h.back() = e;
    m_lastQuote[which] = last;
    m_haveLast[which] = true;
}

void CQuoteStatusBar::DrawGauge(CDC& dc, const CRect& r)
{
    CStockDataStore* store = StockStore();
    const int x = r.left + 1, y = r.top + 1;
    // The counts are fetched once and kept. While both are 0 the store is asked again at the next
    // paint, which covers a stock list that loads later.
    if (store && !m_exchangeCounts[0] && !m_exchangeCounts[1]) {
        m_exchangeCounts[0] = store->GetStockCount(7);
        m_exchangeCounts[1] = store->GetStockCount(3);
    }
    static const char* const codes[2] = {"999999", "399001"};
    static const int markets[2] = {1, 0};
    for (int b = 0; b < 2; ++b) {
        const int bx = x + b * 49;
        CRect box(bx, y, bx + 47, y + 7);
        dc.FillSolidRect(&box, kWhite);
        CBrush black(kBlack);
        dc.FrameRect(&box, &black);
        for (int t = 1; t <= 3; ++t) {
            // Quarter marks in whole pixels: 11, 23 and 35. The middle one is the line from which
            // the bars below grow.
            dc.MoveTo(bx + 47 * t / 4, y);
            dc.LineTo(bx + 47 * t / 4, y + 7);
        }
        QuoteSnapshot q{};
        if (!store || !store->GetQuoteByCode(codes[b], markets[b], &q))
            continue;
        const int n = m_exchangeCounts[b];
        if (n > 0) {
            // Half the box, 23.5 pixels, stands for all n stocks. With n = 1000, a first bid
            // volume of 400 gives 9.4, so 9 red pixels left of the centre, and a second of 100
            // adds 2 dark red ones beyond them. The ask volumes grow to the right in the same way.
            const double s = 47.0 / (2.0 * n);
            const int centre = x + (b == 0 ? 23 : 72);
            const int up1 = static_cast<int>(q.bidVolume[0] * s), up2 = static_cast<int>(q.bidVolume[1] * s);
            const int dn1 = static_cast<int>(q.askVolume[0] * s), dn2 = static_cast<int>(q.askVolume[1] * s);
            DrawBox(dc, CRect(centre - up1, y + 1, centre, y + 7), kRed);
            DrawBox(dc, CRect(centre - up1 - up2, y + 1, centre - up1, y + 7), kDarkRed);
            DrawBox(dc, CRect(centre, y + 1, centre + dn1, y + 7), kGreen);
            DrawBox(dc, CRect(centre + dn1, y + 1, centre + dn1 + dn2, y + 7), kBrightGreen);
        }
        // One entry is added per paint that finds a quote; a market without one keeps its history
        // unchanged. The count of stocks plays no part here.
        PushArrow(b, q.last);
    }
    // The histories: small arrows under the boxes.
    for (int b = 0; b < 2; ++b) {
        for (int i = 0; i < 6; ++i) {
            const ArrowEntry& e = m_history[b][static_cast<size_t>(i)];
            if (e.arrow == Blank)
                continue;
            // Six slots of 8 pixels start 1 pixel in, so the last arrow spans 41 to 47 and ends
            // with its 47-pixel box.
            const int ax = x + (b == 0 ? 1 : 50) + 8 * i, ay = y + 7;
            const COLORREF c = e.arrow == Up ? (e.alternate ? kDarkRed : kRed)
                               : e.arrow == Down ? (e.alternate ? kBrightGreen : kGreen)
                                                 : (e.alternate ? kGray : kBlack);
            CBrush brush(c);
            CPen pen(PS_SOLID, 1, c);
            CBrush* oldBrush = dc.SelectObject(&brush);
            CPen* oldPen = dc.SelectObject(&pen);
            if (e.arrow == Up) {
                const POINT tri[3] = {{ax + 3, ay}, {ax, ay + 6}, {ax + 6, ay + 6}};
                dc.Polygon(tri, 3);
            } else if (e.arrow == Down) {
                const POINT tri[3] = {{ax, ay}, {ax + 6, ay}, {ax + 3, ay + 6}};
                dc.Polygon(tri, 3);
            } else {
                dc.FillSolidRect(ax, ay + 3, 6, 2, c);
            }
            // Brush and pen are locals of this pass and must be deselected before they go out of
            // scope.
            dc.SelectObject(oldBrush);
            dc.SelectObject(oldPen);
        }
    }
}

// Online, the server's short text is preferred to its date text. The two offline texts are
// literals, so they are converted here, because DrawLinkText draws whatever it gets without
// converting.
std::string CQuoteStatusBar::LinkText() const
{
    if (IsOnline()) {
        const HqServerState& srv = HqServer();
        return !srv.shortText.empty() ? srv.shortText : srv.dateText;
    }
    if (connecting && connecting())
        return ConvertText("系统正在自动重连...");
    return ConvertText("已断开,点击此处连接行情主站");
}

void CQuoteStatusBar::DrawLinkText(CDC& dc, const CRect& r)
{
    const std::string text = LinkText();
    CRect inner = r;
    const int d = m_big ? 1 : 2;
    // The small bar gives up two pixels a side and the large one a single pixel. The text is drawn
    // with DT_NOPREFIX, so an ampersand from the server prints as itself instead of underlining
    // the next letter.
    inner.DeflateRect(d, d);
    dc.SetTextColor(kBlack);
    dc.SelectObject(m_big ? &m_system : &m_name);
    // The server's texts arrive converted for display already.
    dc.DrawText(text.c_str(), -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_NOPREFIX);
}

void CQuoteStatusBar::DrawIcon(CDC& dc, const CRect& r, int image, COLORREF fill)
{
    (void)image;
    // The mark shrinks with the bar: 15 pixels at a height of 17, the full 16 at 20, centred in
    // the pane either way.
    const int s = std::min(16, r.Height() - 2);
    const int x = r.left + (r.Width() - s) / 2, y = r.top + (r.Height() - s) / 2;
    CBrush brush(fill);
    CPen pen(PS_SOLID, 1, RGB(64, 64, 64));
    CBrush* oldBrush = dc.SelectObject(&brush);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.Ellipse(x + 2, y + 2, x + s - 2, y + s - 2);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// The order of the tests matters. Panes 2 and 5 are handled before the PanesHidden check and so
// answer clicks even while the others are hidden; panes 3 and 4 come after it and also need a
// command target.
void CQuoteStatusBar::OnLButtonDown(QPoint at)
{
    const CPoint pt(at.x(), at.y());
    if (GetItemRect(2).PtInRect(pt)) {
        if (IsOnline()) {
            const HqServerState& srv = HqServer();
            // Only a web address is opened, never a program or a file.
            if (!srv.shortText.empty() && !srv.webAddress.empty() && plat::IsWebAddress(srv.webAddress))
                plat::OpenUrl(srv.webAddress);
        } else if (commandTarget) {
            SendMessage(commandTarget, WM_COMMAND, 33297, 0);
        }
        return;
    }
    if (GetItemRect(5).PtInRect(pt)) {
        // A callback, when set, replaces the modal dialog entirely.
        if (showSysInfo) {
            showSysInfo();
        } else {
            CSysInfoDlg dlg(window());
            dlg.DoModal();
        }
        return;
    }
    if (PanesHidden() || !commandTarget)
        return;
    if (GetItemRect(3).PtInRect(pt))
        SendMessage(commandTarget, WM_COMMAND, 33000, 0);
    else if (GetItemRect(4).PtInRect(pt))
        SendMessage(commandTarget, WM_COMMAND, 33618, 0);
}

void CQuoteStatusBar::OnLButtonDblClk(QPoint at)
{
    const CRect pane = GetItemRect(0);
    if (!pane.PtInRect(CPoint(at.x(), at.y())) || m_sections <= 0)
        return;
    // Scales the position to a section: 250 pixels into a pane 400 wide with 4 sections gives 1000
    // / 400 = 2. The min keeps the right edge in the last section, and the max avoids dividing by
    // a width of 0.
    const int i = std::min((at.x() - pane.left) * m_sections / std::max(pane.Width(), 1), m_sections - 1);
    const UserSettingsRecord& s = UserSettings();
    OpenStockChart(s.StatusGP_Code[static_cast<size_t>(i)].c_str(), s.StatusGP_SetCode[static_cast<size_t>(i)], 1);
}

void CQuoteStatusBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(e->position().toPoint());
    QStatusBar::mousePressEvent(e);
}

void CQuoteStatusBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDblClk(e->position().toPoint());
    // Qt's default handler forwards a double click to mousePressEvent, so the second press also
    // reaches OnLButtonDown, after any chart has been opened.
    QStatusBar::mouseDoubleClickEvent(e);
}
