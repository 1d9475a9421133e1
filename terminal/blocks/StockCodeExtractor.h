#pragma once
// The finder of securities in free text (a pasted newsletter, a web page, a
// spreadsheet column): six-digit codes and security names. One global
// instance serves the block manager's text import and the clipboard monitor;
// its dictionary is built once per run for both exchanges.
//
// Texts are scanned in the script the security names are held in (the
// records' display script): callers convert what the user typed or pasted
// with TextForScan first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <string>
#include <vector>

class QString;

class CStockCodeExtractor {
public:
    static constexpr int kMaxKeyText = 20;
    static constexpr int kMaxDigitRun = 21;

    // Key of the dictionary: byte 0 kind (1 code, 2 name), bytes 1-2 the
    // text's length, bytes 3-23 the text and its NUL.
    using Key = std::array<uint8_t, 24>;
    static Key MakeKey(int kind, const char* text, size_t length);
    // Kind first, then the text as unsigned bytes; the length takes no part.
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const;
    };
    // The same equality for the dictionary's hash table: kind and text.
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct KeyEqual {
        bool operator()(const Key& a, const Key& b) const;
    };

    CStockCodeExtractor();
    virtual ~CStockCodeExtractor();

    // Adds a security's code and, with names, its name without spaces.
    // Indexes are not registered; a later registration of the same code or
    // name takes the key over.
    void Register(int number, bool withNames);
    // Every security of both exchanges, with names.
    void RegisterAll();
    void ClearResult() { m_result.clear(); m_seen.clear(); }

    // Examines the text at p (bit 0 of flags: codes, bit 1: names) and
    // returns the next position; last is the text's last character.
    const char* ExtractNext(int flags, const char* p, const char* last);
    // The calling loop over a whole text: the result is cleared first.
    void Scan(const char* text, size_t length, int flags = 3);

    const std::vector<int32_t>& Result() const { return m_result; }
    int ResultCount() const { return static_cast<int>(m_result.size()); }
    const std::vector<uint16_t>& NameLengths() const { return m_nameLengths; }
    size_t DictionarySize() const { return m_dictionary.size(); }
    // One dictionary lookup, for measuring against the scan.
    int Lookup(int kind, const char* text, size_t length) const;

private:
    void Insert(int kind, const char* text, size_t length, int number);
    void Found(int number);
    bool AtCharacterStart(const char* p);

    // Looked up for every name length at every character of a scanned text:
    // a hash table, one probe per look-up.
    std::unordered_map<Key, int32_t, KeyHash, KeyEqual> m_dictionary;
    std::vector<uint16_t> m_nameLengths;
    std::vector<int32_t> m_result;
    std::vector<bool> m_seen;
    // Where the scan knows characters to start: the text that Scan runs
    // over and the next character start found so far.
    const char* m_textBegin = nullptr;
    const char* m_textEnd = nullptr;
    const char* m_nextStart = nullptr;
};

// The global finder, made (and filled with every security) on first use.
CStockCodeExtractor& CodeScanner();
// Whether it has been made.
bool CodeScannerExists();
// Drops it (the main frame goes, or a test starts anew).
void ResetCodeScanner();

// A text the user typed or pasted, in the records' script (traditional
// Big5): simplified characters are turned to their traditional forms.
std::string TextForScan(const QString& text);

// Scans a text with the global finder and returns the securities found, at
// most `limit`, in the order first mentioned.
std::vector<int16_t> FindStocksInText(const std::string& scanText, size_t limit = 6000);
