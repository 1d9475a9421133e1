// The chip distribution unit and its settings: cbset.dat against Python's
// struct, the dialog's cases, the feed from the K-line unit, the modes and
// their pictures.

#include "tests/terminal/charts/side/SideTestSupport.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/side/CbSetDlg.h"
#include "terminal/charts/side/CbUnit.h"
#include "terminal/shell/app/AppGlobals.h"

#include "shared/TextConvert.h"

#include "platform/fs/File.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QLineEdit>
#include <QListWidget>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

namespace {

using sidetest::SideFixture;

// A clamped random walk with a fixed seed. The length only bounds the loop, so a shorter series
// equals the start of a longer one. Closes stay within 6 to 11, and the volume is never zero.
std::vector<KLineBar> ChipBars(int n)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> step(-0.15f, 0.15f), span(0.05f, 0.3f);
    std::uniform_int_distribution<uint32_t> volume(200000, 2500000);
    std::vector<KLineBar> bars;
    float close = 8;
    for (int i = 0; i < n; ++i) {
        close = std::clamp(close + step(rng), 6.0f, 11.0f);
        const float s = span(rng);
        KLineBar b{};
        // Months of 28 days make a year of 336 bars, so the dates rise and stay valid without a
        // calendar. Bar 399 gives 2025, month 399 / 28 % 12 + 1 = 3 and day 399 % 28 + 1 = 8:
        // 20250308.
        b.date = (2024 + i / 336) * 10000 + (i / 28 % 12 + 1) * 100 + i % 28 + 1;
        b.open = close;
        b.low = close - s;
        b.high = close + s;
        b.close = close;
        b.volume = volume(rng);
        bars.push_back(b);
    }
    return bars;
}

class CbUnitFixture : public SideFixture {
protected:
    // Resets the remembered mode, which units write when they go, and catches message boxes in a
    // list. The hook answers IDOK at once, so no test waits for a user.
    void SetUp() override
    {
        SideFixture::SetUp();
        CbLastMode() = 1;
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    std::string CbsetPath() const { return (folder.path() / "cbset.dat").string(); }
    // Expected texts go through the same conversion as the messages they are compared with:
    // ConvertText first, then decoding as code page 950.
    static QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }
    // The screen's feed, given to the unit as its screen gives it.
    CbFeedRecord feed;
    // The K-line unit's part: the feed over bars with its price area.
    void Feed(const StockRecord* s, const std::vector<KLineBar>& bars, int current, int top = 20, int bottom = 300)
    {
        // The feed keeps a pointer into the caller's vector, not a copy. The vector must stay
        // alive and unchanged in size until the unit is told that the data is gone or the feed is
        // set again.
        CbFeedRecord& f = feed;
        f.active = 1;
        f.stock = s;
        f.bars = bars.data();
        f.barCount = static_cast<int>(bars.size());
        f.barIndex = current;
        // The axis spans every bar, not just those up to the current one. The bars need at least
        // two different prices, since the scale below divides by hi - lo.
        double hi = 0, lo = 1e9;
        for (const KLineBar& b : bars) {
            hi = std::max<double>(hi, b.high);
            lo = std::min<double>(lo, b.low);
        }
        f.high = hi;
        f.low = lo;
        f.topY = top;
        f.bottomY = bottom;
        // Screen rows grow downwards: the highest price lands on top and the lowest on bottom.
        // With 20 and 300, a price halfway up lands near row 160.
        auto y = [&](double p) { return static_cast<int>(bottom - (p - lo) / (hi - lo) * (bottom - top)); };
        f.closeY = y(bars[static_cast<size_t>(current)].close);
        f.cursorPrice = (hi + lo) / 2;
        f.y = y(f.cursorPrice);
    }
    void Click(CCbUnit& unit, int icon)
    {
        const RECT& r = unit.iconRects[icon];
        // 513 is the left button press. The position is packed as Windows does it, x in the low
        // word and y in the high one, eight pixels inside the icon's corner.
        unit.ProcessMsg(513, 0, static_cast<uint32_t>((r.left + 8) | (r.top + 8) << 16));
    }
    std::vector<QString> messages;
};

