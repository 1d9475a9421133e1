/*
 * Lists a folder in one go: FindFile reads it, keeps the names that match, sorts them into
 * m_entries and closes the folder, so later changes on disk do not show in the walk. FindNextFile
 * only moves m_next through that list, and the entry getters read the element just before it. No
 * entry is current until the first FindNextFile; before that, and once the walk has run out, those
 * getters give an empty string, false or 0. Names are matched and handed out in GBK, while the
 * native name is kept for the stat call.
 */
#include "platform/fs/FileFinder.h"
#include "platform/fs/Path.h"
#include "platform/fs/PathInternal.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace plat {

using fsdetail::IsLead;

namespace {

// One character of GBK text: a double-byte character or a single byte,
// ASCII letters folded to lower case.
struct Char {
    unsigned char a;
    unsigned char b;
    bool operator==(const Char& o) const { return a == o.a && b == o.b; }
};

std::vector<Char> Chars(const std::string& s)
{
    std::vector<Char> r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A trail byte can have the value of an ASCII letter, so a pair is taken whole and not
        // folded. A lead byte that ends the string counts as a single byte.
        if (IsLead(c) && i + 1 < s.size()) {
            r.push_back({c, static_cast<unsigned char>(s[i + 1])});
            ++i;
        } else {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char>(c - 'A' + 'a');
            r.push_back({c, 0});
        }
    }
    return r;
}

// Folds byte by byte, trail bytes included. That is enough for a stable sort order; matching goes
// through Chars instead.
std::string Lower(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

} // namespace

bool MatchWildcard(const std::string& pattern, const std::string& name)
{
    // Matched literally, "*.*" would demand a dot and leave out a name such as "README".
    if (pattern == "*" || pattern == "*.*")
        return true;
    const std::vector<Char> p = Chars(pattern);
    const std::vector<Char> n = Chars(name);
    const Char star{'*', 0}, quest{'?', 0};
    // Greedy match with one back-track point: linear in practice, never
    // exponential.
    size_t pi = 0, ni = 0, starP = std::string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == quest || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == star) {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string::npos) {
            // Let the last star take one more character and retry behind it. With "*.day" and
            // "a.b.day" the first dot matches, 'b' fails against 'd', and the star grows until it
            // covers "a.b".
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, and stars left over may stand for nothing: "a*" matches "a", "a?" does
    // not.
    while (pi < p.size() && p[pi] == star)
        ++pi;
    return pi == p.size();
}

bool FileFinder::FindFile(const std::string& winPattern)
{
    Close();
    std::string pattern = winPattern.empty() ? std::string("*.*") : winPattern;
    size_t sep = fsdetail::LastSeparator(pattern);
    std::string mask;
    if (sep == std::string::npos) {
        // "C:*.txt" has a drive and no separator: the root.
        if (pattern.size() >= 2 && pattern[1] == ':') {
            m_winFolder = pattern.substr(0, 2) + "\\";
            mask = pattern.substr(2);
        } else {
            m_winFolder.clear();
            mask = pattern;
        }
    } else {
        // "C:\data\*.day" splits into "C:\data\" and "*.day"; the separator stays with the folder
        // so that GetFilePath can simply append a name.
        m_winFolder = pattern.substr(0, sep + 1);
        mask = pattern.substr(sep + 1);
    }
    if (mask.empty())
        mask.assign(1, '*');
    const std::string dir = m_winFolder.empty() ? std::string(".") : ToNativePath(m_winFolder);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    while (dirent* e = readdir(d)) {
        std::string native = e->d_name;
        if (native == "." || native == "..")
            continue;
        Entry entry;
        entry.winName = fsdetail::Utf8ToGbk(native);
        if (!MatchWildcard(mask, entry.winName))
            continue;
        std::string full = (dir.back() == '/' ? dir : dir + "/") + native;
        struct stat st {};
        // stat follows links, so a link to a folder is listed as a folder.
        if (::stat(full.c_str(), &st) != 0)
            continue; // a dangling link or a file that just went away
        entry.dir = S_ISDIR(st.st_mode);
        entry.size = entry.dir ? 0 : st.st_size;
        entry.mtime = st.st_mtim.tv_sec;
        m_entries.push_back(std::move(entry));
    }
    closedir(d);
    // readdir gives no useful order. The raw names break ties, so "A.txt" and "a.txt" come out in
    // the same order each time.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        std::string la = Lower(a.winName), lb = Lower(b.winName);
        return la != lb ? la < lb : a.winName < b.winName;
    });
    m_next = 0;
    m_valid = false;
    return !m_entries.empty();
}

bool FileFinder::FindNextFile()
{
    if (m_next >= m_entries.size()) {
        m_valid = false;
        return false;
    }
    m_valid = true;
    ++m_next;
    // False on the last entry although that entry is now current. With two entries the calls
    // answer true, false, and a third call answers false with nothing current.
    return m_next < m_entries.size();
}

void FileFinder::Close()
{
    m_entries.clear();
    m_winFolder.clear();
    m_next = 0;
    m_valid = false;
}

// m_next is at least 1 whenever m_valid is set, so the index cannot wrap.
std::string FileFinder::GetFileName() const { return m_valid ? m_entries[m_next - 1].winName : std::string(); }

std::string FileFinder::GetFilePath() const { return m_valid ? m_winFolder + m_entries[m_next - 1].winName : std::string(); }

std::string FileFinder::GetFileTitle() const
{
    std::string n = GetFileName();
    size_t dot = n.rfind('.');
    // A leading dot does not start an extension: ".profile" stays whole, "a.b.txt" gives "a.b".
    return dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
}

bool FileFinder::IsDirectory() const { return m_valid && m_entries[m_next - 1].dir; }
int64_t FileFinder::GetLength() const { return m_valid ? m_entries[m_next - 1].size : 0; }
int64_t FileFinder::GetLastWriteTime() const { return m_valid ? m_entries[m_next - 1].mtime : 0; }

} // namespace plat
