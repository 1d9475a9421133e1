/*
 * Turns lists of screening conditions into file images and back, and reads and writes those files.
 * Both kinds share one layout, an 8-byte header of combination and count followed by packed
 * records, so templates do the common work and a reader function per record type fills in the
 * fields. Reading fetches a bounded start of the file and then parses it, limiting the count by
 * what the bytes hold. Writing takes a finished image, checks the name and replaces the file in
 * one step.
 */
#include "terminal/formula/select/SelectFiles.h"

#include "terminal/formula/SaveName.h"

#include "shared/quote/HqFraming.h"

#include "platform/fs/File.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

// The four threshold bytes carry no type of their own, so the caller must pick the accessor that
// fits the field's value type. The bytes of float 1.0 read as an integer give 1065353216.
float CustomThresholdFloat(const CustomConditionRecord& r)
{
    float v;
    std::memcpy(&v, r.threshold, 4);
    return v;
}

int32_t CustomThresholdInt(const CustomConditionRecord& r)
{
    int32_t v;
    std::memcpy(&v, r.threshold, 4);
    return v;
}

void SetCustomThreshold(CustomConditionRecord& r, float v) { std::memcpy(r.threshold, &v, 4); }
void SetCustomThreshold(CustomConditionRecord& r, int32_t v) { std::memcpy(r.threshold, &v, 4); }

std::string ConditionName(const ConditionRecord& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }
std::string CustomText(const CustomConditionRecord& r) { return std::string(r.text, strnlen(r.text, sizeof r.text)); }

namespace {

template <class Record>
std::string SelectFileImage(const SelectFile<Record>& f)
{
    // Two condition records give 8 + 2 * 46 = 100 bytes.
    std::string out(8 + sizeof(Record) * f.records.size(), '\0');
    const int32_t count = int32_t(f.records.size());
    std::memcpy(&out[0], &f.combination, 4);
    std::memcpy(&out[4], &count, 4);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!f.records.empty())
        std::memcpy(&out[8], f.records.data(), sizeof(Record) * f.records.size());
    return out;
}

// The records are packed: each field is read from its bytes, never through
// a reference to a misaligned member.
void ReadConditionRecord(const uint8_t* p, ConditionRecord& r)
{
    std::memcpy(r.name, p, sizeof r.name);
    r.name[sizeof r.name - 1] = '\0';
    // Keeps later loops over params within the array: a stored 9 becomes 6 and a stored -1 becomes
    // 0.
    const int32_t count = std::clamp(int32_t(HqGet32(p + offsetof(ConditionRecord, paramCount))), 0, 6);
    r.paramCount = count;
    for (int k = 0; k < 6; ++k)
        r.params[k] = k < count ? int32_t(HqGet32(p + offsetof(ConditionRecord, params) + 4 * k)) : 0;
    r.period = int32_t(HqGet32(p + offsetof(ConditionRecord, period)));
}

void ReadCustomRecord(const uint8_t* p, CustomConditionRecord& r)
{
    r.field = int16_t(HqGet16(p + offsetof(CustomConditionRecord, field)));
    r.compare = int32_t(HqGet32(p + offsetof(CustomConditionRecord, compare)));
    std::memcpy(r.threshold, p + offsetof(CustomConditionRecord, threshold), sizeof r.threshold);
    std::memcpy(r.text, p + offsetof(CustomConditionRecord, text), sizeof r.text);
    r.text[sizeof r.text - 1] = '\0';
}

// On false out is left untouched; on true its old records are replaced.
template <class Record, class ReadRecord>
bool SelectFileParse(const std::string& bytes, int maxRecords, SelectFile<Record>* out, ReadRecord read)
{
    if (bytes.size() < 8)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t combination = int32_t(HqGet32(p)), count = int32_t(HqGet32(p + 4));
    if (count < 0)
        return false;
    // Whole records only, a cut-off last one is dropped: 120 bytes of a condition file hold (120 -
    // 8) / 46 = 2.
    const size_t held = (bytes.size() - 8) / sizeof(Record);
    // The negative count was refused above, so the cast to size_t cannot wrap. A count of 5 with 2
    // records held gives 2.
    const size_t n = std::min({size_t(count), held, size_t(std::max(0, maxRecords))});
    out->combination = combination;
    out->records.assign(n, Record{});
    for (size_t i = 0; i < n; ++i)
        read(p + 8 + i * sizeof(Record), out->records[i]);
    return true;
}

// The header and the first maxRecords records; what follows them is never
// read, however long the file is.
template <class Record>
bool SelectFileStart(const std::string& winPath, int maxRecords, std::string& bytes)
{
    // A negative maxRecords counts as 0 and fetches the header alone.
    bytes.assign(8 + sizeof(Record) * size_t(std::max(0, maxRecords)), '\0');
    size_t got = 0;
    bool whole = false;
    if (!plat::ReadFileStart(winPath, bytes.data(), bytes.size(), &got, &whole))
        return false;
    // A short file leaves fewer bytes than asked for; without the cut the zero padding would be
    // parsed as records.
    bytes.resize(got);
    return true;
}

} // namespace

std::string ConditionFileBytes(const ConditionFile& f) { return SelectFileImage(f); }
std::string CustomFileBytes(const CustomFile& f) { return SelectFileImage(f); }

bool ParseConditionFile(const std::string& bytes, int maxRecords, ConditionFile* out)
{
    return SelectFileParse(bytes, maxRecords, out, ReadConditionRecord);
}

bool ParseCustomFile(const std::string& bytes, int maxRecords, CustomFile* out)
{
    return SelectFileParse(bytes, maxRecords, out, ReadCustomRecord);
}

bool ReadConditionFile(const std::string& winPath, int maxRecords, ConditionFile* out)
{
    std::string bytes;
    return SelectFileStart<ConditionRecord>(winPath, maxRecords, bytes) && ParseConditionFile(bytes, maxRecords, out);
}

bool ReadCustomFile(const std::string& winPath, int maxRecords, CustomFile* out)
{
    std::string bytes;
    return SelectFileStart<CustomConditionRecord>(winPath, maxRecords, bytes) && ParseCustomFile(bytes, maxRecords, out);
}

// Records named A and B give "A_B" before the folding; an empty list folds an empty string.
std::string ProposeConditionFileName(const std::vector<ConditionRecord>& records)
{
    std::string s;
    for (size_t i = 0; i < records.size(); ++i)
        s += (i ? "_" : "") + ConditionName(records[i]);
    return FoldSaveName(s);
}

bool WriteSelectFile(const std::string& folder, const std::string& name, const char* ext, const std::string& bytes,
                     std::string* why)
{
    // The name is checked before it is joined to the folder, since the joined path is used as it
    // stands.
    if (!IsPlainSaveName(name)) {
        errno = EINVAL;
        *why = std::strerror(EINVAL);
        return false;
    }
    // Cleared so that an older error is not reported as the reason; if the write fails without
    // setting errno, the reason given is EIO.
    errno = 0;
    if (!plat::WriteFileAtomic(folder + name + ext, bytes)) {
        *why = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}
