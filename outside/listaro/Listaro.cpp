// The stand-in list control: a table view over a model that keeps the rows
// as they were added (texts stay display bytes until a row is painted), an
// order of the rows that a header click sorts, and the style's colours and
// font.
#include "outside/listaro/Listaro.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

// The low byte is red, then green, then blue, as in a COLORREF, and the top byte is ignored. For
// example, 0x800000 gives red 0, green 0, blue 128.
QColor ListaroColour(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// One row as added. The cells vector is kept as long as the model's column list, by AddRow for a
// new row and by AddColumn for the rows already there; sorting indexes it without a check and
// depends on that.
struct ListaroRow {
    std::vector<ListExCell> cells;
    int data = 0;
};

// Two row numberings meet here: the added index into rows, and the shown index that Qt uses, which
// goes through order first. The control changes these vectors directly and then calls Reset, so
// the view learns of new data only from that call.
class ListaroModel : public QAbstractTableModel {
public:
    std::vector<ListExColumn> columns;
    std::vector<ListaroRow> rows;
    // Holds each added index exactly once, so its size equals that of rows. Sorting permutes this
    // vector and leaves rows where they are.
    std::vector<int> order; // shown row -> added row
    ListExStyle style{};
    QFont font;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A valid parent means the view asks for children of a cell, and a flat table has none.
        return parent.isValid() ? 0 : static_cast<int>(order.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }

    // Turns a shown row into its added row and gives null for a row or column out of range. The
    // pointer goes into the rows vector, so it lasts only until rows or cells are next added or
    // removed.
    const ListExCell* CellAt(int shown, int column) const
    {
        if (shown < 0 || shown >= static_cast<int>(order.size()) || column < 0)
            return nullptr;
        const ListaroRow& r = rows[static_cast<size_t>(order[static_cast<size_t>(shown)])];
        return column < static_cast<int>(r.cells.size()) ? &r.cells[static_cast<size_t>(column)] : nullptr;
    }

    // Puts both number types on one scale for the zero test, the colour by sign and sorting.
    // Integers beyond 2^53 lose their lowest digits here, which is why Text prints integers from
    // the original field.
    static double Number(const ListExCell& c) { return c.type == LISTEX_INTEGER ? double(c.integer) : c.real; }

    // The text of a cell as shown, in display bytes.
    std::string Text(int shown, int column) const
    {
        const ListExCell* c = CellAt(shown, column);
        if (!c || column >= static_cast<int>(columns.size()))
            return std::string();
        const ListExColumn& col = columns[static_cast<size_t>(column)];
        if (c->type == LISTEX_TEXT)
            return c->text;
        const double v = Number(*c);
        // The test is on the value before rounding: 0.004 with two decimals still shows as 0.00,
        // while an exact 0 shows empty.
        if (col.formatZero && v == 0)
            return std::string();
        char text[64];
        if (c->type == LISTEX_INTEGER)
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(c->integer));
        else
            std::snprintf(text, sizeof text, "%.*f", std::clamp(col.decimalDigits, 0, 10), v);
        // Grouping applies to numbers only, as text cells have returned above.
        if (col.formatType != 1)
            return text;
        // Thousands grouped in the whole part.
        std::string s = text;
        // A leading minus is left out of the count, so that -123 does not become -,123.
        const size_t start = s[0] == '-' ? 1 : 0;
        size_t end = s.find('.');
        if (end == std::string::npos)
            end = s.size();
        // Works from the right so that positions still to be visited do not shift. With
        // -1234567.50, start is 1 and end is 8: commas go in at 5 and then at 2, giving
        // -1,234,567.50. The strict comparison keeps a three-digit number free of a leading comma.
        for (size_t at = end; at > start + 3; at -= 3)
            s.insert(at - 3, 1, ',');
        return s;
    }

    static Qt::Alignment AlignOf(int align)
    {
        const Qt::Alignment h = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
        return h | Qt::AlignVCenter;
    }

    // Answers the view for one shown cell. Text and colour go through the sort order, while
    // alignment depends on the column alone. An empty QVariant leaves a role to the view's own
    // default.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole: {
            const std::string t = Text(index.row(), column);
            // Decoding from code page 950 (Big5) happens on each request, so the model keeps only
            // bytes, and sorting works on those bytes as well.
            return plat::DecodeText(950, t.data(), static_cast<int>(t.size()));
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(AlignOf(columns[size_t(column)].align));
        case Qt::ForegroundRole: {
            const ListExCell* c = CellAt(index.row(), column);
            uint32_t colour = style.words[3];
            // The null test must come first, since a row may have no cell here. Text cells and
            // exact zeros keep the normal text colour even in a column coloured by sign.
            if (c && c->type != LISTEX_TEXT && columns[size_t(column)].dataColorMode == 1) {
                const double v = Number(*c);
                colour = v > 0 ? style.words[11] : v < 0 ? style.words[12] : style.words[3];
            }
            return ListaroColour(colour);
        }
        case Qt::BackgroundRole: return ListaroColour(style.words[0]);
        case Qt::FontRole: return font;
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns.size()))
            return {};
        const ListExColumn& c = columns[static_cast<size_t>(section)];
        switch (role) {
        case Qt::DisplayRole: return plat::DecodeText(950, c.title.data(), static_cast<int>(c.title.size()));
        case Qt::TextAlignmentRole: return QVariant::fromValue(AlignOf(c.headAlign));
        case Qt::FontRole: return font;
        default: return {};
        }
    }

    // Makes attached views read everything again, which also drops the selection. It is public
    // because Qt's begin and end calls are protected and the control has to trigger them from
    // outside.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
};

