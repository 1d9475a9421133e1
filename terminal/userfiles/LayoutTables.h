#pragma once
// The user's list layouts and warning settings as the binary files of the
// user folder hold them (col.dat, colwidth.dat, Col_warn3.dat,
// ColwarnTj.dat, col_warn2.dat, user_fx.dat): raw little-endian records.
// The shell loads them at start-up and writes them at close; the quote
// lists, the radar and the warning pages read and change them here. The
// price-break list and the custom alert range live in Alerts()
// (SecurityCheck.h), the user blocks in UserBlockList() (BlockFile.h).

#include <array>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Col_warn3.dat, after the first 50 layout-1 columns. Ratios are fractions.
struct RadarSettingsRecord {
    int32_t volumeRatio = 40;       // volume-ratio multiple
    int32_t volumeRatioOn = 1;
    float riseRatio = 0.05f;
    int32_t riseOn = 1;
    float fallRatio = 0.05f;
    int32_t fallOn = 1;
    float hugeAmount = 1500000.0f;  // yuan
    int32_t hugeAmountOn = 1;
    float singleChange = 0.012f;    // abnormal single-trade change
    int32_t singleChangeOn = 1;
    float largeShare = 0.001f;      // share of the tradable shares
    int32_t largeVolumeOn = 1;
    int32_t lowOpenLongRiseOn = 1;
    int32_t highOpenLongFallOn = 1;
    int32_t priceLimitOn = 1;
    int32_t reserved60 = 1;         // no page edits it
    int32_t newHighOn = 0;
    int32_t newLowOn = 0;
    int32_t bigBuyOn = 1;
    int32_t bigSellOn = 1;
    int32_t popupList = 1;
    int32_t repeatLargeOn = 1;
    int32_t repeatMinutes = 5;      // N
    int32_t repeatCount = 3;        // M
    int32_t sound = 1;              // 0 none, 1 speaker, 2 sound file
    char soundFile[80] = {};
};

// One watched security of the price-break warnings (Col_warn3.dat).
struct PriceWarnEntry {
    char code[7];
    int8_t market;
    float upper;          // 0.0001 or less: not set
    float lower;
    int8_t upperHint;     // 0 none, 1 buy, 2 sell
    int8_t lowerHint;
    uint8_t reserved[6];
};

// One of the 20 formula-condition warning slots (ColwarnTj.dat).
struct FormulaWarnEntry {
    int32_t number;       // condition formula number; -1 free
    int32_t enabled;
    char name[50];
    float params[6];
    int16_t period;       // 5 in a free slot
    int16_t second;
};

// col_warn2.dat; the first 88 bytes are the warning pop-up and sound.
struct WarnExtrasRecord {
    int32_t popupList = 1;
    int32_t sound = 1;
    char soundFile[80] = {};
    uint8_t rest[100] = {};
};
#pragma pack(pop)
static_assert(sizeof(RadarSettingsRecord) == 180);
static_assert(offsetof(RadarSettingsRecord, reserved60) == 60);
static_assert(offsetof(RadarSettingsRecord, sound) == 96);
static_assert(offsetof(RadarSettingsRecord, soundFile) == 100);
static_assert(sizeof(PriceWarnEntry) == 24);
static_assert(offsetof(PriceWarnEntry, upper) == 8);
static_assert(offsetof(PriceWarnEntry, upperHint) == 16);
static_assert(sizeof(FormulaWarnEntry) == 86);
static_assert(offsetof(FormulaWarnEntry, params) == 58);
static_assert(offsetof(FormulaWarnEntry, period) == 82);
static_assert(sizeof(WarnExtrasRecord) == 188);

constexpr int kMaxPriceWarnings = 2000;
constexpr int kFormulaWarnSlots = 20;
constexpr int kMaxCustomAlerts = 6000;
constexpr int kMaxUserBlocks = 100;
constexpr int kLayout1Columns = 87;
constexpr int kLayout1StoredColumns = 50;
constexpr int kColumnWidths = 110;
constexpr int kKLineBlockSize = 576;

// A free formula-warning slot.
FormulaWarnEntry FreeFormulaWarnEntry();

struct LayoutTables {
    // Column orders A..G. The quote grid's layouts 2..6 use C, F, E, G, D;
    // its list builder uses A; B is the default of layout 1.
    std::array<int32_t, 43> orderA;
    std::array<int32_t, 87> orderB;
    std::array<int32_t, 29> orderC;
    std::array<int32_t, 22> orderD;
    std::array<int32_t, 12> orderE;
    std::array<int32_t, 24> orderF;
    std::array<int32_t, 12> orderG;
    std::array<int32_t, kLayout1Columns> layout1;     // only the first 50 are stored
    std::array<float, kColumnWidths> widths;          // per column number, in characters
    RadarSettingsRecord radar;
    std::array<FormulaWarnEntry, kFormulaWarnSlots> formulaWarns;
    WarnExtrasRecord warnExtras;
    std::array<uint8_t, kKLineBlockSize> klineBlock{}; // the K-line unit's settings block

    LayoutTables(); // the built-in defaults
};

LayoutTables& Layouts();
