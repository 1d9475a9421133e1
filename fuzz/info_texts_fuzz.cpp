// The information server's texts as the news and fundamentals views take
// them. Byte 0: even, the news view (bit 1: the broker's Merolin category,
// else a server category); odd, the fundamentals view of a security of a
// small market (byte 1 picks it and the page). Then records: a routing
// byte (the view's own replies by the table below; 0xFF chooses title or
// category body[0] instead), a 16-bit length and that many body bytes,
// each handed over under the tag the view waits for. Caches the views
// write are removed after each input (their folders are kept, empty).
#include "terminal/info/views/InfoSearch.h"
#include "terminal/info/views/NewsView.h"
#include "terminal/info/views/TxtView.h"

#include "terminal/controls/RichTextCtrl.h"

#include "fuzz/FuzzMarket.h"
#include "fuzz/FuzzScratch.h"
#include "platform/ui/MessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct InfoTextsLink : IHqSender {
    int Send(const QuoteRequest&, const void*, int) override { return 0; } // taken
};

// fuzzscratch::DateFolder dates folders just after 1,600,000,000 (2020): a
// folder changed since lies well after this.
constexpr time_t kInfoTextsUntouched = 1'650'000'000;

// Removes what a folder holds, folders and all; true when it held anything.
bool InfoTextsEmpty(const std::string& folder)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return false;
    bool any = false;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        any = true;
        const std::string path = folder + "/" + e->d_name;
        if (::unlink(path.c_str()) != 0) {
            InfoTextsEmpty(path);
            ::rmdir(path.c_str());
        }
    }
    ::closedir(d);
    return any;
}

// Removes a file or a folder with all in it; true when there was one.
bool InfoTextsRemove(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    InfoTextsEmpty(path);
    return ::rmdir(path.c_str()) == 0;
}

