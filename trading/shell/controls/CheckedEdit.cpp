/*
 * Checks the text after it has changed, through the edit's own textChanged signal, and remembers
 * the last text that passed. m_setting marks the setText calls made here, which raise the same
 * signal and would otherwise be checked again.
 */
#include "trading/shell/controls/CheckedEdit.h"

#include "trading/link/TradeText.h"

CCheckedEdit::CCheckedEdit(int kind, QWidget* parent) : QLineEdit(parent), m_kind(kind)
{
    QObject::connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { OnEdited(t); });
}

void CCheckedEdit::SetTextUnchecked(const QString& text)
{
    m_setting = true;
    setText(text);
    m_accepted = text;
    m_setting = false;
}

void CCheckedEdit::OnEdited(const QString& text)
{
    if (m_setting)
        return;
    // Characters outside ASCII fail every kind but 0.
    bool ok = m_kind == 0 || text.isEmpty();
    if (!ok) {
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        // ValidateInputText runs for pure ASCII alone, where one character is one byte.
        ok = ascii && ValidateInputText(text.toStdString(), m_kind);
    }
    if (ok) {
        m_accepted = text;
        return;
    }
    m_setting = true;
    setText(m_accepted);
    setCursorPosition(int(m_accepted.size()));
    m_setting = false;
}
