/*
 * Rebuilds the list of the user's screen layouts from the .sp files of the user folder and hands
 * out their numbers. LoadCustomLayoutList clears the shared list, walks the files in name order
 * and settles each number against the entries already inserted, so GetFreeLayoutNumber works on
 * the half-built list. A genie test takes effect only on loads that come after it is set. Command
 * ids are given last, once the positions are final.
 */
#include "terminal/userfiles/CustomLayouts.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/StockDataStore.h"

#include "platform/fs/FileFinder.h"
#include "platform/ini/Profile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

std::function<bool(const std::string&)>& GenieTest()
{
    static std::function<bool(const std::string&)> test;
    return test;
}

std::string UserFolderCustomLayouts()
{
    CStockDataStore* store = StockStore();
    return store ? store->UserFolder() : CoreGlobals().userFolder;
}

// Cuts a GBK text to at most n bytes without splitting a character.
std::string CutGbk(const std::string& s, size_t n)
{
    size_t i = 0;
    while (i < s.size()) {
        // A lead byte with a byte after it counts as two. With n = 14, thirteen ASCII letters and
        // one double-byte character give 13 bytes, since 13 + 2 exceeds 14.
        size_t w = static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size() ? 2 : 1;
        if (i + w > n)
            break;
        i += w;
    }
    return s.substr(0, i);
}

// Looks only at the first character after blanks and a sign, so "12ab" passes and strtol later
// makes 12 of it.
bool IsDecimal(const char* s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    if (*s == '+' || *s == '-')
        ++s;
    return *s >= '0' && *s <= '9';
}

} // namespace

std::vector<CustomLayoutEntry>& CustomLayoutList()
{
    static std::vector<CustomLayoutEntry> list;
    CoreGlobals().customLayouts = &list;
    return list;
}

void SetGenieKeyTest(std::function<bool(const std::string& key)> test) { GenieTest() = std::move(test); }

void FormatThreeDigitNumber(char* out, int n)
{
    if (!out)
        return;
    out[0] = 0;
    if (n < 1 || n > 99)
        return;
    std::strcpy(out, "000");
    // Digits go in from the right over the zeros: 42 puts '2' at index 2 and '4' at index 1,
    // giving "042".
    for (int i = 2; n > 0 && i >= 0; --i, n /= 10)
        out[i] = static_cast<char>('0' + n % 10);
}

std::string FormatThreeDigitNumber(int n)
{
    char buf[4];
    FormatThreeDigitNumber(buf, n);
    return buf;
}

int GetFreeLayoutNumber()
{
    const auto& list = CustomLayoutList();
    for (int n = 1; n <= 99; ++n)
        if (std::none_of(list.begin(), list.end(), [n](const CustomLayoutEntry& e) { return e.number == n; }))
            return n;
    // All 99 numbers are taken; 0 formats to an empty text, so the shortcut becomes a lone ".".
    return 0;
}

int FindCustomLayoutIndex(const char* name)
{
    if (!name)
        return -1;
    const auto& list = CustomLayoutList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void LoadCustomLayoutList()
{
    auto& list = CustomLayoutList();
    list.clear();
    std::string folder = UserFolderCustomLayouts() + "pad\\";
    // The file order of the folder is not stable; sort by name so that which
    // of two equal numbers is moved does not depend on the disk.
    std::vector<std::pair<std::string, std::string>> files;
    plat::FileFinder finder;
    bool more = finder.FindFile(folder + "*.sp");
    while (more) {
        // The result tells whether another match follows the one now current, so the last file is
        // still handled after it turns false.
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            continue;
        files.emplace_back(finder.GetFileName(), finder.GetFilePath());
    }
    std::sort(files.begin(), files.end());
    for (const auto& [fileName, path] : files) {
        std::string title = fileName;
        if (title.size() >= 3 && strcasecmp(title.c_str() + title.size() - 3, ".sp") == 0)
            title.resize(title.size() - 3);
        if (title.empty())
            continue;
        CustomLayoutEntry e;
        e.title = CutGbk(title, 14);
        e.fileTitle = title;
        char buf[64] = {};
        GetPrivateProfileStringA("DEAFULTGP", "Name", "", buf, 38, path.c_str());
        e.name = buf[0] ? std::string(buf) : e.title;
        e.name2 = e.name;
        char num[32] = {};
        GetPrivateProfileStringA("DEAFULTGP", "CmdNum", "", num, sizeof num, path.c_str());
        long value = IsDecimal(num) ? std::strtol(num, nullptr, 10) : 0;
        // Text without a leading digit or a value beyond five digits counts as not given, and the
        // file gets the lowest free number.
        bool given = num[0] && IsDecimal(num) && value > -100000 && value < 100000;
        e.number = given ? static_cast<int>(value) : GetFreeLayoutNumber();
        // The earlier file name keeps a shared number: if a.sp and b.sp both say 5, b.sp moves to
        // the lowest free one, 1 if unused so far.
        if (std::any_of(list.begin(), list.end(), [&](const CustomLayoutEntry& o) { return o.number == e.number; }))
            e.number = GetFreeLayoutNumber();
        e.shortcut = "." + FormatThreeDigitNumber(e.number);
        // A skipped layout is not inserted, so its number stays free for later files.
        if (GenieTest() && GenieTest()(e.shortcut))
            continue;
        // Inserting before the first larger number keeps the list ascending without a sort at the
        // end.
        auto at = std::find_if(list.begin(), list.end(),
                               [&](const CustomLayoutEntry& o) { return o.number > e.number; });
        list.insert(at, std::move(e));
    }
    for (size_t i = 0; i < list.size(); ++i)
        list[i].commandId = 2000 + static_cast<int>(i);
}
