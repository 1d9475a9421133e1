// Filling a report list with 20,000 rows and sorting it by a number column,
// beside sorting the same 20,000 bare keys.
// check: BM_FillAndSortList BM_SortBareKeys <= 30
#include "bench/BenchSupport.h"
#include "platform/wnd/Wnd.h"
#include "trading/shell/controls/WtReportCtrl.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Measures a report list from construction through filling to one sort, against parsing and
// sorting the same key texts without a control. Both sides take their keys from Keys(), made
// before the timed loop.
constexpr int kRows = 20000;

// Gives distinct keys in scattered, repeatable order: 7919 and 20011 share no factor and i stays
// below 20011. For i = 1, 2, 3 the keys are 7919, 15838 and 3746, the last being 23757 - 20011.
std::vector<std::string> Keys()
{
    std::vector<std::string> keys;
    keys.reserve(kRows);
    for (int i = 0; i < kRows; ++i) keys.push_back(std::to_string((i * 7919) % 20011));
    return keys;
}

void BM_FillAndSortList(benchmark::State& state)
{
    const std::vector<std::string> keys = Keys();
    for (auto _ : state) {
        // A new list each iteration means every sort starts from the unsorted fill order.
        CWtReportCtrl list;
        list.SetKeepText(1);
        for (int w : {60, 80, 80}) {
            LVCOLUMN col;
            // The mask marks the width as the one field filled in.
            col.mask = LVCF_WIDTH;
            col.cx = w;
            list.InsertColumn(list.GetColumnCount(), &col);
        }
        for (int i = 0; i < kRows; ++i) {
            const int row = list.InsertRow(i, "600000", 0, 0xFFFFFF, 0);
            list.SetCellText(row, 1, keys[size_t(i)].c_str(), 0xFFFFFFFF, 0xFFFFFFFF);
            list.SetCellText(row, 2, "name", 0xFFFFFFFF, 0xFFFFFFFF);
        }
        // The header is given the column's kind and the sort choice before SortRows() runs.
        list.GetHeader()->SetColumnKind(1, 1);
        list.GetHeader()->SortByColumn(1, 1);
        list.SortRows();
        benchmark::DoNotOptimize(list.GetCellText(0, 1));
    }
}
BENCHMARK(BM_FillAndSortList)->Unit(benchmark::kMillisecond);

// The keys alone: parsed from their texts and sorted.
void BM_SortBareKeys(benchmark::State& state)
{
    const std::vector<std::string> keys = Keys();
    for (auto _ : state) {
        std::vector<int> values;
        values.reserve(keys.size());
        for (const std::string& k : keys) values.push_back(std::atoi(k.c_str()));
        // The keys are distinct, so stability does not change the result here.
        std::stable_sort(values.begin(), values.end());
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_SortBareKeys)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
