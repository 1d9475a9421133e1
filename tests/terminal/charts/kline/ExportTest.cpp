// The K-line text export against fixtures written from the table's layout:
// the title, the empty line, the converted header with its trailing tab,
// day and 5-minute time cells, blank cells for no value, one indicator in
// two panes written once, overlays with titles of their own, and the
// failures of a file that cannot be made or written.

#include "tests/terminal/charts/kline/KLineFixture.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <cerrno>

namespace {

using klinetest::KLineFixture;

// Places bars and indicator lines in a CFxtUnit by hand, exports them with ExportToText and
// compares the file with text built here. PutBars must run before FillIndicators, because the fill
// runs over data.barCount, which PutBars sets. Title and Header build the expected head from the
// stock record and the captions, so the tests spell out only the rows. The last test exports to
// paths that fail and checks the return value and the message box instead of a file.
class ExportTest : public KLineFixture {
protected:
    // A bound unit with KDJ in panes 1 and 2 and no indicator over the bars.
    std::unique_ptr<CFxtUnit> MakeKdjUnit(int16_t number, int period)
    {
        // Both settings are written before Make, so the unit is built under them.
        UserSettings().DrawMainZb = 0;
        UserSettings().ZBWINNUM = 3;
        auto u = Make(US_FXT_BIG, 800, 600, number);
        // Callers pass 4 for day bars and 0 for 5-minute bars, and the time cell of the export
        // follows this value.
        u->period = static_cast<uint8_t>(period);
        // The same formula goes into both panes on purpose: the two calls must end in one shared
        // entry, which the day test checks through the count from FillIndicators.
        u->SetPaneIndicator(1, FormulaNo("KDJ"), FXK_INDICATOR, 0);
        u->SetPaneIndicator(2, FormulaNo("KDJ"), FXK_INDICATOR, 0);
        return u;
    }
    static void PutBars(CFxtUnit& u, const std::vector<KLineBar>& bars)
    {
        const int n = static_cast<int>(bars.size());
        // The buffers are sized before the copy, with spare slots past the last bar; copying first
        // could write beyond what bars() holds.
        u.ResizeAllBuffers(n + kFxtSpareBars);
        std::copy(bars.begin(), bars.end(), u.bars());
        u.data.barCount = static_cast<int16_t>(n);
        // An index, not a count: two bars give 1.
        u.geo.lastVisible = n - 1;
        // Marks the bars as loaded, since no reply or local read does it here.
        u.data.barsLoaded = 1;
    }
    // Line k of every indicator: 10 k + i + 0.25, bar 0 of line 0 no value.
    static int FillIndicators(CFxtUnit& u)
    {
        int indicators = 0;
        // Walks the entry list, not the panes, so an indicator shown in two panes is filled and
        // counted once.
        for (FxtEntry* e = u.data.entryList; e; e = e->next) {
            if (e->kind != FXK_INDICATOR)
                continue;
            ++indicators;
            for (int k = 0; k < e->lineCount; ++k)
                for (int i = 0; i < u.data.barCount; ++i)
                    e->lines[k][i] = 10.0f * k + i + 0.25f;
            // Comes after the fill, which would otherwise overwrite it with 0.25. It needs at
            // least one line and room for one bar.
            e->lines[0][0] = CalcInvalidValue();
        }
        return indicators;
    }
    std::string Title(int16_t number) const
    {
        const StockRecord* s = store->GetStock(number);
        // strnlen stops at the field size, so a name or code that fills its array without a
        // terminating zero is still read within bounds. These bytes go in as stored; only the
        // header passes through ConvertText.
        return std::string(18, ' ') + std::string(s->name, strnlen(s->name, sizeof s->name)) + " (" +
               std::string(s->code, strnlen(s->code, sizeof s->code)) + ")\r\n\r\n";
    }
    static std::string Header(const std::string& more)
    {
        // The extra captions are converted together with the fixed ones, so callers pass them
        // unconverted and with a tab after each, the last included.
        return std::string(ConvertText(("      时间\t    开盘\t    最高\t    最低\t    收盘\t         成交量\t" + more).c_str())) +
               "\r\n";
    }
    static KLineBar Bar(int32_t date, float o, float h, float l, float c, uint32_t v)
    {
        // Value-initialised, so the fields not set below are zero.
        KLineBar b{};
        b.date = date;
        b.open = o;
        b.high = h;
        b.low = l;
        b.close = c;
        b.volume = v;
        return b;
    }
};

TEST_F(ExportTest, DayChartWritesTheTableOnceForAnIndicatorInTwoPanes)
{
    WriteHistory(20);
    const int16_t n = Share();
    auto u = MakeKdjUnit(n, 4);
    // The second volume is the largest 32-bit unsigned value; a signed conversion on the way to
    // the file would print it as -1.
    PutBars(*u, {Bar(20261214, 10, 11, 9.5f, 10.5f, 1200), Bar(20261215, 10.5f, 12.25f, 10, 12, 4294967295u)});
    ASSERT_EQ(FillIndicators(*u), 1) << "KDJ is one entry in two panes";
    const std::string kdj = "  KDJ.K     \t  KDJ.D     \t  KDJ.J     \t";
    // The first KDJ cell of the first row is eleven blanks, the width of a filled cell, so the
    // columns stay aligned where there is no value.
    const std::string expected = Title(n) + Header(kdj) +
                                 " 2026/12/14\t  10.000\t  11.000\t   9.500\t  10.500\t           1200\t"
                                 "           \t     10.250\t     20.250\t\r\n"
                                 " 2026/12/15\t  10.500\t  12.250\t  10.000\t  12.000\t     4294967295\t"
                                 "      1.250\t     11.250\t     21.250\t\r\n";
    const std::string path = folder.winPath() + "k.txt";
    // Both formats must give the same bytes. The second pass writes to the same path, so an export
    // that appended would fail here.
    for (int format : {0, 1}) {
        ASSERT_EQ(u->ExportToText(path, format), 1);
        EXPECT_EQ(folder.read("k.txt"), expected) << "format " << format;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ExportTest, FiveMinuteCellsHaveNoYearAndAnEmptyUnitWritesTheHeadOnly)
{
    WriteHistory(20);
    const int16_t n = Share();
    auto u = MakeKdjUnit(n, 0);
    const std::string kdj = "  KDJ.K     \t  KDJ.D     \t  KDJ.J     \t";
    const std::string path = folder.winPath() + "m.txt";
    // No bars have been put in yet; the export still succeeds and lists the indicator's columns.
    ASSERT_EQ(u->ExportToText(path, 0), 1);
    EXPECT_EQ(folder.read("m.txt"), Title(n) + Header(kdj));

    // The low 16 bits hold month and day, the high 16 bits the minutes since midnight: 1216 with
    // 575 is 12/16 at 9 x 60 + 35, printed as 09:35, and 900 is 15:00.
    PutBars(*u, {Bar(1216 | (575 << 16), 10, 10, 10, 10, 5), Bar(1216 | (900 << 16), 9, 9, 9, 9, 6)});
    FillIndicators(*u);
    ASSERT_EQ(u->ExportToText(path, 0), 1);
    EXPECT_EQ(folder.read("m.txt"),
              Title(n) + Header(kdj) +
                  " 12/16-09:35\t  10.000\t  10.000\t  10.000\t  10.000\t              5\t"
                  "           \t     10.250\t     20.250\t\r\n"
                  " 12/16-15:00\t   9.000\t   9.000\t   9.000\t   9.000\t              6\t"
                  "      1.250\t     11.250\t     21.250\t\r\n");
}

TEST_F(ExportTest, OverlayCellsHaveTitlesAndMissingHistoryStaysBlank)
{
    WriteHistory(20);
    const int16_t n = Share();
    UserSettings().DrawMainZb = 0;
    UserSettings().ZBWINNUM = 1;
    auto u = Make(US_FXT_BIG, 800, 600, n);
    PutBars(*u, {Bar(20261215, 1, 2, 0.5f, 1.5f, 7)});
    // Overlap mode is on only while the entry is added, and goes back to 0 before the pointer is
    // checked.
    u->overlapMode = 1;
    FxtEntry* e = u->AddEntryForStock(FXK_KLINE, "STANDK", "999999", 1);
    u->overlapMode = 0;
    ASSERT_NE(e, nullptr);
    // Uses the bar count set by PutBars and must precede the write to bars[0].
    u->SizeEntryBuffers(e, u->data.barCount);
    // An empty bar stands for a day the overlay has no data for: its four price cells and its
    // volume cell must come out as blanks of full width.
    e->bars[0] = EmptyBar();
    const std::string path = folder.winPath() + "o.txt";
    ASSERT_EQ(u->ExportToText(path, 0), 1);
    EXPECT_EQ(folder.read("o.txt"),
              Title(n) + Header("999999开盘\t999999最高\t999999最低\t999999收盘\t   999999成交量\t") +
                  " 2026/12/15\t   1.000\t   2.000\t   0.500\t   1.500\t              7\t"
                  "        \t        \t        \t        \t               \t\r\n");
}

TEST_F(ExportTest, FilesThatCannotBeMadeOrWrittenAreReported)
{
    WriteHistory(20);
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    PutBars(*u, {Bar(20261215, 1, 2, 0.5f, 1.5f, 7)});
    struct Case {
        std::string path;
        std::string reason;
    };
    // The first path fails on opening, since its directories do not exist. The second is the Linux
    // device that opens but refuses written data with ENOSPC, so it reaches the write failure.
    const std::vector<Case> cases = {
        {folder.winPath() + "no\\such\\k.txt", std::strerror(ENOENT)},
        {"/dev/full", std::strerror(ENOSPC)},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count of one below belongs to this export alone.
        boxes.clear();
        EXPECT_EQ(u->ExportToText(c.path, 0), 0) << c.path;
        ASSERT_EQ(boxes.size(), 1u) << c.path;
        // Both failures share the same heading and differ only in the system's reason. The
        // expected text is converted and then decoded as code page 950, the form in which the box
        // shows it.
        EXPECT_EQ(boxes[0], plat::DecodeText(950, ConvertText((std::string("文件创建错误!\n") + c.reason).c_str())))
            << c.path;
    }
}

} // namespace
