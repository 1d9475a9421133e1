/*
 * Turns a Qt key press into a Windows virtual-key number by testing the contiguous key ranges
 * first and a table of single keys last, keeping no state.
 */
#include "terminal/analysis/AnalysisKeys.h"

#include <QKeyEvent>

int AnalysisVirtualKey(const QKeyEvent* e)
{
    if (!e)
        return 0;
    const int k = e->key();
    // Just the keypad plus has a code; a plus from the main keys matches no later test and ends as
    // 0.
    if (k == Qt::Key_Plus && (e->modifiers() & Qt::KeypadModifier))
        return kVkAdd;
    // Qt::Key_C, two past Key_A, gives 'A' + 2 = 0x43.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return 0x70 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: case Qt::Key_Backtab: return kVkTab;
    case Qt::Key_Return: case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return kVkPrior;
    case Qt::Key_PageDown: return kVkNext;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}
