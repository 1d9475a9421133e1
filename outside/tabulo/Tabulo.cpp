#include "outside/tabulo/Tabulo.h"

#include "platform/base/ByteOrder.h"

#include "platform/base/CpuFeatures.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <ctime>
#include <strings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

struct DbfTable {
    std::string path;
    int mode = DBF_MODE_READ;
    std::vector<DBFFIELD> fields;
    int headerLength = 0;
    int recordLength = 0;
    long rowCount = 0;
    std::string bytes;     // the header, then the rows (tables opened to change)
    // A table opened to read is read into this instead: the bytes need not
    // be cleared before the file's are read over them.
    std::unique_ptr<char[]> image;
    size_t imageSize = 0;
    // A table opened to be read in pieces holds its header alone; its rows
    // are read from the file in turn (ReadDbfRows).
    std::unique_ptr<plat::File> stream;
    long streamed = 0;     // rows read so far
    std::string row;       // row buffer for writes (recordLength bytes)
    const char* rowData = nullptr; // the current row: in bytes, or row
    long current = 0;      // 1-based, 0 none
    bool dirty = false;
};

namespace {

constexpr size_t kMaxTableSize = size_t(1) << 30;

// The header and rows as read, whichever buffer holds them.
const char* TableBytes(const DbfTable& t) { return t.image ? t.image.get() : t.bytes.data(); }
size_t TableSize(const DbfTable& t) { return t.image ? t.imageSize : t.bytes.size(); }

uint32_t Le32(const char* b, size_t at) { return plat::GetLe32(b + at); }
uint16_t Le16(const char* b, size_t at) { return plat::GetLe16(b + at); }
void Put32(std::string& b, size_t at, uint32_t v) { plat::PutLe32(&b[at], v); }
void Put16(std::string& b, size_t at, uint16_t v) { plat::PutLe16(&b[at], v); }

const DBFFIELD* FindField(const DbfTable& t, const char* name)
{
    if (!name)
        return nullptr;
    for (const auto& f : t.fields)
        if (strcasecmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

// size: the bytes of the file (the table's own when it holds them all).
bool Parse(DbfTable& t, size_t size)
{
    const char* b = TableBytes(t);
    if (size < 33)
        return false;
    uint8_t version = static_cast<uint8_t>(b[0]);
    if ((version & 0x07) != 0x03)
        return false;
    uint32_t rows = Le32(b, 4);
    int headerLength = Le16(b, 8);
    int recordLength = Le16(b, 10);
    if (headerLength < 33 || static_cast<size_t>(headerLength) > size || recordLength < 1)
        return false;
    int offset = 1;
    for (size_t at = 32; at + 32 <= static_cast<size_t>(headerLength) && b[at] != 0x0D; at += 32) {
        DBFFIELD f{};
        std::memcpy(f.name, b + at, 10);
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
    long inFile = static_cast<long>((size - headerLength) / recordLength);
    t.rowCount = std::min<long>(static_cast<long>(rows), inFile);
    const size_t used = static_cast<size_t>(headerLength) + static_cast<size_t>(t.rowCount) * recordLength;
    if (t.stream)
        ; // the rows stay in the file
    else if (t.image)
        t.imageSize = used;
    else
        t.bytes.resize(used);
    t.row.assign(static_cast<size_t>(recordLength), ' ');
    t.rowData = t.row.data();
    return true;
}

bool LoadRow(DbfTable& t, long row)
{
    if (row < 1 || row > t.rowCount || t.stream)
        return false;
    size_t at = t.headerLength + static_cast<size_t>(row - 1) * t.recordLength;
    if (t.mode == DBF_MODE_READWRITE) {
        t.row.assign(t.bytes, at, t.recordLength);
        t.rowData = t.row.data();
    } else {
        t.rowData = TableBytes(t) + at; // read-only tables are read in place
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

namespace {

// The whole file into the table's read image; false as ReadWholeFile.
bool ReadImage(const std::string& winPath, DbfTable& t)
{
    plat::File f;
    if (!f.Open(winPath, plat::File::modeRead | plat::File::shareDenyNone))
        return false;
    const int64_t length = f.GetLength();
    if (length < 0 || static_cast<uint64_t>(length) > kMaxTableSize)
        return false;
    t.image.reset(new char[static_cast<size_t>(length)]);
    size_t got = 0;
    while (got < static_cast<size_t>(length)) {
        const UINT n = f.Read(t.image.get() + got, static_cast<UINT>(static_cast<size_t>(length) - got));
        if (n == 0)
            break;
        got += n;
    }
    t.imageSize = got; // the file may have shrunk meanwhile
    return true;
}

} // namespace

int OpenBase(DBFINFO* info, const char* path, int mode)
{
    if (!info || !path)
        return -1;
    info->table.reset();
    auto t = std::make_unique<DbfTable>();
    std::string name = path;
    auto read = [&t, mode](const std::string& file) {
        return mode == DBF_MODE_READ ? ReadImage(file, *t) : plat::ReadWholeFile(file, t->bytes, kMaxTableSize);
    };
    if (!read(name)) {
        std::string base = name.substr(name.find_last_of("\\/") == std::string::npos ? 0 : name.find_last_of("\\/") + 1);
        if (base.find('.') != std::string::npos)
            return -1;
        name += ".dbf";
        if (!read(name))
            return -1;
    }
    if (!Parse(*t, TableSize(*t)))
        return -1;
    t->path = name;
    t->mode = mode;
    info->table = std::move(t);
    return 0;
}

int OpenBaseRows(DBFINFO* info, const char* path)
{
    if (!info || !path)
        return -1;
    info->table.reset();
    auto t = std::make_unique<DbfTable>();
    t->stream = std::make_unique<plat::File>();
    plat::File& f = *t->stream;
    if (!f.Open(path, plat::File::modeRead | plat::File::shareDenyNone))
        return -1;
    const int64_t length = f.GetLength();
    char head[32];
    if (length < 33 || static_cast<uint64_t>(length) > kMaxTableSize || f.Read(head, 32) != 32)
        return -1;
    const size_t headerLength = Le16(head, 8);
    if (headerLength < 33 || headerLength > static_cast<size_t>(length))
        return -1;
    t->image.reset(new char[headerLength]);
    std::memcpy(t->image.get(), head, 32);
    size_t got = 32;
    while (got < headerLength) {
        const UINT n = f.Read(t->image.get() + got, static_cast<UINT>(headerLength - got));
        if (n == 0)
            return -1;
        got += n;
    }
    t->imageSize = headerLength;
    if (!Parse(*t, static_cast<size_t>(length)))
        return -1;
    t->path = path;
    t->mode = DBF_MODE_READ;
    info->table = std::move(t);
    return 0;
}

long ReadDbfRows(DBFINFO* info, char* buffer, long maxRows)
{
    if (!info || !info->table || !info->table->stream || !buffer || maxRows <= 0)
        return 0;
    DbfTable& t = *info->table;
    const long n = std::min(maxRows, t.rowCount - t.streamed);
    if (n <= 0)
        return 0;
    const size_t want = static_cast<size_t>(n) * static_cast<size_t>(t.recordLength);
    size_t got = 0;
    while (got < want) {
        const UINT r = t.stream->Read(buffer + got, static_cast<UINT>(want - got));
        if (r == 0)
            break; // the file shrank meanwhile: the whole rows that are there
        got += r;
    }
    const long rows = static_cast<long>(got / static_cast<size_t>(t.recordLength));
    // A row cut short ends the walk.
    t.streamed = got == want ? t.streamed + rows : t.rowCount;
    return rows;
}

int GetRowLength(const DBFINFO* info) { return info && info->table ? info->table->recordLength : 0; }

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
        } while (TableBytes(t)[t.headerLength + static_cast<size_t>(row - 1) * t.recordLength] == '*');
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

const char* GetRowBytes(const DBFINFO* info, long row)
{
    if (!info || !info->table || info->table->stream || row < 1 || row > info->table->rowCount)
        return nullptr;
    const DbfTable& t = *info->table;
    return TableBytes(t) + t.headerLength + static_cast<size_t>(row - 1) * t.recordLength;
}

namespace {

constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Integers up to 2^53 are exact doubles; divided by an exact power of ten
// the quotient is the correctly rounded value of the decimal.
constexpr uint64_t kExactLimit = uint64_t(1) << 53;
constexpr uint64_t kOnes = 0x0101010101010101ull;

#if defined(__SSE2__)

uint64_t Load8(const char* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The value of eight digit bytes (0..9 each), the first the highest.
uint64_t Value8(uint64_t w)
{
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;
    return (w * 10000 + (w >> 32)) & 0xFFFFFFFFull;
}

using U128 = unsigned __int128;

// A field of 8 to 16 bytes as one right-aligned run of 16, blank-padded in
// front: blanks, a sign, digits with at most one point, blanks. False when
// the text holds anything else; the full reader takes it then.
bool QuickNumber(const char* text, int length, double* out)
{
    constexpr uint64_t blanks = kOnes * ' ';
    uint64_t hi = Load8(text + length - 8);
    uint64_t lo = Load8(text);
    int pad = 16 - length; // bytes of blanks in front, 0..8
    if (pad == 8)
        lo = blanks;
    else if (pad > 0)
        lo = lo << (8 * pad) | blanks >> (64 - 8 * pad);

    __m128i x = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    auto mask = [](__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); };
    unsigned nonBlank = ~mask(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))) & 0xFFFF;
    if (nonBlank == 0) {
        *out = 0;
        return true;
    }
    __m128i values = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    unsigned digit = mask(isDigit);
    unsigned point = mask(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')));
    unsigned sign = mask(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('-')), _mm_cmpeq_epi8(x, _mm_set1_epi8('+'))));
    int first = std::countr_zero(nonBlank);
    int last = 31 - std::countl_zero(nonBlank);
    unsigned span = ((2u << last) - 1) & ~((1u << first) - 1);
    point &= span;
    if (((digit | point | (sign & (1u << first))) & span) != span || (point & (point - 1)) != 0
        || (digit & span) == 0)
        return false;

    // Digit values, everything else zero.
    __m128i dv = _mm_and_si128(values, isDigit);
    U128 d = static_cast<U128>(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(dv, dv)))) << 64
        | static_cast<uint64_t>(_mm_cvtsi128_si64(dv));
    int fraction = 0;
    int end = last;
    if (point) {
        int at = std::countr_zero(point);
        fraction = last - at;
        end = last - 1;
        // Close the gap of the point: the digits after it move down a byte.
        U128 below = (U128(1) << (8 * at)) - 1;
        d = (d & below) | ((d >> 8) & ~below);
    }
    d <<= 8 * (15 - end); // the last digit to the last byte
    uint64_t value = Value8(static_cast<uint64_t>(d)) * 100000000ull + Value8(static_cast<uint64_t>(d >> 64));
    if (value > kExactLimit)
        return false;
    double v = static_cast<double>(value) / kPow10[fraction];
    *out = text[length - 16 + first] == '-' ? -v : v;
    return true;
}

// A field written as its column declares: blanks, an optional sign,
// digits, the point at the column's place with its decimals after it.
// False for anything else.
inline bool ColumnNumber(const char* text, const DBFNUMBER& c, double* out)
{
    constexpr uint64_t blanks = kOnes * ' ';
    uint64_t hi = Load8(text + c.length - 8);
    uint64_t lo = c.shift >= 64 ? blanks : Load8(text) << c.shift | c.fill;
    __m128i x = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    __m128i values = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    unsigned nonBlank = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')))) & 0xFFFF;
    unsigned digit = static_cast<unsigned>(_mm_movemask_epi8(isDigit));
    int first = std::countr_zero(nonBlank | 0x10000);
    unsigned want = 0xFFFFu & ~((1u << first) - 1);
    unsigned pointBit = c.point >= 0 ? 1u << c.point : 0;
    if (first >= 16 || nonBlank != want || ((digit | pointBit | (1u << first)) & want) != want
        || (digit & want) == 0 || (pointBit && text[c.point - (16 - c.length)] != '.'))
        return false;
    char lead = text[first - (16 - c.length)];
    bool negative = lead == '-';
    if (!(digit & (1u << first)) && !negative && lead != '+' && (1u << first) != pointBit)
        return false;
    __m128i dv = _mm_and_si128(values, isDigit);
    U128 d = static_cast<U128>(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(dv, dv)))) << 64
        | static_cast<uint64_t>(_mm_cvtsi128_si64(dv));
    if (pointBit) {
        // The whole part moves up a byte over the point.
        U128 below = (U128(1) << (8 * c.point)) - 1;
        d = (d & below) << 8 | (d & ~(below << 8 | 0xFF));
    }
    uint64_t value = Value8(static_cast<uint64_t>(d)) * 100000000ull + Value8(static_cast<uint64_t>(d >> 64));
    if (value > kExactLimit)
        return false;
    double v = static_cast<double>(value) / kPow10[pointBit ? 15 - c.point : 0];
    *out = negative ? -v : v;
    return true;
}

