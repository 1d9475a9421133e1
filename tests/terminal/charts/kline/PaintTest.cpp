// The K-line painters rendered offscreen into images: pixel samples with
// the default scheme for the bar kinds, the formula line styles and the
// drawing functions, the special charts, the scale steps and texts of the
// axes and titles, and full 1400 x 900 charts saved to the gallery.

#include "tests/terminal/charts/kline/KLineFixture.h"

#include "terminal/charts/kline/FxtPaintKit.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/view/LineClip.h"

#include "shared/TextConvert.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace {

using klinetest::GalleryFile;
using klinetest::KLineFixture;

struct KpBar {
    float open, high, low, close;
    uint32_t volume;
};

std::vector<KLineBar> KpSeries(const std::vector<KpBar>& rows)
{
    std::vector<KLineBar> out;
    const auto days = marketgen::TradingDays(20261216, static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        KLineBar b{};
        b.date = days[i];
        b.open = rows[i].open;
        b.high = rows[i].high;
        b.low = rows[i].low;
        b.close = rows[i].close;
        b.volume = rows[i].volume;
        b.amount = 1000.0f * static_cast<float>(i + 1);
        out.push_back(b);
    }
    return out;
}

std::vector<KLineBar> KpRising(int n, float start = 10, float step = 0.5f, uint32_t volume = 1000)
{
    std::vector<KpBar> rows;
    for (int i = 0; i < n; ++i) {
        const float o = start + step * i, c = o + step / 2;
        rows.push_back({o, c + step / 4, o - step / 4, c, volume});
    }
    return KpSeries(rows);
}

// The bars go in as a load leaves them; the window shows all of them.
void KpPut(CFxtUnit& u, const std::vector<KLineBar>& bars)
{
    const int n = static_cast<int>(bars.size());
    u.ResizeAllBuffers(n + kFxtSpareBars);
    std::copy(bars.begin(), bars.end(), u.bars());
    u.data.barCount = static_cast<int16_t>(n);
    u.geo.lastVisible = std::max(n - 1, 0);
    u.geo.wantedSlots = n + 3;
    u.data.barsLoaded = 1;
    u.LayoutPanes();
    u.geo.panesDirty = 0;
    u.LayoutBars(1, 1);
    u.geo.barsDirty = 0;
}

QImage KpCanvas(const CFxtUnit& u)
{
    QImage image(u.clientRect.right, u.clientRect.bottom, QImage::Format_RGB32);
    image.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
    return image;
}

COLORREF KpAt(const QImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return CLR_INVALID;
    return plat::FromQColor(QColor(image.pixel(x, y)));
}

int KpCount(const QImage& image, const QRect& r, COLORREF c)
{
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y)
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x)
            n += KpAt(image, x, y) == c;
    return n;
}

// Pixels that differ between two images of one size (-1: the sizes differ).
int KpDiff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

void KpSave(const QImage& image, const char* name)
{
    EXPECT_TRUE(image.save(GalleryFile(QString::fromLatin1(name)), "PNG"));
}

// The picture against the one stored as tests/fixtures/kline/<name> (with
// QOR_WRITE_KLINE_PICTURES set, stored in its place); one that differs is
// saved for a look.
void ExpectStoredPicture(const QImage& image, const std::string& name)
{
    const QString stored = QString::fromStdString((qortest::SourceDir() / "tests/fixtures/kline" / name).string());
    if (std::getenv("QOR_WRITE_KLINE_PICTURES") != nullptr) {
        QDir().mkpath(QFileInfo(stored).path());
        ASSERT_TRUE(image.save(stored, "PNG"));
        return;
    }
    const QImage expected = QImage(stored).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << stored.toStdString();
    const int differ = KpDiff(image, expected);
    EXPECT_EQ(differ, 0) << name;
    if (differ != 0)
        KpSave(image, ("kline_differs_" + name).c_str());
}

// Runs the painter as the pane painter does: in the pane's own coordinates.
template <typename F> void KpInPane(CFxtUnit& u, int pane, F paint)
{
    const RECT plot = u.geo.panes[pane].plotRect;
    u.geo.panes[pane].plotRect = RECT{0, 0, plot.right - plot.left, plot.bottom - plot.top};
    paint();
    u.geo.panes[pane].plotRect = plot;
}

// A line buffer of pane p's first entry filled from values (invalid: NaN).
FxtEntry* KpLine(CFxtUnit& u, int pane, const std::vector<float>& values, const char* name = "XX")
{
    FxtEntry* e = u.geo.panes[pane].entries[0];
    const float invalid = CalcInvalidValue();
    for (int i = 0; i < e->capacity; ++i)
        e->lines[0][i] = invalid;
    for (size_t i = 0; i < values.size(); ++i)
        e->lines[0][i] = std::isnan(values[i]) ? invalid : values[i];
    std::snprintf(e->name, sizeof e->name, "%s", name);
    e->kind = FXK_INDICATOR;
    u.CalcEntryRange(e, u.geo.firstVisible);
    u.CalcPaneRange(pane);
    return e;
}

class Paint : public KLineFixture {
protected:
    void SetUp() override
    {
        KLineFixture::SetUp();
        GdiResources().Build();
    }
    std::unique_ptr<CFxtUnit> Unit(const std::vector<KLineBar>& bars, int width = 800, int height = 600)
    {
        auto u = Make(US_FXT_BIG, width, height);
        KpPut(*u, bars);
        return u;
    }
};

TEST_F(Paint, CandlesAndUsBarsByKindAndDirection)
{
    // Rising, falling, level, rising: 48-pixel slots, half width 18.
    auto u = Unit(KpSeries({{10, 13, 9, 12, 100}, {12, 13, 9, 10, 100}, {11, 13, 9, 11, 100}, {10, 13, 9, 12, 100}}));
    ASSERT_EQ(u->geo.visibleCount, 4);
    const int h = static_cast<int>(u->geo.barWidth / 2);
    ASSERT_EQ(h, 18);
    const int* x = u->visibleX();
    auto y = [&](double v) { return u->ValueToY(0, v, 0); };
    const COLORREF up = SchemeColour(kSlotRising), down = SchemeColour(kSlotFalling),
                   level = SchemeColour(kSlotUnchanged), bg = SchemeColour(kSlotBackground);
    struct Case {
        int kind, solid, bar, dx;
        double value;
        COLORREF expected;
        const char* what;
    } cases[] = {
        {0, 0, 0, 5, 11, bg, "hollow body inside"},
        {0, 0, 0, -h, 11, up, "hollow body outline"},
        {0, 0, 0, 0, 12.5, up, "upper wick"},
        {0, 1, 0, 5, 11, up, "solid body"},
        {0, 0, 1, 5, 11, down, "falling body"},
        {0, 0, 2, -10, 11, level, "level line"},
        {0, 0, 2, 0, 12.5, level, "level high-low line"},
        {1, 0, 0, -h, 12.5, up, "US bar line at the left edge"},
        {1, 0, 0, 0, 12.5, bg, "no US bar line at the centre"},
        {1, 0, 0, 5, 12, up, "US close mark"},
        {1, 0, 0, -10, 10, bg, "no open mark"},
    };
    for (const Case& c : cases) {
        ChartGlobals().solidUpCandles = c.solid;
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        u->PaintBars(&dc, 0, 0, c.kind, -1, 29, 17);
        EXPECT_EQ(KpAt(image, x[c.bar] + c.dx, y(c.value)), c.expected) << c.what;
    }
}

TEST_F(Paint, LevelBarOfNoWidthIsOnePixelInTheLevelColour)
{
    std::vector<KpBar> rows(600, KpBar{10, 12, 8, 11, 100});
    rows[300] = KpBar{11, 12, 8, 11, 100};
    auto u = Unit(KpSeries(rows));
    ASSERT_LT(u->geo.barWidth, 2);
    QImage image = KpCanvas(*u);
    CDC dc(&image);
    u->PaintBars(&dc, 0, 0, 0, -1, 29, 17);
    const int l = 300 - u->geo.firstVisible;
    ASSERT_GE(l, 0);
    EXPECT_EQ(KpAt(image, u->visibleX()[l], u->ValueToY(0, 11, 0)), SchemeColour(kSlotUnchanged));
}

TEST_F(Paint, CloseLineStopsBeforeTheTrailingBarsAndTowerSkipsTheFirstTwo)
{
    auto u = Unit(KpRising(20));
    const int* x = u->visibleX();
    const COLORREF up = SchemeColour(kSlotRising);
    const int top = u->geo.panes[0].plotRect.top, bottom = u->geo.panes[0].plotRect.bottom;
    FxtShared().trailingBars = 5;
    {
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        u->PaintBars(&dc, 0, 0, 2, -1, 29, 17);
        EXPECT_GT(KpCount(image, QRect(x[5], top, x[10] - x[5], bottom - top), up), 0);
        EXPECT_EQ(KpCount(image, QRect(x[15] + 1, top, x[19] - x[15], bottom - top), up), 0);
    }
    FxtShared().trailingBars = 0;
    {
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        u->PaintBars(&dc, 0, 0, 4, -1, 29, 17);
        const COLORREF red = 0x0000FF;
        const int h = static_cast<int>(u->geo.barWidth / 2);
        EXPECT_EQ(KpCount(image, QRect(x[0] - h, top, x[1] - x[0] + 2 * h + 1, bottom - top), red), 0);
        EXPECT_GT(KpCount(image, QRect(x[2] - h, top, 2 * h + 1, bottom - top), red), 0);
    }
    // One visible bar draws no close line.
    auto one = Unit(KpRising(1));
    QImage image = KpCanvas(*one);
    const QImage before = image;
    CDC dc(&image);
    one->PaintBars(&dc, 0, 0, 2, -1, 29, 17);
    EXPECT_EQ(image, before);
}

