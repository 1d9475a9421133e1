// Blowfish over 1 MB beside libcrypto's Blowfish over the same bytes.
// check: BM_EncryptBuffer BM_OpenSslBlowfish <= 1.25
#include "shared/Blowfish.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string kKey = "bench key 16 chr";
// 1,048,576 bytes, a multiple of Blowfish's 8-byte block, so the libcrypto loop has no partial
// block at the end.
constexpr size_t kSize = 1 << 20;

std::vector<uint8_t> Data()
{
    std::vector<uint8_t> v(kSize);
    // The first bytes are 7, 138 and 13 (269 cut to 8 bits). As 131 is odd, each run of 256 bytes
    // holds every byte value once.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint8_t(i * 131 + 7);
    return v;
}

void BM_EncryptBuffer(benchmark::State& state)
{
    // The key schedule is set up before the timed loop here and in the libcrypto benchmark, so
    // only encryption is measured.
    CBlowfish bf(kKey.data(), uint16_t(kKey.size()));
    auto data = Data();
    for (auto _ : state) {
        bf.EncryptBuffer(data.data(), uint32_t(data.size()));
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_EncryptBuffer);

void BM_OpenSslBlowfish(benchmark::State& state)
{
    BF_KEY key;
    BF_set_key(&key, int(kKey.size()), reinterpret_cast<const uint8_t*>(kKey.data()));
    auto data = Data();
    for (auto _ : state) {
        // Works in place, block by block, so each iteration encrypts the previous one's output.
        for (size_t i = 0; i < data.size(); i += 8)
            BF_ecb_encrypt(data.data() + i, data.data() + i, &key, BF_ENCRYPT);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_OpenSslBlowfish);

} // namespace

#pragma GCC diagnostic pop

int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
