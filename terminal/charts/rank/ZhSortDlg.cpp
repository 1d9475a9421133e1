/*
 * Runs the window that shows several rankings of one market side by side, in a single row of four
 * panels or in three rows of three. Refresh either asks the server for a ranking page, which
 * TakeReply accepts by its tag into m_table, or, offline, ranks the loaded list into m_local.
 * PaintClient lays out the panels, draws them from those tables and leaves their rectangles in
 * m_rects for the mouse. The selected cell is one number that combines panel and row, shared by
 * keys, mouse and painting. A timer repeats the request while the old rankings stay on view.
 */
#include "terminal/charts/rank/ZhSortDlg.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/rank/ZhSortUnit.h"
#include "terminal/charts/views/ChartShell.h"
#include "shared/controls/NewMenu.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/link/download/DataDownload.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/charts/ticks/TickUnit.h"

#include "shared/TextConvert.h"

#include "platform/text/CodePage.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cstdio>
#include <cstring>

namespace {

// One sequence for the process: a late reply to a closed window must not
// carry the tag a new window asks with first.
uint16_t g_zhSortSequence = 0;

// The dialog's 415 x 285 units in pixels of the smallest font the panels
// are drawn in; a larger panel font widens the units with it.
constexpr int kZhSortDlgUnitsX = 415, kZhSortDlgUnitsY = 285;
// These are lower bounds: a larger font widens the window, a smaller one does not shrink it, and
// they serve alone when the fonts are not built.
constexpr int kZhSortDlgWidth = 624;
constexpr int kZhSortDlgHeight = 463;

// A dialog unit is a quarter of the average width of the Latin letters and
// an eighth of the line's height, here of the font the panels are drawn in,
// so that the four columns of 1行4列 keep their name, price and value apart.
QSize ZhSortDlgClientSize()
{
    int width = kZhSortDlgWidth, height = kZhSortDlgHeight;
    CGdiResourceSet& gdi = GdiResources();
    if (CFont* font = gdi.IsBuilt() ? gdi.Font(3) : nullptr) {
        const QFontMetrics m(font->qfont());
        const int letters = m.horizontalAdvance(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_qs);
        // Adding 26 before dividing by the 52 letters rounds the average to the nearest pixel: 416
        // pixels of letters give 8, so 415 * 8 / 4 = 830. Multiplying before dividing by 4 keeps
        // the fraction of a unit from being lost.
        width = std::max(width, kZhSortDlgUnitsX * ((letters + 26) / 52) / 4);
        height = std::max(height, kZhSortDlgUnitsY * m.height() / 8);
    }
    return QSize(width, height);
}

// Draws eight 16 x 16 button pictures in one row, with pictures 2 and 6 in red and the others in
// grey. The green ground has to stay the same colour that CreateCaptionButtons hands to Create
// along with the strip.
QImage ZhSortButtonStrip(bool nine)
{
    QImage strip(16 * 8, 16, QImage::Format_RGB32);
    strip.fill(QColor(0, 255, 0));
    QPainter p(&strip);
    for (int i = 0; i < 8; ++i) {
        const int x = 16 * i;
        p.setPen(i % 4 == 2 ? QColor(200, 0, 0) : QColor(40, 40, 40));
        if (nine) {
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    p.drawRect(x + 2 + 4 * c, 2 + 4 * r, 3, 3);
        } else {
            for (int c = 0; c < 4; ++c)
                p.drawRect(x + 1 + 4 * c, 3, 2, 10);
        }
    }
    return strip;
}

} // namespace

// Commands 33103 to 33111 map to choices 0 to 8, but 33112 and 33113 jump to 12 and 13. Any other
// command gives -1.
int ZhSortChoiceOfCommand(UINT id)
{
    if (id >= 33103 && id <= 33111)
        return static_cast<int>(id) - 33103;
    if (id == 33112)
        return 12;
    if (id == 33113)
        return 13;
    return -1;
}

CZhSortDlg::CZhSortDlg(HWND mainWindow, QWidget* parent)
    : CCaptionButtonDlg(parent, WS_CAPTION | WS_SYSMENU), m_mainWindow(mainWindow)
{
    setModal(false);
    UpdateCaption();
    const Metrics& m = GetMetrics();
    const QSize client = ZhSortDlgClientSize();
    // The window draws its own frame and caption, so their sizes are added to the client size;
    // ClientRect takes the same amounts off again.
    resize(client.width() + 2 * m.cxDlgFrame, client.height() + m.cyCaption + 2 * m.cyDlgFrame);
    ApplyLayoutStyle(UserSettings().ZHStyle == 1 ? 1 : 0);
    std::memset(m_table.data(), 0, sizeof m_table);
    // Stock numbers start at 0, so an empty place has to be -1; zeroed rows would name the first
    // stock.
    for (auto& l : m_local)
        l.fill(-1);
}

