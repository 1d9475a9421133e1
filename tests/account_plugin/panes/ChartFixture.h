#pragma once
// A program folder with the terminal's day files and one account-mode
// customer whose holdings and journal the Python writer made, the data
// client over it as the module's, and a host view for the panes to paint.

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include "tests/account_plugin/ui/UiTestSupport.h"
#include "tests/support/TempFolder.h"

#include "platform/wnd/WndWidget.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifndef CHART_FILES_PY
#error CHART_FILES_PY names the fixture writer
#endif

namespace charttest {

struct Day {
    uint32_t date;
    uint32_t open, high, low, close; // 0.01 units, as the terminal stores them
};

inline std::string DaysJson(const std::vector<Day>& days)
{
    std::string s = "[";
    for (size_t i = 0; i < days.size(); ++i) {
        const Day& d = days[i];
        s += (i ? "," : "") + std::string("[") + std::to_string(d.date) + "," + std::to_string(d.open) + "," +
             std::to_string(d.high) + "," + std::to_string(d.low) + "," + std::to_string(d.close) + "]";
    }
    return s + "]";
}

struct Holding {
    char kind;
    char currency;
    const char* code;
    int32_t quantity;
    int64_t amount;
};

struct Row {
    uint32_t date;
    const char* business;
    char currency;
    char kind;
    const char* code;
    int32_t quantity;
    int64_t amount;
};

inline std::string HoldingsJson(const std::vector<Holding>& rows)
{
    std::string s = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Holding& h = rows[i];
        s += std::string(i ? "," : "") + "{\"kind\":\"" + h.kind + "\",\"currency\":\"" + h.currency +
             "\",\"code\":\"" + h.code + "\",\"quantity\":" + std::to_string(h.quantity) +
             ",\"amount\":" + std::to_string(h.amount) + "}";
    }
    return s + "]";
}

inline std::string JournalJson(const std::vector<Row>& rows)
{
    std::string s = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        s += std::string(i ? "," : "") + "{\"date\":" + std::to_string(r.date) + ",\"business\":\"" + r.business +
             "\",\"currency\":\"" + r.currency + "\",\"kind\":\"" + r.kind + "\",\"code\":\"" + r.code +
             "\",\"quantity\":" + std::to_string(r.quantity) + ",\"amount\":" + std::to_string(r.amount) + "}";
    }
    return s + "]";
}

// Writes the files of a description (a JSON list of file objects) below root.
inline bool WriteFiles(const std::filesystem::path& root, const std::string& files)
{
    QProcess p;
    p.start("python3", {QStringLiteral(CHART_FILES_PY), QString::fromStdString(root.string())});
    if (!p.waitForStarted(10000))
        return false;
    const std::string description = "{\"files\":[" + files + "]}";
    p.write(description.data(), qint64(description.size()));
    p.closeWriteChannel();
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

inline std::string DayFile(const char* path, const std::vector<Day>& days, const std::string& tail = "")
{
    return std::string("{\"path\":\"") + path + "\",\"days\":" + DaysJson(days) + ",\"tail\":\"" + tail + "\"}";
}

// Trading days from 2026-01-05 on, weekdays only.
inline std::vector<uint32_t> Weekdays(int n)
{
    std::vector<uint32_t> out;
    int y = 2026, m = 1, d = 5, wd = 1; // a Monday
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (int(out.size()) < n) {
        if (wd >= 1 && wd <= 5)
            out.push_back(uint32_t(y * 10000 + m * 100 + d));
        wd = (wd + 1) % 7;
        if (++d > len[m - 1]) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    return out;
}

class HostView : public plat::WndWidget {
public:
    HostView(int w, int h)
    {
        resize(w, h);
        show();
    }
    void OnPaint(CDC*) override {}
};

class ChartData : public ::testing::Test {
protected:
    void SetUp() override
    {
        moxavel::ResetLook();
        moxavel::PaneGdi().Rebuild();
        Module() = MoxavelModule{};
        // A controller of an earlier test closed the module: the figures
        // stop preparing while it is set.
        ModuleSync().closing = 0;
    }
    void TearDown() override
    {
        Module().data = nullptr;
        data.reset();
    }
    // Day files and the customer's rows, then the data client over them.
    // sub: a folder of its own below the temporary one (a case of a table).
    void Build(const std::string& dayFiles, const std::vector<Holding>& holdings, const std::vector<Row>& journal,
               const std::string& sub = "")
    {
        const std::filesystem::path root = sub.empty() ? dir.path() : dir.path() / sub;
        const std::string win = sub.empty() ? dir.winPath() : dir.winPath() + sub + "\\";
        std::filesystem::create_directories(root);
        // The account's folder is named after its keys: the rows go there
        // at once, before the store makes its empty files.
        ASSERT_TRUE(WriteFiles(root, dayFiles + ",{\"path\":\"r_b_a/current.now\",\"holdings\":" +
                                         HoldingsJson(holdings) + "},{\"path\":\"r_b_a/current.his\",\"journal\":" +
                                         JournalJson(journal) + "}"));
        Module().data = nullptr;
        data.reset();
        std::memset(Module().programFolder, 0, sizeof Module().programFolder);
        std::memset(Module().dataRoot, 0, sizeof Module().dataRoot);
        std::strncpy(Module().programFolder, win.c_str(), sizeof Module().programFolder - 1);
        std::strncpy(Module().dataRoot, win.c_str(), sizeof Module().dataRoot - 1);
        data = std::make_unique<CBrokerData>(win, win);
        data->Start(0, false);
        ASSERT_EQ(data->AddUser("trader", "pw"), 1);
        AccountRecord a;
        std::memset(&a, 0, sizeof a);
        CopyTextField(a.relay, "r");
        CopyTextField(a.branch, "b");
        CopyTextField(a.account, "a");
        ASSERT_EQ(data->AddAccount(0, a), 1);
        data->ReloadAccounts();
        Module().data = data.get();
    }

    qortest::TempFolder dir;
    std::unique_ptr<CBrokerData> data;
};

} // namespace charttest
