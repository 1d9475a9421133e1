#pragma once
// One self-drawn chart line as line.dat keeps it: 298 bytes, little-endian,
// the anchors as bar dates and prices so a line stays on its bars when the
// chart scrolls, zooms or opens again. The records live in the program-wide
// table of the user files (DrawnLines()).

#include "terminal/userfiles/SmallUserFiles.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little, "line.dat is little-endian");

// The tools' command numbers.
constexpr int kToolSegment = 4106;
constexpr int kToolStraight = 4107;
constexpr int kToolGolden = 4108;
constexpr int kToolPercent = 4109;
constexpr int kToolEighths = 4110;
constexpr int kToolRegressBand = 4111;
constexpr int kToolRegressLong = 4112;
constexpr int kToolRegress = 4113;
constexpr int kToolCycle = 4114;
constexpr int kToolFibonacci = 4115;
constexpr int kToolSpeed = 4116;
constexpr int kToolGann = 4117;
constexpr int kToolText = 4118;
constexpr int kToolRect = 4119;
constexpr int kToolArc = 4120;
constexpr int kToolUpMark = 4121;
constexpr int kToolDownMark = 4122;
constexpr int kToolChannel = 4123;
constexpr int kToolParallel = 4124;
constexpr int kToolDelete = 4125;
constexpr int kToolGoldenPrice = 4126;
constexpr int kToolGoldenTarget = 4127;
// The line table holds 6000 records, at most 5999 in use.
constexpr int kDrawnLinesInUse = kMaxDrawnLines - 1;
// A slope of both anchors on one bar.
constexpr float kVerticalSlope = 1e9f;

inline bool IsLineTool(int tool) { return tool >= kToolSegment && tool <= kToolGoldenTarget && tool != kToolDelete; }
inline bool IsRegressionTool(int tool) { return tool >= kToolRegressBand && tool <= kToolRegress; }
inline bool IsThreePointTool(int tool)
{
    return tool == kToolChannel || tool == kToolParallel || tool == kToolGoldenTarget;
}
inline bool IsVerticalSlope(float slope) { return std::abs(1e9 - static_cast<double>(slope)) < 1e7; }

#pragma pack(push, 1)
struct DrawnLineAnchors {
    int32_t date1;        // 37
    float price1;         // 41
    int32_t date2;        // 45: third anchor; cycle length; arc orientation 100 / -100
    uint8_t unused49[8];
    int32_t parallel[4];  // 57: top y, top x, bottom y, bottom x of the parallel
    uint8_t unused73[12];
    float price2;         // 85: third anchor; the arc's coefficient
    float arcVertex;      // 89
    uint8_t unused93[16];
    float bands[4];       // 109: lower right, lower left, upper right, upper left
    uint8_t unused125[113];
};
struct DrawnLineRecord {
    uint8_t market;       // 0
    char code[8];         // 1
    char chartName[10];   // 9: "STANDK" or the indicator
    int16_t period;       // 19
    int32_t tool;         // 21
    int32_t date0;        // 25
    float price0;         // 29
    float slope;          // 33
    union {
        DrawnLineAnchors a;
        char text[201];   // 37: text notes only, zero at 237
    };
    uint8_t unused238[35];
    int32_t colourSet;    // 273
    int32_t textWidth;    // 277
    int32_t textHeight;   // 281
    int32_t fontSize;     // 285
    uint32_t colour;      // 289
    int32_t enteredWidth; // 293
    uint8_t hidden;       // 297: not painted when set

    std::string Code() const { return std::string(code, strnlen(code, sizeof code)); }
    std::string ChartName() const { return std::string(chartName, strnlen(chartName, sizeof chartName)); }
    // At most 200 characters, whatever the file held.
    std::string Text() const { return std::string(text, strnlen(text, 200)); }
};
#pragma pack(pop)
static_assert(sizeof(DrawnLineAnchors) == 201);
static_assert(sizeof(DrawnLineRecord) == kDrawnLineSize);
static_assert(offsetof(DrawnLineRecord, chartName) == 9);
static_assert(offsetof(DrawnLineRecord, period) == 19);
static_assert(offsetof(DrawnLineRecord, tool) == 21);
static_assert(offsetof(DrawnLineRecord, date0) == 25);
static_assert(offsetof(DrawnLineRecord, slope) == 33);
static_assert(offsetof(DrawnLineRecord, a) + offsetof(DrawnLineAnchors, date2) == 45);
static_assert(offsetof(DrawnLineRecord, a) + offsetof(DrawnLineAnchors, parallel) == 57);
static_assert(offsetof(DrawnLineRecord, a) + offsetof(DrawnLineAnchors, price2) == 85);
static_assert(offsetof(DrawnLineRecord, a) + offsetof(DrawnLineAnchors, arcVertex) == 89);
static_assert(offsetof(DrawnLineRecord, a) + offsetof(DrawnLineAnchors, bands) == 109);
static_assert(offsetof(DrawnLineRecord, colourSet) == 273);
static_assert(offsetof(DrawnLineRecord, fontSize) == 285);
static_assert(offsetof(DrawnLineRecord, colour) == 289);
static_assert(offsetof(DrawnLineRecord, enteredWidth) == 293);
static_assert(offsetof(DrawnLineRecord, hidden) == 297);

// The level lines of the golden-section, percentage, eighths, golden-price
// and golden-target tools: how many, and the ratio of level k.
int DrawnLevelCount(int tool);
double DrawnLevelRatio(int tool, int k);

// Record i of the program-wide table (0 .. 5999).
inline DrawnLineRecord& DrawnLineAt(int i)
{
    return *reinterpret_cast<DrawnLineRecord*>(DrawnLines().lines[static_cast<size_t>(i)].data());
}
