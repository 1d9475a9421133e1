#pragma once
// A small ZIP writer for the updater's tests: stored or deflated entries
// with any name, mode and stored size, so damaged and hostile archives can
// be made as easily as good ones.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testzip {

struct Entry {
    std::string name;
    std::string data;
    uint32_t unixMode = 0100644; // with the type bits; 0 for a DOS-made entry
    bool deflate = true;
    bool badCrc = false;
    // Overrides the stored sizes (0xFFFFFFFF: zip64 marker, avoid).
    int64_t declaredSize = -1;
};

inline void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

inline std::string Deflate(const std::string& data)
{
    z_stream z {};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string Build(const std::vector<Entry>& entries)
{
    std::string zip, central;
    const uint32_t dosTime = (12u << 11) | (30u << 5);
    const uint32_t dosDate = ((2024u - 1980u) << 9) | (5u << 5) | 17u;
    for (const Entry& e : entries) {
        const std::string packed = e.deflate ? Deflate(e.data) : e.data;
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
        if (e.badCrc)
            crc ^= 0x5A5A5A5Au;
        const uint32_t size = e.declaredSize >= 0 ? uint32_t(e.declaredSize) : uint32_t(e.data.size());
        const uint32_t offset = uint32_t(zip.size());
        auto common = [&](std::string& s) {
            Put16(s, 20);                    // version needed
            Put16(s, 0);                     // flags
            Put16(s, e.deflate ? 8 : 0);     // method
            Put16(s, dosTime);
            Put16(s, dosDate);
            Put32(s, crc);
            Put32(s, uint32_t(packed.size()));
            Put32(s, size);
            Put16(s, uint32_t(e.name.size()));
            Put16(s, 0); // extra
        };
        Put32(zip, 0x04034b50);
        common(zip);
        zip += e.name;
        zip += packed;

        Put32(central, 0x02014b50);
        Put16(central, e.unixMode ? (3u << 8) | 20 : 20); // made by
        common(central);
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, e.unixMode << 16);
        Put32(central, offset);
        central += e.name;
    }
    const uint32_t centralOffset = uint32_t(zip.size());
    zip += central;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, uint32_t(entries.size()));
    Put16(zip, uint32_t(entries.size()));
    Put32(zip, uint32_t(central.size()));
    Put32(zip, centralOffset);
    Put16(zip, 0);
    return zip;
}

} // namespace testzip
