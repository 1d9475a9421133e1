/*
 * Gives callers that work with C strings and 0/1 answers a set of helpers for paths, folder
 * clearing, bitmaps and ini lists. Bad arguments are turned away at the top of each public
 * function that takes any, before a file is touched. DeleteFolderContents vets the folder itself
 * and leaves the recursion to RemoveInside; SaveBitmapToBmpFile builds the complete BMP in memory
 * with PutU16 and PutU32 and writes it in one go. The two profile functions share one layout: a
 * count key plus numbered keys, held in slots of 30 bytes. No state is kept between calls.
 */
#include "terminal/core/FileHelpers.h"

#include "platform/fs/File.h"
#include "platform/fs/FileFinder.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

char* GetProgramFolder(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return buffer;
    const std::string folder = plat::GetProgramFolder();
    // snprintf cuts a folder longer than the buffer and still ends it with NUL, so a caller cannot
    // tell a cut path from a whole one.
    std::snprintf(buffer, static_cast<size_t>(size), "%s", folder.c_str());
    return buffer;
}

// Existence is tested by opening the file for reading, so a file that is there but cannot be
// opened also answers 0.
int FileExists(const char* path)
{
    if (path == nullptr || *path == '\0')
        return 0;
    plat::File file;
    if (!file.Open(path, plat::File::modeRead | plat::File::shareDenyNone))
        return 0;
    // Opening a directory for reading can succeed on some systems, hence the separate test.
    return plat::IsDirectory(path) ? 0 : 1;
}

int FilesExist(const char* pattern)
{
    if (pattern == nullptr || *pattern == '\0')
        return 0;
    // Without a wildcard the path is tested directly; the finder runs just for patterns with * or
    // ?.
    if (std::strpbrk(pattern, "*?") == nullptr)
        return plat::FileExists(pattern) ? 1 : 0;
    plat::FileFinder finder;
    return finder.FindFile(pattern) ? 1 : 0;
}

// Measures by seeking to the end and then puts the caller's position back. Answers -1 for a null
// stream or one that cannot seek.
long GetFileLength(std::FILE* stream)
{
    if (stream == nullptr)
        return -1;
    const long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    return length;
}

namespace {
// Works depth first, because a folder can be removed only once it is empty. Errors are swallowed
// entry by entry, so one locked file does not stop the rest.
void RemoveInside(const std::filesystem::path& folder, int depth)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (depth > 64)
        return;
    // The names are collected before anything is deleted: removing entries while the iterator
    // walks the same folder may skip or repeat some.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        // Names with a leading dot are kept, and so is each folder that still holds one.
        if (entry.filename().string().starts_with("."))
            continue;
        // symlink_status looks at the link itself, so a link to a folder is removed as a link and
        // its target is never entered.
        const fs::file_status st = fs::symlink_status(entry, ec);
        if (ec)
            continue;
        if (fs::is_directory(st)) {
            RemoveInside(entry, depth + 1);
            fs::remove(entry, ec); // stays when something was left inside
        } else {
            fs::remove(entry, ec); // files and links alike
        }
    }
}
} // namespace

void DeleteFolderContents(const char* folder)
{
    if (folder == nullptr || *folder == '\0')
        return;
    const std::filesystem::path native = plat::ToNativePath(folder);
    std::error_code ec;
    // A link to a folder is refused here too, as the status is that of the link. The folder itself
    // stays; just its contents go.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(native, ec)))
        return;
    RemoveInside(native, 0);
}

int IsZipFileName(const char* name)
{
    if (name == nullptr)
        return 0;
    const size_t len = std::strlen(name);
    return len >= 4 && strncasecmp(name + len - 4, ".zip", 4) == 0 ? 1 : 0;
}

int IsTaskbarShown()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 0;
    const QRect full = screen->geometry();
    const QRect available = screen->availableGeometry();
    // Compares bottom edges, so a bar at the top or side does not count. With a screen bottom of
    // 1079 and an available bottom of 1039 the difference is 40 and the answer 1; up to 5 pixels
    // are ignored.
    return full.bottom() - available.bottom() > 5 ? 1 : 0;
}

