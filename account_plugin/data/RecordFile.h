#pragma once
// Headerless files of fixed-size little-endian records: a file holds its
// length divided by the record size in whole records, a trailing part is
// not a record.

#include "platform/fs/File.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "records are read and written as they lie in memory");

// The whole records of the file; empty when it is missing. *opened tells
// whether the file could be read at all.
template <typename T> std::vector<T> ReadRecordFile(const std::string& path, bool* opened = nullptr)
{
    std::vector<T> rows;
    std::string bytes;
    const bool ok = plat::ReadWholeFile(path, bytes);
    if (opened)
        *opened = ok;
    if (!ok)
        return rows;
    rows.resize(bytes.size() / sizeof(T));
    if (!rows.empty())
        std::memcpy(static_cast<void*>(rows.data()), bytes.data(), rows.size() * sizeof(T));
    return rows;
}

// Creates or truncates the file and writes the rows; false when it cannot.
// Written beside the file and renamed over it: a write that fails half way
// leaves the old file as it was.
template <typename T> bool WriteRecordFile(const std::string& path, const T* rows, size_t count)
{
    if (count && !rows)
        return false;
    return plat::WriteFileAtomic(path, rows, count * sizeof(T));
}
template <typename T> bool WriteRecordFile(const std::string& path, const std::vector<T>& rows)
{
    return WriteRecordFile(path, rows.data(), rows.size());
}
