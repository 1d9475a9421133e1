// Replays a fuzz corpus without libFuzzer:
//     <program> <target> <file or folder>...
// runs the named target of this program over every file named, or found in
// a folder named, once each. One target runs per process, so the targets'
// function-local statics (their set-up) are never shared.
#include "fuzz/FuzzReplay.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

static void RunFile(const QorFuzzTarget& target, const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Copy into an exact-size heap block so that overreads show under ASan.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    target.run(exact.empty() ? nullptr : exact.data(), exact.size());
}

static void ListTargets(std::FILE* out)
{
    for (size_t i = 0; i < kQorFuzzTargetCount; ++i)
        std::fprintf(out, "  %s\n", kQorFuzzTargets[i].name);
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <target> [file or folder]...\ntargets:\n", argv[0]);
        ListTargets(stderr);
        return 2;
    }
    const QorFuzzTarget* target = nullptr;
    for (size_t i = 0; i < kQorFuzzTargetCount; ++i) {
        if (std::strcmp(kQorFuzzTargets[i].name, argv[1]) == 0)
            target = &kQorFuzzTargets[i];
    }
    if (!target) {
        std::fprintf(stderr, "%s: no fuzz target \"%s\"; this program has:\n", argv[0], argv[1]);
        ListTargets(stderr);
        return 2;
    }
    // The target sees its own command line, its name in the program's place.
    int targetArgc = argc - 1;
    char** targetArgv = argv + 1;
    if (target->init)
        target->init(&targetArgc, &targetArgv);
    size_t count = 0;
    // The empty input is always part of the corpus.
    target->run(nullptr, 0);
    for (int i = 1; i < targetArgc; ++i) {
        std::filesystem::path p(targetArgv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p)) {
                if (e.is_regular_file()) {
                    RunFile(*target, e.path());
                    ++count;
                }
            }
        } else if (std::filesystem::is_regular_file(p)) {
            RunFile(*target, p);
            ++count;
        }
    }
    std::printf("replayed %zu inputs of %s\n", count, target->name);
    return 0;
}
