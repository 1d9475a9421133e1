/*
 * Draws standard Qt widgets in flat gradients through a proxy style laid over a base style made by
 * QStyleFactory. Qt's polish call leads to Attach, which classifies the widget, stores a SkinNode
 * under its address and installs an event filter that keeps the hot bit in that node. The draw
 * overrides look the node up and go to a painter when the requested element fits the stored kind,
 * otherwise to the base style. SkinControls decides whether the skin becomes one widget's style or
 * the whole application's, and unpolish undoes the attachment through Detach. The node hash joins
 * these paths: without a node, a widget gets the base look.
 */
#include "shared/ui/WindowSkin.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace winskin {

namespace {

// Rows of four corner colours: top-left, top-right, bottom-left, bottom-right.
using Row = COLORREF[4];

// Colours here are 0xBBGGRR, so the hot row 0x99EFEF is red 0xEF, green 0xEF, blue 0x99. The order
// of the rows matters, because PaintPushButton picks them by index: 0 to 4 for the outer band, 5
// and 6 for the inner face. Row 2 has unequal top corners and so takes the two-triangle path of
// SkinGradientFill; the others blend vertically.
const Row kPushRows[7] = {
    {0xC1CCD1, 0xC1CCD1, 0xEEF1F2, 0xEEF1F2}, // outer, pressed
    {0x99EFEF, 0x99EFEF, 0x99EFEF, 0x99EFEF}, // outer, hot
    {0xBDCBD6, 0xC6CFD6, 0xEFF3F7, 0xEFF3F7}, // outer, checked or indeterminate
    {0xEFEFEF, 0xEFEFEF, 0xEFEFEF, 0xEFEFEF}, // outer, focused or default
    {0xEFEFEF, 0xEFEFEF, 0xD6DFE2, 0xD6DFE2}, // outer, normal
    {0xFFFFFF, 0xFFFFFF, 0xDEDEDE, 0xDEDEDE}, // inner, pressed/checked
    {0xFFFFFF, 0xFFFFFF, 0xDEDEDE, 0xDEDEDE}, // inner, other
};
const Row kBoxPressed = {0xA5B2B5, 0xCED7D6, 0xCED7D6, 0xDEEFF7};
const Row kBoxHot = {0xCEF3FF, 0x63CBFF, 0x63CBFF, 0x31B2FF};
const Row kBoxNormal = {0xD6DFDE, 0xEFF3F7, 0xEFF3F7, 0xFFFFFF};
const Row kRadioDot = {0x21A221, 0x21A221, 0x187A18, 0x187A18};
// In the three drop tables index 0 is the released look and index 1 the pressed one, chosen by k
// in PaintComboBox.
const Row kDropOuter[2] = {{0xEFC7B5, 0xE7AE94, 0xDEA284, 0xDEA68C}, {0xDEAEA5, 0xF7CBBD, 0xDE8273, 0xF7C7B5}};
// These are not blended: PaintComboBox puts them as single pixels on the four corners of the drop
// button, in the same corner order as a Row.
const Row kDropCorners[2] = {{0xEFDBCE, 0xEFCFC6, 0xE7CFC6, 0xE7CBBD}, {0xDEC3BD, 0xDEB6AD, 0xFFE3DE, 0xF7E3DE}};
const Row kDropInner[2] = {{0xFFFFFF, 0xFFE3CE, 0xFFDFC6, 0xFFDBBD}, {0xF78E6B, 0xF79684, 0xEF9E8C, 0xEFDFD6}};

constexpr COLORREF kFrameGrey = 0x8E8E8E;
constexpr int kMaxText = 255;
constexpr int kDropButtonWidth = 17;

// Node state bits.
constexpr uint32_t kTrackingSet = 0x100; // the skin switched mouse tracking on
// PaintPushButton collects bits of this group from the style option into a local word at each
// paint. The flags of a node are written only with kSkinHot (0x04) and kTrackingSet (0x100), whose
// values must stay clear of each other because they share one word.
constexpr uint32_t kDisabled = 0x01, kPressed = 0x02, kFocused = 0x08, kDefault = 0x10, kChecked = 0x20,
                   kIndeterminate = 0x40, kReadOnly = 0x80;

// COLORREF keeps red in the low byte, so 0x0000BC becomes a dark red, not a blue.
QColor Q(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
COLORREF C(const QColor& q) { return RGB(q.red(), q.green(), q.blue()); }

// Rectangles as left, top, right, bottom with right and bottom outside.
struct Box {
    // Because right and bottom lie outside, the width is r - l and the last column is r - 1. A 13
    // pixel box from 0 to 13 inset by 3 runs from 3 to 10, 7 pixels wide. A large inset can turn a
    // small box inside out; empty() reports that, and q() clamps the size to 0.
    int l, t, r, b;
    Box inset(int n) const { return {l + n, t + n, r - n, b - n}; }
    bool empty() const { return r <= l || b <= t; }
    QRect q() const { return QRect(l, t, std::max(0, r - l), std::max(0, b - t)); }
};

void Fill(QPainter* p, const Box& b, COLORREF c)
{
    if (!b.empty())
        p->fillRect(b.q(), Q(c));
}

// Draws a ring one pixel thick that lies wholly inside the box, so nested rings are made by
// calling it on all, all.inset(1) and so on. It uses fills and leaves the painter's pen and brush
// alone.
void Frame(QPainter* p, const Box& b, COLORREF c)
{
    if (b.empty())
        return;
    const QColor q = Q(c);
    p->fillRect(QRect(b.l, b.t, b.r - b.l, 1), q);
    p->fillRect(QRect(b.l, b.b - 1, b.r - b.l, 1), q);
    p->fillRect(QRect(b.l, b.t, 1, b.b - b.t), q);
    p->fillRect(QRect(b.r - 1, b.t, 1, b.b - b.t), q);
}

void Pixel(QPainter* p, int x, int y, COLORREF c) { p->fillRect(QRect(x, y, 1, 1), Q(c)); }

void Gradient(QPainter* p, const Box& b, const Row& row)
{
    if (!b.empty())
        SkinGradientFill(p, b.q(), row);
}

// GDI ellipse in the box (l, t, r, b): outline by the pen, right and bottom
// outside.
void Ellipse(QPainter* p, const Box& b, COLORREF colour, int width)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Q(colour));
    pen.setWidth(width);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // Qt strokes a one-pixel outline one pixel wider than the rectangle it is given, hence the -
    // 1. A box from 3 to 12 gives a rectangle 8 wide, whose outline covers columns 3 to 11 and
    // leaves 12 outside.
    p->drawEllipse(QRect(b.l, b.t, b.r - b.l - 1, b.b - b.t - 1));
    p->restore();
}

