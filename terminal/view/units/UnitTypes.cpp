/*
 * Translates unit type and style numbers to and from layout keywords, tells which of two factories
 * builds a type, and creates units through per-type constructor slots. The row a type has in the
 * type table is also its index in both constructor arrays, so lookups by type number go through
 * one row search. The keyword maps are shared by the whole process and stay empty until they are
 * built. Creation tries a replacing constructor, then the registered one, then a placeholder that
 * paints its type name and counts what reaches it.
 */
#include "terminal/view/units/UnitTypes.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/MarketCache.h"

#include "platform/gdi/Gdi.h"

#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

struct TypeRow {
    int type;
    const char* keyword;
};

// The row order is also the slot order of the constructor arrays and the order UnitTypeNumbers
// hands out. The size is fixed by kUnitTypeCount, so a new type needs both a row and a higher
// count. A count without its row would leave a zeroed entry, type 0 with a null keyword, and
// building the map from that keyword would fail.
constexpr TypeRow kTypes[kUnitTypeCount] = {
    {UT_ZST, "ZST_UNIT"},       {UT_FXT, "FXT_UNIT"},         {UT_HQ, "HQ_UNIT"},           {UT_TICK, "TICK_UNIT"},
    {UT_FJB, "FJB_UNIT"},       {UT_FSB, "FSB_UNIT"},         {UT_CDP, "CDP_UNIT"},         {UT_MMP, "MMP_UNIT"},
    {UT_HQGRID, "HQGRID_UNIT"}, {UT_CB, "CB_UNIT"},           {UT_HISK, "HISK_UNIT"},       {UT_BIGVOL, "BIGVOL_UNIT"},
    {UT_KLIST, "KLIST_UNIT"},   {UT_ZHSORT, "ZHSORT_UNIT"},   {UT_RADAR, "RADAR_UNIT"},     {UT_LOWHQ, "LOWHQ_UNIT"},
    {UT_BTURN, "BTURN_UNIT"},   {UT_STURN, "STURN_UNIT"},     {UT_RMWARN, "RMWARN_UNIT"},   {UT_HQ10, "HQ10_UNIT"},
    {UT_TICK2, "TICK2_UNIT"},   {UT_QUEUE, "QUEUE_UNIT"},     {UT_SCANCEL, "SCANCEL_UNIT"}, {UT_TCANCEL, "TCANCEL_UNIT"},
    {UT_WTRANK, "WTRANK_UNIT"}, {UT_HYCJ, "HYCJ_UNIT"},
};

struct StyleRow {
    int style;
    const char* keyword;
};

// The hundreds of a style number are its type number: 301 belongs to type 3 (TICK) and 801 to type
// 8 (HQGRID). The extended-market grid styles are not listed, as their names are made at run time.
constexpr StyleRow kStyles[] = {
    {0, "ZST_BIG"},        {1, "ZST_LB"},        {2, "ZST_MMLD"},      {3, "ZST_MULTI"},     {4, "ZST_SMALL"},
    {5, "ZST_GPZS"},       {6, "ZST_SHDP"},      {7, "ZST_SZDP"},      {100, "FXT_BIG"},     {101, "FXT_MULTI"},
    {102, "FXT_SHDP"},     {103, "FXT_SZDP"},    {300, "TICK_BIG"},    {301, "TICK_SMALL"},  {400, "FJB_BIG"},
    {401, "FJB_SMALL"},    {500, "FSB_BIG"},     {501, "FSB_SMALL"},   {700, "MMP_BIG"},     {701, "MMP_SMALL"},
    {800, "HQGRID_ALL"},   {801, "HQGRID_AG"},   {802, "HQGRID_BG"},   {803, "HQGRID_QZ"},   {804, "HQGRID_ZQ"},
    {805, "HQGRID_JJ"},    {806, "HQGRID_SB"},   {807, "HQGRID_ZHB"},  {808, "HQGRID_ZX"},   {809, "HQGRID_DY"},
    {810, "HQGRID_HY"},    {811, "HQGRID_GN"},   {812, "HQGRID_ZH"},   {813, "HQGRID_ZD"},   {814, "HQGRID_QH"},
    {815, "HQGRID_WH"},    {816, "HQGRID_WG"},   {817, "HQGRID_SHAG"}, {818, "HQGRID_SZAG"}, {819, "HQGRID_SZCY"},
};

