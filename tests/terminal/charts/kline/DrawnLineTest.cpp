// The self-drawn lines: the 298-byte records against fixtures packed by an
// independent program, the tools drawn into an image (the rubber band drawn
// twice leaves no trace, regression against a statistics library), which
// panes and units show a line, line.dat, the tool commands and their
// messages, and the end of the left-button drags (zoom box, drops).

#include "tests/terminal/charts/kline/KLineFixture.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "terminal/charts/kline/DrawnLineRecord.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/userfiles/SmallUserFiles.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace {

using klinetest::GalleryFile;
using klinetest::KLineFixture;

// Drawn lines are tested at two levels: some tests write records straight into the shared table
// and call the painting methods, others send the mouse messages a user would cause. Put fills a
// record, Aim prepares the painting state for it, and images compared pixel by pixel show what was
// painted. Draw goes the other way, from a tool command through press, moves and release to a
// finished record. The table is global, so every test starts and ends with an empty one. Zoom
// boxes and dropped indicators are covered too, since they end on the same button release.
constexpr uint32_t kDlMove = UM_MOUSEFIRST, kDlDown = UM_MOUSEFIRST + 1, kDlUp = UM_MOUSEFIRST + 2;

// Packs a point as mouse messages carry it, x in the low 16 bits and y in the high ones. The mask
// keeps a negative x from spilling into y; (300, 2) gives 0x0002012C.
uint32_t DlAt(int x, int y) { return static_cast<uint32_t>(x & 0xFFFF) | static_cast<uint32_t>(y) << 16; }

// Brings an expected message into the form the box hook records, by converting the literal and
// decoding the result as code page 950, which is Big5.
QString DlShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

class DrawnLineTest : public KLineFixture {
protected:
    unitfakes::FakeChartDialogs fakeDialogs;
    plat::ScopedRoute<ChartDialogs> fakeDialogsRoute{&fakeDialogs};
    void SetUp() override
    {
        KLineFixture::SetUp();
        // The program builds its brushes and pens at start; without them
        // the title strips are never cleared between panes.
        GdiResources().Build();
        // Lines left by an earlier test would be counted, painted and deleted here, so the table
        // is emptied before any unit exists.
        DrawnLines() = DrawnLineTable{};
        UserSettings().DrawMainZb = 0;
        UserSettings().ZBWINNUM = 2;
        // The tests reach back as far as lastVisible - 55, so the history needs some spare bars:
        // with lastVisible at 59 that is bar 4.
        WriteHistory(60);
        answer = IDYES;
        // No box opens. Its text is kept for the test to compare, and the reply is read from the
        // member at that moment, so a test can switch from IDNO to IDYES between two commands.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return answer;
        });
    }
    void TearDown() override
    {
        DrawnLines() = DrawnLineTable{};
        KLineFixture::TearDown();
    }
    // A bound unit with its local bars laid out.
    std::unique_ptr<CFxtUnit> Loaded(int16_t number, int period = 4)
    {
        auto u = Make(US_FXT_BIG, 800, 600, number);
        u->SetPeriod(period);
        u->LoadBars(0);
        Paint(*u);
        return u;
    }
    QImage Paint(CFxtUnit& u)
    {
        QImage image(800, 600, QImage::Format_RGB32);
        // A known background makes two pictures of the same state equal, also where the unit
        // itself paints nothing.
        image.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
        CDC dc(&image);
        u.PaintUnit(&dc);
        return image;
    }
    static void Save(const QImage& image, const char* name)
    {
        EXPECT_TRUE(image.save(GalleryFile(QString::fromLatin1(name)), "PNG"));
    }
    // Counts pixels whose red, green or blue differ and leaves the alpha byte out. Both images
    // must have the same size, because only the first one's bounds are used.
    static int Diff(const QImage& a, const QImage& b)
    {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
        return n;
    }
    // The pixels the unit's drawn lines change on its picture without them.
    static int LinesPainted(CFxtUnit& u, const QImage& plain)
    {
        QImage image = plain.copy();
        CDC dc(&image);
        u.PaintDrawnLines(&dc);
        return Diff(image, plain);
    }
    // Runs the independent script and returns what it printed. The checks are EXPECT because
    // ASSERT returns without a value and cannot be used in a function that returns a string. Any
    // exit code but 0 shows the script's own error text.
    static std::string Python(const QStringList& args)
    {
        QProcess python;
        QStringList all = {QString::fromStdString((qortest::SourceDir() / "tests/terminal/charts/kline/drawn_lines.py").string())};
        all += args;
        python.start("python3", all);
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return python.readAllStandardOutput().toStdString();
    }
    // Writes each byte as two digits, high half first, so 0x1A becomes "1a" and a 298-byte record
    // gives 596 characters.
    static std::string Hex(const void* p, size_t n)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = static_cast<const uint8_t*>(p)[i];
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        return out;
    }
    // A record of the unit's security on bars a and b (and c), at prices of
    // the bars' closes, in the pane's chart.
    DrawnLineRecord& Put(CFxtUnit& u, int index, int tool, int a, int b, int c = -1, const char* chart = "STANDK")
    {
        DrawnLineRecord& r = DrawnLineAt(index);
        std::memset(&r, 0, sizeof r);
        r.market = u.stock->market;
        // Six bytes are written into an eight-byte field; the zeros left by the memset end the
        // code.
        std::memcpy(r.code, u.stock->code, 6);
        std::memcpy(r.chartName, chart, std::strlen(chart));
        r.period = u.period;
        r.tool = tool;
        r.date0 = u.Bar(a).date;
        r.price0 = u.Bar(a).close;
        if (tool != kToolText) {
            r.a.date1 = u.Bar(b).date;
            r.a.price1 = u.Bar(b).high;
            // The slope is a price change per bar: 10.0 on bar 10 to 12.0 on bar 20 gives 0.2.
            // Anchors on one bar divide by 1 instead of 0.
            r.slope = (r.a.price1 - r.price0) / static_cast<float>(b - a == 0 ? 1 : b - a);
        }
        if (c >= 0) {
            r.a.date2 = u.Bar(c).date;
            r.a.price2 = u.Bar(c).low;
        }
        // The count only grows, so records can be put in any order and slot 0 can be refilled
        // without losing later ones.
        DrawnLines().count = std::max(DrawnLines().count, index + 1);
        return r;
    }
    // Sets up the painting state of pane 0 for record index.
    static void Aim(CFxtUnit& u, int index, int pane = 0)
    {
        const RECT& p = u.geo.panes[pane].plotRect;
        u.drawing.pane = pane;
        // The plot rectangle is relative to the unit; adding the unit's origin gives the
        // coordinates the painting uses.
        u.drawing.paneRect =
            RECT{p.left + u.rect.left, p.top + u.rect.top, p.right + u.rect.left, p.bottom + u.rect.top};
        u.drawing.paneBars = u.geo.panes[pane].entries[0]->bars;
        for (int k = 0; k < 3; ++k)
            u.drawing.anchors[k] = u.AnchorToPoint(index, k);
    }
    // The screen point of bar i at its close.
    static POINT At(CFxtUnit& u, int i, double value)
    {
        return POINT{u.rect.left + u.geo.barX[static_cast<size_t>(i)], u.rect.top + u.ValueToY(0, value, 0)};
    }
    // Press, drag and release with the tool armed.
    void Draw(CFxtUnit& u, int tool, POINT a, POINT b)
    {
        u.ProcessMsg(UM_COMMAND, static_cast<uint32_t>(tool), 0);
        u.ProcessMsg(kDlDown, 1, DlAt(a.x, a.y));
        u.ProcessMsg(kDlMove, 1, DlAt((a.x + b.x) / 2, (a.y + b.y) / 2));
        u.ProcessMsg(kDlMove, 1, DlAt(b.x, b.y));
        u.ProcessMsg(kDlUp, 0, DlAt(b.x, b.y));
    }
    int answer = IDYES;
};

