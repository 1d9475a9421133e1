// The data update against the test quote server's file service over real
// TCP: a changed package lands after its size and MD5 check and is
// unpacked; a current copy is left alone; a tampered, oversized or
// unpackable package and a failed write are reported and change nothing.

#include "tests/terminal/link/download/DownloadPeer.h"

#include "tests/shared/ZipTestSupport.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/link/download/DataUpdate.h"
#include "terminal/linkdlg/download/DataUpdateDlg.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Keeps what the update reports, so a test can look at the full course of a run after it has
// ended. Progress holds just the latest values, the texts are kept in order.
class RecordingViewDataUpdateTest : public IDataUpdateView {
public:
    void Status(const std::string& text) override { statuses.push_back(text); }
    void Progress(int r, int p) override
    {
        range = r;
        position = p;
    }
    void Message(const char* text, UINT) override { messages.push_back(text); }
    void Close() override { ++closed; }
    std::vector<std::string> statuses, messages;
    int range = 0, position = 0, closed = 0;
};

// Repeatable bytes that need no stored sample. Seed 1 starts 1, 32, 63; the sequence repeats after
// 256 bytes, and another seed shifts it, so files made with different small seeds differ from the
// first byte.
std::string Pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 31 + seed);
    return s;
}

class Update : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        NavigationUpdatedFlag() = 0;
        AppGlobals().navFileStem = "solv";
        package = ziptest::BuildZip({ziptest::Entry("solv01.tat", Pattern(3000, 1), true),
                                     ziptest::Entry("solv.txt", Pattern(9000, 2))});
        // The file service announces each file's MD5 text unless a test says otherwise.
        peer.intercept = [this](const std::string& q, std::string* reply) {
            // The request opens with its function number, low byte first: 709 arrives as C5 02,
            // which is 197 + 2 * 256. The file name follows at offset 2 and ends at its zero.
            const int function = uint8_t(q[0]) | uint8_t(q[1]) << 8;
            if (function == 709) {
                const std::string name(q.c_str() + 2);
                const auto it = peer.market.files.find(name);
                // A file the market does not have is announced with size 0 and no digest. A
                // non-negative announcedSize replaces the true size, while the digest still
                // describes the bytes really held.
                int32_t size = it == peer.market.files.end() ? 0 : static_cast<int32_t>(it->second.size());
                if (announcedSize >= 0)
                    size = announcedSize;
                // The reply is the 4-byte size, then either a 1, the digest text and a closing
                // zero, or a lone zero when there is no digest.
                reply->assign(reinterpret_cast<const char*>(&size), 4);
                if (it != peer.market.files.end() && withDigest) {
                    reply->append(1, '\1');
                    reply->append(CLoginFileDownload::Md5Hex(it->second.data(), it->second.size()));
                    reply->append(1, '\0');
                } else {
                    reply->append(1, '\0');
                }
                return true;
            }
            // Lets the market build the normal data reply and then flips one bit in it. The length
            // stays right, so the damage can only be noticed through the digest.
            if (function == 704 && tamper && peer.market.Answer(q, reply)) {
                if (reply->size() > 10)
                    (*reply)[10] = static_cast<char>((*reply)[10] ^ 0x20);
                return true;
            }
            return false;
        };
        // Replies go to the update that is running. Between runs the pointer is null and a
        // straggler is dropped instead of reaching a destroyed object.
        peer.window.onReply = [this](uint16_t tag, int16_t routing, const uint8_t* body, int length) {
            if (current)
                current->OnReply(tag, routing, body, length);
        };
    }

    // Runs one update to its end and returns how it ended. The view is emptied first, so messages
    // and the close count belong to this run alone; each outcome, good or bad, must close the view
    // exactly once.
    CDataUpdate::Result Run(int kind)
    {
        view = RecordingViewDataUpdateTest{};
        CDataUpdate update(&peer.proto, &view, kind);
        // Set before Open, so that no reply can arrive without a receiver, and cleared again
        // before the local update goes out of scope.
        current = &update;
        EXPECT_TRUE(update.Open());
        EXPECT_TRUE(dltest::Spin([&] { return update.result() != CDataUpdate::Result::Running; }));
        current = nullptr;
        EXPECT_EQ(view.closed, 1);
        return update.result();
    }
    fs::path Cache(const std::string& name) { return peer.folder.path() / "hq_cache" / name; }

    dltest::Peer peer;
    RecordingViewDataUpdateTest view;
    CDataUpdate* current = nullptr;
    std::string package;
    bool withDigest = true;
    bool tamper = false;
    int32_t announcedSize = -1;
};

