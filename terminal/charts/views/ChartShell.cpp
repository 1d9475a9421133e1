/*
 * Draws a bar of equally wide captioned cells and, on a click, posts the clicked cell's message to
 * the owner window. CSimpleSwitchBar holds the items, selection and colours, while its inner
 * widget keeps a pointer back and reads them when it paints or is clicked. Methods that change
 * this state call update, so the repaint follows from the event loop. A click does not move the
 * highlight; that takes a call to SetCurSel.
 */
#include "terminal/charts/views/ChartShell.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/WndWidget.h"
#include "shared/TextConvert.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

class CSimpleSwitchBar::Bar : public QWidget {
public:
    Bar(CSimpleSwitchBar* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const COLORREF* c = m_owner->colours;
        p.fillRect(rect(), plat::ToQColor(c[0]));
        const int n = static_cast<int>(m_owner->items.size());
        if (n == 0)
            return;
        QFont f(plat::MapFontFace("Arial"));
        f.setPixelSize(13);
        p.setFont(f);
        // The last cell takes the rounding remainder: 100 pixels for three items gives 33, 33 and
        // 34.
        const int w = std::max(width() / n, 1);
        for (int i = 0; i < n; ++i) {
            const QRect cell(i * w, 0, i == n - 1 ? width() - i * w : w, height());
            if (i == m_owner->curSel)
                p.fillRect(cell, plat::ToQColor(c[2]));
            p.setPen(plat::ToQColor(c[1]));
            // Qt draws a one-pixel outline on the far edges just outside the rectangle; shrinking
            // it by one keeps the border within the cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(plat::ToQColor(i == m_owner->curSel ? c[3] : c[4]));
            const std::string shown = ConvertText(m_owner->items[static_cast<size_t>(i)].caption.c_str());
            p.drawText(cell, Qt::AlignCenter, plat::DecodeText(CP_BIG5, shown.c_str()));
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const int n = static_cast<int>(m_owner->items.size());
        // Multiplying before dividing maps x to a cell: x 50 of 100 with three items gives 1. The
        // min holds a position at or past the right edge to the last item.
        if (n > 0 && width() > 0)
            m_owner->Click(std::min(static_cast<int>(e->position().x()) * n / width(), n - 1));
    }

private:
    CSimpleSwitchBar* m_owner;
};

CSimpleSwitchBar::CSimpleSwitchBar(plat::WndWidget* owner, int id)
    : m_bar(new Bar(this, owner)), m_owner(owner ? owner->GetSafeHwnd() : nullptr)
{
    m_bar->setObjectName(QString::number(id));
    // The widget has no area until SetWindowPos gives it one.
    m_bar->setGeometry(0, 0, 0, 0);
    m_bar->show();
    // In order: background, cell border, selected cell, selected text, other text.
    colours[0] = 0x000000;
    colours[1] = 0x808080;
    colours[2] = 0x404040;
    colours[3] = 0xFFFFFF;
    colours[4] = 0xC0C0C0;
}

CSimpleSwitchBar::~CSimpleSwitchBar() { delete m_bar; }

QWidget* CSimpleSwitchBar::widget() const { return m_bar; }

// values must hold nine entries, all of which are copied, though painting reads just the first
// five.
void CSimpleSwitchBar::SetColors(const COLORREF values[9], int, const char*)
{
    std::copy(values, values + 9, colours);
    m_bar->update();
}

void CSimpleSwitchBar::RemoveAllItems()
{
    items.clear();
    curSel = 0;
    m_bar->update();
}

void CSimpleSwitchBar::InsertItem(int index, const char* caption, UINT message, WPARAM value1, int, int,
                                  LPARAM value3)
{
    Item item;
    item.caption = caption ? caption : "";
    item.message = message;
    item.value1 = value1;
    item.value3 = value3;
    // A negative index inserts at the front, one past the end appends: with two items, index 9
    // lands at 2.
    const size_t at = std::clamp<size_t>(static_cast<size_t>(std::max(index, 0)), 0, items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
    m_bar->update();
}

void CSimpleSwitchBar::SetItemText(int index, const char* caption, const char* tip)
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    items[static_cast<size_t>(index)].caption = caption ? caption : "";
    items[static_cast<size_t>(index)].tip = tip ? tip : "";
    m_bar->update();
}

void CSimpleSwitchBar::SetWindowPos(int x, int y, int cx, int cy)
{
    // rect keeps the size as given, while the widget's is held at 0 or more and is hidden when
    // either side is not positive.
    rect = RECT{x, y, x + cx, y + cy};
    m_bar->setGeometry(x, y, std::max(cx, 0), std::max(cy, 0));
    m_bar->setVisible(cx > 0 && cy > 0);
}

void CSimpleSwitchBar::SetCurSel(int index)
{
    const int n = static_cast<int>(items.size());
    curSel = n > 0 ? std::clamp(index, 0, n - 1) : 0;
    m_bar->update();
}

void CSimpleSwitchBar::Click(int index)
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    const Item& item = items[static_cast<size_t>(index)];
    // Posted, not sent: the owner handles it after the mouse handler has returned, so it may
    // rebuild the items then.
    PostMessage(m_owner, item.message, item.value1, item.value3);
}
