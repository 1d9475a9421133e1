// Filling the holdings list of the order forms from saved answer parts:
// 10,000 rows from 100 parts beside 1,000 rows from 10 parts, column widths
// measured in both. Ten times the rows may take at most twelve times as long.
// check: BM_Fill10000RowsFrom100Parts BM_Fill1000RowsFrom10Parts <= 12
#include "bench/BenchSupport.h"
#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/DictList.h"
#include "trading/link/ReplyText.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/WtReportCtrl.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRowsPerPart = 100;

// Both benchmarks call this on the same global dictionary. The static initializer runs once per
// process, so the fields and structure 1115 are not added a second time.
void InstallHoldingsDictionary()
{
    static const bool done = [] {
        for (int id : {140, 141, 123, 100})
            g_wtDict.AddField(id, 1, "文字", 20);
        for (int id : {200, 201})
            g_wtDict.AddField(id, 0, "数量", 20);
        for (int id : {203, 204, 205})
            g_wtDict.AddField(id, 5, "金额", 20);
        g_wtDict.AddStruct(1115, {140, 141, 123, 200, 201, 203, 204, 205, 100});
        return true;
    }();
    (void)done;
}

// One saved part of 100 holdings.
std::vector<uint8_t> Part(int first)
{
    // The buffer starts larger than 100 rows need and is cut at the end to the length the writer
    // reports.
    std::vector<uint8_t> out(60000);
    COrdicom o(&g_wtDict);
    o.CreateStruct(1115, out.data(), int(out.size()));
    o.InitBuffer();
    for (int i = 0; i < kRowsPerPart; ++i) {
        // Numbering runs on across parts, so no two rows share a code. With first 300 and i 5, n
        // is 305: code 600305, field 200 is 100 * (5 + 1) = 600, field 201 is 500, and field 204
        // is 125.50 because 305 is not divisible by 3.
        const int n = first + i;
        o.SetItemValue(140, std::to_string(600000 + n).c_str(), 0);
        o.SetItemValue(141, "浦发银行", 0);
        o.SetItemValue(123, "A000000001", 0);
        o.SetItemValue(200, std::to_string(100 * (n % 50 + 1)).c_str(), 0);
        o.SetItemValue(201, std::to_string(100 * (n % 30)).c_str(), 0);
        o.SetItemValue(203, "10.05", 0);
        o.SetItemValue(204, n % 3 ? "125.50" : "-80.25", 0);
        o.SetItemValue(205, "10050.00", 0);
        o.SetItemValue(100, "1", 0);
        o.AddLine();
    }
    o.SetReturnNo(0);
    out.resize(size_t(o.GetUsedBufferLen()));
    return out;
}

void Fill(benchmark::State& state, int parts)
{
    InstallHoldingsDictionary();
    ReplyPartNode saved;
    for (int p = 0; p < parts; ++p) {
        const std::vector<uint8_t> part = Part(p * kRowsPerPart);
        // The last two arguments are the row total and the rows delivered so far: for the fourth
        // of ten parts, 1000 and 400.
        AppendReplyPart(saved, part.data(), int(part.size()), parts * kRowsPerPart, (p + 1) * kRowsPerPart);
    }
    CWtReportCtrl list;
    list.SetKeepText(1);
    formkit::DictList holdings(&list, 1115);
    holdings.SetParts(&saved);
    holdings.BuildColumns();
    for (auto _ : state) {
        benchmark::DoNotOptimize(holdings.Fill({}, RGB(250, 250, 250)));
        // Events the fill leaves queued run inside the timed loop, so their cost is counted and
        // does not pile up over the iterations.
        QCoreApplication::processEvents();
    }
    // The list was given the address of these parts, so they are freed only after the last fill.
    FreeReplyParts(saved);
}

void BM_Fill10000RowsFrom100Parts(benchmark::State& state)
{
    Fill(state, 100);
}
BENCHMARK(BM_Fill10000RowsFrom100Parts)->Unit(benchmark::kMillisecond);

void BM_Fill1000RowsFrom10Parts(benchmark::State& state)
{
    Fill(state, 10);
}
BENCHMARK(BM_Fill1000RowsFrom10Parts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
