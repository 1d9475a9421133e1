#include "shared/controls/ColorSwatch.h"

#include "platform/text/CodePage.h"
#include "platform/gdi/SysColor.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>

CColorSwatch::CColorSwatch(QWidget* parent, int id) : COwnerDrawButton(parent, id) {}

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
        const CRect rc(option.rect.left(), option.rect.top(), option.rect.left() + option.rect.width(),
                       option.rect.top() + option.rect.height());
        if (rc.IsRectEmpty())
            return;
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

// A row keeps its bytes and data itself, not as stored item values: the
// bytes (at most kMaxRowText, as the rows are cut) in place, and the shown
// text decoded from them when asked for, until a text of its own is set.
// A fill of thousands of rows then costs one allocation a row beside the
// item's own.
class ColorListRow : public QListWidgetItem {
public:
    // The item's type tells the list's own rows from others put in by hand.
    static constexpr int kType = QListWidgetItem::UserType + 0x43;
    ColorListRow(const char* bytes, int len, qlonglong data)
        : QListWidgetItem(nullptr, kType), m_data(data), m_newFlags(flags())
    {
        SetBytes(bytes, len);
    }
    // Nothing of the item's own was set (values or flags): the row is as a
    // new one would be but for its bytes and data.
    bool AsNew() const { return !m_ownValues && flags() == m_newFlags; }
    void Refill(const char* bytes, int len, qlonglong data)
    {
        m_data = data;
        SetBytes(bytes, len);
    }
    QVariant data(int role) const override
    {
        if (role == kBytesRole)
            return Bytes();
        if (role == kDataRole)
            return m_data;
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && !m_ownText)
            return plat::DecodeText(950, BytePtr(), ByteCount());
        return QListWidgetItem::data(role);
    }
    void setData(int role, const QVariant& value) override
    {
        if (role == kBytesRole) {
            const QByteArray bytes = value.toByteArray();
            SetBytes(bytes.constData(), static_cast<int>(bytes.size()));
        } else if (role == kDataRole) {
            m_data = value.toLongLong();
        } else {
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                m_ownText = true;
            m_ownValues = true;
            QListWidgetItem::setData(role, value);
            return;
        }
        if (QListWidget* list = listWidget())
            if (QAbstractItemModel* model = list->model()) {
                const QModelIndex at = list->indexFromItem(this);
                emit model->dataChanged(at, at, {role});
            }
    }

private:
    // Bytes longer than the rows' cut (set as a value) are held aside.
    void SetBytes(const char* bytes, int len)
    {
        len = std::max(len, 0);
        if (len <= CColorListBox::kMaxRowText) {
            m_long.clear();
            if (len > 0)
                std::memcpy(m_bytes, bytes, static_cast<size_t>(len));
            m_bytes[len] = 0;
            m_len = static_cast<uint8_t>(len);
        } else {
            m_long = QByteArray(bytes, len);
            m_bytes[0] = 0;
            m_len = 0;
        }
    }
    const char* BytePtr() const { return m_long.isEmpty() ? m_bytes : m_long.constData(); }
    int ByteCount() const { return m_long.isEmpty() ? m_len : static_cast<int>(m_long.size()); }
    QByteArray Bytes() const { return m_long.isEmpty() ? QByteArray(m_bytes, m_len) : m_long; }

    qlonglong m_data;
    QByteArray m_long;
    char m_bytes[CColorListBox::kMaxRowText + 1];
    uint8_t m_len = 0;
    bool m_ownText = false;
    bool m_ownValues = false;
    Qt::ItemFlags m_newFlags;
};

} // namespace

CColorListBox::CColorListBox(QWidget* parent, int id) : QListWidget(parent)
{
    setObjectName(QString::number(id));
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
}

