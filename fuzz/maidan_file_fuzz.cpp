// The pre-entered order file as a user's disk may hold it: any bytes are
// read as whole records, then a record is appended, one rewritten and one
// removed, and the file read again.

#include "trading/orders/preorders/MaidanFile.h"

#include "fuzz/FuzzScratch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file object for the process: the name and so the key are the
    // same for every input, and the key schedule costs more than a read.
    static const std::string folder = fuzzscratch::MakeWinFolder("maidan_file_fuzz.");
    static const std::string path = folder + "1001.dat";
    static const std::string native = plat::ToNativePath(path);
    static maidan::MaidanFile file = [] {
        maidan::MaidanFile f;
        f.Set(path, maidan::BuildFileKey("1001.dat", maidan::DefaultKeyTexts()));
        return f;
    }();
    fuzzscratch::WriteBytes(native, data, size);
    std::vector<MaidanOrderRecord> records;
    std::string error;
    if (file.Read(records, error) != maidan::MaidanFile::ReadResult::Read)
        return 0;
    int written = -1;
    MaidanOrderRecord added = records.empty() ? MaidanOrderRecord {} : records.back();
    int quantity = 0;
    maidan::SentQuantity(added, quantity);
    (void)maidan::HasPrice(added.price);
    file.Write(-1, added, false, written, error);
    if (!records.empty())
        file.Write(0, records.front(), false, written, error);
    file.Remove({int(records.size() / 2)}, error);
    std::vector<MaidanOrderRecord> again;
    file.Read(again, error);
    return 0;
}
