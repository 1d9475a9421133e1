#pragma once
// One file fetched through the file service during the login: the file
// information (size, and an MD5 text when the flag is 1) decides whether
// the local copy is current; the chunks are kept within the announced size
// and the file is written only when its size and MD5 check out.

#include <cstdint>
#include <string>

constexpr int kLoginFileChunk = 2048;

class CLoginFileDownload {
public:
    enum class Need { None, Download };
    enum class Chunk { More, Written, Failed };

    // path: the local file (native path).
    Need Begin(int32_t size, uint8_t flag, const char* md5, const std::string& path);
    // A chunk of the file from Position(). More: ask for the next chunk.
    // Written: the checked file replaced the local one. Failed: too many
    // or too few bytes, an MD5 mismatch or a file that cannot be written;
    // the local file is left as it was.
    Chunk Append(const uint8_t* data, int length);

    // Why the last Append failed.
    enum class Failure { None, Size, Digest, Write };
    Failure failure() const { return m_failure; }

    uint32_t Position() const { return static_cast<uint32_t>(m_data.size()); }
    int Percent() const;
    int32_t Size() const { return m_size; }

    // Lower-case hexadecimal MD5 of the bytes.
    static std::string Md5Hex(const void* data, size_t length);

private:
    Chunk Complete();

    std::string m_path;
    std::string m_md5; // lower case; empty: no check
    int32_t m_size = 0;
    std::string m_data;
    Failure m_failure = Failure::None;
};

// zhb.zip, extracted into the user folder's hq_cache\: solv.cfg moves to the
// user folder and qorcomte.dat to the program folder. False when the
// archive could not be extracted whole (what came out before stays).
bool InstallInfoArchive(const std::string& archiveWinPath, const std::string& userDir,
                        const std::string& programDir);
// The broker's archive, extracted into the user folder: embwt.cfg and the
// branding files move to the program folder, and a newhost.lst replaces
// the host sections of the program folder's connect.cfg. False when the
// archive could not be extracted whole.
bool InstallBrokerArchive(const std::string& archiveWinPath, const std::string& userDir,
                          const std::string& programDir);