#else

bool QuickNumber(const char*, int, double*) { return false; }

#endif

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

double SlowNumber(const char* p, const char* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p == end || *p == '-' || *p == '+')
        return 0;
    {
        // Plain digits and a point, as in the quick path.
        uint64_t value = 0;
        int total = 0, fraction = 0;
        bool point = false;
        const char* q = p;
        for (; q < end && total < 19; ++q) {
            if (*q >= '0' && *q <= '9') {
                value = value * 10 + static_cast<uint64_t>(*q - '0');
                ++total;
                fraction += point;
            } else if (*q == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        bool more = q < end && ((*q | 0x20) == 'e' || (*q | 0x20) == 'x' || *q == '.' || (*q >= '0' && *q <= '9'));
        if (total > 0 && !more && value <= kExactLimit) {
            double d = static_cast<double>(value) / kPow10[fraction];
            return negative ? -d : d;
        }
    }
    double d = 0;
    std::from_chars_result r{};
    if (end - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x') {
        r = std::from_chars(p + 2, end, d, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument) // "0x" alone is the number 0
            return 0;
    } else {
        r = std::from_chars(p, end, d);
    }
    if (r.ec != std::errc())
        return 0;
    return negative ? -d : d;
}

} // namespace

double FieldNumber(const char* text, int length)
{
    if (!text || length <= 0)
        return 0;
    double d;
    if (length >= 8 && length <= 16 && QuickNumber(text, length, &d))
        return d;
    return SlowNumber(text, text + length);
}