TEST_F(Paint, OverlaysAndTheirColours)
{
    auto u = Unit(KpRising(10));
    FxtEntry* e = u->geo.panes[0].entries[0];
    std::snprintf(e->name, sizeof e->name, "OVERLAPK");
    for (const int periodKind : {1, 2}) {
        u->periodChartKind = periodKind;
        u->overlayPenNo = 31;
        QImage image = KpCanvas(*u);
        const QImage before = image;
        CDC dc(&image);
        u->PaintBars(&dc, 0, 0, 0, -1, 29, 17);
        EXPECT_EQ(image, before) << periodKind;
        EXPECT_EQ(u->overlayPenNo, 31) << "colours untouched";
    }
    std::snprintf(e->name, sizeof e->name, "STANDK");
    u->periodChartKind = 0;
    struct Case {
        uint8_t penLimit, brushLimit;
        int pen, brush;
    } cases[] = {{29, 17, 29, 17}, {30, 18, 30, 18}};
    for (const Case& c : cases) {
        u->overlayPenNo = 29;
        u->overlayBrushNo = 17;
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        u->PaintBars(&dc, 0, 0, 0, -1, c.penLimit, c.brushLimit);
        EXPECT_EQ(u->overlayPenNo, c.pen);
        EXPECT_EQ(u->overlayBrushNo, c.brush);
    }
}

TEST_F(Paint, PolylinesRunsAndTheMirroredWr)
{
    auto u = Unit(KpRising(10));
    const COLORREF colour = RGB(255, 0, 255);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One valid point between no values: nothing.
    {
        KpLine(*u, 1, {nan, nan, nan, 50, nan, nan, nan, nan, nan, nan});
        QImage image = KpCanvas(*u);
        const QImage before = image;
        CDC dc(&image);
        KpInPane(*u, 1, [&] { u->PaintPolyline(&dc, 1, 0, 0, colour, 1); });
        EXPECT_EQ(image, before);
    }
    // "WR" is the same line upside down within the plot.
    std::vector<float> values;
    for (int i = 0; i < 10; ++i)
        values.push_back(10.0f * i);
    int plain = -1, mirrored = -1, plotBottom = 0;
    for (const char* name : {"XX", "WR"}) {
        KpLine(*u, 1, values, name);
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        KpInPane(*u, 1, [&] {
            plotBottom = u->geo.panes[1].plotRect.bottom;
            u->PaintPolyline(&dc, 1, 0, 0, colour, 1);
        });
        const int x = u->visibleX()[2];
        for (int y = 0; y < image.height(); ++y)
            if (KpAt(image, x, y) == colour)
                (std::strcmp(name, "WR") == 0 ? mirrored : plain) = y;
    }
    ASSERT_GE(plain, 0);
    EXPECT_EQ(mirrored, plotBottom - plain);
}

TEST_F(Paint, VolumeStickOnTheZeroLineKeepsOnePixel)
{
    auto u = Unit(KpRising(10));
    std::vector<float> values(10, 1000000.0f);
    values[4] = 0.2f;
    KpLine(*u, 1, values, "VV");
    QImage image = KpCanvas(*u);
    CDC dc(&image);
    int y0 = 0;
    KpInPane(*u, 1, [&] {
        y0 = u->ValueToY(1, 0, 0);
        ASSERT_EQ(u->ValueToY(1, 0.2, 0), y0);
        u->PaintVolumeSticks(&dc, 1, 0, 0);
    });
    EXPECT_NE(KpAt(image, u->visibleX()[4], y0), SchemeColour(kSlotBackground));
    EXPECT_EQ(KpAt(image, u->visibleX()[4], y0 - 1), SchemeColour(kSlotBackground));
}

// Sticks of no half width, many to a pixel column, walked column by column
// from the last: the picture of every stick drawn by itself in bar order,
// in its bar's colour: random heights above and below the zero line, values
// not drawn, repeated values, values on the zero line and just above it,
// level bars against the close before them.
TEST_F(Paint, VolumeSticksManyToAColumnAreEachStickDrawnInOrder)
{
    uint32_t seed = 5;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int bars, width;
        bool negative;
        int gap, flat;
    } const cases[] = {{3000, 500, false, 0, 0}, {3000, 500, true, 7, 3}, {900, 700, true, 0, 2},
                       {6000, 420, false, 11, 0}, {1500, 600, true, 3, 5}};
    for (size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        std::vector<KpBar> rows;
        for (int i = 0; i < k.bars; ++i) {
            const float o = 10 + next(50) / 10.0f;
            const float close = next(6) == 0 ? o : o + (next(21) - 10) / 10.0f;
            rows.push_back({o, std::max(o, close) + 0.5f, std::min(o, close) - 0.5f, close, 1000});
        }
        auto u = Unit(KpSeries(rows), k.width, 400);
        ASSERT_EQ(static_cast<int>(u->geo.barWidth / 2), 0) << "case " << c;
        std::vector<float> values;
        float v = 5000;
        for (int i = 0; i < k.bars; ++i) {
            if (!(k.flat && next(k.flat) == 0))
                v = static_cast<float>(next(100000)) - (k.negative ? 50000.0f : 0.0f);
            if (next(40) == 0)
                v = next(2) == 0 ? 0.0f : 0.2f;
            values.push_back(k.gap && next(k.gap) == 0 ? nan : v);
        }
        KpLine(*u, 1, values, "VV");
        QImage walked = KpCanvas(*u), each = walked;
        CDC a(&walked), b(&each);
        KpInPane(*u, 1, [&] {
            u->PaintVolumeSticks(&a, 1, 0, 0);
            const int y0 = u->ValueToY(1, 0, 0);
            const KLineBar* bar = u->bars();
            for (int l = 0; l < u->geo.visibleCount; ++l) {
                const int i = u->geo.firstVisible + l;
                const float value = u->geo.panes[1].entries[0]->lines[0][i];
                if (!fxtpaint::Valid(value))
                    continue;
                int y = u->ValueToY(1, value, 0);
                if (y >= y0 && value > 0.1)
                    y = y0 + 1;
                const bool up = bar[i].close > bar[i].open + 0.0001 ||
                                (std::fabs(bar[i].close - bar[i].open) < 0.0001 &&
                                 (i == 0 || bar[i].close + 0.0001 >= bar[i - 1].close));
                const int x = u->visibleX()[l], top = std::min(y0, y), bottom = std::max(y0, y);
                const POINT frame[5] = {{x, top}, {x, top}, {x, bottom}, {x, bottom}, {x, top}};
                fxtpaint::ColourPen pen(&b, SchemeColour(up ? kSlotRising : kSlotFalling));
                b.Polyline(frame, 5);
            }
        });
        EXPECT_EQ(KpDiff(walked, each), 0) << "case " << c;
        EXPECT_GT(KpCount(walked, walked.rect(), SchemeColour(kSlotRising)), 1000) << "case " << c;
        EXPECT_GT(KpCount(walked, walked.rect(), SchemeColour(kSlotFalling)), 1000) << "case " << c;
    }
}

// A drawing-function line of pane 1: arrays at k x n, the marker at 6n.
FxtEntry* KpDrawing(CFxtUnit& u, int marker, const std::vector<std::vector<float>>& arrays)
{
    FxtEntry* e = KpLine(u, 1, std::vector<float>(static_cast<size_t>(u.data.barCount), 0.0f), "DRAW");
    const int n = u.data.barCount;
    for (size_t k = 0; k < arrays.size(); ++k)
        for (int i = 0; i < n; ++i)
            e->lines[0][k * n + i] = arrays[k][static_cast<size_t>(i) % arrays[k].size()];
    e->lines[0][6 * n] = static_cast<float>(marker);
    // The range: 0 .. 100.
    FxtPane& p = u.geo.panes[1];
    p.maxValue = p.rawMax = 100;
    p.minValue = p.rawMin = 0;
    p.pixelsPerUnit = p.rawPixelsPerUnit = p.PlotHeight() / 100.0;
    return e;
}

TEST_F(Paint, StickLineModesByTheEmptyValue)
{
    auto u = Unit(KpRising(6));
    const COLORREF colour = RGB(0, 200, 255), bg = SchemeColour(kSlotBackground);
    struct Case {
        float empty;
        bool centreColoured, edgeSolid;
    } cases[] = {{0, true, true}, {-1, false, false}, {2, false, true}};
    for (const Case& c : cases) {
        FxtEntry* e = KpDrawing(*u, 2, {{1}, {20}, {80}, {10}, {c.empty}});
        EXPECT_EQ(u->LineMarker(e, 0), 2);
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        int yTop = 0, yBottom = 0, g = 1 + static_cast<int>(0.16 * 10 * u->geo.barWidth);
        KpInPane(*u, 1, [&] {
            yTop = u->ValueToY(1, 80, 0);
            yBottom = u->ValueToY(1, 20, 0);
            u->PaintStickLine(&dc, 1, 0, 0, colour, 1);
        });
        const int x = u->visibleX()[3];
        EXPECT_EQ(KpAt(image, x, (yTop + yBottom) / 2) == colour, c.centreColoured) << c.empty;
        int coloured = 0, rows = 0;
        for (int yy = yTop + 1; yy < yBottom - 1; ++yy, ++rows)
            coloured += KpAt(image, x - g, yy) == colour;
        if (c.edgeSolid)
            EXPECT_EQ(coloured, rows) << c.empty;
        else
            EXPECT_TRUE(coloured > 0 && coloured < rows) << c.empty;
        (void)bg;
    }
}

TEST_F(Paint, TextLineDrawsRecordsAsDataAndNothingForBadNumbers)
{
    std::string file(64, 'A');
    std::string second = "100%d%s%n";
    second.resize(64, '\0');
    file += second;
    folder.write("PriText.dat", file);
    auto u = Unit(KpRising(6));
    const COLORREF colour = RGB(255, 255, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float number;
        const char* text; // null: nothing drawn
    } cases[] = {{0, nullptr}, {1, "100%d%s%n"}, {-1, nullptr}, {nan, nullptr}, {1e30f, nullptr}, {2, nullptr}};
    const std::string full(64, 'A');
    cases[0].text = full.c_str();
    for (const Case& c : cases) {
        KpDrawing(*u, 4, {{0, 0, 0, 1, 0, 0}, {50}, {std::isnan(c.number) ? CalcInvalidValue() : c.number}});
        QImage image = KpCanvas(*u), expected = KpCanvas(*u);
        CDC dc(&image), edc(&expected);
        int y = 0;
        KpInPane(*u, 1, [&] {
            y = u->ValueToY(1, 50, 0);
            u->PaintTextLine(&dc, 1, 0, 0, colour);
        });
        if (c.text) {
            const int x = u->visibleX()[3];
            fxtpaint::Dot(&edc, x, y, SchemeColour(kSlotHighlight));
            CFont* old = GdiResources().SelectFont(&edc, 1);
            edc.SetBkMode(TRANSPARENT);
            fxtpaint::DrawText(&edc, x + 4, y - 6, colour, c.text);
            GdiResources().RestoreFont(&edc, old);
        }
        EXPECT_EQ(KpDiff(image, expected), 0) << c.number;
    }
    // A short file without the record, and a missing file.
    folder.write("PriText.dat", std::string(10, 'B'));
    KpDrawing(*u, 4, {{1}, {50}, {1}});
    for (int pass = 0; pass < 2; ++pass) {
        QImage image = KpCanvas(*u);
        const QImage before = image;
        CDC dc(&image);
        KpInPane(*u, 1, [&] { u->PaintTextLine(&dc, 1, 0, 0, colour); });
        EXPECT_EQ(image, before);
        std::filesystem::remove(folder.path() / "PriText.dat");
    }
}

