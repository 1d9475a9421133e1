/*
 * Shows a message box whose size, button labels and return values follow from its public fields.
 * The caller fills text, caption, buttonsKind and notice before the dialog is initialised, because
 * OnInitDialog measures and lays out from them once. Both buttons end in End, which stores the
 * value and closes the box unless a notice is still in its holding time. The text and icon are
 * drawn by paintEvent into the rectangles computed at initialisation.
 */
#include "trading/shell/controls/TradeMsgBoxDlg.h"

#include "platform/text/CodePage.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/controls/FormHelpers.h"
#include "trading/shell/ShellEnv.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// Goes through Big5 so that the result is decoded with code page 950, just as caption and text
// are.
QString ToBoxText(const char* gbk)
{
    return plat::DecodeText(950, ConvertToBig5Text(gbk));
}

const QRect kIconRect(11, 11, 32, 32);

} // namespace

// Maps a kind to labels, results and initial focus. Empty labels keep those set in the
// constructor. Kind 0 returns 1 for cancelling too, so Escape on a one-button box counts as OK.
// For kind 5 the host mode changes the second label, but the result stays 2.
CTradeMsgBoxDlg::Buttons CTradeMsgBoxDlg::ButtonsOfKind(int kind, bool randomHostMode)
{
    switch (kind) {
    case 0: return {u"", u"", 1, 1, false, false};
    case 4: return {u"是", u"否", 6, 7, true, false};
    case 5: return {u"重新登錄", randomHostMode ? u"退出系統" : u"自動重連", 4, 2, true, false};
    case 273: return {u"發送請求", u"重新設置", 6, 7, true, true};
    case 1297: return {u"繼續運行", u"退出系統", 1, 2, true, true};
    default: return {u"", u"", 1, 2, true, false};
    }
}

// Estimates the size from byte classes instead of measuring glyphs. With widths 6 and 12, height
// 14 and the standard icon, "AB", a line break and one double-byte character give a widest line of
// 12 and a lineCount of 3. The text rectangle is then 32 by 42 at x 68, and the box 200 by 127.
CTradeMsgBoxDlg::Fit CTradeMsgBoxDlg::FitToText(const std::string& big5, int aveWidth, int maxWidth, int charHeight,
                                                const QRect& iconRect)
{
    int widest = 0, lines = 1, width = 0;
    const size_t n = big5.size();
    for (size_t i = 0; i < n;) {
        // The cast is needed where char is signed, or no lead byte would compare above 160. A lead
        // byte takes its trail byte with it as one wide cell; one at the very end of the text
        // counts as a narrow character.
        const unsigned char c = static_cast<unsigned char>(big5[i]);
        if (c == '\r' && i + 1 < n && big5[i + 1] == '\n') {
            widest = std::max(widest, width);
            width = 0;
            ++lines;
            i += 2;
        } else if (c > 160 && c != 255 && i + 1 < n) {
            width += maxWidth;
            i += 2;
        } else {
            width += aveWidth;
            ++i;
        }
    }
    // The last line has no break after it, so it is compared here.
    widest = std::max(widest, width);
    Fit fit;
    fit.lineCount = lines + 1;
    fit.textRect = QRect(iconRect.right() + 1 + 25, 15, widest + 20, fit.lineCount * charHeight);
    fit.boxSize = QSize(std::max(200, widest + iconRect.width() + 45),
                        std::max(100, std::max(fit.textRect.height(), iconRect.height()) + 85));
    return fit;
}

CTradeMsgBoxDlg::CTradeMsgBoxDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    m_ok = new CDlgButton(this);
    m_ok->setText(QString::fromUtf16(u"確定"));
    SetItemId(m_ok, IDOK);
    m_ok->setDefault(true);
    m_cancel = new CDlgButton(this);
    m_cancel->setText(QString::fromUtf16(u"取消"));
    SetItemId(m_cancel, IDCANCEL);
    auto* icon = new QLabel(this);
    SetItemId(icon, IDC_ICON);
    auto* label = new QLabel(this);
    SetItemId(label, IDC_TEXT);
    m_ok->resize(75, 23);
    m_cancel->resize(75, 23);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kNoticeTimer); });
}

CTradeMsgBoxDlg::~CTradeMsgBoxDlg() = default;