// Type numbers have gaps, so they cannot index the arrays themselves: UT_RADAR is 15 but sits in
// row 14. UT_NONE has no row and gives -1, which callers must test before indexing.
int TypeRowOf(int type)
{
    for (int i = 0; i < kUnitTypeCount; ++i)
        if (kTypes[i].type == type)
            return i;
    return -1;
}

// The constructors the libraries of the unit classes register, and those a
// screen puts over them for a while.
UnitConstructor g_registered[kUnitTypeCount] = {};
// Kept apart from the registered constructors so that lifting a replacement, by storing null,
// uncovers the registered one unchanged.
UnitConstructor g_replaced[kUnitTypeCount] = {};

// The types whose classes their libraries switch on later (the quote grid,
// the radar and the server warnings) stand as placeholders until then.
bool StandsInUntilSet(int type) { return type == UT_HQGRID || type == UT_RADAR || type == UT_RMWARN; }

} // namespace

const char* UnitTypeKeyword(int type)
{
    const int row = TypeRowOf(type);
    return row >= 0 ? kTypes[row].keyword : nullptr;
}

// The array is static and has no end mark: callers read kUnitTypeCount entries and must not free
// it.
const int* UnitTypeNumbers()
{
    static int numbers[kUnitTypeCount];
    for (int i = 0; i < kUnitTypeCount; ++i)
        numbers[i] = kTypes[i].type;
    return numbers;
}

const char* UnitStyleKeyword(int style)
{
    for (const StyleRow& r : kStyles)
        if (r.style == style)
            return r.keyword;
    return nullptr;
}

// Types are refused unless listed, so a new type stays out of the fixed screens until it is added
// here. CustomLayoutBuildsType works the other way round and accepts any type of the table it does
// not name.
bool FixedScreenBuildsType(int type)
{
    switch (type) {
    case UT_ZST: case UT_FXT: case UT_HQ: case UT_TICK: case UT_FJB: case UT_CDP: case UT_MMP: case UT_CB:
    case UT_BIGVOL: case UT_LOWHQ: case UT_BTURN: case UT_STURN: case UT_HQ10: case UT_TICK2:
    case UT_QUEUE: case UT_SCANCEL: case UT_TCANCEL: case UT_WTRANK: case UT_HYCJ:
        return true;
    default:
        return false;
    }
}

bool CustomLayoutBuildsType(int type, bool hasDS)
{
    switch (type) {
    case UT_HISK: case UT_KLIST: case UT_NONE:
        return false;
    case UT_BTURN: case UT_STURN:
        return hasDS;
    default:
        return TypeRowOf(type) >= 0;
    }
}

UnitKeywordMaps& UnitKeywords()
{
    static UnitKeywordMaps maps;
    return maps;
}

// Safe to call again, since all earlier names go first. The count matters only when names are
// given; left at its default of -1 it then adds no extended style.
void BuildUnitKeywordMaps(const char* const* extMarketNames, int count)
{
    UnitKeywordMaps& m = UnitKeywords();
    m.types.clear();
    m.styles.clear();
    std::memset(m.extStyleNames, 0, sizeof m.extStyleNames);
    m.extStyleCount = 0;
    for (const TypeRow& r : kTypes)
        m.types[r.keyword] = r.type;
    for (const StyleRow& r : kStyles)
        m.styles[r.keyword] = r.style;

    const ExtMarketTable& table = ExtMarkets();
    const int n = extMarketNames ? count : table.count;
    // The style number follows the position in the source, the slot follows the names kept. Given
    // names A, null, B, the styles are 832 and 834 while the slots are 0 and 1.
    for (int i = 0; i < n && m.extStyleCount < kMaxExtStyleNames; ++i) {
        char name[kMaxStyleNameLength + 1] = {};
        if (extMarketNames) {
            if (!extMarketNames[i])
                continue;
            std::snprintf(name, sizeof name, "%s", extMarketNames[i]);
        } else {
            // The last byte of the field is left out and the buffer starts zeroed, so the name
            // ends in a null even when the field is full.
            std::memcpy(name, table.records[i].name, sizeof table.records[i].name - 1);
        }
        char* slot = m.extStyleNames[m.extStyleCount];
        // snprintf cuts at the room of the slot, never past it.
        std::snprintf(slot, kMaxStyleNameLength + 1, "HQGRID_%.*s", int(kMaxStyleNameLength - 7), name);
        // With equal keywords the later number wins in the map, though each name still takes a
        // slot of its own.
        m.styles[slot] = US_HQGRID_EXT + i;
        ++m.extStyleCount;
    }
}

