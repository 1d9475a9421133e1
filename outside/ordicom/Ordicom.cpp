/*
 * Packs and reads a message in a buffer that the caller provides: a header, an error text, then
 * rows whose fields are each a 16-bit length and its bytes, in the dictionary's field order.
 * CreateStruct ties a structure to a buffer and either opens an existing message for reading or
 * waits for InitBuffer to start a new one. While packing, SetItemValue gathers one row in memory
 * and AddLine writes it out. Header lengths and counts are updated with each change, and
 * m_lineStart keeps the row offsets that the getters use in both modes.
 */
#include "outside/ordicom/Ordicom.h"

#include "platform/base/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t Get16(const uint8_t* p) { return plat::GetLe16(p); }

uint32_t Get32(const uint8_t* p) { return plat::GetLe32(p); }

void Put16(uint8_t* p, unsigned v) { plat::PutLe16(p, uint16_t(v)); }

void Put32(uint8_t* p, uint32_t v) { plat::PutLe32(p, v); }

// Writes through a volatile pointer so that the compiler cannot drop the zeroing as a dead store.
// It must run before clear(), after which the size is 0.
void Wipe(std::string& s)
{
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// Returns the full length even when the copy is cut, so a caller can tell: 10 bytes into a buffer
// of 4 copies 3 and a zero, and returns 10. With a null out it just reports the length.
int CopyOut(const uint8_t* value, int length, char* out, int size)
{
    if (out && size > 0) {
        const int n = std::min(length, size - 1);
        if (n > 0)
            std::memcpy(out, value, size_t(n));
        out[std::max(n, 0)] = 0;
    }
    return length;
}

} // namespace

COrdicom::COrdicom(const CWtDict* dict)
    : m_dict(dict)
{
}

COrdicom::COrdicom(const COrdicom& other)
{
    *this = other;
}

// Both objects then point at the same buffer, but each keeps its own used length and row offsets,
// so a row added through one is unknown to the other.
COrdicom& COrdicom::operator=(const COrdicom& other)
{
    // Without this test, WipeRow would erase the very values about to be copied.
    if (this == &other)
        return *this;
    // Zeroes the old values first, since assigning the vector would release them unwiped.
    WipeRow();
    m_dict = other.m_dict;
    m_fields = other.m_fields;
    m_structure = other.m_structure;
    m_buf = other.m_buf;
    m_capacity = other.m_capacity;
    m_mode = other.m_mode;
    m_row = other.m_row;
    m_secret = other.m_secret;
    m_rowOpen = other.m_rowOpen;
    m_used = other.m_used;
    m_lineStart = other.m_lineStart;
    m_line = other.m_line;
    return *this;
}

COrdicom::~COrdicom()
{
    WipeRow();
}

// The field list belonged to the old dictionary, so the object goes back to no mode and
// CreateStruct must be called again.
void COrdicom::SetDict(const CWtDict* dict)
{
    m_dict = dict;
    m_mode = Mode::None;
    m_fields = nullptr;
}

// Empties the values but keeps one entry per field, so the next row can be filled at once.
void COrdicom::WipeRow()
{
    for (std::string& v : m_row)
        Wipe(v);
    std::fill(m_secret.begin(), m_secret.end(), false);
}

// Returns 0 on success, 1 for an unknown structure or no dictionary, 2 for a bad buffer, and 3 for
// a buffer that starts with the mark QO but does not parse. After a failure the mode is None and
// the other calls refuse to work, InitBuffer included.
int COrdicom::CreateStruct(int structureId, void* buffer, int length)
{
    WipeRow();
    m_mode = Mode::None;
    m_rowOpen = false;
    m_lineStart.clear();
    m_line = 0;
    m_used = 0;
    m_fields = m_dict ? m_dict->StructFields(structureId) : nullptr;
    if (!m_fields)
        return 1;
    if (!buffer || length < 0)
        return 2;
    m_structure = structureId;
    m_buf = static_cast<uint8_t*>(buffer);
    m_capacity = length;
    m_row.assign(m_fields->size(), std::string());
    m_secret.assign(m_fields->size(), false);
    if (length >= 2 && m_buf[0] == 'Q' && m_buf[1] == 'O') {
        if (!ParseForReading()) {
            m_mode = Mode::None;
            return 3;
        }
        m_mode = Mode::Reading;
        return 0;
    }
    m_mode = Mode::Fresh;
    return 0;
}