TEST_F(CbUnitFixture, SettingsFileMatchesPythonStructBothWays)
{
    CbSettings s = CbDialogDefaults();
    s.decay = 2.5f;
    s.shape = 0;
    s.reservedLow = 0.1f;
    s.reservedHigh = 0.9f;
    s.farCount = 4;
    const int16_t far[6] = {5, 10, 20, 30, 0, 0};
    std::memcpy(s.farDays, far, sizeof far);
    ASSERT_TRUE(WriteCbSettings(s));
    EXPECT_EQ(std::filesystem::file_size(CbsetPath()), 62u);
    EXPECT_EQ(Python("cbset.py", {"read", CbsetPath()}),
              "2.5 0 1 0.1 0.9 4 6 5 10 20 30 0 0 5 10 20 30 60 100\n");

    // After factor and shape come six far days (7 and five zeros) and six near days (9, 8 and four
    // zeros). The counts of 1 and 2 expected below match the entries that are not zero.
    Python("cbset.py", {"write", CbsetPath(), "0.5", "1", "7", "0", "0", "0", "0", "0", "9", "8", "0", "0", "0", "0"});
    CbSettings back;
    ASSERT_TRUE(ReadCbSettings(&back));
    EXPECT_EQ(back.decay, 0.5f);
    EXPECT_EQ(back.shape, 1);
    EXPECT_EQ(back.farCount, 1);
    EXPECT_EQ(back.nearCount, 2);
    EXPECT_EQ(back.farDays[0], 7);
    EXPECT_EQ(back.nearDays[1], 8);

    // Without a user folder nothing is read or written (not in the
    // program's working folder either).
    const std::string user = AppGlobals().userFolder;
    AppGlobals().userFolder.clear();
    EXPECT_FALSE(WriteCbSettings(s));
    EXPECT_FALSE(ReadCbSettings(&back));
    EXPECT_FALSE(std::filesystem::exists("cbset.dat"));
    // The folder is a global setting, so it is put back for whatever still runs after this check.
    AppGlobals().userFolder = user;
}

TEST_F(CbUnitFixture, AShortOrBrokenFileGivesTheUnitSoundSettings)
{
    // Ten bytes: a factor of 20 and shape 0; the lists are missing.
    const float factor = 20.0f;
    const int32_t shape = 0;
    // Four bytes of factor, four of shape and two zeros, against 62 in a whole file. Shape 0
    // differs from the default of 1, so finding it in the unit proves that the short file was
    // read.
    std::string bytes(10, '\0');
    std::memcpy(bytes.data(), &factor, 4);
    std::memcpy(bytes.data() + 4, &shape, 4);
    ASSERT_TRUE(plat::WriteFileAtomic(AppGlobals().userFolder + "cbset.dat", bytes));
    const int16_t n = Number(Share()->code, 0);
    {
        // The inner block ends the unit before the file is removed. A unit writes its settings
        // when it goes, so a later end would bring the file back and spoil the next case.
        auto unit = Make<CCbUnit>(n, 0, 200, 420);
        EXPECT_EQ(unit->model.settings().decay, 1.0f); // out of range: 1.0
        EXPECT_EQ(unit->model.settings().shape, 0);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(unit->model.farKinds[i].days, 0);
    }
    // No file: the unit's own lists (10 first), written back when it goes.
    std::filesystem::remove(CbsetPath());
    {
        auto unit = Make<CCbUnit>(n, 0, 200, 420);
        EXPECT_EQ(unit->model.settings().farDays[0], 10);
        EXPECT_EQ(unit->model.settings().farDays[1], 5);
        // Differs from the 1 set in SetUp, so the check after the block can only pass if the
        // unit's end stored its mode.
        unit->mode = 2;
    }
    EXPECT_EQ(CbLastMode(), 2);
    // The unit's defaults differ from the dialog's: both reserved values are 0 instead of 0.1 and
    // 0.9, and 10 comes before 5.
    EXPECT_EQ(Python("cbset.py", {"read", CbsetPath()}),
              "1 1 1 0 0 6 6 10 5 20 30 60 100 10 5 20 30 60 100\n");
}

