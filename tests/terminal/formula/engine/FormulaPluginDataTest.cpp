// The records handed to the formula engine and the outside components,
// byte for byte against Python's struct packing of the same fields, and the
// callback's answers for securities it does not know.

#include "terminal/formula/engine/PluginData.h"

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "tests/terminal/formula/engine/PythonPack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qortest::Hex;
std::vector<std::string> Python(const std::vector<std::string>& exprs) { return qortest::PythonPack(exprs); }

// Every price and the amount can be held exactly in a 32-bit float, so Python's doubles pack to
// the same bytes. Value-initialising the bar first keeps every field not set here at zero.
KLineBar Bar(int32_t date, uint32_t volume, int16_t up, int16_t down)
{
    KLineBar b{};
    b.date = date;
    b.open = 10.5f;
    b.high = 11.25f;
    b.low = 9.75f;
    b.close = 11.0f;
    b.amount = 123456.5f;
    b.volume = volume;
    b.SetCounts(up, down);
    return b;
}

// Each expected record is 35 bytes: a two-byte year, five single bytes for month, day, hour,
// minute and second, five floats, a four-byte volume and two 16-bit counts. Cases differ in code,
// period and date, because those decide whether the counts survive and whether the volume is
// scaled.
TEST(FormulaPluginData, BarRecordsMatchTheirLayout)
{
    struct Case {
        const char* what;
        const char* code;
        int market;
        int period;
        KLineBar bar;
        const char* python; // struct.pack of the expected record
    };
    // The high 16 bits hold the minute of the day, 10 * 60 + 5 = 605, and the low 16 bits month *
    // 100 + day. No year fits into this packing, which is why the minute case expects year 0.
    const int32_t minuteDate = (605 << 16) | 1231; // 10:05 on Dec 31
    // The up and down counts survive in just one case, the index day bar of 1997; the share's 7
    // and 8 come out as zeros. For the warrant code, week and month volumes are multiplied by 100
    // while the day volume stays. In the capped case 50,000,000 * 100 = 5,000,000,000 would not
    // fit an unsigned 32-bit field, so the record holds 4,200,000,000 instead.
    const std::vector<Case> cases = {
        {"day bar of a share", "600000", 1, 4, Bar(20240131, 5000, 7, 8),
            "struct.pack('<hBBBBBfffffIhh',2024,1,31,0,0,0,10.5,11.25,9.75,11.0,123456.5,5000,0,0)"},
        {"index day 1997 keeps counts", "000001", 1, 4, Bar(19970102, 5000, 300, 200),
            "struct.pack('<hBBBBBfffffIhh',1997,1,2,0,0,0,10.5,11.25,9.75,11.0,123456.5,5000,300,200)"},
        {"index day 1996 drops counts", "000001", 1, 4, Bar(19961231, 5000, 300, 200),
            "struct.pack('<hBBBBBfffffIhh',1996,12,31,0,0,0,10.5,11.25,9.75,11.0,123456.5,5000,0,0)"},
        {"minute bar has year 0", "000001", 1, 0, Bar(minuteDate, 77, 3, 4),
            "struct.pack('<hBBBBBfffffIhh',0,12,31,10,5,0,10.5,11.25,9.75,11.0,123456.5,77,0,0)"},
        {"warrant week volume x100", "580001", 1, 5, Bar(20080105, 1000, 0, 0),
            "struct.pack('<hBBBBBfffffIhh',2008,1,5,0,0,0,10.5,11.25,9.75,11.0,123456.5,100000,0,0)"},
        {"warrant volume capped", "580001", 1, 6, Bar(20080131, 50000000, 0, 0),
            "struct.pack('<hBBBBBfffffIhh',2008,1,31,0,0,0,10.5,11.25,9.75,11.0,123456.5,4200000000,0,0)"},
        {"warrant day volume as is", "580001", 1, 4, Bar(20080131, 1000, 0, 0),
            "struct.pack('<hBBBBBfffffIhh',2008,1,31,0,0,0,10.5,11.25,9.75,11.0,123456.5,1000,0,0)"},
    };
    // The expressions go to Python in one batch and in case order, so want[i] belongs to cases[i].
    std::vector<std::string> exprs;
    for (const Case& c : cases)
        exprs.push_back(c.python);
    const std::vector<std::string> want = Python(exprs);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        unsigned char out[35 + 1];
        std::memset(out, 0xAA, sizeof out);
        ASSERT_EQ(ConvertDataForPlugin(c.code, c.market, c.period, &c.bar, out, 1, 0), 1);
        EXPECT_EQ(Hex(out, 35), want[i]);
        EXPECT_EQ(out[35], 0xAA); // nothing past the record
    }
}

