#pragma once
// The trading client's boxes answered in a test: the function gets the GBK
// text and caption, the button kind and the icon, and returns the button
// the customer presses. An empty function takes the test's answers back, so
// the box is shown again.

#include "trading/link/TradeHelpers.h"

#include <functional>
#include <utility>

namespace qortest {

using TradeBoxAnswer = std::function<int(const char* text, const char* caption, int buttonKind, int icon)>;

class AnsweringTradeBox final : public TradeBoxRunner {
public:
    int Run(const char* text, const char* caption, int buttonKind, int icon) override
    {
        // A copy: an answer may hand the box its next answer.
        const TradeBoxAnswer current = answer;
        return current(text, caption, buttonKind, icon);
    }
    TradeBoxAnswer answer;
};

inline void AnswerTradeBoxes(TradeBoxAnswer answer)
{
    static AnsweringTradeBox box;
    box.answer = std::move(answer);
    TradeBoxRunner::Provide(box.answer ? &box : nullptr);
}

} // namespace qortest