TEST_F(Update, TheQuoteServersNavigationPackageUnpacksIntoItsTable)
{
    // What scripts/run's quote server serves: one table, two sections.
    peer.market.files["solv.zip"] = peer.market.NavigationPackage();
    ASSERT_EQ(Run(kUpdateNavigation), CDataUpdate::Result::Updated);
    const std::string table = dltest::ReadFile(Cache("solv01.dat"));
    // Each section: its header, then its rows; twenty of Shenzhen, then
    // twenty of Shanghai and five of Shenzhen again.
    std::vector<std::vector<std::string>> sections;
    // Splits the table at the lines that begin with the section mark. The carriage return is
    // removed first, as getline only takes the line feed; empty lines and anything before the
    // first mark are skipped.
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("#$#", 0) == 0)
            sections.emplace_back();
        else if (!sections.empty() && !line.empty())
            sections.back().push_back(line);
    }
    // Asserted, because the checks below index both sections.
    ASSERT_EQ(sections.size(), 2u);
    for (const auto& section : sections)
        EXPECT_EQ(section.front().rfind("$ZQDM&", 0), 0u);
    EXPECT_EQ(sections[0].size(), 1u + 20u);
    EXPECT_EQ(sections[1].size(), 1u + 25u);
    // Seven characters are the six of the code and the bar that closes the column.
    EXPECT_EQ(sections[0][1].substr(0, 7), std::string(peer.market.table(0)[0].code, 6) + "|");
    // Row 0 is the header and rows 1 to 20 are Shanghai, so row 21 is the first of the five
    // Shenzhen rows. It must equal the first row of the Shenzhen section.
    EXPECT_EQ(sections[1][21], sections[0][1]);
    EXPECT_EQ(NavigationUpdatedFlag(), 1);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(Update, AChangedPackageLandsAfterItsDigestAndIsUnpacked)
{
    peer.market.files["solv.zip"] = package;
    ASSERT_EQ(Run(kUpdateNavigation), CDataUpdate::Result::Updated);
    EXPECT_EQ(dltest::ReadFile(Cache("solv.zip")), package);
    EXPECT_EQ(dltest::ReadFile(Cache("solv01.tat")), Pattern(3000, 1));
    EXPECT_EQ(dltest::ReadFile(Cache("solv.txt")), Pattern(9000, 2));
    EXPECT_EQ(NavigationUpdatedFlag(), 1);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.statuses.front(), "正在更新Solvanta导航信息...");
    EXPECT_EQ(view.statuses.back(), "正在处理信息...");
    const size_t chunks = peer.Bodies(704).size();
    // Data is asked for in pieces of 2048 bytes, with one request for the remainder: a package of
    // 5000 bytes would take 5000 / 2048 + 1 = 3.
    EXPECT_EQ(chunks, package.size() / 2048 + 1);

    // Current now: asked about, not fetched.
    NavigationUpdatedFlag() = 0;
    // The number of data requests must stay as it was, yet the flag is set again: a current
    // package counts as ready for use just like a new one.
    ASSERT_EQ(Run(kUpdateNavigation), CDataUpdate::Result::Current);
    EXPECT_EQ(peer.Bodies(704).size(), chunks);
    EXPECT_EQ(NavigationUpdatedFlag(), 1);

    // The same size with other bytes is fetched again.
    std::string other = package;
    // One flipped bit in the middle keeps the size, so only the digest can tell this copy from the
    // served one.
    other[other.size() / 2] ^= 1;
    ziptest::WriteFile(Cache("solv.zip"), other);
    ASSERT_EQ(Run(kUpdateNavigation), CDataUpdate::Result::Updated);
    EXPECT_EQ(dltest::ReadFile(Cache("solv.zip")), package);

    // Without a digest a copy of the announced size counts as current.
    ziptest::WriteFile(Cache("solv.zip"), other);
    // The altered copy from above is put back. With nothing but the size to compare, the update
    // leaves it in place, altered bytes included.
    withDigest = false;
    ASSERT_EQ(Run(kUpdateNavigation), CDataUpdate::Result::Current);
    EXPECT_EQ(dltest::ReadFile(Cache("solv.zip")), other);
}

TEST_F(Update, BadPackagesAndFailedWritesChangeNothing)
{
    struct Case {
        const char* what;
        std::string served;
        bool tamper;
        // With -1 the true size is announced. Any other value goes out in its place, so the bytes
        // received and the size promised disagree.
        int32_t announced;
        bool blockFolder;
        const char* message;
    };
    const Case cases[] = {
        {"tampered on the way", package, true, -1, false, "数据校验错误!"},
        {"longer than announced", package, false, 4000, false, "数据校验错误!"},
        {"shorter than announced", package, false, static_cast<int32_t>(package.size() + 100), false,
         "数据校验错误!"},
        {"not an archive", Pattern(5000, 7), false, -1, false, "数据解压失败!"},
        {"a disk that takes nothing", package, false, -1, true, "写盘错误!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Clears what the previous case left, including the blocking folder and a package that may
        // have landed, before the old copy is placed again.
        fs::remove_all(peer.folder.path() / "hq_cache");
        fs::remove_all(peer.folder.path() / "blocked");
        fs::create_directories(peer.folder.path() / "hq_cache");
        ziptest::WriteFile(Cache("ggdata.zip"), "old package");
        peer.market.files["ggdata.zip"] = k.served;
        tamper = k.tamper;
        announcedSize = k.announced;
        // The program writes beside the file, then moves it over: a folder
        // in the way of the new file stands for a full disk.
        if (k.blockFolder)
            fs::create_directories(peer.folder.path() / "hq_cache" / "ggdata.zip.part");
        // Each case has to fail with exactly one message. The share reform package is used here,
        // so the cached name is ggdata.zip.
        ASSERT_EQ(Run(kUpdateShareReform), CDataUpdate::Result::Failed);
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0], k.message);
        // The unpack case is left out. Its bytes match the announced size and digest, and
        // unpacking comes after those checks, so the old copy is not expected to have survived
        // there.
        if (std::strcmp(k.message, "数据解压失败!") != 0) {
            EXPECT_EQ(dltest::ReadFile(Cache("ggdata.zip")), "old package");
        }
        EXPECT_FALSE(fs::exists(Cache("solv01.tat")));
    }
}