TEST_F(CbUnitFixture, DialogListsAddDeleteAndRefuse)
{
    // Without a file the dialog's own list, 5 first.
    CCbSetDlg dlg;
    // The handlers are called directly, so the dialog runs without a modal loop.
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.ListDays(), (std::vector<int>{5, 10, 20, 30, 60, 100}));
    EXPECT_EQ(dlg.ListSelection(), 0);
    // A seventh entry is refused.
    auto* day = qobject_cast<QLineEdit*>(dlg.item(CCbSetDlg::kDayId));
    ASSERT_NE(day, nullptr);
    day->setText(QStringLiteral("45"));
    dlg.OnAdd();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Shown("每种类型最多只能有6个!"));
    EXPECT_EQ(dlg.record.farCount, 6);
    // Deleting the selected first entry selects none; then the add goes in
    // at the top.
    dlg.OnDelete();
    EXPECT_EQ(dlg.ListDays(), (std::vector<int>{10, 20, 30, 60, 100}));
    EXPECT_EQ(dlg.ListSelection(), -1);
    EXPECT_EQ(dlg.record.farCount, 5);
    // The record closes the gap: the later days move up one place and the freed last place becomes
    // 0.
    EXPECT_EQ(dlg.record.farDays[4], 100);
    EXPECT_EQ(dlg.record.farDays[5], 0);
    messages.clear();
    // One below the smallest day count, one above the largest, and no number at all. None of them
    // may change the list.
    for (const char* bad : {"4", "501", "abc"}) {
        day->setText(QString::fromLatin1(bad));
        dlg.OnAdd();
        EXPECT_EQ(dlg.ListDays().size(), 5u) << bad;
    }
    // Only the standard range message, never the dialog's own.
    for (const QString& m : messages) {
        EXPECT_NE(m, Shown("每种类型最多只能有6个!"));
        EXPECT_NE(m, Shown("不要重复用一个参数!"));
    }
    messages.clear();
    // 20 is still in the list, and only five entries are left, so the refusal comes from the
    // duplicate and not from the limit of six.
    day->setText(QStringLiteral("20"));
    dlg.OnAdd();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Shown("不要重复用一个参数!"));
    day->setText(QStringLiteral("45"));
    dlg.OnAdd();
    EXPECT_EQ(dlg.ListDays(), (std::vector<int>{45, 10, 20, 30, 60, 100}));
    EXPECT_EQ(dlg.ListSelection(), 0);
    // Display and record differ in order: the new entry is shown at the top of the list but stored
    // after the others. The file written at the end therefore has 45 last among the far days.
    EXPECT_EQ(dlg.record.farDays[5], 45);
    // The other tab is its own list.
    dlg.OnTabChange(1);
    EXPECT_EQ(dlg.ListDays(), (std::vector<int>{5, 10, 20, 30, 60, 100}));
    EXPECT_EQ(dlg.list()->item(0)->text(), Shown("5天内成本"));
    // Emptying it and confirming leaves a count of 0 and six zeros.
    while (!dlg.ListDays().empty()) {
        // A delete leaves no row selected, so each round has to select one again. Without this the
        // list would never empty and the loop would not end.
        dlg.SelectRow(static_cast<int>(dlg.ListDays().size()) - 1);
        dlg.OnDelete();
    }
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(Python("cbset.py", {"read", CbsetPath()}),
              "1 1 1 0.1 0.9 6 0 10 20 30 60 100 45 0 0 0 0 0 0\n");
}

