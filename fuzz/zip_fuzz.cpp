// The ZIP reader on arbitrary archives: list every entry, read each, then
// extract the whole archive into a scratch folder.
#include "shared/ZipReader.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch()
{
    static const fs::path dir = [] {
        fs::path p = fs::temp_directory_path() / ("zip_fuzz-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return dir;
}

std::string Win(const fs::path& p)
{
    std::string s = p.string();
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

struct Cleanup {
    ~Cleanup()
    {
        std::error_code ec;
        fs::remove_all(Scratch(), ec);
    }
} g_cleanup;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path archive = Scratch() / "input.zip";
    const fs::path dest = Scratch() / "out";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

    {
        CZipReader zip(Win(archive));
        if (!zip.IsClosed()) {
            std::vector<uint8_t> buf(4096);
            uint32_t entries = 0;
            do {
                ZipEntryInfo info;
                char name[64];
                uint8_t extra[16];
                char comment[8];
                if (zip.GetEntryInfo(&info, name, sizeof(name), extra, sizeof(extra), comment, sizeof(comment))
                    != ZIP_OK)
                    break;
                if (zip.OpenEntry() != ZIP_OK)
                    continue;
                // Bounded: an entry delivers at most its stated size.
                size_t total = 0;
                for (int n; (n = zip.ReadEntry(buf.data(), uint32_t(buf.size()))) > 0;) {
                    total += size_t(n);
                    if (total > info.uncompressedSize)
                        std::abort();
                }
                zip.CloseEntry();
            } while (++entries < 70000 && zip.GoToNextEntry());
            zip.Close();
        }
    }

    int trade = 0, host = 0;
    const int r = UnzipToFolder(Win(archive), Win(dest), &trade, &host);
    if (r != 0 && r != 1)
        std::abort();
    std::error_code ec;
    fs::remove_all(dest, ec);
    return 0;
}