// A special chart in pane 1 over the unit's bars.
FxtEntry* KpSpecial(CFxtUnit& u, int number)
{
    FxtEntry* e = u.AddEntry(FXK_SPECIAL, number, -1);
    std::copy(u.bars(), u.bars() + u.data.barCount, e->bars);
    u.geo.panes[1].entries[0] = e;
    u.geo.panes[1].entryCount = 1;
    u.CalcEntryRange(e, u.geo.firstVisible);
    u.CalcPaneRange(1);
    return e;
}

TEST_F(Paint, EqualVolumeCandlesFillFallingBodiesBelow400Bars)
{
    for (const int n : {399, 400}) {
        std::vector<KpBar> rows(static_cast<size_t>(n), KpBar{10, 12, 8, 11, 100});
        rows[200] = KpBar{11.5f, 12, 8, 9, 100000};
        auto u = Unit(KpSeries(rows));
        ASSERT_EQ(u->geo.visibleCount, n);
        KpSpecial(*u, 1);
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        int y = 0;
        KpInPane(*u, 1, [&] {
            y = u->ValueToY(1, 10, 0);
            u->PaintSpecialChart(&dc, 1, 1 - 1);
        });
        const int filled = KpCount(image, QRect(0, y, image.width(), 1), SchemeColour(kSlotFalling));
        if (n < 400)
            EXPECT_GT(filled, 100);
        else
            EXPECT_LE(filled, 2);
    }
}

TEST_F(Paint, CompressedChartDrawsAZeroVolumeBarAtTheWidestWidth)
{
    auto u = Unit(KpSeries({{10, 13, 9, 12, 100}, {10, 13, 9, 12, 50}, {10, 13, 9, 12, 0}, {10, 13, 9, 12, 100}}));
    KpSpecial(*u, 2);
    QImage image = KpCanvas(*u);
    CDC dc(&image);
    int y = 0;
    KpInPane(*u, 1, [&] {
        y = u->ValueToY(1, 11, 0);
        u->PaintSpecialChart(&dc, 1, 0);
    });
    const int left = u->visibleX()[2] - static_cast<int>(u->geo.barWidth / 2);
    const int right =
        std::min<int>(u->geo.panes[1].paneRect.right, left + static_cast<int>(4 * (u->geo.barWidth + u->geo.barGap)));
    EXPECT_EQ(KpAt(image, right, y), SchemeColour(kSlotRising));
    EXPECT_EQ(KpAt(image, right + 1, y), SchemeColour(kSlotBackground));
}

TEST_F(Paint, MarketProfileWritesNineFromThe62ndBar)
{
    std::vector<KpBar> rows(70, KpBar{10, 10, 10, 10, 100});
    auto u = Unit(KpSeries(rows), 900, 600);
    KpSpecial(*u, 5);
    QImage image = KpCanvas(*u);
    CDC dc(&image);
    const FxtPane& p = u->geo.panes[1];
    const int row = static_cast<int>((p.rawMax - 10) * p.rawPixelsPerUnit * 0.125);
    KpInPane(*u, 1, [&] { u->PaintSpecialChart(&dc, 1, 0); });
    ASSERT_GE(row, 0);
    // Bar i is written at cell i + 1 of its row.
    for (const auto& [bar, letter] : {std::pair{10, "K"}, std::pair{61, "9"}, std::pair{65, "9"}, std::pair{3, "D"}}) {
        QImage expected = KpCanvas(*u);
        CDC edc(&expected);
        CFont font;
        font.CreateFont(11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        edc.SelectObject(&font);
        edc.SetBkMode(TRANSPARENT);
        edc.SetTextColor(SchemeColour(kSlotChartText));
        const int x = (bar + 1) * 8, y = row * 8 - 2;
        edc.TextOut(x, y, letter);
        const QRect cell(x, std::max(y, 0), 8, 12);
        EXPECT_EQ(KpDiff(image.copy(cell), expected.copy(cell)), 0) << bar;
    }
}

TEST_F(Paint, ScaleStepsDivisorsAndBases)
{
    auto u = Unit(KpRising(10));
    struct Case {
        double rawMax, rawMin;
        int height;
        int divisor;
        double step, base;
    } cases[] = {
        {5000000, 0, 200, 100, -1, -1},
        {12.5, 10, 200, 0, 0.5, 10},
        {5, -5, 300, 0, 2, -2},
    };
    for (const Case& c : cases) {
        FxtPane& p = u->geo.panes[1];
        p.paneRect = RECT{0, 100, 757, 100 + c.height};
        p.plotRect = p.paneRect;
        p.rawMax = p.maxValue = c.rawMax;
        p.rawMin = p.minValue = c.rawMin;
        p.pixelsPerUnit = p.rawPixelsPerUnit = c.height / (c.rawMax - c.rawMin);
        u->ComputePaneScaleStep(1);
        EXPECT_EQ(p.scaleValid, 1);
        EXPECT_EQ(p.unitDivisor, c.divisor) << c.rawMax;
        if (c.step > 0) {
            EXPECT_NEAR(p.scaleStep, c.step, 1e-9) << c.rawMax;
            EXPECT_NEAR(p.scaleBase, c.base, 1e-9) << c.rawMax;
        }
    }
    // No range found: no scale.
    u->geo.panes[1].rawMax = kFxtNoMax;
    u->ComputePaneScaleStep(1);
    EXPECT_EQ(u->geo.panes[1].scaleValid, 0);
}

TEST_F(Paint, VolumeAxisShowsHundredsAndTheSuffix)
{
    auto u = Unit(KpRising(10, 10, 0.5f, 5000000));
    KpLine(*u, 1, std::vector<float>(10, 5000000.0f), "VV");
    u->geo.panes[1].rawMin = 0;
    u->ComputeScaleSteps();
    ASSERT_EQ(u->geo.panes[1].unitDivisor, 100);
    QImage image = KpCanvas(*u);
    CDC dc(&image);
    u->DrawValueAxes(&dc, -1, -1);
    const int vaw = FxtShared().valueAxisWidth;
    const int plotBottom = u->geo.panes[1].plotRect.bottom;
    QImage expected(vaw, image.height(), QImage::Format_RGB32);
    expected.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
    CDC edc(&expected);
    CFont* old = GdiResources().SelectFont(&edc, 1);
    edc.SetBkMode(TRANSPARENT);
    const SIZE ext = fxtpaint::DrawText(&edc, 3, plotBottom - 17, SchemeColour(kSlotAxisText), "X100");
    GdiResources().RestoreFont(&edc, old);
    const QRect text(3, plotBottom - 16, ext.cx, 13);
    EXPECT_EQ(KpDiff(image.copy(text.translated(image.width() - vaw, 0)), expected.copy(text)), 0);
    // The labels are in hundreds: "50000" at 5,000,000.
    char label[16];
    std::snprintf(label, sizeof label, "%5ld", std::lround(5000000.0 / 100));
    EXPECT_STREQ(label, "50000");
}

// A label whose figure is wider than the strip is left out, not cut to its
// last digits: the volume pane below tops out under a million shares (the
// divisor 10), and the label at a million stands in the pane's title strip,
// above the plot, where "100000" would read as "00000".
TEST_F(Paint, AValueLabelWiderThanTheStripIsLeftOut)
{
    auto u = Unit(KpRising(10));
    std::vector<float> volumes;
    for (int i = 0; i < 10; ++i)
        volumes.push_back(500000.0f + 51000.0f * static_cast<float>(i));
    KpLine(*u, 1, volumes, "VV");
    FxtPane& p = u->geo.panes[1];
    p.rawMin = p.minValue = 0;
    p.rawMax = p.maxValue = 960000;
    p.pixelsPerUnit = p.rawPixelsPerUnit = p.PlotHeight() / p.maxValue;
    u->ComputeScaleSteps();
    ASSERT_EQ(p.unitDivisor, 10);
    const int vaw = FxtShared().valueAxisWidth;
    const int million = u->ValueToY(1, 1000000, 0);
    ASSERT_LT(million, p.plotRect.top); // in the title strip
    ASSERT_GT(million - 14, p.paneRect.top); // where a label may stand
    ASSERT_EQ(std::fmod(1000000 - p.scaleBase, p.scaleStep), 0) << p.scaleBase << " " << p.scaleStep;
    QImage image = KpCanvas(*u);
    CDC dc(&image);
    u->DrawValueAxes(&dc, -1, -1);
    const int half = u->geo.labelHalfHeight;
    ASSERT_GT(half, 0);
    KpSave(image, "kline_axis_label_too_wide.png");
    const QImage strip = image.copy(image.width() - vaw, 0, vaw, image.height());
    const COLORREF text = SchemeColour(kSlotAxisText);
    // Past the ticks, the million's rows hold no text; the label below it does.
    EXPECT_EQ(KpCount(strip, QRect(8, million - half, vaw - 10, 2 * half), text), 0);
    const int below = u->ValueToY(1, 1000000 - p.scaleStep, 0);
    EXPECT_GT(KpCount(strip, QRect(8, below - half, vaw - 10, 2 * half), text), 0);
}

// In the coordinate modes the main pane's divisor box names ten thousands
// as the normal labels do ("X1万", not "X10000").
TEST_F(Paint, CoordinateModesNameTheDivisorLikeTheNormalLabels)
{
    struct Case {
        int mode, divisor;
        const char* suffix;
    } cases[] = {
        {1, 10000, "X1万"},
        {3, 100000, "X10万"},
        {5, 1000000, "X100万"},
        {2, 1000, "X1000"},
    };
    for (const Case& c : cases) {
        auto u = Unit(KpRising(10));
        u->geo.axisMode = c.mode;
        u->ComputeScaleSteps();
        u->geo.panes[0].unitDivisor = c.divisor;
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        u->DrawValueAxes(&dc, -1, -1);
        const int vaw = FxtShared().valueAxisWidth;
        const int plotBottom = u->geo.panes[0].plotRect.bottom;
        QImage expected(vaw, image.height(), QImage::Format_RGB32);
        expected.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
        CDC edc(&expected);
        CFont* old = GdiResources().SelectFont(&edc, 1);
        edc.SetBkMode(TRANSPARENT);
        const SIZE ext = fxtpaint::DrawText(&edc, 3, plotBottom - 17, SchemeColour(kSlotAxisText), c.suffix);
        GdiResources().RestoreFont(&edc, old);
        const QRect text(3, plotBottom - 16, ext.cx, 13);
        EXPECT_EQ(KpDiff(image.copy(text.translated(image.width() - vaw, 0)), expected.copy(text)), 0) << c.suffix;
    }
}

TEST_F(Paint, DateLabelReadsDashesWhereNoBarIsAndFixedGridTakesFive)
{
    auto u = Unit(KpRising(4));
    QImage image = KpCanvas(*u);
    CDC dc(&image);
    u->DrawDateAxis(&dc, 600, 100);
    QImage expected = KpCanvas(*u);
    {
        CDC edc(&expected);
        CFont* old = GdiResources().SelectFont(&edc, 1);
        const char* shown = ConvertText("--- ");
        const int width = edc.GetTextExtent(shown).cx + 1;
        DrawTextFormatted(&edc, RECT{600, u->clientRect.bottom - 16, 600 + width, u->clientRect.bottom}, "%s", shown);
        GdiResources().RestoreFont(&edc, old);
        const QRect box(601, u->clientRect.bottom - 15, width - 2, 13);
        // The same letters in the chart-text colour, on the label box's fill.
        const COLORREF ink = SchemeColour(kSlotChartText);
        int same = 0, inked = 0;
        for (int yy = box.top(); yy <= box.bottom(); ++yy)
            for (int xx = box.left(); xx <= box.right(); ++xx) {
                const bool a = KpAt(image, xx, yy) == ink, b = KpAt(expected, xx, yy) == ink;
                same += a == b;
                inked += a;
            }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(same, box.width() * box.height());
        EXPECT_GT(KpCount(image, box, GdiResources().BrushColour(5)), 0);
    }
    auto g = Unit(KpRising(30));
    UserSettings().BeFixedXAxis = 1;
    UserSettings().XHidden = 1;
    UserSettings().FixedXAxisNum = 3;
    g->ComputeGridPositions(nullptr);
    ASSERT_EQ(g->geo.gridCount, 5);
    const int* x = g->visibleX();
    const int want[5] = {x[24], x[19], x[14], x[9], x[4]};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g->geo.gridX[size_t(i)], want[i]);
    // Without the setting a day chart has no vertical grid.
    UserSettings().XHidden = 0;
    g->geo.gridCount = 7;
    g->ComputeGridPositions(nullptr);
    EXPECT_EQ(g->geo.gridCount, 7);
}

