/*
 * Draws a formula's parameter text on a grid of byte-wide cells and lays an edit with arrows over
 * each value's place. ShowIndexParams takes the record from the engine, Relayout wraps the text
 * and sets the scroll range, and PlaceControls moves the controls to the marks, using the scroll
 * offset that painting uses. Arrow clicks are written at once by DeltaPos, while typed text waits
 * for ApplyParams; both go through WriteValue and then Notify. m_record points at the engine's
 * record, which the form changes but never frees.
 */
#include "terminal/formula/DescFormDlg.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Dialog.h"
#include "platform/wnd/Messages.h"
#include "shared/TextConvert.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Scroll-bar codes of WM_VSCROLL.
constexpr int kDescLineUp = 0, kDescLineDown = 1, kDescPageUp = 2, kDescPageDown = 3, kDescThumb = 5, kDescTop = 6;
constexpr int kDescFontHeight = 13;

QFont DescFont()
{
    QFont f(plat::MapFontFace("細明體"));
    f.setPixelSize(kDescFontHeight);
    return f;
}

// An out-of-range period becomes 5, also the initial m_period, so the result can index a
// parameter's value array.
int DescClampPeriod(int period) { return period >= 0 && period < CALC_PERIOD_COUNT ? period : 5; }

} // namespace

CDescUpDown::CDescUpDown(QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    // The ignored size hints let the two arrows split whatever height PlaceControls gives the
    // pair. Without focus of their own they leave the caret in the edit, and auto-repeat sends
    // further clicks while an arrow is held.
    for (QToolButton* b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        box->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Click(true); });
    connect(m_down, &QToolButton::clicked, this, [this] { Click(false); });
    setFocusPolicy(Qt::NoFocus);
}

void CDescUpDown::Click(bool up)
{
    // The arrows' own range runs upwards: up reports -1.
    if (onDelta)
        onDelta(up ? -1 : 1);
}

CDescFormDlg::CDescFormDlg(QWidget* parent, CalcInterface* engine)
    : QWidget(parent), m_engine(engine ? engine : GetCalcEngine())
{
    plat::Dialog::SetItemId(this, kControlId);
    // A click never activates the form: it takes no focus of its own.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFont(DescFont());
    const QFontMetrics fm(font());
    // The cell of one byte: "X" as the form measures it, widened so that a
    // double-byte character fits its two cells.
    m_charWidth = std::max({1, fm.horizontalAdvance(QLatin1Char('X')), (fm.horizontalAdvance(QChar(0x6307)) + 1) / 2});
    m_charHeight = std::max(1, fm.height());
    for (int k = 0; k < 6; ++k) {
        m_edits[k] = new QLineEdit(this);
        plat::Dialog::SetItemId(m_edits[k], IDC_FIRST_EDIT + k);
        m_edits[k]->setFont(font());
        m_edits[k]->setAlignment(Qt::AlignRight);
        m_edits[k]->setFixedSize(6 * m_charWidth + 4, m_charHeight + 2);
        m_edits[k]->hide();
        // Lets eventFilter see Escape and the function keys before the edit handles them.
        m_edits[k]->installEventFilter(this);
        m_spins[k] = new CDescUpDown(this);
        plat::Dialog::SetItemId(m_spins[k], IDC_FIRST_SPIN + k);
        m_spins[k]->onDelta = [this, k](int delta) { DeltaPos(k, delta); };
        m_spins[k]->hide();
    }
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setFocusPolicy(Qt::NoFocus);
    // The controls are child widgets that a repaint does not move, so each change of the bar must
    // place them again as well as redraw the text.
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int) {
        PlaceControls();
        update();
    });
}

CDescFormDlg::~CDescFormDlg() = default;

bool CDescFormDlg::Create(QWidget* parent, const RECT& rect)
{
    if (parent)
        setParent(parent);
    setGeometry(rect.left, rect.top, std::max<LONG>(0, rect.right - rect.left), std::max<LONG>(0, rect.bottom - rect.top));
    show();
    return true;
}

