#pragma once
// The chip distribution's settings, the 62-byte record of cbset.dat in the
// user folder (little-endian, no header).

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct CbSettings {
    float decay = 1.0f;        // multiplies every day's turnover rate, 0.1..10
    int32_t shape = 1;         // 0 uniform, 1 triangular
    int32_t reservedInt = 1;
    float reservedLow = 0;
    float reservedHigh = 0;
    uint8_t reserved20[2] = {};
    int16_t farCount = 6;
    int16_t nearCount = 6;
    int16_t farDays[6] = {};   // chips bought more than N days ago; 0 = none
    int16_t nearDays[6] = {};  // chips bought within the last N days
    uint8_t reserved50[12] = {};
};
#pragma pack(pop)
static_assert(sizeof(CbSettings) == 62);
static_assert(offsetof(CbSettings, shape) == 4);
static_assert(offsetof(CbSettings, reservedLow) == 12);
static_assert(offsetof(CbSettings, farCount) == 22);
static_assert(offsetof(CbSettings, nearCount) == 24);
static_assert(offsetof(CbSettings, farDays) == 26);
static_assert(offsetof(CbSettings, nearDays) == 38);
static_assert(offsetof(CbSettings, reserved50) == 50);

// The unit's built-in record: both lists 10, 5, 20, 30, 60, 100.
CbSettings CbUnitDefaults();
// The dialog's: both lists 5, 10, 20, 30, 60, 100.
CbSettings CbDialogDefaults();

std::string CbSettingsPath(); // the user folder's cbset.dat

// Reads the file over *out: false (and *out untouched) when it cannot be
// opened; a shorter file fills only the bytes it holds.
bool ReadCbSettings(CbSettings* out);
// Creates or truncates the file with the 62 bytes (false without a user
// folder).
bool WriteCbSettings(const CbSettings& settings);

// What the unit takes from a file: a decay factor outside 0.1..10 or not a
// number becomes 1.0, a day count outside 5..500 becomes 0 (none), a shape
// other than 0 or 1 is kept (it adds no volume).
CbSettings SanitizedForUnit(const CbSettings& settings);
