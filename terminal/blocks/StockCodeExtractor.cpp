/*
 * Finds securities mentioned in free text by looking codes and blank-free names up in one hash
 * table, keyed by a kind byte and a NUL-padded text. Registration fills the table and collects the
 * name lengths that occur. A scan then walks the text forward, trying a whole digit run as a code
 * and, where a character starts, those lengths as names; Found keeps first mentions in order and
 * drops repeats. The global instance is filled on first use, and text has to pass through
 * TextForScan first, because names are compared byte for byte.
 */
#include "terminal/blocks/StockCodeExtractor.h"

#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The records' names are in the display script (Big5).
constexpr unsigned kScanCodePage = 950;

bool ScanIsDigit(char c) { return c >= '0' && c <= '9'; }

std::unique_ptr<CStockCodeExtractor>& GlobalScanner()
{
    static std::unique_ptr<CStockCodeExtractor> scanner;
    return scanner;
}

} // namespace

CStockCodeExtractor::Key CStockCodeExtractor::MakeKey(int kind, const char* text, size_t length)
{
    // Zeroed first because equality and hash cover the whole text field, where leftover bytes
    // would make equal texts differ. Code 600000 becomes kind 1, length 6, its six digits and 15
    // NULs.
    Key key{};
    key[0] = static_cast<uint8_t>(kind);
    length = std::min<size_t>(length, kMaxKeyText);
    key[1] = static_cast<uint8_t>(length & 0xFF);
    key[2] = static_cast<uint8_t>(length >> 8);
    if (length)
        std::memcpy(key.data() + 3, text, length);
    return key;
}

bool CStockCodeExtractor::KeyLess::operator()(const Key& a, const Key& b) const
{
    if (a[0] != b[0])
        return a[0] < b[0];
    // The texts are NUL-padded, so comparing the whole field orders them as
    // their terminated texts.
    return std::memcmp(a.data() + 3, b.data() + 3, a.size() - 3) < 0;
}

