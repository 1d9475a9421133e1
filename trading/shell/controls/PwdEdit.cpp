/*
 * Keeps a password out of the edit control's own text by holding it in a private buffer and
 * showing asterisks for it. In enciphered mode the buffer rests as ciphertext; an edit runs
 * Decipher, changes the plain bytes in place and ends in Finish, which enciphers again and
 * redraws. m_storedLength counts the bytes held and m_plainLength the characters shown, and the
 * two must agree with the window. SetupBuffers has to run first, as keystrokes are ignored while
 * the buffer is empty. In plain mode the same path works without the cipher.
 */
#include "trading/shell/controls/PwdEdit.h"

#include "outside/cryptel/Session.h"
#include "shared/SessionCrypto.h"
#include "trading/link/TradeText.h"
#include "trading/link/WtSession.h"

#include <QKeyEvent>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr unsigned kPlainModeCap = 255;
}

// Counts up until one more character would overflow the record's text field, so the limit follows
// the cipher's size rule instead of a fixed number.
unsigned CPwdEdit::MaxSecureLength()
{
    unsigned n = 0;
    while (TSession::EncryptedSize(n + 1) <= sizeof(SecurePwdRecord::text))
        ++n;
    return n;
}

void CPwdEdit::WipeBytes(void* p, size_t n)
{
    // Writing through a volatile pointer keeps the compiler from dropping the writes as dead
    // stores when the memory is not read again.
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    while (n--)
        *b++ = 0;
}

CPwdEdit::CPwdEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(false);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Catches text changes that did not come from the control itself; m_setting marks its own.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_setting)
            OnUpdate();
    });
}

CPwdEdit::~CPwdEdit()
{
    ClearText();
}

// The old text is wiped before the buffer is reassigned, because a reallocation could leave its
// bytes behind. The mode must be stored before Enciphered() is asked. The crypto context is not
// owned and must outlive its use here.
void CPwdEdit::SetupBuffers(int mode, unsigned maxLength, int kind, CSessionCrypto* crypto)
{
    ClearText();
    m_crypto = crypto ? crypto : &g_localCrypto;
    m_mode = mode;
    m_kind = kind;
    // The enciphered text must fit the 50 bytes of a SecurePwdRecord, and
    // the buffer must hold the whole enciphered size, not a guessed margin.
    m_maxLength = std::min(maxLength, Enciphered() ? MaxSecureLength() : kPlainModeCap);
    // The extra byte is for the terminating zero that Decipher writes and Finish looks for.
    const size_t size = Enciphered() ? TSession::EncryptedSize(m_maxLength) + 1 : m_maxLength + 1;
    m_secure.assign(size, 0);
    setMaxLength(int(std::max(1u, m_maxLength)));
    SetWindowText(QString());
}

void CPwdEdit::GetSecureText(SecurePwdRecord* record) const
{
    if (!record || !Enciphered())
        return;
    // Clearing the whole record first leaves zeros behind the ciphertext. The bytes are copied as
    // they are held, so nothing is deciphered here. In plain mode the record stays untouched.
    std::memset(record, 0, sizeof(*record));
    const int n = std::min(m_storedLength, int(sizeof(record->text)));
    if (n > 0)
        std::memcpy(record->text, m_secure.data(), size_t(n));
    record->length = n;
}

unsigned CPwdEdit::IsSameSecureText(const SecurePwdRecord* record) const
{
    constexpr int kRoom = int(sizeof(record->text));
    if (!record || !Enciphered() || !m_crypto)
        return 0;
    if (record->length < 0 || record->length > kRoom || m_storedLength < 0 || m_storedLength > kRoom)
        return 0;
    // An empty side has no ciphertext to decipher: two empty texts match, and an empty one never
    // matches a filled one.
    if (record->length == 0 || m_storedLength == 0)
        return record->length == m_storedLength ? 1 : 0;
    // Every enciphering draws a fresh IV, so the same text typed twice never
    // gives the same bytes: compare the plain forms, in copies wiped at once.
    uint8_t theirs[sizeof(record->text)];
    uint8_t ours[sizeof(record->text)];
    std::memcpy(theirs, record->text, size_t(record->length));
    std::memcpy(ours, m_secure.data(), size_t(m_storedLength));
    const int a = m_crypto->DecryptLocal(theirs, record->length);
    const int b = m_crypto->DecryptLocal(ours, m_storedLength);
    // The length test comes first, so the comparison reads only deciphered bytes. CRYPTO_memcmp
    // takes the same time wherever the first difference lies.
    const bool same = a >= 0 && a == b && CRYPTO_memcmp(theirs, ours, size_t(a)) == 0;
    WipeBytes(theirs, sizeof(theirs));
    WipeBytes(ours, sizeof(ours));
    return same ? 1 : 0;
}

