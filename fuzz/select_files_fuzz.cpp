// Condition (.con) and custom condition (.cus) files as users and old
// versions leave them: both readers over the same bytes, and what they read
// written back and read again unchanged.

#include "terminal/formula/select/SelectFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <class File, class Parse, class Write>
void SelectFilesFuzzOne(const std::string& bytes, int max, Parse parse, Write write)
{
    File f;
    if (!parse(bytes, max, &f))
        return;
    if (int(f.records.size()) > max || f.records.size() > (bytes.size() - 8) / sizeof(f.records[0]))
        std::abort(); // more records than the list or the file holds
    File again;
    if (!parse(write(f), max, &again) || write(again) != write(f))
        std::abort(); // what was read does not survive a save
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    SelectFilesFuzzOne<ConditionFile>(bytes, 29, ParseConditionFile, ConditionFileBytes);
    SelectFilesFuzzOne<CustomFile>(bytes, 50, ParseCustomFile, CustomFileBytes);
    ConditionFile con;
    if (ParseConditionFile(bytes, 29, &con)) {
        for (const ConditionRecord& r : con.records)
            if (ConditionName(r).size() > 13 || r.paramCount < 0 || r.paramCount > 6)
                std::abort();
        ProposeConditionFileName(con.records);
    }
    CustomFile cus;
    if (ParseCustomFile(bytes, 50, &cus))
        for (const CustomConditionRecord& r : cus.records)
            if (CustomText(r).size() > 49)
                std::abort();
    return 0;
}