// A widget filled by its table view, and at the same time the interface that callers hold. Columns
// and rows are written to m_model without telling the view; passing last or redraw as true ends a
// batch with a single Reset, so a long fill does not refresh for each row.
class ListaroCtrl : public QWidget, public CListCtrlEx {
public:
    ListaroCtrl(DWORD flags, QWidget* parent) : QWidget(parent), m_flags(flags)
    {
        m_view = new QTableView(this);
        m_view->setModel(&m_model);
        m_view->verticalHeader()->hide();
        m_view->verticalHeader()->setDefaultSectionSize(18);
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setSelectionMode(QAbstractItemView::SingleSelection);
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_view->setShowGrid((flags & LISTEX_HASLISTGRID) != 0);
        m_view->horizontalHeader()->setVisible((flags & LISTEX_COLUMNHEADER) != 0);
        m_view->horizontalHeader()->setHighlightSections(false);
        m_view->horizontalHeader()->setSectionsClickable((flags & LISTEX_SORTCOLUMN) != 0);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        // The view is the context object, so the connection ends with it. SortByColumn itself does
        // not look at the flag, so code can sort a list whose header cannot be clicked.
        QObject::connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, m_view, [this](int column) {
            if (m_flags & LISTEX_SORTCOLUMN)
                SortByColumn(column);
        });
        // Zeroed words are black, which leaves text, grid and header black until SetStyle; only
        // background and selection get other values.
        std::memset(&m_style, 0, sizeof m_style);
        m_style.words[0] = 0xFFFFFF;
        m_style.words[5] = 0x800000; // selection
        // A zero font block has height 0, which SetFont takes as no font given.
        std::memset(&m_font, 0, sizeof m_font);
        // Comes last because it reads m_style and writes to m_view.
        ApplyStyle();
    }

    void GetStyle(ListExStyle* style) const override
    {
        if (style)
            *style = m_style;
    }
    void SetStyle(const ListExStyle& style) override
    {
        m_style = style;
        ApplyStyle();
    }
    void GetFont(ListExFont* font) const override
    {
        if (font)
            *font = m_font;
    }
    // Keeps the whole block for GetFont but applies only the LOGFONT at its start, to cells and
    // header alike. With height 0 the font and row height in use stay as they are.
    void SetFont(const ListExFont& font) override
    {
        m_font = font;
        LOGFONT lf;
        // Copied out instead of cast, because a byte array need not have the alignment of a
        // LOGFONT.
        std::memcpy(&lf, m_font.bytes, sizeof lf);
        // The face name comes from raw bytes, so its last character is forced to zero to make sure
        // the string ends.
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        if (lf.lfHeight != 0) {
            CFont f;
            f.CreateFontIndirect(&lf);
            m_model.font = f.qfont();
            m_view->horizontalHeader()->setFont(m_model.font);
            // A LOGFONT height may be negative, hence the absolute value: -12 gives rows of 18
            // pixels, the same as the constructor's default.
            m_view->verticalHeader()->setDefaultSectionSize(std::abs(int(lf.lfHeight)) + 6);
        }
        m_model.Reset();
    }
    // A negative column clears columns, rows and order together, since cells and order mean
    // nothing without the others. Any other value removes nothing and only forgets the sorted
    // column, so the next sort starts ascending.
    void ResetColumns(int column, BOOL redraw) override
    {
        if (column < 0) {
            m_model.columns.clear();
            m_model.rows.clear();
            m_model.order.clear();
        }
        m_sortColumn = -1;
        if (redraw)
            m_model.Reset();
    }
    void BeginColumn(ListExColumn* column) override
    {
        if (column)
            *column = ListExColumn{};
    }
    int AddColumn(const ListExColumn& column, BOOL last) override
    {
        m_model.columns.push_back(column);
        // Rows already present get a cell for the new column; a default cell is an empty text.
        for (ListaroRow& r : m_model.rows)
            r.cells.resize(m_model.columns.size());
        if (last) {
            m_model.Reset();
            // Runs after Reset, because the header ignores a width for a section it does not know
            // yet.
            FitColumns();
        }
        return static_cast<int>(m_model.columns.size()) - 1;
    }
    void SetListName(const char* name) override { m_name = name ? name : ""; }
    // Here first counts rows as they were added, not as shown. With five rows and first 2, added
    // rows 0 and 1 remain; a first past the end removes nothing. The order goes back to the added
    // order in each case, so an earlier sort is lost.
    void DeleteRows(int first, BOOL redraw) override
    {
        const size_t from = first < 0 ? 0 : std::min(static_cast<size_t>(first), m_model.rows.size());
        m_model.rows.resize(from);
        m_model.order.clear();
        m_model.order.resize(from);
        std::iota(m_model.order.begin(), m_model.order.end(), 0);
        m_sortColumn = -1;
        if (redraw)
            m_model.Reset();
    }
    // Returns the added index, the one SetRowData expects, while CellText and RowData take the
    // shown row. The new row goes to the bottom even if the list is sorted.
    int AddRow(const ListExCell* cells, int count, BOOL last) override
    {
        ListaroRow r;
        const size_t n = m_model.columns.size();
        r.cells.resize(n);
        // Cells beyond the column count are dropped and missing ones stay empty text; a null array
        // gives an empty row.
        for (size_t i = 0; i < n && cells && static_cast<int>(i) < count; ++i)
            r.cells[i] = cells[i];
        m_model.rows.push_back(std::move(r));
        m_model.order.push_back(static_cast<int>(m_model.rows.size()) - 1);
        if (last) {
            m_model.Reset();
            FitColumns();
        }
        return static_cast<int>(m_model.rows.size()) - 1;
    }
    void SetRowData(int row, int value) override
    {
        if (row >= 0 && row < static_cast<int>(m_model.rows.size()))
            m_model.rows[static_cast<size_t>(row)].data = value;
    }
    int ColumnCount() const override { return static_cast<int>(m_model.columns.size()); }
    int RowCount() const override { return static_cast<int>(m_model.order.size()); }
    std::string CellText(int row, int column) const override { return m_model.Text(row, column); }
    int RowData(int row) const override
    {
        if (row < 0 || row >= RowCount())
            return 0;
        return m_model.rows[static_cast<size_t>(m_model.order[static_cast<size_t>(row)])].data;
    }
    // Unlike the row getters, this throws std::out_of_range for a bad index.
    const ListExColumn& Column(int column) const override { return m_model.columns.at(static_cast<size_t>(column)); }
    const std::string& ListName() const override { return m_name; }
    DWORD Flags() const override { return m_flags; }
    void SortByColumn(int column) override
    {
        if (column < 0 || column >= ColumnCount())
            return;
        // The same column again flips the direction; another column starts ascending.
        m_descending = column == m_sortColumn ? !m_descending : false;
        m_sortColumn = column;
        const auto& rows = m_model.rows;
        const auto key = [&rows, column](int r) -> const ListExCell& { return rows[size_t(r)].cells[size_t(column)]; };
        const bool descending = m_descending;
        // Only order is sorted, so indexes returned by AddRow stay valid. Being stable, the sort
        // keeps equal rows in their present sequence: sorting by column 1 and then column 0 leaves
        // ties in column 0 ordered by column 1.
        std::stable_sort(m_model.order.begin(), m_model.order.end(), [&](int a, int b) {
            const ListExCell& x = key(a);
            const ListExCell& y = key(b);
            bool less;
            // Text compares byte by byte in its display encoding, without a locale. Descending
            // swaps the operands instead of negating the result, because a comparison must say
            // false for equal keys.
            if (x.type == LISTEX_TEXT || y.type == LISTEX_TEXT)
                less = descending ? y.text < x.text : x.text < y.text;
            else
                less = descending ? ListaroModel::Number(y) < ListaroModel::Number(x)
                                  : ListaroModel::Number(x) < ListaroModel::Number(y);
            return less;
        });
        m_view->horizontalHeader()->setSortIndicatorShown(true);
        m_view->horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        m_model.Reset();
    }
    QWidget* Widget() override { return this; }
    QTableView* View() override { return m_view; }

