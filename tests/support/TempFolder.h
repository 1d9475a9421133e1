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

// The source tree, for fixtures (tests/fixtures/...).
std::filesystem::path SourceDir();
std::filesystem::path BuildDir();

} // namespace qortest
