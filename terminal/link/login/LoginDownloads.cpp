/*
 * Collects a file in memory as its chunks arrive, checks it and puts it in place, and unpacks
 * downloaded archives into the user and program folders. Begin must come first, as it sets the
 * path, size and digest that the later calls measure against. While Append answers More,
 * Position() is the offset of the next chunk; after Failed, failure() gives the reason. The two
 * install functions are independent of the class and work from an archive already on disk.
 */
#include "terminal/link/login/LoginDownloads.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string Lower(std::string s)
{
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ReadAll(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

std::string CLoginFileDownload::Md5Hex(const void* data, size_t length)
{
    // toHex gives lower-case digits, which is why Begin lowers the announced digest before the two
    // are compared.
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(length)), QCryptographicHash::Md5);
    return hash.toHex().toStdString();
}

CLoginFileDownload::Need CLoginFileDownload::Begin(int32_t size, uint8_t flag, const char* md5, const std::string& path)
{
    m_path = path;
    m_size = size;
    m_data.clear();
    m_md5.clear();
    // Reads at most 32 characters, the length of an MD5 text, so the field needs no closing zero.
    // With any other flag the digest stays empty and only the size is checked.
    if (flag == 1 && md5)
        m_md5 = Lower(std::string(md5, strnlen(md5, 32)));
    // Nothing to fetch for a size of zero or less; the local file is not touched.
    if (size <= 0)
        return Need::None;
    std::error_code ec;
    const auto localSize = std::filesystem::file_size(path, ec);
    // The size is compared first, so a file of another length is downloaded without being read and
    // hashed.
    if (!ec && localSize == static_cast<uintmax_t>(size)) {
        if (m_md5.empty())
            return Need::None;
        std::string local;
        if (ReadAll(path, local) && Md5Hex(local.data(), local.size()) == m_md5)
            return Need::None;
    }
    return Need::Download;
}

CLoginFileDownload::Chunk CLoginFileDownload::Append(const uint8_t* data, int length)
{
    // Set before the checks so that each early return already carries its reason; Complete works
    // the same way, stage by stage.
    m_failure = Failure::Size;
    if (length < 0 || length > kLoginFileChunk || (length > 0 && !data))
        return Chunk::Failed;
    // A stream longer than announced is refused, not stored.
    if (m_data.size() + static_cast<size_t>(length) > static_cast<size_t>(m_size > 0 ? m_size : 0))
        return Chunk::Failed;
    m_failure = Failure::None;
    m_data.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    // A full chunk short of the announced size asks for more; anything else ends the file. 5000
    // bytes arrive as 2048, 2048 and 904, while 4096 bytes finish with the second full chunk. A
    // short chunk that comes too early goes to Complete and fails on the size.
    if (length == kLoginFileChunk && m_data.size() < static_cast<size_t>(m_size))
        return Chunk::More;
    return Complete();
}

CLoginFileDownload::Chunk CLoginFileDownload::Complete()
{
    m_failure = Failure::Size;
    if (m_data.size() != static_cast<size_t>(m_size))
        return Chunk::Failed;
    m_failure = Failure::Digest;
    if (!m_md5.empty() && Md5Hex(m_data.data(), m_data.size()) != m_md5)
        return Chunk::Failed;
    m_failure = Failure::Write;
    // Written beside the file and moved over it, so a failed write leaves
    // the old copy whole.
    const std::string temp = m_path + ".part";
    std::error_code dirError;
    // The result is not tested here, since a folder that could not be made shows up when the file
    // is opened.
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), dirError);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return Chunk::Failed;
        out.write(m_data.data(), static_cast<std::streamsize>(m_data.size()));
        // Flushing brings out write errors before the rename, and the end of the block closes the
        // file.
        if (!out.flush())
            return Chunk::Failed;
    }
    std::error_code ec;
    std::filesystem::rename(temp, m_path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return Chunk::Failed;
    }
    // Releases the buffer, so Position() and Percent() are back at 0 once the file is written.
    m_data.clear();
    m_data.shrink_to_fit();
    m_failure = Failure::None;
    return Chunk::Written;
}

int CLoginFileDownload::Percent() const
{
    // Multiplied in 64 bits, because 30,000,000 bytes times 100 would already overflow 32. A size
    // of zero gives 0 instead of a division by zero.
    return m_size > 0 ? static_cast<int>(static_cast<int64_t>(m_data.size()) * 100 / m_size) : 0;
}

#include "platform/fs/Path.h"
#include "shared/ZipReader.h"
#include "terminal/link/HostList.h"
#include "shared/proxy/ProxySettings.h"

#include <memory>

namespace {

// Moves a file of one folder (Windows form, ending in '\') to another.
void MoveIfPresent(const std::string& fromDir, const std::string& toDir, const char* name)
{
    const std::string from = plat::ToNativePath(fromDir + name);
    std::error_code ec;
    // An absent file is normal, as an archive need not contain every name it is asked for.
    if (!std::filesystem::is_regular_file(from, ec))
        return;
    // Copying and then deleting also works when the folders are on different volumes, where a
    // rename can fail. The source is deleted only after the copy succeeded.
    std::filesystem::copy_file(from, plat::ToNativePath(toDir + name),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec)
        std::filesystem::remove(from, ec);
}

} // namespace

bool InstallInfoArchive(const std::string& archive, const std::string& userDir, const std::string& programDir)
{
    if (!UnzipToFolder(archive, userDir + "hq_cache\\", nullptr, nullptr))
        return false;
    MoveIfPresent(userDir + "hq_cache\\", userDir, "solv.cfg");
    MoveIfPresent(userDir + "hq_cache\\", programDir, "qorcomte.dat");
    return true;
}

bool InstallBrokerArchive(const std::string& archive, const std::string& userDir, const std::string& programDir)
{
    int tradeConfig = 0, hostList = 0;
    // The extraction fills both numbers, which decide whether the trade configuration and the host
    // list are handled below.
    if (!UnzipToFolder(archive, userDir, &tradeConfig, &hostList))
        return false;
    if (tradeConfig)
        MoveIfPresent(userDir, programDir, "embwt.cfg");
    if (hostList) {
        auto quote = std::make_unique<HostList>();
        auto info = std::make_unique<HostList>();
        auto trading = std::make_unique<HostList>();
        auto extended = std::make_unique<HostList>();
        auto relay = std::make_unique<ProxySettings>();
        UserHostOptions options;
        const std::string list = userDir + "newhost.lst";
        // All lists and options are read into these objects first and then written from the same
        // ones, so the reading must come before WriteHostLists.
        ReadHostLists(quote.get(), info.get(), trading.get(), extended.get(), relay.get(), &options, 1,
                      list.c_str());
        const std::string cfg = programDir + "connect.cfg";
        WriteHostLists(quote.get(), info.get(), trading.get(), extended.get(), relay.get(), &options, 1,
                       cfg.c_str());
    }
    static const char* const kBrandFiles[] = {"jyfx.txt", "lcxy.txt",    "jjfx.txt", "lcfx.txt",
                                               "zzfx.txt", "ksfx.txt",    "welcome.bmp", "logo.jpg",
                                               "oem.bmp",  "oem.cfg",     "qscomte.dat"};
    // Files the archive did not bring are skipped, and existing ones in the program folder are
    // overwritten.
    for (const char* name : kBrandFiles)
        MoveIfPresent(userDir, programDir, name);
    return true;
}