CZhSortDlg::~CZhSortDlg() { KillTimer(kZhSortWindowTimer); }

void CZhSortDlg::RestartRefreshTimer()
{
    KillTimer(kZhSortWindowTimer);
    // The period is twice the refresh setting, in milliseconds: 5 seconds give 10000. Killing the
    // timer first makes the new period count from now.
    SetTimer(kZhSortWindowTimer, static_cast<UINT>(ChartHqRefreshSeconds() * 2000));
}

// Any number but 1 means style 0. The selection goes back to the first cell, since the old one may
// lie in a panel or row that the new layout does not show.
void CZhSortDlg::ApplyLayoutStyle(int style)
{
    m_styleNumber = style == 1 ? 1 : 0;
    m_style = ZhSortStyleOf(m_styleNumber);
    m_selected = 0;
}

BOOL CZhSortDlg::OnInitDialog()
{
    CCaptionButtonDlg::OnInitDialog();
    BuildZhSortTitles(&m_titles);
    // Loads the list and asks for the first page; online, that request also starts the refresh
    // timer.
    SetMarket(m_choice);
    return TRUE;
}

void CZhSortDlg::CreateCaptionButtons()
{
    // The stored style decides which button starts pressed; the two button handlers keep exactly
    // one of them pressed afterwards.
    const bool four = UserSettings().ZHStyle == 1;
    Button1().Create(ZhSortButtonStrip(false), 8, RGB(0, 255, 0), 1, this, four ? TRUE : FALSE,
                     ConvertText("1行4列"));
    Button2().Create(ZhSortButtonStrip(true), 8, RGB(0, 255, 0), 1, this, four ? FALSE : TRUE,
                     ConvertText("3行3列"));
    Button1().SetVisible(TRUE);
    Button2().SetVisible(TRUE);
}

// Only the button marks change here. The layout is left to the main window, which gets a posted
// command, and SetLayoutStyle is the call that applies it.
void CZhSortDlg::OnCaptionButton1()
{
    Button1().SetCheck(TRUE);
    Button2().SetCheck(FALSE);
    if (m_mainWindow)
        PostMessage(m_mainWindow, WM_COMMAND, kZhSortCmdStyle4, 0);
}

void CZhSortDlg::OnCaptionButton2()
{
    Button1().SetCheck(FALSE);
    Button2().SetCheck(TRUE);
    if (m_mainWindow)
        PostMessage(m_mainWindow, WM_COMMAND, kZhSortCmdStyle9, 0);
}

void CZhSortDlg::OnCancel()
{
    // The frame destroys the window and forgets it.
    hide();
    // The pointer is turned into a QWidget pointer before the cast to a number, so the receiver
    // must read it back as a QWidget pointer; another type could give a different address.
    if (m_mainWindow)
        PostMessage(m_mainWindow, kZhSortCloseMessage, reinterpret_cast<WPARAM>(static_cast<QWidget*>(this)), 0);
}

void CZhSortDlg::LoadList()
{
    m_list = LoadZhSortStocks(m_choice);
    // An empty list leaves the selection where it was.
    if (!m_list.empty())
        m_selected = 0;
}

void CZhSortDlg::UpdateCaption()
{
    char caption[64];
    std::snprintf(caption, sizeof caption, "综合排名 - %s", ZhSortMarketName(m_choice));
    // The converted caption is decoded as code page 950, so ConvertText has to deliver its text in
    // that encoding.
    setWindowTitle(plat::DecodeText(950, ConvertText(caption)));
}

void CZhSortDlg::SetMarket(int choice)
{
    // The choice has to be settled first, because the list, the caption and the request all read
    // m_choice.
    m_choice = CheckedChoice(choice);
    LoadList();
    UpdateCaption();
    Refresh();
}

void CZhSortDlg::SetLayoutStyle(int style)
{
    ApplyLayoutStyle(style);
    Refresh();
    update();
}

