/*
 * Holds the field and structure tables in vectors that keep insertion order, each with a hash map
 * from id to vector position. Structure lookups go through Find, which checks the 16-bit range
 * first. ImportCommon fills a separate dictionary through AddField and AddStruct and moves it over
 * this one at the very end; ExportCommon writes the same layout back. Fields must be added before
 * the structures that name them. Pointers from the lookups point into the vectors, so adding,
 * importing or clearing can leave them dangling.
 */
#include "outside/ordicom/WtDict.h"

#include "platform/base/ByteOrder.h"

#include <cstring>
#include <unordered_set>

namespace {

uint16_t Get16WtDict(const uint8_t* p) { return plat::GetLe16(p); }

void Put16WtDict(std::string& out, unsigned v)
{
    char le[2];
    plat::PutLe16(le, uint16_t(v));
    out.append(le, 2);
}

constexpr size_t kHeader = 12;

} // namespace

const CWtDict::Struct* CWtDict::Find(int structureId) const
{
    // Checked before the cast: 65537 cut to 16 bits would otherwise find structure 1.
    if (structureId < 0 || structureId > 0xFFFF)
        return nullptr;
    auto it = m_structIndex.find(uint16_t(structureId));
    return it == m_structIndex.end() ? nullptr : &m_structs[it->second];
}

int CWtDict::GetFieldNum(int structureId) const
{
    const Struct* s = Find(structureId);
    return s ? int(s->fields.size()) : 0;
}

int CWtDict::GetFieldID(int structureId, int index) const
{
    const Struct* s = Find(structureId);
    if (!s || index < 0 || index >= int(s->fields.size()))
        return -1;
    return s->fields[size_t(index)];
}

const _FIELDINFO* CWtDict::GetFieldInfo(int fieldId) const
{
    if (fieldId <= 0 || fieldId > 0xFFFF)
        return nullptr;
    auto it = m_fieldIndex.find(uint16_t(fieldId));
    return it == m_fieldIndex.end() ? nullptr : &m_fields[it->second];
}

int CWtDict::GetStructID(int index) const
{
    if (index < 0 || index >= int(m_structs.size()))
        return -1;
    return m_structs[size_t(index)].id;
}

const std::vector<uint16_t>* CWtDict::StructFields(int structureId) const
{
    const Struct* s = Find(structureId);
    return s ? &s->fields : nullptr;
}

int CWtDict::FieldIndex(int structureId, int fieldId) const
{
    const Struct* s = Find(structureId);
    if (!s || fieldId <= 0 || fieldId > 0xFFFF)
        return -1;
    auto it = s->indexOf.find(uint16_t(fieldId));
    return it == s->indexOf.end() ? -1 : it->second;
}

void CWtDict::Clear()
{
    m_fields.clear();
    m_fieldIndex.clear();
    m_structs.clear();
    m_structIndex.clear();
}

int CWtDict::AddField(const _FIELDINFO& info)
{
    if (info.id == 0)
        return 0;
    _FIELDINFO copy = info;
    // A record copied from an image may fill the whole title with no NUL.
    copy.title[sizeof(copy.title) - 1] = 0;
    auto it = m_fieldIndex.find(info.id);
    // A replaced field keeps its position, so the export order and the index stay as they are.
    if (it != m_fieldIndex.end()) {
        m_fields[it->second] = copy;
    } else {
        m_fieldIndex.emplace(info.id, m_fields.size());
        m_fields.push_back(copy);
    }
    return 1;
}

int CWtDict::AddField(int id, int type, const char* title, int maxLength, int hidden)
{
    if (id <= 0 || id > 0xFFFF || maxLength < 0 || maxLength > 0xFFFF)
        return 0;
    _FIELDINFO info{};
    info.id = uint16_t(id);
    info.type = uint8_t(type);
    info.maxLength = uint16_t(maxLength);
    info.hidden = int16_t(hidden);
    // info starts zeroed and the copy stops at 20 bytes, so a longer title is cut and still ends
    // in NUL.
    if (title)
        std::strncpy(info.title, title, sizeof(info.title) - 1);
    return AddField(info);
}