DBFNUMBER GetNumberColumn(DBFINFO* info, const char* field)
{
    DBFNUMBER c;
    int i = GetFieldIndex(info, field);
    if (i < 0)
        return c;
    const DBFFIELD& f = info->table->fields[i];
    c.offset = f.offset;
    c.length = f.length;
    int pad = 16 - f.length;
    c.shift = pad >= 0 && pad <= 8 ? 8 * pad : 64;
    c.fill = c.shift > 0 && c.shift < 64 ? kOnes * ' ' >> (64 - c.shift) : 0;
    // Places in the 16-byte run the field is read as, right-aligned.
    c.point = f.decimals > 0 && f.decimals < 15 && f.decimals + 1 < f.length ? 15 - f.decimals : -1;
    return c;
}

namespace {

// A field of under eight bytes holding blanks, an optional sign and digits
// to its end (codes, dates, counts), as the full reader reads it; false
// for anything else.
inline bool ShortWholeNumber(const char* text, int length, double* out)
{
    int i = 0;
    while (i < length && text[i] == ' ')
        ++i;
    if (i == length) {
        *out = 0;
        return true;
    }
    const bool negative = text[i] == '-';
    if (negative || text[i] == '+')
        ++i;
    if (i == length)
        return false;
    uint32_t value = 0;
    for (; i < length; ++i) {
        const unsigned d = static_cast<unsigned char>(text[i]) - unsigned('0');
        if (d > 9)
            return false;
        value = value * 10 + d;
    }
    const double v = static_cast<double>(value);
    *out = negative ? -v : v;
    return true;
}

inline void ReadNumber(const char* row, const DBFNUMBER& c, double* out)
{
    const char* text = row + c.offset;
#if defined(__SSE2__)
    if (c.length >= 8 && c.length <= 16 && ColumnNumber(text, c, out))
        return;
#endif
    if (c.length > 0 && c.length < 8 && ShortWholeNumber(text, c.length, out))
        return;
    *out = c.length > 0 ? FieldNumber(text, c.length) : 0.0;
}

#if defined(__x86_64__)

#define QOR_TABULO_WIDE "avx512f,avx512bw,avx512dq,avx512vl,bmi,bmi2,popcnt"

// Byte moves that close the gap of a point at place p of a 16-byte field:
// the whole part moves up a byte over it, the first byte becomes 0. Row 0
// (no point) moves nothing.
struct TabuloGapShuffles
{
    alignas(16) int8_t rows[17][16];
    constexpr TabuloGapShuffles() : rows{}
    {
        for (int r = 0; r < 17; ++r)
            for (int j = 0; j < 16; ++j)
                rows[r][j] = static_cast<int8_t>(r == 0 || j > r - 1 ? j : j == 0 ? -128 : j - 1);
    }
};
constexpr TabuloGapShuffles kGapShuffles;

// The checks of ColumnNumber on four fields at once, each field a 16-bit
// lane of the byte masks: a lane of `none` is all ones where its field is no
// plain number; `firstBit` marks each field's first non-blank byte.
struct FourLaneChecks {
    __m128i none;
    __m128i firstBit;
};

__attribute__((always_inline)) inline FourLaneChecks CheckFourLanes(uint64_t nonBlank, uint64_t digit, uint64_t points,
                                                                    uint64_t dot, uint64_t sign)
{
    auto lanes = [](uint64_t m) { return _mm_cvtsi64_si128(static_cast<long long>(m)); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i nb = lanes(nonBlank), dg = lanes(digit), pb = lanes(points);
    const __m128i below = _mm_sub_epi16(zero, nb);
    const __m128i want = _mm_or_si128(nb, below);      // from the first non-blank on
    const __m128i firstBit = _mm_and_si128(nb, below); // the first non-blank
    const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_xor_si128(nb, want),
                                                  _mm_andnot_si128(_mm_or_si128(_mm_or_si128(dg, pb), firstBit), want)),
                                     _mm_andnot_si128(lanes(dot), pb));
    const __m128i leadOk = _mm_and_si128(_mm_or_si128(_mm_or_si128(dg, lanes(sign)), pb), firstBit);
    const __m128i none = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(dg, want), zero),
                                                   _mm_cmpeq_epi16(leadOk, zero)),
                                      _mm_or_si128(_mm_cmpeq_epi16(nb, zero),
                                                   _mm_xor_si128(_mm_cmpeq_epi16(bad, zero), _mm_set1_epi8(-1))));
    return {none, firstBit};
}

