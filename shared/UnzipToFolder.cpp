#include "shared/ZipReader.h"

#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"

#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCopyBlock = 4096;
constexpr uint32_t kFlagUtf8Name = 0x0800;
constexpr UINT kGbk = 936;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Offset of the last separator of a GBK name (trail bytes can be '\'), or
// npos; lastIsSeparator tells whether the name ends with one.
size_t LastSeparator(const std::string& name, bool& lastIsSeparator)
{
    size_t last = std::string::npos;
    lastIsSeparator = false;
    for (size_t i = 0; i < name.size();) {
        if (plat::IsLeadByte(kGbk, static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            i += 2;
            lastIsSeparator = false;
            continue;
        }
        lastIsSeparator = IsSeparator(name[i]);
        if (lastIsSeparator)
            last = i;
        ++i;
    }
    return last;
}

// Reads the open entry whole into the file; false on any failure of the
// archive, of zlib or of the disk.
bool CopyEntry(CZipReader& zip, plat::File& out)
{
    std::vector<uint8_t> block(kCopyBlock);
    for (;;) {
        const int n = zip.ReadEntry(block.data(), kCopyBlock);
        if (n < 0)
            return false;
        if (n > 0 && !out.Write(block.data(), UINT(n)))
            return false;
        if (uint32_t(n) < kCopyBlock)
            break;
    }
    // A deflate stream that ends early leaves the file short of its size.
    return zip.EntryFullyRead();
}

enum class EntryResult { Extracted, Skipped, Failed };

EntryResult ExtractCurrent(CZipReader& zip, const std::string& dest, const ZipEntryInfo& info,
                           const std::string& name)
{
    bool endsWithSeparator = false;
    const size_t sep = LastSeparator(name, endsWithSeparator);
    if (endsWithSeparator) {
        plat::CreateDirectories(dest + name);
        return EntryResult::Skipped;
    }
    if (sep != std::string::npos)
        plat::CreateDirectories(dest + name.substr(0, sep));
    else
        plat::CreateDirectories(dest);

    // Written beside the target and renamed over it once complete and
    // checked: a failed entry leaves neither a partial file nor a damaged
    // older one.
    const std::string target = dest + name;
    const std::string temp = target + ".~unz" + std::to_string(::getpid());
    DeleteFileA(temp.c_str());
    plat::File out;
    if (!out.Open(temp, plat::File::modeCreate | plat::File::modeWrite | plat::File::shareDenyNone
                            | plat::File::typeBinary))
        return EntryResult::Skipped;

    bool ok = zip.OpenEntry() == ZIP_OK && CopyEntry(zip, out);
    ok = zip.CloseEntry() == ZIP_OK && ok;
    ok = ok && out.Flush();
    if (!ok) {
        out.Close();
        DeleteFileA(temp.c_str());
        return EntryResult::Failed;
    }
    // Stamping is best effort, as attributes always were.
    CZipReader::SetExtractedFileStatus(out, info);
    if (!MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // The target is held by something we may not replace (a folder of
        // that name, a folder we cannot write): skip it, go on.
        DeleteFileA(temp.c_str());
        return EntryResult::Skipped;
    }
    return EntryResult::Extracted;
}

} // namespace

int UnzipToFolder(const std::string& archiveWinPath, const std::string& destWinFolder,
                  int* tradeConfigReceived, int* hostListReceived)
{
    if (tradeConfigReceived)
        *tradeConfigReceived = 0;
    if (hostListReceived)
        *hostListReceived = 0;
    std::string dest = destWinFolder;
    if (dest.empty() || !IsSeparator(dest.back()))
        dest += '\\';

    CZipReader zip(archiveWinPath);
    if (zip.IsClosed())
        return 0;

    do {
        ZipEntryInfo info;
        if (zip.GetEntryInfo(&info) != ZIP_OK)
            return 0;
        std::vector<char> buffer(info.nameLength + 2, 0);
        if (zip.GetEntryInfo(&info, buffer.data(), uint32_t(buffer.size())) != ZIP_OK)
            return 0;
        std::string name(buffer.data());
        if (info.flags & kFlagUtf8Name)
            name = plat::Recode(CP_UTF8, kGbk, name);

        // Nothing may land outside the destination.
        if (!plat::IsSafeRelativePath(name))
            continue;

        const EntryResult r = ExtractCurrent(zip, dest, info, name);
        if (r == EntryResult::Failed)
            return 0;
        if (r == EntryResult::Extracted) {
            if (tradeConfigReceived && strcasecmp(name.c_str(), "embwt.cfg") == 0)
                *tradeConfigReceived = 1;
            if (hostListReceived && strcasecmp(name.c_str(), "newhost.lst") == 0)
                *hostListReceived = 1;
        }
    } while (zip.GoToNextEntry());

    if (zip.LastError() == ZIP_ERR_BAD_ARCHIVE)
        return 0;
    return zip.Close() == ZIP_OK ? 1 : 0;
}
