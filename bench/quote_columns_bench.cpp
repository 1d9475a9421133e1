// Formatting the cells of a full quote list (6,000 rows x 87 columns of the
// default layout) beside printing the same count of plain "%.2f" numbers.
// check: BM_FormatQuoteCells BM_PrintPlainNumbers <= 3
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"
#include "terminal/lists/QuoteColumns.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Makes 6,000 securities with quotes, then times two passes over the same number of cells: one
// asks CQuoteColumnTable for each cell's text and number, the other prints one number per cell
// with snprintf. Each benchmark builds its rows before its loop, so that work is not timed. Both
// hand a running total to DoNotOptimize, so the results count as used.
constexpr int kRows = 6000;
constexpr int kColumns = kLayout1Columns;

struct Row {
    StockRecord stock{};
    QuoteSnapshot quote{};
    DsQuoteExtra extra{};
};

std::vector<Row> Rows()
{
    std::vector<Row> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        Row& r = rows[size_t(i)];
        std::snprintf(r.stock.code, sizeof r.stock.code, "%06d", 600000 + i);
        std::snprintf(r.stock.name, sizeof r.stock.name, "N%d", i);
        r.stock.market = 1;
        r.stock.lotSize = 100;
        r.stock.tradableShares = 1000 + i;
        r.stock.reportMonths = 6;
        for (int f = 0; f < FIN_COUNT; ++f)
            r.stock.finance[f] = 100.0f + f + i;
        // Prices follow the row number: row 57 has a previous close of 17, open and high 17.2, low
        // 16.9 and last 17.1, with bids from 17.09 down to 17.05 and asks from 17.11 up to 17.15.
        r.quote.prevClose = 10 + i % 50;
        r.quote.open = r.quote.high = r.quote.prevClose + 0.2f;
        r.quote.low = r.quote.prevClose - 0.1f;
        r.quote.last = r.quote.prevClose + 0.1f;
        r.quote.volume = 10000 + i;
        r.quote.amount = 1e6f + i;
        for (int k = 0; k < 5; ++k) {
            r.quote.bidPrice[k] = r.quote.last - 0.01f * (k + 1);
            r.quote.askPrice[k] = r.quote.last + 0.01f * (k + 1);
            r.quote.bidVolume[k] = 100 + k;
            r.quote.askVolume[k] = 90 + k;
        }
    }
    return rows;
}

void BM_FormatQuoteCells(benchmark::State& state)
{
    const std::vector<Row> rows = Rows();
    const CQuoteColumnTable table;
    // The loop indexes this unchecked, so it must hold at least kColumns entries.
    const auto& order = Layouts().orderB;
    // Kept outside the loops so that the strings can reuse their storage from cell to cell.
    std::string text, exact;
    for (auto _ : state) {
        float sum = 0;
        for (const Row& r : rows)
            for (int c = 0; c < kColumns; ++c) {
                CellStyle style;
                // Reset for each cell: a column that sets no number adds 0 to the sum, not the
                // previous cell's figure.
                float value = 0;
                table.FormatCellValue(order[size_t(c)], &r.stock, &r.quote, &r.extra, &style, &value, &text, &exact);
                sum += value;
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FormatQuoteCells)->Unit(benchmark::kMillisecond);

void BM_PrintPlainNumbers(benchmark::State& state)
{
    const std::vector<Row> rows = Rows();
    char buf[32];
    for (auto _ : state) {
        int total = 0;
        for (const Row& r : rows)
            for (int c = 0; c < kColumns; ++c)
                total += std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(r.quote.last + c));
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PrintPlainNumbers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
