// The download run's bar-reply check and the data update's handling of the
// file service's replies over arbitrary bytes. Byte 0 picks the target:
// even, a bar reply of kind 0, 4 or 20 (byte 1); odd, an update whose first
// reply is the file information and whose later ones are chunks, each
// given as a 16-bit length and its bytes. The update writes into a
// temporary folder of its own.

#include "fuzz/FuzzScratch.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/link/download/DataDownload.h"
#include "terminal/link/download/DataUpdate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class DataDownloadNullSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

class NullView : public IDataUpdateView {
public:
    void Status(const std::string&) override {}
    void Progress(int, int) override {}
    void Message(const char*, UINT) override {}
    void Close() override {}
};

// The update writes only into a folder of its own; none, nothing runs.
std::string TempFolder()
{
    const std::string dir = fuzzscratch::MakeFolder("qor_download_fuzz_");
    return dir == "/tmp" ? std::string() : dir + "/";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DataDownloadNullSender sender;
    static CHqProtocol proto;
    static bool ready = proto.Init(&sender) == 1;
    static const std::string folder = TempFolder();
    if (!ready || folder.empty() || size < 2)
        return 0;
    if ((data[0] & 1) == 0) {
        static const int kinds[3] = {0, 4, 20};
        std::vector<uint8_t> body(data + 2, data + size);
        CDataDownload::CheckBarReply(body.empty() ? nullptr : body.data(), static_cast<int>(body.size()),
                                     kinds[data[1] % 3], 20200101, 20261231);
        return 0;
    }
    AppGlobals().userFolder = folder;
    NullView view;
    CDataUpdate update(&proto, &view, kUpdateNotice);
    if (!update.Open())
        return 0;
    size_t at = 1;
    bool first = true;
    while (at + 2 <= size && update.result() == CDataUpdate::Result::Running) {
        const size_t n = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        std::vector<uint8_t> body(data + at + 2, data + at + 2 + n);
        at += 2 + n;
        update.OnReply(update.LastTag(), first ? kUpdRouteInfo : kUpdRouteChunk,
                       body.empty() ? nullptr : body.data(), static_cast<int>(body.size()));
        first = false;
    }
    return 0;
}