// Only stores the values and does not move the form. The rectangle supplies a width to Relayout
// while the widget has none; a null notify means no window is told of changes.
void CDescFormDlg::SetPlacement(int left, int top, int right, int bottom, HWND notify)
{
    m_placed = RECT{left, top, right, bottom};
    m_notify = notify;
}

void CDescFormDlg::HideParamControls()
{
    for (int k = 0; k < 6; ++k) {
        m_edits[k]->hide();
        m_spins[k]->hide();
    }
}

int CDescFormDlg::ParamCount() const
{
    return m_record ? std::min<int>(m_record->paramCount, CALC_MAX_PARAMS) : 0;
}

int CDescFormDlg::ScrollPos() const { return m_bar->value(); }

// A nonzero clear, or a missing engine, leaves the form without a record and therefore blank. The
// period is set first because it selects which value of each parameter is loaded.
void CDescFormDlg::ShowIndexParams(int type, int number, int period, int clear)
{
    std::fill(std::begin(m_current), std::end(m_current), 0.0f);
    std::fill(std::begin(m_saved), std::end(m_saved), 0.0f);
    m_period = DescClampPeriod(period);
    Scroll(kDescTop, 0);
    // Measured once, before Relayout divides by the cell width. With cells 7 wide the edit is 6 *
    // 7 + 4 = 46 and the arrows take 14, so a control is 60 wide.
    if (m_controlWidth < 0)
        m_controlWidth = m_edits[0]->width() + m_charWidth * 2;
    m_record = clear || !m_engine ? nullptr : m_engine->GetIndexInfo(type, number);
    HideParamControls();
    Relayout();
    const char* text = m_record && m_engine ? m_engine->ParamText(m_record) : nullptr;
    if (m_record && text && ParamCount() > 0) {
        for (int k = 0; k < ParamCount(); ++k) {
            // m_saved remains as loaded while m_current follows the edits; kRestoreMessage copies
            // it back.
            m_current[k] = m_saved[k] = m_record->params[k].value[m_period];
            char v[32];
            // The format pads to five characters without decimals, so 12 gets three leading
            // spaces; reading the edits back therefore trims the text.
            std::snprintf(v, sizeof v, "%5.f", static_cast<double>(m_current[k]));
            m_edits[k]->setText(QString::fromLatin1(v));
        }
        PlaceControls();
    }
    update();
}

// Rebuilds rows and marks for the present width, then the scroll range. It does not move the
// controls, so callers follow it with PlaceControls where there are marks to fill.
void CDescFormDlg::Relayout()
{
    m_layout = DescFormLayout{};
    m_rowBytes = 0;
    const char* text = m_record && m_engine ? m_engine->ParamText(m_record) : nullptr;
    const int formWidth = width() > 0 ? width() : static_cast<int>(m_placed.right - m_placed.left);
    const int viewWidth = std::max(0, formWidth) - m_bar->sizeHint().width();
    // Cells reserved for one control, including a spare one: width 60 with cells of 7 gives 60 / 7
    // + 1 = 9.
    const int k = m_controlWidth / m_charWidth + 1;
    // A form narrower than its bar still gets rows that hold an edit.
    m_rowBytes = std::max(k + 1, viewWidth / m_charWidth);
    if (m_record && text && ParamCount() > 0)
        m_layout = LayoutParamText(ConvertText(text), m_rowBytes, k);
    const int rows = static_cast<int>(m_layout.rows.size());
    // One row more than the text has is counted. Five rows at character height 13 give 21 * 6 =
    // 126; if 100 pixels are visible, the bar runs from 0 to 26.
    m_drawnHeight = (m_charHeight + 8) * (rows + 1);
    const int visible = std::max(1, height());
    // A smaller range can move the bar and so call PlaceControls at once; m_layout must already be
    // the new one by then.
    m_bar->setRange(0, std::max(0, m_drawnHeight - visible));
    m_bar->setSingleStep(std::max(1, m_drawnHeight / 100));
    m_bar->setPageStep(std::max(1, m_drawnHeight / 10));
    m_bar->setVisible(m_drawnHeight > visible);
}