TEST(FormulaPluginData, TickAndQuoteRecordsMatchTheirLayout)
{
    // The source tick is 16 packed bytes: minute of the day at 0 (14 * 60 + 59 = 899), price at 2,
    // volume at 6 and flags at 14. The four-byte fields sit on unaligned offsets, hence the copies
    // with memcpy.
    unsigned char tick[16] = {};
    const uint16_t minute = 14 * 60 + 59, flags = 0x8003;
    const int32_t price = 12345;
    const uint32_t volume = 900;
    std::memcpy(tick, &minute, 2);
    std::memcpy(tick + 2, &price, 4);
    std::memcpy(tick + 6, &volume, 4);
    std::memcpy(tick + 14, &flags, 2);
    unsigned char out[21];
    std::memset(out, 0xAA, sizeof out);
    // A tick carries no date of its own, so the day comes in through the last argument, 20240305.
    // The integer price 12345 comes out as 12.345, and the four bytes at offset 15 keep their 0xAA
    // fill because the conversion leaves them unwritten.
    ASSERT_EQ(ConvertDataForPlugin("600000", 1, 100, tick, out, 1, 20240305), 1);
    // Both quote layouts share these first 47 bytes: 46 packed ones and a flag byte, where the
    // snapshot's 0x00FF arrives as 3. The share's tail adds 56 bytes and the index's 36, each
    // followed by one untouched byte, giving the 104 and 84 bytes compared below.
    const std::string head = "struct.pack('<HfffffIIfiif',0x1234,1.5,2.5,3.5,0.5,2.0,1000,10,99.5,11,12,0.25)+bytes([3])";
    const std::vector<std::string> want = Python({
        "struct.pack('<hBBBBBfI',2024,3,5,14,59,0,12.345,900)+bytes([0xaa]*4)+struct.pack('<H',0x8003)",
        head + "+struct.pack('<ff3f3i3f3i',1,10,1,2,3,100,101,102,10,11,12,200,201,202)+bytes([0xaa])",
        head + "+struct.pack('<ffii3f2f',7.0,2.25,100,200,1,2,3,10,11)+bytes([0xaa])"});
    EXPECT_EQ(Hex(out, 21), want[0]);

    QuoteSnapshot q{};
    q.itemTag = 0x1234;
    q.prevClose = 1.5f;
    q.open = 2.5f;
    q.high = 3.5f;
    q.low = 0.5f;
    q.last = 2.0f;
    q.furtherPrice = 7.0f;
    q.volume = 1000;
    q.curVolume = 10;
    q.amount = 99.5f;
    q.count1 = 11;
    q.count2 = 12;
    q.priceDiff = 0.25f;
    q.average = 2.25f;
    // Five levels are filled with distinct values, yet the share's record takes just the first
    // three of each side, so a fourth level slipping in would show up as 4.0 or 103.
    for (int i = 0; i < 5; ++i) {
        q.bidPrice[i] = 1.0f + i;
        q.bidVolume[i] = 100 + i;
        q.askPrice[i] = 10.0f + i;
        q.askVolume[i] = 200 + i;
    }
    q.flags = 0x00FF;
    unsigned char rec[104];
    std::memset(rec, 0xAA, sizeof rec);
    ASSERT_EQ(ConvertDataForPlugin("600000", 1, 104, &q, rec, 1, 0), 1);
    EXPECT_EQ(Hex(rec, 104), want[1]);
    std::memset(rec, 0xAA, sizeof rec);
    // The same snapshot under the index code gets a different tail: further price, average, the
    // first bid and ask volumes, three bid prices and two ask prices. The buffer is refilled with
    // 0xAA first so that no bytes of the share's record can pass for this one's.
    ASSERT_EQ(ConvertDataForPlugin("000001", 1, 104, &q, rec, 1, 0), 1);
    EXPECT_EQ(Hex(rec, 84), want[2]);
}

