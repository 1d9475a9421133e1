#pragma once
// Archives for the ZIP reader tests: a small writer that can also write the
// damaged forms, and the real archivers run with fixed argument vectors.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ziptest {

struct Entry {
    Entry(std::string n, std::string d = {}, bool deflated = false, uint16_t f = 0)
        : name(std::move(n)), data(std::move(d)), deflate(deflated), flags(f)
    {
    }
    std::string name;
    std::string data;
    bool deflate = false;
    uint16_t flags = 0;
    uint16_t versionMadeBy = 20;          // MS-DOS
    uint32_t externalAttributes = 0;
    uint32_t dosDateTime = 0x5a8c6e37;    // 2025-04-12 13:49:46
    // Overrides of the written header fields (both headers unless noted).
    std::optional<uint16_t> method;
    std::optional<uint32_t> crc;
    std::optional<uint32_t> compressedSize;
    std::optional<uint32_t> uncompressedSize;
    std::optional<uint16_t> localNameLength;
    std::optional<size_t> keepData;       // cut the stored data to this many bytes
};

struct ArchiveOptions {
    std::string prefix;                   // bytes in front of the archive proper
    std::string comment;
    std::optional<uint16_t> disk;
    std::optional<uint16_t> entriesTotal;
    std::optional<uint32_t> centralOffset;
};

std::string RawDeflate(const std::string& data);
uint32_t Crc32(const std::string& data);
std::string BuildZip(const std::vector<Entry>& entries, const ArchiveOptions& options = {});

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Exit code of the program (-1 when it cannot start); stdinData is piped in,
// stdout is stored in *out when given.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
        const std::string& stdinData = {}, std::string* out = nullptr);
// The archiver's own check of an archive.
bool UnzipTestAgrees(const std::filesystem::path& archive);

} // namespace ziptest
