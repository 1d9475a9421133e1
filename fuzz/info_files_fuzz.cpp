// The information views' files as users' disks and the quote host leave
// them: the first input byte picks the reader, the rest is the file.
//  0 a saved page archive (hq_cache\urgent.mht), read from memory;
//  1 the pop-up advertisement list (hq_cache\needad.dat);
//  2, 3 the news and fundamentals search results (tmp\newsfind.dat,
//       tmp\txtfind.dat).
// Every list stays within its bounds and every text within its record.
#include "fuzz/FuzzScratch.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/info/views/InfoSearch.h"
#include "terminal/shell/frame/AdList.h"
#include "terminal/shell/web/MimeArchive.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Each input runs one reader. The entry point aims the global user folder at a scratch tree built
// on first use, puts the body where that reader looks (the archive reader takes it straight from
// memory), then aborts if a loaded result breaks a bound. A reader may refuse its input. The tree
// and the globals outlast an input, so each file case writes its file before it loads.
std::string InfoFilesFolder()
{
    static const std::string folder = [] {
        const std::string f = fuzzscratch::MakeFolder("info_files_fuzz-");
        std::error_code ec;
        std::filesystem::create_directories(f + "/hq_cache", ec);
        std::filesystem::create_directories(f + "/tmp", ec);
        return f;
    }();
    return folder;
}

void InfoFilesCheckTexts(const char* text, size_t size)
{
    if (!std::memchr(text, '\0', size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string folder = InfoFilesFolder();
    // A result of plain /tmp counts as failure to get a folder of our own, so no input is written
    // there.
    if (folder == "/tmp")
        return 0;
    AppGlobals().userFolder = plat::ToWinPath(folder) + "\\";
    const int pick = data[0] % 4;
    const char* body = reinterpret_cast<const char*>(data + 1);
    // A one-byte input gives length 0, an empty file; body then points one past the data and must
    // not be read.
    const size_t length = size - 1;
    switch (pick) {
    case 0: {
        MimeArchive archive;
        // Refusal is fine, but success must come with html set; empty html that is not null still
        // passes.
        if (ReadMimeArchive(QByteArray(body, qsizetype(length)), &archive) && archive.html.isNull())
            std::abort();
        break;
    }
    case 1: {
        if (AppGlobals().adFlagFile.empty())
            AppGlobals().adFlagFile = "needad.dat";
        // Written under the name held in the globals, which is filled in above only when empty.
        if (!fuzzscratch::WriteBytes(folder + "/hq_cache/" + AppGlobals().adFlagFile, body, length))
            return 0;
        LoadAdList();
        const AdPopupList& list = AdPopups();
        // The separate 16-bit count must agree with the list, and the pauses must form a range
        // from 1 up: 5 to 5 passes, 5 to 4 aborts.
        if (list.ads.size() > size_t(kMaxAdPopups) || list.count != int16_t(list.ads.size()) || list.minPause < 1 ||
            list.maxPause < list.minPause)
            std::abort();
        for (const AdPopupRecord& r : list.ads) {
            InfoFilesCheckTexts(r.name, sizeof r.name);
            InfoFilesCheckTexts(r.content, sizeof r.content);
            InfoFilesCheckTexts(r.url, sizeof r.url);
            if (r.staySeconds < 1)
                std::abort();
        }
        break;
    }
    default: {
        const SearchMode mode = pick == 2 ? SearchMode::News : SearchMode::Fundamentals;
        const std::string name = pick == 2 ? "/tmp/newsfind.dat" : "/tmp/txtfind.dat";
        if (!fuzzscratch::WriteBytes(folder + name, body, length))
            return 0;
        SearchResults results;
        // The 8 and 4 passed here are the limits checked below: category may be -1 to 7, source -1
        // to 3.
        if (ReadSearchResults(mode, &results, 8, 4)) {
            if (results.news.size() > size_t(kMaxFindResults) || results.texts.size() > size_t(kMaxFindResults))
                std::abort();
            for (const NewsFindRecord& n : results.news) {
                InfoFilesCheckTexts(n.path, sizeof n.path);
                if (n.category < -1 || n.category >= 8)
                    std::abort();
            }
            for (const TxtFindRecord& t : results.texts) {
                InfoFilesCheckTexts(t.path, sizeof t.path);
                if (t.source < -1 || t.source >= 4)
                    std::abort();
            }
        }
        break;
    }
    }
    return 0;
}