// The bytes of a row's text kept: whole characters within the row's 79.
static int ColorListRowCut(const std::string& text)
{
    // A row within the size and without a NUL is kept whole: a character
    // cut at its end keeps its lead byte (it is read as one byte there).
    if (text.size() <= static_cast<size_t>(CColorListBox::kMaxRowText) && !std::memchr(text.data(), 0, text.size()))
        return static_cast<int>(text.size());
    int cut = 0;
    for (const char* p = text.c_str(); *p;) {
        const int n = static_cast<unsigned char>(*p) < 0x80
                          ? 1
                          : plat::CharBytes(950, p, static_cast<int>(text.size() - (p - text.c_str())));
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
    addItem(new ColorListRow(text.c_str(), static_cast<int>(text.size()), static_cast<qlonglong>(itemData)));
    return count() - 1;
}

void CColorListBox::AddStrings(const std::vector<std::string>& big5Rows, const std::vector<intptr_t>& itemData)
{
    if (itemData.size() >= big5Rows.size()) {
        AddStrings(big5Rows.data(), itemData.data(), big5Rows.size());
        return;
    }
    std::vector<intptr_t> data(itemData);
    data.resize(big5Rows.size(), 0);
    AddStrings(big5Rows.data(), data.data(), big5Rows.size());
}

void CColorListBox::AddStrings(const std::string* big5Rows, const intptr_t* itemData, size_t n)
{
    const int first = count();
    {
        // The rows go in without a report each; the view then reads the
        // model again as a whole (current row and selection start over).
        const QSignalBlocker quiet(model());
        for (size_t i = 0; i < n; ++i) {
            const std::string& row = big5Rows[i];
            insertItem(first + static_cast<int>(i), new ColorListRow(row.c_str(), ColorListRowCut(row),
                                                                     static_cast<qlonglong>(itemData ? itemData[i] : 0)));
        }
    }
    reset();
}

void CColorListBox::SetStrings(const std::string* big5Rows, const intptr_t* itemData, size_t n)
{
    const int keep = static_cast<int>(std::min(static_cast<size_t>(count()), n));
    // The rows to refill, each asked of the list once (a look-up of the
    // list's model every time).
    thread_local std::vector<ColorListRow*> rows;
    rows.resize(static_cast<size_t>(keep));
    for (int i = 0; i < keep; ++i) {
        QListWidgetItem* it = item(i);
        auto* row = it && it->type() == ColorListRow::kType ? static_cast<ColorListRow*>(it) : nullptr;
        if (!row || !row->AsNew()) {
            rows.clear();
            clear();
            AddStrings(big5Rows, itemData, n);
            return;
        }
        rows[static_cast<size_t>(i)] = row;
    }
    // As clear() and AddStrings: the selection goes first, the rows change
    // without a report each, and the view then reads the model as a whole.
    selectionModel()->clear();
    {
        const QSignalBlocker quiet(model());
        for (int i = 0; i < keep; ++i) {
            const std::string& row = big5Rows[i];
            rows[static_cast<size_t>(i)]->Refill(row.c_str(), ColorListRowCut(row),
                                                 static_cast<qlonglong>(itemData ? itemData[i] : 0));
        }
        rows.clear();
        if (count() > keep)
            model()->removeRows(keep, count() - keep);
        for (size_t i = static_cast<size_t>(keep); i < n; ++i) {
            const std::string& row = big5Rows[i];
            insertItem(static_cast<int>(i), new ColorListRow(row.c_str(), ColorListRowCut(row),
                                                             static_cast<qlonglong>(itemData ? itemData[i] : 0)));
        }
    }
    reset();
}

void CColorListBox::SetItemData(int index, intptr_t data)
{
    if (QListWidgetItem* it = item(index))
        it->setData(kDataRole, static_cast<qlonglong>(data));
}

intptr_t CColorListBox::GetItemData(int index) const
{
    const QListWidgetItem* it = item(index);
    return it ? static_cast<intptr_t>(it->data(kDataRole).toLongLong()) : 0;
}

COLORREF CColorListBox::TextColour(intptr_t itemData)
{
    return itemData >= 0 && itemData < 6 ? kColours[itemData] : kColours[0];
}

void CColorListBox::DrawRow(CDC& dc, const CRect& rc, const char* big5, intptr_t itemData, bool selected)
{
    COLORREF text = TextColour(itemData);
    if (selected) {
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
