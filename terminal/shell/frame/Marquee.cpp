/*
 * Runs the scrolling ticker window and its settings dialog. ShowTicker makes the window on first
 * use, gives it the notices and from then on toggles it. A timer drives the movement: each tick
 * rebuilds the item list if that is pending, moves the scroller one pixel and requests a repaint.
 * The scroller knows only positions along one axis; painting and mouse hits map its item indexes
 * back to the lists copied at the last rebuild, so lists and scroller must change together.
 * Settings live in an ini file: the dialog writes its choices there, and the window writes its
 * place and width when it is hidden or destroyed.
 */
#include "terminal/shell/frame/Marquee.h"

#include "platform/fs/File.h"
#include "platform/gdi/SysColor.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/buttons/TextButton.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/ShellServices.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A COLORREF holds red in its lowest byte, so literals read as blue-green-red: 0xFF0000 gives
// QColor(0, 0, 255), which is blue.
QColor MqColour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// The result of ConvertText is decoded as code page 950, so a string already in that code page
// must not be passed in here. ShowTicker recodes its notices to 936 for this reason.
QString MqShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

int ReadMovingInt(const char* key, int def, const std::string& file)
{
    return static_cast<int>(GetPrivateProfileIntA("movinginfo", key, def, file.c_str()));
}

void WriteMovingInt(const char* key, int value, const std::string& file)
{
    WritePrivateProfileStringA("movinginfo", key, std::to_string(value).c_str(), file.c_str());
}

// A value outside the bounds gives the default, not the nearest bound: 600 with bounds 1 to 500
// and default 50 gives 50.
int InRange(int value, int low, int high, int def) { return value >= low && value <= high ? value : def; }

// The buttons' pictures (16 x 16): settings, hide, and the line mode in
// single- and multi-line mode.
QImage MarqueeIcon(int id)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    switch (id) {
    case 146: // settings: a small gear
        p.drawEllipse(4, 4, 8, 8);
        p.drawLine(8, 1, 8, 4);
        p.drawLine(8, 12, 8, 15);
        p.drawLine(1, 8, 4, 8);
        p.drawLine(12, 8, 15, 8);
        break;
    case 563: // hide: a cross
        p.drawLine(4, 4, 11, 11);
        p.drawLine(11, 4, 4, 11);
        break;
    case 564: // to multi-line: three lines
        for (int y : {4, 8, 12})
            p.drawLine(3, y, 12, y);
        break;
    default: // 565, back to one line
        p.drawLine(3, 8, 12, 8);
        break;
    }
    return image;
}

// The QPointer turns null when the window is destroyed, also when Qt deletes it as a child of the
// frame, so callers test it instead of keeping a raw pointer.
QPointer<CMarqueeDlg>& TheMarquee()
{
    static QPointer<CMarqueeDlg> marquee;
    return marquee;
}

} // namespace

// The path is worked out on each call, so reads and writes follow the current SimpleMode; a change
// of mode moves them to the other file.
std::string MarqueeSettingsFile()
{
    return AppGlobals().userFolder + (UserSettings().SimpleMode ? "simuser.ini" : "user.ini");
}

// Settings for the window itself, including place and width, which the dialog's reader below
// leaves at their defaults. Any pause or stock value other than 1 counts as 0.
MarqueeSettings ReadMarqueeSettings(const std::string& file, int screenWidth)
{
    MarqueeSettings s;
    s.pause = ReadMovingInt("scrollstyle", 0, file) == 1 ? 1 : 0;
    s.ownStocks = ReadMovingInt("infotype", 0, file) == 1 ? 1 : 0;
    s.space = InRange(ReadMovingInt("MovingSpace", 50, file), 1, 500, 50);
    // The lower bound is 2 here but 5 in the dialog: a stored 3 works in the window, while the
    // dialog shows 50 for it.
    s.stop = InRange(ReadMovingInt("MovingStop", 50, file), 2, 50000, 50);
    s.left = ReadMovingInt("left", 0, file);
    s.top = ReadMovingInt("top", 0, file);
    const int width = ReadMovingInt("width", 465, file);
    const int screen = screenWidth > 0 ? screenWidth : 1024;
    // Accepts widths from 280 up to one and a half screens, compared in integers: with a screen of
    // 1024 the limit is 1536, since 1536 * 2 equals 1024 * 3. Anything else becomes 465.
    s.width = width >= 280 && width * 2 <= screen * 3 ? width : 465;
    s.topMost = ReadMovingInt("TopMost", 0, file);
    return s;
}