struct InfoTextsSetup {
    QApplication* app = [] {
        static int argc = 1;
        static char name[] = "info_texts_fuzz";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    CStockDataStore* store = fuzzscratch::LoadSmallMarket("info_texts_fuzz.", 6, 0);
    InfoTextsLink link0, link1;
    CHqProtocol proto;
    std::unique_ptr<CNewsView> news;
    std::unique_ptr<CTxtView> txt;
    InfoTextsSetup()
    {
        const std::string root = store->UserFolder();
        AppGlobals().programFolder = root;
        AppGlobals().userFolder = root;
        UserSettings() = UserSettingsRecord {};
        Shell().today = 20261216;
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        NewsCategoryTable& t = NewsCategories();
        t = NewsCategoryTable {};
        t.entries = {{"深交所公告", 118, 0, root + "sz\\"},
                     {"公司新闻", 117, 0, root + "one.txt"},
                     {"信息", 120, 0, root + "xx\\"},
                     {"券商资讯", 124, 0, "1216"},
                     {"券商资讯", 124, 0, "1217"}};
        t.localCount = 3;
        HqServer() = HqServerState {};
        HqServer().indexedInfo = true;
        HqServer().infoSourceCount = 2;
        HqServer().infoSourceNames = {"资料甲", "资料乙", ""};
        proto.Init(&link0, &link1);
        SetHqProtocol(&proto);
        Shell().online = true;
        news = std::make_unique<CNewsView>();
        news->resize(800, 500);
        news->OnInitialUpdate();
        txt = std::make_unique<CTxtView>();
        txt->resize(800, 500);
    }
    // The cache folders stay once the views made them, emptied after each
    // input: made anew per input, each changed the user folder, whose
    // listing every later look-up then read again. Plain system calls: the
    // path objects of a folder walk cost more than the few files in it.
    bool cacheFolderKept[3] = {};
    std::string cacheFolders[3];
    void Clean()
    {
        if (cacheFolders[0].empty()) {
            const std::string root = plat::ToNativePath(store->UserFolder());
            static const char* const kSubs[] = {"info_cache", "RemoteSZ", "RemoteSH"};
            for (int i = 0; i < 3; ++i)
                cacheFolders[i] = root + "/" + kSubs[i];
        }
        bool rootChanged = false;
        for (int i = 0; i < 3; ++i) {
            const std::string& sub = cacheFolders[i];
            struct stat st {};
            const bool there = ::lstat(sub.c_str(), &st) == 0;
            if (!there || !S_ISDIR(st.st_mode)) {
                // Gone or never a folder: as the views left it, nothing kept.
                if ((there && InfoTextsRemove(sub)) || cacheFolderKept[i])
                    rootChanged = true;
                cacheFolderKept[i] = false;
                continue;
            }
            if (!cacheFolderKept[i])
                rootChanged = true;
            // A kept folder still dated in the past had nothing made or
            // removed in it: nothing to list.
            if (cacheFolderKept[i] && st.st_mtime < kInfoTextsUntouched)
                continue;
            cacheFolderKept[i] = true;
            // Dated again even when the view left it empty, so that the next
            // input finds it untouched.
            InfoTextsEmpty(sub);
            fuzzscratch::DateFolder(sub);
        }
        if (rootChanged)
            fuzzscratch::DateFolder(plat::ToNativePath(store->UserFolder()));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static InfoTextsSetup setup;
    if (size < 2 || size > 300000)
        return 0;
    const bool newsView = (data[0] & 1) == 0;
    if (newsView) {
        const int category = (data[0] & 2) ? NewsCategories().Total() : 3 + ((data[0] >> 2) & 1);
        setup.news->SelectCategory(category);
    } else {
        const int count = setup.store->GetStockCount(0);
        const StockRecord* r = setup.store->GetStock(int16_t(count > 0 ? data[1] % count : 0));
        if (!r)
            return 0;
        DispatchShared().textPage = (data[1] >> 6) % 3;
        setup.txt->TakeChosen(r, false);
    }
    static const int16_t kNewsRoutes[] = {CNewsView::kRouteTitles, CNewsView::kRouteHead, CNewsView::kRouteChunk,
                                          CNewsView::kRouteMerolinList, CNewsView::kRouteMerolinFile};
    static const int16_t kTxtRoutes[] = {CF10Fetch::kRouteCategories, CF10Fetch::kRouteHead, CF10Fetch::kRouteChunk,
                                         CF10Fetch::kRouteSegmentList, CF10Fetch::kRouteSegment};
    size_t at = 2;
    for (int steps = 0; steps < 48 && at + 3 <= size; ++steps) {
        const uint8_t route = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | size_t(data[at + 2]) << 8, size - at - 3);
        const uint8_t* body = data + at + 3;
        at += 3 + length;
        if (route == 0xFF) {
            const int choice = length > 0 ? body[0] : 0;
            if (newsView)
                setup.news->SelectTitle(choice % 24);
            else
                setup.txt->SelectCategory(choice % 24);
            continue;
        }
        if (newsView)
            setup.news->OnReply(setup.news->RequestTag(), kNewsRoutes[route % 5], body, int(length));
        else
            setup.txt->OnReply(setup.txt->Fetcher().Tag(), kTxtRoutes[route % 5], body, int(length));
    }
    // The views' messages to themselves and the main window are handled
    // within the input. The view then ends as every input of it finds it
    // (the first server category or the first security, asked for and not
    // yet answered, its pane cleared): the titles, pages and texts an input
    // made go within it. Left to the next input, they made most inputs end
    // with more taken than freed, and each such input was run again under a
    // leak check of the whole heap.
    QCoreApplication::sendPostedEvents();
    if (newsView) {
        setup.news->SelectCategory(3);
    } else if (const StockRecord* r = setup.store->GetStock(0)) {
        DispatchShared().textPage = 0;
        setup.txt->TakeChosen(r, false);
    }
    QCoreApplication::sendPostedEvents();
    setup.Clean();
    return 0;
}