void CZhSortDlg::Refresh()
{
    BuildZhSortTitles(&m_titles);
    if (TableState().online) {
        CHqProtocol* proto = HqProtocol();
        if (!proto)
            return;
        // From here until the reply arrives PaintClient draws only the background and the dividing
        // lines, so rankings of the former market do not appear under the new caption.
        m_dataReady = 0;
        NextRequestId(&g_zhSortSequence, kZhSortWindow);
        // Only the newest tag is remembered, so a late answer to an earlier market or layout is
        // dropped in TakeReply.
        m_lastTag = g_zhSortSequence;
        const QuoteRequest req{m_lastTag, kZhSortRouting, m_timerRefresh ? kRequestModeAuto : kRequestModeUser};
        // The period has to be set before the request below is sent.
        if (HqServer().NewerListProtocol())
            HqServer().listProtocol = ZhSortPeriod();
        proto->ReqRankingPage(req, m_choice, m_style.rows);
        // A request made by the user restarts the timer, so the next automatic one comes a full
        // period later. A timer request leaves the running timer alone.
        if (!m_timerRefresh) {
            KillTimer(kZhSortWindowTimer);
            SetTimer(kZhSortWindowTimer, static_cast<UINT>(ChartHqRefreshSeconds() * 2000));
        }
        return;
    }
    // Offline there is no reply to wait for: the stocks in m_list are ranked here at once.
    RankOffline(m_list, kZhSortMaxRows, &m_local);
}

void CZhSortDlg::TakeReply(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    // Tag 0 means that nothing has been asked yet, so even a reply tagged 0 is refused then.
    if (tag != m_lastTag || routing != kZhSortRouting || m_lastTag == 0)
        return;
    CHqProtocol* proto = HqProtocol();
    // The table is cleared before decoding, so rows that the reply does not fill come out empty
    // instead of keeping old stocks.
    std::memset(m_table.data(), 0, sizeof m_table);
    if (proto)
        proto->GetRankingPage(body, length, m_table.data());
    m_dataReady = 1;
    update();
}

void CZhSortDlg::OnTimer()
{
    // A skipped tick leaves the timer running, so the next one tries again. With LittleFlux on,
    // ticks away from the trading session send nothing.
    if (DownloadFlags().downloading)
        return;
    RankingWindowHost* host = RankingWindowHost::Get();
    if (host && host->LittleFlux() && !IsNearTradingSession(5))
        return;
    // The flag marks the request as automatic and keeps Refresh from restarting the timer. It must
    // be cleared afterwards, or the next request by the user would go out as an automatic one.
    m_timerRefresh = 1;
    Refresh();
    // The rankings shown stay until the reply replaces them.
    m_dataReady = 1;
    m_timerRefresh = 0;
}

void CZhSortDlg::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    (void)link;
    (void)header;
    (void)body;
    (void)length;
    // The arguments are ignored: header and body are read from the buffers of link 0, so this has
    // to run while they still hold the reply in question.
    CHqLink* main = HostLink(0);
    const uint8_t* reply = nullptr;
    int size = 0;
    if (main && TickReplyBody(0, &reply, &size)) {
        const HqReplyHeader h = ReadHqReplyHeader(main->headerArea());
        TakeReply(h.tag, h.routing, reply, size);
    }
}

LRESULT CZhSortDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kZhSortMsgChoice:
        LoadList();
        UpdateCaption();
        Refresh();
        update();
        return 0;
    case kZhSortMsgTitles:
        BuildZhSortTitles(&m_titles);
        Refresh();
        update();
        return 0;
    case WM_TIMER:
        // Other timers are passed on to the base class.
        if (wParam == kZhSortWindowTimer) {
            OnTimer();
            return 0;
        }
        break;
    default:
        break;
    }
    return CCaptionButtonDlg::OnMessage(message, wParam, lParam);
}

QRect CZhSortDlg::ClientRect() const
{
    const Metrics& m = GetMetrics();
    return QRect(m.cxDlgFrame, m.cyDlgFrame + m.cyCaption, width() - 2 * m.cxDlgFrame,
                 height() - 2 * m.cyDlgFrame - m.cyCaption);
}

// Works on the rectangles stored by the last PaintClient, so it answers for the layout last drawn.
// A negative result means no cell.
int CZhSortDlg::HitTestCell(int x, int y) const
{
    return HitTestZhSort(m_rects, m_style.rows, static_cast<int>(m_list.size()), x, y, 21, kZhSortMaxRows);
}

int16_t CZhSortDlg::SelectedStock() const
{
    if (m_selected < 0)
        return -1;
    // A cell number is panel * kZhSortMaxRows + row, even when the layout shows fewer rows, so
    // division and remainder recover both parts.
    return ZhSortEntryStock(TableState().online, m_selected / kZhSortMaxRows, m_selected % kZhSortMaxRows, m_local,
                            m_table);
}

