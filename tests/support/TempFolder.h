#pragma once

#include <filesystem>
#include <string>

namespace qortest {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The folder in Windows form, with a trailing backslash, as the suite
    // keeps its program folder.
    std::string winPath() const;

    // Writes a file (parent folders created) below the folder.
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

// While it lives, no file of this process grows past `bytes`: a write
// beyond fails with EFBIG (SIGXFSZ is ignored meanwhile). Unlike folder
// modes, the limit holds for root too, so a test of a failing write runs
// under every user. The limit is the process's: keep the span short.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Whether the limit was put in force.
    bool active() const { return m_active; }

private:
    bool m_active = false;
    unsigned long m_oldCurrent = 0;
    unsigned long m_oldMaximum = 0;
    void (*m_oldHandler)(int) = nullptr;
};

// The source tree, for fixtures (tests/fixtures/...).
std::filesystem::path SourceDir();
std::filesystem::path BuildDir();

} // namespace qortest
