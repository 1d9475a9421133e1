// The ZIP reader on arbitrary archives: list every entry, read each, then
// extract the whole archive into a scratch folder.
#include "shared/ZipReader.h"

#include "fuzz/FuzzScratch.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The archive and what is extracted from it live on a memory file
    // system: the extractor's own flush of every entry stays as it is,
    // without a disk.
    static const std::string folder = fuzzscratch::MakeFolder("zip_fuzz.");
    static const std::string archive = folder + "/input.zip";
    static const std::string dest = folder + "/out";
    static const std::string winArchive = plat::ToWinPath(archive);
    static const std::string winDest = plat::ToWinPath(dest);
    if (!fuzzscratch::WriteBytes(archive, data, size))
        return 0;

    {
        CZipReader zip(winArchive);
        if (!zip.IsClosed()) {
            static std::vector<uint8_t> buf(4096);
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
    const int r = UnzipToFolder(winArchive, winDest, &trade, &host);
    if (r != 0 && r != 1)
        std::abort();
    std::error_code ec;
    std::filesystem::remove_all(dest, ec);
    return 0;
}