namespace {
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

// Brings the picture to 1, 8, 24 or 32 bits per pixel, then lays out a 14-byte file header, a
// 40-byte info header, the colour table and the rows. Answers 1 only when the write succeeded.
int SaveBitmapToBmpFile(const QImage& source, const char* path)
{
    if (source.isNull() || path == nullptr || *path == '\0')
        return 0;
    QImage image;
    int bits = 0;
    switch (source.format()) {
    case QImage::Format_Mono:
        image = source;
        bits = 1;
        break;
    case QImage::Format_MonoLSB:
        image = source.convertToFormat(QImage::Format_Mono);
        bits = 1;
        break;
    case QImage::Format_Indexed8:
        image = source;
        bits = 8;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        image = source;
        bits = 32;
        break;
    case QImage::Format_ARGB32_Premultiplied:
        image = source.convertToFormat(QImage::Format_ARGB32);
        bits = 32;
        break;
    default:
        image = source.convertToFormat(QImage::Format_RGB888);
        bits = 24;
        break;
    }
    if (image.isNull())
        return 0;
    const int64_t width = image.width();
    const int64_t height = image.height();
    // Rows are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // * 4 = 16 bytes for 15 bytes of colour.
    const int64_t stride = (bits * width + 31) / 32 * 4;
    const int64_t imageSize = height * stride;
    const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    // The pixels begin after the colour table: at 62 for 1 bit, 1078 for 8 bits and 54 without a
    // table.
    const uint32_t offset = 14 + 40 + colours * 4;
    // Keeps the whole file size within a signed 32-bit number, so the casts for the header fields
    // lose nothing.
    if (imageSize > 0x7FFFFFFF - offset)
        return 0;

    std::vector<uint8_t> out(offset + static_cast<size_t>(imageSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out, 2, static_cast<uint32_t>(out.size()));
    PutU32(out, 10, offset);
    PutU32(out, 14, 40);
    PutU32(out, 18, static_cast<uint32_t>(width));
    PutU32(out, 22, static_cast<uint32_t>(height));
    PutU16(out, 26, 1);
    PutU16(out, 28, static_cast<uint16_t>(bits));
    PutU32(out, 30, 0);
    PutU32(out, 34, static_cast<uint32_t>(imageSize));
    PutU32(out, 38, 1000);
    PutU32(out, 42, 1000);
    PutU32(out, 46, colours);
    PutU32(out, 50, 0);
    const QList<QRgb> table = image.colorTable();
    // The table may be shorter than the header's colour count; the missing entries stay black from
    // the zero fill.
    for (uint32_t i = 0; i < colours && i < static_cast<uint32_t>(table.size()); ++i) {
        const QRgb c = table[static_cast<qsizetype>(i)];
        const size_t at = 54 + i * 4;
        out[at] = static_cast<uint8_t>(qBlue(c));
        out[at + 1] = static_cast<uint8_t>(qGreen(c));
        out[at + 2] = static_cast<uint8_t>(qRed(c));
    }
    // Rows bottom-up, each padded to four bytes.
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = image.constScanLine(static_cast<int>(y));
        uint8_t* dst = out.data() + offset + static_cast<size_t>((height - 1 - y) * stride);
        if (bits == 24) {
            for (int64_t x = 0; x < width; ++x) {
                // Format_RGB888 stores red first, a BMP blue first, so the outer bytes change
                // places.
                dst[3 * x] = row[3 * x + 2];
                dst[3 * x + 1] = row[3 * x + 1];
                dst[3 * x + 2] = row[3 * x];
            }
        } else {
            // Copies just the bytes that hold pixels; the padding is already zero. At 1 bit, 10
            // pixels take 2 bytes of a 4-byte row.
            std::memcpy(dst, row, static_cast<size_t>((bits * width + 7) / 8));
        }
    }
    return plat::WriteFileAtomic(path, out.data(), out.size()) ? 1 : 0;
}

// values needs room for maximum slots, since a count that is missing, zero, negative or too large
// is read as maximum. The result is the number of slots filled in, and slots without a key are
// empty strings.
int ReadNumberedProfileStrings(char (*values)[30], const char* keyPrefix, const char* section, int maximum,
                               const char* countKey, const char* iniFile)
{
    if (values == nullptr || keyPrefix == nullptr || section == nullptr || countKey == nullptr || iniFile == nullptr
        || maximum <= 0)
        return 0;
    int count = static_cast<int>(GetPrivateProfileIntA(section, countKey, 0, iniFile));
    if (count <= 0 || count > maximum)
        count = maximum;
    char key[128];
    for (int i = 1; i <= count; ++i) {
        char* slot = values[i - 1];
        std::snprintf(key, sizeof(key), "%s%02d", keyPrefix, i);
        GetPrivateProfileStringA(section, key, "", slot, 30, iniFile);
        // Falls back from "name01" to "name1"; from 10 on both forms are the same key.
        if (slot[0] == '\0') {
            std::snprintf(key, sizeof(key), "%s%d", keyPrefix, i);
            GetPrivateProfileStringA(section, key, "", slot, 30, iniFile);
        }
        slot[29] = '\0';
        for (char* p = slot; *p != '\0'; ++p) {
            // The text ends at the first control character. The unsigned cast keeps the bytes of
            // Chinese text, 0x80 and up, from counting as negative.
            if (static_cast<unsigned char>(*p) < 32) {
                *p = '\0';
                break;
            }
        }
    }
    return count;
}

void WriteNumberedProfileStrings(const char (*values)[30], const char* keyPrefix, const char* section, int count,
                                 const char* countKey, const char* iniFile)
{
    if (values == nullptr || keyPrefix == nullptr || section == nullptr || countKey == nullptr || iniFile == nullptr
        || count < 0)
        return;
    char text[16];
    std::snprintf(text, sizeof(text), "%02d", count);
    WritePrivateProfileStringA(section, countKey, text, iniFile);
    char key[128];
    char text30[31];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(key, sizeof(key), "%s%02d", keyPrefix, i);
        // A slot may use its full 30 bytes without a terminator, so it is copied into 31 bytes and
        // closed there.
        std::memcpy(text30, values[i - 1], 30);
        text30[30] = '\0';
        WritePrivateProfileStringA(section, key, text30, iniFile);
    }
}