void CZhSortDlg::OpenStock()
{
    CStockDataStore* store = StockStore();
    const int16_t n = SelectedStock();
    // Without a store, a valid number or a record nothing is opened.
    StockRecord* r = store && n >= 0 ? store->GetStock(n) : nullptr;
    if (r)
        OpenStockChart(r->code, r->market, 0);
}

bool CZhSortDlg::HandleKey(UINT key)
{
    // Enter and the moving keys come first, and only what they leave goes on to the host below.
    if (m_selected >= 0) {
        if (key == kZhKeyEnter) {
            OpenStock();
            return true;
        }
        // A negative result means that the key does not move the selection, so it is tried as
        // typed input instead.
        const int next = StepZhSortWindowCell(m_style, m_styleNumber, m_selected, static_cast<int>(key));
        if (next >= 0) {
            m_selected = next;
            update();
            return true;
        }
    }
    if (key == 0x60)
        key = 0x30;
    // Digits, letters of both cases, the full stop and the question mark are handed to the host,
    // so typing a code works while this window has the focus. Key 0x60 was turned into the digit 0
    // just above.
    const bool genie = (key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A) || (key >= 0x61 && key <= 0x7A) ||
                       key == 0x2E || key == 0x3F;
    RankingWindowHost* host = RankingWindowHost::Get();
    if (genie && host) {
        host->RedirectKey(key);
        return true;
    }
    return false;
}

void CZhSortDlg::Place()
{
    RankingWindowHost* host = RankingWindowHost::Get();
    QRect screen = host ? host->Screen() : QRect();
    // Without a host, or with an empty area from it, the primary screen is used.
    if (screen.isEmpty())
        if (QScreen* s = QGuiApplication::primaryScreen())
            screen = s->geometry();
    if (screen.isEmpty())
        return;
    // QRect::bottom is the last row inside the rectangle, hence the + 1. On a 1920 x 1080 screen
    // without SimpleMode but with the normal status bar, the lower edge is 1080 - 20 - 28 = 1032,
    // and a window 500 high starts at 532.
    int bottom = screen.bottom() + 1 - (UserSettings().SimpleMode ? 16 : 20);
    if (host && host->StatusBarVisible())
        bottom -= UserSettings().BigStatusBar ? 31 : 28;
    move(screen.right() + 1 - width(), bottom - height());
}

void CZhSortDlg::showEvent(QShowEvent* e)
{
    // Runs at each show, so a window the user has moved returns to the lower right corner when it
    // is shown again.
    Place();
    CCaptionButtonDlg::showEvent(e);
}

namespace {

int ZhSortQtKey(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left: return kZhKeyLeft;
    case Qt::Key_Right: return kZhKeyRight;
    case Qt::Key_Up: return kZhKeyUp;
    case Qt::Key_Down: return kZhKeyDown;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kZhKeyEnter;
    default: break;
    }
    const QString t = e->text();
    // Only a single ASCII character counts as a key; anything else gives 0, which keyPressEvent
    // passes to the base class.
    return t.size() == 1 && t[0].unicode() < 0x80 ? t[0].unicode() : 0;
}

} // namespace

void CZhSortDlg::keyPressEvent(QKeyEvent* e)
{
    const int key = ZhSortQtKey(e);
    if (key && HandleKey(static_cast<UINT>(key)))
        return;
    CCaptionButtonDlg::keyPressEvent(e);
}

void CZhSortDlg::ShowRankingMenu(QPoint global)
{
    // The main menu's 報價(&B) > 綜合排名, commands to the main window.
    CNewMenu menu;
    if (!menu.LoadMenu(128))
        return;
    CNewMenu* quotes = menu.GetSubMenu(2);
    CNewMenu* ranking = nullptr;
    // The pop-up that holds the ranking commands, wherever the rewriting put it.
    for (int i = 0; quotes && !ranking && i < quotes->GetMenuItemCount(); ++i)
        if (CNewMenu* sub = quotes->GetSubMenu(i); sub && sub->FindCommand(33103) >= 0)
            ranking = sub;
    // A pick goes to the main window as a command, not to this window.
    if (ranking && ranking->GetMenuItemCount() > 0)
        ranking->TrackPopupMenu(0, global.x(), global.y(), m_mainWindow);
}