int CWtDict::AddStruct(int structureId, const std::vector<int>& fieldIds)
{
    if (structureId < 0 || structureId > 0xFFFF || fieldIds.size() > size_t(kMaxStructFields))
        return 0;
    // Built apart from the tables, so a refusal at a later field leaves the dictionary unchanged.
    Struct s;
    s.id = uint16_t(structureId);
    for (int id : fieldIds) {
        // GetFieldInfo goes first because it also refuses ids outside 1 to 65535, which makes the
        // casts to 16 bits lossless.
        if (!GetFieldInfo(id) || s.indexOf.count(uint16_t(id)))
            return 0;
        s.indexOf.emplace(uint16_t(id), int(s.fields.size()));
        s.fields.push_back(uint16_t(id));
    }
    auto it = m_structIndex.find(s.id);
    if (it != m_structIndex.end()) {
        m_structs[it->second] = std::move(s);
    } else {
        m_structIndex.emplace(s.id, m_structs.size());
        m_structs.push_back(std::move(s));
    }
    return 1;
}

int CWtDict::ImportCommon(const void* image, int length)
{
    if (!image || length < int(kHeader))
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(image);
    const size_t size = size_t(length);
    if (std::memcmp(p, "QDIC", 4) != 0 || Get16WtDict(p + 4) != 1)
        return 0;
    const size_t fieldCount = Get16WtDict(p + 6);
    const size_t structCount = Get16WtDict(p + 8);
    // With two fields the image needs at least 12 + 2 * 32 = 76 bytes.
    if (kHeader + fieldCount * sizeof(_FIELDINFO) > size)
        return 0;
    CWtDict fresh;
    size_t pos = kHeader;
    for (size_t i = 0; i < fieldCount; ++i, pos += sizeof(_FIELDINFO)) {
        _FIELDINFO info;
        std::memcpy(&info, p + pos, sizeof(info));
        // AddField would silently replace a repeated id, so duplicates are refused here; seen does
        // the same for structures below.
        if (info.id == 0 || fresh.GetFieldInfo(info.id))
            return 0;
        fresh.AddField(info);
    }
    std::unordered_set<uint16_t> seen;
    for (size_t i = 0; i < structCount; ++i) {
        if (pos + 4 > size)
            return 0;
        const uint16_t id = Get16WtDict(p + pos);
        const size_t n = Get16WtDict(p + pos + 2);
        pos += 4;
        // The id bytes are checked before they are read: at pos 80 with n = 3 the image must reach
        // byte 86.
        if (n > size_t(kMaxStructFields) || pos + n * 2 > size || !seen.insert(id).second)
            return 0;
        std::vector<int> ids(n);
        for (size_t k = 0; k < n; ++k)
            ids[k] = Get16WtDict(p + pos + k * 2);
        pos += n * 2;
        if (!fresh.AddStruct(id, ids))
            return 0;
    }
    if (pos != size)
        return 0;
    *this = std::move(fresh);
    return 1;
}

std::string CWtDict::ExportCommon() const
{
    std::string out("QDIC", 4);
    Put16WtDict(out, 1);
    Put16WtDict(out, unsigned(m_fields.size()));
    Put16WtDict(out, unsigned(m_structs.size()));
    // Bytes 10 and 11; ImportCommon does not look at them.
    Put16WtDict(out, 0);
    for (const _FIELDINFO& f : m_fields)
        out.append(reinterpret_cast<const char*>(&f), sizeof(f));
    for (const Struct& s : m_structs) {
        Put16WtDict(out, s.id);
        Put16WtDict(out, unsigned(s.fields.size()));
        for (uint16_t id : s.fields)
            Put16WtDict(out, id);
    }
    return out;
}