TEST_F(CbUnitFixture, OkWritesOnlyWhenTheDialogCloses)
{
    // A case that shows no message is the one that closes the dialog; file and result are checked
    // against that. Only the last row has both values in range.
    struct Case {
        const char* factor;
        const char* day;
        int messagesShown; // the standard ones and the dialog's own
        bool ownMessage;
    } cases[] = {
        {"20", "40", 2, true},   // the standard range message, then the dialog's
        {"0.05", "40", 2, true},
        {"2", "4", 1, false},    // the day value alone keeps it open too, and nothing is written
        {"2", "40", 0, false},
    };
    for (const Case& c : cases) {
        // Clears what an earlier test or case wrote, so a file found after OnOK comes from this
        // case, and the dialog starts from its defaults.
        std::filesystem::remove(CbsetPath());
        messages.clear();
        CCbSetDlg dlg;
        dlg.OnInitDialog();
        qobject_cast<QLineEdit*>(dlg.item(CCbSetDlg::kFactorId))->setText(QString::fromLatin1(c.factor));
        qobject_cast<QLineEdit*>(dlg.item(CCbSetDlg::kDayId))->setText(QString::fromLatin1(c.day));
        dlg.OnOK();
        const bool closed = c.messagesShown == 0;
        EXPECT_EQ(static_cast<int>(messages.size()), c.messagesShown) << c.factor << " " << c.day;
        EXPECT_EQ(std::filesystem::exists(CbsetPath()), closed) << c.factor << " " << c.day;
        EXPECT_EQ(dlg.result() == IDOK, closed) << c.factor;
        // The count check above does not stop the test, so an empty list must not reach back().
        if (c.ownMessage && !messages.empty()) {
            EXPECT_EQ(messages.back(), Shown("衰减系数不能超出0.1～10之间!"));
        }
    }
    // The file left by the last case has the factor 2 but no 40 in either list: OK checks the day
    // field without adding its value.
    EXPECT_EQ(Python("cbset.py", {"read", CbsetPath()}), "2 1 1 0.1 0.9 6 6 5 10 20 30 60 100 5 10 20 30 60 100\n");
}

TEST_F(CbUnitFixture, FeedModesAndPictures)
{
    const StockRecord* s = Share();
    const int16_t n = Number(s->code, 0);
    auto unit = Make<CCbUnit>(n, 0, 200, 420);
    // The unit reads the fixture's feed through this pointer, so later changes to the feed need
    // only a message to take effect.
    unit->feed = &feed;
    std::vector<KLineBar> bars = ChipBars(400);
    Feed(s, bars, 399);
    unit->ProcessMsg(UM_CB_NEW_DATA, 0, 0);
    ASSERT_TRUE(unit->model.valid);
    EXPECT_EQ(unit->model.barCount(), 400);
    EXPECT_GT(unit->model.largestRow, 0);
    const char* names[3] = {"side_chips_mode0", "side_chips_mode1", "side_chips_mode2"};
    for (int m = 0; m < 3; ++m) {
        Click(*unit, m);
        EXPECT_EQ(unit->mode, m);
        Save(*unit, names[m]);
        const QImage shot = Shot(*unit);
        // The kinds' colours show in their own mode only.
        EXPECT_EQ(CountColour(shot, CCbUnit::FarColour(1)) > 50, m == 1) << m;
        EXPECT_EQ(CountColour(shot, CCbUnit::NearColour(2)) > 50, m == 2) << m;
    }

    // A cursor move on the same bars takes the new cursor only.
    const double profitBefore = unit->model.stats.profitAtClose;
    // The bar index stays at 399; only the cursor's price and row change. The profit ratio at the
    // close does not depend on them, so it must stay exactly equal.
    feed.cursorPrice = bars[399].close + 0.5;
    feed.y -= 20;
    unit->ProcessMsg(UM_CB_CURSOR, 0, 0);
    EXPECT_EQ(unit->model.current, 399);
    EXPECT_FLOAT_EQ(unit->cursorPrice, static_cast<float>(bars[399].close + 0.5));
    EXPECT_EQ(unit->model.stats.profitAtClose, profitBefore);
    // Another bar recomputes.
    Feed(s, bars, 200);
    unit->ProcessMsg(UM_CB_CURSOR, 0, 0);
    EXPECT_EQ(unit->model.current, 200);

    // The K-line unit clears before its bars go: nothing of them is read
    // again, whatever the feed still points to.
    unit->ProcessMsg(UM_CB_DATA_GONE, 0, 0);
    EXPECT_FALSE(unit->model.valid);
    // The feed still holds the old address. Blanking the bars before they are released means that
    // even memory not given back no longer holds the old prices.
    bars.assign(bars.size(), KLineBar{});
    bars.clear();
    bars.shrink_to_fit();
    // A cursor message must not revive the model after the data has gone; only the new data
    // message below does that.
    unit->ProcessMsg(UM_CB_CURSOR, 0, 0);
    EXPECT_FALSE(unit->model.valid);
    // Nothing is compared here: painting without a valid model just has to return.
    unit->ProcessMsg(UM_PAINT, 0, 0);
    // New data comes back.
    std::vector<KLineBar> again = ChipBars(120);
    Feed(s, again, 119);
    unit->ProcessMsg(UM_CB_NEW_DATA, 0, 0);
    EXPECT_TRUE(unit->model.valid);
    // No bars: not valid, no crash.
    feed.bars = nullptr;
    feed.barCount = 0;
    unit->ProcessMsg(UM_CB_NEW_DATA, 0, 0);
    EXPECT_FALSE(unit->model.valid);
    unit->ProcessMsg(UM_PAINT, 0, 0);
}

