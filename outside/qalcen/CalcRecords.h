#pragma once
// The byte records the formula engine shares with its callers: the time
// stamp of a data request, the bar record of loaded data and the 1088-byte
// formula record. Offsets are fixed because callers read them directly.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#pragma pack(push, 1)

// A time passed by value (two machine words). The first seven bytes all
// zero mean "no date"; the eighth is reserved.
struct tag_NTime {
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t reserved;
};
static_assert(sizeof(tag_NTime) == 8);

inline bool CalcTimeGiven(const tag_NTime& t)
{
    return t.year || t.month || t.day || t.hour || t.minute || t.second;
}

// One bar as the engine loads and keeps it, oldest first.
struct CalcBarRecord {
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t zero;
    float open;
    float high;
    float low;
    float close;
    float amount;
    int32_t volume;
    int16_t rising;  // indexes only
    int16_t falling; // indexes only
};
static_assert(sizeof(CalcBarRecord) == 35);
static_assert(offsetof(CalcBarRecord, open) == 7);
static_assert(offsetof(CalcBarRecord, close) == 19);
static_assert(offsetof(CalcBarRecord, volume) == 27);
static_assert(offsetof(CalcBarRecord, falling) == 33);

// The two records hold the same bytes (a few wide compares, not a call).
inline bool SameCalcBar(const CalcBarRecord& a, const CalcBarRecord& b)
{
    static_assert(sizeof(CalcBarRecord) > 32 && sizeof(CalcBarRecord) <= 40);
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    const auto at = [&](size_t i) {
        uint64_t u, v;
        std::memcpy(&u, x + i, sizeof u);
        std::memcpy(&v, y + i, sizeof v);
        return u ^ v;
    };
    return (at(0) | at(8) | at(16) | at(24) | at(sizeof(CalcBarRecord) - 8)) == 0;
}

// Where the engine found the last calculation of a formula over a caller's
// lines (CalcInterface::CalcNewest), kept by the caller for its next call
// over the same lines; good while the engine's NewestStamp stays.
struct CalcNewestAt {
    const void* run = nullptr;
    uint64_t stamp = 0;
    // The run's parameters: the first one's stored value for its period (the
    // others one record apart) and the bits of them it works from.
    const unsigned char* paramAt = nullptr;
    const uint32_t* paramBits = nullptr;
    int paramCount = 0;
};

// Engine period codes, the period argument of the data calls. Parameter
// values are kept per period index (the terminal's list order), see
// CalcPeriodSlot.
enum CalcPeriod : int16_t {
    CALC_PERIOD_MIN5 = 0,
    CALC_PERIOD_MIN15 = 1,
    CALC_PERIOD_MIN30 = 2,
    CALC_PERIOD_MIN60 = 3,
    CALC_PERIOD_DAY = 4,
    CALC_PERIOD_WEEK = 5,
    CALC_PERIOD_MONTH = 6,
    CALC_PERIOD_MIN1 = 7,
    CALC_PERIOD_MULTIMIN = 8,
    CALC_PERIOD_MULTIDAY = 9,
    CALC_PERIOD_SEASON = 10,
    CALC_PERIOD_YEAR = 11,
};
constexpr int CALC_PERIOD_COUNT = 12;

// The period index of an engine period code: 1 minute first, then 5, 15,
// 30, 60 minutes, day (5), week, month, multi-minute, multi-day, season,
// year. Unknown codes give the day.
inline int CalcPeriodSlot(int code)
{
    if (code == CALC_PERIOD_MIN1)
        return 0;
    if (code >= CALC_PERIOD_MIN5 && code <= CALC_PERIOD_MONTH)
        return code + 1;
    if (code >= CALC_PERIOD_MULTIMIN && code <= CALC_PERIOD_YEAR)
        return code;
    return 5;
}

// The engine period code of a period index; the day for unknown indexes.
inline int CalcPeriodCodeOf(int index)
{
    if (index == 0)
        return CALC_PERIOD_MIN1;
    if (index >= 1 && index <= 7)
        return index - 1;
    if (index >= 8 && index <= 11)
        return index;
    return CALC_PERIOD_DAY;
}

// One parameter of a formula.
struct tag_PARAMINFO {
    char name[16];
    float minimum;
    float maximum;
    float step;
    float defaultValue;
    float value[CALC_PERIOD_COUNT]; // current value per period index
};
static_assert(sizeof(tag_PARAMINFO) == 80);

