#pragma once
// Little- and big-endian reads and writes of the wire and file formats, at
// any alignment. The fields of the suite's records are little-endian; on a
// little-endian machine each such access is one load or store.

#include <bit>
#include <cstdint>
#include <cstring>

namespace plat {

namespace byteorder {
inline uint16_t Swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Swap(uint64_t v) { return __builtin_bswap64(v); }

template <class T>
inline T Load(const void* p, std::endian order)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return order == std::endian::native ? v : Swap(v);
}

template <class T>
inline void Store(void* p, T v, std::endian order)
{
    if (order != std::endian::native)
        v = Swap(v);
    std::memcpy(p, &v, sizeof v);
}
} // namespace byteorder

inline uint16_t GetLe16(const void* p) { return byteorder::Load<uint16_t>(p, std::endian::little); }
inline uint32_t GetLe32(const void* p) { return byteorder::Load<uint32_t>(p, std::endian::little); }
inline uint64_t GetLe64(const void* p) { return byteorder::Load<uint64_t>(p, std::endian::little); }
inline uint16_t GetBe16(const void* p) { return byteorder::Load<uint16_t>(p, std::endian::big); }
inline uint32_t GetBe32(const void* p) { return byteorder::Load<uint32_t>(p, std::endian::big); }

inline void PutLe16(void* p, uint16_t v) { byteorder::Store(p, v, std::endian::little); }
inline void PutLe32(void* p, uint32_t v) { byteorder::Store(p, v, std::endian::little); }
inline void PutLe64(void* p, uint64_t v) { byteorder::Store(p, v, std::endian::little); }
inline void PutBe16(void* p, uint16_t v) { byteorder::Store(p, v, std::endian::big); }
inline void PutBe32(void* p, uint32_t v) { byteorder::Store(p, v, std::endian::big); }

} // namespace plat
