/*
 * Limits a line edit to the characters its mode allows, in two stages. keyPressEvent drops a
 * refused printable key before it reaches the field, and OnUpdate, run on each textChanged, cuts
 * whatever else got in. Both stages read the same character sets through ModeSet. A mode changed
 * later is applied to text already there only at the next change.
 */
#include "shared/controls/FilterEdit.h"

#include <QKeyEvent>

namespace {

const QString kDigits = QStringLiteral("0123456789");
const QString kHex = QStringLiteral("0123456789ABCDEFabcdef");
const QString kSymbolsA = QStringLiteral("~!@#$%^&*()_+|-=\\{}[]:\";'<>?,./");
const QString kSymbolsB = QStringLiteral("~!@#$%^&*()_+|-=\\{}[]:\";'<>?,");
const QString kSymbolsC = QStringLiteral("~!@#$%^&*()_+|-=\\{}[]:\";'<>?,/");

// The set of a mode and whether it lists what is allowed (true) or refused.
bool ModeSet(int mode, const QString** set)
{
    // A null set means no filtering; callers test for it before they use the returned flag.
    switch (mode) {
    case 1: *set = &kDigits; return true;
    case 2: *set = &kSymbolsA; return false;
    case 3: *set = &kSymbolsB; return false;
    case 4: *set = &kSymbolsC; return false;
    case 5: *set = &kHex; return true;
    default: *set = nullptr; return false;
    }
}

} // namespace

CFilterEdit::CFilterEdit(QWidget* parent, int id) : QLineEdit(parent)
{
    setObjectName(QString::number(id));
    connect(this, &QLineEdit::textChanged, this, [this] { OnUpdate(); });
}

bool CFilterEdit::Accepts(int mode, QChar c)
{
    const QString* set = nullptr;
    const bool allowList = ModeSet(mode, &set);
    if (!set)
        return true;
    return allowList ? set->contains(c) : !set->contains(c);
}

QString CFilterEdit::Correct(int mode, const QString& text)
{
    const QString* set = nullptr;
    const bool allowList = ModeSet(mode, &set);
    if (!set)
        return text;
    // Keeps the leading run of accepted characters and drops the rest: with digits only, "12a34"
    // becomes "12", not "1234".
    int n = 0;
    while (n < text.size() && (allowList ? set->contains(text[n]) : !set->contains(text[n])))
        ++n;
    return text.left(n);
}

void CFilterEdit::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    // Only printable single-byte characters are tested; control keys and
    // double-byte characters go on (the correction still cuts the latter).
    if (t.size() == 1 && t[0].unicode() >= 0x20 && t[0].unicode() < 0x7F && !Accepts(m_nMode, t[0])) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void CFilterEdit::OnUpdate()
{
    if (m_correcting)
        return;
    const QString now = text();
    const QString corrected = Correct(m_nMode, now);
    if (corrected == now)
        return;
    // setText below emits textChanged again, which would re-enter this function; the flag makes
    // that inner call return at once.
    m_correcting = true;
    // Taken before setText, which moves the cursor to the end and drops the selection. Both ends
    // are then clamped to the shorter text: a cursor at 4 in "12a3" lands at 2 in "12".
    const int start = selectionStart() >= 0 ? selectionStart() : cursorPosition();
    const int end = selectionStart() >= 0 ? selectionStart() + selectionLength() : cursorPosition();
    setText(corrected);
    const int s = std::min<int>(start, corrected.size());
    const int e = std::min<int>(end, corrected.size());
    if (e > s)
        setSelection(s, e - s);
    else
        setCursorPosition(s);
    m_correcting = false;
}