MarqueeSettings ReadMarqueeDialogSettings(const std::string& file)
{
    MarqueeSettings s;
    s.pause = InRange(ReadMovingInt("scrollstyle", 0, file), 0, 1, 0);
    s.ownStocks = InRange(ReadMovingInt("infotype", 0, file), 0, 1, 0);
    s.space = InRange(ReadMovingInt("MovingSpace", 50, file), 1, 500, 50);
    s.stop = InRange(ReadMovingInt("MovingStop", 50, file), 5, 50000, 50);
    return s;
}

// ---- Scrolling ----

void CMarqueeScroller::Rebuild(int viewLength, const std::vector<int>& lengths, bool vertical, int step)
{
    m_items.clear();
    // Starts one full view before the content, so the first item enters from the far edge rather
    // than appearing at once. With a view of 400 the position runs from -400, and item 0 reaches
    // the near edge at 0.
    m_position = -viewLength;
    // The far edge is the position plus the view length, hence 0 at the start. Tick moves both by
    // the same amount, which keeps this true without storing the view length.
    m_far = 0;
    m_paused = false;
    m_counter = 0;
    m_pending = false;
    // Items are laid end to end. Horizontal lengths of 100 and 200 give 0..100 and 100..300; in
    // vertical mode only the number of lengths counts, and a step of 16 gives 1..17 and 17..33.
    int at = vertical ? 1 : 0;
    for (int length : lengths) {
        const int size = vertical ? step : length;
        m_items.push_back({at, at + size});
        at += size;
    }
}

bool CMarqueeScroller::Tick(bool pauseMode, int stop, bool vertical)
{
    // With no items nothing moves and no rebuild is requested from here, so an empty marquee stays
    // still until MarqueeRebuild is called from elsewhere.
    if (m_items.empty())
        return false;
    if (pauseMode && m_paused) {
        // With stop at 50, the 49 ticks after a pause begins return here and the 50th moves on.
        // The wait therefore lasts stop times the timer interval: 50 * 50 ms is 2.5 seconds.
        if (++m_counter < stop)
            return false;
        m_paused = false;
    }
    // Falling through after a pause matters: the position leaves the item's start in this same
    // tick, so the test below does not catch the same item again.
    ++m_position;
    ++m_far;
    // The round is over once the last item has passed the near edge completely. With a view of 400
    // and content ending at 300, that is tick 701 without pauses, at position 301. The next timer
    // tick then rebuilds and starts over.
    if (m_items.back().end < m_position)
        m_pending = true;
    // The pause points, as the paint finds them: an item whose start has
    // reached the start of the view (every third line in multi-line mode).
    if (pauseMode && !m_paused)
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].start == m_position && (!vertical || i % 3 == 0)) {
                // The test for equality can't miss a start because the position moves by exactly
                // one; a larger step would need a range test. With vertical steps of 16, the
                // pauses fall at positions 1, 49 and 97.
                m_paused = true;
                m_counter = 0;
                break;
            }
    return true;
}

// ---- Settings dialog ----

CMarqueeSetDlg::CMarqueeSetDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(QString::fromUtf16(u"跑馬燈設置"));
    auto* grid = new QGridLayout(this);
    auto* kinds = new QGroupBox(QString::fromUtf16(u"選擇顯示的信息種類"), this);
    auto* kindBox = new QVBoxLayout(kinds);
    m_system = new QRadioButton(QString::fromUtf16(u"只顯示系統信息"), kinds);
    m_stocks = new QRadioButton(QString::fromUtf16(u"只顯示自選股信息"), kinds);
    SetItemId(m_system, IDC_SYSTEM);
    SetItemId(m_stocks, IDC_STOCKS);
    kindBox->addWidget(m_system);
    kindBox->addWidget(m_stocks);
    grid->addWidget(kinds, 0, 0);
    grid->addWidget(new QLabel(QString::fromUtf16(u"最多能顯示80個自選股信息"), this), 0, 1, Qt::AlignTop);
    auto* style = new QGroupBox(QString::fromUtf16(u"文字滾動風格"), this);
    auto* styleBox = new QVBoxLayout(style);
    m_continuous = new QRadioButton(QString::fromUtf16(u"連續滾動"), style);
    m_pause = new QRadioButton(QString::fromUtf16(u"滾動一屏時暫停"), style);
    SetItemId(m_continuous, IDC_CONTINUOUS);
    SetItemId(m_pause, IDC_PAUSE);
    styleBox->addWidget(m_continuous);
    styleBox->addWidget(m_pause);
    grid->addWidget(style, 1, 0);
    auto* numbers = new QGridLayout;
    numbers->addWidget(new QLabel(QString::fromUtf16(u"滾動間隔系數"), this), 0, 0);
    m_space = new QLineEdit(this);
    // The validator filters typing but still lets unfinished text stand, such as an empty field,
    // so OnOK checks the range again.
    m_space->setValidator(new QIntValidator(1, 500, m_space));
    SetItemId(m_space, IDC_SPACE);
    numbers->addWidget(m_space, 0, 1);
    numbers->addWidget(new QLabel(QString::fromUtf16(u"系數越大,滾動越慢"), this), 1, 0, 1, 2);
    numbers->addWidget(new QLabel(QString::fromUtf16(u"滾動暫停系數"), this), 2, 0);
    m_stop = new QLineEdit(this);
    m_stop->setValidator(new QIntValidator(5, 50000, m_stop));
    SetItemId(m_stop, IDC_STOP);
    numbers->addWidget(m_stop, 2, 1);
    numbers->addWidget(new QLabel(QString::fromUtf16(u"系數越大,暫停時間越長"), this), 3, 0, 1, 2);
    grid->addLayout(numbers, 1, 1);
    m_topMost = new QCheckBox(QString::fromUtf16(u"跑馬燈總在最前端顯示"), this);
    SetItemId(m_topMost, IDC_TOPMOST);
    grid->addWidget(m_topMost, 2, 0, 1, 2);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    row->addWidget(ok);
    row->addWidget(cancel);
    grid->addLayout(row, 3, 0, 1, 2);
}

