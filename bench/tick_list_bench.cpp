// 20,000 live appends through the trade lists' buffer (the growth and the
// copy of the record alone), beside std::vector::push_back of the same
// records, for the tick buffer and the bid/ask buffer.
// check: BM_TickListAppend BM_TickVectorPushBack <= 2
// check: BM_BidAskListAppend BM_BidAskVectorPushBack <= 2
#include "terminal/charts/ticks/TickList.h"
#include "terminal/link/HqCodec.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kAppends = 20000;

template <class Record>
Record RecordAt(int i)
{
    Record r{};
    const uint16_t t = static_cast<uint16_t>(570 + i / 100);
    std::memcpy(&r, &t, 2);
    return r;
}

template <class Record>
void ListAppend(benchmark::State& state)
{
    for (auto _ : state) {
        CListingCore<Record> list;
        list.rows.reserve(380); // a reload's room
        for (int i = 0; i < kAppends; ++i)
            list.Append(RecordAt<Record>(i));
        benchmark::DoNotOptimize(list.rows.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAppends);
}

template <class Record>
void VectorPushBack(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Record> rows;
        rows.reserve(380);
        for (int i = 0; i < kAppends; ++i)
            rows.push_back(RecordAt<Record>(i));
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAppends);
}

void BM_TickListAppend(benchmark::State& state) { ListAppend<TickRecord>(state); }
void BM_TickVectorPushBack(benchmark::State& state) { VectorPushBack<TickRecord>(state); }
void BM_BidAskListAppend(benchmark::State& state) { ListAppend<BidAskDetail>(state); }
void BM_BidAskVectorPushBack(benchmark::State& state) { VectorPushBack<BidAskDetail>(state); }
BENCHMARK(BM_TickListAppend);
BENCHMARK(BM_TickVectorPushBack);
BENCHMARK(BM_BidAskListAppend);
BENCHMARK(BM_BidAskVectorPushBack);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