TEST(FormulaPluginData, BadCallsGiveFailures)
{
    KLineBar bar = Bar(20240101, 1, 0, 0);
    unsigned char out[64];
    EXPECT_EQ(ConvertDataForPlugin("600000", 1, 4, &bar, out, 0, 0), 0);
    EXPECT_EQ(ConvertDataForPlugin("600000", 1, 4, &bar, out, -3, 0), 0);
    EXPECT_EQ(ConvertDataForPlugin("600000", 1, 4, nullptr, out, 1, 0), 0);
    EXPECT_EQ(ConvertDataForPlugin("600000", 1, 4, &bar, nullptr, 1, 0), 0);
    EXPECT_EQ(ConvertDataForPlugin("600000", 1, 200, &bar, out, 1, 0), 1); // beyond the kinds: nothing
    // These six characters have no terminating zero, so the converter and the callback must read
    // the code by length; a plain string function would run past the array.
    const char unterminated[6] = {'6', '0', '0', '0', '0', '0'};
    EXPECT_EQ(ConvertDataForPlugin(unterminated, 1, 4, &bar, out, 1, 0), 1);
    EXPECT_EQ(ConvertDataForPlugin(nullptr, 77, 4, &bar, out, 1, 0), 1);

    // An all-zero time stands for no date limit, while the other one holds a negative year, month
    // 13 and day 40 to show that out-of-range dates do not upset the call.
    const tag_NTime none{}, odd{int16_t(-1), 13, 40, 0, 0, 0, 0};
    SetPluginDataStore(nullptr);
    EXPECT_EQ(PluginDataCallback("600000", 1, 4, out, 1, none, none, 0, 0), -1);
    // A store with nothing loaded knows no security, so each of these calls ends in -1, the same
    // answer as with no store at all.
    CStockDataStore empty;
    SetPluginDataStore(&empty);
    EXPECT_EQ(PluginDataCallback("600000", 1, 4, out, 1, odd, none, 0, 0), -1);
    EXPECT_EQ(PluginDataCallback(nullptr, 1, 4, out, 1, none, none, 0, 0), -1);
    EXPECT_EQ(PluginDataCallback(unterminated, 1, 4, out, 1, none, none, 0, 0), -1);
    const char longUnterminated[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    EXPECT_EQ(PluginDataCallback(longUnterminated, 9, 4, out, 1, none, none, 0, 0), -1); // unknown market
    // The store is a local object, so the global pointer to it has to be withdrawn before the test
    // returns.
    SetPluginDataStore(nullptr);
}

} // namespace

#include "terminal/market/HistoryFile.h"
#include "terminal/market/TradeClock.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"

