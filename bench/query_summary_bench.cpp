// The query form's grouped summary: 50,000 lines in 5,000 codes summed by
// code beside a plain fill of the same lines, with the market filter off
// and the list's posted sort outside the timing. Each line finds its
// summary row by an indexed lookup, so the pass may take at most three
// times the plain fill.
// check: BM_QuerySummary50000LinesIn5000Groups BM_QueryFillSame50000Lines <= 3
#include "tests/trading/shell/ListDialogsFake.h"
#include "bench/BenchSupport.h"
#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormState.h"
#include "trading/queries/WTQueryDlg.h"
#include "trading/link/ReplyText.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/ChoiceListDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds 50 reply parts of 1,000 lines each, puts them in the shared reply list and times
// CWTQueryDlg refilling its list from them. SummaryFill serves both benchmarks: it registers the
// fields, empties and refills g_replyParts, opens the form, fills it once untimed and, for the
// grouped run, answers the summary dialog before the timing starts. The parts must be in place
// before the first fill, and they are freed when the run ends.
constexpr int kSummaryRowsPerPart = 1000;
constexpr int kSummaryParts = 50;
constexpr int kSummaryGroups = 5000;

void InstallTradesDictionary()
{
    // The benchmark library may call a benchmark function several times, and both functions come
    // through here; the local static runs the lambda once, so the global dictionary gets these
    // fields a single time.
    static const bool done = [] {
        g_wtDict.AddField(140, 1, "代码", 10);
        g_wtDict.AddField(141, 1, "名称", 10);
        g_wtDict.AddField(144, 0, "数量", 8);
        g_wtDict.AddField(145, 5, "价格", 8);
        g_wtDict.AddField(154, 5, "金额", 10);
        g_wtDict.AddStruct(1111, {140, 141, 144, 145, 154});
        return true;
    }();
    (void)done;
}

std::vector<uint8_t> TradesPart(int first)
{
    std::vector<uint8_t> out(65000);
    COrdicom o(&g_wtDict);
    o.CreateStruct(1111, out.data(), int(out.size()));
    o.InitBuffer();
    for (int i = 0; i < kSummaryRowsPerPart; ++i) {
        const int n = first + i;
        const std::string code = std::to_string(600000 + n % kSummaryGroups);
        o.SetItemValue(140, code.c_str(), 0);
        o.SetItemValue(141, "浦发", 0);
        o.SetItemValue(144, std::to_string(100 + n % 7 * 100).c_str(), 0);
        o.SetItemValue(145, "10.25", 0);
        o.SetItemValue(154, "1025.00", 0);
        if (o.AddLine() != 0)
            break;
    }
    o.SetReturnNo(0);
    out.resize(size_t(o.GetUsedBufferLen()));
    return out;
}

void SummaryFill(benchmark::State& state, bool grouped)
{
    InstallTradesDictionary();
    FreeReplyPartList();
    const int total = kSummaryParts * kSummaryRowsPerPart;
    for (int p = 0; p < kSummaryParts; ++p) {
        const std::vector<uint8_t> part = TradesPart(p * kSummaryRowsPerPart);
        // The last argument is the running line count: 1,000 with the first part, 50,000 (equal to
        // total) with the last.
        AppendReplyPart(g_replyParts, part.data(), int(part.size()), total, (p + 1) * kSummaryRowsPerPart);
    }
    CWTQueryDlg form(3);
    form.SetSetting(dispatch::FormSetting::FunctionNumber, 1110);
    form.SetSetting(dispatch::FormSetting::RequestFunction, 1110);
    form.OnInitialUpdate();
    formkit::SetFormIdle(1);
    form.FillList(-1, 1);
    if (grouped) {
        // Grouped by the code (the name goes with it).
        shelltest::TestListDialogs().summaryConditions = [](CChoiceListDlg& d) {
            d.block.chosen[0] = 0;
            d.block.chosenCount = 1;
            d.block.pairFlag = 1;
            // The lines stay in the list beside their summary rows; the count checked after the
            // loop relies on it.
            d.block.onlySummaryRows = 0;
            return IDOK;
        };
        form.OpenSummary(false);
    }
    QCoreApplication::processEvents();
    formkit::Shell().listFillBlocked = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(form.FillList(-1, 1));
        state.PauseTiming();
        // Work posted by this fill is handled while the clock is stopped, so that it cannot run in
        // a later pass's time.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // 50,000 lines and one row for each of the 5,000 codes make 55,000.
    if (grouped && form.List()->GetItemCount() != total + kSummaryGroups)
        state.SkipWithError("the summary rows are not one per code");
    FreeReplyPartList();
}

void BM_QuerySummary50000LinesIn5000Groups(benchmark::State& state)
{
    SummaryFill(state, true);
}
BENCHMARK(BM_QuerySummary50000LinesIn5000Groups)->Unit(benchmark::kMillisecond);

void BM_QueryFillSame50000Lines(benchmark::State& state)
{
    SummaryFill(state, false);
}
BENCHMARK(BM_QueryFillSame50000Lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
