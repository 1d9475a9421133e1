#pragma once
// What the account-service forms share: the enciphered text files (the
// agreements and the warrant risk text: every whole 8-byte block from the
// start Blowfish-enciphered in ECB mode, the tail of fewer than 8 bytes
// plain), texts longer than the display conversion buffer, the names of the
// market types, the hidden access code of the authoring modes, and the
// opening of links that come with the broker's settings.

#include <cstddef>
#include <functional>
#include <string>

class QString;

namespace accounttext {

// The buffer the texts were read through: a file must be shorter.
constexpr size_t kTextBufferSize = 10485760;

enum class TextRead { Ok, Missing, TooLarge };

// Deciphers the whole blocks of bytes in place (encipher: the reverse).
void CipherWholeBlocks(std::string& bytes, const std::string& key, bool encipher);
// Reads a file whole and deciphers its whole blocks; the text ends at the
// file's end or at an earlier zero byte.
TextRead ReadEncipheredText(const std::string& winPath, const std::string& key, std::string& out);
// Enciphers the text's whole blocks and writes exactly its bytes, beside the
// file first and renamed over it; false when it cannot be written or the
// text does not fit the buffer.
bool WriteEncipheredText(const std::string& winPath, const std::string& key, std::string text);
// A plain text file whole (the authoring copies); false when missing or
// too large.
bool ReadPlainText(const std::string& winPath, std::string& out);

// Display text of a GBK text of any length, and back (converted piece by
// piece at character boundaries, since the conversion buffers are small).
QString LongDisplayText(const std::string& gbk);
std::string LongGbkText(const QString& shown);

// A file name taken from the settings: refused when it could leave the
// program folder or name a device ("\", "/", ":" or "..").
bool IsPlainFileName(const std::string& gbk);

// The names of market types 0 to 17; empty for any other type.
const char* MarketTypeName(int marketType);

// The access code of the hidden modes: connect.cfg [OTHER] "ACCESSCODE"
// (default "gaib").
std::string AccessCode();

// Matches typed characters against the access code: an equal character
// advances, any other sets the match back to the start (the character is
// not tried as a first one). The position lives where the owner keeps it.
class AccessCodeMatcher {
public:
    explicit AccessCodeMatcher(int& position) : m_position(position) {}
    // True when this character completed the code (the match starts again).
    bool Feed(char c);

private:
    int& m_position;
};

// Opens a link of the broker's settings with the desktop: only web
// addresses, never a program or a local file. False when refused or it
// could not be opened.
bool OpenSettingsLink(const std::string& gbk);

} // namespace accounttext