// The numbers run from 4106 to 4127 without 4125, which a later test treats as no tool at all.
const int kAllTools[] = {4106, 4107, 4108, 4109, 4110, 4111, 4112, 4113, 4114, 4115, 4116,
                         4117, 4118, 4119, 4120, 4121, 4122, 4123, 4124, 4126, 4127};

TEST_F(DrawnLineTest, RecordsMatchTheFileLayoutForEveryTool)
{
    for (int tool : kAllTools) {
        DrawnLineRecord r{};
        // The whole record is compared byte by byte, so padding between fields must be zero too;
        // the memset makes sure of that.
        std::memset(&r, 0, sizeof r);
        r.market = 1;
        std::memcpy(r.code, "600001", 6);
        std::memcpy(r.chartName, "STANDK", 6);
        r.period = 4;
        r.tool = tool;
        r.date0 = 20261201;
        r.price0 = 10.5f;
        r.slope = 0.25f;
        if (tool == kToolText) {
            std::memcpy(r.text, "note", 4);
            r.colourSet = 1;
            r.textWidth = 40;
            r.textHeight = 14;
            r.fontSize = 8;
            r.colour = 0x00FF00;
            r.enteredWidth = 38;
        } else {
            r.a.date1 = 20261210;
            r.a.price1 = 12.75f;
            if (IsThreePointTool(tool)) {
                r.a.date2 = 20261215;
                r.a.price2 = 11.0f;
            }
            if (tool == kToolParallel) {
                const int32_t p[4] = {10, 20, 300, 400};
                std::memcpy(r.a.parallel, p, sizeof p);
            }
            // The date2 field does not hold a date for every tool: the cycle has 7 in it and the
            // arc -100.
            if (tool == kToolCycle)
                r.a.date2 = 7;
            if (tool == kToolArc) {
                r.a.date2 = -100;
                r.a.price2 = 0.125f;
                r.a.arcVertex = 80.5f;
            }
            if (IsRegressionTool(tool)) {
                const float bands[4] = {1, 2, 3, 4};
                std::memcpy(r.a.bands, bands, sizeof bands);
            }
        }
        std::string want = Python({"record", QString::number(tool)});
        // The script's output ends with a line break, possibly with a carriage return, and neither
        // belongs to the record.
        while (!want.empty() && (want.back() == '\n' || want.back() == '\r'))
            want.pop_back();
        EXPECT_EQ(Hex(&r, sizeof r), want) << tool;
    }
}