// Deciphers inside the buffer itself, so Finish must follow whether or not the texts match. An
// empty string matches an empty field. Since Finish sets the window text again, a selection is
// lost, but the caret stays.
int CPwdEdit::IsSameAsText(const char* plain)
{
    if (!plain || !Enciphered() || m_secure.empty())
        return 0;
    if (!Decipher())
        return 0;
    const size_t n = size_t(m_plainLength);
    const bool same = std::strlen(plain) == n && std::memcmp(plain, m_secure.data(), n) == 0;
    Finish(cursorPosition());
    return same ? 1 : 0;
}

void CPwdEdit::ClearText()
{
    if (!m_secure.empty())
        WipeBytes(m_secure.data(), m_secure.size());
    m_plainLength = 0;
    m_storedLength = 0;
    // The shown asterisks go too, or the next key would meet a text longer
    // than what is held and be dropped.
    if (!text().isEmpty())
        SetWindowText(QString());
}

bool CPwdEdit::KindAccepts(int ch) const
{
    const bool digit = ch >= '0' && ch <= '9';
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    switch (m_kind) {
    case kKindDigits: return digit;
    case kKindLetters: return letter;
    case kKindAlnum: return digit || letter;
    // Any kind without a case of its own accepts the printable ASCII range.
    default: return ch >= 0x20 && ch <= 0x7E;
    }
}

// Brings the text into plain form inside the secure buffer.
bool CPwdEdit::Decipher()
{
    if (m_secure.empty())
        return false;
    // Nothing stored means there is nothing to decipher; in plain mode the buffer already holds
    // the text and just the length is taken over.
    if (!Enciphered() || m_storedLength == 0) {
        m_plainLength = Enciphered() ? 0 : m_storedLength;
        return true;
    }
    const int n = m_crypto ? m_crypto->DecryptLocal(m_secure.data(), m_storedLength) : -1;
    // A length equal to the buffer size is refused as well, because the terminator needs a byte.
    // Text that cannot be deciphered is dropped and the field starts empty.
    if (n < 0 || size_t(n) >= m_secure.size()) {
        ClearText();
        SetWindowText(QString());
        return false;
    }
    m_secure[size_t(n)] = 0;
    m_plainLength = n;
    return true;
}

// Enciphers the changed text again and shows it.
void CPwdEdit::Finish(int caret)
{
    // The length is recounted up to the first zero, so callers must have zeroed the tail after
    // shortening the text. Typed characters start at 0x20, so a zero cannot be part of it.
    m_plainLength = int(strnlen(reinterpret_cast<const char*>(m_secure.data()), m_secure.size() - 1));
    QString shown;
    if (Enciphered()) {
        if (m_plainLength > 0) {
            const int n = m_crypto ? m_crypto->EncryptLocal(m_secure.data(), m_plainLength) : -1;
            if (n < 0) {
                // No local key: never keep the text in plain form.
                ClearText();
            } else {
                m_storedLength = n;
            }
        } else {
            ClearText();
        }
        // Built after the enciphering, because a failure there clears m_plainLength and the window
        // must then be empty too.
        shown = QString(m_plainLength, QLatin1Char('*'));
    } else {
        m_storedLength = m_plainLength;
        shown = QString::fromLatin1(reinterpret_cast<const char*>(m_secure.data()), m_plainLength);
    }
    SetWindowText(shown);
    // Comes after the text is set, since setText moves the cursor to the end.
    setCursorPosition(std::clamp(caret, 0, m_plainLength));
}

void CPwdEdit::SetWindowText(const QString& text)
{
    m_setting = true;
    setText(text);
    m_setting = false;
}