// Four columns of 16 bytes read at once, each as ColumnNumber reads it:
// column i's number goes to got[2 i]. Returns a bit for each column read;
// the others are left to ColumnNumber and the full reader.
__attribute__((target(QOR_TABULO_WIDE))) unsigned FourColumns(const char* row, const DBFNUMBER* const* c,
                                                               double* got)
{
    __m512i x = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c[0]->offset)));
    x = _mm512_inserti32x4(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c[1]->offset)), 1);
    x = _mm512_inserti32x4(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c[2]->offset)), 2);
    x = _mm512_inserti32x4(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c[3]->offset)), 3);
    const __m512i values = _mm512_sub_epi8(x, _mm512_set1_epi8('0'));
    const uint64_t digit = _mm512_cmple_epu8_mask(values, _mm512_set1_epi8(9));
    const uint64_t nonBlank = ~_mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(' '));
    const uint64_t dot = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('.'));
    const uint64_t minus = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('-'));
    const uint64_t sign = minus | _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('+'));
    // The column's point place per lane: the bit of the point, the byte
    // moves that close its gap, the power of ten it divides by.
    uint64_t points = 0;
    __m512i place = _mm512_set1_epi8(-1);
    __m512i scale = _mm512_set1_epi64(0);
    for (int i = 0; i < 4; ++i) {
        const int point = c[i]->point;
        if (point < 0)
            continue;
        points |= uint64_t(1) << (16 * i + point);
        place = _mm512_mask_set1_epi8(place, uint64_t(0xFFFF) << (16 * i), static_cast<char>(point));
        scale = _mm512_mask_set1_epi64(scale, static_cast<__mmask8>(1u << (2 * i)), 15 - point);
    }
    // The checks of ColumnNumber, on the four 16-bit lanes of the masks.
    auto lanes = [](uint64_t m) { return _mm_cvtsi64_si128(static_cast<long long>(m)); };
    const __m128i zero = _mm_setzero_si128();
    const FourLaneChecks checks = CheckFourLanes(nonBlank, digit, points, dot, sign);
    const __m128i firstBit = checks.firstBit;
    const __m128i none = checks.none;
    unsigned ok = _pext_u32(~static_cast<unsigned>(_mm_movemask_epi8(none)), 0x55);
    const unsigned negative =
        _pext_u32(~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(lanes(minus), firstBit), zero))),
                  0x55);
    const __m512i iota = _mm512_set_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9,
                                         8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                         15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // Bytes up to the point take the byte before them (byte 0: none, -1).
    const __m512i gaps = _mm512_mask_sub_epi8(iota, _mm512_cmple_epi8_mask(iota, place), iota, _mm512_set1_epi8(1));
    if (!ok)
        return 0;
    // Digit values (everything else 0), the point's gap closed, then the
    // sixteen digits of a lane folded into one number.
    const __m512i dv = _mm512_shuffle_epi8(_mm512_maskz_mov_epi8(digit, values), gaps);
    const __m512i pairs = _mm512_maddubs_epi16(dv, _mm512_set1_epi16(0x010A));
    const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
    const __m512i eights = _mm512_madd_epi16(_mm512_packus_epi32(quads, quads), _mm512_set1_epi32(0x00012710));
    const __mmask8 all = 0xFF;
    const __m512i whole = _mm512_add_epi64(_mm512_maskz_mul_epu32(all, eights, _mm512_set1_epi64(100000000)),
                                           _mm512_maskz_srli_epi64(all, eights, 32));
    // Lane i's number is in 64-bit element 2i.
    unsigned exact = static_cast<unsigned>(_mm512_cmple_epu64_mask(whole, _mm512_set1_epi64(kExactLimit)));
    exact = _pext_u32(exact, 0x55);
    ok &= exact;
    const __m512d tens0 = _mm512_loadu_pd(kPow10);
    const __m512d tens1 = _mm512_loadu_pd(kPow10 + 8);
    __m512d v = _mm512_div_pd(_mm512_cvtepu64_pd(whole), _mm512_permutex2var_pd(tens0, scale, tens1));
    const __mmask8 neg = static_cast<__mmask8>(_pdep_u32(negative, 0x55));
    v = _mm512_castsi512_pd(_mm512_mask_xor_epi64(_mm512_castpd_si512(v), neg, _mm512_castpd_si512(v),
                                                  _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull))));
    _mm512_store_pd(got, v);
    return ok;
}

// Columns of 16 bytes go four at a time; the rest one by one.
__attribute__((target(QOR_TABULO_WIDE))) void ReadNumbersWide(const char* row, const DBFNUMBER* columns, int count,
                                                              double* out)
{
    const DBFNUMBER* group[4];
    double* into[4];
    int n = 0;
    auto flush = [&](int lanes) {
        for (int i = lanes; i < 4; ++i) { // spare lanes repeat the first
            group[i] = group[0];
            into[i] = into[0];
        }
        alignas(64) double got[8];
        const unsigned done = lanes > 1 ? FourColumns(row, group, got) : 0;
        for (int i = 0; i < lanes; ++i) {
            if (done >> i & 1)
                *into[i] = got[2 * i];
            else
                ReadNumber(row, *group[i], into[i]);
        }
    };
    for (int i = 0; i < count; ++i) {
        if (columns[i].length != 16) {
            ReadNumber(row, columns[i], &out[i]);
            continue;
        }
        group[n] = &columns[i];
        into[n] = &out[i];
        if (++n == 4) {
            flush(4);
            n = 0;
        }
    }
    if (n)
        flush(n);
}
#undef QOR_TABULO_WIDE