private:
    // Colours go two ways: the model's copy serves the cell roles, and the style sheet covers the
    // grid, selection and header. Call it after each change of m_style, as neither follows by
    // itself.
    void ApplyStyle()
    {
        m_model.style = m_style;
        const QString sheet =
            QString::fromLatin1("QTableView { background: %1; color: %2; gridline-color: %3; "
                                "selection-background-color: %4; border: none; }"
                                "QHeaderView { background: %5; }"
                                "QHeaderView::section { background: %5; color: %6; border: 1px solid %7; "
                                "padding: 1px 3px; }"
                                "QTableCornerButton::section { background: %5; border: none; }")
                .arg(ListaroColour(m_style.words[0]).name(), ListaroColour(m_style.words[3]).name(),
                     ListaroColour(m_style.words[2]).name(), ListaroColour(m_style.words[5]).name(),
                     ListaroColour(m_style.words[1]).name(), ListaroColour(m_style.words[10]).name(),
                     ListaroColour(m_style.words[4]).name());
        m_view->setStyleSheet(sheet);
        m_model.Reset();
    }
    // Each column as wide as its title and the texts of the first rows.
    void FitColumns()
    {
        const QFontMetrics fm(m_model.font);
        // Only the first 200 shown rows are measured, which bounds the cost on long lists; a wider
        // text further down is not counted.
        const int sample = std::min(RowCount(), 200);
        for (int c = 0; c < ColumnCount(); ++c) {
            const ListExColumn& col = m_model.columns[size_t(c)];
            int w = fm.horizontalAdvance(plat::DecodeText(950, col.title.data(), static_cast<int>(col.title.size())));
            for (int r = 0; r < sample; ++r) {
                const std::string t = m_model.Text(r, c);
                w = std::max(w, fm.horizontalAdvance(plat::DecodeText(950, t.data(), static_cast<int>(t.size()))));
            }
            // Adds 14 pixels of room, then limits the result: a text of 20 pixels gives 34 and is
            // raised to 40, and one of 500 is held at 400.
            m_view->setColumnWidth(c, std::clamp(w + 14, 40, 400));
        }
    }

    DWORD m_flags;
    // A Qt child of this widget, which deletes it; no delete is needed here.
    QTableView* m_view;
    ListaroModel m_model;
    ListExStyle m_style;
    ListExFont m_font;
    std::string m_name;
    // The column last sorted by, or -1 when the next sort has to start ascending.
    int m_sortColumn = -1;
    bool m_descending = false;
};

} // namespace

// Without a parent widget the list is created hidden and the caller must delete it. With one, Qt
// deletes the list along with the parent, so DeleteListCtrlEx may only be called while the parent
// still exists.
CListCtrlEx* CreateNewListCtrlEx(DWORD flags, HWND parent, const RECT* rect, UINT id, int)
{
    plat::Wnd* owner = plat::FromHandle(parent);
    QWidget* parentWidget = owner ? owner->widget() : nullptr;
    auto* list = new ListaroCtrl(flags, parentWidget);
    list->setObjectName(QString::number(id));
    // An inverted rectangle gives a size of 0 instead of a negative one.
    if (rect)
        list->setGeometry(rect->left, rect->top, std::max(0, int(rect->right - rect->left)),
                          std::max(0, int(rect->bottom - rect->top)));
    if (parentWidget)
        list->show();
    return list;
}

void DeleteListCtrlEx(CListCtrlEx* list) { delete list; }