TEST_F(Paint, TitleOfTheMultiDayPeriodWithForwardRights)
{
    WriteHistory(60);
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    KpPut(*u, KpRising(20));
    u->SetPeriod(9);
    ASSERT_EQ(u->periodIndex, 9);
    UserSettings().DayNNum = 45;
    ChartGlobals().rightsMode = 1;
    const int saved = u->geo.panes[0].entryCount;
    u->geo.panes[0].entryCount = 1;
    QImage image(400, 14, QImage::Format_RGB32), expected(400, 14, QImage::Format_RGB32);
    image.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
    expected.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
    CDC dc(&image), edc(&expected);
    for (CDC* d : {&dc, &edc}) {
        GdiResources().SelectFont(d, 1);
        d->SetBkMode(TRANSPARENT);
    }
    u->DrawPaneTitle(&dc, 0, 0);
    EXPECT_EQ(u->geo.panes[0].titleItemCount, 0);
    char name[24] = {};
    std::memcpy(name, u->stock->name, sizeof u->stock->name);
    std::strcat(name, " ");
    const int x = fxtpaint::DrawShown(&edc, 1, 0, SchemeColour(kSlotChartText), name).cx - 2;
    fxtpaint::DrawText(&edc, x, 0, SchemeColour(kSlotChartText), "(45日线.前复权) ");
    EXPECT_EQ(KpDiff(image, expected), 0);
    u->geo.panes[0].entryCount = static_cast<uint16_t>(saved);
    ChartGlobals().rightsMode = 0;
}

TEST_F(Paint, FormulaStatesShowOnlyTheirMessageInOrder)
{
    WriteHistory(60);
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    KpPut(*u, KpRising(20));
    u->CalcAllEntries();
    FxtEntry* e = u->geo.panes[1].entries[0];
    ASSERT_NE(e, nullptr);
    tag_INDEXINFO* info = GetCalcEngine()->GetIndexInfo(FXK_INDICATOR, e->formulaNo);
    ASSERT_NE(info, nullptr);
    char name[sizeof info->name + 1] = {};
    std::memcpy(name, info->name, sizeof info->name);
    struct Case {
        uint8_t flags;
        const char* format;
    } cases[] = {{0xE0, "公式:%s 已被禁用"}, {0x60, "公式:%s 编译未通过"}, {0x20, "公式:%s 已经删除"}};
    const RECT plot = u->geo.panes[1].plotRect;
    const int w = plot.right - plot.left, h = plot.bottom - plot.top;
    for (const Case& c : cases) {
        info->compileFlags = c.flags;
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        u->DrawPane(&dc, 1);
        QImage expected(w, h, QImage::Format_RGB32);
        expected.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
        CDC edc(&expected);
        char text[96];
        std::snprintf(text, sizeof text, c.format, name);
        GdiResources().SelectFont(&edc, 1);
        edc.SetBkMode(TRANSPARENT);
        fxtpaint::DrawText(&edc, w / 2 - 18, h / 2, SchemeColour(kSlotChartText), text);
        EXPECT_EQ(KpDiff(image.copy(plot.left + 1, plot.top, w - 1, h), expected.copy(0, 0, w - 1, h)), 0) << c.format;
    }
    info->compileFlags = 0;
}

TEST_F(Paint, DrawingFunctionMarkersSurviveTheEngineAndAreReadAtSixTimesTheCount)
{
    auto u = Unit(KpRising(8));
    FxtEntry* e = KpDrawing(*u, 3, {{1}, {50}, {3}});
    EXPECT_EQ(u->LineMarker(e, 0), 3);
    e->lines[0][6 * u->data.barCount] = 7; // outside 1..4
    EXPECT_EQ(u->LineMarker(e, 0), 0);
    e->lines[0][6 * u->data.barCount] = CalcInvalidValue();
    EXPECT_EQ(u->LineMarker(e, 0), 0);
    // An icon number ending in 0 draws nothing; 3 draws.
    for (const float icon : {10.0f, 3.0f}) {
        KpDrawing(*u, 3, {{1}, {50}, {icon}});
        QImage image = KpCanvas(*u);
        const QImage before = image;
        CDC dc(&image);
        KpInPane(*u, 1, [&] { u->PaintIconLine(&dc, 1, 0, 0); });
        EXPECT_EQ(image == before, icon == 10.0f) << icon;
    }
}

// The chart a customer sees: real bars of a generated share, K-line and MA,
// VOL, MACD and KDJ, 1400 x 900.
class PaintGallery : public KLineFixture {
protected:
    // The four-pane chart with KDJ in its third pane, over days of history.
    std::unique_ptr<CFxtUnit> Chart(int days = 400)
    {
        WriteHistory(days);
        GdiResources().Build();
        UserSettings().ZBWINNUM = 4;
        UserSettings().FavUseZb[2] = "KDJ";
        auto u = Make(US_FXT_BIG, 1400, 900, Share());
        u->LoadBars(0);
        return u;
    }
    QImage Render(CFxtUnit& u)
    {
        QImage image(1400, 900, QImage::Format_RGB32);
        image.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
        CDC dc(&image);
        u.PaintUnit(&dc);
        return image;
    }
    // The picture with the newest `visible` bars shown.
    QImage RenderNewest(CFxtUnit& u, int visible)
    {
        u.geo.wantedSlots = visible + 3;
        u.geo.lastVisible = u.data.barCount - 1;
        u.geo.panesDirty = 1;
        return Render(u);
    }
};

TEST_F(PaintGallery, EveryChartKindAxisModeAndSpecialChart)
{
    auto u = Chart();
    ASSERT_EQ(u->data.barsLoaded, 1);
    ASSERT_GT(u->data.barCount, 100);
    ASSERT_EQ(u->geo.paneCount, 4);
    for (int kind = 0; kind <= 4; ++kind) {
        ChartGlobals().mainChartKind = kind;
        ChartGlobals().solidUpCandles = kind == 0;
        const QImage image = Render(*u);
        const QRect main(0, u->geo.panes[0].plotRect.top, 1300, u->geo.panes[0].PlotHeight());
        const COLORREF up = kind == 4 ? 0x0000FF : SchemeColour(kSlotRising);
        EXPECT_GT(KpCount(image, main, up), 50) << kind;
        char name[64];
        std::snprintf(name, sizeof name, "kline_paint_kind%d.png", kind);
        KpSave(image, name);
    }
    ChartGlobals().mainChartKind = 0;
    u->periodChartKind = 2;
    KpSave(Render(*u), "kline_paint_point_figure.png");
    u->periodChartKind = 0;
    for (int mode = 1; mode <= 5; ++mode) {
        u->geo.axisMode = mode;
        u->geo.barsDirty = 1;
        char name[64];
        std::snprintf(name, sizeof name, "kline_paint_axis%d.png", mode);
        KpSave(Render(*u), name);
    }
    u->geo.axisMode = 0;
    u->geo.barsDirty = 1;
    FxtEntry* kdj = u->geo.panes[3].entries[0];
    for (int chart = 0; chart < kFxtSpecialCharts; ++chart) {
        FxtEntry* e = u->AddEntry(FXK_SPECIAL, chart, -1);
        u->CalcAllEntries();
        u->geo.panes[3].entries[0] = e;
        u->geo.barsDirty = 1;
        char name[64];
        std::snprintf(name, sizeof name, "kline_paint_special_%s.png", kFxtSpecialNames[chart]);
        KpSave(Render(*u), name);
        u->geo.panes[3].entries[0] = kdj;
        u->ReleaseEntry(e);
    }
}

