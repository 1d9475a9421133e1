#include "terminal/charts/side/STurnUnit.h"

#include "terminal/charts/side/SideUnits.h"

#include <new>

namespace {
constexpr char kSellerSeatHostText[] = "mdbbmgo";
} // namespace

CSTurnUnit::CSTurnUnit(const UnitCreateInfo* info) : CBTurnUnit(info, 1, kSellerSeatHostText) {}

CSTurnUnit::~CSTurnUnit() = default;

CUnit* MakeSTurnUnit(const UnitCreateInfo& info) { return new (std::nothrow) CSTurnUnit(&info); }

int CSTurnUnit::ProcessMsg(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (stockNo < 0)
        return SideUnboundMessage(*this, message, wParam, lParam);
    if (!Offered())
        return CBTurnUnit::ProcessMsg(message, wParam, lParam);
    switch (message) {
    case UM_MOUSEFIRST:
        CBTurnUnit::ProcessMsg(message, wParam, lParam);
        return 1;
    case UM_REPLY:
        // A reply of another sub-number only repaints.
        if (wParam != 1) {
            PaintUnit();
            return 1;
        }
        return CBTurnUnit::ProcessMsg(message, wParam, lParam);
    default:
        return CBTurnUnit::ProcessMsg(message, wParam, lParam);
    }
}
