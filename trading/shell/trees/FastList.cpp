/*
 * Stores a list of function items as fixed-size records in one file. Load, Append and Remove each
 * read the whole file again, and the latter two write it back whole, so they keep no list between
 * calls. Load returns every record in two forms: the repaired item for use and the raw bytes, by
 * which Remove can find the record again.
 */
#include "trading/shell/trees/FastList.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <cstring>

namespace trees {

FastRecordBytes CFastList::Bytes(const FunctionItem& item)
{
    FunctionItem copy = item;
    // The handle is cleared before writing, so items that differ only in their handle give the
    // same bytes.
    copy.handle = 0;
    FastRecordBytes out {};
    WriteFunctionItem(copy, out.data());
    return out;
}

FunctionItem CFastList::Sanitised(const FastRecordBytes& raw)
{
    FunctionItem item = ReadFunctionItem(raw.data());
    item.text[sizeof item.text - 1] = 0;
    if (item.imageIndex < 0 || item.imageIndex >= kIconCount)
        item.imageIndex = 7;
    item.handle = 0;
    return item;
}

bool CFastList::ReadFile(std::string& bytes, bool& exists) const
{
    bytes.clear();
    exists = plat::FileExists(m_path) && !plat::IsDirectory(m_path);
    // A missing file is an empty list, not a failure.
    if (!exists)
        return true;
    return plat::ReadWholeFile(m_path, bytes, kMaxFileBytes);
}

std::vector<FastEntry> CFastList::Load() const
{
    std::vector<FastEntry> out;
    std::string bytes;
    bool exists = false;
    if (!ReadFile(bytes, exists))
        return out;
    const size_t whole = bytes.size() / kRecordSize;
    out.reserve(whole);
    for (size_t i = 0; i < whole; ++i) {
        FastEntry e;
        std::memcpy(e.raw.data(), bytes.data() + i * kRecordSize, kRecordSize);
        e.item = Sanitised(e.raw);
        out.push_back(e);
    }
    return out;
}

bool CFastList::Append(const FunctionItem& item) const
{
    std::string bytes;
    bool exists = false;
    // A file that cannot be read is not replaced by a list of one.
    if (!ReadFile(bytes, exists))
        return false;
    // The record goes after the last whole one: with 100-byte records and 250 bytes, at is 200 and
    // the 50 odd bytes move behind it.
    const size_t at = bytes.size() / kRecordSize * kRecordSize;
    const FastRecordBytes record = Bytes(item);
    bytes.insert(at, reinterpret_cast<const char*>(record.data()), record.size());
    return plat::WriteFileAtomic(m_path, bytes);
}

bool CFastList::Remove(const FastRecordBytes& record) const
{
    std::string bytes;
    bool exists = false;
    if (!ReadFile(bytes, exists))
        return false;
    if (!exists)
        return true;
    const size_t whole = bytes.size() / kRecordSize;
    for (size_t i = 0; i < whole; ++i) {
        if (std::memcmp(bytes.data() + i * kRecordSize, record.data(), kRecordSize) != 0)
            continue;
        bytes.erase(i * kRecordSize, kRecordSize);
        // Only the first match goes; later duplicates stay.
        return plat::WriteFileAtomic(m_path, bytes);
    }
    return true;
}

} // namespace trees
