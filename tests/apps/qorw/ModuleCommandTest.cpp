// A function module's command text in the running terminal: refused with
// its warning while trading holds the whole screen, taken otherwise.

#include "tests/apps/qorw/QorWStart.h"

#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/StockDataStore.h"

namespace {

using ModuleCommand = qorwstart::QorWStart;

// Runs the same request twice in one started terminal, changing only the full-screen flag between
// rounds.
TEST_F(ModuleCommand, ACommandTextWaitsWhileTradingHoldsTheScreen)
{
    ASSERT_TRUE(Start());
    const std::string code(market->table(0)[1].code, 6);
    struct Case {
        bool fullScreenTrading;
        bool refused;
    };
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        frame->fullScreenTrading = c.fullScreenTrading;
        ModuleFrame* host = ModuleFrame::Get();
        ASSERT_NE(host, nullptr);
        // Empties the kept command and the recorded boxes, so the checks below see this round's
        // request alone.
        host->KeepCommand({});
        boxes.clear();
        // The result is 1 in both rounds, so only the box and the pending command tell refusal
        // from acceptance.
        EXPECT_EQ(OnPluginRequest(code.c_str(), 0, "61", 2, 15, 0, 0), 1);
        QApplication::processEvents();
        EXPECT_EQ(boxes.size(), c.refused ? 1u : 0u) << c.fullScreenTrading;
        // The size check above does not stop the test, so indexing needs its own guard.
        if (c.refused && !boxes.empty())
            EXPECT_TRUE(boxes[0].contains(u"全屏"_qs)) << boxes[0].toStdString();
        // A refused text is not kept for later; an accepted one is still pending here.
        EXPECT_EQ(host->PendingCommand().empty(), c.refused) << c.fullScreenTrading;
    }
    frame->fullScreenTrading = false;
}

} // namespace
