#pragma once
// An INI file and a default section bound to the profile functions, so a
// window keeps its settings with one object. Missing files, sections and
// keys give the defaults; failed writes are ignored.

#include <string>

class CIniFile {
public:
    CIniFile() = default;
    virtual ~CIniFile() = default;

    void SetFile(const std::string& path) { m_file = path; }
    void SetSection(const std::string& section) { m_section = section; }
    const std::string& File() const { return m_file; }
    const std::string& Section() const { return m_section; }

    // A null section means the default section.
    int GetInt(const char* key, int def, const char* section = nullptr) const;
    void WriteInt(int value, const char* key, const char* section = nullptr) const;
    // Values are cut to 999 characters; a null default is the empty text.
    void GetString(std::string& result, const char* key, const char* def = nullptr,
                   const char* section = nullptr) const;

private:
    const char* SectionOr(const char* section) const { return section ? section : m_section.c_str(); }

    std::string m_file;
    std::string m_section;
};
