/*
 * Gives the report tests a market with 300 days of history, helpers to replace day files and fill
 * a grid's rows, and a second opinion on the figures from a Python script. SetUp builds on the
 * base fixture, writes the history, makes sure both market indexes have day files, and resets the
 * global settings the reports read. The script is given paths to the same day files the reports
 * use, so a test can replace days first and then compare both sides. Results without a value carry
 * the report's mark in both.
 */
#pragma once
// The report analyses over a generated market with day history: the
// securities written, crafted day files for the edge cases, and the Python
// oracle that reads the same files.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"

#include "terminal/analysis/ReportUnits.h"
#include "terminal/analysis/reports/ReportGrid.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/base/Route.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace reporttest {

// A calculation without the progress window: cancelled where the test says,
// and the member's own popup on a right click.
class QuietReports final : public ReportInteraction {
public:
    QuietReports() : m_route(this) {}
    std::function<bool(int row)> cancel;
    // Without a cancel function the calculation runs to its end.
    bool Cancelled(int row) override { return cancel && cancel(row); }
    bool TrackMenu(const char*, UINT, int, int) override { return false; }

private:
    // Declared last and so destroyed first: the route goes while the cancel function still exists.
    plat::ScopedRoute<ReportInteraction> m_route;
};

class ReportFixture : public zsttest::MinuteFixture {
protected:
    QuietReports quiet;
    void SetUp() override
    {
        // Comes first because the folder, the market and the store used below belong to the base
        // fixture.
        MinuteFixture::SetUp();
        // Must be set before any day file is written, as the history goes under this root.
        HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
        marketgen::HistoryOptions h;
        h.dayCount = 300;
        h.maxSecurities = 14;
        h.endDate = 20261216;
        written = marketgen::WriteHistory(HistoryConfig().historyRoot, folder.winPath(), market.market(), h);
        // The two market indexes, whose days and amounts the reports read.
        const std::vector<int32_t> days = marketgen::TradingDays(h.endDate, h.dayCount);
        for (const auto& [code, m] : {std::pair<const char*, int>{"999999", 1}, {"399001", 0}}) {
            const StockRecord* r = store->FindStock(code, m);
            ASSERT_NE(r, nullptr) << code;
            bool have = false;
            // The limit of 14 securities may or may not have included an index. The market is
            // compared as well as the code, since a code alone does not name one security.
            for (const StockRecord* w : written.securities)
                have = have || (std::strncmp(w->code, code, 6) == 0 && w->market == m);
            if (have)
                continue;
            const auto records = marketgen::GenerateDayRecords(*r, days, 11);
            WriteDays(store->GetNumberOf(r), records);
            // securities and day stay parallel: entry i of one belongs to entry i of the other,
            // and tests index both with the same i.
            written.securities.push_back(r);
            written.day.push_back(records);
        }
        // No capital changes: the adjustment leaves the bars as they are.
        folder.write("hq_cache/gbbq", marketgen::GbbqBytes({}));
        // Emptying the file is not enough if the store already holds changes, so those are cleared
        // too.
        if (CBaseInfoStore* info = GetBaseInfoStore(store.get()))
            info->ClearCapitalChanges();
        UserSettings().HisViewTQ = 0;
        // These objects are global; without the reset a test would inherit the interval and
        // indicators of the one before it.
        ReportSettings() = ReportViewSettings{};
        ReportIndicators() = RankIndicators{};
        TableState().tradingDate = 0;
    }
    void TearDown() override
    {
        ReportSettings() = ReportViewSettings{};
        // A test may have pointed this at an engine on its own stack, which is gone by now.
        CZbReport::EngineOverride() = nullptr;
        MinuteFixture::TearDown();
    }
    int16_t NumberOf(const StockRecord* r) const
    {
        // Looks the number up by code and market. strnlen stops at the array's end when the code
        // fills it without a terminator.
        return store->GetNumberByCodeInMarket(std::string(r->code, strnlen(r->code, sizeof r->code)).c_str(),
                                              r->market);
    }
    // Securities with history that are not indexes.
    std::vector<int16_t> Shares() const
    {
        std::vector<int16_t> out;
        for (const StockRecord* r : written.securities)
            if (!IsIndexStock(r))
                out.push_back(NumberOf(r));
        return out;
    }
    std::vector<int16_t> AllWritten() const
    {
        std::vector<int16_t> out;
        for (const StockRecord* r : written.securities)
            out.push_back(NumberOf(r));
        return out;
    }
    // Replaces a security's day file (prices in price units).
    void WriteDays(int16_t number, const std::vector<DayFileRecord>& records)
    {
        const StockRecord* r = store->GetStock(number);
        // A failed ASSERT leaves this function only; the calling test goes on.
        ASSERT_NE(r, nullptr);
        const std::string path = GetDayFilePath(r);
        // Keeps the path up to and including the last backslash, so the folder exists before the
        // file is written.
        plat::CreateDirectories(path.substr(0, path.find_last_of('\\') + 1));
        ASSERT_TRUE(plat::WriteFileAtomic(path, records.data(), records.size() * sizeof(DayFileRecord)));
    }
    static DayFileRecord Day(int32_t date, uint32_t open, uint32_t high, uint32_t low, uint32_t close, float amount,
                             uint32_t volume)
    {
        // Prices are whole price units, not decimals: in the export test a close of 1070 is shown
        // as 10.700. Fields not set here stay zero.
        DayFileRecord d{};
        d.date = date;
        d.open = open;
        d.high = high;
        d.low = low;
        d.close = close;
        d.amount = amount;
        d.volume = volume;
        return d;
    }
    static void SetRows(CGridUnit& grid, const std::vector<int16_t>& rows)
    {
        // Writes the list straight into the grid without calculating or sorting, so a test does
        // that itself. The list must fit in grid.rows.
        grid.nav.rowCount = static_cast<int>(rows.size());
        std::copy(rows.begin(), rows.end(), grid.rows);
    }
    // The oracle's lines by kind and number.
    struct Oracle {
        std::map<std::string, std::map<int, std::vector<double>>> lines;
        bool mark(const std::string& kind, int n, size_t i) const { return at(kind, n, i) == kReportMark; }
        // Each at() throws when the kind, number or index is absent, so a line the script did not
        // print fails the test instead of reading as 0.
        double at(const std::string& kind, int n, size_t i) const { return lines.at(kind).at(n).at(i); }
    };
    // Runs the oracle over the securities and sectors of the request lines.
    Oracle RunOracle(const std::vector<int16_t>& numbers, int32_t start, int32_t end, int32_t day,
                     const std::vector<std::string>& extra = {})
    {
        std::ostringstream request;
        request << "INTERVAL " << start << " " << end << "\n";
        const std::array<int, 5>& d = UserSettings().QRParam;
        request << "DAYS " << d[0] << " " << d[1] << " " << d[2] << " " << d[3] << " " << d[4] << "\n";
        request << "ZBDAY " << day << "\n";
        if (const StockRecord* sh = store->FindStock("999999", 1))
            request << "INDEX sh " << plat::ToNativePath(GetDayFilePath(sh)) << "\n";
        if (const StockRecord* sz = store->FindStock("399001", 0))
            request << "INDEX sz " << plat::ToNativePath(GetDayFilePath(sz)) << "\n";
        for (int16_t n : numbers) {
            const StockRecord* r = store->GetStock(n);
            // The last flag on the line is 1 for kinds 1 and 11, the same kinds for which the
            // export test applies the lot size to turnover.
            const int kind = GetStockKind(r->market, std::string(r->code, strnlen(r->code, sizeof r->code)).c_str());
            request << "SEC " << n << " " << int(r->market) << " " << GetDayPriceUnit(r) << " " << r->tradableShares << " "
                 << r->lotSize << " " << (kind == 1 || kind == 11 ? 1 : 0) << " "
                 << plat::ToNativePath(GetDayFilePath(r)) << "\n";
        }
        for (const std::string& s : extra)
            request << s << "\n";
        const std::string path = (folder.path() / "oracle_spec.txt").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Python starts.
        std::ofstream(path) << request.str();
        QProcess python;
        python.start("python3", {QString::fromStdString(
                                     (qortest::SourceDir() / "tests/terminal/analysis/reports_oracle.py").string()),
                                 QString::fromStdString(path)});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        Oracle o;
        std::istringstream in(python.readAllStandardOutput().toStdString());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string kind, v;
            int n = 0;
            // A line is a kind, a number and then values, with M for the mark. "X 12 1.5 M" would
            // become lines["X"][12] = {1.5, kReportMark}. A repeated kind and number replaces the
            // earlier values.
            f >> kind >> n;
            std::vector<double> values;
            while (f >> v)
                values.push_back(v == "M" ? kReportMark : std::stod(v));
            o.lines[kind][n] = values;
        }
        return o;
    }
    static bool Near(double a, double b, double rel)
    {
        // The mark matches only the mark; a tolerance could otherwise accept a real figure close
        // to it.
        if (a == kReportMark || b == kReportMark)
            return a == b;
        // The tolerance is relative but never smaller than rel itself. With rel = 1e-4, values
        // near 20000 may differ by 2, and values below 1 by 0.0001.
        return std::fabs(a - b) <= rel * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
    }

    marketgen::HistoryWritten written;
};

} // namespace reporttest