// One output line: its name and how it is drawn (255 not drawn, 1 stick),
// and the colour and pen width the formula gives it (the colour counts when
// colourFlag is at least 1 and the colour is not above 0xFFFFFF).
struct tag_LINEINFO {
    char name[16];
    int32_t drawType;
    uint8_t color;
    uint32_t colour; // COLORREF
    uint8_t colourFlag;
    uint8_t width;
    uint8_t reserved;
};
static_assert(sizeof(tag_LINEINFO) == 28);
static_assert(offsetof(tag_LINEINFO, colour) == 21);

constexpr int CALC_MAX_PARAMS = 6;
constexpr int CALC_MAX_LINES = 16;

// Formula groups (the "type" argument of the lookups).
enum CalcGroup : int {
    CALC_GROUP_INDICATOR = 0,
    CALC_GROUP_CONDITION = 1,
    CALC_GROUP_TRADESYS = 2,
    CALC_GROUP_COLORK = 3,
    CALC_GROUP_SPECIAL = 4,
};
constexpr int CALC_GROUP_COUNT = 5;

// Flag bits of tag_INDEXINFO::flags.
constexpr uint32_t CALC_FLAG_MAINCHART = 0x01;
// Bits of tag_INDEXINFO::compileFlags, the formula's state.
constexpr uint8_t CALC_STATE_SYSTEM = 0x01;   // shipped with the engine, read-only
constexpr uint8_t CALC_STATE_DELETED = 0x20;  // keeps its number, found by no name
constexpr uint8_t CALC_COMPILE_FAILED = 0x40; // its text did not compile
constexpr uint8_t CALC_STATE_DISABLED = 0x80;
// A record's password field holds this marker when the formula is
// protected; the password itself is kept only as a salted hash.
constexpr const char* CALC_PASSWORD_MARKER = "********";

struct tag_INDEXINFO {
    int16_t number;
    uint8_t type;
    char name[14];
    char description[50];
    uint8_t folder; // category, see CalcInterface::GetTypeName
    uint32_t flags;
    uint8_t paramCount;
    tag_PARAMINFO params[CALC_MAX_PARAMS];
    uint8_t lineCount;
    tag_LINEINFO lines[CALC_MAX_LINES];
    uint8_t option1002;
    uint8_t option1003;
    uint8_t category;
    uint8_t reserved1005[3];
    uint32_t paramText; // handle of the parameter text, 0 none
    // Horizontal reference values (drawn with option1003, the first
    // hlineCount) and the seven fixed line values of the axis (option1002).
    uint8_t hlineCount;
    float hlines[7];
    uint8_t reserved1041[7];
    char password[32];
    // The usage text: a handle the engine resolves (CalcInterface::UsageText),
    // 32 bits so the record keeps its layout on 64-bit builds.
    uint32_t usageText;
    uint8_t compileFlags;
    uint8_t reserved1085[3];
};
static_assert(sizeof(tag_INDEXINFO) == 1088);
static_assert(offsetof(tag_INDEXINFO, folder) == 67);
static_assert(offsetof(tag_INDEXINFO, flags) == 68);
static_assert(offsetof(tag_INDEXINFO, paramCount) == 72);
static_assert(offsetof(tag_INDEXINFO, params) == 73);
static_assert(offsetof(tag_INDEXINFO, lineCount) == 553);
static_assert(offsetof(tag_INDEXINFO, lines) == 554);
static_assert(offsetof(tag_INDEXINFO, option1002) == 1002);
static_assert(offsetof(tag_INDEXINFO, hlines) == 1013);
static_assert(offsetof(tag_INDEXINFO, password) == 1048);
static_assert(offsetof(tag_INDEXINFO, usageText) == 1080);
static_assert(offsetof(tag_INDEXINFO, compileFlags) == 1084);

// One folder of a formula type's tree: formulas whose folder byte equals
// the number sit in it; a folder whose parent is the type's root number
// (0 for indicators, 1 for conditions, the type itself otherwise) is a root.
struct tag_TREEINFO {
    int32_t number;
    int32_t parent;
    char name[21]; // at most 20 bytes and a zero
};
static_assert(sizeof(tag_TREEINFO) == 29);

#pragma pack(pop)

// The four bytes of "no value" in an output line.
constexpr uint32_t CALC_INVALID_BITS = 0xF8F8F8F8u;

inline float CalcInvalidValue()
{
    float f;
    std::memcpy(&f, &CALC_INVALID_BITS, sizeof f);
    return f;
}

// A value of a formula's series as its output line keeps it: a value no
// float holds (an infinity, NaN or one out of range) is "no value".
inline float CalcLineValue(double v)
{
    return std::fabs(v) <= std::numeric_limits<float>::max() ? static_cast<float>(v) : CalcInvalidValue();
}

inline bool CalcIsInvalid(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits == CALC_INVALID_BITS;
}