// The whole picture at the usual 130 bars, at 2,000 and at 8,000 (several
// bars to a pixel) is pixel for pixel the one stored with the sources: the
// paint's fast paths must not move a pixel. QOR_WRITE_KLINE_PICTURES=1
// writes the stored pictures anew.
TEST_F(PaintGallery, ThePictureAtEveryBarCountIsTheStoredOne)
{
    auto u = Chart(8200);
    ASSERT_EQ(u->data.barsLoaded, 1);
    ASSERT_GE(u->data.barCount, 8000);
    for (const int visible : {130, 2000, 8000}) {
        const QImage image = RenderNewest(*u, visible);
        ASSERT_GE(u->geo.visibleCount, visible);
        ExpectStoredPicture(image, "paint_" + std::to_string(visible) + ".png");
    }
}

// Lines with gaps (values that are not drawn, lone points between them),
// stretches flat within a pixel column, rows rounded to a few levels, and
// swings in the last columns at the plot's right edge: the picture at 130,
// 2,000 and 8,000 bars is pixel for pixel the one stored with the sources,
// made by drawing every point of every line. QOR_WRITE_KLINE_PICTURES=1
// writes the stored pictures anew.
TEST_F(PaintGallery, LinesWithGapsAndFlatsPaintTheStoredPicture)
{
    auto u = Chart(8200);
    ASSERT_GE(u->data.barCount, 8000);
    FxtEntry* kdj = u->geo.panes[3].entries[0];
    ASSERT_NE(kdj, nullptr);
    ASSERT_GE(kdj->lineCount, 3);
    const int n = u->data.barCount;
    const float invalid = CalcInvalidValue();
    for (int i = 0; i < n && i < kdj->capacity; ++i) {
        float& k = kdj->lines[0][i];
        float& d = kdj->lines[1][i];
        float& j = kdj->lines[2][i];
        if (i % 997 < 40)
            k = invalid; // a gap
        else if (i % 613 >= 100 && i % 613 < 160)
            k = 50; // flat over many columns
        d = std::round(d / 10) * 10; // several bars to a row within a column
        if (i >= n - 2)
            d = invalid;
        if (i % 1500 < 30)
            j = i % 1500 == 15 ? 40.0f : invalid; // a lone point between gaps
        if (i >= n - 40)
            j = i % 2 ? 0.0f : 100.0f; // swings at the right edge
    }
    for (const int visible : {130, 2000, 8000}) {
        const QImage image = RenderNewest(*u, visible);
        ASSERT_GE(u->geo.visibleCount, visible);
        ExpectStoredPicture(image, "gaps_" + std::to_string(visible) + ".png");
    }
}

// The rows a paint places all at once are the rows the unit gives each
// value: the bars of the main pane and the lines of every pane, in every
// axis mode of the main pane (the percent and log modes place one by one).
TEST_F(PaintGallery, RowsPlacedAtOnceAreTheUnitsRows)
{
    auto u = Chart(8200);
    ASSERT_GE(u->data.barCount, 8000);
    u->geo.wantedSlots = 8003;
    u->geo.lastVisible = u->data.barCount - 1;
    for (int mode = 0; mode <= 5; ++mode) {
        u->geo.axisMode = mode;
        u->geo.panesDirty = 1;
        Render(*u);
        const int first = u->geo.firstVisible, count = fxtpaint::VisibleBars(*u);
        ASSERT_GT(count, 7000);
        double offset = 0, scale = 0, bottom = 0;
        EXPECT_EQ(fxtpaint::LinearPlacing(*u, 0, 0, &offset, &scale, &bottom), mode != 3 && mode != 4) << mode;
        if (fxtpaint::LinearPlacing(*u, 0, 0, &offset, &scale, &bottom)) {
            std::vector<int> rows(size_t(count) * 4);
            fxtpaint::PlaceBarRows(u->bars() + first, count, offset, scale, bottom, rows.data());
            int differ = 0;
            for (int l = 0; l < count; ++l) {
                const KLineBar& b = u->bars()[first + l];
                const float v[4] = {b.open, b.high, b.low, b.close};
                for (int k = 0; k < 4; ++k)
                    differ += rows[size_t(4 * l + k)] != u->ValueToY(0, v[k], 0);
            }
            EXPECT_EQ(differ, 0) << "mode " << mode;
        }
        for (int pane = 0; pane < u->geo.paneCount; ++pane)
            for (int slot = 0; slot < u->geo.panes[pane].entryCount; ++slot) {
                const FxtEntry* e = u->geo.panes[pane].entries[slot];
                if (!e || e->kind != FXK_INDICATOR || !fxtpaint::LinearPlacing(*u, pane, slot, &offset, &scale, &bottom))
                    continue;
                for (int j = 0; j < e->lineCount && e->lines[j]; ++j) {
                    std::vector<int> rows(size_t(count) + 8);
                    fxtpaint::PlaceRows(e->lines[j] + first, count, offset, scale, bottom, false, 0, rows.data());
                    int differ = 0, placed = 0;
                    for (int l = 0; l < count; ++l) {
                        const float v = e->lines[j][first + l];
                        if (!fxtpaint::Valid(v)) {
                            differ += rows[size_t(l)] != fxtpaint::kNoRow;
                            continue;
                        }
                        ++placed;
                        differ += rows[size_t(l)] != u->ValueToY(pane, v, slot);
                    }
                    EXPECT_EQ(differ, 0) << "mode " << mode << ", pane " << pane << ", slot " << slot << ", line " << j;
                    EXPECT_GT(placed, 0);
                }
            }
    }
    u->geo.axisMode = 0;
}

// Where several bars share a pixel column the bars, sticks and thin lines
// set each pixel of the column once; the picture stays the one of every bar
// drawn by itself, stored with the sources: bars that swing up and down with
// spikes, sticks of both colours that overlap in one column, each bar kind
// and the solid and hollow rising candles. QOR_WRITE_KLINE_PICTURES=1 writes
// the stored pictures anew.
TEST_F(PaintGallery, ManyBarsToAColumnPaintWhatEachBarDrawsAlone)
{
    auto u = Chart(8200);
    ASSERT_GE(u->data.barCount, 8000);
    uint32_t seed = 11;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF; };
    for (int i = 0; i < u->data.barCount; ++i) {
        KLineBar& b = u->bars()[i];
        const float base = 10 + 3 * std::sin(i * 0.01f);
        const float swing = (next() % 200) / 100.0f;
        b.open = base + ((i % 3 == 0) ? swing : -swing);
        b.close = base + ((i % 3 == 0) ? -swing : (i % 3 == 1 ? swing : 0.5f * swing));
        if (i % 17 == 0)
            b.close = b.open; // level
        b.high = std::max(b.open, b.close) + (next() % 7 == 0 ? 2.5f : 0.05f);
        b.low = std::min(b.open, b.close) - (next() % 5 == 0 ? 1.5f : 0.05f);
        b.volume = 1000 + next() % 90000;
    }
    ConvertDataForPlugin(u->stock->code, u->market, u->period, u->bars(), u->data.calcData.data(), u->data.barCount, 0);
    u->CalcAllEntries();
    struct Case {
        int kind, solid, visible;
    } const cases[] = {{0, 0, 8000}, {0, 1, 5000}, {1, 0, 8000}};
    for (const Case& c : cases) {
        ChartGlobals().mainChartKind = c.kind;
        ChartGlobals().solidUpCandles = c.solid;
        const QImage image = RenderNewest(*u, c.visible);
        ASSERT_GE(u->geo.visibleCount, c.visible);
        ExpectStoredPicture(image, "columns_" + std::to_string(c.kind) + "_" + std::to_string(c.solid) + "_" +
                                       std::to_string(c.visible) + ".png");
    }
    ChartGlobals().mainChartKind = 0;
    ChartGlobals().solidUpCandles = 0;
}

// The event marks are few among the bars: each visible bar whose mark is
// above 0.0001 and a value draws its icon, wherever it falls in the window
// (the first bars, either side of a sixteen-bar step, the last), and no
// other value draws one.
TEST_F(PaintGallery, EachEventMarkAboveTheThresholdDrawsItsIconAndNoOtherValueDoes)
{
    auto u = Chart(400);
    FxtEntry* e = nullptr;
    for (int k = 0; k < u->geo.panes[0].entryCount; ++k)
        if (u->geo.panes[0].entries[k] && u->geo.panes[0].entries[k]->kind == FXK_GBBQ)
            e = u->geo.panes[0].entries[k];
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->lines[0], nullptr);
    Render(*u);
    const int first = u->geo.firstVisible, count = u->geo.visibleCount;
    ASSERT_GE(first, 0);
    ASSERT_GT(count, 40);
    ASSERT_LE(static_cast<long>(first) + count, e->capacity);
    auto clear = [&] {
        for (int l = 0; l < count; ++l)
            e->lines[0][first + l] = 0;
    };
    clear();
    const QImage none = Render(*u);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int at;
        float value;
        bool drawn;
    } const cases[] = {
        {0, 1, true},         {15, 1, true},     {16, 1, true},         {17, 1, true},
        {31, 2, true},        {32, 1, true},     {count - 1, 1, true},  {count - 17, 1, true},
        {20, 0.00011f, true}, {20, 5e30f, true}, {20, 0.0001f, false},  {20, -1, false},
        {20, inf, false},     {20, nan, false},  {20, CalcInvalidValue(), false},
    };
    for (const Case& c : cases) {
        clear();
        e->lines[0][first + c.at] = c.value;
        EXPECT_EQ(KpDiff(Render(*u), none) != 0, c.drawn) << c.at << " " << c.value;
    }
    // Marks next to each other and far apart all draw: none hides another.
    clear();
    e->lines[0][first + 3] = 1;
    const QImage one = Render(*u);
    e->lines[0][first + count - 5] = 1;
    const QImage two = Render(*u);
    EXPECT_NE(KpDiff(one, none), 0);
    EXPECT_NE(KpDiff(two, one), 0);
    clear();
}