TEST_F(DrawnLineTest, RubberBandsDrawnTwiceLeaveTheImageAsItWas)
{
    auto u = Loaded(Share());
    ASSERT_GT(u->data.barCount, 40);
    const int last = u->geo.lastVisible;
    for (int tool : kAllTools) {
        // Text and the two marks are left out of this test, in which a second paint has to undo
        // the first.
        if (tool == kToolText || tool == kToolUpMark || tool == kToolDownMark)
            continue;
        SCOPED_TRACE(tool);
        DrawnLineRecord& r = Put(*u, 0, tool, last - 30, last - 10, last - 20);
        if (tool == kToolCycle)
            r.a.date2 = 5;
        if (tool == kToolArc) // a vertex right of and above the first point
            r.a.price1 = r.price0 + 3;
        QImage image = Paint(*u);
        const QImage before = image.copy();
        CDC dc(&image);
        // The anchors are computed only now, after the cycle and arc values above have been
        // changed.
        Aim(*u, 0);
        // The arc marks its first point while it is placed: try it as the
        // final paint, which draws it by XOR too, as the rectangle does.
        const int final = tool == kToolArc || tool == kToolRect ? 1 : 0;
        u->PaintDrawnLine(&dc, 0, final, 7);
        // Without this check a tool that painted nothing would pass the comparison after the
        // second paint.
        EXPECT_GT(Diff(image, before), 0);
        u->PaintDrawnLine(&dc, 0, final, 7);
        // XOR with the same value twice restores each pixel, but only if both paints touch exactly
        // the same ones. A pixel drawn twice within one paint, or an anchor moved between the two,
        // would leave a trace.
        EXPECT_EQ(Diff(image, before), 0);
    }
}

TEST_F(DrawnLineTest, RegressionMatchesLeastSquaresAndOneBarDrawsNothing)
{
    auto u = Loaded(Share());
    const int i0 = u->geo.lastVisible - 25, i1 = u->geo.lastVisible - 5;
    QStringList args = {"regress"};
    // Both end bars are included, which makes 21 closes. Nine significant digits are enough to
    // carry a float over without loss, so both sides fit the same numbers.
    for (int i = i0; i <= i1; ++i)
        args << QString::number(static_cast<double>(u->Bar(i).close), 'g', 9);
    std::istringstream out(Python(args));
    double slope = 0, intercept = 0;
    out >> slope >> intercept;
    for (int tool : {kToolRegressBand, kToolRegressLong, kToolRegress}) {
        DrawnLineRecord& r = Put(*u, 0, tool, i0, i1);
        QImage image = Paint(*u);
        CDC dc(&image);
        Aim(*u, 0);
        u->PaintDrawnLine(&dc, 0, 1, 13);
        // Painting writes the fitted values back into the record, replacing the close and high
        // that Put stored. The intercept belongs to bar i0, so the far end is intercept + 20 *
        // slope. The tolerance is a thousandth of the intercept, 0.01 for a price of 10.
        EXPECT_NEAR(r.price0, intercept, 1e-3 * std::fabs(intercept)) << tool;
        EXPECT_NEAR(r.a.price1, intercept + slope * (i1 - i0), 1e-3 * std::fabs(intercept)) << tool;
        // The band holds every bar between its ends.
        for (int i = i0; i < i1; ++i) {
            // The bands are levels at bar i0 and run parallel to the fitted line. With a slope of
            // 0.1 the fifth bar is compared with a band 0.4 higher. The loop stops before i1, so
            // that bar is not compared.
            const double shift = slope * (i - i0);
            EXPECT_LE(u->Bar(i).high, r.a.bands[3] + shift + 1e-3);
            EXPECT_GE(u->Bar(i).low, r.a.bands[1] + shift - 1e-3);
        }
    }
    // Both ends on one bar: no line, no value written.
    DrawnLineRecord& one = Put(*u, 0, kToolRegress, i0, i0);
    // A value the fit would overwrite, so finding 7 afterwards proves that the record was left
    // alone.
    one.price0 = 7;
    QImage image = Paint(*u);
    const QImage before = image.copy();
    CDC dc(&image);
    Aim(*u, 0);
    u->PaintDrawnLine(&dc, 0, 1, 13);
    EXPECT_EQ(Diff(image, before), 0);
    EXPECT_EQ(one.price0, 7);
}

