/*
 * Computes 81 price levels at equal steps from a start price and draws their numbers as a
 * clickable 9 x 9 square. Three sets of derived state hang together: numbers follows layout
 * (Renumber), values follows start, unit and mode (Recompute), and currentValue follows the
 * selected cell (TakeSelected). A change therefore runs ReadEdits, Recompute, TakeSelected and
 * ShowFields in that order. Paint also records the cell rectangles that OnLButtonDown searches, so
 * clicks match the square as last drawn.
 */
#include "terminal/analysis/GannSquareDlg.h"

#include "terminal/market/UserSettingsRecord.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/SysColor.h"
#include "shared/ui/AppMessageBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// As a float this limit lies slightly below the decimal 0.0001, so a typed 0.0001, parsed as a
// double, is still accepted.
constexpr float kGannMinUnit = 0.0001f;
constexpr float kGannMaxUnit = 10000000.0f;

// The spiral numbers, made once: 1 in the centre, then ring by ring.
struct GannSpiral {
    int n[9][9] = {};
    GannSpiral()
    {
        n[4][4] = 1;
        int count = 2;
        // Ring k adds 8k + 8 numbers and ends on the lower right diagonal at the square of 2k + 3.
        // Ring 0 puts 2 right of the centre, 3 to 5 along the top, 6 on the left and 7 to 9 along
        // the bottom; ring 3 ends with 81 in cell (8, 8).
        for (int k = 0; k < 4; ++k) {
            // Goes up the right side and stops below the corner, which the next loop numbers as it
            // runs left along the top.
            for (int i = 0; i < 2 * k + 1; ++i)
                n[4 + k - i][5 + k] = count++;
            for (int i = 0; i < 2 * k + 2; ++i)
                n[3 - k][5 + k - i] = count++;
            for (int i = 0; i < 2 * k + 2; ++i)
                n[3 - k + i][3 - k] = count++;
            for (int i = 0; i < 2 * k + 3; ++i)
                n[5 + k][3 - k + i] = count++;
        }
    }
};

} // namespace

int GannNumberAt(int layout, int row, int column)
{
    // 0 is no valid number, and TakeSelected leaves the current value alone when it gets one
    // outside 1 to 81.
    if (row < 0 || row > 8 || column < 0 || column > 8)
        return 0;
    // Columns fill from the bottom up and from left to right: cell (8, 0) is 1, (0, 0) is 9, (8,
    // 1) is 10 and (0, 8) is 81.
    if (layout == 0)
        return 9 * (column + 1) - row;
    static const GannSpiral spiral;
    return spiral.n[row][column];
}

float GannValue(float start, float unit, int mode, int n)
{
    // Number 1 is the start price itself. With start 10 and unit 0.1, number 5 is 10.4 in mode 0
    // and 9.6 in mode 1.
    return mode == 1 ? start - static_cast<float>(n - 1) * unit : start + static_cast<float>(n - 1) * unit;
}

CGannSquareDlg::CGannSquareDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"江恩正方(右鍵切換類型,改變參數后請按回車鍵)"_qs);
    const UserSettingsRecord& us = UserSettings();
    unit = us.JiangEnStep;
    // A stored mode other than 1 falls back to 0, so mode can serve as the index into the two
    // combo box entries.
    mode = static_cast<int16_t>(us.JiangEnMode == 1 ? 1 : 0);
    auto* band = new QHBoxLayout;
    band->setContentsMargins(2, 1, 2, 1);
    band->setSpacing(4);
    m_start = new QLineEdit(this);
    SetItemId(m_start, IDC_START);
    m_unit = new QLineEdit(this);
    SetItemId(m_unit, IDC_UNIT);
    m_value = new QLineEdit(this);
    SetItemId(m_value, IDC_VALUE);
    m_value->setReadOnly(true);
    m_mode = new QComboBox(this);
    SetItemId(m_mode, IDC_MODE);
    for (QWidget* w : {static_cast<QWidget*>(m_start), static_cast<QWidget*>(m_unit),
                       static_cast<QWidget*>(m_value), static_cast<QWidget*>(m_mode)}) {
        w->setFixedHeight(kBand - 2);
        band->addWidget(w);
    }
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addLayout(band);
    box->addStretch(1);
    resize(420, 22 + 9 * 36);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // ShowFields can set the box without calling OnModeChanged again.
    connect(m_mode, &QComboBox::activated, this, [this](int i) { OnModeChanged(i); });
}

void CGannSquareDlg::Renumber()
{
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c)
            std::snprintf(numbers[r][c], sizeof numbers[r][c], "%d", GannNumberAt(layout, r, c));
}

void CGannSquareDlg::Recompute()
{
    for (int n = 1; n <= 81; ++n)
        values[n - 1] = GannValue(startPoint, unit, mode, n);
}

void CGannSquareDlg::TakeSelected()
{
    const int n = GannNumberAt(layout, selRow, selColumn);
    if (n >= 1 && n <= 81)
        currentValue = values[n - 1];
}

bool CGannSquareDlg::ReadEdits()
{
    const std::string start = m_start->text().trimmed().toStdString();
    const std::string unitText = m_unit->text().trimmed().toStdString();
    char* end = nullptr;
    const double s = std::strtod(start.c_str(), &end);
    // The end test refuses trailing text such as "12abc", and isfinite refuses "inf" and "nan". A
    // bad start raises no message: the previous start stays, whereas a good one is kept even if
    // the unit is then refused.
    if (!start.empty() && end && *end == 0 && std::isfinite(s))
        startPoint = static_cast<float>(s);
    end = nullptr;
    const double u = std::strtod(unitText.c_str(), &end);
    if (unitText.empty() || !end || *end != 0 || !std::isfinite(u) || u < kGannMinUnit || u > kGannMaxUnit) {
        AppMessageBox(GetSafeHwnd(), "请输入一个介于 0.0001 和 10000000 之间的数。", MB_OK | MB_ICONEXCLAMATION);
        // Puts the values in force back into the edits, so the refused text does not trigger the
        // message again on the next read.
        ShowFields();
        return false;
    }
    unit = static_cast<float>(u);
    return true;
}

