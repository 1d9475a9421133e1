// The keyboard genie's list for "6" over a market of 6,000 securities: the
// pop-up's whole rebuild (the search, each candidate's row text and colour
// category, the rows into its colour list box), beside the same search, each
// found security's row bytes made from its record, and the same number of
// ready texts put into a plain list widget with its updates off (the rows of
// its last fill taking the new texts), in the same run.
// check: BM_GenieListFor6 BM_SearchAndPlainListFill <= 1.5

#include "bench/BenchSupport.h"

#include "shared/controls/ColorSwatch.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/GenieMatch.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct GenieFixture {
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<CKeyboardGenieDlg> dlg;
    std::unique_ptr<QListWidget> plain;
    QStringList texts; // the rows the genie shows, prepared once
};

GenieFixture& Setup()
{
    static GenieFixture f;
    if (f.dlg)
        return f;
    const std::string win = benchsupport::ProgramPath(benchsupport::MakeTempFolder());
    AppGlobals().programFolder = win;
    AppGlobals().userFolder = win + "V0002\\";
    benchsupport::WriteMarket(AppGlobals().userFolder, 3000, 3000);
    f.store = std::make_unique<CStockDataStore>();
    f.store->SetUserFolder(AppGlobals().userFolder);
    f.store->LoadStockTables(1);
    f.dlg = std::make_unique<CKeyboardGenieDlg>();
    f.dlg->keepOpenWhenEmpty = 1;
    {
        const QSignalBlocker quiet(f.dlg->Edit());
        f.dlg->Edit()->setText(u"6"_qs);
    }
    f.dlg->RebuildList();
    for (int i = 0; i < f.dlg->List()->count(); ++i)
        f.texts.push_back(f.dlg->List()->item(i)->text());
    f.plain = std::make_unique<QListWidget>();
    return f;
}

void BM_GenieListFor6(benchmark::State& state)
{
    GenieFixture& f = Setup();
    for (auto _ : state) {
        f.dlg->RebuildList();
        benchmark::DoNotOptimize(f.dlg->CandidateCount());
    }
    state.counters["rows"] = f.dlg->List()->count();
}

void BM_SearchAndPlainListFill(benchmark::State& state)
{
    GenieFixture& f = Setup();
    std::vector<int32_t> codes(CKeyboardGenieDlg::kMaxCandidates);
    std::string row;
    for (auto _ : state) {
        const int n = MatchGenieStoreCandidates("6", true, CKeyboardGenieDlg::kMaxCandidates, codes.data(),
                                                CKeyboardGenieDlg::kMaxCandidates, KeyboardGenieTable,
                                                kGenieTableSize, UserSettings().nOftenUseZb);
        // Each row's bytes made from its security, the code padded to
        // seven and the name, as the pop-up shows them.
        for (int i = 0; i < n; ++i) {
            const StockRecord* rec = f.store->GetStock(static_cast<int16_t>(codes[size_t(i)]));
            if (!rec)
                continue;
            const size_t len = strnlen(rec->code, sizeof rec->code);
            row.assign(rec->code, len);
            if (len < 7)
                row.append(7 - len, ' ');
            row += ' ';
            row.append(rec->name, strnlen(rec->name, sizeof rec->name));
            benchmark::DoNotOptimize(row.data());
        }
        // The rows of the last fill keep their items and take the new
        // texts, as the genie's own list does from keystroke to keystroke.
        f.plain->setUpdatesEnabled(false);
        const int keep = std::min<int>(f.plain->count(), int(f.texts.size()));
        for (int i = 0; i < keep; ++i)
            f.plain->item(i)->setText(f.texts[i]);
        while (f.plain->count() > int(f.texts.size()))
            delete f.plain->takeItem(f.plain->count() - 1);
        for (int i = keep; i < int(f.texts.size()); ++i)
            f.plain->addItem(f.texts[i]);
        f.plain->setUpdatesEnabled(true);
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(BM_GenieListFor6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAndPlainListFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        GenieFixture& f = Setup();
        f.dlg.reset();
        f.plain.reset();
        f.store.reset();
    });
}