TEST_F(DrawnLineTest, DegenerateShapesDrawNothingAndNeverNaN)
{
    auto u = Loaded(Share());
    const int last = u->geo.lastVisible;
    struct Case {
        const char* what;
        int tool, a, b;
        float price1Shift;
        float slope;
    };
    const Case cases[] = {
        {"arc with both anchors at one height", kToolArc, last - 20, last - 10, -1e9f, 0},
        {"arc on one bar", kToolArc, last - 10, last - 10, 2, 0},
        {"cycle on one bar", kToolCycle, last - 10, last - 10, 0, 0},
        {"speed lines right to left", kToolSpeed, last - 5, last - 20, 1, 0},
        {"gann fan right to left", kToolGann, last - 5, last - 20, 1, 0},
    };
    for (const Case& c : cases) {
        DrawnLineRecord& r = Put(*u, 0, c.tool, c.a, c.b);
        // The shift of -1e9 is a marker for "same height": price1 is then copied from price0
        // exactly. Any other shift is added, so 2 puts the second anchor 2 above the first close.
        r.a.price1 = c.price1Shift == -1e9f ? r.price0 : r.price0 + c.price1Shift;
        QImage image = Paint(*u);
        const QImage before = image.copy();
        CDC dc(&image);
        Aim(*u, 0);
        u->PaintDrawnLine(&dc, 0, 1, 13);
        EXPECT_EQ(Diff(image, before), 0) << c.what;
        // The record outlives the paint and is written to line.dat with the table, so a NaN or
        // infinity left in it would stay with the line.
        EXPECT_TRUE(std::isfinite(r.a.price2)) << c.what;
    }
    // A straight line whose anchors share a date is vertical; a slope of
    // 1e9 is never used as a number.
    DrawnLineRecord& v = Put(*u, 0, kToolStraight, last - 10, last - 10);
    v.slope = kVerticalSlope;
    QImage image = Paint(*u);
    CDC dc(&image);
    Aim(*u, 0);
    u->PaintDrawnLine(&dc, 0, 1, 13);
    const int x = u->rect.left + u->geo.barX[static_cast<size_t>(last - 10)];
    const COLORREF ink = SchemeColour(kSlotDrawTool);
    // Counts the tool's ink in the single pixel column of that bar. More than half the pane's
    // height can only come from a line that really stands upright.
    int column = 0;
    for (int y = u->geo.panes[0].plotRect.top; y < u->geo.panes[0].plotRect.bottom; ++y)
        column += plat::FromQColor(QColor(image.pixel(x, y))) == ink;
    EXPECT_GT(column, u->geo.panes[0].PlotHeight() / 2);
}

TEST_F(DrawnLineTest, ALineShowsInItsSecurityAndPeriodAndSurvivesTheFile)
{
    auto a = Loaded(Share());
    const int last = a->geo.lastVisible;
    // One complete drag must give exactly one record, with its dates taken from the bars under the
    // two points.
    Draw(*a, kToolSegment, At(*a, last - 20, a->Bar(last - 20).close), At(*a, last - 5, a->Bar(last - 5).close));
    ASSERT_EQ(DrawnLines().count, 1);
    const DrawnLineRecord& r = DrawnLineAt(0);
    EXPECT_EQ(r.tool, kToolSegment);
    EXPECT_EQ(r.ChartName(), "STANDK");
    EXPECT_EQ(r.period, 4);
    EXPECT_EQ(r.date0, a->Bar(last - 20).date);
    EXPECT_EQ(r.a.date1, a->Bar(last - 5).date);
    EXPECT_EQ(r.Code(), std::string(a->stock->code, 6));
    EXPECT_EQ(a->drawing.placing, 0);

    // Another unit of the same security and period paints it; another
    // period or another security does not.
    auto b = Loaded(Share());
    EXPECT_TRUE(b->PaneShowsLine(0, 0));
    const QImage withLine = Paint(*b);
    {
        QImage plain = withLine.copy();
        CDC dc(&plain);
        b->PaintScreenCursor(&dc);
        EXPECT_GT(Diff(plain, withLine), 10);
    }
    // The same security in period 5 must not show a line drawn in period 4, although some of its
    // bars may carry the same dates.
    auto week = Loaded(Share(), 5);
    EXPECT_FALSE(week->PaneShowsLine(0, 0));
    auto other = Loaded(Share(1));
    EXPECT_FALSE(other->PaneShowsLine(0, 0));

    // line.dat keeps it byte for byte.
    const std::string bytes(reinterpret_cast<const char*>(&r), sizeof r);
    ASSERT_TRUE(SaveDrawnLines());
    // Emptying the table between saving and loading makes sure that the record found below comes
    // from the file.
    DrawnLines() = DrawnLineTable{};
    LoadDrawnLines();
    ASSERT_EQ(DrawnLines().count, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&DrawnLineAt(0)), sizeof(DrawnLineRecord)), bytes);
}

TEST_F(DrawnLineTest, AnIndicatorLineShowsInEveryPaneOfThatName)
{
    // The pane count is set before the unit is made, since the test puts indicators in panes 1 to
    // 3.
    UserSettings().ZBWINNUM = 4;
    auto u = Loaded(Share());
    u->SetPaneIndicator(1, FormulaNo("KDJ"), FXK_INDICATOR, 1);
    u->SetPaneIndicator(2, FormulaNo("MACD"), FXK_INDICATOR, 1);
    u->SetPaneIndicator(3, FormulaNo("KDJ"), FXK_INDICATOR, 1);
    // The line names its chart and not a pane, so both KDJ panes show it while the main chart and
    // MACD do not.
    Put(*u, 0, kToolSegment, 10, 20, -1, "KDJ");
    EXPECT_FALSE(u->PaneShowsLine(0, 0));
    EXPECT_TRUE(u->PaneShowsLine(1, 0));
    EXPECT_FALSE(u->PaneShowsLine(2, 0));
    EXPECT_TRUE(u->PaneShowsLine(3, 0));
    // The same line of another security is not shown.
    DrawnLineAt(0).code[5] ^= 1;
    EXPECT_FALSE(u->PaneShowsLine(1, 0));
}

