// The data download's handling of the quote host's replies, over a small
// generated market. Byte 0 chooses what the run fetches (day and extended
// day bars with today's quotes, five-minute bars, intraday trends, the
// basic-information texts), byte 1 which three securities. Then records:
// a 16-bit length and that many body bytes, each handed over under the tag
// and routing the run waits for. The files the run writes are put back
// after each input.
#include "terminal/link/download/DataDownload.h"

#include "fuzz/FuzzMarket.h"
#include "fuzz/FuzzScratch.h"
#include "platform/fs/File.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

class DownloadRepliesSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; } // taken
};

class DownloadRepliesView : public IDataDownloadView {
public:
    void Status(const std::string&) override {}
    void Progress(int, int) override {}
    int Ask(const char*, UINT) override { return IDOK; }
    void Running(bool) override {}
    void ShowTab(int) override {}
    int ServerMinuteOfDay() override { return 16 * 60; }
};

struct DownloadRepliesSetup {
    CStockDataStore* store = fuzzscratch::LoadSmallMarket("download_replies_fuzz.", 6, 0);
    std::string native = plat::ToNativePath(store->UserFolder());
    DownloadRepliesSender sender;
    CHqProtocol proto;
    DownloadRepliesView view;
    std::filesystem::file_time_type generated = std::filesystem::file_time_type::clock::now();
    // Every file of the market as generated: what the run may change.
    std::map<std::string, std::string> files;
    DownloadRepliesSetup()
    {
        AppGlobals().userFolder = store->UserFolder();
        AppGlobals().programFolder = store->UserFolder();
        proto.Init(&sender);
        HqServer().flags = 0x40;
        TableState().online = true;
        if (TableState().tradingDate <= 0)
            TableState().tradingDate = TableState().dataDate;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(native, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (it->is_regular_file(ec)) {
                std::string bytes;
                plat::ReadWholeFile(plat::ToWinPath(it->path().string()), bytes, size_t(64) << 20);
                files[it->path().string()] = bytes;
            }
        }
    }
    // Files the run made go, files it changed are written back.
    void Restore()
    {
        std::error_code ec;
        std::vector<std::filesystem::path> extra;
        std::vector<std::string> changed;
        for (auto it = std::filesystem::recursive_directory_iterator(native, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (!it->is_regular_file(ec))
                continue;
            const auto f = files.find(it->path().string());
            if (f == files.end())
                extra.push_back(it->path());
            else if (it->file_size(ec) != f->second.size() || it->last_write_time(ec) > generated)
                changed.push_back(f->first); // written back files are dated in the past
        }
        for (const auto& p : extra)
            std::filesystem::remove(p, ec);
        for (const std::string& p : changed)
            fuzzscratch::WriteBytes(p, files[p]);
        if (!extra.empty() || !changed.empty())
            store->LoadStockTables(1);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DownloadRepliesSetup setup;
    if (size < 2 || size > 300000)
        return 0;
    DownloadChoice c;
    c.allSecurities = false;
    const uint8_t what = data[0];
    c.day = (what & 1) != 0;
    c.exDay = (what & 2) != 0;
    c.min5 = (what & 4) != 0;
    c.intraday = (what & 8) != 0;
    c.info = (what & 16) != 0;
    c.infoSource = (what >> 5) & 1;
    const int32_t date = TableState().dataDate > 0 ? TableState().dataDate : 20261216;
    c.dayStart = (what & 0x40) ? 19901201 : 20260101;
    c.dayEnd = date;
    c.min5Start = 20261201;
    c.min5End = date;
    const int count = std::max(1, setup.store->GetStockCount(0) + setup.store->GetStockCount(1));
    std::vector<int16_t> list;
    for (int i = 0; i < 3; ++i)
        list.push_back(int16_t((data[1] + i * 5) % count));
    for (auto& l : c.lists)
        l = list;
    {
        CDataDownload run(&setup.proto, &setup.view);
        if (run.Start(c, (what & 0x80) != 0) == 1) {
            size_t at = 2;
            for (int steps = 0; steps < 64 && at + 2 <= size && run.Running(); ++steps) {
                const size_t n = std::min<size_t>(data[at] | size_t(data[at + 1]) << 8, size - at - 2);
                // A copy of the body's own size, so that a read past it is caught.
                std::vector<uint8_t> body(data + at + 2, data + at + 2 + n);
                at += 2 + n;
                run.OnReply(run.LastTag(), run.LastRouting(), body.empty() ? nullptr : body.data(), int(body.size()));
            }
            run.Cancel();
        }
    }
    DownloadFlags() = DataDownloadFlags {};
    setup.Restore();
    return 0;
}
