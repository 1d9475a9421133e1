// Basic-information texts of the download run against the test quote
// server: the plain form (size, then chunks) and the segmented form
// (titles, then one text per title).

#include "tests/terminal/link/download/DownloadPeer.h"

#include "shared/TextConvert.h"
#include "terminal/link/download/DataDownload.h"

#include "platform/fs/Path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Stands in for the download dialog: each question is answered with IDOK, the server clock is
// fixed at 16:00, and only the last status text is kept, which the failure test reads.
class QuietView : public IDataDownloadView {
public:
    void Status(const std::string& text) override { last = text; }
    void Progress(int, int) override {}
    int Ask(const char*, UINT) override { return IDOK; }
    void Running(bool) override {}
    void ShowTab(int) override {}
    int ServerMinuteOfDay() override { return 16 * 60; }
    std::string last;
};

std::string Text(size_t n)
{
    // Letters repeat every 26 characters and every 61st character is a newline, so the pattern
    // comes round again only after 26 * 61 = 1586 characters. A chunk that is lost or joined at
    // the wrong place therefore shows up in the comparison.
    std::string s(n, 'a');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i % 61 == 60 ? '\n' : 'A' + i % 26);
    return s;
}

class InfoDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        run = std::make_unique<CDataDownload>(&peer.proto, &view);
        peer.window.onReply = [this](uint16_t tag, int16_t routing, const uint8_t* body, int length) {
            run->OnReply(tag, routing, body, length);
        };
        // The securities of market 0 come first in the store's numbering, so an index three past
        // their count falls in the other market. Index 2 and this one together cover both target
        // folders.
        sh = static_cast<int16_t>(peer.store->Count(0) + 3);
        // The size of a security's text, as the plain form asks for it.
        peer.intercept = [this](const std::string& q, std::string* reply) {
            // The function number is the first two bytes of the request, low byte first. Returning
            // false leaves other requests to the market's own answer.
            if ((uint8_t(q[0]) | uint8_t(q[1]) << 8) != 711)
                return false;
            // With fixedSize set, the reply announces a size that need not match the text the
            // chunks deliver.
            const int32_t size = fixedSize ? announced : static_cast<int32_t>(peer.market.infoText.size());
            reply->assign(reinterpret_cast<const char*>(&size), 4);
            reply->append(1, '\0');
            return true;
        };
    }
    // The flags outlive the fixture, so they are put back to their defaults for the next test.
    void TearDown() override { DownloadFlags() = DataDownloadFlags{}; }

    DownloadChoice Choice()
    {
        DownloadChoice c;
        c.info = true;
        c.allSecurities = false;
        c.lists[kListInfo] = {2, sh};
        return c;
    }
    CDataDownload::End Run(bool segmented)
    {
        EXPECT_EQ(run->Start(Choice(), segmented), 1);
        // Replies arrive through the event pump, so the run makes progress only while Spin is
        // working; it gives up after its 20-second default.
        EXPECT_TRUE(dltest::Spin([&] { return !run->Running(); }));
        return run->end();
    }
    fs::path TextFile(int16_t n) { return fs::path(plat::ToNativePath(CDataDownload::InfoTextPath(peer.store->GetStock(n)))); }

    dltest::Peer peer;
    QuietView view;
    std::unique_ptr<CDataDownload> run;
    int16_t sh = 0;
    bool fixedSize = false;
    int32_t announced = 0;
};

