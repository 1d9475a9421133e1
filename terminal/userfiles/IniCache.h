#pragma once
// A whole INI file read once into memory, answering integer look-ups with
// case-blind section and key names: thousands of look-ups cost one file
// read. Mode 0 passes every look-up through to the profile functions.

#include <string>
#include <string_view>
#include <unordered_map>

class CIniCache {
public:
    explicit CIniCache(int mode);
    virtual ~CIniCache();
    CIniCache(const CIniCache&) = delete;
    CIniCache& operator=(const CIniCache&) = delete;

    // 1 when the file was read and parsed, 0 otherwise (pass-through mode,
    // missing or unreadable file); on failure the cache is empty.
    int Load(const std::string& path);
    // Parses text held in memory, as Load does with a file's bytes.
    int LoadText(std::string_view text);
    int GetInt(const char* section, const char* key, int def, const char* path) const;
    void Clear();

    bool IsLoaded() const { return m_loaded; }
    bool IsModified() const { return m_modified != 0; }

private:
    using KeyTable = std::unordered_map<std::string, std::string>;

    void Parse(std::string_view text);

    std::unordered_map<std::string, KeyTable> m_sections;
    bool m_loaded = false;
    int m_mode;
    std::string m_path;
    int m_modified = 0;
};
