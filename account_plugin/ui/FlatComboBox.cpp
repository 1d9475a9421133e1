/*
 * Wraps a Qt combo box in index and item-data calls that answer an index outside the items with -1
 * or 0.
 */
#include "account_plugin/ui/FlatComboBox.h"

#include "platform/text/CodePage.h"
#include "platform/ui/Dialog.h"

#include "shared/TextConvert.h"

namespace moxavel {

CFlatComboBox::CFlatComboBox(QWidget* parent, int id) : QComboBox(parent)
{
    if (id)
        plat::Dialog::SetItemId(this, id);
    setEditable(false);
    setFrame(false);
    setStyleSheet(QStringLiteral("QComboBox { border: 1px solid #808080; padding: 1px 4px; background: white; }"
                                 "QComboBox:hover { border-color: #316AC5; }"
                                 "QComboBox::drop-down { border: none; width: 14px; }"));
}

int CFlatComboBox::AddString(const QString& text, int data)
{
    addItem(text, data);
    return count() - 1;
}

int CFlatComboBox::AddGbkString(const char* gbk, int data)
{
    // The text takes two steps, ConvertText from GBK to Big5 and then Big5 to Unicode, so the list
    // shows the same display text as the other controls. A null pointer adds an item with empty
    // text.
    return AddString(plat::DecodeText(CP_BIG5, ConvertText(gbk ? gbk : "")), data);
}

int CFlatComboBox::SetCurSel(int index)
{
    if (index < 0 || index >= count()) {
        setCurrentIndex(-1);
        return -1;
    }
    setCurrentIndex(index);
    return index;
}

int CFlatComboBox::GetItemData(int index) const
{
    return index >= 0 && index < count() ? itemData(index).toInt() : 0;
}

} // namespace moxavel