TEST_F(InfoDownload, PlainTextsArriveInChunksAndAreNotFetchedAgain)
{
    struct Case {
        size_t length;
        size_t chunkRequests; // per security
    };
    // A text of 4096 characters takes three requests just as 5000 does, while 2047 fits in one.
    const Case cases[] = {{5000, 3}, {4096, 3}, {2047, 1}, {1, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.length);
        peer.market.infoText = Text(k.length);
        for (int16_t n : {int16_t(2), sh})
            fs::remove(TextFile(n));
        // Bodies covers everything since the server started, so each run is measured as a
        // difference: a text of 5000 adds 2 * 3 = 6 requests.
        const size_t before = peer.Bodies(707).size();
        ASSERT_EQ(Run(false), CDataDownload::End::Finished);
        EXPECT_EQ(peer.Bodies(707).size() - before, 2 * k.chunkRequests);
        for (int16_t n : {int16_t(2), sh})
            EXPECT_EQ(dltest::ReadFile(TextFile(n)), peer.market.infoText);
        EXPECT_TRUE(TextFile(2).parent_path().filename() == "RemoteSZ");
        EXPECT_TRUE(TextFile(sh).parent_path().filename() == "RemoteSH");
        // The local texts have the server's size: nothing is fetched again.
        const size_t after = peer.Bodies(707).size();
        ASSERT_EQ(Run(false), CDataDownload::End::Finished);
        EXPECT_EQ(peer.Bodies(707).size(), after);
    }
}

TEST_F(InfoDownload, TextsLongerThanAnnouncedOrTooLargeAreNotTaken)
{
    peer.market.infoText = Text(5000);
    struct Case {
        const char* what;
        int32_t announced;
        bool fetched;
    };
    const Case cases[] = {
        {"text longer than its size", 3000, true},
        {"no text", 0, false},
        {"negative size", -7, false},
        {"size above the limit", kMaxInfoTextSize + 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int16_t n : {int16_t(2), sh}) {
            // The old file is 8 bytes long and no case announces 8, so a text cannot be skipped
            // here as already current.
            fs::create_directories(TextFile(n).parent_path());
            std::ofstream(TextFile(n), std::ios::binary | std::ios::trunc) << "old text";
        }
        fixedSize = true;
        announced = k.announced;
        const size_t before = peer.Bodies(707).size();
        ASSERT_EQ(Run(false), CDataDownload::End::Finished);
        // Only the announced 3000 gets as far as asking for chunks; the other three sizes are
        // turned down before the first request. The old file has to survive either way.
        EXPECT_EQ(peer.Bodies(707).size() > before, k.fetched);
        for (int16_t n : {int16_t(2), sh})
            EXPECT_EQ(dltest::ReadFile(TextFile(n)), "old text");
    }
}

TEST_F(InfoDownload, ATextThatCannotBeWrittenStopsTheRun)
{
    peer.market.infoText = Text(100);
    // A plain file under the folder's name keeps the folder from being created, so the text of
    // security 2 has nowhere to go.
    std::ofstream(peer.folder.path() / "RemoteSZ") << "a file, not a folder";
    EXPECT_EQ(Run(false), CDataDownload::End::Failed);
    EXPECT_EQ(view.last, "下载失败.");
}

TEST_F(InfoDownload, SegmentedTextsJoinEveryTitle)
{
    HqServer().flags = 0x08;
    HqServer().indexedInfo = true;
    ASSERT_EQ(Run(true), CDataDownload::End::Finished);
    // The same text is served for each title, so two titles give it twice, each time followed by
    // an empty line.
    std::string one(ConvertText(peer.market.infoText.c_str()));
    const std::string expected = one + "\n\n" + one + "\n\n";
    for (int16_t n : {int16_t(2), sh})
        EXPECT_EQ(dltest::ReadFile(TextFile(n)), expected);
    // One title list per security makes two requests, and one search per title makes 2 * 2 = 4.
    EXPECT_EQ(peer.Bodies(719).size(), 2u);
    const auto searches = peer.Bodies(720);
    ASSERT_EQ(searches.size(), 4u);
    // Each search names its title entry.
    EXPECT_EQ(uint8_t(searches[1][10]), 1);
    // Byte 10 of a search holds the title's index and its name starts at byte 12, ended by a NUL.
    EXPECT_EQ(std::string(searches[1].data() + 12), std::string(ConvertText("财务分析")));
    // A security without titles gets no file.
    peer.market.infoCategories.clear();
    for (int16_t n : {int16_t(2), sh})
        fs::remove(TextFile(n));
    ASSERT_EQ(Run(true), CDataDownload::End::Finished);
    EXPECT_FALSE(fs::exists(TextFile(2)));
}

} // namespace
