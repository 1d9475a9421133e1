/*
 * Drives a login file download without a network, using byte strings in place of server replies.
 * Begin compares the announced size and MD5 with the local file and answers whether a download is
 * needed. Append then takes the data piece by piece and answers More until it ends with Written or
 * Failed. The target file may change only on Written, which the tests check by looking at the
 * folder afterwards.
 */
#include "terminal/link/LoginDownloads.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

// Feeds the stream in chunks of the given size; returns the last answer.
CLoginFileDownload::Chunk Feed(CLoginFileDownload& d, const std::string& stream, size_t chunk)
{
    size_t at = 0;
    for (;;) {
        // The last piece is cut to what is left. Once the stream is used up n becomes 0, and the
        // loop relies on Append giving a final answer to that empty chunk.
        const size_t n = std::min(chunk, stream.size() - at);
        auto r = d.Append(reinterpret_cast<const uint8_t*>(stream.data() + at), static_cast<int>(n));
        at += n;
        if (r != CLoginFileDownload::Chunk::More)
            return r;
        // While more is wanted, the position must equal the bytes fed so far, since it is the
        // offset of the next request.
        EXPECT_EQ(d.Position(), at);
        if (at > stream.size())
            return r;
    }
}

TEST(LoginFileDownload, Md5TextOfKnownBytes)
{
    // Well-known MD5 test values; the result is lowercase hex.
    EXPECT_EQ(CLoginFileDownload::Md5Hex("", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(CLoginFileDownload::Md5Hex("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(LoginFileDownload, StreamsAreCheckedBeforeTheFileIsReplaced)
{
    const std::string file = Pattern(5000);
    const std::string md5 = CLoginFileDownload::Md5Hex(file.data(), file.size());
    std::string upper = md5;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The announced size and the stream are separate fields, so a case can let the server promise
    // more or less than it delivers.
    struct Case {
        const char* what;
        int32_t announced;
        uint8_t flag;
        std::string md5;
        std::string stream;
        CLoginFileDownload::Chunk expected;
    };
    const Case cases[] = {
        {"whole file with MD5", 5000, 1, md5, file, CLoginFileDownload::Chunk::Written},
        {"MD5 in capitals", 5000, 1, upper, file, CLoginFileDownload::Chunk::Written},
        {"no MD5 offered", 5000, 0, "", file, CLoginFileDownload::Chunk::Written},
        {"exact chunk multiple", 4096, 0, "", file.substr(0, 4096), CLoginFileDownload::Chunk::Written},
        {"MD5 mismatch", 5000, 1, std::string(32, '0'), file, CLoginFileDownload::Chunk::Failed},
        {"stream shorter than announced", 6000, 0, "", file, CLoginFileDownload::Chunk::Failed},
        {"stream longer than announced", 3000, 0, "", file, CLoginFileDownload::Chunk::Failed},
        {"oversized stream", 3000, 0, "", Pattern(1 << 20), CLoginFileDownload::Chunk::Failed},
    };
    for (const Case& k : cases) {
        qortest::TempFolder dir;
        // The old content differs in size from each announced size, so Begin asks for a download,
        // and it shows whether a failed one left the file alone.
        dir.write("block.dat", "old");
        const std::string path = (dir.path() / "block.dat").string();
        CLoginFileDownload d;
        ASSERT_EQ(d.Begin(k.announced, k.flag, k.md5.c_str(), path), CLoginFileDownload::Need::Download) << k.what;
        EXPECT_EQ(Feed(d, k.stream, kLoginFileChunk), k.expected) << k.what;
        if (k.expected == CLoginFileDownload::Chunk::Written)
            EXPECT_EQ(dir.read("block.dat"), k.stream.substr(0, static_cast<size_t>(k.announced))) << k.what;
        else
            EXPECT_EQ(dir.read("block.dat"), "old") << k.what;
        // Data is collected in a .part file beside the target, which must be gone after success
        // and failure alike.
        EXPECT_FALSE(dir.exists("block.dat.part")) << k.what;
    }
}

TEST(LoginFileDownload, CurrentLocalCopiesAreNotFetched)
{
    qortest::TempFolder dir;
    const std::string file = Pattern(300);
    dir.write("zhb.zip", file);
    const std::string path = (dir.path() / "zhb.zip").string();
    const std::string md5 = CLoginFileDownload::Md5Hex(file.data(), file.size());
    struct Case {
        int32_t size;
        uint8_t flag;
        std::string md5;
        CLoginFileDownload::Need expected;
    };
    // The size must match first: 301 against 300 bytes downloads even with the right MD5. The MD5
    // decides only when it is flagged and not empty; otherwise equal size is enough. A size of
    // zero or less means there is nothing to fetch.
    const Case cases[] = {
        {300, 1, md5, CLoginFileDownload::Need::None},
        {300, 0, "", CLoginFileDownload::Need::None},
        {300, 1, "", CLoginFileDownload::Need::None},
        {300, 1, std::string(32, 'f'), CLoginFileDownload::Need::Download},
        {301, 1, md5, CLoginFileDownload::Need::Download},
        {0, 1, md5, CLoginFileDownload::Need::None},
        {-5, 0, "", CLoginFileDownload::Need::None},
    };
    for (const Case& k : cases) {
        CLoginFileDownload d;
        EXPECT_EQ(d.Begin(k.size, k.flag, k.md5.c_str(), path), k.expected) << k.size << " " << k.md5;
    }
    CLoginFileDownload missing;
    // A null MD5 is accepted when the flag is 0.
    EXPECT_EQ(missing.Begin(10, 0, nullptr, (dir.path() / "none.dat").string()), CLoginFileDownload::Need::Download);
    // A negative length stands for a failed read and ends the download, with no data pointer
    // needed.
    EXPECT_EQ(missing.Append(nullptr, -1), CLoginFileDownload::Chunk::Failed);
}

} // namespace
