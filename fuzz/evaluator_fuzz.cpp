// The quote grid's user columns feed the evaluator formulas typed by users.
#include "terminal/lists/ExprEvaluator.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CExprEvaluator e(std::string(reinterpret_cast<const char*>(data), size));
    e.Evaluate();
    if (e.NoValue() && e.Value() != 0)
        __builtin_trap();
    return 0;
}
