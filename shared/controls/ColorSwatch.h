#pragma once
// A button that shows one colour, and a list box whose rows are drawn in one
// of six text colours chosen by each row's item data.

#include "shared/controls/ControlWnd.h"

#include <QListWidget>

#include <string>
#include <vector>

class CColorSwatch : public controls::COwnerDrawButton {
public:
    explicit CColorSwatch(QWidget* parent = nullptr, int id = 0);
    // Returns the previous colour; the owner repaints the control.
    COLORREF SetColor(COLORREF colour);
    COLORREF GetColor() const { return m_colour; }

protected:
    void DrawItem(const DRAWITEMSTRUCT& item) override;

private:
    COLORREF m_colour = 0xFFFFFF;
};

class CColorListBox : public QListWidget, public plat::Wnd {
public:
    static constexpr int kRowHeight = 19;
    static constexpr int kMaxRowText = 79;
    static constexpr COLORREF kColours[6] = {0x000000, 0x800040, 0x0000FF, 0xFF0000, 0x800000, 0x000080};

    explicit CColorListBox(QWidget* parent = nullptr, int id = 0);

    // Adds a row (Big5 text, cut to 79 bytes at a character boundary).
    int AddString(const char* big5, intptr_t itemData = 0);
    // Adds many rows at once (as AddString each; data[i] for rows[i]): one
    // insertion for the whole list.
    void AddStrings(const std::vector<std::string>& big5Rows, const std::vector<intptr_t>& itemData);
    // The same for the first n rows of arrays a caller keeps (data may be
    // null: 0 for each).
    void AddStrings(const std::string* big5Rows, const intptr_t* itemData, size_t n);
    // These n rows in place of all rows, as clear() and AddStrings would
    // leave the list; rows already there are refilled rather than made anew.
    void SetStrings(const std::string* big5Rows, const intptr_t* itemData, size_t n);
    void SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;
    // The text colour of a row with this item data; other values are black.
    static COLORREF TextColour(intptr_t itemData);
    // Paints one row as the list does (selected rows yellow on navy).
    static void DrawRow(CDC& dc, const CRect& rc, const char* big5, intptr_t itemData, bool selected);

    QWidget* widget() override { return this; }
};