COLORREF Lower(COLORREF c, int by)
{
    // Each channel stops at 0 instead of wrapping: 0xF0 lowered by 0x20 gives 0xD0, while 0x10
    // gives 0 and not a bright 0xF0.
    auto ch = [by](int v) { return static_cast<BYTE>(std::max(0, v - by)); };
    return RGB(ch(c & 0xFF), ch((c >> 8) & 0xFF), ch((c >> 16) & 0xFF));
}

QString Cut(const QString& text) { return text.size() > kMaxText ? text.left(kMaxText) : text; }

// Reads the Active group whatever state the widget is in, so the face colour stays the same for
// disabled controls and inactive windows. GrayText is the one helper here that reads the Disabled
// group.
COLORREF ButtonFaceWindowSkin(const QStyleOption* o) { return C(o->palette.color(QPalette::Active, QPalette::Button)); }
COLORREF ButtonText(const QStyleOption* o) { return C(o->palette.color(QPalette::Active, QPalette::ButtonText)); }
COLORREF GrayText(const QStyleOption* o) { return C(o->palette.color(QPalette::Disabled, QPalette::Text)); }
COLORREF WindowColour(const QStyleOption* o) { return C(o->palette.color(QPalette::Active, QPalette::Base)); }

// Item views and other classes not tested here have no read-only flag to ask and count as
// writable. Date and time fields are covered by the QAbstractSpinBox test, their base class.
bool ReadOnly(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w))
        return e->isReadOnly();
    return false;
}

// Asks the widget itself whether it wants a frame, so PaintBorder leaves frameless edits alone.
// Text edits and item views are reached through QFrame, from which they derive.
bool HasBorder(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->hasFrame();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        return s->hasFrame();
    if (auto* f = qobject_cast<const QFrame*>(w))
        return f->frameShape() != QFrame::NoFrame;
    return false;
}

// One shared skin per variant, used for widgets skinned one at a time. QWidget::setStyle does not
// take ownership, so these pointers have to keep the skin alive while widgets use it.
std::unique_ptr<CWindowSkin>& SingleSkin(SkinVariant variant)
{
    static std::unique_ptr<CWindowSkin> skins[2];
    return skins[variant == SkinVariant::Uninstaller ? 1 : 0];
}