// The dialog's reader does not load TopMost, so the value the caller put into the member is kept
// across the reload. The caller must set it before the dialog runs.
BOOL CMarqueeSetDlg::OnInitDialog()
{
    const int topMost = values.topMost;
    values = ReadMarqueeDialogSettings(MarqueeSettingsFile());
    values.topMost = topMost;
    (values.ownStocks ? m_stocks : m_system)->setChecked(true);
    (values.pause ? m_pause : m_continuous)->setChecked(true);
    m_space->setText(QString::number(values.space));
    m_stop->setText(QString::number(values.stop));
    m_topMost->setChecked(values.topMost != 0);
    return TRUE;
}

// Both numbers are checked before anything is stored, so a rejected entry leaves the file and the
// values member untouched and the dialog open. On success the caller finds the choices in values.
void CMarqueeSetDlg::OnOK()
{
    bool okSpace = false, okStop = false;
    const int space = m_space->text().toInt(&okSpace);
    const int stop = m_stop->text().toInt(&okStop);
    if (!okSpace || space < 1 || space > 500) {
        AppMessageBox(GetSafeHwnd(), "请输入1到500之间的整数!", MB_OK | MB_ICONWARNING);
        m_space->setFocus();
        return;
    }
    if (!okStop || stop < 5 || stop > 50000) {
        AppMessageBox(GetSafeHwnd(), "请输入5到50000之间的整数!", MB_OK | MB_ICONWARNING);
        m_stop->setFocus();
        return;
    }
    values.ownStocks = m_stocks->isChecked() ? 1 : 0;
    values.pause = m_pause->isChecked() ? 1 : 0;
    values.space = space;
    values.stop = stop;
    values.topMost = m_topMost->isChecked() ? 1 : 0;
    const std::string file = MarqueeSettingsFile();
    WriteMovingInt("scrollstyle", values.pause, file);
    WriteMovingInt("infotype", values.ownStocks, file);
    WriteMovingInt("MovingSpace", values.space, file);
    WriteMovingInt("MovingStop", values.stop, file);
    WriteMovingInt("TopMost", values.topMost, file);
    EndDialog(IDOK);
}

// ---- The marquee window ----

CMarqueeDlg* FrameMarquee() { return TheMarquee().data(); }

