// The plug-in's table panes with 5,000 rows of 12 columns: sorting a
// numeric and a text column against std::sort of the same (key, row) pairs
// followed by the same permutation of the cells, and a full paint against
// the same pane with 50 rows (only the visible rows are measured and drawn).
// check: BM_SortNumeric BM_ReferenceNumeric <= 1.5
// check: BM_SortText BM_ReferenceText <= 1.5
// check: BM_Paint5000Rows BM_Paint50Rows <= 1.2
// The sorts also run at 1,000 and 20,000 rows, each timed beside its
// reference in the same iteration; what is checked is that the ratio to the
// reference grows by no more than a fifth from the small to the large table.
// check: BM_SortNumericToReference/20000 BM_SortNumericToReference/1000 <= 1.2
// check: BM_SortTextToReference/20000 BM_SortTextToReference/1000 <= 1.2
#include "bench/BenchSupport.h"

#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/panes/TablePane.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 12;

class BenchTable : public moxavel::CTablePane {
public:
    explicit BenchTable(int rows) : CTablePane(nullptr), image(800, 600, QImage::Format_RGB32)
    {
        kind = 7;
        ProcessMsg(nullptr, WM_SIZE, 0, MAKELPARAM(800, 584));
        SetSize(kColumns, rows);
        SetColumnName(0, "number", true);
        SetColumnName(1, "text");
        std::mt19937 random(7);
        char text[64];
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < kColumns; ++j) {
                if (j == 1)
                    std::snprintf(text, sizeof text, "%c%c%06u", 'A' + int(random() % 26), 'a' + int(random() % 26),
                                  unsigned(random() % 1000000));
                else
                    std::snprintf(text, sizeof text, "%.2f", double(random() % 10000000) / 100.0 - 20000.0);
                SetCell(j, i, text, 0xFFFFFF);
            }
            rowKeys[size_t(i)] = i;
        }
        original = cells;
    }
    std::unique_ptr<CDC> WindowDC() override { return std::make_unique<CDC>(&image); }
    QImage image;
    std::vector<std::vector<moxavel::GridCell>> original;
};

// The plug-in's look and drawing set, once the application exists.
void StartPlugin()
{
    static const int started = CMoxavelApp::InitInstance();
    (void)started;
}

BenchTable& TableOf(int rows)
{
    StartPlugin();
    static std::map<int, std::unique_ptr<BenchTable>> tables;
    std::unique_ptr<BenchTable>& t = tables[rows];
    if (!t)
        t = std::make_unique<BenchTable>(rows);
    return *t;
}

BenchTable& Table5000() { return TableOf(5000); }

void SortBench(benchmark::State& state, int column)
{
    BenchTable& t = Table5000();
    t.sortColumn = column;
    t.sortDirection = 1;
    for (auto _ : state) {
        state.PauseTiming();
        t.cells = t.original;
        state.ResumeTiming();
        t.SortRows();
        benchmark::DoNotOptimize(t.cells.data());
    }
}

// The same work by hand: the pairs, std::sort, and the permutation.
template <class Key> void ReferenceSort(BenchTable& t, int column, Key key)
{
    const int rows = t.DataRows();
    {
        using K = decltype(key(std::string()));
        std::vector<std::pair<K, int32_t>> pairs(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i)
            pairs[size_t(i)] = {key(t.cells[size_t(column)][size_t(i)].text), i};
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Each cell asked for some rows before it is moved, as the pane
        // does: the order jumps across a column beyond the nearest caches.
        constexpr int kAhead = 16;
        std::vector<moxavel::GridCell> moved(static_cast<size_t>(rows));
        for (auto& col : t.cells) {
            for (int r = 0; r < std::min(rows, kAhead); ++r)
                __builtin_prefetch(&col[size_t(pairs[size_t(r)].second)], 1);
            for (int r = 0; r < rows; ++r) {
                if (r + kAhead < rows)
                    __builtin_prefetch(&col[size_t(pairs[size_t(r + kAhead)].second)], 1);
                moved[size_t(r)] = std::move(col[size_t(pairs[size_t(r)].second)]);
            }
            for (int r = 0; r < rows; ++r)
                col[size_t(r)] = std::move(moved[size_t(r)]);
        }
        std::vector<int32_t> keys(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r)
            keys[size_t(r)] = t.rowKeys[size_t(pairs[size_t(r)].second)];
        benchmark::DoNotOptimize(keys.data());
    }
}

