#pragma once
// main() of a benchmark whose ratios compare runs of a few microseconds on a
// shared, busy machine: the repetitions of all its benchmarks run in a
// shuffled order, so that both sides of each ratio are sampled over the same
// stretch of time. Run one after the other, a change in the load between
// them moved a ratio by a fifth. A flag given on the command line still wins.

#include <benchmark/benchmark.h>

#include <vector>

namespace benchsupport {

inline int RunInterleaved(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