CMarqueeDlg::CMarqueeDlg(CMainFrame* frame, QWidget* parent) : plat::Dialog(parent), m_frame(frame)
{
    SetItemId(this, IDD);
    // No caption is drawn; the name is for the desktop's window lists.
    setWindowTitle(QString::fromUtf16(u"跑馬燈"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setModal(false);
    // Tells Qt not to clear the background first; this relies on paintEvent covering the whole
    // window with its image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down, and mouseMoveEvent could not
    // show the hand cursor over a linked notice.
    setMouseTracking(true);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    m_settingsButton = new CFlatButton(this, IDC_SETTINGS);
    m_lineButton = new CFlatButton(this, IDC_LINEMODE);
    m_hideButton = new CFlatButton(this, IDC_HIDE);
    SetItemId(m_settingsButton, IDC_SETTINGS);
    SetItemId(m_lineButton, IDC_LINEMODE);
    SetItemId(m_hideButton, IDC_HIDE);
    m_settingsButton->SetClickHandler([this] { OnSettings(); });
    m_lineButton->SetClickHandler([this] { OnLineMode(); });
    m_hideButton->SetClickHandler([this] { OnHide(); });
}

CMarqueeDlg::~CMarqueeDlg()
{
    KillTimer(kTimer);
    // A window that never went through OnInitDialog has only default geometry, and saving that
    // would overwrite the stored place and width.
    if (m_laidOut)
        SaveWindowSettings();
}

void CMarqueeDlg::SaveWindowSettings()
{
    const std::string file = MarqueeSettingsFile();
    WriteMovingInt("left", x(), file);
    WriteMovingInt("top", y(), file);
    // The window has no border here: its width is the content's.
    WriteMovingInt("width", width(), file);
}

// Adds a notice unless an identical one is there. The comparison covers the whole record,
// including bytes after the text's end, so callers must zero the entry first or equal notices
// count as different. The new notice shows from the next rebuild on.
void CMarqueeDlg::MarqueeAddInfo(MarqueeInfoEntry entry)
{
    for (const MarqueeInfoEntry& e : m_info)
        if (std::memcmp(&e, &entry, sizeof entry) == 0)
            return;
    m_info.push_back(entry);
}

BOOL CMarqueeDlg::OnInitDialog()
{
    const int screen = Shell().screenWidth > 0 ? Shell().screenWidth
                       : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width()
                                                          : 1024;
    // The settings and the line height below must be known before Layout, which sizes the window
    // and places the buttons from them.
    m_set = ReadMarqueeSettings(MarqueeSettingsFile(), screen);
    move(m_set.left, m_set.top);
    setWindowFlag(Qt::WindowStaysOnTopHint, m_set.topMost == 1);
    m_settingsButton->setToolTip(MqShown("跑马灯设置"));
    m_hideButton->setToolTip(MqShown("隐藏跑马灯"));
    m_lineHeight = QFontMetrics(font()).height() + 2;
    m_settingsButton->SetIcon(MarqueeIcon(146));
    m_hideButton->SetIcon(MarqueeIcon(563));
    m_lineButton->SetIcon(MarqueeIcon(m_multiLine ? 565 : 564));
    m_laidOut = true;
    Layout();
    // Leaves the item list to the first timer tick, which finds this request and calls
    // MarqueeRebuild before moving.
    m_scroll.SetRebuildPending();
    SetTimer(kTimer, static_cast<UINT>(m_set.space));
    return TRUE;
}

void CMarqueeDlg::Layout()
{
    // Multi-line mode needs one summary line, a one-pixel gap and three scrolling lines;
    // ScrollRect divides the height the same way, so the two must be changed together.
    const int h = m_multiLine ? 4 * m_lineHeight + 1 : m_lineHeight;
    resize(m_set.width, h);
    const int top = (m_lineHeight - 18) / 2;
    m_hideButton->setGeometry(width() - 18, top, 18, 18);
    m_lineButton->setGeometry(width() - 37, top, 18, 18);
    m_settingsButton->setGeometry(width() - 56, top, 18, 18);
    m_lineButton->setToolTip(MqShown(m_multiLine ? "还原为单行模式" : "还原为多行模式"));
}

void CMarqueeDlg::resizeEvent(QResizeEvent* e)
{
    plat::Dialog::resizeEvent(e);
    // Keeps the width that ScrollRect works from in step with the real window; 280 or less is not
    // taken over. The resize in Layout may come through here too.
    if (width() > 280)
        m_set.width = width();
    const int top = (m_lineHeight - 18) / 2;
    m_hideButton->setGeometry(width() - 18, top, 18, 18);
    m_lineButton->setGeometry(width() - 37, top, 18, 18);
    m_settingsButton->setGeometry(width() - 56, top, 18, 18);
}

QRect CMarqueeDlg::ScrollRect() const
{
    if (m_multiLine)
        return QRect(0, m_lineHeight + 1, m_set.width, 3 * m_lineHeight);
    // Leaves 7 pixels for the edge lines at the left and 58 for the three buttons at the right. A
    // width of 465 gives an area 400 wide from x 7 to 407, just short of the leftmost button at
    // 409.
    return QRect(7, 0, std::max(0, m_set.width - 58 - 7), m_lineHeight);
}

std::vector<std::string> CMarqueeDlg::OwnStockList() const
{
    // The ownStocks callback, when set, takes the place of the frame's own list. Either way the
    // list is cut to the 80 entries that the settings dialog announces.
    std::vector<std::string> list = ownStocks ? ownStocks() : FrameClock().myStocks;
    if (list.size() > 80)
        list.resize(80);
    return list;
}

// Copies the current list and restarts the scroll from the beginning. Painting and hit tests use
// these copies, so a notice added later to m_info can't shift the indexes of items already
// scrolling.
void CMarqueeDlg::MarqueeRebuild()
{
    const QRect area = ScrollRect();
    const bool vertical = m_multiLine;
    const int view = vertical ? area.height() : area.width();
    std::vector<int> lengths;
    m_shown.clear();
    m_stocksShown.clear();
    if (!m_set.ownStocks) {
        m_shown = m_info;
        // Must be the same font as in PaintItems, or the measured lengths no longer fit the drawn
        // text. The trailing blanks and the extra 30 pixels are never drawn; they form the gap
        // before the next notice.
        QFont f(u"System"_qs);
        f.setPixelSize(16);
        const QFontMetrics m(f);
        for (const MarqueeInfoEntry& e : m_shown) {
            const std::string text = "    " + std::string(e.text, strnlen(e.text, sizeof e.text)) +
                                     "                       ";
            lengths.push_back(m.horizontalAdvance(plat::DecodeText(950, ConvertText(text.c_str()))) + 30);
        }
    } else {
        m_stocksShown = OwnStockList();
        // Each stock gets a fixed slot, which has to hold the single-line columns of PaintItems;
        // the last one starts at 325. Stock 0 covers 0..410 and stock 1 covers 410..820.
        lengths.assign(m_stocksShown.size(), 410);
    }
    m_scroll.Rebuild(view, lengths, vertical, m_lineHeight + 2);
    update();
}

void CMarqueeDlg::OnTimerTick()
{
    // Drops a tick that arrives while another is still being handled, so the lists are not rebuilt
    // in the middle of use.
    if (m_inTick)
        return;
    m_inTick = true;
    // Rebuilding comes before the move, so a finished round restarts in this tick. Rebuild clears
    // the request itself.
    if (m_scroll.RebuildPending())
        MarqueeRebuild();
    m_scroll.Tick(m_set.pause != 0, m_set.stop, m_multiLine);
    // The repaint is requested even when the scroller is pausing, so the quotes shown still
    // refresh.
    update(ScrollRect());
    update(QRect(0, 0, 6, m_lineHeight));
    if (m_multiLine)
        update(QRect(0, 0, width(), m_lineHeight));
    m_inTick = false;
}

LRESULT CMarqueeDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kTimer) {
        OnTimerTick();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

// Saves the place first, so it is kept even if the window is not shown again. The timer is not
// stopped here.
void CMarqueeDlg::OnHide()
{
    SaveWindowSettings();
    hide();
}

void CMarqueeDlg::OnLineMode()
{
    // The mode flag must change before the calls below, since Layout and ScrollRect both read it.
    // The rebuild is needed because old positions were measured along the other axis.
    m_multiLine = !m_multiLine;
    m_lineButton->SetIcon(MarqueeIcon(m_multiLine ? 565 : 564));
    Layout();
    MarqueeRebuild();
    update();
}

void CMarqueeDlg::OnSettings()
{
    CMarqueeSetDlg dlg(this);
    // Handed over because the dialog does not read this setting from the file.
    dlg.values.topMost = m_set.topMost;
    const int r = runSettings ? runSettings(dlg) : dlg.DoModal();
    if (r != IDOK)
        return;
    m_set.pause = dlg.values.pause;
    m_set.ownStocks = dlg.values.ownStocks;
    m_set.space = dlg.values.space;
    m_set.stop = dlg.values.stop;
    // Setting a timer again under the same id replaces its interval, so the new speed applies at
    // once.
    SetTimer(kTimer, static_cast<UINT>(m_set.space));
    MarqueeRebuild();
    if (m_set.topMost != dlg.values.topMost) {
        m_set.topMost = dlg.values.topMost;
        // Qt hides a window when its flags change, so visibility is noted beforehand and the
        // window shown again only if it was visible.
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, m_set.topMost == 1);
        if (shown)
            show();
    }
}

int CMarqueeDlg::ItemAt(QPoint client) const
{
    const QRect area = ScrollRect();
    if (!area.contains(client))
        return -1;
    const int along = m_multiLine ? client.y() - area.top() : client.x() - area.left();
    // Turns the mouse point into content coordinates. At position 120, a point 50 pixels into the
    // area is at 170, which hits the second of the items 0..100 and 100..300. Ends are exclusive,
    // so neighbours never both match.
    const int content = m_scroll.Position() + along;
    const auto& items = m_scroll.Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (content >= items[i].start && content < items[i].end)
            return static_cast<int>(i);
    return -1;
}

void CMarqueeDlg::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint at = e->position().toPoint();
    if (at.x() < 5)
        setCursor(Qt::SizeAllCursor);
    // The grab point is kept relative to the window's corner, and mouseMoveEvent subtracts it from
    // the cursor, so the window doesn't jump when a drag begins. A drag can start anywhere on the
    // window's own surface.
    m_dragFrom = e->globalPosition().toPoint() - pos();
    m_dragging = true;
    // In stock mode the items stand for stocks and m_shown is empty, so there is no link to look
    // up.
    if (m_set.ownStocks)
        return;
    const int item = ItemAt(at);
    if (item >= 0 && static_cast<size_t>(item) < m_shown.size()) {
        const MarqueeInfoEntry& entry = m_shown[static_cast<size_t>(item)];
        const std::string link(entry.link, strnlen(entry.link, sizeof entry.link));
        // The notices come from the server: only a web address is opened.
        if (!link.empty())
            OpenWebAddress(link);
    }
}

