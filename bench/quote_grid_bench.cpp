// The quote grid of a 1600 x 1000 view with 1,000, 3,000 and 6,000 rows, the
// link down (it sorts itself): a sort by the daily change (日涨跌) and by
// the price against a sort of the same numeric keys, already made, with the
// same order rule; and a paint of the page against a lean drawing of the
// same cells' texts, the titles and the row lines straight on a painter,
// each once. Both sides of each pair run interleaved; neither ratio may grow
// by more than a fifth from 1,000 to 6,000 rows.
// check: BM_GridSort/12/1000 BM_SortSameKeys/12/1000 <= 2
// check: BM_GridSort/12/3000 BM_SortSameKeys/12/3000 <= 2
// check: BM_GridSort/12/6000 BM_SortSameKeys/12/6000 <= 2
// check: BM_GridSort/6/1000 BM_SortSameKeys/6/1000 <= 2
// check: BM_GridSort/6/3000 BM_SortSameKeys/6/3000 <= 2
// check: BM_GridSort/6/6000 BM_SortSameKeys/6/6000 <= 2
// check: BM_GridPagePaint/1000 BM_LeanPagePaint/1000 <= 2.5
// check: BM_GridPagePaint/3000 BM_LeanPagePaint/3000 <= 2.5
// check: BM_GridPagePaint/6000 BM_LeanPagePaint/6000 <= 2.5
// growth: BM_GridSort/12/{} BM_SortSameKeys/12/{} 1000 6000 <= 1.2
// growth: BM_GridSort/6/{} BM_SortSameKeys/6/{} 1000 6000 <= 1.2
// growth: BM_GridPagePaint/{} BM_LeanPagePaint/{} 1000 6000 <= 1.2

#include "bench/BenchSupport.h"
#include "bench/InterleavedMain.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/lists/GridView.h"
#include "terminal/lists/HqGridUnit.h"

#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1600, kH = 1000, kSecurities = 6400;

struct GridBench {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<CGridView> view;
    std::vector<int16_t> rows; // the list as it came, unsorted
};

GridBench& Bench()
{
    static GridBench* b = [] {
        auto* x = new GridBench;
        x->folder = benchsupport::MakeTempFolder();
        const std::string win = benchsupport::ProgramPath(x->folder);
        benchsupport::WriteMarket(win, kSecurities / 2, kSecurities / 2);
        AppGlobals().userFolder = win;
        AppGlobals().programFolder = win;
        x->store = std::make_unique<CStockDataStore>();
        x->store->SetUserFolder(win);
        x->store->LoadStockTables(1);
        if (!GdiResources().IsBuilt())
            GdiResources().Build();
        // Quotes of a busy day: rises, falls, ties and a few untraded rows.
        unsigned seed = 977;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
        };
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < x->store->Count(m); ++i) {
                StockRecord* s = x->store->GetStock(static_cast<int16_t>(m == 0 ? i : x->store->Count(0) + i));
                if (!s)
                    continue;
                QuoteSnapshot q{};
                q.prevClose = 3 + next(5000) / 100.0f;
                if (next(50) != 0) {
                    q.last = q.prevClose * (1 + (next(2001) - 1000) / 10000.0f);
                    q.open = q.prevClose;
                    q.high = std::max(q.open, q.last) + 0.05f;
                    q.low = std::min(q.open, q.last) - 0.05f;
                    q.priceDiff = (next(21) - 10) / 100.0f;
                    q.volume = static_cast<uint32_t>(1000 + next(900000));
                    q.amount = static_cast<float>(q.volume) * q.last * 100;
                    for (int k = 0; k < 5; ++k) {
                        q.bidPrice[k] = q.last - 0.01f * (k + 1);
                        q.askPrice[k] = q.last + 0.01f * (k + 1);
                        q.bidVolume[k] = static_cast<uint32_t>(10 + next(500));
                        q.askVolume[k] = static_cast<uint32_t>(10 + next(500));
                    }
                }
                x->store->SetQuote(s->market, s->position, q);
            }
        x->view = std::make_unique<CGridView>();
        x->view->OnCreate();
        x->view->resize(kW, kH);
        x->view->OnMessage(WM_SIZE, 0, MAKELPARAM(kW, kH));
        ViewRegistry().SetActiveView(TRUE, x->view.get());
        x->view->OnInitialUpdate();
        x->view->KillTimer(1);
        x->view->KillTimer(2);
        // Every security of both markets, in table order: the lists of one
        // category hold fewer than the largest size measured.
        for (int16_t number = 0; number < x->store->Count(0) + x->store->Count(1); ++number)
            x->rows.push_back(number);
        return x;
    }();
    return *b;
}