TEST_F(DrawnLineTest, DeletingAllKeepsOtherSecuritiesInOrder)
{
    auto u = Loaded(Share());
    auto other = Loaded(Share(1));
    // The two securities' lines alternate, so deleting one set has to close three gaps and bring
    // the old records 1 and 3 to places 0 and 1.
    Put(*u, 0, kToolSegment, 1, 2);
    Put(*other, 1, kToolRect, 3, 4);
    // Deleting all goes by security alone: this line has another period and another chart and must
    // still go.
    Put(*u, 2, kToolGolden, 5, 6, -1, "KDJ").period = 5;
    Put(*other, 3, kToolArc, 7, 8);
    Put(*u, 4, kToolSegment, 9, 10);
    const std::string b1(reinterpret_cast<const char*>(&DrawnLineAt(1)), 298),
        b3(reinterpret_cast<const char*>(&DrawnLineAt(3)), 298);

    // The selected line with a bad index: nothing.
    for (int16_t bad : {int16_t(-1), int16_t(5999)}) {
        // Kind 30 marks a drawn line as selected and selEntry is its index. Neither -1 nor 5999 is
        // one of the five lines, and such a selection must not fall through to deleting them all.
        u->input.selection.selKind = 30;
        u->input.selection.selEntry = bad;
        u->OnDrawToolCommand(kToolDelete);
        EXPECT_EQ(DrawnLines().count, 5) << bad;
    }
    // With nothing selected the same command means every line of the security, and it asks first.
    u->ClearSelection();
    answer = IDNO;
    u->OnDrawToolCommand(kToolDelete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], DlShown("您要删除所有的画线吗 ?"));
    EXPECT_EQ(DrawnLines().count, 5);
    answer = IDYES;
    u->OnDrawToolCommand(kToolDelete);
    ASSERT_EQ(DrawnLines().count, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&DrawnLineAt(0)), 298), b1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&DrawnLineAt(1)), 298), b3);
    // The place after the last kept line must be zero, not a leftover copy of a moved record.
    EXPECT_EQ(DrawnLineAt(2).tool, 0);

    // The other security's selected line goes without a question.
    boxes.clear();
    other->input.selection.selActive = 1;
    other->input.selection.selKind = 30;
    // Index 0 is now the former record 1, so the one that remains must be the former record 3.
    other->input.selection.selEntry = 0;
    other->OnDrawToolCommand(kToolDelete);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(DrawnLines().count, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&DrawnLineAt(0)), 298), b3);
    EXPECT_EQ(other->input.selection.selKind, 0);
    // A unit whose security has no lines repaints and asks nothing.
    u->OnDrawToolCommand(kToolDelete);
    EXPECT_TRUE(boxes.empty());
}

// A delete anywhere in a full table (and in one of three lines) moves
// the lines after it up by one and leaves every record past the count zero.
TEST_F(DrawnLineTest, DeletesKeepOrderAndZeroThePastInFullAndSmallTables)
{
    auto u = Loaded(Share());
    for (const int count : {kMaxDrawnLines, kDrawnLinesInUse, 3}) {
        // First, middle and last line are tried: with three lines these are 0, 1 and 2. With a
        // full table the last is kDrawnLinesInUse - 1.
        for (const int index : {0, count / 2, std::min(count, kDrawnLinesInUse) - 1}) { // the last record is never a line
            SCOPED_TRACE(std::to_string(count) + " " + std::to_string(index));
            DrawnLines() = DrawnLineTable{};
            for (int i = 0; i < count; ++i) {
                auto& bytes = DrawnLines().lines[static_cast<size_t>(i)];
                // Every record carries its own index in two bytes and a filler that is never zero
                // in the rest. Record 300 gets 0x2C, 0x01 and the filler 50.
                bytes.fill(static_cast<uint8_t>(1 + i % 251));
                bytes[0] = static_cast<uint8_t>(i & 0xFF);
                bytes[1] = static_cast<uint8_t>(i >> 8);
            }
            DrawnLines().count = count;
            u->DeleteDrawnLine(index);
            ASSERT_EQ(DrawnLines().count, count - 1);
            for (int i = 0; i < kMaxDrawnLines; ++i) {
                const auto& bytes = DrawnLines().lines[static_cast<size_t>(i)];
                // Records before the deleted one stay and later ones come from one place further
                // on: deleting 1 of three leaves 0 and 2.
                const int was = i < index ? i : i + 1;
                if (i < count - 1) {
                    ASSERT_EQ(bytes[0] | bytes[1] << 8, was) << i;
                    // The first bytes identify the record, and the last one shows that all 298
                    // bytes moved with it.
                    ASSERT_EQ(bytes[297], 1 + was % 251) << i;
                } else {
                    ASSERT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) << i;
                }
            }
        }
    }
}