TEST_F(PaintGallery, TheAnalysisScreenPaintsTheChart)
{
    WriteHistory(200);
    GdiResources().Build();
    auto view = std::make_unique<CComView>();
    ASSERT_TRUE(view->OnCreate());
    view->OnMessage(WM_SIZE, 0, MAKELPARAM(1400, 900));
    view->OnInitialUpdate();
    view->resize(1400, 900);
    view->show();
    view->SetScreenCode(0x20100, Share());
    QApplication::processEvents();
    auto* unit = dynamic_cast<CFxtUnit*>(view->UnitAt(0));
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->data.barsLoaded, 1);
    unit->ProcessMsg(UM_PAINT, 0, 0);
    QApplication::processEvents();
    const QImage image = view->grab().toImage();
    KpSave(image, "kline_paint_analysis_screen.png");
    const QRect plot(unit->rect.left, unit->rect.top + unit->geo.panes[0].plotRect.top,
                     unit->rect.right - unit->rect.left - 50, unit->geo.panes[0].PlotHeight());
    EXPECT_GT(KpCount(image.convertToFormat(QImage::Format_RGB32), plot, SchemeColour(kSlotRising)) +
                  KpCount(image.convertToFormat(QImage::Format_RGB32), plot, SchemeColour(kSlotFalling)),
              100);
}

} // namespace

namespace {

class PaintFormula : public KLineFixture {};

// Reference lines (0x100) are dotted every second pixel in the chart-text
// colour; fixed lines (0x200) label the axis at their seven values.
TEST_F(PaintFormula, ReferenceAndFixedLinesOfAFormula)
{
    WriteHistory(80);
    GdiResources().Build();
    tag_INDEXINFO* rsi = GetCalcEngine()->GetIndexInfo(CALC_GROUP_INDICATOR, "RSI");
    ASSERT_NE(rsi, nullptr);
    rsi->hlineCount = 2;
    const float values[7] = {20, 80, 50, 30, 70, 10, 90};
    for (int i = 0; i < 7; ++i)
        rsi->hlines[i] = values[i];
    rsi->option1003 = 1;
    rsi->option1002 = 1;
    UserSettings().FavUseZb[0] = "RSI";
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    u->LoadBars(0);
    ASSERT_EQ(u->data.barsLoaded, 1);
    FxtEntry* e = u->geo.panes[1].entries[0];
    ASSERT_NE(e, nullptr);
    ASSERT_STREQ(e->name, "RSI");
    EXPECT_TRUE(e->flags & 0x100);
    EXPECT_TRUE(e->flags & 0x200);
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
    CDC dc(&image);
    u->PaintUnit(&dc);
    KpSave(image, "kline_paint_reference_lines.png");
    const FxtPane& p = u->geo.panes[1];
    const int y = u->ValueToY(1, 20, 0);
    const COLORREF ink = SchemeColour(kSlotChartText);
    int dots = 0, gaps = 0;
    for (int x = p.plotRect.left + 11; x < p.plotRect.left + 211; ++x)
        (KpAt(image, x, y) == ink ? dots : gaps)++;
    EXPECT_GT(dots, 60);
    EXPECT_GT(gaps, 60);
    // The fixed values went to the axis and the grid.
    int found = 0;
    for (int i = 0; i < p.gridYCount; ++i)
        for (const float v : values)
            found += p.gridY[i] == u->ValueToY(1, v, 0) - p.plotRect.top;
    EXPECT_GE(found, 5);
    rsi->hlineCount = 0;
    rsi->option1002 = rsi->option1003 = 0;
}

// With the bar window off, the main pane's title has a second row of the
// bar's quote, from the bar texts of this security only.
TEST_F(PaintFormula, QuoteStripOfTheMainPane)
{
    WriteHistory(80);
    GdiResources().Build();
    UserSettings().FxtShowInfoDlg = 0;
    UserSettings().HasZBFlag = 1;
    auto u = Make(US_FXT_BIG, 1000, 600, Share());
    u->LoadBars(0);
    ASSERT_EQ(u->data.barsLoaded, 1);
    QImage image(1000, 600, QImage::Format_RGB32);
    image.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
    {
        CDC dc(&image);
        u->PaintUnit(&dc);
    }
    KpSave(image, "kline_paint_quote_strip.png");
    const QRect second(0, u->geo.panes[0].paneRect.top + 15, 600, 13);
    EXPECT_GT(KpCount(image, second, SchemeColour(kSlotChartText)), 20);
    std::snprintf(u->barTexts.name, sizeof u->barTexts.name, "%s", "OTHER");
    image.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
    {
        CDC dc(&image);
        u->DrawTitleStrips(&dc, -1, -1, 1);
    }
    EXPECT_EQ(KpCount(image, second, SchemeColour(kSlotChartText)), 0);
}

} // namespace

namespace {

class PaintBadInput : public KLineFixture {};

// Sizes down to the date strip, an axis as wide as the unit, odd decimals,
// colours and widths out of range and volumes of zero paint without harm.
TEST_F(PaintBadInput, OddSizesValuesAndVolumesPaintSafely)
{
    WriteHistory(60);
    GdiResources().Build();
    struct Size {
        int w, h;
    } sizes[] = {{100, 16}, {43, 300}, {44, 17}, {60, 40}, {300, 60}, {1400, 900}};
    for (const Size& z : sizes) {
        auto u = Make(US_FXT_BIG, z.w, z.h, Share());
        u->LoadBars(0);
        u->priceDecimals = 7;
        QImage image(std::max(z.w, 1), std::max(z.h, 1), QImage::Format_RGB32);
        image.fill(Qt::black);
        CDC dc(&image);
        u->PaintUnit(&dc);
        u->DrawDateAxis(&dc, z.w / 2, z.h / 2);
        u->DrawValueAxes(&dc, z.w - 2, z.h / 2);
        u->DrawTitleStrips(&dc, z.w / 2, z.h / 2, 1);
        SUCCEED() << z.w << "x" << z.h;
    }
    // A line colour above 0xFFFFFF and a width of 0 take the rotation colour.
    tag_INDEXINFO* kdj = GetCalcEngine()->GetIndexInfo(CALC_GROUP_INDICATOR, "KDJ");
    ASSERT_NE(kdj, nullptr);
    kdj->lines[0].colour = 0x1000000;
    kdj->lines[0].colourFlag = 1;
    kdj->lines[0].width = 0;
    UserSettings().FavUseZb[0] = "KDJ";
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    u->LoadBars(0);
    QImage image(800, 600, QImage::Format_RGB32);
    CDC dc(&image);
    u->PaintUnit(&dc);
    EXPECT_GT(KpCount(image, QRect(0, u->geo.panes[1].plotRect.top, 700, u->geo.panes[1].PlotHeight()),
                      SchemeColour(kSlotIndicator1)),
              20);
    kdj->lines[0].colourFlag = 0;
    kdj->lines[0].width = 1;
    // Equal-volume charts over bars of no volume: boxes of no width at the left.
    std::vector<KpBar> rows(30, KpBar{10, 12, 8, 11, 0});
    auto v = Make(US_FXT_BIG, 800, 600);
    KpPut(*v, KpSeries(rows));
    for (const int chart : {0, 1}) {
        KpSpecial(*v, chart);
        QImage img = KpCanvas(*v);
        CDC d(&img);
        KpInPane(*v, 1, [&] { v->PaintSpecialChart(&d, 1, 0); });
        EXPECT_EQ(KpCount(img, QRect(3, 0, 790, 600), SchemeColour(kSlotRising)), 0) << chart;
        EXPECT_GT(KpCount(img, QRect(0, 0, 2, 600), SchemeColour(kSlotRising)), 0) << chart;
    }
}

} // namespace

namespace {

class PaintPlaceholders : public KLineFixture {};

// Placeholder bars are no prices: neither the close line nor the tower
// reaches for their pattern (which would map to the top of the pane).
TEST_F(PaintPlaceholders, CloseLineAndTowerSkipThem)
{
    GdiResources().Build();
    auto u = Make(US_FXT_BIG, 800, 600);
    std::vector<KLineBar> bars = KpRising(12);
    bars[6] = EmptyBar();
    KpPut(*u, bars);
    const RECT& plot = u->geo.panes[0].plotRect;
    for (const int kind : {2, 4}) {
        QImage image = KpCanvas(*u);
        CDC dc(&image);
        u->PaintBars(&dc, 0, 0, kind, -1, 29, 17);
        const QRect top(0, plot.top, plot.right, 3);
        EXPECT_EQ(KpCount(image, top, SchemeColour(kSlotRising)) + KpCount(image, top, 0x0000FF) +
                      KpCount(image, top, 0x008000),
                  0)
            << kind;
    }
}

} // namespace

