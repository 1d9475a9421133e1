// The stand-in list control: columns of one set, rows in the order they
// came until a header click sorts them, the shown texts of each type, and
// the style's colours on the cells.

#include "outside/listaro/Listaro.h"

#include "platform/wnd/WndWidget.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace {

ListExCell Text(const char* t)
{
    ListExCell c;
    c.type = LISTEX_TEXT;
    c.text = t;
    return c;
}
ListExCell Real(double v)
{
    ListExCell c;
    c.type = LISTEX_REAL;
    c.real = v;
    return c;
}
ListExCell Integer(int64_t v)
{
    ListExCell c;
    c.type = LISTEX_INTEGER;
    c.integer = v;
    return c;
}

// Keeps one list control under a parent window for the length of a test. The destructor's body
// runs before the members are destroyed, so the list is deleted while owner still exists. A Qt
// parent deletes its child widgets, so the other order would take the list's widget away first.
struct ListaroRig {
    plat::WndWidget owner;
    CListCtrlEx* list = nullptr;
    explicit ListaroRig(DWORD flags)
    {
        const RECT r{0, 0, 300, 200};
        list = CreateNewListCtrlEx(flags, owner.GetSafeHwnd(), &r, 1808, 0);
    }
    ~ListaroRig() { DeleteListCtrlEx(list); }
    // Replaces the column set with four columns that differ in type and format, so that one row
    // exercises several of the text rules. Calling it again starts over, because ResetColumns
    // drops the earlier columns together with the rows.
    void Columns()
    {
        list->ResetColumns(-1, TRUE);
        // With formatZero 1 a zero in EPS is shown as an empty text, while Sales shows 0.00.
        // formatType 1 gives Sales its thousands separators: 1234567.891 becomes 1,234,567.89 at
        // two digits.
        const struct {
            const char* title;
            int type, digits, formatType, formatZero;
        } cols[] = {{"Code", LISTEX_TEXT, 0, 0, 0}, {"EPS", LISTEX_REAL, 3, 0, 1}, {"Sales", LISTEX_REAL, 2, 1, 0},
                    {"Holders", LISTEX_INTEGER, 0, 0, 0}};
        for (size_t i = 0; i < std::size(cols); ++i) {
            ListExColumn c;
            list->BeginColumn(&c);
            c.title = cols[i].title;
            c.dataType = cols[i].type;
            c.decimalDigits = cols[i].digits;
            c.formatType = cols[i].formatType;
            c.formatZero = cols[i].formatZero;
            // Colouring by sign goes to EPS alone. Sales stays at 0, so the test can show that a
            // positive number there keeps the plain colour.
            c.dataColorMode = i == 1 ? 1 : 0;
            list->AddColumn(c, i + 1 == std::size(cols));
        }
    }
};

} // namespace