// The application owns the style it is given and deletes it when another one is set. The QPointer
// then turns null by itself, so a style change made elsewhere also reads as the skin being off.
QPointer<CWindowSkin> g_appSkin;
// Kept as a name and not as a pointer, since the previous style object may be deleted once the
// skin replaces it; switching off builds a new one from this name.
QString g_previousStyle;

} // namespace

void SkinGradientFill(QPainter* painter, const QRect& rect, const COLORREF colours[4])
{
    if (!painter || rect.width() <= 0 || rect.height() <= 0 || !colours)
        return;
    const int w = rect.width();
    const int h = rect.height();
    QImage img(w, h, QImage::Format_RGB32);
    auto channel = [](COLORREF c, int shift) { return static_cast<double>((c >> shift) & 0xFF); };
    // Equal pairs at the top and at the bottom mean the colour does not change along a row, so u
    // can be left out.
    const bool vertical = colours[0] == colours[1] && colours[2] == colours[3];
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Dividing by h and not h - 1 means v stays below 1 and the last row stops short of the
        // bottom colour. From 0xFF to 0xDE over 4 rows the channel runs 255, 246, 238, 230, with
        // fractions cut off, and does not reach 222.
        const double v = static_cast<double>(y) / h;
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w;
            double rgb[3];
            for (int k = 0; k < 3; ++k) {
                // Shifts 0, 8 and 16 take red, green and blue in turn, which is the argument order
                // qRgb needs below.
                const int s = 8 * k;
                const double tl = channel(colours[0], s), tr = channel(colours[1], s), bl = channel(colours[2], s),
                             br = channel(colours[3], s);
                // The two triangles meet on the line from top right to bottom left, where u + v is
                // 1. There both formulas reduce to tr * u + bl * (1 - u), so no seam shows; at the
                // centre both give the mean of those two corners.
                if (vertical)
                    rgb[k] = tl + (bl - tl) * v;
                else if (u + v <= 1.0)
                    rgb[k] = tl + (tr - tl) * u + (bl - tl) * v;
                else
                    rgb[k] = br + (bl - br) * (1.0 - u) + (tr - br) * (1.0 - v);
            }
            line[x] = qRgb(static_cast<int>(rgb[0]), static_cast<int>(rgb[1]), static_cast<int>(rgb[2]));
        }
    }
    painter->drawImage(rect.topLeft(), img);
}

// Works by qobject_cast, so subclasses are classified like their base. Spin boxes other than date
// and time fields match nothing here and stay with the base style. Attach stores the answer in the
// node, and the draw overrides go by that stored kind.
SkinKind SkinClassify(const QWidget* w)
{
    if (!w)
        return SkinKind::None;
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        // Flat buttons draw themselves like owner-drawn ones do.
        return b->isFlat() ? SkinKind::None : SkinKind::PushButton;
    }
    if (qobject_cast<const QCheckBox*>(w))
        return SkinKind::CheckBox;
    if (qobject_cast<const QRadioButton*>(w))
        return SkinKind::RadioButton;
    if (qobject_cast<const QComboBox*>(w))
        return SkinKind::ComboBox;
    if (qobject_cast<const QGroupBox*>(w))
        return SkinKind::GroupBox;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QDateTimeEdit*>(w) ||
        qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QKeySequenceEdit*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return SkinKind::Bordered;
    return SkinKind::None;
}

CWindowSkin::CWindowSkin(SkinVariant variant, QStyle* base) : QProxyStyle(base), m_variant(variant) {}

CWindowSkin::~CWindowSkin() = default;

// Returns a pointer into the hash, or null for a widget that is not skinned. Use it at once:
// adding or removing a node may move or free the entry.
const SkinNode* CWindowSkin::Node(const QWidget* widget) const
{
    auto it = m_nodes.constFind(widget);
    return it == m_nodes.constEnd() ? nullptr : &it.value();
}

