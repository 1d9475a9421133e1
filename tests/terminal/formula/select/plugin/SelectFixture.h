/*
 * Each test gets a freshly generated market in its own temporary folder, loaded into a store, with
 * the process-wide table, history and folder settings pointed at it. Plug-ins report what they
 * were asked through a log file whose path they read from an environment variable, and message
 * boxes end up in a list instead of on screen, so a test checks both as plain data. SetUp must
 * have run before a plug-in is loaded, and a derived fixture has to choose its extended-market
 * count before that.
 */
#pragma once
// A program folder with a generated market, its day files and the built
// test plug-ins at hand, for the plug-in and smart-pick window tests.

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/app/TerminalFlags.h"

#include "platform/ui/MessageBox.h"
#include "platform/wnd/Wnd.h"

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace selecttest {

// The built test plug-in of a tag ("full", "noinfo", ...).
inline std::filesystem::path BuiltPlugin(const std::string& tag)
{
    return std::filesystem::path(QOR_TEST_PLUGIN_DIR) / ("pick_" + tag + ".so");
}

// Stands for the main frame: keeps the windows that told it they closed.
class FrameRecorder : public QWidget, public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == 167)
            closed.push_back(reinterpret_cast<QWidget*>(wParam));
        // The message still goes on to the base class, so recording does not take it out of the
        // normal handling. The stored pointer is good for comparing only, since the window it
        // names may be gone.
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    QWidget* widget() override { return this; }
    std::vector<QWidget*> closed;
};

class MarketFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableState() = StockTableState{};
        HistoryConfig() = HistorySettings();
        HistoryChangedFlag() = false;
        TerminalBusyFlag() = false;
        AppGlobals().userFolder = folder.winPath();
        AppGlobals().programFolder = folder.winPath();
        options.szCount = 30;
        options.shCount = 30;
        options.extCount = extCount;
        options.seed = 5;
        TableState().extMarketOn = extCount > 0;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        // The hook holds this fixture's address and answers IDOK at once, so TearDown has to take
        // it away before the fixture is destroyed.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        if (extCount > 0) {
            ASSERT_GT(store->LoadExtMarketCodes(), 0);
        }
        TableState().dataDate = 20261216;
        TableState().tradingDate = 0; // no live bar: the day files as they are
        // The same root, with its closing backslash, is given to the writer below, so the day
        // files land where the settings say they are.
        HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
        marketgen::HistoryOptions h;
        h.dayCount = 80;
        h.maxSecurities = 12;
        written = marketgen::WriteHistory(HistoryConfig().historyRoot, folder.winPath(), market, h);
        logPath = (folder.path() / "plugin.log").string();
        setenv("QOR_TEST_PLUGIN_LOG", logPath.c_str(), 1);
    }
    void TearDown() override
    {
        // From here on a plug-in finds no path and logs nothing, even if it is unloaded later.
        unsetenv("QOR_TEST_PLUGIN_LOG");
        plat::SetMessageBoxHook(nullptr);
        store.reset();
        TableState() = StockTableState{};
        AppGlobals().userFolder.clear();
        AppGlobals().programFolder.clear();
    }
    // Copies a built plug-in into the plug-in folder under a name.
    void InstallPlugin(const std::string& tag, const std::string& name)
    {
        std::filesystem::create_directories(folder.path() / "plugin");
        const std::filesystem::path to = folder.path() / "plugin" / name;
        std::filesystem::copy_file(BuiltPlugin(tag), to, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(to, std::filesystem::perms(0755));
    }
    std::vector<std::string> LogLines() const
    {
        // A log that was not written yet gives an empty list. Each line is the plug-in's tag, a
        // colon and the call, such as "register:1".
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Removing is enough: the plug-in opens the file in append mode for each line and so creates
    // it again.
    void ClearLog() const { std::filesystem::remove(logPath); }

    int extCount = 0;
    qortest::TempFolder folder;
    marketgen::Options options;
    marketgen::Market market;
    marketgen::HistoryWritten written;
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> boxes;
    std::string logPath;
};

} // namespace selecttest
