#pragma once
// The fundamentals-data library (fisdat.dll, here libfisdat.so), loaded by
// name from the program folder when connect.cfg asks for the fundamentals
// view. Its six C exports and their types; the terminal calls them only
// through the pointers its loader resolved.
//
// The stand-in built here reads its figures from the program folder's
// "Fisdat\" sub-folder:
//
//   Fisdat\catalog.txt   the structure catalogue, GBK text, one item a line:
//                          struct <id in hex> <name>
//                          field <type c|f|i> <size> <offset> <name>
//                        each field line belongs to the struct line above it;
//                        blank lines and lines starting with '#' are skipped.
//                        A field outside the 32768-byte record (offset < 0,
//                        size <= 0, offset + size > 32768) is listed as
//                        given and holds nothing: the caller checks.
//   Fisdat\CW<id>.dat    the records of one structure (<id> four upper-case
//                        hexadecimal digits): a 16-byte header - "FSDT",
//                        the structure id, the record size and the record
//                        count, each a little-endian 32-bit number - then per
//                        record the market (16-bit), the code (6 bytes,
//                        blank-padded), the period yyyymm (32-bit) and
//                        record-size bytes laid out as the catalogue says.
//
// Fisdat_GetData copies the record of (code, market, period, structure)
// into the caller's 32768-byte buffer, zero-filled past the record, and
// answers 1; 0 when there is none. The user name and password given to
// Fisdat_Init are neither kept nor written anywhere.

#include <cstdint>

extern "C" {
// The terminal's view of one structure and one field (the library fills
// them through GetStructInfo and GetFieldInfo).
using Fisdat_InitFn = int (*)(const char* user, const char* password, int level1, int level2,
                              const char* programFolder, const char* userFolder, const char* connectCfg, int reserved);
using Fisdat_GetDataFn = int (*)(const char* code, int16_t market, int a, int b, int period, int c, int d, int e,
                                 int f, int g, int16_t structId, char* record, int h, int i);
using Fisdat_UninitFn = void (*)();
using GetStructCountFn = int (*)();
using GetStructInfoFn = int (*)(int index, int* fieldCount, int16_t* id, int32_t* extra);
using GetFieldInfoFn = int (*)(int16_t structId, int fieldIndex, char* type, int* size, int* offset,
                               const char** name, int32_t* extra);
}

// The record buffer every Fisdat_GetData call fills.
constexpr int kFisdatRecordSize = 32768;