bool CWindowSkin::Attach(QWidget* widget)
{
    const SkinKind kind = SkinClassify(widget);
    // A second polish must not replace the node: that would lose kTrackingSet, so Detach could no
    // longer restore the tracking, and it would add a second destroyed connection.
    if (kind == SkinKind::None || m_nodes.contains(widget))
        return false;
    m_nodes.insert(widget, SkinNode{kind, 0});
    // The node goes with its widget, so a later widget at the same address
    // never inherits it.
    connect(widget, &QObject::destroyed, this, [this, widget] { m_nodes.remove(widget); });
    // Moves without a button held light a control, so the widget must see
    // them; what it had before comes back on detach.
    if (!widget->hasMouseTracking()) {
        widget->setMouseTracking(true);
        m_nodes[widget].flags |= kTrackingSet;
    }
    widget->installEventFilter(this);
    widget->update();
    return true;
}

void CWindowSkin::Detach(QWidget* widget)
{
    auto it = m_nodes.find(widget);
    if (it == m_nodes.end())
        return;
    // The flag has to be read before the node is erased below. Tracking that was on before Attach
    // has no flag and is left on.
    if (it.value().flags & kTrackingSet)
        widget->setMouseTracking(false);
    m_nodes.erase(it);
    // Without this, attaching the same widget again would leave two connections for one node.
    disconnect(widget, &QObject::destroyed, this, nullptr);
    widget->removeEventFilter(this);
    widget->update();
}

void CWindowSkin::polish(QWidget* widget)
{
    // The base goes first, so Attach sees the mouse tracking as the base style leaves it. unpolish
    // runs the two steps in the opposite order.
    QProxyStyle::polish(widget);
    Attach(widget);
}

void CWindowSkin::unpolish(QWidget* widget)
{
    Detach(widget);
    QProxyStyle::unpolish(widget);
}

// Observes events and then hands them to the base filter, so the skin itself does not swallow any.
// Repaints are requested only when the hot bit changes, not on every mouse move. Push buttons,
// check boxes and radio buttons read the bit back through Flags.
bool CWindowSkin::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    auto it = w ? m_nodes.find(w) : m_nodes.end();
    if (it == m_nodes.end())
        return QProxyStyle::eventFilter(watched, event);
    SkinNode& node = it.value();
    switch (event->type()) {
    case QEvent::MouseMove: {
        // Passing over with the left button held does not light a control.
        const Qt::MouseButtons buttons = static_cast<QMouseEvent*>(event)->buttons();
        if (!(node.flags & kSkinHot) && !(buttons & Qt::LeftButton)) {
            node.flags |= kSkinHot;
            w->update();
        }
        break;
    }
    case QEvent::EnabledChange:
        // A disabled widget hears no leave, so it drops the hot look now.
        if (w->isEnabled())
            break;
        [[fallthrough]];
    case QEvent::Leave:
        if (node.flags & kSkinHot) {
            node.flags &= ~kSkinHot;
            w->update();
        }
        break;
    default: break;
    }
    return QProxyStyle::eventFilter(watched, event);
}

uint32_t CWindowSkin::Flags(const QWidget* widget) const
{
    const SkinNode* node = Node(widget);
    return node ? node->flags : 0;
}