void CDescFormDlg::PlaceControls()
{
    const int offset = m_bar->value();
    // The text may hold a different number of marks than the record has parameters; only indexes
    // valid in both get controls.
    const int count = std::min<int>(ParamCount(), static_cast<int>(m_layout.marks.size()));
    for (int k = 0; k < 6; ++k) {
        if (k >= count || !m_record) {
            m_edits[k]->hide();
            m_spins[k]->hide();
            continue;
        }
        const auto [row, column] = m_layout.marks[static_cast<size_t>(k)];
        const int x = std::max(0, m_charWidth * column - 2);
        // For row 2, column 10, cells of 7 by 13 and offset 5, x is 68 and y is 21 * 2 + 2 - 5 =
        // 39, the same y at which paintEvent draws that row.
        const int y = (m_charHeight + 8) * row + 2 - offset;
        const int spinWidth = m_charWidth * 2;
        m_edits[k]->setGeometry(x, y, m_controlWidth - spinWidth, m_charHeight + 2);
        m_spins[k]->setGeometry(x + m_controlWidth - spinWidth, y, spinWidth, m_charHeight + 2);
        m_edits[k]->show();
        m_spins[k]->show();
    }
}

// Keeps the record, m_current and the edit's text in step. The caller must have checked that
// m_record is set and k is below ParamCount.
void CDescFormDlg::WriteValue(int k, float v, const char* format)
{
    m_record->params[k].value[m_period] = v;
    m_current[k] = v;
    char text[32];
    // The format is only compared, never passed on: "%d" cuts off decimals, and other strings give
    // the padded form.
    if (std::strcmp(format, "%d") == 0)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    else
        std::snprintf(text, sizeof text, "%5.f", static_cast<double>(v));
    m_edits[k]->setText(QString::fromLatin1(text));
}

void CDescFormDlg::DeltaPos(int k, int delta)
{
    if (!m_record || k < 0 || k >= ParamCount())
        return;
    const tag_PARAMINFO& p = m_record->params[k];
    // The record may hold its two limits in either order.
    const float lo = std::min<float>(p.minimum, p.maximum), hi = std::max<float>(p.minimum, p.maximum);
    // Counting starts from the text in the edit, which may not have been applied yet; text without
    // a leading number counts as 0.
    const long typed = std::strtol(m_edits[k]->text().trimmed().toLatin1().constData(), nullptr, 10);
    // Up reports -1, so subtracting raises the value: 9 becomes 10. In a range of 1 to 10, up from
    // 10 gives 11 and wraps to 1, and down from 1 gives 0 and wraps to 10.
    double v = static_cast<double>(std::clamp<long>(typed, -100000000L, 100000000L)) - delta;
    // The range is circular.
    if (v > hi)
        v = lo;
    else if (v < lo)
        v = hi;
    WriteValue(k, static_cast<float>(v), "%d");
    Notify();
}

// Takes over the typed values, limited to the range instead of wrapped: 50 in a range of 1 to 10
// becomes 10. The owner is notified once, after the last value. A non-null out must have room for
// six floats and is filled even without a record.
void CDescFormDlg::ApplyParams(float* out)
{
    if (m_record && m_engine && m_engine->ParamText(m_record)) {
        for (int k = 0; k < ParamCount(); ++k) {
            const tag_PARAMINFO& p = m_record->params[k];
            const float lo = std::min<float>(p.minimum, p.maximum), hi = std::max<float>(p.minimum, p.maximum);
            double v = std::strtod(m_edits[k]->text().trimmed().toLatin1().constData(), nullptr);
            // NaN fails both comparisons of the clamp and would pass through it, so non-finite
            // input becomes 0 first.
            if (!std::isfinite(v))
                v = 0;
            WriteValue(k, static_cast<float>(std::clamp<double>(v, lo, hi)), "%5.f");
        }
        Notify();
    }
    if (out)
        std::copy(std::begin(m_current), std::end(m_current), out);
}

void CDescFormDlg::Notify()
{
    // SendMessage returns only after the window has handled the message, so the callback runs
    // second; both find the record already updated.
    if (m_notify)
        SendMessage(m_notify, kChangedMessage, 0, 0);
    if (m_onChange)
        m_onChange();
}

