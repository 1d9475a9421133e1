/*
 * Shows twelve caption and value rows for one chart bar, pulled on demand from a callback. Refresh
 * asks the source for a BarDataTexts and sends the rows through SetRow, which keeps the text, the
 * remembered colour slot and the label's style in step; without data Clear blanks the same rows.
 * kMsgRefresh triggers either path, closing is reported to the owner with kMsgClosed, and the keys
 * that BarDataRedirectKey accepts are posted to the current view.
 */
#include "terminal/analysis/BarDataDlg.h"

#include "terminal/analysis/AnalysisKeys.h"
#include "terminal/analysis/ListRows.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/ViewRegistry.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Messages.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

namespace {

QString BarColourStyle(int slot)
{
    // A COLORREF holds red in its low byte, so the bytes are taken from the bottom up: 0x000000FF
    // becomes "color: #ff0000;".
    const COLORREF c = SchemeColour(slot);
    char text[48];
    std::snprintf(text, sizeof text, "color: #%02x%02x%02x;", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return QString::fromLatin1(text);
}

} // namespace

int BarDataRedirectKey(int vk)
{
    if (vk == 0x60)
        return 0x30;
    // Codes in these ranges pass unchanged, so F11 (0x7A) goes on to the view while F12 (0x7B) and
    // Escape (0x1B) yield -1.
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) || (vk >= 0x61 && vk <= 0x7A) || vk == 0x2E ||
        vk == 0x3F)
        return vk;
    return -1;
}

int BarDataPriceSlot(float price, float reference, bool hasReference)
{
    if (!hasReference)
        return 28;
    // The 0.0001 margin keeps float rounding from colouring an unchanged price: against 10.00, a
    // price of 10.01 gives 26, 9.99 gives 27 and 10.00 gives 28.
    if (price > reference + 0.0001f)
        return 26;
    if (price < reference - 0.0001f)
        return 27;
    return 28;
}

CBarDataDlg::CBarDataDlg(HWND owner, int number, std::function<bool(BarDataTexts*)> source, QWidget* parent)
    : plat::Dialog(parent), m_owner(owner), m_number(number), m_source(std::move(source))
{
    SetItemId(this, IDD);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setModal(false);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(1);
    static const char* const kCaptions[12] = {"时间", "数值", "开盘", "最高", "最低", "收盘",
                                              "成交量", "成交额", "涨跌", "振幅", "换手率", "流通股"};
    for (int i = 0; i < 12; ++i) {
        m_captions[i] = new QLabel(ShownText(kCaptions[i]), this);
        // Just the first two captions have item ids (1352 and 1353); the next number, 1354,
        // already belongs to the first value row.
        if (i < 2)
            SetItemId(m_captions[i], IDC_TIME_CAPTION + i);
        m_rows[i] = new QLabel(this);
        SetItemId(m_rows[i], IDC_FIRST_ROW + i);
        m_rows[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(m_captions[i], i, 0);
        grid->addWidget(m_rows[i], i, 1);
        m_slots[i] = 9;
    }
    for (QLabel* l : m_captions)
        l->setStyleSheet(BarColourStyle(9));
    // Twelve rows of 18 pixels plus the 4 pixel margins above and below, 224 in height.
    resize(150, 12 * 18 + 8);
}

BOOL CBarDataDlg::OnInitDialog()
{
    Refresh();
    return TRUE;
}

// Hides the window and leaves the object alive, so it can be shown again. The notice is posted,
// not sent, so the owner handles it after this call has returned; window number 0 reports itself
// as 1.
void CBarDataDlg::OnCancel()
{
    hide();
    if (m_owner)
        PostMessage(m_owner, kMsgClosed, 0, static_cast<LPARAM>(m_number + 1));
}

void CBarDataDlg::SetRow(int i, const std::string& gbk, int slot)
{
    m_rows[i]->setText(ShownText(gbk));
    m_slots[i] = slot;
    m_rows[i]->setStyleSheet(BarColourStyle(slot));
}

void CBarDataDlg::Clear()
{
    for (int i = 0; i < 12; ++i)
        SetRow(i, std::string(), 9);
}

void CBarDataDlg::Refresh()
{
    BarDataTexts t;
    // Calling an empty std::function would throw, so it is tested first. Clear resets the rows but
    // leaves the title and the captions of the last bar.
    if (!m_source || !m_source(&t)) {
        Clear();
        return;
    }
    setWindowTitle(ShownText(t.caption));
    m_captions[0]->setText(ShownText(t.intervalMode ? "开始于" : "时间"));
    m_captions[1]->setText(ShownText(t.intervalMode ? "结束于" : "数值"));
    SetRow(0, t.time, 9);
    SetRow(1, t.value, 9);
    const float prices[4] = {t.open, t.high, t.low, t.close};
    // The four prices fill rows 2 to 5, each coloured on its own against the same reference.
    for (int i = 0; i < 4; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(prices[i]));
        SetRow(2 + i, text, BarDataPriceSlot(prices[i], t.reference, t.hasReference));
    }
    SetRow(6, t.volume, 9);
    // Futures: the open interest where the amount is empty.
    const bool interest = t.amount.empty() && !t.openInterest.empty();
    m_captions[7]->setText(ShownText(interest ? "持仓量" : "成交额"));
    SetRow(7, interest ? t.openInterest : t.amount, 9);
    if (t.change.empty()) {
        SetRow(8, std::string(), 9);
    } else {
        // The sign of the percentage colours the whole row: a change of "-0.12" with a percentage
        // of "-1.25" shows "-0.12(-1.25)" in slot 27. Text that atof cannot read counts as 0 and
        // gives 28.
        const double percent = std::atof(t.changePercent.c_str());
        SetRow(8, t.change + "(" + t.changePercent + ")", percent > 0 ? 26 : percent < 0 ? 27 : 28);
    }
    SetRow(9, t.amplitude, 9);
    SetRow(10, t.turnover, 9);
    SetRow(11, t.tradable, 9);
}