// Builds the button from the outside in: a ring of face colour, a dark ring, an outer gradient of
// which a band two pixels wide stays visible, then the inner face. At 75 by 23 the dark ring spans
// 1 to 74 by 1 to 22, and the inner face 4 to 71 by 4 to 19. The base style is not called for a
// skinned button, so what is not drawn here does not appear.
void CWindowSkin::PaintPushButton(const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
    const QRect rc = o->rect;
    const int W = rc.width(), H = rc.height();
    if (W <= 0 || H <= 0)
        return;
    uint32_t s = 0;
    if (!(o->state & State_Enabled))
        s |= kDisabled;
    if (o->state & State_Sunken)
        s |= kPressed;
    if (o->state & State_HasFocus)
        s |= kFocused;
    if (o->state & State_On)
        s |= kChecked;
    if (o->state & State_NoChange)
        s |= kIndeterminate;
    if (b && (b->features & QStyleOptionButton::DefaultButton))
        s |= kDefault;
    const bool hot = Flags(w) & kSkinHot;
    const COLORREF face = ButtonFaceWindowSkin(o);
    p->save();
    p->translate(rc.topLeft());
    const Box all{0, 0, W, H};
    Frame(p, all, face);
    Frame(p, all.inset(1), 0x5E5E5E);
    // The order of the tests is the priority: pressed beats hot, hot beats checked, checked beats
    // focused or default. A checked button under the mouse therefore shows the hot band.
    const int row = (s & kPressed) ? 0 : hot ? 1 : (s & (kChecked | kIndeterminate)) ? 2 : (s & (kFocused | kDefault)) ? 3 : 4;
    Gradient(p, all.inset(2), kPushRows[row]);
    const Box inner = all.inset(4);
    Gradient(p, inner, kPushRows[(s & (kPressed | kChecked | kIndeterminate)) ? 5 : 6]);
    // These pixels round the corners and must follow the rings and gradients they cover. The first
    // set puts face colour on the corners of the dark ring, for 75 by 23 at x 1 and 73, y 1 and
    // 21; the other two soften the pixels next to them.
    const int pts1[4][2] = {{1, 1}, {1, H - 2}, {W - 2, H - 2}, {W - 2, 1}};
    const int pts2[4][2] = {{2, 2}, {2, H - 3}, {W - 3, H - 3}, {W - 3, 2}};
    const int pts3[8][2] = {{1, 2}, {2, 1}, {W - 3, 1}, {W - 2, 2}, {W - 3, H - 2}, {W - 2, H - 3}, {2, H - 2}, {1, H - 3}};
    for (auto& pt : pts1)
        Pixel(p, pt[0], pt[1], face);
    for (auto& pt : pts2)
        Pixel(p, pt[0], pt[1], 0xA57D7D);
    for (auto& pt : pts3)
        Pixel(p, pt[0], pt[1], 0xAD9696);
    const QString text = b ? Cut(b->text) : QString();
    if (!text.isEmpty()) {
        Box tr = inner;
        // Both edges move, so the centred caption drops by a full pixel while pressed; moving one
        // edge would shift it by half of that.
        if (s & kPressed) {
            tr.t += 1;
            tr.b += 1;
        }
        const COLORREF checkedText = m_variant == SkinVariant::Uninstaller ? 0x0000FF : 0x0000BC;
        p->setPen(Q((s & kDisabled) ? 0x808080 : (s & kChecked) ? checkedText : ButtonText(o)));
        p->drawText(tr.q(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text);
    }
    p->restore();
}

void CWindowSkin::PaintCheckBox(const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
    const QRect rc = o->rect;
    const int W = rc.width(), H = rc.height();
    if (W <= 0 || H <= 0)
        return;
    const bool disabled = !(o->state & State_Enabled);
    const bool pressed = o->state & State_Sunken;
    const bool checked = o->state & State_On;
    const bool indeterminate = o->state & State_NoChange;
    const bool hot = Flags(w) & kSkinHot;
    const bool uninstaller = m_variant == SkinVariant::Uninstaller;
    const COLORREF face = ButtonFaceWindowSkin(o);
    p->save();
    p->translate(rc.topLeft());
    Fill(p, {0, 0, W, H}, face);
    // Centres the 13 pixel box vertically: with H = 17 it starts at row 2 and ends before row 15.
    // The inner square is then rows 5 to 11, and both the check mark and the caption are placed
    // from it.
    const int top = (H - 13) / 2;
    const Box box{0, top, 13, top + 13};
    Frame(p, box, disabled ? Lower(face, 0x20) : kFrameGrey);
    if (disabled && !uninstaller)
        Fill(p, box.inset(1), face);
    else
        Gradient(p, box.inset(1), pressed ? kBoxPressed : hot ? kBoxHot : kBoxNormal);
    const Box square = box.inset(3);
    // The inner square is filled for the indeterminate state and for hot without pressed;
    // otherwise the gradient shows through. Indeterminate wins when both apply.
    if (indeterminate || (hot && !pressed)) {
        COLORREF c;
        if (indeterminate)
            c = disabled ? 0xBDCBCE : pressed ? 0x188A18 : hot ? 0x21A221 : 0x73C373;
        else
            c = checked ? 0xF7F7F7 : 0xE7E7E7;
        Fill(p, square, c);
    }
    if (checked) {
        const COLORREF mark = disabled ? (uninstaller ? 0xBDCBCE : 0x606060) : 0x21A221;
        // Each entry is a column x with its first and end row relative to the inner square. Every
        // column is 3 pixels tall: the mark falls from column 3 to its lowest point at column 5,
        // rows 4 to 6, then climbs to rows 0 to 2 at column 9.
        const int strokes[7][3] = {{3, 2, 5}, {4, 3, 6}, {5, 4, 7}, {6, 3, 6}, {7, 2, 5}, {8, 1, 4}, {9, 0, 3}};
        for (auto& st : strokes)
            Fill(p, {st[0], square.t + st[1], st[0] + 1, square.t + st[2]}, mark);
    }
    const QString text = b ? Cut(b->text) : QString();
    if (!text.isEmpty()) {
        const COLORREF colour = disabled ? (uninstaller ? GrayText(o) : 0x606060) : ButtonText(o);
        p->setPen(Q(colour));
        const int textTop = square.t - 2;
        const int textHeight = p->fontMetrics().height();
        // The caption starts at 18, which is the 13 pixel box and a gap of 5. A control narrower
        // than that gets a width of 0 and not a negative one.
        const QRect tr(18, textTop, std::max(0, W - 18), textHeight + 1);
        p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text);
    }
    p->restore();
}