TEST(Listaro, ColumnsRowsAndShownTexts)
{
    ListaroRig rig(LISTEX_COLUMNHEADER | LISTEX_SORTCOLUMN | LISTEX_HASLISTGRID);
    ASSERT_NE(rig.list, nullptr);
    EXPECT_EQ(rig.list->Widget()->parentWidget(), &rig.owner);
    EXPECT_EQ(rig.list->Widget()->objectName(), QStringLiteral("1808"));
    rig.Columns();
    // Beginning a column keeps the ones already added.
    ASSERT_EQ(rig.list->ColumnCount(), 4);
    EXPECT_EQ(rig.list->Column(0).title, "Code");
    EXPECT_EQ(rig.list->Column(3).title, "Holders");
    // The added order is sorted neither by code nor by EPS (0.5, -0.25, 0), so a sort in either
    // direction visibly moves rows.
    const ListExCell rows[3][4] = {{Text("600000"), Real(0.5), Real(1234567.891), Integer(40000)},
                                   {Text("000001"), Real(-0.25), Real(-999.5), Integer(-3)},
                                   {Text("000002"), Real(0), Real(0), Integer(0)}};
    // AddRow gives the index of the new row, which SetRowData needs to attach 10, 11 and 12. These
    // values identify the rows after a sort.
    for (int r = 0; r < 3; ++r)
        rig.list->SetRowData(rig.list->AddRow(rows[r], 4, r == 2), 10 + r);
    ASSERT_EQ(rig.list->RowCount(), 3);
    const struct {
        int row, column;
        const char* text;
    } cells[] = {{0, 0, "600000"},   {0, 1, "0.500"},       {0, 2, "1,234,567.89"}, {0, 3, "40000"},
                 {1, 1, "-0.250"},   {1, 2, "-999.50"},     {1, 3, "-3"},           {2, 1, ""},
                 {2, 2, "0.00"},     {2, 3, "0"}};
    for (const auto& c : cells)
        EXPECT_EQ(rig.list->CellText(c.row, c.column), c.text) << c.row << "," << c.column;
    // Rows stay in the order they came; a header click sorts, a second
    // one turns the order round.
    EXPECT_EQ(rig.list->RowData(0), 10);
    EXPECT_EQ(rig.list->RowData(2), 12);
    // Emitting the signal replaces a real mouse click. Ascending EPS is -0.25, 0, 0.5, so the
    // codes become 000001, 000002, 600000, and the value 11 travels to row 0 with its row.
    emit rig.list->View()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(rig.list->CellText(0, 0), "000001");
    EXPECT_EQ(rig.list->CellText(2, 0), "600000");
    EXPECT_EQ(rig.list->RowData(0), 11);
    // This is the column the click sorted, so the call shares that state and turns to descending,
    // with 0.5 first.
    rig.list->SortByColumn(1);
    EXPECT_EQ(rig.list->CellText(0, 0), "600000");
    // Changing the column starts ascending again, although the last sort was descending.
    rig.list->SortByColumn(0);
    EXPECT_EQ(rig.list->CellText(0, 0), "000001");
    // Numbers by sign in the style's colours.
    ListExStyle style;
    // The style is read first so that the words not set below keep the control's own values.
    rig.list->GetStyle(&style);
    // The lowest byte is red, so 0x010203 comes back as QColor(3, 2, 1). Word 11 colours positive
    // numbers, word 12 negative ones, and a zero takes word 3.
    style.words[3] = 0x010203;
    style.words[11] = 0x0000FF;
    style.words[12] = 0x00FF00;
    rig.list->SetStyle(style);
    rig.list->SortByColumn(0); // descending: 600000, 000002, 000001
    QAbstractItemModel* model = rig.list->View()->model();
    EXPECT_EQ(model->data(model->index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(model->data(model->index(2, 1), Qt::ForegroundRole).value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(model->data(model->index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(3, 2, 1));
    EXPECT_EQ(model->data(model->index(0, 2), Qt::ForegroundRole).value<QColor>(), QColor(3, 2, 1));
    // Clearing from a row keeps the ones before it, in the added order.
    rig.list->DeleteRows(1, TRUE);
    ASSERT_EQ(rig.list->RowCount(), 1);
    EXPECT_EQ(rig.list->CellText(0, 0), "600000");
    // A short row leaves the rest empty; out-of-range asks answer nothing.
    const ListExCell shortRow[1] = {Text("9")};
    rig.list->AddRow(shortRow, 1, TRUE);
    EXPECT_EQ(rig.list->CellText(1, 0), "9");
    EXPECT_EQ(rig.list->CellText(1, 3), "");
    EXPECT_EQ(rig.list->CellText(9, 0), "");
    EXPECT_EQ(rig.list->RowData(-1), 0);
    // A new column set starts empty.
    rig.list->ResetColumns(-1, TRUE);
    EXPECT_EQ(rig.list->ColumnCount(), 0);
    EXPECT_EQ(rig.list->RowCount(), 0);
}

TEST(Listaro, WithoutSortingTheHeaderClickChangesNothing)
{
    ListaroRig rig(LISTEX_COLUMNHEADER);
    rig.Columns();
    // An ascending sort would swap these two rows, so "b" staying first proves that the click was
    // ignored without LISTEX_SORTCOLUMN.
    const ListExCell rows[2][4] = {{Text("b"), Real(2), Real(0), Integer(0)}, {Text("a"), Real(1), Real(0), Integer(0)}};
    rig.list->AddRow(rows[0], 4, FALSE);
    rig.list->AddRow(rows[1], 4, TRUE);
    emit rig.list->View()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(rig.list->CellText(0, 0), "b");
    EXPECT_FALSE(rig.list->View()->horizontalHeader()->isHidden());
    // With no flags at all, both the header and the grid are off.
    ListaroRig bare(0);
    EXPECT_TRUE(bare.list->View()->horizontalHeader()->isHidden());
    EXPECT_FALSE(bare.list->View()->showGrid());
}