size_t CStockCodeExtractor::KeyHash::operator()(const Key& k) const
{
    // The kind and the NUL-padded text, a word at a time; the length takes
    // no part.
    uint64_t words[3] = {};
    // The 21 text bytes leave the last three bytes of the words zero. The hash must not take in
    // anything KeyEqual ignores, or equal keys could land in different buckets.
    std::memcpy(words, k.data() + 3, k.size() - 3);
    uint64_t h = k[0] * 0x9E3779B97F4A7C15ull;
    for (uint64_t w : words) {
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return static_cast<size_t>(h);
}

bool CStockCodeExtractor::KeyEqual::operator()(const Key& a, const Key& b) const
{
    return a[0] == b[0] && std::memcmp(a.data() + 3, b.data() + 3, a.size() - 3) == 0;
}

CStockCodeExtractor::CStockCodeExtractor() = default;
CStockCodeExtractor::~CStockCodeExtractor() = default;

void CStockCodeExtractor::Insert(int kind, const char* text, size_t length, int number)
{
    m_dictionary[MakeKey(kind, text, length)] = number;
}

void CStockCodeExtractor::Register(int number, bool withNames)
{
    CStockDataStore* store = StockStore();
    // The range is tested before the cast, since 32768 would not fit an int16_t.
    const StockRecord* r = store && number >= 0 && number < 32768 ? store->GetStock(static_cast<int16_t>(number))
                                                                    : nullptr;
    if (!r || IsIndexStock(r))
        return;
    // strnlen stops at the field's size, so a code that fills its array without a NUL is still
    // read correctly.
    const size_t codeLength = strnlen(r->code, sizeof r->code);
    if (codeLength > 0 && codeLength <= kMaxKeyText)
        Insert(1, r->code, codeLength, number);
    if (!withNames)
        return;
    const size_t nameLength = strnlen(r->name, sizeof r->name);
    if (nameLength > kMaxKeyText)
        return;
    std::string compact;
    // ExtractNext drops blanks from the scanned text in the same way; the two have to agree, or
    // spaced names would no longer match.
    for (size_t i = 0; i < nameLength; ++i)
        if (r->name[i] != ' ')
            compact += r->name[i];
    if (compact.empty())
        return;
    const auto length = static_cast<uint16_t>(compact.size());
    if (std::find(m_nameLengths.begin(), m_nameLengths.end(), length) == m_nameLengths.end())
        m_nameLengths.push_back(length);
    Insert(2, compact.data(), compact.size(), number);
}

void CStockCodeExtractor::RegisterAll()
{
    CStockDataStore* store = StockStore();
    const int count = store ? store->GetStockCount(10) : 0;
    for (int i = 0; i < count; ++i)
        Register(i, true);
}

int CStockCodeExtractor::Lookup(int kind, const char* text, size_t length) const
{
    // MakeKey would cut a longer text to 20 bytes, which could then match an entry it merely
    // begins with.
    if (length > kMaxKeyText)
        return -1;
    auto it = m_dictionary.find(MakeKey(kind, text, length));
    return it == m_dictionary.end() ? -1 : it->second;
}

void CStockCodeExtractor::Found(int number)
{
    if (number < 0)
        return;
    // Growing 1024 beyond the number spares a resize for nearby ones; the added flags start as
    // false.
    if (static_cast<size_t>(number) >= m_seen.size())
        m_seen.resize(static_cast<size_t>(number) + 1024);
    if (m_seen[static_cast<size_t>(number)])
        return;
    m_seen[static_cast<size_t>(number)] = true;
    m_result.push_back(number);
}

bool CStockCodeExtractor::AtCharacterStart(const char* p)
{
    // Outside a text that Scan runs over nothing is known: every byte may start.
    if (!m_textBegin || p < m_textBegin || p >= m_textEnd)
        return true;
    if (!m_nextStart || m_nextStart < m_textBegin)
        m_nextStart = m_textBegin;
    // The walk resumes where the last call stopped, so a scan decodes the text once. It cannot go
    // back: positions must be asked in ascending order, and one inside a character is passed over
    // and answers false.
    while (m_nextStart < p) {
        const bool lead = plat::IsLeadByte(kScanCodePage, static_cast<unsigned char>(*m_nextStart));
        m_nextStart += lead && m_nextStart + 1 < m_textEnd ? 2 : 1;
    }
    return m_nextStart == p;
}

const char* CStockCodeExtractor::ExtractNext(int flags, const char* p, const char* last)
{
    if (!p || !last)
        return p ? p + 1 : p;
    bool tookDigits = false;
    if ((flags & 1) && p <= last && ScanIsDigit(*p)) {
        const char* run = p;
        while (p <= last && ScanIsDigit(*p))
            ++p;
        tookDigits = true;
        // Only a whole run names a code: a longer run (an account number, a
        // telephone number) names nothing, not even its tail.
        const size_t length = static_cast<size_t>(p - run);
        if (length <= static_cast<size_t>(kMaxDigitRun))
            Found(Lookup(1, run, length));
    }
    // After a digit run p already stands on the next unread byte, so p + 1 would skip it.
    if (p > last || !(flags & 2))
        return tookDigits ? p : p + 1;
    // Names start at characters: a name is never read across the halves of
    // two characters.
    if (!m_nameLengths.empty() && AtCharacterStart(p)) {
        const size_t remaining = static_cast<size_t>(last - p) + 1;
        char window[2 * kMaxKeyText + 1];
        for (uint16_t length : m_nameLengths) {
            if (remaining < length)
                continue;
            // Reading twice the name's length leaves room for a blank beside each byte: for length
            // 8, 16 bytes are read and the first 8 non-blank ones looked up. All lengths are
            // tried, so a name that begins a longer one is reported as well.
            const size_t take = std::min<size_t>(remaining, 2 * static_cast<size_t>(length));
            size_t n = 0;
            for (size_t i = 0; i < take; ++i)
                if (p[i] != ' ')
                    window[n++] = p[i];
            n = std::min<size_t>(n, length);
            if (n == length)
                Found(Lookup(2, window, n));
        }
    }
    return p + 1;
}

void CStockCodeExtractor::Scan(const char* text, size_t length, int flags)
{
    ClearResult();
    if (!text || length < 2)
        return;
    m_textBegin = text;
    m_textEnd = text + length;
    m_nextStart = text;
    const char* last = text + length - 1;
    for (const char* p = text; p < last;)
        p = ExtractNext(flags, p, last);
    // The text belongs to the caller, so its pointers must not outlive the scan; once null,
    // AtCharacterStart accepts any position.
    m_textBegin = m_textEnd = m_nextStart = nullptr;
}

CStockCodeExtractor& CodeScanner()
{
    auto& scanner = GlobalScanner();
    // ResetCodeScanner destroys the object, so a reference returned here must not be kept across
    // it.
    if (!scanner) {
        scanner = std::make_unique<CStockCodeExtractor>();
        scanner->RegisterAll();
    }
    return *scanner;
}

bool CodeScannerExists() { return GlobalScanner() != nullptr; }

void ResetCodeScanner() { GlobalScanner().reset(); }

std::string TextForScan(const QString& text)
{
    const std::string gbk = plat::EncodeText(936, text);
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 8 + 16);
    std::vector<char> piece;
    std::vector<char> converted(kConvertBufferSize);
    // The conversion takes pieces of a bounded size, cut at line ends where
    // there are any and always at character boundaries.
    constexpr size_t kPiece = 30000;
    size_t at = 0;
    while (at < gbk.size()) {
        size_t end = std::min(gbk.size(), at + kPiece);
        if (end < gbk.size()) {
            // i moves by whole characters and cut remembers the last line end. With no line end
            // the piece stops at i, which is past at, so the loop always advances.
            size_t cut = at, i = at;
            while (i < end) {
                const bool lead = plat::IsLeadByte(936, static_cast<unsigned char>(gbk[i]));
                const size_t step = lead && i + 1 < gbk.size() ? 2 : 1;
                if (i + step > end)
                    break;
                i += step;
                if (gbk[i - 1] == '\n' || gbk[i - 1] == '\0')
                    cut = i;
            }
            end = cut > at ? cut : i;
        }
        piece.assign(gbk.begin() + static_cast<std::ptrdiff_t>(at), gbk.begin() + static_cast<std::ptrdiff_t>(end));
        // A NUL inside the text would end the piece early: it separates
        // nothing, so it becomes a blank.
        std::replace(piece.begin(), piece.end(), '\0', ' ');
        piece.push_back('\0');
        const int n = ConvertGbkToBig5(converted.data(), piece.data(), nullptr);
        // A negative count adds nothing and the loop goes on with the next piece.
        out.append(converted.data(), static_cast<size_t>(std::max(n, 0)));
        at = end;
    }
    return out;
}

std::vector<int16_t> FindStocksInText(const std::string& scanText, size_t limit)
{
    CStockCodeExtractor& scanner = CodeScanner();
    scanner.Scan(scanText.data(), scanText.size(), 3);
    std::vector<int16_t> out;
    for (int32_t n : scanner.Result()) {
        if (out.size() >= limit)
            break;
        // The cast loses nothing, as Register accepts numbers below 32768 only.
        out.push_back(static_cast<int16_t>(n));
    }
    return out;
}