// The checks of ColumnNumber on one 16-byte column from its masks: a bit
// per byte for the non-blanks and the digits. False when the full readers
// must take it; else *negative tells its sign.
inline bool PlainColumn(const char* text, int point, unsigned nonBlank, unsigned digit, bool* negative)
{
    const int first = std::countr_zero(nonBlank | 0x10000);
    const unsigned want = 0xFFFFu & ~((1u << first) - 1);
    const unsigned pointBit = point >= 0 ? 1u << point : 0;
    if (first >= 16 || nonBlank != want || ((digit | pointBit | (1u << first)) & want) != want || (digit & want) == 0
        || (pointBit && text[point] != '.'))
        return false;
    const char lead = text[first];
    *negative = lead == '-';
    return (digit & (1u << first)) || *negative || lead == '+' || (1u << first) == pointBit;
}

// Two columns of 16 bytes read at once, each as ColumnNumber reads it, one
// to a 128-bit half: the digits folded into their number in the register.
// Returns a bit for each column read into got[0] and got[1].
__attribute__((target("avx2,bmi"))) unsigned TwoColumns(const char* row, const DBFNUMBER& a, const DBFNUMBER& b,
                                                         double* got)
{
    const char* ta = row + a.offset;
    const char* tb = row + b.offset;
    const __m256i x = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(tb), reinterpret_cast<const __m128i*>(ta));
    const __m256i values = _mm256_sub_epi8(x, _mm256_set1_epi8('0'));
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(values, _mm256_set1_epi8(9)), values);
    const unsigned digit = static_cast<unsigned>(_mm256_movemask_epi8(isDigit));
    const unsigned nonBlank = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(' '))));
    bool negative[2] = {false, false};
    unsigned ok = PlainColumn(ta, a.point, nonBlank & 0xFFFF, digit & 0xFFFF, &negative[0]) ? 1u : 0u;
    ok |= PlainColumn(tb, b.point, nonBlank >> 16, digit >> 16, &negative[1]) ? 2u : 0u;
    if (!ok)
        return 0;
    // Digit values (everything else 0), the point's gap closed, then the
    // sixteen digits of a half folded into one number.
    const __m256i gaps =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(kGapShuffles.rows[b.point >= 0 ? b.point + 1 : 0]),
                            reinterpret_cast<const __m128i*>(kGapShuffles.rows[a.point >= 0 ? a.point + 1 : 0]));
    const __m256i dv = _mm256_shuffle_epi8(_mm256_and_si256(values, isDigit), gaps);
    const __m256i pairs = _mm256_maddubs_epi16(dv, _mm256_set1_epi16(0x010A));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(quads, quads), _mm256_set1_epi32(0x00012710));
    const __m256i whole = _mm256_add_epi64(_mm256_mul_epu32(eights, _mm256_set1_epi64x(100000000)),
                                           _mm256_srli_epi64(eights, 32));
    const uint64_t value[2] = {static_cast<uint64_t>(_mm256_extract_epi64(whole, 0)),
                               static_cast<uint64_t>(_mm256_extract_epi64(whole, 2))};
    if (value[0] > kExactLimit)
        ok &= ~1u;
    if (value[1] > kExactLimit)
        ok &= ~2u;
    // Both quotients in one division, each as the scalar one rounds (a
    // column refused above gives one that is not used).
    const double tenA = kPow10[a.point >= 0 ? 15 - a.point : 0];
    const double tenB = kPow10[b.point >= 0 ? 15 - b.point : 0];
    const __m128d q = _mm_div_pd(_mm_set_pd(static_cast<double>(value[1]), static_cast<double>(value[0])),
                                 _mm_set_pd(tenB, tenA));
    alignas(16) double v[2];
    _mm_store_pd(v, q);
    got[0] = negative[0] ? -v[0] : v[0];
    got[1] = negative[1] ? -v[1] : v[1];
    return ok;
}

#define QOR_TABULO_AVX2 __attribute__((target("avx2,bmi"), always_inline)) inline

QOR_TABULO_AVX2 __m256i LoadTwo(const char* row, const DBFNUMBER* hi, const DBFNUMBER* lo)
{
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + hi->offset),
                               reinterpret_cast<const __m128i*>(row + lo->offset));
}

// The byte masks of two registers: the first's 32 bits, then the second's.
QOR_TABULO_AVX2 uint64_t Bits(__m256i lo, __m256i hi)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lo)))
        | static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

QOR_TABULO_AVX2 uint64_t Equal(__m256i x0, __m256i x1, char ch)
{
    const __m256i b = _mm256_set1_epi8(ch);
    return Bits(_mm256_cmpeq_epi8(x0, b), _mm256_cmpeq_epi8(x1, b));
}

const __m128i* GapOf(const DBFNUMBER* col)
{
    return reinterpret_cast<const __m128i*>(kGapShuffles.rows[col->point >= 0 ? col->point + 1 : 0]);
}

// Digit values (everything else 0), the point's gap closed, then the
// sixteen digits of a half folded into one number: in elements 0 and 2.
QOR_TABULO_AVX2 __m256i FoldDigits(__m256i values, __m256i isDigit, __m256i gaps)
{
    const __m256i dv = _mm256_shuffle_epi8(_mm256_and_si256(values, isDigit), gaps);
    const __m256i pairs = _mm256_maddubs_epi16(dv, _mm256_set1_epi16(0x010A));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(quads, quads), _mm256_set1_epi32(0x00012710));
    return _mm256_add_epi64(_mm256_mul_epu32(eights, _mm256_set1_epi64x(100000000)), _mm256_srli_epi64(eights, 32));
}

