/*
 * Moves the drawn lines between line.dat and one process-wide table, reads recent searches into a
 * caller's buffer, and rebuilds a combo box's history in memory. The two files are runs of
 * fixed-size records whose contents are not interpreted here, so the record count comes from the
 * byte count and a partial record at the end is dropped.
 */
#include "terminal/userfiles/SmallUserFiles.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/StockDataStore.h"

#include "platform/fs/File.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

std::string UserFolderSmallUserFiles()
{
    CStockDataStore* store = StockStore();
    return store ? store->UserFolder() : CoreGlobals().userFolder;
}

bool IsBlankSmallUserFiles(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trimmed, then cut to 29 bytes without splitting a double-byte character.
std::string ComboText(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlankSmallUserFiles(s[b]))
        ++b;
    while (e > b && IsBlankSmallUserFiles(s[e - 1]))
        --e;
    std::string t = s.substr(b, e - b);
    size_t i = 0;
    while (i < t.size()) {
        size_t w = static_cast<unsigned char>(t[i]) >= 0x81 && i + 1 < t.size() ? 2 : 1;
        // With 28 bytes taken, a double-byte character would reach 30 and is left out whole; the
        // 30th byte of a slot is for the zero.
        if (i + w > kComboSlotSize - 1)
            break;
        i += w;
    }
    return t.substr(0, i);
}

} // namespace

DrawnLineTable& DrawnLines()
{
    static DrawnLineTable table;
    return table;
}

void LoadDrawnLines()
{
    DrawnLineTable& t = DrawnLines();
    // Cleared before the read, so a failed load leaves an empty table and no old record survives
    // past the new count.
    for (auto& line : t.lines)
        line.fill(0);
    t.count = 0;
    // At most one record fewer than the table holds: the drawing tools
    // place a new line in the record after the last one in use.
    size_t got = 0;
    bool whole = false;
    std::vector<uint8_t> bytes(static_cast<size_t>(kMaxDrawnLines - 1) * kDrawnLineSize);
    if (!plat::ReadFileStart(UserFolderSmallUserFiles() + "line.dat", bytes.data(), bytes.size(), &got, &whole))
        return;
    // 700 bytes make two records of 298; the other 104 are ignored.
    int n = static_cast<int>(got / kDrawnLineSize);
    for (int i = 0; i < n; ++i)
        std::memcpy(t.lines[i].data(), bytes.data() + static_cast<size_t>(i) * kDrawnLineSize, kDrawnLineSize);
    t.count = n;
}

bool SaveDrawnLines()
{
    const DrawnLineTable& t = DrawnLines();
    // The count is a public field, so it is held to the table's size before it is used as an index
    // limit.
    int n = std::clamp(t.count, 0, static_cast<int>(t.lines.size()));
    std::string out;
    out.reserve(static_cast<size_t>(n) * kDrawnLineSize);
    for (int i = 0; i < n; ++i)
        out.append(reinterpret_cast<const char*>(t.lines[i].data()), kDrawnLineSize);
    return plat::WriteFileAtomic(UserFolderSmallUserFiles() + "line.dat", out);
}

// The buffer must have room for 2970 bytes, whatever the file's size.
int LoadRecentSearches(uint8_t* buffer)
{
    if (!buffer)
        return 0;
    size_t got = 0;
    bool whole = false;
    if (!plat::ReadFileStart(UserFolderSmallUserFiles() + "recentsearch.dat", buffer,
                             static_cast<size_t>(kMaxRecentSearches) * kRecentSearchSize, &got, &whole))
        return 0;
    return static_cast<int>(got / kRecentSearchSize);
}

int UpdateComboHistory(char (*history)[kComboSlotSize], const std::string& editText,
                       const std::vector<std::string>& items, int maxEntries)
{
    if (!history || maxEntries <= 0)
        return 0;
    std::string text = ComboText(editText);
    std::vector<std::string> list;
    auto at = std::find(items.begin(), items.end(), text);
    if (text.empty()) {
        list = items;
    } else if (at == items.end()) {
        list.push_back(text);
        list.insert(list.end(), items.begin(), items.end());
    } else {
        list = items;
        // The chosen entry trades places with the first: A, B, C with C chosen becomes C, B, A.
        std::swap(list.front(), list[at - items.begin()]);
    }
    // Slots from n up to maxEntries keep their old contents, so callers must go by the returned
    // count.
    int n = std::min(static_cast<int>(list.size()), maxEntries);
    for (int i = 0; i < n; ++i) {
        std::memset(history[i], 0, kComboSlotSize);
        std::string t = ComboText(list[i]);
        std::memcpy(history[i], t.data(), t.size());
    }
    return n;
}