TEST_F(CbUnitFixture, TheSettingsButtonTakesTheDialogsRecordOnOkOnly)
{
    const StockRecord* s = Share();
    auto unit = Make<CCbUnit>(Number(s->code, 0), 0, 200, 420);
    unit->feed = &feed;
    const std::vector<KLineBar> bars = ChipBars(300);
    Feed(s, bars, 299);
    unit->ProcessMsg(UM_CB_NEW_DATA, 0, 0);
    // Kept to show later that the new factor reached the computed figures, not just the settings.
    const double before = unit->model.stats.profitAtClose;
    unitfakes::FakeUnitDesktop desktop;
    // Sends the unit's modal calls to the fake while in scope. It is declared after the fake, so
    // it ends first and never points to a destroyed desktop.
    const plat::ScopedRoute<UnitDesktop> desktopRoute(&desktop);
    desktop.runModal = [](plat::Dialog& d) {
        // The cast to a reference throws if the button opens some other dialog, so that fails the
        // test too.
        auto& dlg = dynamic_cast<CCbSetDlg&>(d);
        dlg.OnInitDialog();
        qobject_cast<QLineEdit*>(dlg.item(CCbSetDlg::kFactorId))->setText(QStringLiteral("abc"));
        dlg.OnCancel();
        return dlg.result();
    };
    // Icons 0 to 2 choose the modes; icon 3 opens the settings. Cancel must leave the factor at 1
    // although the field holds text that is no number.
    Click(*unit, 3);
    EXPECT_EQ(unit->model.settings().decay, 1.0f);
    desktop.runModal = [](plat::Dialog& d) {
        auto& dlg = dynamic_cast<CCbSetDlg&>(d);
        dlg.OnInitDialog();
        qobject_cast<QLineEdit*>(dlg.item(CCbSetDlg::kFactorId))->setText(QStringLiteral("4"));
        dlg.OnOK();
        return dlg.result();
    };
    Click(*unit, 3);
    EXPECT_EQ(unit->model.settings().decay, 4.0f);
    EXPECT_EQ(unit->model.farSorted[0]->days, 5);
    // No new data message is sent after OK, so a changed ratio shows that the unit recomputed by
    // itself with the stronger decay.
    EXPECT_NE(unit->model.stats.profitAtClose, before);
}

} // namespace
