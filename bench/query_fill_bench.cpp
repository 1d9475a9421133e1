// Filling the query form's list from the saved parts with the market
// filter on: 50,000 rows from 50 parts beside 5,000 rows from 5 parts, a
// narrow answer (five short fields, 1,000 rows a part). The list's posted
// sort and the form's first fill run outside the timing. Ten times the
// rows may take at most twelve times as long.
// check: BM_QueryFill50000RowsFrom50Parts BM_QueryFill5000RowsFrom5Parts <= 12
#include "bench/BenchSupport.h"
#include "outside/ordicom/Ordicom.h"
#include "trading/queries/WTQueryDlg.h"
#include "trading/link/ReplyText.h"
#include "trading/link/WtSession.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kQueryRowsPerPart = 1000;

void InstallOrdersDictionary()
{
    static const bool done = [] {
        for (int id : {140, 141, 146})
            g_wtDict.AddField(id, 1, "文字", 10);
        for (int id : {130, 144})
            g_wtDict.AddField(id, 0, "数量", 8);
        g_wtDict.AddStruct(1109, {140, 141, 130, 144, 146});
        return true;
    }();
    (void)done;
}

std::vector<uint8_t> OrdersPart(int first)
{
    std::vector<uint8_t> out(65000);
    COrdicom o(&g_wtDict);
    o.CreateStruct(1109, out.data(), int(out.size()));
    o.InitBuffer();
    for (int i = 0; i < kQueryRowsPerPart; ++i) {
        const int n = first + i;
        // Half Shanghai, half Shenzhen: the filter keeps every other row.
        o.SetItemValue(140, std::to_string(n % 2 ? 600000 + n % 1000 : 1 + n % 1000).c_str(), 0);
        o.SetItemValue(141, "浦发", 0);
        o.SetItemValue(130, std::to_string(n % 3).c_str(), 0);
        o.SetItemValue(144, "100", 0);
        o.SetItemValue(146, std::to_string(n).c_str(), 0);
        if (o.AddLine() != 0)
            break;
    }
    o.SetReturnNo(0);
    out.resize(size_t(o.GetUsedBufferLen()));
    return out;
}

void QueryFill(benchmark::State& state, int parts)
{
    InstallOrdersDictionary();
    FreeReplyPartList();
    for (int p = 0; p < parts; ++p) {
        const std::vector<uint8_t> part = OrdersPart(p * kQueryRowsPerPart);
        AppendReplyPart(g_replyParts, part.data(), int(part.size()), parts * kQueryRowsPerPart,
                        (p + 1) * kQueryRowsPerPart);
    }
    CWTQueryDlg form(3);
    form.SetSetting(dispatch::FormSetting::FunctionNumber, 1108);
    form.SetSetting(dispatch::FormSetting::RequestFunction, 1108);
    form.OnInitialUpdate();
    // The form lives until exit and refills the same list: its first fill,
    // which grows the heap, is not what a refill costs.
    form.FillList(1, 1);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        benchmark::DoNotOptimize(form.FillList(1, 1));
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    FreeReplyPartList();
}

void BM_QueryFill50000RowsFrom50Parts(benchmark::State& state)
{
    QueryFill(state, 50);
}
BENCHMARK(BM_QueryFill50000RowsFrom50Parts)->Unit(benchmark::kMillisecond);

void BM_QueryFill5000RowsFrom5Parts(benchmark::State& state)
{
    QueryFill(state, 5);
}
BENCHMARK(BM_QueryFill5000RowsFrom5Parts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
