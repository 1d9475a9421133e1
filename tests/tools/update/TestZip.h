#pragma once
// Entries for the updater's package tests, written by the ZIP reader tests'
// archive writer: made on Unix with a mode, stored or deflated, with a bad
// CRC when asked.

#include "tests/shared/ZipTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testzip {

inline ziptest::Entry E(const std::string& name, const std::string& data, uint32_t unixMode = 0100644,
                        bool deflate = true, bool badCrc = false)
{
    ziptest::Entry e(name, data, deflate);
    e.versionMadeBy = (3u << 8) | 20;
    e.externalAttributes = unixMode << 16;
    e.dosDateTime = (((2024u - 1980u) << 9 | 5u << 5 | 17u) << 16) | (12u << 11 | 30u << 5);
    if (badCrc)
        e.crc = ziptest::Crc32(data) ^ 0x5A5A5A5Au;
    return e;
}

inline std::string Build(const std::vector<ziptest::Entry>& entries) { return ziptest::BuildZip(entries); }

} // namespace testzip
