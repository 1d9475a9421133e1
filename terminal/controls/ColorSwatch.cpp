/*
 * Provides a button painted as a flat block of colour and a text list whose rows each carry a
 * number that picks the text colour. Rows enter through AddString or AddStrings, which cut the
 * Big5 bytes and keep them with the number in a ColorListRow. When the view paints, RowDelegate
 * fetches both through two private roles and passes them to the static DrawRow, which draws with
 * GDI calls into an off-screen image. SetItemData and GetItemData use the same number role, so a
 * changed number also reaches the view.
 */
#include "terminal/controls/ColorSwatch.h"

#include "platform/text/CodePage.h"
#include "platform/gdi/SysColor.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

CColorSwatch::CColorSwatch(QWidget* parent, int id) : COwnerDrawButton(parent, id) {}

// Only stores the colour and hands back the previous one. It asks for no repaint, so the new
// colour shows the next time the button is drawn.
COLORREF CColorSwatch::SetColor(COLORREF colour)
{
    const COLORREF old = m_colour;
    m_colour = colour;
    return old;
}

void CColorSwatch::DrawItem(const DRAWITEMSTRUCT& item)
{
    CBrush brush(m_colour);
    CBrush* old = item.dc->SelectObject(&brush);
    item.dc->Rectangle(&item.rcItem);
    // The brush is a local object, so the previous one goes back into the DC before the brush is
    // destroyed.
    if (old)
        item.dc->SelectObject(old);
}

namespace {

constexpr int kDataRole = Qt::UserRole;
constexpr int kBytesRole = Qt::UserRole + 1;

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // CRect excludes its right and bottom edges while QRect::right() is the last pixel inside,
        // hence left plus width: left 10 and width 50 give 60, where right() would give 59.
        const CRect rc(option.rect.left(), option.rect.top(), option.rect.left() + option.rect.width(),
                       option.rect.top() + option.rect.height());
        if (rc.IsRectEmpty())
            return;
        // The image has its own origin, so DrawRow gets a rectangle starting at 0,0 and only
        // drawImage below uses the row's place in the list.
        QImage face(rc.Width(), rc.Height(), QImage::Format_RGB32);
        CDC dc(&face);
        const QByteArray bytes = index.data(kBytesRole).toByteArray();
        CColorListBox::DrawRow(dc, CRect(0, 0, rc.Width(), rc.Height()), bytes.constData(),
                               index.data(kDataRole).toLongLong(), option.state & QStyle::State_Selected);
        painter->drawImage(option.rect.topLeft(), face);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), CColorListBox::kRowHeight);
    }
};

// A row keeps its bytes and data itself, not as stored item values.
class ColorListRow : public QListWidgetItem {
public:
    ColorListRow(const QString& text, QByteArray bytes, qlonglong data)
        : QListWidgetItem(text), m_bytes(std::move(bytes)), m_data(data)
    {
    }
    QVariant data(int role) const override
    {
        if (role == kBytesRole)
            return m_bytes;
        if (role == kDataRole)
            return m_data;
        return QListWidgetItem::data(role);
    }
    void setData(int role, const QVariant& value) override
    {
        if (role == kBytesRole)
            m_bytes = value.toByteArray();
        else if (role == kDataRole)
            m_data = value.toLongLong();
        else {
            QListWidgetItem::setData(role, value);
            return;
        }
        // The base class is not called for the two private roles, so the change has to be reported
        // here or the view would keep showing the old colour. A row that is not in a list yet just
        // stores the value.
        if (QListWidget* list = listWidget())
            if (QAbstractItemModel* model = list->model()) {
                const QModelIndex at = list->indexFromItem(this);
                emit model->dataChanged(at, at, {role});
            }
    }

private:
    QByteArray m_bytes;
    qlonglong m_data;
};

} // namespace

CColorListBox::CColorListBox(QWidget* parent, int id) : QListWidget(parent)
{
    setObjectName(QString::number(id));
    // setItemDelegate takes no ownership; the list as parent is what deletes the delegate.
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
}

// The bytes of a row's text kept: whole characters within the row's 79.
static int ColorListRowCut(const std::string& text)
{
    int cut = 0;
    for (const char* p = text.c_str(); *p;) {
        const int n = static_cast<unsigned char>(*p) < 0x80
                          ? 1
                          : plat::CharBytes(950, p, static_cast<int>(text.size() - (p - text.c_str())));
        // A character that would cross the limit is dropped whole: with 78 bytes kept, a two-byte
        // character would make 80, so the cut stays at 78. A length of zero or less also ends the
        // loop, which could not advance otherwise.
        if (n <= 0 || cut + n > CColorListBox::kMaxRowText)
            break;
        cut += n;
        p += n;
    }
    return cut;
}

int CColorListBox::AddString(const char* big5, intptr_t itemData)
{
    std::string text = big5 ? big5 : "";
    text.resize(static_cast<size_t>(ColorListRowCut(text)));
    addItem(new ColorListRow(plat::DecodeText(950, text.c_str(), static_cast<int>(text.size())),
                             QByteArray(text.c_str(), static_cast<int>(text.size())), static_cast<qlonglong>(itemData)));
    return count() - 1;
}

void CColorListBox::AddStrings(const std::vector<std::string>& big5Rows, const std::vector<intptr_t>& itemData)
{
    const int first = count();
    {
        // The rows go in without a report each; the view then reads the
        // model again as a whole (current row and selection start over).
        const QSignalBlocker quiet(model());
        for (size_t i = 0; i < big5Rows.size(); ++i) {
            const std::string& row = big5Rows[i];
            const int cut = ColorListRowCut(row);
            // Rows beyond the end of itemData get 0: three rows with two numbers leave the third
            // at 0. Surplus numbers are ignored.
            insertItem(first + static_cast<int>(i),
                       new ColorListRow(plat::DecodeText(950, row.c_str(), cut), QByteArray(row.c_str(), cut),
                                        static_cast<qlonglong>(i < itemData.size() ? itemData[i] : 0)));
        }
    }
    reset();
}

void CColorListBox::SetItemData(int index, intptr_t data)
{
    if (QListWidgetItem* it = item(index))
        it->setData(kDataRole, static_cast<qlonglong>(data));
}

// A missing row gives 0, which a caller cannot tell from a row whose number is 0.
intptr_t CColorListBox::GetItemData(int index) const
{
    const QListWidgetItem* it = item(index);
    return it ? static_cast<intptr_t>(it->data(kDataRole).toLongLong()) : 0;
}

// Numbers 0 to 5 index the colour table; others, such as -1 or 6, fall back to the first colour,
// so a row may carry a number that is no colour choice.
COLORREF CColorListBox::TextColour(intptr_t itemData)
{
    return itemData >= 0 && itemData < 6 ? kColours[itemData] : kColours[0];
}

void CColorListBox::DrawRow(CDC& dc, const CRect& rc, const char* big5, intptr_t itemData, bool selected)
{
    COLORREF text = TextColour(itemData);
    if (selected) {
        // COLORREF holds blue in the high byte and red in the low one, so this is dark blue and
        // the text below is yellow. A selected row thus hides its own colour.
        dc.FillSolidRect(&rc, 0x800000);
        text = 0x00FFFF;
    } else {
        dc.FillSolidRect(&rc, GetSysColor(COLOR_WINDOW));
    }
    CRect r = rc;
    r.OffsetRect(0, 2);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    CFont* old = dc.SelectObject(static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)));
    dc.DrawText(big5 ? big5 : "", -1, &r, DT_VCENTER | DT_NOPREFIX);
    if (old)
        dc.SelectObject(old);
}
