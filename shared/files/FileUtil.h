#pragma once
// Small file helpers and the decipher of the data files the server sends
// enciphered (navigation data and the like). Paths are Windows-form.
//
// The enciphered form: the file is cut into chunks of 1 MB (the last may be
// shorter), each a multiple of 8 bytes, each a chain of 16-cycle TEA blocks
// whose plain text is a padding count p, p padding bytes, the data and 7
// zero bytes. Keys come from double MD5: the first chunk's from the key,
// every later chunk's from the last 16 cipher bytes of the chunk before.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFileUtil {
public:
    static constexpr size_t kChunkBytes = 1048576;
    static constexpr int kCycles = 16;

    // Creates every missing folder of the path; always 1.
    static int MakeDirPath(const std::string& path);
    // 0 only when nothing is at the path, 1 otherwise (folders too).
    static int FileExists(const std::string& path);

    // The updater's file and folder helpers (Windows-form paths).
    // With add, appends '\' when missing; without, removes one final '\'.
    static void SetTrailingBackslash(std::string& path, bool add);
    // The text up to and including the last '\'; empty when there is none.
    static std::string GetFolderOfPath(const std::string& path);
    // Everything below the folder, then the folder; whether the folder went.
    // Links are removed, never followed.
    static int DeleteTree(const std::string& folder);
    // Every file below the folder, depth first; without keepFullPaths the
    // names are relative to the folder.
    static void ListFiles(const std::string& folder, std::vector<std::string>& out, bool keepFullPaths);
    // Unpacks the archive below the destination: 1 only when every entry
    // that may be unpacked came out whole (CRC checked) and the archive was
    // read to its end; 0 when it is missing, damaged, cut off or larger than
    // the destination's disk can take. Entries that are absolute, carry a
    // drive or "..", have names of 260 characters or more, or are links or
    // special files are skipped. Files get their stored mode, masked.
    static int UnzipArchive(const std::string& archive, const std::string& destination);
    // MD5 of the whole file, read in blocks; 16 zero bytes when it cannot be
    // read.
    static void GetFileMd5(const std::string& path, uint8_t out[16]);
    // The same as 32 upper-case hexadecimal digits.
    static std::string GetFileMd5Text(const std::string& path);
    // Every byte to the descriptor (interrupted writes resumed); false when
    // one fails, the disk being full or the file gone.
    static bool WriteAllBytes(int fd, const void* data, size_t n);

    // TEA decipher of one 8-byte block in place (two little-endian words).
    static void TeaDecryptBlock(uint8_t block[8], const uint8_t key[16], int cycles);
    // One chunk; 1 on success with the plain data in `out`, 0 on failure
    // with `out` empty.
    static int DecryptBuffer(const uint8_t* data, size_t length, std::vector<uint8_t>& out, const uint8_t* key,
                             size_t keyLength);
    // A whole file to another; the destination appears only when every
    // chunk deciphered (an old destination stays as it was otherwise).
    static int DecryptFile(const std::string& source, const std::string& destination, const uint8_t* key,
                           size_t keyLength);
    // The in-memory twin of DecryptFile.
    static int DecryptLargeBuffer(const uint8_t* data, size_t length, std::vector<uint8_t>& out, const uint8_t* key,
                                  size_t keyLength);

    // The key of the server's files: connect.cfg [Other] ServerFileKey in
    // the program folder, "mol_vr_ke" when not set. The cipher takes it with
    // its terminating zero. The terminal's own (terminal_core): it reads the
    // program folder from the terminal's globals.
    static std::string ServerFileKey();
    static std::vector<uint8_t> ServerFileKeyBytes();
    static constexpr const char* kDefaultServerFileKey = "mol_vr_ke";
};
