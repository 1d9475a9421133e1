/*
 * Finds the rows of navigation tables in which a given security appears. FindNavigationHits walks
 * the items, loads each table as plain text with ReadNavigationFile and hands it to
 * ParseNavigationText, which appends hits to one shared vector. The parser sees the market data
 * only through a lookup function, so it does not depend on the stock store. The cap on hits covers
 * all items together. NavigationData is separate: it holds the callbacks through which other code
 * supplies the navigation list.
 */
#include "terminal/blocks/NavigationHits.h"

#include "shared/files/FileUtil.h"
#include "terminal/market/StockDataStore.h"

#include "platform/fs/File.h"

#include <cstdio>

namespace {

constexpr size_t kMaxNavFileBytes = size_t(64) << 20;

std::string NavTrim(const std::string& s)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(blanks);
    // An all-blank string must leave here, since substr with npos as its start would throw.
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

} // namespace

// With max 2, "a|b|c" gives "a" and "b|c". Empty fields are kept, so column positions stay true,
// and an empty line still gives one empty field.
std::vector<std::string> SplitNavFields(const std::string& line, char separator, int max)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (static_cast<int>(out.size()) < max - 1) {
        const size_t next = line.find(separator, at);
        if (next == std::string::npos)
            break;
        out.push_back(line.substr(at, next - at));
        at = next + 1;
    }
    out.push_back(line.substr(at));
    return out;
}

// Works as a small state machine over the lines: a marker opens a section, the next line is taken
// as its header, and later lines are data. Text before the first marker is ignored.
void ParseNavigationText(const NavItem& item, int itemIndex, const std::string& text, int target,
                         const std::function<int(const std::string& code)>& findStock, std::vector<NavHit>& out)
{
    int section = -1;
    int row = 0;
    int codeColumn = -1;
    bool headerNext = false;
    size_t at = 0;
    while (at < text.size() && out.size() < kMaxNavHits) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // A line is read up to its first 1023 characters.
        std::string line = text.substr(at, std::min(end - at, kMaxNavLine));
        at = end + 1;
        if (line.compare(0, 3, "#$#") == 0) {
            ++section;
            row = 0;
            // Ends the parse when the text has more sections than the item has names; the name
            // lookup for a hit relies on this.
            if (section >= static_cast<int>(item.sectionNames.size()))
                break;
            headerNext = true;
            continue;
        }
        if (section < 0)
            continue;
        if (headerNext) {
            headerNext = false;
            const std::vector<std::string> fields = SplitNavFields(NavTrim(line), '|', kMaxNavFields);
            for (size_t i = 0; i < fields.size(); ++i) {
                // Up to five parts are requested so that a field with more than four is noticed; a
                // limit of four would fold the excess into the last part.
                const std::vector<std::string> parts = SplitNavFields(fields[i], '&', 5);
                if (parts.size() != 4)
                    break;
                if (parts[0] == "$ZQDM") {
                    codeColumn = static_cast<int>(i);
                    break;
                }
            }
            continue;
        }
        line = NavTrim(line);
        if (line.empty() || codeColumn < 0)
            continue;
        const std::vector<std::string> fields = SplitNavFields(line, '|', kMaxNavFields);
        if (codeColumn >= static_cast<int>(fields.size()))
            continue;
        const int number = findStock ? findStock(NavTrim(fields[static_cast<size_t>(codeColumn)])) : -1;
        if (number < 0)
            continue;
        // Counts every row with a known security, before the comparison. For an unknown code, a
        // known one and then the target, the hit gets row 2.
        ++row;
        if (number == target)
            out.push_back({itemIndex, item.name, row, section, item.sectionNames[static_cast<size_t>(section)]});
    }
}

bool ReadNavigationFile(const std::string& userFolder, const NavItem& item, std::string& text)
{
    text.clear();
    if (item.fileNumber < 0 || item.fileNumber > 99)
        return false;
    char name[32];
    // File number 7 gives "solv07.dat". The folder is joined as it stands, so it must already end
    // with a separator.
    std::snprintf(name, sizeof name, "hq_cache\\solv%02d.dat", item.fileNumber);
    std::string bytes;
    if (!plat::ReadWholeFile(userFolder + name, bytes, kMaxNavFileBytes) || bytes.empty())
        return false;
    if (!item.enciphered) {
        text = std::move(bytes);
        return true;
    }
    const std::vector<uint8_t> key = CFileUtil::ServerFileKeyBytes();
    std::vector<uint8_t> plain;
    // Failed or empty output returns false with text still empty, as cleared on entry.
    if (!CFileUtil::DecryptLargeBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), plain, key.data(),
                                       key.size()) ||
        plain.empty())
        return false;
    text.assign(plain.begin(), plain.end());
    return true;
}

std::vector<NavHit> FindNavigationHits(const std::string& userFolder, const std::vector<NavItem>& items, int target)
{
    std::vector<NavHit> out;
    // Unknown codes are reported as -1 and skipped, so a negative target could never match.
    if (target < 0)
        return out;
    const auto findStock = [](const std::string& code) -> int {
        CStockDataStore* store = StockStore();
        const StockRecord* r = store && !code.empty() ? store->FindStockAnyMarket(code.c_str()) : nullptr;
        return r ? store->GetNumberOf(r) : -1;
    };
    for (size_t i = 0; i < items.size() && out.size() < kMaxNavHits; ++i) {
        const NavItem& item = items[i];
        if (!item.indexList.empty() || item.type == 1)
            continue;
        std::string text;
        if (!ReadNavigationFile(userFolder, item, text))
            continue;
        // The index passed is the position in the full items list, skipped items included, so
        // callers can use it on the same list.
        ParseNavigationText(item, static_cast<int>(i), text, target, findStock, out);
    }
    return out;
}

NavigationSource& NavigationData()
{
    static NavigationSource source;
    return source;
}