// Four columns of 16 bytes read at once, each as ColumnNumber reads it, two
// to a 256-bit register; the checks run on the four columns' byte masks
// side by side and the four quotients in one division, with no branch on
// what the fields hold. Returns a bit for each column read into got[i].
__attribute__((target("avx2,bmi"))) unsigned FourColumnsAvx2(const char* row, const DBFNUMBER* const* c,
                                                              double* got)
{
    const __m256i x0 = LoadTwo(row, c[1], c[0]);
    const __m256i x1 = LoadTwo(row, c[3], c[2]);
    const __m256i zero8 = _mm256_set1_epi8('0');
    const __m256i nine = _mm256_set1_epi8(9);
    const __m256i v0 = _mm256_sub_epi8(x0, zero8);
    const __m256i v1 = _mm256_sub_epi8(x1, zero8);
    const __m256i d0 = _mm256_cmpeq_epi8(_mm256_min_epu8(v0, nine), v0);
    const __m256i d1 = _mm256_cmpeq_epi8(_mm256_min_epu8(v1, nine), v1);
    const uint64_t digit = Bits(d0, d1);
    const uint64_t nonBlank = ~Equal(x0, x1, ' ');
    const uint64_t dot = Equal(x0, x1, '.');
    const uint64_t minus = Equal(x0, x1, '-');
    const uint64_t sign = minus | Equal(x0, x1, '+');
    uint64_t points = 0;
    for (int i = 0; i < 4; ++i)
        if (c[i]->point >= 0)
            points |= uint64_t(1) << (16 * i + c[i]->point);
    // The checks of ColumnNumber, on the four 16-bit lanes of the masks.
    auto lanes = [](uint64_t m) { return _mm_cvtsi64_si128(static_cast<long long>(m)); };
    const __m128i zero = _mm_setzero_si128();
    const FourLaneChecks checks = CheckFourLanes(nonBlank, digit, points, dot, sign);
    const __m128i firstBit = checks.firstBit;
    const __m128i none = checks.none;
    // A bit per lane: packed to bytes, lane i is bit i.
    unsigned ok = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(none, none))) & 0xF;
    if (!ok)
        return 0;
    const unsigned positive = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(lanes(minus), firstBit), zero), zero)));
    const __m256i w0 = FoldDigits(v0, d0, _mm256_loadu2_m128i(GapOf(c[1]), GapOf(c[0]))); // columns 0, 1
    const __m256i w1 = FoldDigits(v1, d1, _mm256_loadu2_m128i(GapOf(c[3]), GapOf(c[2]))); // columns 2, 3
    // Elements 0..3 hold columns 0..3.
    const __m256i whole = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(w0, w1), 0xD8);
    const __m256i limit = _mm256_set1_epi64x(static_cast<long long>(kExactLimit));
    ok &= ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(whole, limit))));
    // Exact doubles of numbers up to 2^53: each 32-bit half made exactly,
    // the high one scaled by 2^32 exactly, their sum exact.
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000ll);
    const __m256d two52 = _mm256_set1_pd(4503599627370496.0);
    const __m256d low = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(whole, _mm256_set1_epi64x(0xFFFFFFFFll)), magic)), two52);
    const __m256d high =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(whole, 32), magic)), two52);
    const __m256d value = _mm256_add_pd(_mm256_mul_pd(high, _mm256_set1_pd(4294967296.0)), low);
    auto ten = [](const DBFNUMBER* col) { return kPow10[col->point >= 0 ? 15 - col->point : 0]; };
    __m256d v = _mm256_div_pd(value, _mm256_set_pd(ten(c[3]), ten(c[2]), ten(c[1]), ten(c[0])));
    const unsigned negative = ~positive & 0xF;
    const __m256i signs = _mm256_set_epi64x(static_cast<long long>(uint64_t(negative >> 3 & 1) << 63),
                                            static_cast<long long>(uint64_t(negative >> 2 & 1) << 63),
                                            static_cast<long long>(uint64_t(negative >> 1 & 1) << 63),
                                            static_cast<long long>(uint64_t(negative & 1) << 63));
    v = _mm256_castsi256_pd(_mm256_xor_si256(_mm256_castpd_si256(v), signs));
    _mm256_storeu_pd(got, v);
    return ok;
}
#undef QOR_TABULO_AVX2

// Columns of 16 bytes go four at a time, a pair left over two at a time;
// the rest one by one.
__attribute__((target("avx2,bmi"))) void ReadNumbersPaired(const char* row, const DBFNUMBER* columns, int count,
                                                           double* out)
{
    const DBFNUMBER* group[4];
    double* into[4];
    int n = 0;
    auto take = [&](unsigned done, const double* got, int lanes) {
        for (int i = 0; i < lanes; ++i) {
            if (done >> i & 1)
                *into[i] = got[i];
            else
                ReadNumber(row, *group[i], into[i]);
        }
    };
    for (int i = 0; i < count; ++i) {
        if (columns[i].length != 16) {
            ReadNumber(row, columns[i], &out[i]);
            continue;
        }
        group[n] = &columns[i];
        into[n] = &out[i];
        if (++n == 4) {
            double got[4];
            take(FourColumnsAvx2(row, group, got), got, 4);
            n = 0;
        }
    }
    if (n >= 2) {
        double got[2] = {0, 0};
        const unsigned done = TwoColumns(row, *group[0], *group[1], got);
        take(done, got, 2);
        group[0] = group[2];
        into[0] = into[2];
        n -= 2;
    }
    if (n == 1)
        ReadNumber(row, *group[0], into[0]);
}

#endif

} // namespace