// Walks the whole message once and notes where each row starts. The getters follow the stored
// lengths without checking them again, so whatever they rely on has to be established here.
bool COrdicom::ParseForReading()
{
    if (m_capacity < kHeaderSize)
        return false;
    const uint8_t* p = m_buf;
    if (Get16(p + 2) != uint16_t(m_structure))
        return false;
    const uint32_t used = Get32(p + 4);
    const uint32_t lines = Get32(p + 16);
    const uint32_t perRow = Get16(p + 20);
    const uint32_t errLen = Get16(p + 22);
    // Ties the used length to the real capacity, which bounds each later read, and makes sure that
    // the subtraction for body cannot wrap below zero.
    if (used < uint32_t(kHeaderSize) || used > uint32_t(m_capacity) || perRow != m_fields->size() || errLen > uint32_t(kMaxErrorText)
        || kHeaderSize + errLen > used)
        return false;
    // Every row needs at least two bytes per field, so a row count past the
    // end is refused before anything is reserved for it.
    const uint32_t body = used - kHeaderSize - errLen;
    // With 2 fields per row and a body of 40 bytes, at most 10 rows can fit.
    if (perRow == 0 ? lines != 0 : lines > body / (2 * perRow))
        return false;
    m_lineStart.reserve(lines);
    uint32_t pos = kHeaderSize + errLen;
    for (uint32_t line = 0; line < lines; ++line) {
        m_lineStart.push_back(int(pos));
        for (uint32_t f = 0; f < perRow; ++f) {
            if (pos + 2 > used)
                return false;
            const uint32_t n = Get16(p + pos);
            pos += 2;
            if (pos + n > used)
                return false;
            pos += n;
        }
    }
    // The rows must end exactly at the used length; left-over bytes make the message invalid.
    if (pos != used)
        return false;
    m_used = int(used);
    m_line = lines > 0 ? 1 : 0;
    return true;
}

void COrdicom::PutHeader32(int offset, uint32_t v)
{
    Put32(m_buf + offset, v);
}

int COrdicom::ErrorLength() const
{
    return Get16(m_buf + 22);
}

// Starts an empty message, also over one that was being read or packed, whose rows are then lost.
// A buffer too small for the header is refused here, as CreateStruct accepts it.
int COrdicom::InitBuffer()
{
    if (m_mode == Mode::None || !m_buf || m_capacity < kHeaderSize)
        return -1;
    WipeRow();
    std::memset(m_buf, 0, kHeaderSize);
    m_buf[0] = 'Q';
    m_buf[1] = 'O';
    Put16(m_buf + 2, unsigned(m_structure));
    PutHeader32(4, kHeaderSize);
    Put16(m_buf + 20, unsigned(m_fields->size()));
    m_used = kHeaderSize;
    m_lineStart.clear();
    m_line = 0;
    m_rowOpen = true;
    m_mode = Mode::Packing;
    return 0;
}

int COrdicom::SetItemValue(int fieldId, const char* text, int flag)
{
    if (m_mode != Mode::Packing || !m_rowOpen)
        return -1;
    const int index = m_dict->FieldIndex(m_structure, fieldId);
    if (index < 0)
        return -1;
    size_t n = text ? std::strlen(text) : 0;
    const _FIELDINFO* info = m_dict->GetFieldInfo(fieldId);
    // Without a maximum in the dictionary the limit is 0xFFFF, the most a 16-bit length can state.
    // Longer text is cut to the limit in bytes and the call still returns 0.
    const size_t limit = info && info->maxLength ? info->maxLength : 0xFFFF;
    n = std::min(n, limit);
    Wipe(m_row[size_t(index)]);
    m_row[size_t(index)].assign(text ? text : "", n);
    m_secret[size_t(index)] = m_secret[size_t(index)] || flag == 1;
    return 0;
}

int COrdicom::AddLine()
{
    if (m_mode != Mode::Packing || !m_rowOpen)
        return -1;
    size_t need = 0;
    for (const std::string& v : m_row)
        need += 2 + v.size();
    // Tested before anything is written, so on failure the buffer and the gathered row are both
    // unchanged.
    if (size_t(m_used) + need > size_t(m_capacity))
        return -1;
    const int start = m_used;
    uint8_t* p = m_buf + m_used;
    // Fields never set are written with length 0, which keeps the field count equal in each row.
    // The values "AB" and "" take 6 bytes: 2, 0, A, B, 0, 0.
    for (const std::string& v : m_row) {
        Put16(p, unsigned(v.size()));
        std::memcpy(p + 2, v.data(), v.size());
        p += 2 + v.size();
    }
    m_used += int(need);
    m_lineStart.push_back(start);
    PutHeader32(4, uint32_t(m_used));
    PutHeader32(16, uint32_t(m_lineStart.size()));
    WipeRow();
    return 0;
}