namespace {

// The pixel-stepping polyline and dotted line agree to the pixel with the
// device context's own, in every direction, past the edges and with an origin.
// Polylines of several points to a pixel column, as a long series draws
// them: chains up and down a column, repeated points, a chain that leaves
// its column and comes back, one that ends on its column's extreme, runs
// beyond the surface, steep steps to the next column; each the device
// context's own line.
TEST(PaintKit, PolylinesOfManyPointsToAColumnMatchTheDeviceContext)
{
    GdiResources().Build();
    const COLORREF colour = RGB(30, 200, 90);
    const std::vector<std::vector<POINT>> cases = {
        {{10, 50}, {10, 20}, {10, 70}, {10, 40}, {11, 45}, {11, 44}, {11, 60}, {12, 10}},
        {{5, 5}, {5, 5}, {5, 30}, {5, 30}, {5, 12}, {6, 12}, {6, 12}, {7, 90}},
        {{20, 40}, {20, 60}, {21, 50}, {20, 30}, {20, 45}, {22, 45}},
        {{30, 10}, {30, 20}, {30, 15}, {30, 80}},
        {{40, 80}, {40, 20}, {40, 79}, {40, 10}},
        {{50, -20}, {50, 200}, {50, 100}, {51, -30}, {51, 190}, {52, 100}},
        {{-3, 40}, {-3, 90}, {0, 60}, {0, 20}, {0, 61}, {219, 30}, {219, 140}, {219, 5}},
        // Steep steps to the next column either way, of two, three and many
        // pixels, partly off the surface.
        {{60, 10}, {61, 12}, {61, 13}, {62, 90}, {63, 20}, {62, 25}, {61, 140}, {60, 3}, {61, 6}},
        {{70, 5}, {70, 40}, {71, 42}, {72, 45}, {71, 100}, {72, 99}, {73, 160}, {74, -10}, {75, 200}},
        {{203, 20}, {204, 80}, {205, 120}, {206, 20}, {205, 60}, {204, 61}},
        {{1, 70}, {0, 20}, {-1, 90}, {0, 30}, {1, 32}, {2, 35}},
    };
    for (const POINT origin : {POINT{0, 0}, POINT{13, -7}}) {
        for (size_t c = 0; c < cases.size(); ++c) {
            QImage fast(220, 150, QImage::Format_RGB32), slow(220, 150, QImage::Format_RGB32);
            fast.fill(Qt::black);
            slow.fill(Qt::black);
            CDC a(&fast), b(&slow);
            a.SetViewportOrg(origin.x, origin.y);
            b.SetViewportOrg(origin.x, origin.y);
            const std::vector<POINT>& points = cases[c];
            fxtpaint::Polyline1(&a, points.data(), static_cast<int>(points.size()), colour);
            {
                fxtpaint::ColourPen pen(&b, colour);
                b.Polyline(points.data(), static_cast<int>(points.size()));
            }
            EXPECT_EQ(KpDiff(fast, slow), 0) << "case " << c << ", origin " << origin.x;
            EXPECT_GT(KpCount(fast, fast.rect(), colour), 20) << "case " << c;
        }
    }
}

// A thin line drawn column by column from its placed rows is the device
// context's polyline through every point, run by run between the values
// not drawn: many points to a column and few, flat stretches, rows that
// come back to the column's last, lone points, steps far beyond the
// surface, columns past both edges, with an origin; and the rows placed at
// once are each value's row as the unit works it out one by one.
TEST(PaintKit, ColumnLinesFromPlacedRowsMatchThePolylineOfEveryPoint)
{
    GdiResources().Build();
    const COLORREF colour = RGB(30, 200, 90);
    const float invalid = CalcInvalidValue();
    uint32_t seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    struct Case {
        int points;
        double pitch; // pixels a point
        int flat;     // one point in flat repeats the one before
        int gap;      // one in gap is not drawn
        double scale;
    } const cases[] = {
        {130, 1.6, 0, 0, 2.0},   {2000, 0.11, 0, 0, 2.0},  {8000, 0.03, 0, 0, 2.0},   {3000, 0.09, 2, 0, 2.0},
        {3000, 0.09, 0, 9, 2.0}, {3000, 0.2, 3, 4, 2.0},   {900, 0.3, 0, 0, 500.0},   {900, 0.3, 0, 7, 1e9},
        {400, 0.7, 5, 3, 0.01},  {6000, 0.04, 1, 50, 3.0}, {50, 6.0, 0, 2, 2.0},
    };
    for (const POINT origin : {POINT{0, 0}, POINT{13, -7}}) {
        for (size_t c = 0; c < std::size(cases); ++c) {
            const Case& k = cases[c];
            std::vector<float> values(size_t(k.points));
            std::vector<int> x(size_t(k.points)), rows(size_t(k.points) + 8);
            float v = 50;
            for (int i = 0; i < k.points; ++i) {
                if (!(k.flat && next(k.flat + 1) == 0))
                    v = static_cast<float>(next(101)) + (i % 5 == 0 ? 0.25f : 0.0f);
                values[size_t(i)] = k.gap && next(k.gap) == 0 ? invalid : v;
                // From a few pixels left of the surface to past its right edge.
                x[size_t(i)] = -3 + static_cast<int>(i * k.pitch);
            }
            const double offset = 20, bottom = 140;
            for (const bool flip : {false, true}) {
                const int missing =
                    fxtpaint::PlaceRows(values.data(), k.points, offset, k.scale, bottom, flip, 150, rows.data());
                int expectMissing = 0;
                for (int i = 0; i < k.points; ++i) {
                    const float value = values[size_t(i)];
                    if (!fxtpaint::Valid(value)) {
                        ++expectMissing;
                        EXPECT_EQ(rows[size_t(i)], fxtpaint::kNoRow);
                        continue;
                    }
                    const double g = (value - offset) * k.scale;
                    const int y = g > -10000000.0 && g < 10000000.0 ? static_cast<int>(bottom - g + 0.5) : 0;
                    EXPECT_EQ(rows[size_t(i)], flip ? 150 - y : y) << "case " << c << " point " << i;
                }
                EXPECT_EQ(missing, expectMissing) << "case " << c;
                QImage fast(220, 150, QImage::Format_RGB32), slow(220, 150, QImage::Format_RGB32);
                fast.fill(Qt::black);
                slow.fill(Qt::black);
                CDC a(&fast), b(&slow);
                a.SetViewportOrg(origin.x, origin.y);
                b.SetViewportOrg(origin.x, origin.y);
                {
                    fxtpaint::detail::ColumnRuns runs;
                    ASSERT_TRUE(runs.Begin(&a, colour));
                    const std::vector<int>& ends = fxtpaint::ColumnEnds(x.data(), k.points);
                    std::vector<POINT> run;
                    fxtpaint::ColourPen pen(&b, colour);
                    for (int i = 0; i <= k.points; ++i) {
                        if (i < k.points && rows[size_t(i)] != fxtpaint::kNoRow) {
                            run.push_back(POINT{x[size_t(i)], rows[size_t(i)]});
                            continue;
                        }
                        const int from = i - static_cast<int>(run.size());
                        fxtpaint::ColumnPolyline(runs, x.data(), rows.data(), from, i, ends);
                        if (run.size() >= 2)
                            b.Polyline(run.data(), static_cast<int>(run.size()));
                        run.clear();
                    }
                    runs.Flush();
                }
                EXPECT_EQ(KpDiff(fast, slow), 0) << "case " << c << ", flip " << flip << ", origin " << origin.x;
                EXPECT_GT(KpCount(fast, fast.rect(), colour), 20) << "case " << c;
            }
        }
    }
}

// Whether the placed rows are all within reach of a base row: a row just
// within or just beyond reach on either side, at each place of a long
// array (the wide steps and the rest after them), rows not drawn ignored,
// bases and rows at the ends of the word.
TEST(PaintKit, RowsNearFindsAnyRowBeyondReach)
{
    constexpr int kReach = 16384;
    struct Case {
        int base, odd; // odd: the row put in
        bool near;
    } const cases[] = {
        {300, 300 + kReach, true},           {300, 300 - kReach, true},
        {300, 300 + kReach + 1, false},      {300, 300 - kReach - 1, false},
        {300, fxtpaint::kNoRow, true},       {-9000000, -9000000 - kReach, true},
        {INT32_MAX, INT32_MAX, true},        {INT32_MAX, INT32_MIN + 1, false},
        {INT32_MIN + 1, INT32_MIN + 1, true}, {INT32_MIN + 1, INT32_MAX, false},
    };
    for (const int n : {1, 8, 21}) {
        for (const Case& c : cases) {
            for (int at = 0; at < n; ++at) {
                std::vector<int> rows(size_t(n), c.base);
                rows[size_t(at)] = c.odd;
                EXPECT_EQ(fxtpaint::RowsNear(rows.data(), n, c.base, kReach), c.near)
                    << "base " << c.base << ", row " << c.odd << " at " << at << " of " << n;
            }
        }
    }
    EXPECT_TRUE(fxtpaint::RowsNear(nullptr, 0, 0, kReach));
}

// The spread of the rows (the greatest less the least) with the extremes
// at each place of short and long arrays, a row not drawn counted as the
// least word.
TEST(PaintKit, RowSpreadIsTheGreatestRowLessTheLeast)
{
    EXPECT_EQ(fxtpaint::RowSpread(nullptr, 0), 0);
    for (const int n : {1, 2, 8, 9, 23}) {
        for (int at = 0; at < n; ++at) {
            std::vector<int> rows(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                rows[size_t(i)] = 100 + (i * 7) % 13;
            rows[size_t(at)] = -50;
            rows[size_t((at + 1) % n)] = n == 1 ? -50 : 400;
            EXPECT_EQ(fxtpaint::RowSpread(rows.data(), n), n == 1 ? 0 : 450) << at << " of " << n;
            rows[size_t(at)] = fxtpaint::kNoRow;
            const long long most = n == 1 ? fxtpaint::kNoRow : 400;
            EXPECT_EQ(fxtpaint::RowSpread(rows.data(), n), most - fxtpaint::kNoRow) << at << " of " << n;
        }
    }
}

// The first value at or above a float's bits from a start: a hit at each
// place of short and long arrays, starts before, at and past it, values
// just below, negative ones and no-value patterns passed over.
TEST(PaintKit, FirstBitsAtLeastFindsTheFirstValueFromTheStart)
{
    int32_t least;
    const float threshold = 0.5f;
    std::memcpy(&least, &threshold, sizeof least);
    for (const int n : {0, 1, 7, 8, 9, 16, 29}) {
        for (int at = -1; at < n; ++at) {
            std::vector<float> values(static_cast<size_t>(n), std::nextafter(threshold, 0.0f));
            for (int i = 0; i < n; i += 3)
                values[size_t(i)] = i % 2 ? -7.0f : CalcInvalidValue();
            if (at >= 0)
                values[size_t(at)] = 3.0f;
            for (const int from : {0, at, at + 1}) {
                if (from < 0 || from > n)
                    continue;
                const int expect = at >= from ? at : n;
                EXPECT_EQ(fxtpaint::FirstBitsAtLeast(values.data(), from, n, least), expect)
                    << "hit " << at << " of " << n << " from " << from;
            }
        }
    }
}

// Runs of a column gathered eight columns at a time are the pixels each
// run sets by itself: one to many runs a column, short and long, clipped at
// every side of the surface and of the clip box, with an origin, at the
// image's right edge where eight columns do not fit.
TEST(PaintKit, GatheredColumnRunsSetWhatEachRunSets)
{
    uint32_t seed = 3;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    const QRgb colour = qRgb(200, 30, 90);
    struct Case {
        int width, runsPerColumn, length;
        bool clip;
    } const cases[] = {{203, 1, 3, false}, {203, 1, 120, false}, {203, 3, 60, false}, {203, 6, 40, true},
                       {96, 2, 200, true},  {61, 1, 150, false},  {64, 5, 10, false}, {203, 4, 90, false},
                       {120, 2, 6, true},   {203, 1, 9, false}};
    for (const POINT origin : {POINT{0, 0}, POINT{-5, 9}}) {
        for (size_t c = 0; c < std::size(cases); ++c) {
            const Case& k = cases[c];
            QImage fast(k.width, 150, QImage::Format_RGB32), slow(k.width, 150, QImage::Format_RGB32);
            fast.fill(Qt::black);
            slow.fill(Qt::black);
            CDC a(&fast), b(&slow);
            for (CDC* dc : {&a, &b}) {
                dc->SetViewportOrg(origin.x, origin.y);
                if (k.clip)
                    dc->IntersectClipRect(7, 11, k.width - 9, 130);
            }
            fxtpaint::detail::ImageLines gathered, each;
            ASSERT_TRUE(gathered.Begin(&a, plat::FromQColor(QColor(colour))));
            ASSERT_TRUE(each.Begin(&b, plat::FromQColor(QColor(colour))));
            for (int x = -10; x < k.width + 10; ++x)
                for (int r = 0; r < k.runsPerColumn; ++r) {
                    const int top = next(200) - 30, length = next(k.length) + 1;
                    gathered.Run(x, top, top + length - 1);
                    each.Line(x, top, 0, length, length);
                }
            gathered.Flush();
            EXPECT_EQ(KpDiff(fast, slow), 0) << "case " << c << ", origin " << origin.x;
            EXPECT_GT(KpCount(fast, fast.rect(), plat::FromQColor(QColor(colour))), 50) << "case " << c;
        }
    }
}

TEST(PaintKit, FastLinesMatchTheDeviceContext)
{
    GdiResources().Build();
    const COLORREF colour = RGB(200, 30, 90);
    std::vector<POINT> points;
    uint32_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range)) - range / 8;
    };
    for (int i = 0; i < 60; ++i)
        points.push_back(POINT{next(260), next(180)});
    points.push_back(POINT{points.back().x, points.back().y + 9});
    points.push_back(POINT{points.back().x - 7, points.back().y});
    for (const POINT origin : {POINT{0, 0}, POINT{13, -7}}) {
        QImage fast(220, 150, QImage::Format_RGB32), slow(220, 150, QImage::Format_RGB32);
        fast.fill(Qt::black);
        slow.fill(Qt::black);
        CDC a(&fast), b(&slow);
        a.SetViewportOrg(origin.x, origin.y);
        b.SetViewportOrg(origin.x, origin.y);
        fxtpaint::Polyline1(&a, points.data(), static_cast<int>(points.size()), colour);
        {
            fxtpaint::ColourPen pen(&b, colour);
            b.Polyline(points.data(), static_cast<int>(points.size()));
        }
        for (const int y : {3, 40, 149, 160})
            fxtpaint::DottedLine(&a, -5, y, 230, y, colour, 4);
        for (const int x : {0, 77, 219})
            fxtpaint::DottedLine(&a, x, 150, x, -3, colour, 3);
        for (const int y : {3, 40, 149, 160})
            GdiResources().DrawDottedLine(&b, -5, y, 230, y, colour, 4);
        for (const int x : {0, 77, 219})
            GdiResources().DrawDottedLine(&b, x, 150, x, -3, colour, 3);
        EXPECT_EQ(KpDiff(fast, slow), 0) << origin.x;
        EXPECT_GT(KpCount(fast, fast.rect(), colour), 500);
    }
    // Long runs of every slope and direction: the rounding of the minor
    // axis must stay the device context's over hundreds of steps.
    const struct {
        POINT from, to;
    } segments[] = {
        {{2, 2}, {997, 3}},     {{997, 699}, {3, 698}},  {{5, 5}, {995, 695}},   {{995, 5}, {5, 695}},
        {{10, 690}, {990, 10}}, {{500, 2}, {501, 697}},  {{499, 697}, {500, 2}}, {{3, 350}, {996, 351}},
        {{7, 9}, {700, 698}},   {{700, 698}, {7, 9}},    {{20, 20}, {20, 600}},  {{900, 40}, {30, 40}},
        {{1, 1}, {998, 698}},   {{998, 1}, {2, 697}},    {{300, 100}, {301, 101}}, {{300, 100}, {300, 100}}, {{4, 600}, {995, 599}},
    };
    for (const auto& seg : segments) {
        QImage fast(1000, 700, QImage::Format_RGB32), slow(1000, 700, QImage::Format_RGB32);
        fast.fill(Qt::black);
        slow.fill(Qt::black);
        CDC a(&fast), b(&slow);
        const POINT line[2] = {seg.from, seg.to};
        fxtpaint::Polyline1(&a, line, 2, colour);
        {
            fxtpaint::ColourPen pen(&b, colour);
            b.Polyline(line, 2);
        }
        EXPECT_EQ(KpDiff(fast, slow), 0) << seg.from.x << "," << seg.from.y << " to " << seg.to.x << "," << seg.to.y;
        // One pixel a step, the end point left out.
        EXPECT_EQ(KpCount(fast, fast.rect(), colour),
                  std::max(std::abs(seg.to.x - seg.from.x), std::abs(seg.to.y - seg.from.y)));
    }
    // A segment (both ways, as candles draw their wicks and edges) set in the
    // pixels is what the device context draws with the same pen, for thin
    // solid pens and for the pens it leaves to the device context; the
    // current position ends where the two lines leave it.
    const struct {
        int style, width;
        COLORREF colour;
    } pens[] = {{PS_SOLID, 1, RGB(255, 0, 0)}, {PS_SOLID, 1, RGB(0, 128, 0)}, {PS_SOLID, 0, RGB(10, 20, 30)},
                {PS_SOLID, 2, RGB(0, 0, 255)}, {PS_DOT, 1, RGB(200, 200, 0)}};
    const RECT lines[] = {{50, 10, 50, 120}, {50, 120, 50, 10}, {10, 60, 190, 60}, {190, 61, 10, 61},
                          {70, 70, 70, 70},  {-20, 5, 260, 5},  {120, -30, 120, 300}, {30, 30, 90, 75}};
    for (const auto& pen : pens)
        for (const RECT& l : lines) {
            QImage fast(200, 150, QImage::Format_RGB32), slow(200, 150, QImage::Format_RGB32);
            fast.fill(Qt::black);
            slow.fill(Qt::black);
            CDC a(&fast), b(&slow);
            CPen pa(pen.style, pen.width, pen.colour), pb(pen.style, pen.width, pen.colour);
            a.SelectObject(&pa);
            b.SelectObject(&pb);
            fxtpaint::Segment(&a, l.left, l.top, l.right, l.bottom);
            DrawLine(&b, l.left, l.top, l.right, l.bottom);
            DrawLine(&b, l.right, l.bottom, l.left, l.top);
            EXPECT_EQ(KpDiff(fast, slow), 0) << pen.style << "/" << pen.width << " " << l.left << "," << l.top;
            EXPECT_EQ(a.GetCurrentPosition(), b.GetCurrentPosition());
            EXPECT_GT(KpCount(slow, slow.rect(), pen.colour) + (l.left == l.right && l.top == l.bottom), 0);
        }
}