// The grid holding the first `count` rows of the list, as it came.
CHqGridUnit& Grid(int count)
{
    GridBench& b = Bench();
    CHqGridUnit& g = *b.view->grid();
    const int n = std::min(count, static_cast<int>(b.rows.size()));
    std::copy(b.rows.begin(), b.rows.begin() + n, g.rows);
    for (int i = 0; i < n; ++i)
        g.rowIndexBefore[i] = static_cast<int16_t>(i);
    g.nav.rowCount = n;
    g.nav.topRow = 0;
    g.nav.currentRow = 0;
    return g;
}

int LayoutIndex(const CHqGridUnit& g, int column)
{
    const auto& c = g.LayoutColumns();
    return static_cast<int>(std::find(c.begin(), c.end(), column) - c.begin());
}

void BM_GridSort(benchmark::State& state)
{
    const int column = static_cast<int>(state.range(0));
    CHqGridUnit& g = Grid(static_cast<int>(state.range(1)));
    const int n = g.nav.rowCount;
    if (n != state.range(1) || LayoutIndex(g, column) >= g.ColumnCountInLayout()) {
        state.SkipWithError("the list or the layout is not the one measured");
        return;
    }
    const std::vector<int16_t> rows(g.rows, g.rows + n);
    g.sortColumn = LayoutIndex(g, column);
    g.sortDescending = 1;
    for (auto _ : state) {
        std::copy(rows.begin(), rows.end(), g.rows);
        g.SortRows();
        benchmark::DoNotOptimize(g.rows[0]);
    }
    g.sortColumn = 0;
}