void CBarDataDlg::ShowShareRows(bool shown)
{
    for (int i = 10; i < 12; ++i) {
        m_captions[i]->setVisible(shown);
        m_rows[i]->setVisible(shown);
    }
}

// Asks for the row's own hidden flag, since isVisible would also be false while the dialog itself
// is not on screen.
bool CBarDataDlg::ShareRowsShown() const { return !m_rows[10]->isHidden(); }

QString CBarDataDlg::RowText(int i) const { return i >= 0 && i < 12 ? m_rows[i]->text() : QString(); }
QString CBarDataDlg::AmountCaption() const { return m_captions[7]->text(); }
QString CBarDataDlg::TimeCaption() const { return m_captions[0]->text(); }

LRESULT CBarDataDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgRefresh) {
        if (wParam == 1)
            Clear();
        else
            Refresh();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

void CBarDataDlg::paintEvent(QPaintEvent* e)
{
    (void)e;
    // Fills the face in the scheme's background; the labels are child widgets and draw themselves
    // over it.
    QPainter p(this);
    const COLORREF c = SchemeColour(0);
    p.fillRect(rect(), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}

void CBarDataDlg::mousePressEvent(QMouseEvent* e)
{
    // The face drags the window.
    m_dragFrom = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CBarDataDlg::mouseMoveEvent(QMouseEvent* e)
{
    // Keeps the grabbed point under the cursor: a press at (130, 70) on a window at (100, 50)
    // stores (30, 20), and moving to (200, 100) puts the window at (170, 80).
    if (e->buttons() & Qt::LeftButton)
        move(e->globalPosition().toPoint() - m_dragFrom);
}

void CBarDataDlg::keyPressEvent(QKeyEvent* e)
{
    const int vk = AnalysisVirtualKey(e);
    const int to = BarDataRedirectKey(vk);
    CTerminalView* view = ViewRegistry().m_currentView;
    // The registry is asked whether it still holds the view before the pointer is used. Without
    // such a view the key falls through to the Escape test and is then ignored.
    if (to >= 0 && view && ViewRegistry().Contains(view)) {
        PostMessage(view->GetViewWindow(), WM_KEYDOWN, static_cast<WPARAM>(to), 0);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    e->ignore();
}
