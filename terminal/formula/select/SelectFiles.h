#pragma once
// The records of the screening dialogs and their files in the user data
// folder: condition files <name>.con (a combination, a count and 46-byte
// condition records) and custom condition files <name>.cus (the same
// header and 60-byte custom condition records). Little-endian, packed.

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
// One condition: an engine condition formula, its values, its period index.
struct ConditionRecord {
    char name[14];      // NUL-terminated, zero-filled
    int32_t paramCount; // the formula's count when added, 0 to 6
    int32_t params[6];  // those beyond the count are 0
    int32_t period;     // period index 0 to 11
};
static_assert(sizeof(ConditionRecord) == 46);

// One custom condition: a figure compared with a threshold.
struct CustomConditionRecord {
    int16_t field;     // field id of the custom field table
    int32_t compare;   // 0 greater, 1 equal, 2 less
    uint8_t threshold[4]; // float for value type 0, int32 for value type 1
    char text[50];     // display text, NUL-terminated
};
static_assert(sizeof(CustomConditionRecord) == 60);
#pragma pack(pop)

float CustomThresholdFloat(const CustomConditionRecord& r);
int32_t CustomThresholdInt(const CustomConditionRecord& r);
void SetCustomThreshold(CustomConditionRecord& r, float v);
void SetCustomThreshold(CustomConditionRecord& r, int32_t v);

// The name field as text (at most its bytes, up to the first NUL).
std::string ConditionName(const ConditionRecord& r);
std::string CustomText(const CustomConditionRecord& r);

// A condition file's contents.
template <class Record>
struct SelectFile {
    int32_t combination = 0; // 0 AND, anything else OR
    std::vector<Record> records;
};
using ConditionFile = SelectFile<ConditionRecord>;
using CustomFile = SelectFile<CustomConditionRecord>;

// File images. The readers take at most maxRecords records, never more
// than the bytes hold (a file shorter than its count gives the records it
// has); false for a file shorter than its header or a negative count.
// Names are terminated and counts and periods clamped as they are read.
std::string ConditionFileBytes(const ConditionFile& f);
bool ParseConditionFile(const std::string& bytes, int maxRecords, ConditionFile* out);
std::string CustomFileBytes(const CustomFile& f);
bool ParseCustomFile(const std::string& bytes, int maxRecords, CustomFile* out);
// The file at winPath read as above: its header and its first maxRecords
// records, whatever its size (the rest is not read); false when it cannot
// be opened or is shorter than its header.
bool ReadConditionFile(const std::string& winPath, int maxRecords, ConditionFile* out);
bool ReadCustomFile(const std::string& winPath, int maxRecords, CustomFile* out);

// The name a condition list proposes for its file: the names joined by "_"
// in list order, single-byte letters lower-cased.
std::string ProposeConditionFileName(const std::vector<ConditionRecord>& records);

// Writes bytes to <folder><name><ext> (folder in Windows form with its
// trailing '\'), replacing the file. False with the system's reason, also
// for a name that would leave the folder.
bool WriteSelectFile(const std::string& folder, const std::string& name, const char* ext, const std::string& bytes,
                     std::string* why);