template <class Key> void ReferenceBench(benchmark::State& state, int column, Key key)
{
    BenchTable& t = Table5000();
    for (auto _ : state) {
        state.PauseTiming();
        t.cells = t.original;
        state.ResumeTiming();
        ReferenceSort(t, column, key);
    }
}

// The pane's sort of a table of state.range(0) rows over its reference's,
// both from the same cells, as the iteration's time; the two forms must
// leave the column in the same order (text columns go descending on a first
// click, the reference ascending).
template <class Key> void SortToReference(benchmark::State& state, int column, Key key, bool descending)
{
    BenchTable& t = TableOf(int(state.range(0)));
    t.sortColumn = column;
    t.sortDirection = 1;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        t.cells = t.original;
        const auto a = Clock::now();
        t.SortRows();
        const auto b = Clock::now();
        benchmark::DoNotOptimize(t.cells.data());
        std::vector<std::string> sorted;
        for (int r = 0; r < t.DataRows(); ++r)
            sorted.push_back(t.cells[size_t(column)][size_t(r)].text);
        t.cells = t.original;
        const auto c = Clock::now();
        ReferenceSort(t, column, key);
        const auto d = Clock::now();
        for (size_t r = 0; r < sorted.size(); ++r)
            if (key(sorted[descending ? sorted.size() - 1 - r : r]) != key(t.cells[size_t(column)][r].text)) {
                state.SkipWithError("the pane's order is not the reference's");
                break;
            }
        state.SetIterationTime(std::chrono::duration<double>(b - a) / std::chrono::duration<double>(d - c));
    }
}

void BM_SortNumeric(benchmark::State& state) { SortBench(state, 0); }
void BM_ReferenceNumeric(benchmark::State& state)
{
    ReferenceBench(state, 0, [](const std::string& s) { return std::atof(s.c_str()); });
}
void BM_SortText(benchmark::State& state) { SortBench(state, 1); }
void BM_ReferenceText(benchmark::State& state)
{
    ReferenceBench(state, 1, [](const std::string& s) { return std::string_view(s); });
}

double NumberKey(const std::string& s) { return std::atof(s.c_str()); }
std::string_view TextKey(const std::string& s) { return std::string_view(s); }

void BM_SortNumericToReference(benchmark::State& state) { SortToReference(state, 0, NumberKey, false); }
void BM_SortTextToReference(benchmark::State& state) { SortToReference(state, 1, TextKey, true); }
BENCHMARK(BM_SortNumericToReference)->Arg(1000)->Arg(5000)->Arg(20000)->UseManualTime()->Iterations(10);
BENCHMARK(BM_SortTextToReference)->Arg(1000)->Arg(5000)->Arg(20000)->UseManualTime()->Iterations(10);

void PaintBench(benchmark::State& state, BenchTable& t)
{
    for (auto _ : state) {
        t.OnPaint();
        benchmark::DoNotOptimize(t.image.constBits());
    }
}

// Each paint has a table of its own, never sorted: the sorts above leave
// theirs in another order and heading, and its cells copied anew, which
// changed what the paint drew from one repetition to the next.
void BM_Paint5000Rows(benchmark::State& state)
{
    StartPlugin();
    static BenchTable table(5000);
    PaintBench(state, table);
}
void BM_Paint50Rows(benchmark::State& state)
{
    StartPlugin();
    static BenchTable table(50);
    PaintBench(state, table);
}

BENCHMARK(BM_SortNumeric)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceNumeric)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paint5000Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paint50Rows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