void CDescFormDlg::Scroll(int code, int thumb)
{
    const int total = std::max(1, m_drawnHeight);
    const int line = std::max(1, total / 100), page = std::max(1, total / 10);
    int pos = m_bar->value();
    switch (code) {
    case kDescLineUp: pos -= line; break;
    case kDescLineDown: pos += line; break;
    case kDescPageUp: pos -= page; break;
    case kDescPageDown: pos += page; break;
    case kDescThumb: pos = thumb; break;
    case kDescTop: pos = 0; break;
    default: break;
    }
    m_bar->setValue(std::clamp(pos, 0, m_bar->maximum()));
    // setValue signals only a real change of position, so placing and repainting are also done
    // here for a scroll that ends where it began.
    PlaceControls();
    update();
}

LRESULT CDescFormDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRestoreMessage) {
        // The values of the last show come back; the record is not touched.
        std::copy(std::begin(m_saved), std::end(m_saved), m_current);
        return 0;
    }
    if (message == WM_VSCROLL) {
        // The low word carries the scroll code and the high word the thumb position, which only
        // kDescThumb uses.
        Scroll(static_cast<int>(wParam & 0xFFFF), static_cast<int>(wParam >> 16 & 0xFFFF));
        return 0;
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

void CDescFormDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Qt::black);
    // A form without a record is just filled blank; a record without parameters gets a single
    // sentence in place of rows.
    if (!m_record) {
        painter.fillRect(rect(), palette().color(QPalette::Base));
        return;
    }
    const int top = -m_bar->value();
    if (ParamCount() == 0) {
        painter.drawText(QPoint(1, top + 1 + QFontMetrics(font()).ascent()),
            plat::DecodeText(950, ConvertText("本指标无参数需要设置")));
        return;
    }
    const int ascent = QFontMetrics(font()).ascent();
    for (size_t r = 0; r < m_layout.rows.size(); ++r) {
        const int y = top + 2 + static_cast<int>(r) * (m_charHeight + 8);
        // Each character in its own cells: the edits stand on the same grid
        // whatever the font's own widths.
        const std::string& row = m_layout.rows[r];
        for (size_t c = 0; c < row.size();) {
            // A lead byte at the very end of a row has no partner and is drawn as a single byte.
            const size_t len = plat::IsLeadByte(950, static_cast<unsigned char>(row[c])) && c + 1 < row.size() ? 2 : 1;
            if (row[c] != ' ') {
                const QString ch = plat::DecodeText(950, row.data() + c, static_cast<int>(len));
                // Columns count bytes, as the marks do: with cells of 7, a character at byte 10
                // starts at x = 71 and a double-byte one spans 14 pixels.
                const QRect cell(1 + static_cast<int>(c) * m_charWidth, y, static_cast<int>(len) * m_charWidth, m_charHeight);
                painter.drawText(cell, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, ch);
            }
            c += len;
        }
        (void)ascent;
    }
}

// True means the key is used up. F1 to F12 are swallowed without any action, so neither the edits
// nor the form's parents get them from here.
bool CDescFormDlg::TakeKey(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Escape closes the owning dialog.
        if (auto* dlg = dynamic_cast<plat::Dialog*>(window()))
            dlg->OnCancel();
        else if (QWidget* owner = parentWidget())
            owner->close();
        return true;
    }
    return e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12;
}

void CDescFormDlg::keyPressEvent(QKeyEvent* e)
{
    if (TakeKey(e)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool CDescFormDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && TakeKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CDescFormDlg::resizeEvent(QResizeEvent*)
{
    const int w = m_bar->sizeHint().width();
    m_bar->setGeometry(width() - w, 0, w, height());
    // A rectangle set by SetPlacement is kept; only an empty one is replaced by the form's actual
    // geometry.
    if (m_placed.right <= m_placed.left)
        m_placed = RECT{x(), y(), x() + width(), y() + height()};
    // A new width can wrap the text differently and shift the marks, so the layout comes before
    // the placing.
    Relayout();
    PlaceControls();
}