void ReadNumbers(const char* row, const DBFNUMBER* columns, int count, double* out)
{
#if defined(__x86_64__)
    static const bool wide = QOR_CPU_SUPPORTS("avx512bw") && QOR_CPU_SUPPORTS("avx512dq")
                             && QOR_CPU_SUPPORTS("avx512vl") && QOR_CPU_SUPPORTS("bmi2");
    if (wide) {
        ReadNumbersWide(row, columns, count, out);
        return;
    }
    static const bool paired = QOR_CPU_SUPPORTS("avx2") && QOR_CPU_SUPPORTS("bmi");
    if (paired) {
        ReadNumbersPaired(row, columns, count, out);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        ReadNumber(row, columns[i], &out[i]);
}

void PrepareNumbers(const DBFNUMBER* columns, int count, DBFNUMBERS* numbers)
{
    DBFNUMBERS& n = *numbers;
    n.columns.assign(columns, columns + std::max(count, 0));
    n.groups.clear();
    n.single.clear();
#if defined(__x86_64__)
    const bool grouped = QOR_CPU_SUPPORTS("avx2");
#else
    const bool grouped = false;
#endif
    std::vector<int> lanes;
    for (int i = 0; i < count; ++i) {
        if (grouped && columns[i].length > 0 && columns[i].length <= 16)
            lanes.push_back(i);
        else
            n.single.push_back(i);
    }
    // A lone column left over is read by itself.
    if (lanes.size() % 4 == 1) {
        n.single.push_back(lanes.back());
        lanes.pop_back();
    }
    for (size_t first = 0; first < lanes.size(); first += 4) {
        DBFNUMBERS::Group g{};
        g.lanes = static_cast<int>(std::min<size_t>(4, lanes.size() - first));
        for (int l = 0; l < 4; ++l) {
            // Spare lanes repeat the first; what they read is not used.
            const int col = lanes[first + static_cast<size_t>(l < g.lanes ? l : 0)];
            const DBFNUMBER& c = columns[col];
            g.column[l] = col;
            g.at[l] = c.offset + c.length - 16;
            const int point = c.point;
            for (int j = 0; j < 16; ++j) {
                g.gaps[l / 2][16 * (l % 2) + j] = point < 0 || j > point ? static_cast<int8_t>(j)
                    : j == 0 ? static_cast<int8_t>(-128) : static_cast<int8_t>(j - 1);
                g.keep[l / 2][16 * (l % 2) + j] = j >= 16 - c.length ? -1 : 0;
                g.pointAt[l / 2][16 * (l % 2) + j] = point >= 0 && j == point ? -1 : 0;
            }
            g.shorter = g.shorter || c.length < 16;
            g.tens[l] = kPow10[point >= 0 ? 15 - point : 0];
        }
        n.groups.push_back(g);
    }
}

namespace {

#if defined(__x86_64__)

struct TabuloSigns {
    alignas(32) uint64_t masks[16][4];
    constexpr TabuloSigns() : masks{}
    {
        for (int b = 0; b < 16; ++b)
            for (int i = 0; i < 4; ++i)
                masks[b][i] = b >> i & 1 ? 0x8000000000000000ull : 0;
    }
};
constexpr TabuloSigns kSigns;

// A bit per 128-bit half of two byte masks (bits 0, 1 of the first, 2, 3
// of the second) where the half has any byte set.
inline unsigned HalvesSet(uint32_t a, uint32_t b)
{
    return unsigned((a & 0xFFFF) != 0) | unsigned((a >> 16) != 0) << 1 | unsigned((b & 0xFFFF) != 0) << 2
        | unsigned((b >> 16) != 0) << 3;
}

#define QOR_TABULO_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The digits of each 128-bit half (everything else 0, the point's gap
// closed) folded into two numbers of eight digits: 32-bit elements 0 and 1
// of the half, the first eight and the last.
QOR_TABULO_AVX2 __m256i Eights(__m256i values, __m256i isDigit, __m256i gaps)
{
    const __m256i dv = _mm256_shuffle_epi8(_mm256_and_si256(values, isDigit), gaps);
    const __m256i pairs = _mm256_maddubs_epi16(dv, _mm256_set1_epi16(0x010A));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    return _mm256_madd_epi16(_mm256_packus_epi32(quads, quads), _mm256_set1_epi32(0x00012710));
}
// The bytes of each 128-bit half (one field's 16) that do not read as
// blanks, then a '-' or none, then digits with the point at its place (at:
// -1 there), ending in a digit; d and m mark the digits and the '-'s. A
// byte shift within the halves gives each byte the one in front of it.
QOR_TABULO_AVX2 __m256i BadBytes(__m256i x, __m256i d, __m256i m, const int8_t* pointAt)
{
    const __m256i laneStarts = _mm256_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i laneEnds = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
    const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i*>(pointAt));
    const __m256i b = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(' '));
    const __m256i p = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('.'));
    const __m256i after = _mm256_or_si256(_mm256_slli_si256(b, 1), laneStarts);
    const __m256i ok = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(b, after), d),
                                       _mm256_or_si256(_mm256_and_si256(p, at), _mm256_and_si256(m, after)));
    return _mm256_or_si256(_mm256_xor_si256(ok, _mm256_set1_epi8(-1)),
                           _mm256_or_si256(_mm256_andnot_si256(p, at), _mm256_andnot_si256(d, laneEnds)));
}
#undef QOR_TABULO_AVX2

// A group's four fields in two registers (the bytes in front of a shorter
// field read as blanks), their bytes less '0', which of them are digits and
// which are a '-'.
struct GroupBytes {
    __m256i x0, x1, v0, v1, d0, d1, m0, m1;
    __attribute__((target("avx2"), always_inline)) GroupBytes(const char* row, const DBFNUMBERS::Group& g)
    {
        auto load = [row](int at) { return reinterpret_cast<const __m128i*>(row + at); };
        x0 = _mm256_loadu2_m128i(load(g.at[1]), load(g.at[0]));
        x1 = _mm256_loadu2_m128i(load(g.at[3]), load(g.at[2]));
        if (g.shorter) {
            const __m256i blank = _mm256_set1_epi8(' ');
            x0 = _mm256_blendv_epi8(blank, x0, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.keep[0])));
            x1 = _mm256_blendv_epi8(blank, x1, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.keep[1])));
        }
        const __m256i zeroChar = _mm256_set1_epi8('0'), nine = _mm256_set1_epi8(9), minus = _mm256_set1_epi8('-');
        v0 = _mm256_sub_epi8(x0, zeroChar);
        v1 = _mm256_sub_epi8(x1, zeroChar);
        d0 = _mm256_cmpeq_epi8(_mm256_min_epu8(v0, nine), v0);
        d1 = _mm256_cmpeq_epi8(_mm256_min_epu8(v1, nine), v1);
        m0 = _mm256_cmpeq_epi8(x0, minus);
        m1 = _mm256_cmpeq_epi8(x1, minus);
    }
    // The four fields' digits as whole numbers, the sign and the point not
    // yet applied: each lane's first eight digits, then its last eight.
    // Exact below 2^53: the high part times 10^8 is exact, and so is the
    // sum of two exact parts that is below it.
    __attribute__((target("avx2"), always_inline)) __m256d Whole(const DBFNUMBERS::Group& g) const
    {
        const __m256i e0 = Eights(v0, d0, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.gaps[0])));
        const __m256i e1 = Eights(v1, d1, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.gaps[1])));
        const __m256i both = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(e0, e1),
                                                         _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7));
        const __m256d high = _mm256_cvtepi32_pd(_mm256_castsi256_si128(both));
        const __m256d low = _mm256_cvtepi32_pd(_mm256_extracti128_si256(both, 1));
        return _mm256_add_pd(_mm256_mul_pd(high, _mm256_set1_pd(1e8)), low);
    }
};

