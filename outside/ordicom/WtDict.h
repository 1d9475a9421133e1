#pragma once
// The field dictionary of the trading gateway: which fields exist and which
// fields, in which order, make the structure of each WT function.
//
// Dictionary image (what ImportCommon takes and ExportCommon writes; all
// integers little-endian):
//   offset size
//   0      4    magic "QDIC"
//   4      2    version, 1
//   6      2    field count F
//   8      2    structure count S
//   10     2    zero
//   12     F*32 field records, each a _FIELDINFO (below)
//   then   S structure records: u16 structure id (the WT function
//               number), u16 field count n, n u16 field ids in row order
// The image must end right after the last structure. Field ids are unique
// and nonzero; structure ids are unique; a structure names only fields of
// the image and each of them once; a structure has at most 512 fields.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#pragma pack(push, 1)
struct _FIELDINFO {
    uint16_t id;        // field id (123, 1204, ...)
    uint8_t type;       // 1, 10, 11 texts; 5 to 7 decimals; others integers
    uint8_t format;     // cell format of the lists
    uint16_t maxLength; // longest value in bytes, 0 = up to 65535
    char title[21];     // GBK, NUL-terminated
    int16_t hidden;     // not 0: lists leave the field out
    uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(_FIELDINFO) == 32);
static_assert(offsetof(_FIELDINFO, type) == 2);
static_assert(offsetof(_FIELDINFO, format) == 3);
static_assert(offsetof(_FIELDINFO, title) == 6);
static_assert(offsetof(_FIELDINFO, hidden) == 27);

class CWtDict {
public:
    static constexpr int kMaxStructFields = 512;

    CWtDict() = default;

    // Replaces the dictionary by the image. Nonzero on success; 0 when the
    // image is malformed (the dictionary is then left as it was).
    int ImportCommon(const void* image, int length);
    // The image of the current dictionary.
    std::string ExportCommon() const;

    // Number of fields of a structure, 0 when there is no such structure.
    int GetFieldNum(int structureId) const;
    // Field id at index (from 0) of a structure, -1 when out of range.
    int GetFieldID(int structureId, int index) const;
    // The field's record, null for an unknown field.
    const _FIELDINFO* GetFieldInfo(int fieldId) const;
    int GetStructNum() const { return int(m_structs.size()); }
    // Structure id at index (from 0) in image order, -1 when out of range.
    int GetStructID(int index) const;

    // Building a dictionary (the gateway side and tests). A field or
    // structure of an id already present replaces the old one. AddStruct
    // refuses (returns 0) unknown or repeated fields.
    int AddField(const _FIELDINFO& info);
    int AddField(int id, int type, const char* title, int maxLength = 0, int hidden = 0);
    int AddStruct(int structureId, const std::vector<int>& fieldIds);
    void Clear();

    // The structure's fields in row order, null when unknown.
    const std::vector<uint16_t>* StructFields(int structureId) const;
    // Position of a field within a structure, -1 when absent.
    int FieldIndex(int structureId, int fieldId) const;

private:
    struct Struct {
        uint16_t id;
        std::vector<uint16_t> fields;
        std::unordered_map<uint16_t, int> indexOf;
    };
    const Struct* Find(int structureId) const;

    std::vector<_FIELDINFO> m_fields;
    std::unordered_map<uint16_t, size_t> m_fieldIndex;
    std::vector<Struct> m_structs;
    std::unordered_map<uint16_t, size_t> m_structIndex;
};