// The page is exactly 2 * 2048 bytes. After the first piece the update stands at 2048 of 4096,
// which is the 50% looked for among the statuses; the range is the size in bytes.
TEST_F(Update, APageOfTwoFullChunksShowsItsPercentage)
{
    const std::string page = Pattern(4096, 3);
    peer.market.files["urgent.mht"] = page;
    ASSERT_EQ(Run(kUpdateNotice), CDataUpdate::Result::Updated);
    EXPECT_EQ(dltest::ReadFile(Cache("urgent.mht")), page);
    bool half = false;
    for (const std::string& s : view.statuses)
        half = half || s == "更新数据 50%";
    EXPECT_TRUE(half);
    EXPECT_EQ(view.range, 4096);
}

TEST_F(Update, AServerWithoutTheFileEndsQuietly)
{
    struct Case {
        int kind;
        int flag;
    };
    // Only the navigation kind sets the flag when the server has no file, so whoever waits for it
    // can go on. The other two kinds leave it at 0. None of them shows a message or asks for data.
    for (const Case& k : {Case{kUpdateShareReform, 0}, Case{kUpdateNavigation, 1}, Case{kUpdateNotice, 0}}) {
        NavigationUpdatedFlag() = 0;
        EXPECT_EQ(Run(k.kind), CDataUpdate::Result::NoFile) << k.kind;
        EXPECT_EQ(NavigationUpdatedFlag(), k.flag) << k.kind;
        EXPECT_TRUE(view.messages.empty());
    }
    EXPECT_TRUE(peer.Bodies(704).empty());
    // A navigation stem that is no plain file name is never asked for.
    AppGlobals().navFileStem = "..\\..\\x";
    // An empty name means there is nothing to ask for. It is the result for a stem with path parts
    // and, further down, for a kind the function does not know.
    EXPECT_TRUE(CDataUpdate::FileName(kUpdateNavigation).empty());
    AppGlobals().navFileStem = "solv";
    EXPECT_EQ(CDataUpdate::FileName(kUpdateNavigation), "solv.zip");
    EXPECT_TRUE(CDataUpdate::FileName(7).empty());
}

TEST_F(Update, TheDialogRunsTheUpdateAndCloses)
{
    peer.market.files["urgent.mht"] = Pattern(300, 4);
    CDataUpdateDlg dlg(nullptr, &peer.proto, kUpdateNotice);
    // Takes the place of the fixture's handler, because here the dialog owns the update and the
    // fixture's current pointer stays null.
    peer.window.onReply = [&](uint16_t tag, int16_t routing, const uint8_t* body, int length) {
        ASSERT_EQ(CDataUpdateDlg::Active(), &dlg);
        dlg.OnHqReply(tag, routing, body, length);
    };
    // DoModal runs its own event loop, so the replies arrive inside this call and it returns once
    // the update has closed the dialog.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.update().result(), CDataUpdate::Result::Updated);
    EXPECT_EQ(dltest::ReadFile(Cache("urgent.mht")), Pattern(300, 4));
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf16(u"更新數據"));

    // Cancelled while it waits: late replies have no receiver.
    peer.market.files["urgent.mht"] = Pattern(5000, 5);
    // The server holds its replies back, so the update is certain to be waiting when the timer
    // cancels it.
    ASSERT_EQ(peer.server.Command("hold").substr(0, 2), "ok");
    CDataUpdateDlg second(nullptr, &peer.proto, kUpdateNotice);
    peer.window.onReply = [&](uint16_t tag, int16_t routing, const uint8_t* body, int length) {
        second.OnHqReply(tag, routing, body, length);
    };
    // Armed before DoModal, which blocks until the dialog ends. The dialog is the timer's context,
    // so the shot cannot fire on a destroyed one.
    QTimer::singleShot(50, &second, [&] { second.OnCancel(); });
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    EXPECT_EQ(second.update().result(), CDataUpdate::Result::Cancelled);
    ASSERT_EQ(peer.server.Command("release").substr(0, 2), "ok");
    // The condition is never true, so this simply handles events until the limit of 100 runs out
    // and gives the released replies time to arrive. The file must still be the 300-byte one of
    // the first dialog.
    dltest::Spin([] { return false; }, 100);
    EXPECT_EQ(dltest::ReadFile(Cache("urgent.mht")), Pattern(300, 4));
}

} // namespace
