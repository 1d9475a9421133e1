#pragma once
// The quick-function list file fast.dat without a window: 66-byte
// function items in the order of addition, no header, the item handle
// always 0 on disk. A partial record at the end is not listed and stays in
// the file; every change is written beside the file and renamed over it,
// so a failed write keeps the old list.

#include "trading/shell/app/FunctionItems.h"

#include <array>
#include <string>
#include <vector>

namespace trees {

using FastRecordBytes = std::array<uint8_t, 66>;

struct FastEntry {
    FastRecordBytes raw {}; // as the file holds it
    FunctionItem item {};   // text closed, image within the icons
};

class CFastList {
public:
    static constexpr int kRecordSize = 66;
    static constexpr int kIconCount = 26;
    // Larger files are not read: a list of the trees' functions is small.
    static constexpr size_t kMaxFileBytes = size_t(1) << 20;

    explicit CFastList(std::string winPath) : m_path(std::move(winPath)) {}
    const std::string& path() const { return m_path; }

    // Every whole record of the file in order; empty when the file is
    // missing, unreadable or too large.
    std::vector<FastEntry> Load() const;
    // Appends the record (handle 0) behind the last whole record, keeping
    // a partial tail behind it. False when the file cannot be written.
    bool Append(const FunctionItem& item) const;
    // Removes the first record equal in all 66 bytes to raw (as loaded, or
    // Bytes of an added item). True when the file is as it should be
    // afterwards (also: no such record, or no file); false when it could
    // not be rewritten.
    bool Remove(const FastRecordBytes& raw) const;

    static FastRecordBytes Bytes(const FunctionItem& item);
    // The record as it may be used: text terminated, image 0-25 (else 7).
    static FunctionItem Sanitised(const FastRecordBytes& raw);

private:
    bool ReadFile(std::string& bytes, bool& exists) const;
    std::string m_path;
};

} // namespace trees
