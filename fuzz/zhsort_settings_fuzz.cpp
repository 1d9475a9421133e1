// The comprehensive ranking's layout-file settings and steps on arbitrary
// input: the SortOpt text always gives a permutation of the nine kinds that
// formats back to itself; SortNum and GPType stay in range; key steps and
// hit tests never leave the cells.
#include "terminal/charts/rank/ZhSortModel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The empty input comes as a null pointer.
    const char* chars = data ? reinterpret_cast<const char*>(data) : "";
    const std::string text(chars, data ? strnlen(chars, size) : 0);
    const std::array<int, kZhSortKinds> a = ParseArrangement(text.c_str());
    if (!IsArrangement(a) || ParseArrangement(FormatArrangement(a).c_str()) != a)
        std::abort();
    if (size < 8)
        return 0;
    int32_t v[2];
    std::memcpy(v, data + size - 8, 8);
    const int d = CheckedLayoutSize(v[0]);
    if ((d != 2 && d != 3) || CheckedChoice(v[1]) < 0 || CheckedChoice(v[1]) > 13)
        std::abort();
    const int rows = 6 + data[0] % 15;
    const int cells = d * d * rows;
    int s = data[1] % cells;
    const ZhSortStyle style = ZhSortStyleOf(data[2] & 1);
    int w = StepVisibleKind(style.visible, data[3] % kZhSortKinds, 1, true) * kZhSortMaxRows;
    for (size_t i = 4; i < size; ++i) {
        const int key = kZhKeyLeft + data[i] % 4;
        s = StepZhSortUnitCell(s, key, d, rows);
        w = StepZhSortWindowCell(style, data[2] & 1, w, key);
        if (s < 0 || s >= cells || w < 0 || w >= kZhSortKinds * kZhSortMaxRows || !style.visible[w / kZhSortMaxRows] ||
            w % kZhSortMaxRows >= style.rows)
            std::abort();
    }
    const ZhSortUnitLayout l = LayoutZhSortUnit(d, a, v[0] & 0xFFF, v[1] & 0xFFF, 20, rows);
    const int hit = HitTestZhSort(l.rects, l.rows, data[0], v[0] & 0x7FF, v[1] & 0x7FF, 18, l.rows);
    if (hit < -1 || hit >= kZhSortKinds * l.rows)
        std::abort();
    return 0;
}