void CWindowSkin::PaintRadioButton(const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
    const QRect rc = o->rect;
    const int W = rc.width(), H = rc.height();
    if (W <= 0 || H <= 0)
        return;
    const bool disabled = !(o->state & State_Enabled);
    const bool pressed = o->state & State_Sunken;
    const bool checked = o->state & State_On;
    const bool hot = Flags(w) & kSkinHot;
    const bool uninstaller = m_variant == SkinVariant::Uninstaller;
    const bool leftText = o->direction == Qt::RightToLeft;
    const COLORREF face = ButtonFaceWindowSkin(o);
    p->save();
    p->translate(rc.topLeft());
    Fill(p, {0, 0, W, H}, face);
    const int top = (H - 15) / 2;
    // In a right-to-left layout the 15 pixel box sits at the right edge and the caption takes the
    // space to its left.
    const Box box = leftText ? Box{W - 15, top, W, top + 15} : Box{0, top, 15, top + 15};
    Box text = leftText ? Box{0, 0, W - 15, H} : Box{15, 0, W, H};
    const int l = box.l, t = box.t;
    // The variant sets the size of the fills: the terminal uses a 13 pixel square and a 9 pixel
    // dot area inside it, the uninstaller 15 and 11.
    const Box circle = uninstaller ? box : box.inset(1);
    if (disabled)
        Fill(p, circle, face);
    else if (pressed)
        Gradient(p, circle, kBoxPressed);
    else if (hot)
        Gradient(p, circle, kBoxHot);
    const Box inner = circle.inset(2);
    if (hot && !pressed)
        Fill(p, box, checked ? 0xF7F7F7 : 0xE7E7E7);
    if (checked) {
        if (!disabled || uninstaller)
            Gradient(p, inner, kRadioDot);
        // The dot is first filled as a square gradient; these two rings in face colour, 9 and 7
        // pixels across, then cut its edge round. They have to come after the fill.
        Ellipse(p, {l + 3, t + 3, l + 12, t + 12}, face, 1);
        Ellipse(p, {l + 4, t + 4, l + 11, t + 11}, face, 1);
    }
    // A wide ring in face colour trims the corners of a square fill such as the pressed gradient.
    // It can reach the edge of the grey outline, so the outline is drawn after it.
    if (!hot)
        Ellipse(p, {l, t, l + 14, t + 14}, face, 3);
    Ellipse(p, {l + 2, t + 2, l + 13, t + 13}, disabled ? Lower(face, 0x20) : kFrameGrey, 1);
    const QString caption = b ? Cut(b->text) : QString();
    if (!caption.isEmpty()) {
        text.l += 3;
        text.t -= 1;
        p->setPen(Q(disabled ? GrayText(o) : ButtonText(o)));
        p->drawText(text.q(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    }
    p->restore();
}

// Paints in the option's own coordinates without moving the painter. The two rings take up the 2
// pixels that pixelMetric reports as the frame width of bordered widgets, so the contents stay
// clear of them; change both together.
void CWindowSkin::PaintBorder(const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    if (!HasBorder(w))
        return;
    const QRect rc = o->rect;
    const Box all{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
    Frame(p, all, kFrameGrey);
    const bool grey = ReadOnly(w) || !(o->state & State_Enabled) || !w->isEnabled();
    Frame(p, all.inset(1), grey ? ButtonFaceWindowSkin(o) : WindowColour(o));
}

// Runs after the base style has drawn the combo box and covers just its border and drop button, so
// the field between them remains the base style's work.
void CWindowSkin::PaintComboBox(const QStyleOptionComplex* o, QPainter* p, const QWidget*) const
{
    const QRect rc = o->rect;
    if (rc.width() <= 2 || rc.height() <= 2)
        return;
    const bool disabled = !(o->state & State_Enabled);
    // QComboBox sets State_On while its list is open, so the button keeps the pressed look for
    // that time.
    const bool pressed = (o->state & (State_Sunken | State_On)) != 0;
    const COLORREF ring = disabled ? ButtonFaceWindowSkin(o) : WindowColour(o);
    p->save();
    p->translate(rc.topLeft());
    const Box all{0, 0, rc.width(), rc.height()};
    Frame(p, all, kFrameGrey);
    Frame(p, all.inset(1), ring);
    const Box in = all.inset(2);
    // The button is at most 17 wide and shrinks in a narrow control. At a width of 100 it spans 81
    // to 98; its left edge then moves to 82, so column 81 keeps the ring colour as a divider
    // between field and button.
    Box drop{std::max(in.l, in.r - kDropButtonWidth), in.t, in.r, in.b};
    Frame(p, drop, ring);
    drop.l += 1;
    const int k = pressed ? 1 : 0;
    Gradient(p, drop, kDropOuter[k]);
    if (!drop.empty()) {
        Pixel(p, drop.l, drop.t, kDropCorners[k][0]);
        Pixel(p, drop.r - 1, drop.t, kDropCorners[k][1]);
        Pixel(p, drop.l, drop.b - 1, kDropCorners[k][2]);
        Pixel(p, drop.r - 1, drop.b - 1, kDropCorners[k][3]);
    }
    const Box arrowBox = drop.inset(1);
    Gradient(p, arrowBox, kDropInner[k]);
    const int x = (arrowBox.l + arrowBox.r) / 2, y = (arrowBox.t + arrowBox.b) / 2;
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QPen(Q(disabled ? 0xC6CBCE : 0x84614A), 1));
    // Three chevrons stacked one pixel apart, with tips at y + 2, y + 1 and y, make one thick
    // arrow. For a 100 by 22 control the centre is (90, 11), and the first runs from (86, 9)
    // through (90, 13) to (95, 8).
    const QPoint lines[3][3] = {{{x - 4, y - 2}, {x, y + 2}, {x + 5, y - 3}},
                                {{x - 3, y - 2}, {x, y + 1}, {x + 4, y - 3}},
                                {{x - 3, y - 3}, {x, y}, {x + 4, y - 4}}};
    for (auto& line : lines)
        p->drawPolyline(line, 3);
    p->restore();
}

void CWindowSkin::PaintGroupBox(const QStyleOptionComplex* o, QPainter* p, const QWidget*) const
{
    const auto* g = qstyleoption_cast<const QStyleOptionGroupBox*>(o);
    const QRect rc = o->rect;
    if (rc.width() <= 0 || rc.height() <= 6)
        return;
    const bool disabled = !(o->state & State_Enabled);
    p->save();
    p->translate(rc.topLeft());
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QPen(Q(kFrameGrey), 1));
    p->setBrush(Qt::NoBrush);
    // The frame starts at row 6 so the caption can sit across its top edge, which is why a height
    // of 6 or less draws nothing. With a height of 100 the rectangle is 93 tall and its stroke
    // ends on row 99, the last one.
    p->drawRoundedRect(QRect(0, 6, rc.width() - 1, rc.height() - 7), 3, 3);
    const QString text = g ? Cut(g->text) : QString();
    if (!text.isEmpty()) {
        const QString caption = u' ' + text + u' ';
        const QFontMetrics fm = p->fontMetrics();
        const QRect tr(6, 0, fm.horizontalAdvance(caption), fm.height());
        // Erases the frame line behind the caption; the spaces added on both sides leave a gap
        // between line and text.
        p->fillRect(tr, Q(ButtonFaceWindowSkin(o)));
        p->setPen(Q(disabled ? GrayText(o) : ButtonText(o)));
        p->drawText(tr, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    }
    p->restore();
}

int CWindowSkin::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // The border is two rings: the grey frame and the state ring inside it.
    if (metric == PM_DefaultFrameWidth && widget) {
        const SkinNode* node = Node(widget);
        if (node && node->kind == SkinKind::Bordered)
            return 2;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// An element goes to a painter only when the node's kind fits it, so one requested on behalf of
// another kind of widget falls through to the base. Buttons and boxes are replaced outright, while
// a shaped frame is drawn by the base first and then covered by the two rings.
void CWindowSkin::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    const SkinNode* node = widget ? Node(widget) : nullptr;
    if (node && option && painter) {
        switch (element) {
        case CE_PushButton:
            if (node->kind == SkinKind::PushButton) {
                PaintPushButton(option, painter, widget);
                return;
            }
            break;
        case CE_CheckBox:
            if (node->kind == SkinKind::CheckBox) {
                PaintCheckBox(option, painter, widget);
                return;
            }
            break;
        case CE_RadioButton:
            if (node->kind == SkinKind::RadioButton) {
                PaintRadioButton(option, painter, widget);
                return;
            }
            break;
        case CE_ShapedFrame:
            if (node->kind == SkinKind::Bordered) {
                QProxyStyle::drawControl(element, option, painter, widget);
                PaintBorder(option, painter, widget);
                return;
            }
            break;
        default: break;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void CWindowSkin::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const SkinNode* node = widget ? Node(widget) : nullptr;
    if (node && option && painter && node->kind == SkinKind::Bordered &&
        (element == PE_FrameLineEdit || element == PE_Frame || element == PE_PanelLineEdit)) {
        // The base style is skipped for this element, so the field background must be filled here,
        // before the rings go on top. A frameless edit still gets the fill, as PaintBorder returns
        // without drawing.
        if (element == PE_PanelLineEdit)
            painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
        PaintBorder(option, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CWindowSkin::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const SkinNode* node = widget ? Node(widget) : nullptr;
    if (node && option && painter) {
        if (control == CC_ComboBox && node->kind == SkinKind::ComboBox) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            PaintComboBox(option, painter, widget);
            return;
        }
        if (control == CC_GroupBox && node->kind == SkinKind::GroupBox) {
            const auto* g = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
            // A checkable group box stays with the base style, because PaintGroupBox draws no
            // check box.
            if (!g || !(g->subControls & SC_GroupBoxCheckBox)) {
                PaintGroupBox(option, painter, widget);
                return;
            }
        }
        if (control == CC_SpinBox && node->kind == SkinKind::Bordered) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            PaintBorder(option, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

CWindowSkin* ApplicationSkin() { return g_appSkin.data(); }

intptr_t SkinControls(QWidget* window, int mode, SkinVariant variant)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return 0;
    if (window) {
        if (mode != 0) {
            if (SkinClassify(window) == SkinKind::None)
                return 0;
            if (g_appSkin && g_appSkin->Node(window))
                return 0;
            auto& skin = SingleSkin(variant);
            // Gives the skin a base instance of its own: QProxyStyle takes ownership of its base,
            // so the application's live style object must not be passed in.
            if (!skin)
                skin = std::make_unique<CWindowSkin>(variant, QStyleFactory::create(QApplication::style()->name()));
            if (skin->Node(window))
                return 0;
            window->setStyle(skin.get());
            // Forces the polish that a widget not yet shown would get later. Attach runs inside
            // polish, so the node test below depends on it.
            window->ensurePolished();
            return skin->Node(window) ? 1 : 0;
        }
        // Both variants are tried, so the caller need not pass the one the widget was skinned
        // with. Clearing the style returns the widget to the application's style, and the shared
        // skin stays for later use.
        for (auto v : {SkinVariant::Terminal, SkinVariant::Uninstaller}) {
            auto& skin = SingleSkin(v);
            if (skin && window->style() == skin.get()) {
                window->setStyle(nullptr);
                return 1;
            }
        }
        return 0;
    }
    // Without a window the mode has to be exactly 1, while any non-zero mode skins a single
    // widget: mode 2 works with a window and returns 0 without one.
    if (mode == 1) {
        if (g_appSkin)
            return 0;
        g_previousStyle = QApplication::style()->name();
        auto* skin = new CWindowSkin(variant, QStyleFactory::create(g_previousStyle));
        QApplication::setStyle(skin);
        g_appSkin = skin;
        return reinterpret_cast<intptr_t>(skin);
    }
    if (mode == 0) {
        if (!g_appSkin)
            return 0;
        // If the remembered name no longer yields a style, the first one the factory lists is used
        // instead.
        QStyle* plain = QStyleFactory::create(g_previousStyle);
        if (!plain)
            plain = QStyleFactory::create(QStyleFactory::keys().value(0));
        // Setting the new style makes the application delete the skin it owned, so pointers
        // obtained from ApplicationSkin or from the switch-on call must not be used afterwards.
        QApplication::setStyle(plain);
        g_appSkin = nullptr;
        return 1;
    }
    return 0;
}

} // namespace winskin
