#pragma once
// The flat drop-down list of the plug-in's dialogs: a one-pixel frame, no
// bevel, items with a number beside their text (the item data).

#include <QComboBox>

namespace moxavel {

class CFlatComboBox : public QComboBox {
public:
    explicit CFlatComboBox(QWidget* parent = nullptr, int id = 0);

    // The new item's index.
    int AddString(const QString& text, int data = 0);
    // A GBK text, shown as the display text.
    int AddGbkString(const char* gbk, int data = 0);
    int GetCount() const { return count(); }
    // -1 when nothing is selected.
    int GetCurSel() const { return currentIndex(); }
    // -1 for an index outside the items (nothing selected).
    int SetCurSel(int index);
    // 0 for an index outside the items.
    int GetItemData(int index) const;
    void ResetContent() { clear(); }
};

} // namespace moxavel