// A line (without its end pixel) and a frame set in the pixels are what the
// device context's DrawLine and DrawFrame draw with the same pen: long
// straight lines as an axis strip's frame has them, both ways, slanted,
// beyond the surface, under an origin and a clip, and for the pens and modes
// left to the device context; the current position is left where they
// leave it.
TEST(PaintKit, PenLinesAndFramesMatchTheDeviceContext)
{
    GdiResources().Build();
    const struct {
        int style, width;
        COLORREF colour;
        int rop;
    } pens[] = {{PS_SOLID, 1, RGB(255, 0, 0), R2_COPYPEN}, {PS_SOLID, 0, RGB(10, 20, 30), R2_COPYPEN},
                {PS_SOLID, 2, RGB(0, 0, 255), R2_COPYPEN}, {PS_DOT, 1, RGB(200, 200, 0), R2_COPYPEN},
                {PS_SOLID, 1, RGB(90, 200, 40), R2_XORPEN}};
    const RECT lines[] = {{0, 0, 0, 16},       {0, 0, 1340, 0},    {0, 15, 1320, 15}, {0, 0, 0, 140},
                          {1339, 9, 3, 9},     {50, 139, 50, 2},   {70, 70, 70, 70},  {-20, 5, 1500, 5},
                          {120, -30, 120, 300}, {30, 30, 900, 75}, {800, 120, 790, 3}, {5, 20000, 5, -20000}};
    const RECT frames[] = {{1, 1, 1339, 139}, {1, 30, 40, 90}, {-10, -10, 2000, 60}, {300, 50, 300, 90}, {9, 9, 9, 9}};
    for (const POINT origin : {POINT{0, 0}, POINT{17, -4}})
        for (const bool clip : {false, true})
            for (const auto& pen : pens) {
                auto made = [&](QImage& image, CDC& dc, CPen& p) {
                    image.fill(Qt::black);
                    dc.SelectObject(&p);
                    dc.SetROP2(pen.rop);
                    dc.SetViewportOrg(origin.x, origin.y);
                    if (clip)
                        dc.IntersectClipRect(4, 3, 900, 120);
                };
                for (const RECT& l : lines) {
                    QImage fast(1340, 140, QImage::Format_RGB32), slow(1340, 140, QImage::Format_RGB32);
                    CDC a(&fast), b(&slow);
                    CPen pa(pen.style, pen.width, pen.colour), pb(pen.style, pen.width, pen.colour);
                    made(fast, a, pa);
                    made(slow, b, pb);
                    fxtpaint::PenLine(&a, l.left, l.top, l.right, l.bottom);
                    DrawLine(&b, l.left, l.top, l.right, l.bottom);
                    EXPECT_EQ(KpDiff(fast, slow), 0) << pen.style << "/" << pen.width << "/" << pen.rop << " " << l.left
                                                     << "," << l.top << " to " << l.right << "," << l.bottom << " clip "
                                                     << clip << " origin " << origin.x;
                    EXPECT_EQ(a.GetCurrentPosition(), b.GetCurrentPosition());
                }
                for (const RECT& f : frames) {
                    QImage fast(1340, 140, QImage::Format_RGB32), slow(1340, 140, QImage::Format_RGB32);
                    CDC a(&fast), b(&slow);
                    CPen pa(pen.style, pen.width, pen.colour), pb(pen.style, pen.width, pen.colour);
                    made(fast, a, pa);
                    made(slow, b, pb);
                    a.MoveTo(7, 8);
                    b.MoveTo(7, 8);
                    fxtpaint::PenFrame(&a, f.left, f.top, f.right, f.bottom);
                    GdiResources().DrawFrame(&b, f.left, f.top, f.right, f.bottom);
                    EXPECT_EQ(KpDiff(fast, slow), 0) << pen.style << "/" << pen.width << "/" << pen.rop << " frame "
                                                     << f.left << "," << f.top << " clip " << clip;
                    EXPECT_EQ(a.GetCurrentPosition(), b.GetCurrentPosition());
                }
            }
}

} // namespace