BOOL CTradeMsgBoxDlg::OnInitDialog()
{
    setWindowTitle(plat::DecodeText(950, caption.c_str()));
    // The two labels stay hidden because paintEvent draws the icon and the text itself.
    ShowItem(IDC_ICON, false);
    ShowItem(IDC_TEXT, false);
    m_iconRect = kIconRect;

    const QFontMetrics fm(font());
    const Fit fit = FitToText(text, fm.averageCharWidth(), fm.maxWidth(), fm.height(), m_iconRect);
    m_textRect = fit.textRect;
    setFixedSize(fit.boxSize);

    const Buttons b = ButtonsOfKind(buttonsKind, g_linkState.randomHostMode != 0);
    const int w = fit.boxSize.width(), h = fit.boxSize.height();
    const int top = h - 10 - m_ok->height();
    if (buttonsKind == 0) {
        m_cancel->hide();
        m_ok->move((w - m_ok->width()) / 2, top);
    } else {
        if (!b.okText.empty())
            m_ok->setText(QString::fromStdU16String(b.okText));
        if (!b.cancelText.empty())
            m_cancel->setText(QString::fromStdU16String(b.cancelText));
        // The buttons sit 10 pixels either side of the middle: in a box 200 wide, OK starts at 15
        // and cancel at 110.
        m_ok->move(w / 2 - 10 - m_ok->width(), top);
        m_cancel->move(w / 2 + 10, top);
    }

    // Centres over the parent's top-level window, else over the primary screen's available area.
    const QWidget* frame = parentWidget() ? parentWidget()->window() : nullptr;
    QRect over = frame ? frame->geometry()
                       : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                           : QRect(0, 0, w, h));
    move(over.center() - QPoint(w / 2, h / 2));

    if (notice)
        m_timer.start(kNoticeMs);
    // FALSE follows the Win32 convention for a dialog that has set the focus itself.
    if (b.focusCancel) {
        m_cancel->setFocus();
        return FALSE;
    }
    m_ok->setFocus();
    return TRUE;
}

// The result is stored even when closing is refused. During the holding time a click just changes
// the title to the waiting hint; the timer later sets mayClose without closing the box, so the
// user has to click again.
void CTradeMsgBoxDlg::End(int value)
{
    result = value;
    if (notice && !mayClose) {
        setWindowTitle(ToBoxText("请您仔细阅读下面的信息,窗口至少会保留5秒钟."));
        return;
    }
    EndDialog(value);
}

void CTradeMsgBoxDlg::OnOK()
{
    End(ButtonsOfKind(buttonsKind, g_linkState.randomHostMode != 0).okResult);
}

void CTradeMsgBoxDlg::OnCancel()
{
    End(ButtonsOfKind(buttonsKind, g_linkState.randomHostMode != 0).cancelResult);
}

void CTradeMsgBoxDlg::OnTimer(UINT_PTR id)
{
    if (id == kNoticeTimer)
        mayClose = 1;
}

COLORREF CTradeMsgBoxDlg::TextColour() const
{
    return notice ? RGB(255, 0, 0) : wtshell::SchemeColour(kSchemeText);
}

void CTradeMsgBoxDlg::paintEvent(QPaintEvent*)
{
    QImage image(size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        const int h = std::max(1, height());
        const COLORREF base = wtshell::SchemeColour(kSchemeDialog);
        // The lightness shift falls from 99 in the top row to almost nothing in the bottom one.
        for (int y = 0; y < height(); ++y)
            p.fillRect(QRect(0, y, width(), 1), plat::ToQColor(ShiftColourHls(base, 99 * (h - y) / h, 0)));
        // A painter on an image does not take the widget's font, and FitToText was given metrics
        // of this one. No word wrap is requested, so lines break just where FitToText counted
        // them.
        p.setFont(font());
        p.setPen(plat::ToQColor(TextColour()));
        QString shown = plat::DecodeText(950, text.c_str());
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        p.drawText(m_textRect, Qt::AlignLeft | Qt::AlignTop, shown);
        p.drawPixmap(m_iconRect.topLeft(), TradeBoxIcon(style(), iconType).pixmap(m_iconRect.size()));
    }
    QPainter(this).drawImage(0, 0, image);
}
