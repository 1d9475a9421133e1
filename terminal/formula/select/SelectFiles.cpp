#include "terminal/formula/select/SelectFiles.h"

#include "terminal/formula/SaveName.h"

#include "platform/fs/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    std::string out(8 + sizeof(Record) * f.records.size(), '\0');
    const int32_t count = int32_t(f.records.size());
    std::memcpy(&out[0], &f.combination, 4);
    std::memcpy(&out[4], &count, 4);
    if (!f.records.empty())
        std::memcpy(&out[8], f.records.data(), sizeof(Record) * f.records.size());
    return out;
}

template <class Record>
bool SelectFileParse(const std::string& bytes, int maxRecords, SelectFile<Record>* out)
{
    if (bytes.size() < 8)
        return false;
    int32_t combination, count;
    std::memcpy(&combination, bytes.data(), 4);
    std::memcpy(&count, bytes.data() + 4, 4);
    if (count < 0)
        return false;
    const size_t held = (bytes.size() - 8) / sizeof(Record);
    const size_t n = std::min({size_t(count), held, size_t(std::max(0, maxRecords))});
    out->combination = combination;
    out->records.resize(n);
    if (n)
        std::memcpy(static_cast<void*>(out->records.data()), bytes.data() + 8, n * sizeof(Record));
    return true;
}

} // namespace

std::string ConditionFileBytes(const ConditionFile& f) { return SelectFileImage(f); }
std::string CustomFileBytes(const CustomFile& f) { return SelectFileImage(f); }

bool ParseConditionFile(const std::string& bytes, int maxRecords, ConditionFile* out)
{
    if (!SelectFileParse(bytes, maxRecords, out))
        return false;
    for (ConditionRecord& r : out->records) {
        r.name[sizeof r.name - 1] = '\0';
        r.paramCount = std::clamp(r.paramCount, 0, 6);
        for (int k = r.paramCount; k < 6; ++k)
            r.params[k] = 0;
    }
    return true;
}

bool ParseCustomFile(const std::string& bytes, int maxRecords, CustomFile* out)
{
    if (!SelectFileParse(bytes, maxRecords, out))
        return false;
    for (CustomConditionRecord& r : out->records)
        r.text[sizeof r.text - 1] = '\0';
    return true;
}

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
    if (!IsPlainSaveName(name)) {
        errno = EINVAL;
        *why = std::strerror(EINVAL);
        return false;
    }
    errno = 0;
    if (!plat::WriteFileAtomic(folder + name + ext, bytes)) {
        *why = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}