bool RegisterUnitConstructor(int type, UnitConstructor constructor)
{
    const int row = TypeRowOf(type);
    if (row < 0)
        return false;
    g_registered[row] = constructor;
    return true;
}

bool SetUnitConstructor(int type, UnitConstructor constructor)
{
    const int row = TypeRowOf(type);
    if (row < 0)
        return false;
    g_replaced[row] = constructor;
    return true;
}

// Null is a normal answer here: for an unknown number, for UT_HISK even if a constructor is
// registered, for a type with an empty slot, or when memory runs out. UT_NONE is settled before
// the row search because it has no row, which also means it can be neither registered nor
// replaced.
CUnit* ConstructUnit(int type, const UnitCreateInfo& info)
{
    if (type == UT_NONE)
        return new (std::nothrow) CUnit(&info);
    const int row = TypeRowOf(type);
    if (row < 0 || type == UT_HISK)
        return nullptr;
    // The replacement's answer is final: if it returns null, the registered constructor is not
    // tried.
    if (g_replaced[row])
        return g_replaced[row](info);
    if (g_registered[row])
        return g_registered[row](info);
    if (StandsInUntilSet(type))
        return new (std::nothrow) CPlaceholderUnit(info, type);
    // A program that links the unit classes registers them at start-up; a
    // screen asking before then gets an empty slot, not a guess.
    qWarning("unit type %d (%s) has no constructor registered", type, kTypes[row].keyword);
    return nullptr;
}

CPlaceholderUnit::CPlaceholderUnit(const UnitCreateInfo& info, int type) : CUnit(&info), m_type(type)
{
    paintReset = PaintReset::Carried;
}

bool CPlaceholderUnit::OnPaint(bool)
{
    Paint();
    return true;
}

// The second test keeps an unbound unit, whose number is negative, from counting a refresh that
// carries the same negative number.
bool CPlaceholderUnit::OnRefreshed(int16_t number)
{
    if (number == stockNo && stockNo >= 0)
        ++refreshHits;
    return true;
}

int CPlaceholderUnit::OnReset(uint32_t) { return 1; }

int CPlaceholderUnit::OnReply(int sub)
{
    ++replies;
    lastReplySub = sub;
    return 1;
}

void CPlaceholderUnit::Paint()
{
    PaintThroughBitmap([this](CDC* dc) {
        // The pen is local to this drawing step, so the old pen must be selected back before it
        // goes out of scope; GDI does not delete a pen that is still selected.
        CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
        CPen* oldPen = dc->SelectObject(&pen);
        // With the null brush Rectangle draws the border only and leaves the inside as it was.
        CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
        dc->Rectangle(&clientRect);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
        CGdiResourceSet& gdi = GdiResources();
        // Before the font set is built the text uses whatever font the context has, and there is
        // nothing to restore at the end.
        CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 1) : nullptr;
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(SchemeColour(kSlotChartText));
        char text[64];
        std::snprintf(text, sizeof text, "%s %d", UnitTypeKeyword(m_type), style);
        RECT r = clientRect;
        dc->DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (stock) {
            RECT below = clientRect;
            // The code starts ten pixels under the middle, clear of the centred type name: for a
            // top of 0 and a bottom of 200 it starts at 110.
            below.top = (clientRect.top + clientRect.bottom) / 2 + 10;
            char code[16];
            // The precision stops the read after nine characters, so a code that fills its field
            // without a null is not overrun.
            std::snprintf(code, sizeof code, "%.9s", stock->code);
            dc->DrawText(code, -1, &below, DT_CENTER | DT_TOP | DT_SINGLELINE);
        }
        if (oldFont)
            gdi.RestoreFont(dc, oldFont);
    });
}