namespace {

TEST(FormulaPluginData, DayBarsAskedBeyondTheStoredOnesGiveTheStoredOnes)
{
    qortest::TempFolder tmp;
    HistoryConfig() = HistorySettings();
    HistoryConfig().historyRoot = tmp.winPath() + "vipdoc\\";
    HistoryConfig().userFolder = tmp.winPath();
    std::vector<DayFileRecord> days;
    // The dates roll to the next month after 28 days, which keeps them all valid: i = 27 gives
    // 20240128, i = 28 gives 20240201 and i = 39 gives 20240212.
    for (int i = 0; i < 40; ++i) {
        DayFileRecord r{};
        r.date = 20240101 + (i / 28) * 100 + i % 28;
        r.open = r.high = r.low = r.close = 1000 + i;
        r.volume = 100;
        r.amount = 1000;
        days.push_back(r);
    }
    tmp.write("vipdoc/sh/lday/sh600000.day",
        std::string(reinterpret_cast<const char*>(days.data()), days.size() * sizeof(DayFileRecord)));
    StockRecord rec{};
    std::strncpy(rec.code, "600000", sizeof rec.code - 1);
    rec.market = 1;
    rec.priceDecimals = 2;
    rec.lotSize = 100;
    rec.amountMultiplier = 1;
    std::vector<unsigned char> out(100 * 35 + 1, 0xAA);
    const tag_NTime none{};
    // A null buffer with count -1 asks for the room needed. That may exceed the number of stored
    // bars, so the check is a lower bound; the fill below then returns exactly 40.
    EXPECT_GE(PluginBarRequest(&rec, 4, nullptr, -1, none, none, 0, 0), 40); // size query
    ASSERT_EQ(PluginBarRequest(&rec, 4, out.data(), 100, none, none, 0, 0), 40);
    // Records lie 35 bytes apart, so the last one starts at byte 1365. Copying into a local record
    // avoids reading its fields through an unaligned pointer.
    CalcBarRecord first, last;
    std::memcpy(&first, out.data(), 35);
    std::memcpy(&last, out.data() + 39 * 35, 35);
    EXPECT_EQ(first.year, 2024);
    EXPECT_EQ(first.day, 1);
    EXPECT_EQ(last.month, 2);
    EXPECT_EQ(out[40 * 35], 0xAA);
    EXPECT_EQ(PluginBarRequest(&rec, 4, out.data(), 0, none, none, 0, 0), 0);
    EXPECT_EQ(PluginBarRequest(&rec, 4, out.data(), -5, none, none, 0, 0), 0);
    EXPECT_EQ(PluginBarRequest(&rec, 44, out.data(), 10, none, none, 0, 0), 0);
    EXPECT_EQ(PluginBarRequest(nullptr, 4, out.data(), 10, none, none, 0, 0), 0);

    // Size queries cut by the dates, seen from a pinned server day
    // (2024-03-11; the file holds 40 days, so the capacity is 41).
    SYSTEMTIME today{};
    today.wYear = 2024;
    today.wMonth = 3;
    today.wDay = 11;
    today.wHour = 10;
    SetFixedLocalTime(&today);
    auto at = [](int y, int m, int d) { return tag_NTime{int16_t(y), uint8_t(m), uint8_t(d), 0, 0, 0, 0}; };
    struct SizeCase {
        const char* what;
        int period;
        tag_NTime start, end;
        int want;
    };
    // Dates only narrow the capacity of 41. From 2024-03-11 back to 2024-03-01 are 10 days, so 10
    // bars; an end on 2024-02-29 drops 11 days and leaves 41 - 11 = 30. A year of -1 is read as
    // 65535 and cuts nothing. No minute file was written, so that capacity is 1, just as 40 stored
    // days give 41.
    const SizeCase sizes[] = {
        {"week bars from 70 days ago", 5, at(2024, 1, 1), none, 14},
        {"day bars from 10 days ago", 4, at(2024, 3, 1), none, 10},
        {"day bars from long ago keep the capacity", 4, at(2000, 1, 1), none, 41},
        {"month bars between two dates", 6, at(2024, 1, 1), at(2024, 2, 18), 2},
        {"start after end gives nothing", 4, at(2024, 3, 1), at(2024, 2, 1), 0},
        {"end 11 days ago leaves 30", 4, none, at(2024, 2, 29), 30},
        {"end before the capacity gives nothing", 4, none, at(2023, 1, 1), 0},
        {"year 65535 is far ahead", 4, none, tag_NTime{int16_t(-1), 1, 1, 0, 0, 0, 0}, 41},
        {"month 13 and day 40 are brought into range", 4, tag_NTime{2024, 13, 40, 0, 0, 0, 0}, none, 0},
        {"year 0 with a day is raised to 1990", 4, tag_NTime{0, 1, 1, 0, 0, 0, 0}, none, 41},
        {"minute bars keep the capacity", 0, at(2024, 3, 10), none, 1},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PluginBarRequest(&rec, c.period, nullptr, -1, c.start, c.end, 0, 0), c.want);
    }
    // The pinned clock and the history settings are global, so both are put back; otherwise later
    // tests would run on this date and look in a temporary folder.
    SetFixedLocalTime(nullptr);
    HistoryConfig() = HistorySettings();
}

} // namespace