void CMarqueeDlg::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging && (e->buttons() & Qt::LeftButton)) {
        move(e->globalPosition().toPoint() - m_dragFrom);
        return;
    }
    const int item = m_set.ownStocks ? -1 : ItemAt(e->position().toPoint());
    // Uses the same item test as the press handler, so the hand appears just where a press finds a
    // non-empty link.
    const bool linked = item >= 0 && static_cast<size_t>(item) < m_shown.size() && m_shown[size_t(item)].link[0];
    setCursor(linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CMarqueeDlg::mouseReleaseEvent(QMouseEvent* e)
{
    (void)e;
    m_dragging = false;
    unsetCursor();
}

void CMarqueeDlg::PaintSummary(QPainter& p)
{
    p.fillRect(QRect(0, 0, width(), m_lineHeight), MqColour(GetSysColor(COLOR_BTNFACE)));
    const bool connected = Shell().online && Shell().links[0] && Shell().links[0]->IsConnected();
    QFont bold(QString::fromUtf16(u"細明體"));
    bold.setPixelSize(12);
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(MqColour(connected ? 0xFF0000 : 0x787878));
    const int base = 3 + QFontMetrics(bold).ascent();
    p.drawText(0, base, plat::DecodeText(950, ConvertText(AppGlobals().systemMark.c_str())));
    QFont medium(QString::fromUtf16(u"細明體"));
    medium.setPixelSize(12);
    p.setFont(medium);
    CStockDataStore* store = StockStore();
    struct Index {
        const char* label;
        const char* code;
        int market;
        int x;
    } indexes[] = {{"沪 ", "999999", 1, 70}, {"深 ", "399001", 0, 234}};
    for (const Index& ix : indexes) {
        p.setPen(Qt::black);
        p.drawText(ix.x, base, MqShown(ix.label));
        QuoteSnapshot q{};
        // Without a quote the label is still drawn and its figures stay blank, while the other
        // index is tried as usual.
        if (!store || !store->GetQuoteByCode(ix.code, ix.market, &q))
            continue;
        p.setPen(MqColour(StatusValueColour(q.last, q.prevClose)));
        p.drawText(ix.x + 14, base, MqShown(FormatStatusValue(q.last, true, 2).c_str()));
        // With a last price of 0 the change counts as 0; the plain difference would show a fall of
        // the whole previous close.
        const double change = q.last > 0 ? q.last - q.prevClose : 0.0;
        p.setPen(MqColour(StatusValueColour(change, 0)));
        p.drawText(ix.x + 62, base, MqShown(FormatStatusValue(change, false, 2).c_str()));
        p.setPen(Qt::black);
        p.drawText(ix.x + 104, base, MqShown(FormatStatusAmount(q.amount).c_str()));
    }
    p.setPen(Qt::white);
    p.drawLine(389, 0, 389, m_lineHeight);
    p.setPen(MqColour(0x808080));
    p.drawLine(391, 0, 391, m_lineHeight);
}

void CMarqueeDlg::PaintItems(QPainter& p, const QRect& area)
{
    const bool connected = Shell().online && Shell().links[0] && Shell().links[0]->IsConnected();
    p.fillRect(area, connected ? MqColour(SchemeColour(22)) : MqColour(0x808080));
    const auto& items = m_scroll.Items();
    const int pos = m_scroll.Position(), far = m_scroll.FarEdge();
    p.save();
    // Items entering or leaving reach beyond the area, and the clip keeps them off the summary
    // line and the edges. Both ways out of this method must restore the painter, because
    // paintEvent goes on drawing with it.
    p.setClipRect(area);
    if (!m_set.ownStocks) {
        QFont f(u"System"_qs);
        f.setPixelSize(16);
        p.setFont(f);
        p.setPen(MqColour(SchemeColour(29)));
        for (size_t i = 0; i < items.size() && i < m_shown.size(); ++i) {
            // Skips items wholly outside the span between the near and the far edge; only those
            // that could show are decoded or looked up.
            if (items[i].end < pos || items[i].start > far)
                continue;
            const std::string text(m_shown[i].text, strnlen(m_shown[i].text, sizeof m_shown[i].text));
            const QString shown = plat::DecodeText(950, ConvertText(("    " + text).c_str()));
            QRect r = m_multiLine ? QRect(area.left(), area.top() + items[i].start - pos, area.width(), m_lineHeight + 2)
                                  : QRect(area.left() + items[i].start - pos, area.top(),
                                          items[i].end - items[i].start, area.height());
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
        p.restore();
        return;
    }
    CStockDataStore* store = StockStore();
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    // Worked out once per paint from the sessions of market 1 and used for each stock drawn,
    // whatever its market.
    const int elapsed = [] {
        TradeSessions t{};
        GetTradeSessions(1, &t);
        return GetElapsedTradeMinutes(t);
    }();
    for (size_t i = 0; i < items.size() && i < m_stocksShown.size(); ++i) {
        if (items[i].end < pos || items[i].start > far || !store)
            continue;
        HqSecurityKey key;
        // A skipped stock leaves its slot blank; the others keep their places because the
        // positions come from the scroller.
        if (!MyStockKey(m_stocksShown[i], &key))
            continue;
        const int16_t n = store->GetNumberByCodeInMarket(key.code, key.market);
        StockRecord* rec = n >= 0 ? store->GetStock(n) : nullptr;
        QuoteSnapshot q{};
        if (!rec)
            continue; // a security the table lost is skipped
        store->GetQuote(rec, &q);
        const int decimals = rec->priceDecimals > 0 ? rec->priceDecimals : 2;
        const bool index = GetStockKind(rec->market, rec->code) == 7;
        const float capital = rec->finance[0];
        const double change = q.last > 0 ? q.last - q.prevClose : 0.0;
        // The previous close is tested to avoid dividing by zero. A last price of 10.50 after a
        // close of 10.00 gives a change of 0.50 and 5.00%.
        const double percent = q.last > 0 && q.prevClose > 0 ? change * 100.0 / q.prevClose : 0.0;
        char buf[64];
        const std::string name(rec->name, strnlen(rec->name, sizeof rec->name));
        const std::string code(rec->code, strnlen(rec->code, 6));
        int x0, y;
        int nameX, priceX, changeX, percentX, amountX, turnX, ratioX;
        if (!m_multiLine) {
            x0 = area.left() + items[i].start - pos;
            y = area.top() + (area.height() + QFontMetrics(f).ascent()) / 2 - 1;
            nameX = 1, priceX = 60, changeX = 120, percentX = 165, amountX = 225, turnX = 285, ratioX = 325;
            std::snprintf(buf, sizeof buf, "%8s", name.c_str());
        } else {
            x0 = area.left();
            y = area.top() + items[i].start - pos + QFontMetrics(f).ascent();
            // The code in front of the name takes room, so the price column moves from 60 to 110
            // and the later ones shift by 50 or 60 pixels.
            nameX = 1, priceX = 110, changeX = 170, percentX = 215, amountX = 275, turnX = 335, ratioX = 385;
            std::snprintf(buf, sizeof buf, "%6s %8s", code.c_str(), name.c_str());
        }
        p.setPen(MqColour(SchemeColour(30)));
        p.drawText(x0 + nameX, y, MqShown(buf));
        p.setPen(MqColour(StatusValueColour(q.last, q.prevClose)));
        std::snprintf(buf, sizeof buf, "%.*f", decimals, q.last);
        p.drawText(x0 + priceX, y, QString::fromLatin1(buf));
        std::snprintf(buf, sizeof buf, "%.*f", decimals, change);
        p.drawText(x0 + changeX, y, QString::fromLatin1(buf));
        std::snprintf(buf, sizeof buf, "%.2f%%", percent);
        p.drawText(x0 + percentX, y, QString::fromLatin1(buf));
        p.setPen(MqColour(SchemeColour(31)));
        const std::string amount = index ? FormatStatusAmount(q.amount * rec->amountMultiplier) : std::to_string(q.volume);
        p.drawText(QRect(x0 + amountX, y - QFontMetrics(f).ascent(), 60, QFontMetrics(f).height()),
                   Qt::AlignRight | Qt::AlignVCenter, MqShown(amount.c_str()));
        p.setPen(MqColour(SchemeColour(29)));
        // Gives a percentage when capital is counted in units of 10,000 shares: volume 50,000 with
        // lots of 100 and capital 20,000 is 5,000,000 / 2,000,000, or 2.50%. Tiny or zero capital
        // leaves the column blank.
        if (capital > 1) {
            std::snprintf(buf, sizeof buf, "%9.2f%%", q.volume * rec->lotSize / (capital * 100.0));
            p.drawText(x0 + turnX, y, QString::fromLatin1(buf));
        }
        // The volume per elapsed minute is compared with serverValue: 60,000 over 120 minutes is
        // 500, and against 250 shows 2.00. Before any trading minute has passed, the column stays
        // blank instead of dividing by zero.
        if (elapsed > 0 && rec->serverValue > 0) {
            std::snprintf(buf, sizeof buf, "%9.2f", double(q.volume) / elapsed / rec->serverValue);
            p.drawText(x0 + ratioX, y, QString::fromLatin1(buf));
        }
    }
    p.restore();
}

void CMarqueeDlg::paintEvent(QPaintEvent* e)
{
    (void)e;
    // The whole window is composed off screen and copied in one go, so a half-drawn state doesn't
    // flicker. The inner block ends its painter before the image is used.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(MqColour(GetSysColor(COLOR_BTNFACE)));
    {
        QPainter p(&image);
        if (m_multiLine)
            PaintSummary(p);
        PaintItems(p, ScrollRect());
        p.setPen(Qt::white);
        p.drawLine(0, 0, 0, m_lineHeight - 1);
        p.setPen(MqColour(0x808080));
        p.drawLine(1, 0, 1, m_lineHeight - 1);
    }
    QPainter out(this);
    out.drawImage(0, 0, image);
}

// Command 33334: the first toggle makes the marquee with the server's
// notices, later ones show or hide it.
void ShowTicker(QWidget* frameWidget)
{
    ShellServiceCalls().emplace_back("ShowTicker");
    auto* frame = dynamic_cast<CMainFrame*>(frameWidget);
    if (!frame)
        return;
    QPointer<CMarqueeDlg>& marquee = TheMarquee();
    if (!marquee || marquee->parentWidget() != frame) {
        // Also covers a window that belongs to another frame. Its destructor saves place and
        // width, and OnInitDialog below reads them back, so the deletion has to come first.
        delete marquee.data();
        marquee = new CMarqueeDlg(frame, frame);
        NoticeRecord notice{};
        size_t got = 0;
        bool whole = false;
        if (plat::ReadFileStart(AppGlobals().userFolder + "tmp\\urgent.dat", &notice, sizeof notice, &got, &whole) &&
            got == sizeof notice && notice.title[0]) {
            MarqueeInfoEntry e{};
            // The stored title is display text already: back to the code's text.
            const std::string title = plat::Recode(950, 936, std::string(notice.title, strnlen(notice.title, 90)));
            std::snprintf(e.text, sizeof e.text, "%s", title.c_str());
            marquee->MarqueeAddInfo(e);
        }
        // The server's scrolling notice, with its link, until its last day.
        const HqServerState& srv = HqServer();
        // The last day itself still counts, and a date of 0 or a text under three bytes adds no
        // notice.
        if (srv.dateReply > 0 && srv.dateReply >= GetTodayDate() && srv.dateText.size() >= 3) {
            MarqueeInfoEntry e{};
            const std::string text = plat::Recode(950, 936, srv.dateText);
            std::snprintf(e.text, sizeof e.text, "%s", text.c_str());
            std::snprintf(e.link, sizeof e.link, "%s", srv.dateText2.c_str());
            marquee->MarqueeAddInfo(e);
        }
        marquee->OnInitDialog();
        // The frame keeps these callbacks and may outlive the marquee. Capturing a QPointer by
        // value lets them notice the deletion: the first then returns false and the second does
        // nothing.
        QPointer<CMarqueeDlg> weak = marquee;
        frame->tickerShown = [weak] { return weak && weak->isVisible(); };
        frame->tickerRefresh = [weak] {
            if (weak)
                weak->MarqueeRebuild();
        };
        marquee->show();
        return;
    }
    // Later toggles reuse the same window, so the notices are not read again. Hiding goes through
    // OnHide in order to save the place.
    if (marquee->isVisible())
        marquee->OnHide();
    else
        marquee->show();
}
