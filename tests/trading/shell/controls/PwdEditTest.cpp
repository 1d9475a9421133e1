/*
 * Drives the password edit with synthetic key events and checks three things after each step: the
 * asterisks on show, the stored record and the text that record decrypts to. The fixture creates
 * the local key first, then hands the crypto object to the edit, since typed text can only be kept
 * once a key exists. Tests type through the key helpers and read back through a decrypted copy.
 * Calling the buffer setup again gives a test an empty edit with a new limit, character kind or
 * mode.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <functional>

#include <cstring>
#include <string>

#include "outside/cryptel/Session.h"
#include "shared/SessionCrypto.h"
#include "trading/shell/controls/PwdEdit.h"

namespace {

// Key presses sent to the widget as the window system would.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {})
{
    // sendEvent delivers synchronously and does not take ownership, so the events can live on the
    // stack. It also goes straight to the given widget, whichever one has the focus.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}
void Key(QWidget* w, char c)
{
    // Qt key codes for letters equal the upper-case ASCII codes, so 'b' maps to Key_B without
    // Shift, while 'B' already has the value of Key_B and gets Shift added. The character itself
    // travels in the text argument.
    const int key = (c >= 'a' && c <= 'z') ? Qt::Key_A + (c - 'a') : int(static_cast<unsigned char>(c));
    Key(w, key, (c >= 'A' && c <= 'Z') ? Qt::ShiftModifier : Qt::NoModifier, QString(QChar(c)));
}

class PwdEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        crypto.CreateLocalKey();
        edit.SetupBuffers(CPwdEdit::kEnciphered, 8, CPwdEdit::kKindAny, &crypto);
        edit.show();
        edit.setFocus();
    }
    void Type(const char* s)
    {
        for (; *s; ++s)
            Key(&edit, *s);
    }
    std::string Plain()
    {
        SecurePwdRecord r;
        edit.GetSecureText(&r);
        // Decryption works in place on the local copy, so the edit's own record stays enciphered.
        // A negative result becomes a marker text that matches no expected password.
        if (crypto.DecryptRecord(r) < 0)
            return "<bad>";
        return std::string(reinterpret_cast<char*>(r.text), size_t(r.length));
    }
    // Declared before the edit, so it is destroyed after the edit that was given its address.
    CSessionCrypto crypto;
    CPwdEdit edit;
};

TEST_F(PwdEdit, TypedTextIsHeldEncipheredAndShownAsAsterisks)
{
    Type("12345678");
    EXPECT_EQ(edit.text(), QString("********"));
    EXPECT_EQ(Plain(), "12345678");
    // The stored bytes are not the plain text.
    SecurePwdRecord r;
    edit.GetSecureText(&r);
    // The unary plus passes a copy of the number, so the macro binds no reference to the record's
    // member.
    EXPECT_GT(+r.length, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.text), 8).find("1234"), std::string::npos);
    // A ninth character is refused and the stored text is unchanged.
    Type("9");
    EXPECT_EQ(edit.text(), QString("********"));
    EXPECT_EQ(Plain(), "12345678");
    EXPECT_EQ(edit.IsSameAsText("12345678"), 1);
    EXPECT_EQ(edit.IsSameAsText("1234567"), 0);
    EXPECT_EQ(edit.IsSameAsText(nullptr), 0);
    EXPECT_EQ(Plain(), "12345678");
}

TEST_F(PwdEdit, EditingKeys)
{
    // Typing leaves the cursor at the end, so each action moves it or selects first where that
    // matters. For example, setSelection(1, 2) on "abcdef" covers "bc", and Backspace leaves
    // "adef".
    struct Case {
        const char* typed;
        std::function<void(CPwdEdit&)> act;
        const char* expect;
    } cases[] = {
        {"abc", [](CPwdEdit& e) { Key(&e, Qt::Key_Backspace); }, "ab"},
        {"abc", [](CPwdEdit& e) { e.setCursorPosition(1); Key(&e, Qt::Key_Backspace); }, "bc"},
        {"abc", [](CPwdEdit& e) { e.setCursorPosition(1); Key(&e, Qt::Key_Delete); }, "ac"},
        {"abc", [](CPwdEdit& e) { Key(&e, Qt::Key_Delete); }, "abc"},
        {"abc", [](CPwdEdit& e) { e.setCursorPosition(0); Key(&e, Qt::Key_Backspace); }, "abc"},
        {"abc", [](CPwdEdit& e) { e.setCursorPosition(1); Key(&e, 'x'); }, "axbc"},
        {"abcdef", [](CPwdEdit& e) { e.selectAll(); Key(&e, 'z'); }, "z"},
        {"abcdef", [](CPwdEdit& e) { e.setSelection(1, 2); Key(&e, Qt::Key_Backspace); }, "adef"},
        {"abcdef", [](CPwdEdit& e) { e.setSelection(2, 3); Key(&e, Qt::Key_Delete); }, "abf"},
        {"abcdef", [](CPwdEdit& e) { Key(&e, Qt::Key_A, Qt::ControlModifier); Key(&e, Qt::Key_Delete); }, ""},
    };
    for (auto& c : cases) {
        // Setting up again discards the previous case's text; otherwise the cases would add up and
        // run into the limit of 8.
        edit.SetupBuffers(CPwdEdit::kEnciphered, 8, CPwdEdit::kKindAny, &crypto);
        Type(c.typed);
        c.act(edit);
        EXPECT_EQ(Plain(), c.expect) << c.typed;
        // The asterisks must shrink and grow with the stored text, one for each character.
        EXPECT_EQ(edit.text().size(), qsizetype(std::strlen(c.expect))) << c.typed;
    }
}

TEST_F(PwdEdit, CharacterKinds)
{
    // A character of the wrong kind is skipped without ending the input: "1a2B" limited to digits
    // still takes the 2 after the refused a, giving "12".
    struct Case {
        int kind;
        const char* typed;
        const char* expect;
    } cases[] = {
        {CPwdEdit::kKindDigits, "1a2B", "12"},
        {CPwdEdit::kKindLetters, "1a2B", "aB"},
        {CPwdEdit::kKindAlnum, "1a-B", "1aB"},
        {CPwdEdit::kKindAny, "1 -~", "1 -~"},
    };
    for (auto& c : cases) {
        edit.SetupBuffers(CPwdEdit::kEnciphered, 8, c.kind, &crypto);
        Type(c.typed);
        EXPECT_EQ(Plain(), c.expect) << c.kind;
    }
    // Backspace on an empty edit does nothing.
    edit.SetupBuffers(CPwdEdit::kEnciphered, 8, CPwdEdit::kKindDigits, &crypto);
    Key(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.storedLength(), 0);
    EXPECT_EQ(edit.text(), QString());
}

TEST_F(PwdEdit, PasteAndForeignChangesAreRefused)
{
    Type("4321");
    SecurePwdRecord before;
    // Snapshot of the enciphered record, against which the later steps prove that the refused
    // input changed nothing.
    edit.GetSecureText(&before);
    QApplication::clipboard()->setText("99999");
    Key(&edit, Qt::Key_V, Qt::ControlModifier);
    Key(&edit, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(edit.IsSameSecureText(&before), 1u);
    // The edit's own paste, and any text set from outside, show the
    // previous asterisks again.
    edit.paste();
    EXPECT_EQ(edit.text(), QString("****"));
    edit.setText("****xy");
    EXPECT_EQ(edit.text(), QString("****"));
    EXPECT_EQ(edit.IsSameSecureText(&before), 1u);
    EXPECT_EQ(Plain(), "4321");
    // Copy and cut put nothing of the password on the clipboard.
    edit.selectAll();
    Key(&edit, Qt::Key_C, Qt::ControlModifier);
    Key(&edit, Qt::Key_X, Qt::ControlModifier);
    // The clipboard still holds the text put there earlier, so neither shortcut wrote to it, and
    // the cut removed nothing either.
    EXPECT_EQ(QApplication::clipboard()->text(), QString("99999"));
    EXPECT_EQ(Plain(), "4321");
    // The next keystroke changes the stored text.
    Type("5");
    EXPECT_EQ(edit.IsSameSecureText(&before), 0u);
    // Clearing the window by any means empties the password.
    edit.clear();
    EXPECT_EQ(edit.storedLength(), 0);
    EXPECT_EQ(Plain(), "");
}

TEST_F(PwdEdit, LengthIsBoundedByTheRecord)
{
    // A settings value far over what a record holds is cut to what fits.
    edit.SetupBuffers(CPwdEdit::kEnciphered, 200, CPwdEdit::kKindAny, &crypto);
    EXPECT_EQ(edit.maxLength(), CPwdEdit::MaxSecureLength());
    EXPECT_LE(TSession::EncryptedSize(edit.maxLength()), sizeof(SecurePwdRecord::text));
    const std::string longText(60, 'k');
    Type(longText.c_str());
    EXPECT_EQ(Plain(), longText.substr(0, edit.maxLength()));
    // Full-block lengths, where the cipher grows most, keep within the buffer.
    for (unsigned n : {16u, 31u}) {
        edit.SetupBuffers(CPwdEdit::kEnciphered, n, CPwdEdit::kKindAny, &crypto);
        const std::string t(n, 'q');
        Type(t.c_str());
        EXPECT_EQ(Plain(), t);
    }
}

TEST_F(PwdEdit, WithoutLocalKeyNothingIsKept)
{
    // CreateLocalKey is not called here, so the typed characters must vanish from both the store
    // and the display instead of staying in plain form.
    CSessionCrypto noKey;
    edit.SetupBuffers(CPwdEdit::kEnciphered, 8, CPwdEdit::kKindAny, &noKey);
    Type("123");
    EXPECT_EQ(edit.storedLength(), 0);
    EXPECT_EQ(edit.text(), QString());
}

TEST_F(PwdEdit, PlainModeChecksTheWholeText)
{
    edit.SetupBuffers(0, 8, CPwdEdit::kKindDigits, &crypto);
    Type("12a3");
    // Keystrokes are filtered one by one, so only the a is lost. A text set as a whole is taken or
    // refused as a whole: "45x" brings "123" back, while "456" replaces it.
    EXPECT_EQ(edit.text(), QString("123"));
    edit.setText("45x");
    EXPECT_EQ(edit.text(), QString("123"));
    edit.setText("456");
    EXPECT_EQ(edit.plainLength(), 3);
    SecurePwdRecord r;
    // The fill pattern makes a write visible: an untouched length reads as four 0x55 bytes.
    std::memset(&r, 0x55, sizeof r);
    edit.GetSecureText(&r); // plain mode: left alone
    EXPECT_EQ(+r.length, 0x55555555);
}

} // namespace

TEST_F(PwdEdit, SameTextTypedAgainComparesEqualAndClearingEmptiesTheField)
{
    Type("2468");
    SecurePwdRecord first;
    edit.GetSecureText(&first);
    CPwdEdit other;
    other.SetupBuffers(CPwdEdit::kEnciphered, 8, CPwdEdit::kKindAny, &crypto);
    other.show();
    other.setFocus();
    for (const char* s = "2468"; *s; ++s)
        Key(&other, *s);
    SecurePwdRecord second;
    other.GetSecureText(&second);
    // Two encipherings of one text differ as bytes but hold the same text.
    EXPECT_NE(std::memcmp(first.text, second.text, size_t(first.length)), 0);
    EXPECT_EQ(other.IsSameSecureText(&first), 1u);
    EXPECT_EQ(edit.IsSameSecureText(&second), 1u);

    // Turns "2468" into "2469", equal in length but not in content, so comparing lengths alone
    // would not pass.
    Key(&other, Qt::Key_Backspace);
    Key(&other, '9');
    EXPECT_EQ(other.IsSameSecureText(&first), 0u);

    // After clearing, the field is empty and the next key is taken.
    edit.ClearText();
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(edit.IsSameSecureText(&first), 0u);
    Key(&edit, '7');
    EXPECT_EQ(edit.text(), QString("*"));
    EXPECT_EQ(Plain(), "7");
}