TEST_F(DrawnLineTest, RefusedAndDiscardedLinesSayWhy)
{
    auto u = Loaded(Share());
    const int last = u->geo.lastVisible;
    const POINT a = At(*u, last - 20, u->Bar(last - 20).close), b = At(*u, last - 5, u->Bar(last - 5).close);
    // A regression tool on an indicator pane.
    const RECT& ind = u->geo.panes[1].plotRect;
    // The whole drag is sent although the tool is refused, so the moves and the release must find
    // no line being placed. Exactly one box may appear.
    Draw(*u, kToolRegress, POINT{ind.left + 100, (ind.top + ind.bottom) / 2}, POINT{ind.left + 300, ind.top + 10});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], DlShown("一般指标线上不允许画线性回归等画线!"));
    EXPECT_EQ(DrawnLines().count, 0);
    EXPECT_EQ(u->drawing.placing, 0);

    // 5999 lines: the new one is drawn and then not kept.
    boxes.clear();
    // Only the count is raised; the records stay zero. That is enough to make the table full, and
    // the discarded line must leave the record after the count zero again.
    DrawnLines().count = kDrawnLinesInUse;
    Draw(*u, kToolSegment, a, b);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], DlShown("不能再画新的线了!"));
    EXPECT_EQ(DrawnLines().count, kDrawnLinesInUse);
    EXPECT_EQ(DrawnLineAt(kDrawnLinesInUse).tool, 0);
    DrawnLines().count = 0;

    // An overlaid security.
    boxes.clear();
    u->hasOverlay = 1;
    Draw(*u, kToolSegment, a, b);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], DlShown("在叠加品种时不能画线!"));
    EXPECT_EQ(DrawnLines().count, 0);
    u->hasOverlay = 0;

    // Commands outside the tools change nothing; 4105 gives the tool up.
    u->OnDrawToolCommand(4104);
    u->OnDrawToolCommand(4128);
    EXPECT_EQ(u->drawing.placing, 0);
    u->OnDrawToolCommand(kToolSegment);
    EXPECT_EQ(u->GetDrawTool(), kToolSegment);
    u->OnDrawToolCommand(4105);
    EXPECT_EQ(u->GetDrawTool(), 0);
    EXPECT_EQ(u->drawing.placing, 0);
}

TEST_F(DrawnLineTest, ThreePointToolsCountAtTheSecondPress)
{
    auto u = Loaded(Share());
    const int last = u->geo.lastVisible;
    const POINT a = At(*u, last - 30, u->Bar(last - 30).close), b = At(*u, last - 10, u->Bar(last - 10).close),
                c = At(*u, last - 20, u->Bar(last - 20).low);
    Draw(*u, kToolGoldenTarget, a, b);
    EXPECT_EQ(DrawnLines().count, 0);
    // Press, drag and release fix two points only, so the line is still being placed and not yet
    // counted.
    EXPECT_EQ(u->drawing.placing, 1);
    // The third point follows the mouse with no button held, and the next press ends the placing.
    u->ProcessMsg(kDlMove, 0, DlAt(c.x, c.y));
    u->ProcessMsg(kDlDown, 1, DlAt(c.x, c.y));
    EXPECT_EQ(DrawnLines().count, 1);
    EXPECT_EQ(u->drawing.placing, 0);
    // The release that belongs to the finishing press must not start or add another line.
    u->ProcessMsg(kDlUp, 0, DlAt(c.x, c.y));
    EXPECT_EQ(DrawnLines().count, 1);
    const DrawnLineRecord& r = DrawnLineAt(0);
    EXPECT_EQ(r.date0, u->Bar(last - 30).date);
    EXPECT_EQ(r.a.date1, u->Bar(last - 10).date);
    EXPECT_EQ(r.a.date2, u->Bar(last - 20).date);
    // The price is read back from a whole pixel row, so it cannot match the low exactly; five
    // percent allows 0.5 at a price of 10.
    EXPECT_NEAR(r.a.price2, u->Bar(last - 20).low, 0.05 * u->Bar(last - 20).low);

    // The line under the mouse selects it with the anchor it is on.
    const int hit = u->FindDrawnLineAt(0, b);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(u->input.selection.selKind, 30);
    EXPECT_EQ(u->input.selection.selAnchor, 2);
}

TEST_F(DrawnLineTest, NotesTakeTheDialogsTextAndACancelledNoteIsDropped)
{
    auto u = Loaded(Share());
    const int last = u->geo.lastVisible;
    const POINT a = At(*u, last - 20, u->Bar(last - 20).close);
    // An empty text is dropped just as a cancelled dialog is. The 260 letters of the last row are
    // kept but cut to 200.
    struct Case {
        int answer;
        std::string text;
        int kept;
    };
    const Case cases[] = {{IDOK, "up", 1}, {IDCANCEL, "up", 0}, {IDOK, "", 0}, {IDOK, std::string(260, 'w'), 1}};
    for (const Case& c : cases) {
        DrawnLines() = DrawnLineTable{};
        // Text and colour are filled in even when the answer is IDCANCEL, so a note that is
        // dropped then is dropped because of the answer alone.
        fakeDialogs.runTextTool = [&](CFxtUnit&, std::string* text, COLORREF* colour) {
            *text = c.text;
            *colour = 0x0000FF;
            return c.answer;
        };
        u->ProcessMsg(UM_COMMAND, kToolText, 0);
        u->ProcessMsg(kDlDown, 1, DlAt(a.x, a.y));
        u->ProcessMsg(kDlUp, 0, DlAt(a.x, a.y));
        ASSERT_EQ(DrawnLines().count, c.kept) << c.text.size();
        EXPECT_EQ(u->drawing.placing, 0);
        if (!c.kept) {
            EXPECT_EQ(DrawnLineAt(0).tool, 0);
            continue;
        }
        const DrawnLineRecord& r = DrawnLineAt(0);
        EXPECT_EQ(r.Text(), c.text.substr(0, 200));
        // Byte 200 stays zero, so even the longest note has an end mark.
        EXPECT_EQ(r.text[200], 0);
        EXPECT_EQ(r.colourSet, 1);
        EXPECT_EQ(r.colour, 0x0000FFu);
        EXPECT_EQ(r.date0, u->Bar(last - 20).date);
    }
}

