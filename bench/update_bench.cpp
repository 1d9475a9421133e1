// The updater's hot paths: the digest of a large installed file beside
// libcrypto's digest of the same bytes in memory, and the unpack of a
// package of 2000 entries beside the unzip program on the same archive.
// check: BM_GetFileMd5 BM_OpenSslMd5InMemory <= 1.3
// check: BM_UnzipArchive BM_UnzipProgram <= 1.5
#include "platform/fs/Path.h"
#include "shared/files/FileUtil.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder is made on the first call and its path is kept, so the digest file, the package and
// both unpack targets share one place. The process id in the name keeps two runs at the same time
// apart.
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

// The first call also writes the bytes to big.bin, so the file that one benchmark digests and the
// memory that the other digests hold the same 209,715,200 bytes.
const std::vector<char>& BigBytes()
{
    static const std::vector<char> v = [] {
        std::vector<char> b(kDigestBytes);
        uint32_t x = 12345;
        for (char& c : b) {
            // The seed is fixed, so each run digests the same bytes. The top byte is taken because
            // the low bits of such a generator repeat after very short periods.
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller can open the file.
        std::ofstream(Scratch() / "big.bin", std::ios::binary).write(b.data(), std::streamsize(b.size()));
        return b;
    }();
    return v;
}

void BM_GetFileMd5(benchmark::State& state)
{
    // Called for the file it writes: when this benchmark runs first, nothing else has made big.bin
    // yet. It also keeps the making outside the timing.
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

// 2000 deflated entries of 1 to 4 KB in 40 folders, made by Python's zipfile.
const std::string& Package()
{
    static const std::string path = [] {
        const fs::path p = Scratch() / "pkg.zip";
        // The script is handed to the shell inside single quotes, so it may hold double quotes
        // only. Entry 5, for example, becomes d5/f5.dat with 1024 * (1 + 5 % 4) = 2048 bytes.
        const std::string script = "import zipfile\n"
                                   "z = zipfile.ZipFile(\"" + p.string() + "\", \"w\", zipfile.ZIP_DEFLATED)\n"
                                   "for i in range(2000):\n"
                                   "    data = bytes((k * 7 + i) % 61 + 32 for k in range(1024 * (1 + i % 4)))\n"
                                   "    z.writestr(\"d%d/f%d.dat\" % (i % 40, i), data)\n"
                                   "z.close()\n";
        const std::string cmd = "python3 -c '" + script + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "update_bench: the package could not be made\n");
        return p.string();
    }();
    return path;
}

void BM_UnzipArchive(benchmark::State& state)
{
    // The package is made here on first use, ahead of the timed loop.
    const std::string archive = plat::ToWinPath(Package());
    const fs::path out = Scratch() / "ours";
    for (auto _ : state) {
        // Removing the last pass's output is not timed, and each pass unpacks into a folder that
        // is not there yet. The removal goes through std::filesystem rather than plat, so plat's
        // path cache is flushed after it.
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
    // With -o unzip overwrites without asking, as a question would stall the run, and -q keeps
    // 2000 names off the output. The measured time includes starting the shell and the program.
    const std::string cmd = "unzip -qo '" + archive + "' -d '" + out.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("unzip failed");
    }
}
// Real time is needed here: the work is done in a child process, whose CPU time does not count as
// this process's own.
BENCHMARK(BM_UnzipProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