void CZhSortDlg::mousePressEvent(QMouseEvent* e)
{
    // The right button opens the menu anywhere in the window, the frame included.
    if (e->button() == Qt::RightButton) {
        ShowRankingMenu(e->globalPosition().toPoint());
        return;
    }
    // The panel rectangles are laid out from (0, 0) of the client area, so the frame and caption
    // are taken off first.
    const QPoint p = e->position().toPoint() - ClientRect().topLeft();
    if (e->button() == Qt::LeftButton && ClientRect().contains(e->position().toPoint())) {
        const int hit = HitTestCell(p.x(), p.y());
        if (hit >= 0) {
            m_selected = hit;
            update();
            return;
        }
    }
    CCaptionButtonDlg::mousePressEvent(e);
}

void CZhSortDlg::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint() - ClientRect().topLeft();
    const int hit = ClientRect().contains(e->position().toPoint()) ? HitTestCell(p.x(), p.y()) : -1;
    if (hit >= 0) {
        // The selection has to be set before OpenStock, which opens whatever is selected.
        m_selected = hit;
        OpenStock();
        update();
        return;
    }
    CCaptionButtonDlg::mouseDoubleClickEvent(e);
}

void CZhSortDlg::PaintClient(CDC* dc, int width, int height)
{
    CGdiResourceSet& gdi = GdiResources();
    if (gdi.IsBuilt())
        gdi.FillSolid(dc, 0, 0, width, height, gdi.BrushColour(6));
    dc->SetBkMode(TRANSPARENT);
    CPen* oldPen = gdi.SelectPen(dc, 0);
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
    // Kept as a member because the hit test needs the same rectangles; they follow the current
    // style and size at every paint.
    m_rects = LayoutZhSortWindow(m_style, width, height);
    const int w = width / m_style.panelColumns, h = height / m_style.panelRows;
    for (int j = 1; j < m_style.panelRows; ++j)
        DrawLine(dc, 0, j * h, width, j * h);
    for (int i = 1; i < m_style.panelColumns; ++i)
        DrawLine(dc, i * w, 0, i * w, height);
    if (m_dataReady) {
        CPen* framePen = gdi.SelectPen(dc, 22);
        const bool online = TableState().online;
        for (int k = 0; k < kZhSortKinds; ++k) {
            const RECT& r = m_rects[static_cast<size_t>(k)];
            // Hidden panels and rectangles of at most 2 pixels either way are left out.
            if (!m_style.visible[static_cast<size_t>(k)] || r.right - r.left <= 2 || r.bottom - r.top <= 2)
                continue;
            const int W = r.right - r.left;
            ZhSortPanelGeometry g;
            g.rows = m_style.rows;
            g.firstRow = m_style.offset + 22;
            g.nameX = 3;
            // Name, price and value take about a third each: a panel 150 wide puts the price at
            // 55, 55 wide, and makes the value 53 wide.
            g.priceX = W / 3 + 5;
            g.priceWidth = W / 3 + 5;
            g.valueWidth = W / 3 + 3;
            g.frameLeft = 2;
            g.frameBottom = 3;
            g.centredTitle = true;
            g.online = online;
            g.stopAtMissing = true;
            // Only the panel that holds the selected cell gets a row to mark; the others get -1.
            g.selectedRow = m_selected >= 0 && m_selected / kZhSortMaxRows == k ? m_selected % kZhSortMaxRows : -1;
            PaintZhSortPanel(dc, r, k, m_titles[static_cast<size_t>(k)].data(), g, m_local[static_cast<size_t>(k)],
                             m_table[static_cast<size_t>(k)]);
        }
        gdi.RestorePen(dc, framePen);
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
    // The pens are restored in the reverse order of their selection, the frame pen before the
    // first one.
    gdi.RestorePen(dc, oldPen);
}

QImage CZhSortDlg::ClientImage()
{
    const QRect c = ClientRect();
    // At least one pixel each way, since an image of zero size is null and cannot be painted on.
    QImage image(std::max(c.width(), 1), std::max(c.height(), 1), QImage::Format_RGB32);
    // White is what shows when the drawing resources are not built and PaintClient skips its own
    // background.
    image.fill(Qt::white);
    CDC dc(&image);
    PaintClient(&dc, image.width(), image.height());
    return image;
}

void CZhSortDlg::paintEvent(QPaintEvent* e)
{
    // The base class paints first; the finished client image is then copied over its place inside
    // the frame.
    CCaptionButtonDlg::paintEvent(e);
    const QImage client = ClientImage();
    QPainter p(this);
    p.drawImage(ClientRect().topLeft(), client);
}
