/*
 * Encodes a combo box's items and current text in code page 950 and passes them to the overload
 * that builds the history.
 */
#include "terminal/view/ComboHistory.h"

#include "platform/text/CodePage.h"

#include <QComboBox>

#include <string>
#include <vector>

int UpdateComboHistory(char (*history)[kComboSlotSize], QComboBox* combo, int maxEntries)
{
    if (!combo)
        return 0;
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(plat::EncodeText(950, combo->itemText(i)));
    return UpdateComboHistory(history, plat::EncodeText(950, combo->currentText()), items, maxEntries);
}