// Each group's four fields at once, as ColumnNumber reads them; a field
// whose text is anything else (or a '+' sign, or a number of 2^53 and
// more) is left to ReadNumber.
__attribute__((target("avx2"))) void ReadGroupsAvx2(const char* row, const DBFNUMBERS& n, double* out)
{
    for (const DBFNUMBERS::Group& g : n.groups) {
        const GroupBytes gb(row, g);
        const __m256i &x0 = gb.x0, &x1 = gb.x1, &d0 = gb.d0, &d1 = gb.d1, &m0 = gb.m0, &m1 = gb.m1;
        // Blanks, then a '-' or none, then digits with the point at its
        // place, ending in a digit: anything else is left to ReadNumber.
        const unsigned refusedText = HalvesSet(
            static_cast<uint32_t>(_mm256_movemask_epi8(BadBytes(x0, d0, m0, g.pointAt[0]))),
            static_cast<uint32_t>(_mm256_movemask_epi8(BadBytes(x1, d1, m1, g.pointAt[1]))));
        const __m256d value = gb.Whole(g);
        const unsigned big = static_cast<unsigned>(
            _mm256_movemask_pd(_mm256_cmp_pd(value, _mm256_set1_pd(9007199254740992.0), _CMP_GE_OQ)));
        __m256d q = _mm256_div_pd(value, _mm256_load_pd(g.tens));
        const unsigned negative = HalvesSet(static_cast<uint32_t>(_mm256_movemask_epi8(m0)),
                                            static_cast<uint32_t>(_mm256_movemask_epi8(m1)));
        q = _mm256_xor_pd(q, _mm256_load_pd(reinterpret_cast<const double*>(kSigns.masks[negative])));
        const unsigned refused = refusedText | big;
        if (refused == 0 && g.lanes == 4) {
            // Each lane straight to its place (the usual case): no trip
            // through memory.
            const __m128d low2 = _mm256_castpd256_pd128(q);
            const __m128d high2 = _mm256_extractf128_pd(q, 1);
            _mm_storel_pd(&out[g.column[0]], low2);
            _mm_storeh_pd(&out[g.column[1]], low2);
            _mm_storel_pd(&out[g.column[2]], high2);
            _mm_storeh_pd(&out[g.column[3]], high2);
            continue;
        }
        alignas(32) double got[4];
        _mm256_store_pd(got, q);
        for (int l = 0; l < g.lanes; ++l) {
            const int c = g.column[l];
            if (refused >> l & 1)
                ReadNumber(row, n.columns[static_cast<size_t>(c)], &out[c]);
            else
                out[c] = got[l];
        }
    }
}

// The groups of a row read as ReadGroupsAvx2 reads fields written as
// their columns declare, with no look at single lanes: the checks of all
// groups are gathered in registers and asked once at the end. False when a
// field of the row is anything else (or 2^53 or more); what was written to
// out is then to be read again lane by lane.
__attribute__((target("avx2"))) bool ReadPlainGroupsAvx2(const char* row, const DBFNUMBERS& n, double* out)
{
    const __m256i signBit = _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ull));
    const __m256d limit = _mm256_set1_pd(9007199254740992.0);
    __m256i bad = _mm256_setzero_si256();
    __m256d big = _mm256_setzero_pd();
    for (const DBFNUMBERS::Group& g : n.groups) {
        const GroupBytes gb(row, g);
        const __m256i &x0 = gb.x0, &x1 = gb.x1, &d0 = gb.d0, &d1 = gb.d1, &m0 = gb.m0, &m1 = gb.m1;
        bad = _mm256_or_si256(bad, _mm256_or_si256(BadBytes(x0, d0, m0, g.pointAt[0]), BadBytes(x1, d1, m1, g.pointAt[1])));
        const __m256d value = gb.Whole(g);
        big = _mm256_or_pd(big, _mm256_cmp_pd(value, limit, _CMP_GE_OQ));
        __m256d q = _mm256_div_pd(value, _mm256_load_pd(g.tens));
        // A field's sign: any '-' among its bytes (the checks allow one, in
        // front). Each 16-bit word with a '-' turns negative, the words
        // saturate to bytes, a field's eight to one 64-bit element; the
        // elements come as fields 0, 2, 1, 3.
        const __m256i w0 = _mm256_or_si256(m0, _mm256_slli_epi16(m0, 8));
        const __m256i w1 = _mm256_or_si256(m1, _mm256_slli_epi16(m1, 8));
        const __m256i packed = _mm256_packs_epi16(w0, w1);
        const __m256i negative =
            _mm256_andnot_si256(_mm256_cmpeq_epi64(packed, _mm256_setzero_si256()), signBit);
        q = _mm256_xor_pd(q, _mm256_castsi256_pd(_mm256_permute4x64_epi64(negative, 0xD8)));
        // Spare lanes repeat the first lane's column and number.
        const __m128d low2 = _mm256_castpd256_pd128(q);
        const __m128d high2 = _mm256_extractf128_pd(q, 1);
        _mm_storel_pd(&out[g.column[0]], low2);
        _mm_storeh_pd(&out[g.column[1]], low2);
        _mm_storel_pd(&out[g.column[2]], high2);
        _mm_storeh_pd(&out[g.column[3]], high2);
    }
    return _mm256_testz_si256(_mm256_or_si256(bad, _mm256_castpd_si256(big)), _mm256_set1_epi8(-1));
}

#endif

} // namespace

void ReadNumbers(const char* row, const DBFNUMBERS& numbers, double* out)
{
#if defined(__x86_64__)
    // Rows as the table writes them go in one pass; a row with any other
    // field is read again, lane by lane.
    if (!numbers.groups.empty() && !ReadPlainGroupsAvx2(row, numbers, out))
        ReadGroupsAvx2(row, numbers, out);
#endif
    for (int c : numbers.single)
        ReadNumber(row, numbers.columns[static_cast<size_t>(c)], &out[c]);
}