// Refused keys also answer true, so the caller does not pass them on. Selection and caret are read
// from the window, whose asterisks stand one for one for the held characters.
bool CPwdEdit::PutChar(int ch)
{
    if (m_secure.empty())
        return true;
    const bool back = ch == 8;
    if (back) {
        if (m_storedLength == 0)
            return true;
    } else if (ch < 0x20 || ch > 0x7E || !KindAccepts(ch)) {
        return true;
    }
    const bool hasSel = hasSelectedText();
    int selStart = hasSel ? selectionStart() : cursorPosition();
    int selEnd = hasSel ? selStart + int(selectedText().size()) : selStart;
    if (back && !hasSel && selStart == 0)
        return true;
    if (!Decipher())
        return true;
    // Positions from the window mean nothing if its length differs from the held text, so both are
    // emptied instead of editing the wrong character.
    if (int(text().size()) != m_plainLength) {
        ClearText();
        SetWindowText(QString());
        return true;
    }
    char* buf = reinterpret_cast<char*>(m_secure.data());
    int len = m_plainLength;
    selStart = std::clamp(selStart, 0, len);
    selEnd = std::clamp(selEnd, selStart, len);
    int caret = selStart;
    // Without a selection the character before the caret goes: "1234" with the caret at 2 closes
    // up to "134" and the caret moves to 1.
    if (back) {
        const int from = hasSel ? selStart : selStart - 1;
        const int to = hasSel ? selEnd : selStart;
        std::memmove(buf + from, buf + to, size_t(len - to));
        len -= to - from;
        caret = from;
    } else {
        // A full field refuses the key, yet Finish is still needed to encipher the opened text
        // again. A selection bypasses the limit because removing it frees at least one place.
        if (!hasSel && (len >= int(m_maxLength) || selStart > len)) {
            Finish(selStart);
            return true;
        }
        // Closes the selection first, then opens a gap of one. In "1234" with "23" selected,
        // typing 9 gives "14", then "194" with the caret at 2.
        std::memmove(buf + selStart, buf + selEnd, size_t(len - selEnd));
        len -= selEnd - selStart;
        std::memmove(buf + selStart + 1, buf + selStart, size_t(len - selStart));
        buf[selStart] = char(ch);
        ++len;
        caret = selStart + 1;
    }
    // Clears the leftovers of the longer text; without this, Finish would count them as part of
    // it.
    std::memset(buf + len, 0, m_secure.size() - size_t(len));
    Finish(caret);
    return true;
}

void CPwdEdit::DeleteKey()
{
    if (m_secure.empty() || m_storedLength == 0)
        return;
    const bool hasSel = hasSelectedText();
    int selStart = hasSel ? selectionStart() : cursorPosition();
    int selEnd = hasSel ? selStart + int(selectedText().size()) : selStart;
    if (!Decipher())
        return;
    char* buf = reinterpret_cast<char*>(m_secure.data());
    const int len = m_plainLength;
    selStart = std::clamp(selStart, 0, len);
    selEnd = std::clamp(selEnd, selStart, len);
    // With no selection the character after the caret goes. At the end of the text the range stays
    // empty, and Finish merely restores the ciphertext.
    if (!hasSel && selStart < len)
        selEnd = selStart + 1;
    std::memmove(buf + selStart, buf + selEnd, size_t(len - selEnd));
    std::memset(buf + len - (selEnd - selStart), 0, m_secure.size() - size_t(len - (selEnd - selStart)));
    Finish(selStart);
}

void CPwdEdit::OnUpdate()
{
    const QString shown = text();
    if (Enciphered()) {
        if (shown.isEmpty()) {
            ClearText();
            return;
        }
        // Asterisks carry no password, so foreign or surplus text is replaced by the mask for what
        // is already held.
        const bool foreign = std::any_of(shown.begin(), shown.end(), [](QChar c) { return c != QLatin1Char('*'); });
        if (foreign || int(shown.size()) > m_plainLength)
            SetWindowText(QString(m_plainLength, QLatin1Char('*')));
        return;
    }
    std::string plain;
    for (QChar c : shown.left(int(m_maxLength)))
        plain += c.unicode() < 0x80 ? char(c.unicode()) : '\x7F';
    const bool printable = std::all_of(plain.begin(), plain.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (!m_secure.empty() && printable && ValidateInputText(plain, m_kind)) {
        WipeBytes(m_secure.data(), m_secure.size());
        std::memcpy(m_secure.data(), plain.data(), plain.size());
        m_plainLength = m_storedLength = int(plain.size());
    } else {
        SetWindowText(QString::fromLatin1(reinterpret_cast<const char*>(m_secure.data()), m_storedLength));
    }
    WipeBytes(plain.data(), plain.size());
}

void CPwdEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Shift and the keypad flag are ignored, so capitals and number pad digits count as plain
    // typing. Shift+Delete is kept from DeleteKey because it is a cut shortcut.
    const auto mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (key == Qt::Key_Delete && !(event->modifiers() & Qt::ShiftModifier)) {
        DeleteKey();
        return;
    }
    if (key == Qt::Key_Backspace) {
        PutChar(8);
        return;
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        // These keys move the caret or selection without changing text, so the base class may
        // handle them.
        if (!(mods & ~Qt::ControlModifier)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Ignoring the event passes it to the parent, where the dialog can move the focus, confirm
        // or close.
        event->ignore();
        return;
    default:
        break;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Everything else that could change the text (paste, cut, undo, ...) is
    // swallowed; only a plain printable character gets in.
    const QString t = event->text();
    if (mods == Qt::NoModifier && t.size() == 1 && t[0].unicode() >= 0x20 && t[0].unicode() <= 0x7E)
        PutChar(int(t[0].unicode()));
    event->accept();
}

void CPwdEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted without calling the base class, so neither this nor the input method handler below
    // opens a way to insert text.
    event->accept();
}

void CPwdEdit::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();
}
