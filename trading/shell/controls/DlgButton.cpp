/*
 * Paints the dialogs' push buttons by hand and puts them in place. paintEvent passes the button's
 * text, font, StateOf result and Alert flag to DrawFace, which is static and needs no button
 * object, so other painters can draw the same face. AddDlgButton builds a button and places it
 * through PlaceDlgItem, which ends in SetDlgItemPlace.
 */
#include "trading/shell/controls/DlgButton.h"

#include "platform/ui/Dialog.h"
#include "trading/shell/controls/FormHelpers.h"
#include "trading/shell/ShellEnv.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// Display bytes of a text: two for every character outside ASCII.
int ByteLength(const QString& text)
{
    // Counts UTF-16 units: "确  定" with its two blanks gives 2 + 1 + 1 + 2 = 6.
    int n = 0;
    for (QChar c : text)
        n += c.unicode() < 0x80 ? 1 : 2;
    return n;
}

} // namespace

int CDlgButton::StateOf(const QPushButton& b)
{
    // A button held down usually has the focus too, so the press is tested first.
    if (b.isDown())
        return kPressed;
    if (b.hasFocus())
        return kFocused;
    if (!b.isEnabled())
        return kDisabled;
    return kNormal;
}

QPoint CDlgButton::DrawFace(QPainter& p, const QRect& r, const QString& text, const QFont& font, int state, bool alert)
{
    const int w = r.width(), h = r.height();
    const QFontMetrics fm(font);
    const int ave = std::max(1, fm.averageCharWidth());
    // Centres by estimate, bytes times average width: 75 wide with 6 bytes of 6 pixels gives (75 -
    // 36) / 2 = 19.
    QPoint origin(r.left() + (w - ByteLength(text) * ave) / 2, r.top() + (h - fm.height()) / 2);

    // Frame around the rectangle inset by one pixel.
    p.setPen(plat::ToQColor(kFrameColour));
    p.setBrush(Qt::NoBrush);
    // drawRect with a 1-pixel pen covers one pixel more than the size given, hence 3 less and not
    // 2.
    p.drawRect(QRect(r.left() + 1, r.top() + 1, w - 3, h - 3));

    COLORREF textColour = wtshell::SchemeColour(kSchemeText);
    QRect face(r.left() + 2, r.top() + 2, w - 4, h - 4);
    if (state == kPressed) {
        textColour = kPressedText;
        origin += QPoint(3, 1);
    } else if (state == kFocused) {
        textColour = kFocusedText;
        p.fillRect(face, plat::ToQColor(kFocusBand));
        face.adjust(1, 1, -1, -1);
    } else if (state == kDisabled) {
        textColour = kGreyText;
    }
    const COLORREF base = wtshell::SchemeColour(kSchemeButton);
    const int rows = std::max(1, face.height());
    for (int i = 0; i < face.height(); ++i) {
        // At 25 high an unfocused face has 21 rows: the top one is lightened by 99 percent, the
        // last by 99 / 21 = 4.
        const COLORREF c = ShiftColourHls(base, 99 * (rows - i) / rows, 0);
        p.fillRect(QRect(face.left(), face.top() + i, face.width(), 1), plat::ToQColor(c));
    }

    if (alert) {
        QFont bold(QString::fromUtf16(u"宋体"));
        bold.setPixelSize(18);
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(QColor(255, 0, 0));
        origin += QPoint(-8, 1);
    } else {
        p.setFont(font);
        p.setPen(plat::ToQColor(textColour));
        origin += QPoint(1, 1);
    }
    // drawText clips to its rectangle, so it is made twice as wide as the button for text that
    // outruns the estimate.
    p.drawText(QRect(origin, QSize(std::max(w, 1) * 2, fm.height() * 2)), Qt::AlignLeft | Qt::AlignTop, text);
    return origin;
}

void CDlgButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawFace(p, rect(), text(), font(), StateOf(*this), Alert());
}

void SetDlgItemPlace(QWidget* control, int id, const QRect& place)
{
    plat::Dialog::SetItemId(control, id);
    control->setGeometry(place);
}

CDlgButton* AddDlgButton(QWidget* dialog, int id, const char* gbk, int x, int y, int w)
{
    auto* b = new CDlgButton(dialog);
    b->setText(wtshell::DisplayText(gbk));
    PlaceDlgItem(b, id, x, y, w, 25);
    b->setAutoDefault(false);
    return b;
}
