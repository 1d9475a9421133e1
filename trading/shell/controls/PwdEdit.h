#pragma once
// The password edit of every password field of the trading client. The
// typed text stays enciphered under the local context; the window shows one
// asterisk per character; paste, drops, the context menu and input methods
// are shut out. Callers take the text as a SecurePwdRecord.

#include "shared/SecurityRecord.h"

#include <QLineEdit>

#include <cstdint>
#include <vector>

class CSessionCrypto;

class CPwdEdit : public QLineEdit {
public:
    // Character kinds: which characters may be typed.
    enum { kKindAny = 0, kKindDigits = 1, kKindLetters = 2, kKindAlnum = 3 };
    static constexpr int kEnciphered = 1;
    // The longest text whose enciphered form still fits a SecurePwdRecord.
    static unsigned MaxSecureLength();

    explicit CPwdEdit(QWidget* parent = nullptr);
    ~CPwdEdit() override;

    // Stores the mode, the maximum length (bounded by the record in
    // enciphered mode) and the character kind and gives the control empty
    // buffers. crypto null means the client's local context.
    void SetupBuffers(int mode, unsigned maxLength, int kind, CSessionCrypto* crypto = nullptr);
    // Enciphered mode only; a null record is left alone.
    void GetSecureText(SecurePwdRecord* record) const;
    unsigned IsSameSecureText(const SecurePwdRecord* record) const;
    int IsSameAsText(const char* plain);
    void ClearText();

    // What a keystroke does (also the entry of the on-screen keyboard):
    // a backspace (8) or a printable ASCII character. True when handled.
    bool PutChar(int ch);
    // The delete key.
    void DeleteKey();

    int mode() const { return m_mode; }
    unsigned maxLength() const { return m_maxLength; }
    int kind() const { return m_kind; }
    int plainLength() const { return m_plainLength; }
    int storedLength() const { return m_storedLength; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool Enciphered() const { return m_mode == kEnciphered; }
    bool Decipher();
    void Finish(int caret);
    void OnUpdate();
    void SetWindowText(const QString& text);
    bool KindAccepts(int ch) const;
    static void WipeBytes(void* p, size_t n);

    CSessionCrypto* m_crypto = nullptr;
    std::vector<uint8_t> m_secure;
    int m_mode = 0;
    unsigned m_maxLength = 9;
    int m_kind = 0;
    int m_plainLength = 0;
    int m_storedLength = 0;
    bool m_setting = false;
};
