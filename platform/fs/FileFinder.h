#pragma once
// Listing of a folder by a pattern ("C:\data\*.day", "blocknew\*.blk"),
// with '*' and '?' matched case-blind against the last component. As with
// the class-library finder: FindFile starts, each FindNextFile steps to the
// next entry and answers whether another one follows it:
//     bool more = f.FindFile(pattern);
//     while (more) { more = f.FindNextFile(); use(f.GetFileName()); }
// "*.*" matches every name, also those without a dot. "." and ".." are
// not listed.

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

class FileFinder {
public:
    // False when the folder is missing or nothing matches.
    bool FindFile(const std::string& winPattern = "*.*");
    bool FindNextFile();
    void Close();

    std::string GetFileName() const;  // GBK name of the current entry
    std::string GetFilePath() const;  // folder of the pattern + name, Windows form
    std::string GetFileTitle() const; // name without its extension
    std::string GetRoot() const { return m_winFolder; } // with trailing '\'
    bool IsDirectory() const;
    bool IsDots() const { return false; }
    int64_t GetLength() const;
    int64_t GetLastWriteTime() const; // seconds since 1970

private:
    struct Entry {
        std::string winName;
        bool dir = false;
        int64_t size = 0;
        int64_t mtime = 0;
    };
    std::vector<Entry> m_entries;
    std::string m_winFolder;
    size_t m_next = 0;    // index of the entry FindNextFile moves to
    bool m_valid = false; // an entry is current
};

// Case-blind '*' and '?' match of a whole GBK name ("*.*" matches all).
bool MatchWildcard(const std::string& pattern, const std::string& name);

} // namespace plat
