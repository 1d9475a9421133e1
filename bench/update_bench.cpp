// The updater's hot paths: the digest of a large installed file beside
// libcrypto's digest of the same bytes in memory, and the unpack of a
// package of 2000 entries beside the unzip program on the same archive.
// check: BM_GetFileMd5 BM_OpenSslMd5InMemory <= 1.3
// check: BM_UnzipArchive BM_UnzipProgram <= 1.5
#include "platform/fs/Path.h"
#include "terminal/core/FileUtil.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch()
{
    static const fs::path dir = [] {
        fs::path p = fs::temp_directory_path() / ("update_bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return dir;
}

struct Cleanup {
    ~Cleanup()
    {
        std::error_code ec;
        fs::remove_all(Scratch(), ec);
    }
} g_cleanup;

constexpr size_t kDigestBytes = size_t(200) << 20;

const std::vector<char>& BigBytes()
{
    static const std::vector<char> v = [] {
        std::vector<char> b(kDigestBytes);
        uint32_t x = 12345;
        for (char& c : b) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        std::ofstream(Scratch() / "big.bin", std::ios::binary).write(b.data(), std::streamsize(b.size()));
        return b;
    }();
    return v;
}

void BM_GetFileMd5(benchmark::State& state)
{
    BigBytes();
    const std::string path = plat::ToWinPath((Scratch() / "big.bin").string());
    uint8_t digest[16];
    for (auto _ : state) {
        CFileUtil::GetFileMd5(path, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDigestBytes));
}
BENCHMARK(BM_GetFileMd5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenSslMd5InMemory(benchmark::State& state)
{
    const std::vector<char>& b = BigBytes();
    unsigned char digest[16];
    unsigned int n = 0;
    for (auto _ : state) {
        EVP_Digest(b.data(), b.size(), digest, &n, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDigestBytes));
}
BENCHMARK(BM_OpenSslMd5InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// 2000 deflated entries of 1 to 4 KB in 40 folders.
const std::string& Package()
{
    static const std::string path = [] {
        std::string zip, central;
        constexpr int kEntries = 2000;
        for (int i = 0; i < kEntries; ++i) {
            const std::string name = "d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".dat";
            std::string data(1024 + size_t(i % 4) * 1024, '\0');
            for (size_t k = 0; k < data.size(); ++k)
                data[k] = char((k * 7 + size_t(i)) % 61 + 32);
            uLongf packedSize = compressBound(uLong(data.size()));
            std::string packed(packedSize, '\0');
            z_stream z {};
            deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            z.next_in = reinterpret_cast<Bytef*>(data.data());
            z.avail_in = uInt(data.size());
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = uInt(packed.size());
            deflate(&z, Z_FINISH);
            packed.resize(z.total_out);
            deflateEnd(&z);
            const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
            const uint32_t offset = uint32_t(zip.size());
            auto common = [&](std::string& s) {
                Put16(s, 20);
                Put16(s, 0);
                Put16(s, 8);
                Put16(s, 0x6000);
                Put16(s, 0x58B1);
                Put32(s, crc);
                Put32(s, uint32_t(packed.size()));
                Put32(s, uint32_t(data.size()));
                Put16(s, uint32_t(name.size()));
                Put16(s, 0);
            };
            Put32(zip, 0x04034b50);
            common(zip);
            zip += name + packed;
            Put32(central, 0x02014b50);
            Put16(central, (3u << 8) | 20);
            common(central);
            Put16(central, 0);
            Put16(central, 0);
            Put16(central, 0);
            Put32(central, 0100644u << 16);
            Put32(central, offset);
            central += name;
        }
        const uint32_t at = uint32_t(zip.size());
        zip += central;
        Put32(zip, 0x06054b50);
        Put32(zip, 0);
        Put16(zip, kEntries);
        Put16(zip, kEntries);
        Put32(zip, uint32_t(central.size()));
        Put32(zip, at);
        Put16(zip, 0);
        const fs::path p = Scratch() / "pkg.zip";
        std::ofstream(p, std::ios::binary).write(zip.data(), std::streamsize(zip.size()));
        return p.string();
    }();
    return path;
}

void BM_UnzipArchive(benchmark::State& state)
{
    const std::string archive = plat::ToWinPath(Package());
    const fs::path out = Scratch() / "ours";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        plat::FlushPathCache();
        state.ResumeTiming();
        if (!CFileUtil::UnzipArchive(archive, plat::ToWinPath(out.string()) + "\\"))
            state.SkipWithError("unpack failed");
    }
}
BENCHMARK(BM_UnzipArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipProgram(benchmark::State& state)
{
    const std::string archive = Package();
    const fs::path out = Scratch() / "theirs";
    const std::string cmd = "unzip -qo '" + archive + "' -d '" + out.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("unzip failed");
    }
}
BENCHMARK(BM_UnzipProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
