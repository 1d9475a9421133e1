#include "outside/tabulo/Tabulo.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <strings.h>

struct DbfTable {
    std::string path;
    int mode = DBF_MODE_READ;
    std::vector<DBFFIELD> fields;
    int headerLength = 0;
    int recordLength = 0;
    long rowCount = 0;
    std::string bytes;     // the header, then the rows
    std::string row;       // row buffer for writes (recordLength bytes)
    const char* rowData = nullptr; // the current row: in bytes, or row
    long current = 0;      // 1-based, 0 none
    bool dirty = false;
};

namespace {

constexpr size_t kMaxTableSize = size_t(1) << 30;

uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8
        | static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
void Put32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& b, size_t at, uint16_t v)
{
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

const DBFFIELD* FindField(const DbfTable& t, const char* name)
{
    if (!name)
        return nullptr;
    for (const auto& f : t.fields)
        if (strcasecmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

bool Parse(DbfTable& t)
{
    const std::string& b = t.bytes;
    if (b.size() < 33)
        return false;
    uint8_t version = static_cast<uint8_t>(b[0]);
    if ((version & 0x07) != 0x03)
        return false;
    uint32_t rows = Le32(b, 4);
    int headerLength = Le16(b, 8);
    int recordLength = Le16(b, 10);
    if (headerLength < 33 || static_cast<size_t>(headerLength) > b.size() || recordLength < 1)
        return false;
    int offset = 1;
    for (size_t at = 32; at + 32 <= static_cast<size_t>(headerLength) && b[at] != 0x0D; at += 32) {
        DBFFIELD f{};
        std::memcpy(f.name, b.data() + at, 10);
        f.name[10] = 0;
        f.type = b[at + 11];
        f.length = static_cast<uint8_t>(b[at + 16]);
        f.decimals = static_cast<uint8_t>(b[at + 17]);
        f.offset = offset;
        offset += f.length;
        if (f.length <= 0 || offset > recordLength)
            return false;
        t.fields.push_back(f);
    }
    if (t.fields.empty())
        return false;
    t.headerLength = headerLength;
    t.recordLength = recordLength;
    // A count past the end of the file is cut to the rows that are there.
    long inFile = static_cast<long>((b.size() - headerLength) / recordLength);
    t.rowCount = std::min<long>(static_cast<long>(rows), inFile);
    t.bytes.resize(static_cast<size_t>(headerLength) + static_cast<size_t>(t.rowCount) * recordLength);
    t.row.assign(static_cast<size_t>(recordLength), ' ');
    t.rowData = t.row.data();
    return true;
}

bool LoadRow(DbfTable& t, long row)
{
    if (row < 1 || row > t.rowCount)
        return false;
    size_t at = t.headerLength + static_cast<size_t>(row - 1) * t.recordLength;
    if (t.mode == DBF_MODE_READWRITE) {
        t.row.assign(t.bytes, at, t.recordLength);
        t.rowData = t.row.data();
    } else {
        t.rowData = t.bytes.data() + at; // read-only tables are read in place
    }
    t.current = row;
    return true;
}

int ReadField(DBFINFO* info, const char* field, char* out, int outSize, bool missingIsError)
{
    if (out && outSize > 0)
        out[0] = 0;
    if (!info || !info->table || !out || outSize <= 0)
        return -1;
    const DBFFIELD* f = FindField(*info->table, field);
    if (!f)
        return missingIsError ? -1 : 0;
    int n = std::min(f->length, outSize - 1);
    std::memcpy(out, info->table->rowData + f->offset, static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

} // namespace

DBFINFO::DBFINFO() = default;
DBFINFO::~DBFINFO() = default;

int OpenBase(DBFINFO* info, const char* path, int mode)
{
    if (!info || !path)
        return -1;
    info->table.reset();
    auto t = std::make_unique<DbfTable>();
    std::string name = path;
    if (!plat::ReadWholeFile(name, t->bytes, kMaxTableSize)) {
        std::string base = name.substr(name.find_last_of("\\/") == std::string::npos ? 0 : name.find_last_of("\\/") + 1);
        if (base.find('.') != std::string::npos)
            return -1;
        name += ".dbf";
        if (!plat::ReadWholeFile(name, t->bytes, kMaxTableSize))
            return -1;
    }
    if (!Parse(*t))
        return -1;
    t->path = name;
    t->mode = mode;
    info->table = std::move(t);
    return 0;
}

int CreateBase(DBFINFO* info, const char* path, const std::vector<DBFFIELD>& fields)
{
    if (!info || !path || fields.empty() || fields.size() > 254)
        return -1;
    auto t = std::make_unique<DbfTable>();
    t->path = path;
    t->mode = DBF_MODE_READWRITE;
    int offset = 1;
    for (DBFFIELD f : fields) {
        if (f.length <= 0 || f.length > 254 || std::strlen(f.name) == 0 || std::strlen(f.name) > 10)
            return -1;
        f.offset = offset;
        offset += f.length;
        t->fields.push_back(f);
    }
    if (offset > 65535)
        return -1;
    t->recordLength = offset;
    t->headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    t->bytes.assign(static_cast<size_t>(t->headerLength), '\0');
    t->bytes[0] = 0x03;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    t->bytes[1] = static_cast<char>(tm.tm_year % 100);
    t->bytes[2] = static_cast<char>(tm.tm_mon + 1);
    t->bytes[3] = static_cast<char>(tm.tm_mday);
    Put16(t->bytes, 8, static_cast<uint16_t>(t->headerLength));
    Put16(t->bytes, 10, static_cast<uint16_t>(t->recordLength));
    for (size_t i = 0; i < t->fields.size(); ++i) {
        const DBFFIELD& f = t->fields[i];
        size_t at = 32 + 32 * i;
        for (size_t k = 0; k < std::strlen(f.name); ++k)
            t->bytes[at + k] = static_cast<char>(std::toupper(static_cast<unsigned char>(f.name[k])));
        t->bytes[at + 11] = f.type;
        t->bytes[at + 16] = static_cast<char>(f.length);
        t->bytes[at + 17] = static_cast<char>(f.decimals);
    }
    t->bytes[t->headerLength - 1] = 0x0D;
    t->row.assign(static_cast<size_t>(t->recordLength), ' ');
    t->rowData = t->row.data();
    t->dirty = true;
    info->table = std::move(t);
    return 0;
}

int ReadDbf(DBFINFO* info, long row)
{
    if (!info || !info->table)
        return -1;
    return LoadRow(*info->table, row) ? 0 : -1;
}

int Skip(int n, DBFINFO* info)
{
    if (!info || !info->table || n < 0)
        return -1;
    DbfTable& t = *info->table;
    long row = t.current;
    for (int step = 0; step < n; ++step) {
        do {
            ++row;
            if (row > t.rowCount) {
                t.current = t.rowCount + 1;
                return -1;
            }
        } while (t.bytes[t.headerLength + static_cast<size_t>(row - 1) * t.recordLength] == '*');
    }
    return LoadRow(t, row) ? 0 : -1;
}

int GetFieldStr(DBFINFO* info, const char* field, char* out, int outSize)
{
    return ReadField(info, field, out, outSize, false);
}

int GetFieldStr2(DBFINFO* info, const char* field, char* out, int outSize)
{
    return ReadField(info, field, out, outSize, true);
}

int GetFieldIndex(DBFINFO* info, const char* field)
{
    if (!info || !info->table)
        return -1;
    const DBFFIELD* f = FindField(*info->table, field);
    return f ? static_cast<int>(f - info->table->fields.data()) : -1;
}

const char* GetFieldText(DBFINFO* info, int index, int* length)
{
    if (!info || !info->table || index < 0 || index >= static_cast<int>(info->table->fields.size()))
        return nullptr;
    const DBFFIELD& f = info->table->fields[index];
    if (length)
        *length = f.length;
    return info->table->rowData + f.offset;
}

int PrevFieldStr(DBFINFO* info, const char* field, const char* value)
{
    if (!info || !info->table || !value)
        return -1;
    DbfTable& t = *info->table;
    const DBFFIELD* f = FindField(t, field);
    if (!f)
        return -1;
    size_t n = std::min(std::strlen(value), static_cast<size_t>(f->length));
    bool numeric = f->type == 'N' || f->type == 'F';
    std::string text(static_cast<size_t>(f->length), ' ');
    // Numbers stand right-aligned, text left-aligned.
    if (numeric)
        text.replace(f->length - n, n, value, n);
    else
        text.replace(0, n, value, n);
    if (t.rowData != t.row.data())
        t.row.assign(t.rowData, static_cast<size_t>(t.recordLength));
    t.row.replace(static_cast<size_t>(f->offset), static_cast<size_t>(f->length), text);
    t.rowData = t.row.data();
    return 0;
}

int BlankRecord(DBFINFO* info)
{
    if (!info || !info->table)
        return -1;
    info->table->row.assign(static_cast<size_t>(info->table->recordLength), ' ');
    info->table->rowData = info->table->row.data();
    return 0;
}

int WriteDbf(DBFINFO* info, long row)
{
    if (!info || !info->table || info->table->mode != DBF_MODE_READWRITE)
        return -1;
    DbfTable& t = *info->table;
    t.row[0] = ' ';
    if (row == -1) {
        if (t.rowCount >= 0x7FFFFFFF)
            return -1;
        t.bytes += t.row;
        ++t.rowCount;
        t.current = t.rowCount;
    } else {
        if (row < 1 || row > t.rowCount)
            return -1;
        t.bytes.replace(t.headerLength + static_cast<size_t>(row - 1) * t.recordLength, t.recordLength, t.row);
        t.current = row;
    }
    Put32(t.bytes, 4, static_cast<uint32_t>(t.rowCount));
    t.dirty = true;
    return 0;
}

int CloseBase(DBFINFO* info)
{
    if (!info || !info->table)
        return -1;
    int result = 0;
    DbfTable& t = *info->table;
    if (t.dirty && t.mode == DBF_MODE_READWRITE) {
        std::string out = t.bytes;
        out += '\x1A';
        result = plat::WriteFileAtomic(t.path, out) ? 0 : -1;
    }
    info->table.reset();
    return result;
}

long GetRecordCount(const DBFINFO* info) { return info && info->table ? info->table->rowCount : 0; }
long GetCurrentRow(const DBFINFO* info) { return info && info->table ? info->table->current : 0; }
const std::vector<DBFFIELD>* GetFields(const DBFINFO* info) { return info && info->table ? &info->table->fields : nullptr; }