// A figure as 32 bits ordered as the figures (-0 and 0 one).
uint32_t OrderedFigure(float f)
{
    uint32_t bits = 0;
    if (f != 0)
        std::memcpy(&bits, &f, sizeof bits);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// The least work of the same result: the keys are made already, each one
// plain word (the figure's ordered bits, then the security number, so that
// one sort of numbers gives the order rule); the copy in, the sort, and the
// numbers read out from the top down with the untraded rows put last.
void BM_SortSameKeys(benchmark::State& state)
{
    const int column = static_cast<int>(state.range(0));
    CHqGridUnit& g = Grid(static_cast<int>(state.range(1)));
    const int n = g.nav.rowCount;
    if (n != state.range(1)) {
        state.SkipWithError("the list is not the one measured");
        return;
    }
    std::vector<uint64_t> keys(static_cast<size_t>(n)), work(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keys[size_t(i)] = uint64_t(OrderedFigure(g.GetSortValue(column, g.rows[i]))) << 32
                          | uint64_t(uint16_t(g.rows[i]) ^ 0x8000u);
    // The grid's own order, to check this one against.
    g.sortColumn = LayoutIndex(g, column);
    g.sortDescending = 1;
    g.SortRows();
    const std::vector<int16_t> expected(g.rows, g.rows + n);
    g.sortColumn = 0;
    std::vector<int16_t> out(static_cast<size_t>(n));
    const uint64_t missing = uint64_t(OrderedFigure(static_cast<float>(CHqGridUnit::kMissingValue))) << 32;
    for (auto _ : state) {
        std::copy(keys.begin(), keys.end(), work.begin());
        std::sort(work.begin(), work.end());
        size_t o = 0, m = size_t(n);
        // From the top down; a missing figure's rows go to the end in the
        // same order, filled from the back.
        for (size_t i = work.size(); i-- > 0;) {
            const uint64_t w = work[i];
            const auto number = static_cast<int16_t>(uint16_t(w) ^ 0x8000u);
            if ((w & ~uint64_t(0xFFFFFFFF)) == missing)
                out[--m] = number;
            else
                out[o++] = number;
        }
        std::reverse(out.begin() + std::ptrdiff_t(m), out.end());
        benchmark::DoNotOptimize(out.data());
    }
    if (out != expected)
        state.SkipWithError("the grid's order differs from the order of its keys");
}

void BM_GridPagePaint(benchmark::State& state)
{
    CHqGridUnit& g = Grid(static_cast<int>(state.range(0)));
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        CDC dc(&image);
        g.PaintTable(&dc, 1);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The same page written straight on a painter: each cell's text in its
// colour, right-aligned in its cell, the titles, one line under each row.
struct LeanPage {
    struct Cell {
        QRect box;
        QString text;
        QColor colour;
    };
    std::vector<Cell> cells;
    std::vector<QLine> lines;
    QRect data;
};

LeanPage PageOf(CHqGridUnit& g)
{
    LeanPage p;
    QImage image(kW, kH, QImage::Format_RGB32);
    {
        CDC dc(&image);
        g.PaintTable(&dc, 1);
    }
    const RECT data = g.GetDataRect();
    p.data = QRect(data.left, data.top, data.right - data.left, data.bottom - data.top);
    CStockDataStore* store = StockStore();
    const int count = g.ColumnCountInLayout();
    auto shown = [&](int i) {
        return i < g.fixedColumns || (i >= g.fixedColumns + g.nav.firstColumn && i <= g.fixedColumns + g.nav.lastColumn);
    };
    for (int i = 0; i < count; ++i) {
        if (!shown(i))
            continue;
        int width = 0;
        const int x = g.GetColumnExtent(i, &width);
        p.cells.push_back({QRect(x, 0, width - 4, g.nav.headerHeight), QStringLiteral("Title"), QColor(Qt::white)});
    }
    const int last = std::min(g.nav.rowCount, g.nav.topRow + g.nav.rowsDrawn);
    for (int r = g.nav.topRow; r < last; ++r) {
        const int y = g.nav.headerHeight + (r - g.nav.topRow) * g.nav.rowHeight;
        StockRecord* s = store->GetStock(g.rows[r]);
        QuoteSnapshot q{};
        store->GetQuote(s, &q);
        DsQuoteExtra extra{};
        for (int i = 0; i < count; ++i) {
            if (!shown(i))
                continue;
            int width = 0;
            const int x = g.GetColumnExtent(i, &width);
            CellStyle style;
            style.decimals = 2;
            float value = 0;
            std::string text, exact;
            g.FormatCellValue(g.ColumnNumberAt(i), s, &q, &extra, &style, &value, &text, &exact);
            p.cells.push_back({QRect(x, y, width - 4, g.nav.rowHeight), QString::fromLatin1(text.c_str()),
                               QColor(GetRValue(style.colour), GetGValue(style.colour), GetBValue(style.colour))});
        }
        p.lines.push_back(QLine(0, y + g.nav.rowHeight - 1, p.data.width(), y + g.nav.rowHeight - 1));
    }
    return p;
}

void BM_LeanPagePaint(benchmark::State& state)
{
    CHqGridUnit& g = Grid(static_cast<int>(state.range(0)));
    const LeanPage page = PageOf(g);
    if (page.cells.size() < 400) {
        state.SkipWithError("the page shows too few cells");
        return;
    }
    QImage image(kW, kH, QImage::Format_RGB32);
    const QColor bg(Qt::black), line(Qt::darkRed);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(page.data, bg);
        p.setFont(font);
        for (const LeanPage::Cell& c : page.cells) {
            p.setPen(c.colour);
            p.drawText(c.box, Qt::AlignRight | Qt::AlignVCenter, c.text);
        }
        p.setPen(line);
        p.drawLines(page.lines.data(), static_cast<int>(page.lines.size()));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_GridSort)->ArgsProduct({{12, 6}, {1000, 3000, 6000}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortSameKeys)->ArgsProduct({{12, 6}, {1000, 3000, 6000}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridPagePaint)->Arg(1000)->Arg(3000)->Arg(6000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeanPagePaint)->Arg(1000)->Arg(3000)->Arg(6000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rc = benchsupport::RunInterleaved(argc, argv);
    ViewRegistry().Clear();
    Bench().view.reset();
    return rc;
}
