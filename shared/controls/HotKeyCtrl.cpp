/*
 * Holds a virtual key code with its modifier flags and shows the pair as readable text in a
 * read-only line edit. VirtualKeyOf translates a Qt key into the code that SetHotKey expects, and
 * SetHotKey stores it and sets the text made by Describe. Code 0 stands for no key throughout.
 */
#include "shared/controls/HotKeyCtrl.h"

CHotKeyCtrl::CHotKeyCtrl(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CHotKeyCtrl::SetHotKey(UINT virtualKey, UINT modifiers)
{
    m_key = virtualKey;
    // Other bits are dropped, so the stored flags match what Describe can show.
    m_modifiers = modifiers & (HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT);
    setText(Describe(m_key, m_modifiers));
}

UINT CHotKeyCtrl::VirtualKeyOf(int k)
{
    // Qt numbers these letters and digits by their ASCII codes, which are also their virtual key
    // codes, so no table is needed.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return static_cast<UINT>(k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 0x70 + static_cast<UINT>(k - Qt::Key_F1);
    struct Pair {
        int qt;
        UINT vk;
    };
    // Several Qt keys share one code: Qt reports Shift+Tab as Backtab, and the main and keypad
    // Enter keys are separate there.
    static const Pair keys[] = {
        {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Backtab, 0x09}, {Qt::Key_Return, 0x0D},
        {Qt::Key_Enter, 0x0D},     {Qt::Key_Pause, 0x13},    {Qt::Key_Escape, 0x1B},  {Qt::Key_Space, 0x20},
        {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},     {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},   {Qt::Key_Down, 0x28},
        {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},   {Qt::Key_Meta, 0x5B},    {Qt::Key_Super_L, 0x5B},
        {Qt::Key_Super_R, 0x5C},   {Qt::Key_Menu, 0x5D},
    };
    for (const Pair& p : keys)
        if (p.qt == k)
            return p.vk;
    return 0;
}

QString CHotKeyCtrl::Describe(UINT vk, UINT modifiers)
{
    // Modifiers without a key also read "None".
    if (!vk)
        return QStringLiteral("None");
    QStringList parts;
    if (modifiers & HOTKEYF_CONTROL)
        parts << QStringLiteral("Ctrl");
    if (modifiers & HOTKEYF_SHIFT)
        parts << QStringLiteral("Shift");
    if (modifiers & HOTKEYF_ALT)
        parts << QStringLiteral("Alt");
    QString key;
    // Letters and digits name themselves; 0x70 to 0x87 are F1 to F24, so 0x74 gives 0x74 - 0x70 +
    // 1 = 5, "F5". With Ctrl and Shift set the result is "Ctrl + Shift + F5".
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        key = QChar(static_cast<char16_t>(vk));
    else if (vk >= 0x70 && vk <= 0x87)
        key = QStringLiteral("F%1").arg(vk - 0x70 + 1);
    else {
        switch (vk) {
        case 0x0D: key = QStringLiteral("Enter"); break;
        case 0x13: key = QStringLiteral("Pause"); break;
        case 0x21: key = QStringLiteral("Page Up"); break;
        case 0x22: key = QStringLiteral("Page Down"); break;
        case 0x23: key = QStringLiteral("End"); break;
        case 0x24: key = QStringLiteral("Home"); break;
        case 0x25: key = QStringLiteral("Left"); break;
        case 0x26: key = QStringLiteral("Up"); break;
        case 0x27: key = QStringLiteral("Right"); break;
        case 0x28: key = QStringLiteral("Down"); break;
        case 0x2D: key = QStringLiteral("Ins"); break;
        case 0x2E: key = QStringLiteral("Del"); break;
        // Codes without a name here appear in hexadecimal, padded to two digits: Backspace shows
        // as "0x08".
        default: key = QStringLiteral("0x%1").arg(vk, 2, 16, QLatin1Char('0')); break;
        }
    }
    parts << key;
    return parts.join(QStringLiteral(" + "));
}