TEST_F(DrawnLineTest, OnlyTheChartsOwnLinesArePaintedAmongOthers)
{
    // The chart's line behind a table of lines that differ from it in one
    // field each: only its own is painted, wherever the difference lies.
    auto u = Loaded(Share());
    const int last = u->geo.lastVisible;
    // A copy and not a reference, because the loop below overwrites record 0 with a changed one.
    const DrawnLineRecord mine = Put(*u, 0, kToolSegment, last - 20, last - 5);
    const QImage plain = Paint(*u);
    auto painted = [&] { return LinesPainted(*u, plain); };
    const int alone = painted();
    ASSERT_GT(alone, 10);
    const std::function<void(DrawnLineRecord&)> changes[] = {
        [](DrawnLineRecord& r) { r.market ^= 1; },        [](DrawnLineRecord& r) { r.code[0] ^= 1; },
        [](DrawnLineRecord& r) { r.code[5] ^= 1; },       [](DrawnLineRecord& r) { r.code[6] = '9'; },
        [](DrawnLineRecord& r) { r.period = int16_t(r.period + 1); }, [](DrawnLineRecord& r) { r.hidden = 1; },
    };
    int n = 0;
    for (const auto& change : changes) {
        for (int k = 0; k < 50; ++k) {
            DrawnLineRecord r = mine;
            change(r);
            // The changed lines pile up: 50 for each of six changes, 300 in all, with the chart's
            // own line at index 300. Painting must go through the whole table without stopping at
            // the first stranger.
            DrawnLineAt(n++) = r;
        }
        DrawnLines().count = n;
        EXPECT_EQ(painted(), 0) << "change " << &change - changes;
    }
    DrawnLineAt(n++) = mine;
    DrawnLines().count = n;
    // The count must equal the one for the line alone, so nothing extra was painted and nothing is
    // missing.
    EXPECT_EQ(painted(), alone);
}

TEST_F(DrawnLineTest, LineFileFieldsAreReadWithinThemAndHiddenLinesAreNotPainted)
{
    auto u = Loaded(Share());
    const int last = u->geo.lastVisible;
    DrawnLineRecord& r = Put(*u, 0, kToolSegment, last - 20, last - 5);
    const QImage plain = Paint(*u);
    auto painted = [&] { return LinesPainted(*u, plain); };
    EXPECT_GT(painted(), 10);
    r.hidden = 1;
    EXPECT_EQ(painted(), 0);
    r.hidden = 0;
    // Fields without their zero byte stay within their field.
    std::memset(r.code, 'A', sizeof r.code);
    std::memset(r.chartName, 'B', sizeof r.chartName);
    EXPECT_EQ(r.Code().size(), 8u);
    EXPECT_EQ(r.ChartName().size(), 10u);
    EXPECT_FALSE(u->PaneShowsLine(0, 0));
    EXPECT_EQ(painted(), 0);
    DrawnLineRecord& t = Put(*u, 0, kToolText, last - 20, last - 20);
    std::memset(t.text, 'x', sizeof t.text);
    EXPECT_EQ(t.Text().size(), 200u);
    // Tools outside the range and dates off the bars paint nothing.
    for (int tool : {0, 4105, 4125, 4128, -7}) {
        DrawnLineRecord& bad = Put(*u, 0, kToolSegment, last - 20, last - 5);
        bad.tool = tool;
        EXPECT_EQ(painted(), 0) << tool;
    }
    DrawnLineRecord& off = Put(*u, 0, kToolSegment, last - 20, last - 5);
    // No bar has this date, so the first anchor has no place and the line is skipped.
    off.date0 = 19000101;
    EXPECT_EQ(painted(), 0);
}