void CGannSquareDlg::ShowFields()
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", startPoint);
    m_start->setText(QString::fromLatin1(text));
    std::snprintf(text, sizeof text, "%.4g", unit);
    m_unit->setText(QString::fromLatin1(text));
    std::snprintf(text, sizeof text, "%.3f", currentValue);
    m_value->setText(QString::fromLatin1(text));
    m_mode->setCurrentIndex(mode);
}

BOOL CGannSquareDlg::OnInitDialog()
{
    m_mode->clear();
    // The order of the entries is fixed by GannValue: index 0 adds the steps, index 1 subtracts
    // them.
    m_mode->addItem(u"阻力位"_qs);
    m_mode->addItem(u"支撑位"_qs);
    layout = 0;
    Renumber();
    Recompute();
    selRow = selColumn = 4;
    currentValue = values[0];
    ShowFields();
    setFocus();
    return TRUE;
}

void CGannSquareDlg::OnOK()
{
    // The result can be ignored because a refused unit leaves the old one in place. No repaint is
    // needed, as the cells show numbers and not prices.
    ReadEdits();
    Recompute();
    TakeSelected();
    ShowFields();
}

void CGannSquareDlg::OnCancel()
{
    UserSettingsRecord& us = UserSettings();
    us.JiangEnStep = unit;
    us.JiangEnMode = mode;
    plat::Dialog::OnCancel();
}

void CGannSquareDlg::OnLButtonDown(QPoint at)
{
    ReadEdits();
    Recompute();
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            const RECT& rc = cells[r][c];
            // The right and bottom edges are excluded, so a point on a shared border belongs to
            // one cell. A click outside the square keeps the selection.
            if (at.x() >= rc.left && at.x() < rc.right && at.y() >= rc.top && at.y() < rc.bottom) {
                selRow = r;
                selColumn = c;
            }
        }
    TakeSelected();
    ShowFields();
    update();
}

void CGannSquareDlg::OnRButtonDown()
{
    layout = static_cast<int16_t>(layout == 0 ? 1 : 0);
    Renumber();
    update();
}

void CGannSquareDlg::OnModeChanged(int index)
{
    (void)index;
    mode = static_cast<int16_t>(mode == 0 ? 1 : 0);
    m_mode->setCurrentIndex(mode);
    Recompute();
    // OnOK reads the edits again, so a start or unit typed but not yet entered takes effect
    // together with the new mode.
    OnOK();
}

void CGannSquareDlg::Paint(CDC* dc, int width, int height)
{
    dc->FillSolidRect(0, 0, width, height, GetSysColor(COLOR_BTNFACE));
    // Whole pixels per cell; the remainder stays in the face colour. A width of 420 gives 46 per
    // cell and leaves 6 pixels at the right.
    const int cw = width / 9;
    const int ch = (height - kBand) / 9;
    dc->SetBkMode(TRANSPARENT);
    CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            RECT& rc = cells[r][c];
            rc = {c * cw, kBand + r * ch, (c + 1) * cw, kBand + (r + 1) * ch};
            COLORREF fill = GetSysColor(COLOR_BTNFACE);
            if (r == selRow && c == selColumn) {
                fill = RGB(0, 255, 255);
            } else {
                // Later tests win: the middle row and column are yellow, the diagonals red, so the
                // centre cell, which is on both, is red unless selected.
                if (r == 4 || c == 4)
                    fill = RGB(255, 255, 0);
                if (r == c || r + c == 8)
                    fill = RGB(255, 0, 0);
            }
            dc->FillSolidRect(&rc, fill);
            dc->Draw3dRect(&rc, RGB(255, 255, 255), RGB(128, 128, 128));
            dc->SetTextColor(RGB(0, 0, 0));
            const int x = static_cast<int>(std::lround(rc.left + cw / 3.0 - 0.5));
            const int y = static_cast<int>(std::lround(rc.top + ch / 3.0 - 0.5));
            dc->TextOut(x, y, numbers[r][c]);
        }
    CPen* old = dc->SelectObject(&white);
    for (int r = 0; r < 9; ++r) {
        dc->MoveTo(0, kBand + r * ch);
        dc->LineTo(9 * cw, kBand + r * ch);
    }
    for (int c = 0; c < 9; ++c) {
        dc->MoveTo(c * cw, kBand);
        dc->LineTo(c * cw, kBand + 9 * ch);
    }
    // The old pen goes back before the local one is destroyed, since a pen must not be deleted
    // while selected.
    dc->SelectObject(old);
}

void CGannSquareDlg::paintEvent(QPaintEvent* e)
{
    (void)e;
    // Off screen first, then one copy.
    QImage image(width(), height(), QImage::Format_RGB32);
    {
        // The block ends the CDC's life before the finished image is copied to the widget.
        CDC dc(&image);
        Paint(&dc, width(), height());
    }
    QPainter p(this);
    p.drawImage(0, 0, image);
}

void CGannSquareDlg::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(e->position().toPoint());
    else if (e->button() == Qt::RightButton)
        OnRButtonDown();
}

void CGannSquareDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    plat::Dialog::keyPressEvent(e);
}