int COrdicom::GetUsedBufferLen() const
{
    return (m_mode == Mode::Packing || m_mode == Mode::Reading) ? m_used : 0;
}

int COrdicom::SetReturnNo(int value)
{
    if (m_mode != Mode::Packing)
        return -1;
    PutHeader32(8, uint32_t(value));
    return 0;
}

int COrdicom::SetTotalReturn(int value)
{
    if (m_mode != Mode::Packing)
        return -1;
    PutHeader32(12, uint32_t(value));
    return 0;
}

// Can be called before or after rows are added, because rows already packed are moved to make
// room. A null text removes the message.
int COrdicom::SetErrmsg(const char* text)
{
    if (m_mode != Mode::Packing)
        return -1;
    const int n = text ? int(std::strlen(text)) : 0;
    const int old = ErrorLength();
    if (n > kMaxErrorText || m_used - old + n > m_capacity)
        return -1;
    // The rows follow the text: move them.
    std::memmove(m_buf + kHeaderSize + n, m_buf + kHeaderSize + old, size_t(m_used - kHeaderSize - old));
    if (n)
        std::memcpy(m_buf + kHeaderSize, text, size_t(n));
    // If the text grows from 3 to 8 bytes, each row offset and the used length go up by 5.
    for (int& s : m_lineStart)
        s += n - old;
    m_used += n - old;
    Put16(m_buf + 22, unsigned(n));
    PutHeader32(4, uint32_t(m_used));
    return 0;
}

int COrdicom::GetReturnNo() const
{
    if (m_mode != Mode::Reading && m_mode != Mode::Packing)
        return -1;
    return int32_t(Get32(m_buf + 8));
}

int COrdicom::GetErrmsg(char* out, int size) const
{
    if (m_mode != Mode::Reading && m_mode != Mode::Packing)
        return CopyOut(nullptr, 0, out, size);
    return CopyOut(m_buf + kHeaderSize, ErrorLength(), out, size);
}

int COrdicom::GetTotalReturn() const
{
    if (m_mode != Mode::Reading && m_mode != Mode::Packing)
        return 0;
    return int32_t(Get32(m_buf + 12));
}

int COrdicom::GetLineCount() const
{
    return (m_mode == Mode::Reading || m_mode == Mode::Packing) ? int(m_lineStart.size()) : 0;
}

// Rows count from 1. A line out of range returns -1 and leaves the current row as it was.
int COrdicom::MoveToLine(int line)
{
    if (m_mode != Mode::Reading && m_mode != Mode::Packing)
        return -1;
    if (line < 1 || line > int(m_lineStart.size()))
        return -1;
    m_line = line;
    return 0;
}

// After opening a message for reading, row 1 is already current, so the first call goes to row 2.
// While packing, no row is current at first and the call goes to row 1.
int COrdicom::MoveNext()
{
    return MoveToLine(m_line + 1);
}

// Position counts from 0, unlike the row number. The output is emptied first, so a failed call
// leaves an empty string, not old content.
int COrdicom::GetItemValue(int position, char* out, int size, int flag) const
{
    (void)flag;
    CopyOut(nullptr, 0, out, size);
    if ((m_mode != Mode::Reading && m_mode != Mode::Packing) || m_line < 1 || m_line > int(m_lineStart.size()) || position < 0
        || position >= int(m_fields->size()))
        return -1;
    const uint8_t* p = m_buf + m_lineStart[size_t(m_line - 1)];
    // Values have no fixed offsets, so each earlier one is stepped over by its length. For "AB",
    // "" and "C", position 2 starts 4 + 2 = 6 bytes into the row.
    for (int i = 0; i < position; ++i)
        p += 2 + Get16(p);
    return CopyOut(p + 2, Get16(p), out, size);
}

int COrdicom::GetItemValueFromID(int fieldId, char* out, int size, int flag) const
{
    CopyOut(nullptr, 0, out, size);
    if (m_mode != Mode::Reading && m_mode != Mode::Packing)
        return -1;
    const int index = m_dict ? m_dict->FieldIndex(m_structure, fieldId) : -1;
    if (index < 0)
        return -1;
    return GetItemValue(index, out, size, flag);
}
