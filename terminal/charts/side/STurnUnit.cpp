#include "terminal/charts/side/STurnUnit.h"

#include "terminal/charts/side/SideUnits.h"

#include <new>

namespace {
constexpr char kSellerSeatHostText[] = "mdbbmgo";
} // namespace

CSTurnUnit::CSTurnUnit(const UnitCreateInfo* info) : CBTurnUnit(info, 1, kSellerSeatHostText) {}

CSTurnUnit::~CSTurnUnit() = default;

CUnit* MakeSTurnUnit(const UnitCreateInfo& info) { return new (std::nothrow) CSTurnUnit(&info); }

// With no security at all the seller seats keep what they held and paint
// a bare background.
bool CSTurnUnit::Bound() { return stock && CBTurnUnit::Bound(); }

bool CSTurnUnit::OnPaint(bool reload)
{
    if (!stock) {
        PaintThroughBitmap(nullptr);
        return true;
    }
    return CBTurnUnit::OnPaint(reload);
}

int CSTurnUnit::OnReply(int sub)
{
    // A reply of another sub-number only repaints.
    if (sub != 1) {
        PaintUnit();
        return 1;
    }
    return CBTurnUnit::OnReply(sub);
}

int CSTurnUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    const int answer = CBTurnUnit::OnOther(message, wParam, lParam);
    return message == UM_MOUSEFIRST ? 1 : answer;
}