TEST_F(DrawnLineTest, AZoomBoxEndingOnTheNewestBarShowsFourMore)
{
    auto u = Loaded(Share());
    const int last = u->data.barCount - 1;
    ASSERT_EQ(u->geo.lastVisible, last);
    const int from = last - 20;
    // Off the bar, where the press hits nothing.
    const int yh = u->ValueToY(0, u->Bar(from).high, 0), yl = u->ValueToY(0, u->Bar(from).low, 0);
    // Takes a row 8 pixels above the bar's high if that is still inside the plot, otherwise 8
    // below its low. A high at 50 with the plot top at 30 gives 42; a high at 35 would give 27 and
    // falls back to the low.
    const int y = u->rect.top + (yh - 8 > u->geo.panes[0].plotRect.top ? yh - 8 : yl + 8);
    const POINT a{At(*u, from, 0).x, y}, b{At(*u, last, 0).x, y};
    u->ProcessMsg(kDlDown, 1, DlAt(a.x, a.y));
    ASSERT_EQ(u->input.boxing, 1);
    // No moves are sent, so the end of the box is set by hand before the release.
    u->input.boxEnd = b; // the rubber band drawn
    u->ProcessMsg(kDlUp, 0, DlAt(b.x, b.y));
    EXPECT_EQ(u->input.boxing, 0);
    // Twenty bars boxed, four more slots: the three spare slots right of
    // the newest bar stay and one more bar shows on the left.
    EXPECT_EQ(u->geo.wantedSlots, 24);
    EXPECT_EQ(u->geo.lastVisible, last);
    EXPECT_LE(u->geo.firstVisible, from);
    // A box that ends before the newest bar shows what was boxed.
    auto v = Loaded(Share());
    const int to = last - 10, start = to - 12;
    const int vy = u->rect.top + u->geo.panes[0].plotRect.bottom - 2;
    v->ProcessMsg(kDlDown, 1, DlAt(At(*v, start, 0).x, vy));
    ASSERT_EQ(v->input.boxing, 1);
    v->input.boxEnd = POINT{At(*v, to, 0).x, vy};
    v->ProcessMsg(kDlUp, 0, DlAt(At(*v, to, 0).x, vy));
    // The box spans 12 bars and ends 10 before the newest, so no extra slots are added.
    EXPECT_EQ(v->geo.wantedSlots, 12);
    // Narrower than eleven pixels: no zoom.
    const int keptSlots = v->geo.wantedSlots;
    v->ProcessMsg(kDlDown, 1, DlAt(300, vy));
    v->input.boxEnd = POINT{308, vy};
    // The box is 8 pixels wide, from 300 to 308, and the slot count must stay as it was.
    v->ProcessMsg(kDlUp, 0, DlAt(308, vy));
    EXPECT_EQ(v->geo.wantedSlots, keptSlots);
}

TEST_F(DrawnLineTest, AnIndicatorDroppedOnTheDateStripGetsANewPane)
{
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        auto u = Loaded(Share());
        u->SetPaneIndicator(1, FormulaNo("KDJ"), FXK_INDICATOR, 1);
        ASSERT_EQ(u->geo.paneCount, 2);
        // The entry's address is kept to tell the original from a copy: with selCopy set, pane 1
        // must still hold this very object.
        FxtEntry* kdj = u->geo.panes[1].entries[0];
        // The drag is set up directly in the input state, as if the indicator in pane 1 had been
        // picked up, and only the release is carried out.
        u->input.selection.selActive = 1;
        u->input.selection.selDragging = 1;
        u->input.selection.selKind = FXK_INDICATOR;
        u->input.selection.selPane = 1;
        u->input.selection.selEntry = 0;
        u->input.selection.selCopy = ctrl ? 1 : 0;
        u->input.leftDown = 1;
        u->OnLButtonUp(nullptr, 200, u->rect.bottom - 5);
        if (!ctrl) {
            ASSERT_EQ(u->geo.paneCount, 2) << "moved: its old pane goes";
            EXPECT_STREQ(u->geo.panes[1].entries[0]->name, "KDJ");
        } else {
            // Copying leaves the old pane and adds one, making three; moving adds one and removes
            // the emptied one, so the count stays at two.
            ASSERT_EQ(u->geo.paneCount, 3);
            EXPECT_EQ(u->geo.panes[1].entries[0], kdj);
            EXPECT_STREQ(u->geo.panes[2].entries[0]->name, "KDJ");
        }
    }
}

TEST_F(DrawnLineTest, GalleryOfTools)
{
    UserSettings().ZBWINNUM = 2;
    auto u = Loaded(Share());
    const int n = u->geo.lastVisible;
    Put(*u, 0, kToolSegment, n - 50, n - 35);
    Put(*u, 1, kToolStraight, n - 45, n - 30);
    Put(*u, 2, kToolGolden, n - 40, n - 20);
    // Eight percent above the first price, 10.8 for 10, gives the golden section a clear height
    // whatever the bars hold.
    DrawnLineAt(2).a.price1 = DrawnLineAt(2).price0 * 1.08f;
    Put(*u, 3, kToolRegressBand, n - 30, n - 12);
    Put(*u, 4, kToolRect, n - 10, n - 3);
    Put(*u, 5, kToolArc, n - 28, n - 18).a.price1 += 1;
    Put(*u, 6, kToolUpMark, n - 8, n - 8);
    Put(*u, 7, kToolGann, n - 55, n - 48);
    Put(*u, 8, kToolChannel, n - 25, n - 15, n - 20);
    DrawnLineRecord& t = Put(*u, 9, kToolText, n - 50, n - 50);
    std::memcpy(t.text, "note", 4);
    t.fontSize = 10;
    Put(*u, 10, kToolCycle, n - 40, n - 34).a.date2 = 6;
    // The chart name is taken from pane 1 itself, so the line shows there whichever indicator the
    // pane starts with.
    Put(*u, 11, kToolSegment, 10, 30, -1, u->geo.panes[1].entries[0]->name);
    u->input.selection.selActive = 1;
    u->input.selection.selKind = 30;
    u->input.selection.selEntry = 4;
    QImage image = Paint(*u);
    CDC dc(&image);
    u->PaintDrawnLines(&dc);
    Save(image, "kline_drawn_lines.png");
    EXPECT_EQ(u->input.selectionMarksShown, 1);
}

} // namespace
