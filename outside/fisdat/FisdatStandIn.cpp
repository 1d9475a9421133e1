// The stand-in fundamentals-data library: the catalogue and the records of
// the program folder's Fisdat\ (the layout is in Fisdat.h), loaded once by
// Fisdat_Init and answered from memory.
//
// Built three more times for the terminal's tests: FISDAT_NO_FIELD_INFO
// leaves GetFieldInfo out, FISDAT_REFUSE_INIT refuses Fisdat_Init, and
// FISDAT_COUNT_CALLS exports FisdatTestGetDataCalls, the number of
// Fisdat_GetData calls so far.
#include "outside/fisdat/Fisdat.h"

#include "platform/fs/Path.h"
#include "platform/base/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

// C linkage keeps the names unmangled, so a loader can look them up as written, and default
// visibility exports them even from a build that hides symbols.
#define FISDAT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FisdatField {
    char type = 0;
    int size = 0;
    int offset = 0;
    std::string name;
};

// Identifies a record within one structure. The structure id is not part of it because each
// structure has its own index.
struct FisdatKey {
    uint64_t code = 0;
    int32_t period = 0;
    int16_t market = 0;
    bool operator==(const FisdatKey& o) const { return code == o.code && period == o.period && market == o.market; }
};

struct FisdatKeyHash {
    size_t operator()(const FisdatKey& k) const
    {
        uint64_t h = k.code * 0x9E3779B97F4A7C15ull;
        // Market fills the low 16 bits and period the bits above, so the two do not overlap. The
        // unsigned casts stop a negative value from spreading its sign over the upper bits.
        h ^= (static_cast<uint64_t>(static_cast<uint32_t>(k.period)) << 16) ^ static_cast<uint16_t>(k.market);
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

struct FisdatStruct {
    int16_t id = 0;
    std::string name;
    std::vector<FisdatField> fields;
    int recordSize = 0;
    std::vector<char> records; // recordSize bytes each
    // Maps a key to a record number; the record's bytes start at that number times recordSize.
    std::unordered_map<FisdatKey, uint32_t, FisdatKeyHash> index;
};

struct FisdatState {
    bool ready = false;
    std::vector<FisdatStruct> structs;
#ifdef FISDAT_COUNT_CALLS
    // Part of the state, so Fisdat_Init and Fisdat_Uninit set the count back to zero.
    long getDataCalls = 0;
#endif
};
#ifdef FISDAT_COUNT_CALLS
// What the last Fisdat_Init was given, for the test that checks it.
std::string g_testInitUser;
// Just the length is kept, not the password.
size_t g_testInitPasswordLength = 0;
#endif

FisdatState g_fisdat;

// Packs the first six characters into a number, first character highest, with blanks for missing
// ones: "ABC" gives 0x414243202020. Records and queries both pass through here, so a short code
// matches its blank-padded form.
uint64_t PackCode(const char* code)
{
    uint64_t v = 0;
    for (int i = 0; i < 6; ++i) {
        const unsigned char c = code && code[i] ? static_cast<unsigned char>(code[i]) : ' ';
        v = v << 8 | c;
        // Once the terminator is met the pointer is dropped, so the remaining rounds add blanks
        // and do not read past the string.
        if (!code || !code[i])
            code = nullptr;
    }
    return v;
}

uint32_t Le32(const unsigned char* p) { return plat::GetLe32(p); }

bool ReadFile(const std::string& winPath, std::string* out)
{
    std::ifstream in(plat::ToNativePath(winPath), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// The record size of a structure: the end of its last field that lies
// inside the 32768-byte record. Fields that do not are listed as the
// catalogue gives them (the caller must not read them) and hold nothing.
void FinishStruct(FisdatStruct& s)
{
    // Takes the furthest end, whatever the order of the fields: 4 bytes at offset 0 and 8 at
    // offset 4 give 12. The test subtracts the size from the limit because adding it to a huge
    // offset could overflow.
    s.recordSize = 0;
    for (const FisdatField& f : s.fields)
        if (f.size > 0 && f.offset >= 0 && f.offset <= kFisdatRecordSize - f.size)
            s.recordSize = std::max(s.recordSize, f.offset + f.size);
}

// Collects one structure at a time in s. The next struct line or the end of the text hands it
// over, and a malformed line marks the whole structure bad so that it is dropped with all its
// fields.
void ParseCatalogue(const std::string& text, std::vector<FisdatStruct>* out)
{
    std::istringstream lines(text);
    std::string line;
    bool current = false, bad = false;
    FisdatStruct s;
    auto flush = [&] {
        if (current && !bad) {
            FinishStruct(s);
            out->push_back(std::move(s));
        }
        // s was moved from or rejected, so it starts afresh before the next structure.
        s = FisdatStruct{};
        current = bad = false;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        if (word == "struct") {
            flush();
            unsigned id = 0;
            std::string idText;
            // Set before the id is checked: field lines below a bad struct line then belong to
            // that rejected structure and are dropped with it.
            current = true;
            // The upper limit keeps the id positive in 16 bits; a minus sign wraps to a large
            // unsigned number and is refused as well.
            if (!(words >> idText) || std::sscanf(idText.c_str(), "%x", &id) != 1 || id > 0x7FFF) {
                bad = true;
                continue;
            }
            s.id = static_cast<int16_t>(id);
            words >> s.name;
        } else if (word == "field" && current) {
            FisdatField f;
            std::string type;
            // The type may be any single character; size and offset are not checked for range
            // here, as FinishStruct sorts that out.
            if (!(words >> type >> f.size >> f.offset >> f.name) || type.size() != 1) {
                bad = true;
                continue;
            }
            f.type = type[0];
            s.fields.push_back(f);
        }
    }
    flush();
}

// Fills the records and index of one structure from its file. When the file is absent or does not
// match, the structure stays listed in the catalogue and has no records.
void LoadRecords(const std::string& folder, FisdatStruct& s)
{
    char name[32];
    std::snprintf(name, sizeof name, "CW%04X.dat", static_cast<unsigned>(static_cast<uint16_t>(s.id)));
    std::string bytes;
    if (!ReadFile(folder + name, &bytes) || bytes.size() < 16 || bytes.compare(0, 4, "FSDT") != 0)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t id = Le32(p + 4), size = Le32(p + 8), count = Le32(p + 12);
    // The sizes must agree exactly, because records are later copied by the catalogue's size and
    // read at its offsets. This also bounds size to 32768 before it is used in the sums below.
    if (id != static_cast<uint16_t>(s.id) || size != static_cast<uint32_t>(s.recordSize))
        return;
    // Market, code and period take 2 + 6 + 4 bytes ahead of the record.
    const size_t entry = 12 + size;
    const size_t available = (bytes.size() - 16) / entry;
    // The header's count is capped by what the file holds. With 20-byte records an entry is 32
    // bytes, so a 100-byte file has (100 - 16) / 32 = 2 whole entries even if the header says 5.
    const size_t n = std::min<size_t>(count, available);
    s.records.resize(n * size);
    s.index.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* e = p + 16 + i * entry;
        FisdatKey key;
        key.market = static_cast<int16_t>(e[0] | e[1] << 8);
        // The seventh byte stays zero and ends the string for PackCode.
        char code[7] = {};
        std::memcpy(code, e + 2, 6);
        key.code = PackCode(code);
        key.period = static_cast<int32_t>(Le32(e + 8));
        std::memcpy(s.records.data() + i * size, e + 12, size);
        // If a key occurs twice, the later record wins.
        s.index[key] = static_cast<uint32_t>(i);
    }
}

// Returns the first structure with this id. The pointer holds until the next Fisdat_Init or
// Fisdat_Uninit replaces the state.
const FisdatStruct* FindStruct(int16_t id)
{
    for (const FisdatStruct& s : g_fisdat.structs)
        if (s.id == id)
            return &s;
    return nullptr;
}

} // namespace

FISDAT_EXPORT int Fisdat_Init(const char* user, const char* password, int, int, const char* programFolder,
                              const char*, const char*, int)
{
#ifdef FISDAT_COUNT_CALLS
    g_testInitUser = user ? user : "";
    g_testInitPasswordLength = password ? std::strlen(password) : 0;
#else
    (void)user;
    (void)password;
#endif
    // Everything from an earlier call goes first, so two loads do not mix.
    g_fisdat = FisdatState{};
    std::string folder = programFolder ? programFolder : "";
    // An empty folder gets no separator, which leaves a path relative to the current directory.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    folder += "Fisdat\\";
    std::string catalogue;
    if (ReadFile(folder + "catalog.txt", &catalogue))
        ParseCatalogue(catalogue, &g_fisdat.structs);
    for (FisdatStruct& s : g_fisdat.structs)
        LoadRecords(folder, s);
#ifdef FISDAT_REFUSE_INIT
    // Discards what was just loaded, so the other exports answer as if nothing had been
    // initialised.
    g_fisdat = FisdatState{};
    return 0;
#else
    // No catalogue is no error: a library without figures answers nothing.
    g_fisdat.ready = true;
    return 1;
#endif
}

// Looks up the structure, then the record in its index. When the answer is 0 the caller's buffer
// is left untouched.
FISDAT_EXPORT int Fisdat_GetData(const char* code, int16_t market, int, int, int period, int, int, int, int, int,
                                 int16_t structId, char* record, int, int)
{
#ifdef FISDAT_COUNT_CALLS
    ++g_fisdat.getDataCalls;
#endif
    if (!g_fisdat.ready || !code || !record)
        return 0;
    const FisdatStruct* s = FindStruct(structId);
    if (!s)
        return 0;
    const auto found = s->index.find(FisdatKey{PackCode(code), period, market});
    if (found == s->index.end())
        return 0;
    const size_t at = static_cast<size_t>(found->second) * static_cast<size_t>(s->recordSize);
    std::memcpy(record, s->records.data() + at, static_cast<size_t>(s->recordSize));
    // FinishStruct keeps recordSize within 32768, so the remaining length cannot be negative.
    std::memset(record + s->recordSize, 0, static_cast<size_t>(kFisdatRecordSize - s->recordSize));
    return 1;
}

FISDAT_EXPORT void Fisdat_Uninit() { g_fisdat = FisdatState{}; }

FISDAT_EXPORT int GetStructCount() { return static_cast<int>(g_fisdat.structs.size()); }

// Takes a position in catalogue order, from 0 to GetStructCount() - 1. Null outputs are skipped,
// and extra receives the record size.
FISDAT_EXPORT int GetStructInfo(int index, int* fieldCount, int16_t* id, int32_t* extra)
{
    if (index < 0 || index >= static_cast<int>(g_fisdat.structs.size()))
        return 0;
    const FisdatStruct& s = g_fisdat.structs[static_cast<size_t>(index)];
    if (fieldCount)
        *fieldCount = static_cast<int>(s.fields.size());
    if (id)
        *id = s.id;
    if (extra)
        *extra = s.recordSize;
    return 1;
}

#ifndef FISDAT_NO_FIELD_INFO
// Takes the structure's id, not the position GetStructInfo uses. Fields outside the record are
// reported too, with their size and offset as given.
FISDAT_EXPORT int GetFieldInfo(int16_t structId, int fieldIndex, char* type, int* size, int* offset,
                               const char** name, int32_t* extra)
{
    const FisdatStruct* s = FindStruct(structId);
    if (!s || fieldIndex < 0 || fieldIndex >= static_cast<int>(s->fields.size()))
        return 0;
    const FisdatField& f = s->fields[static_cast<size_t>(fieldIndex)];
    if (type)
        *type = f.type;
    if (size)
        *size = f.size;
    if (offset)
        *offset = f.offset;
    // Points into the library's own state, so the caller must copy the name if it is needed after
    // Fisdat_Init or Fisdat_Uninit.
    if (name)
        *name = f.name.c_str();
    if (extra)
        *extra = 0;
    return 1;
}
#endif

#ifdef FISDAT_COUNT_CALLS
FISDAT_EXPORT long FisdatTestGetDataCalls() { return g_fisdat.getDataCalls; }
// The text belongs to the library and changes with the next Fisdat_Init; Fisdat_Uninit leaves it
// as it is.
FISDAT_EXPORT const char* FisdatTestInitUser() { return g_testInitUser.c_str(); }
FISDAT_EXPORT long FisdatTestInitPasswordLength() { return static_cast<long>(g_testInitPasswordLength); }
#endif
