#pragma once
// A small dBASE III table reader and writer: open a table, walk its rows,
// read and set fields as text, write rows back or append them, close.
// The table is held in memory while open and written back on close.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int DBF_MODE_READ = 0x8000;
constexpr int DBF_MODE_READWRITE = 0x8002;

struct DBFFIELD {
    char name[11];   // upper case, NUL-terminated
    char type;       // 'C', 'N', 'F', 'D', 'L'
    int offset;      // within the record, after the deletion flag
    int length;
    int decimals;
};

struct DbfTable;

struct DBFINFO {
    DBFINFO();
    ~DBFINFO();
    DBFINFO(const DBFINFO&) = delete;
    DBFINFO& operator=(const DBFINFO&) = delete;
    std::unique_ptr<DbfTable> table;
};

// Windows-form path; ".dbf" is added when the name has no extension and
// the bare name does not exist. 0 on success, -1 when the file is missing
// or not a dBASE table.
int OpenBase(DBFINFO* info, const char* path, int mode);
// Opens a table to be read once from the first row to the last a piece at
// a time, without holding its rows: its fields and row count are known at
// once (GetRowBytes gives none of its rows). 0 on success, -1 as OpenBase.
int OpenBaseRows(DBFINFO* info, const char* path);
// The next rows of a table opened by OpenBaseRows, up to maxRows whole rows
// (GetRowLength bytes each) into buffer; the count read, 0 at the end.
long ReadDbfRows(DBFINFO* info, char* buffer, long maxRows);
int GetRowLength(const DBFINFO* info);
// Creates an empty table with the given columns (mode: read-write).
int CreateBase(DBFINFO* info, const char* path, const std::vector<DBFFIELD>& fields);
// Makes row (1-based) the current row; -1 when there is none.
int ReadDbf(DBFINFO* info, long row);
// Moves n rows on, passing deleted rows; -1 at the end of the table.
int Skip(int n, DBFINFO* info);
// The field's text as stored (blank-padded) into out, cut to outSize - 1.
// A missing column gives an empty text and 0.
int GetFieldStr(DBFINFO* info, const char* field, char* out, int outSize = 256);
// As GetFieldStr, but a missing column gives -1.
int GetFieldStr2(DBFINFO* info, const char* field, char* out, int outSize = 256);
// Column number of a field (any letter case), -1 when missing; with it a
// loop over many rows reads fields without looking names up again.
int GetFieldIndex(DBFINFO* info, const char* field);
// The text of column index of the current row, not copied: *length gets
// its width. Null for a bad index.
const char* GetFieldText(DBFINFO* info, int index, int* length);
// Sets a field of the current row buffer (cut or blank-padded to width).
int PrevFieldStr(DBFINFO* info, const char* field, const char* value);
// Blanks every field of the current row buffer.
int BlankRecord(DBFINFO* info);
// Stores the row buffer at row (1-based), or appends it for -1.
int WriteDbf(DBFINFO* info, long row);
// Writes a changed table back and closes it. 0 on success.
int CloseBase(DBFINFO* info);

long GetRecordCount(const DBFINFO* info);
long GetCurrentRow(const DBFINFO* info);
const std::vector<DBFFIELD>* GetFields(const DBFINFO* info);

// The stored bytes of row (1-based): its deletion flag, then the fields at
// their offsets. Null when there is no such row. Valid until the table is
// changed or closed.
const char* GetRowBytes(const DBFINFO* info, long row);
// The number a numeric field's text stands for, read as atof reads it in
// the C locale: leading blanks, a sign, digits with a point, an exponent;
// reading stops at the first other character (a NUL too). 0 when there is
// no number. Plain decimals, as tables store them, take a quick path that
// gives the same, correctly rounded, value.
double FieldNumber(const char* text, int length);

// A numeric column prepared for reading many rows. Filled by
// GetNumberColumn; length 0 stands for a missing column, read as 0.
struct DBFNUMBER {
    int offset = 0;
    int length = 0;
    int point = -1;    // place of the point in the field read right-aligned in 16 bytes; -1 none
    int shift = 64;    // bits the first eight bytes move up in that run
    uint64_t fill = 0; // the blanks in front
};
DBFNUMBER GetNumberColumn(DBFINFO* info, const char* field);
// The numbers of the given columns of one row (from GetRowBytes), each as
// FieldNumber reads its field; fields as the table writes them (right-
// aligned with the column's decimals) take the shortest path.
void ReadNumbers(const char* row, const DBFNUMBER* columns, int count, double* out);

// Numeric columns prepared once for a walk over many rows: what does not
// change from row to row is worked out here, and the columns of up to 16
// bytes are read four at a time. A row is read as ReadNumbers reads it; the
// reading looks at up to 15 bytes in front of each field, so the row must
// have 16 readable bytes before it (rows from GetRowBytes have: the header
// lies before the first).
struct DBFNUMBERS {
    struct Group {
        alignas(32) int8_t gaps[2][32]; // byte moves closing each lane's point gap, two lanes a register
        alignas(32) int8_t keep[2][32]; // -1 for the field's own bytes, 0 for the blanks in front
        alignas(32) int8_t pointAt[2][32]; // -1 at each lane's point byte, two lanes a register
        alignas(32) double tens[4];     // the power of ten each lane divides by
        int at[4] = {};                 // start of each lane's 16 bytes, from the row
        int column[4] = {};             // the column (and place in out) of each lane
        int lanes = 0;
        bool shorter = false;           // a lane's field is shorter than 16 bytes
    };
    std::vector<DBFNUMBER> columns;
    std::vector<Group> groups;
    std::vector<int> single; // columns read one by one
};
void PrepareNumbers(const DBFNUMBER* columns, int count, DBFNUMBERS* numbers);
void ReadNumbers(const char* row, const DBFNUMBERS& numbers, double* out);
