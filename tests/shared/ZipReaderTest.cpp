/*
 * Checks the zip reader, and the folder extraction built on it, against archives made by the
 * command-line zip, by Python and by BuildZip, which can set single header fields to wrong values.
 * Tests write an archive below the fixture's temporary folder, then either step through it with
 * CZipReader or hand it to UnzipToFolder through Unzip and compare the resulting files as a map
 * from Tree. Where soundness matters, UnzipTestAgrees gives a second opinion. With the reader, an
 * entry is selected, opened, read until 0 or a negative code, and closed; the CRC verdict comes
 * only with that close, so tests look at its result as well as at the bytes.
 */
#include "shared/ZipReader.h"

#include "platform/fs/FileOps.h"
#include "tests/shared/ZipTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using namespace ziptest;

namespace {

// Gives a host path the backslash form that the reader and plat::FileExists are handed here. Only
// '/' is replaced, so the other bytes of the path stay as they are.
std::string Winify(const fs::path& p)
{
    std::string s = p.string();
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// Data that deflate can hardly shrink. The generator's sequence is fixed by the C++ standard, so
// the same seed gives the same bytes in each run and a failure can be repeated.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

// Text that compresses, but not to nothing.
std::string Prose(size_t n)
{
    std::string s;
    // The state always starts at 1, so a shorter text is a prefix of a longer one. The first step
    // gives 1103527590: its upper half is 16838, bit 0x100 is clear, and the text begins with
    // "quote 838 ".
    unsigned x = 1;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += "quote " + std::to_string((x >> 16) % 1000) + (x & 0x100 ? "\r\n" : " ");
    }
    // The loop stops at or past n, so the last phrase may be cut in the middle to get the exact
    // length.
    s.resize(n);
    return s;
}

// What one extraction reported. The fields start at -1, a value no test expects, so a flag that
// UnzipToFolder leaves unset cannot pass for 0 or 1.
struct Extracted {
    int result = -1;
    int tradeConfig = -1;
    int hostList = -1;
};

Extracted Unzip(const fs::path& archive, const fs::path& dest)
{
    Extracted e;
    e.result = UnzipToFolder(Winify(archive), Winify(dest), &e.tradeConfig, &e.hostList);
    return e;
}

// Every file below root, relative name -> content.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    // A destination that was never created counts as an empty tree; iterating over it would throw
    // instead.
    if (!fs::exists(root))
        return files;
    // Folders are not listed, so a test that cares about an empty folder has to look for it
    // separately. Links are let in explicitly, because is_regular_file follows a link and would
    // pass over one whose target is missing.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() || e.is_symlink())
            files[fs::relative(e.path(), root).string()] = ReadFile(e.path());
    return files;
}

// Googletest builds a new fixture object for each test, so each has its own temporary folder and
// names such as "a.zip" can be used again in other tests. Archives lie directly in that folder,
// beside src() and out(), and so never end up among the packed sources or the extracted files.
class ZipTest : public ::testing::Test {
protected:
    qortest::TempFolder tmp;
    fs::path src() const { return tmp.path() / "src"; }
    fs::path out() const { return tmp.path() / "out"; }
    fs::path Archive(const std::string& name, const std::string& bytes) const
    {
        const fs::path p = tmp.path() / name;
        WriteFile(p, bytes);
        return p;
    }
    // Source files for the real archivers.
    std::map<std::string, std::string> MakeSources() const
    {
        // The set covers both names that raise a flag, a subfolder, data that barely compresses,
        // long text that compresses well, and a file with no bytes at all. It has the type Tree
        // returns, so the two compare directly.
        std::map<std::string, std::string> files = {
            {"embwt.cfg", "[trade]\r\nname=one\r\n"},
            {"newhost.lst", Prose(3000)},
            {"data/big.bin", RandomBytes(70000, 3)},
            {"data/text.txt", Prose(200000)},
            {"data/empty.dat", ""},
        };
        for (const auto& [name, bytes] : files)
            WriteFile(src() / name, bytes);
        return files;
    }
};

// Archives made by the real archivers extract byte for byte, agreeing with
// the archiver's own test.
TEST_F(ZipTest, ExtractsArchivesOfRealArchivers)
{
    const auto files = MakeSources();
    struct Maker {
        const char* name;
        std::string program;
        std::vector<std::string> args;
    };
    // With -c, sys.argv[0] is "-c" itself, so the archive path is argv[1] and the method argv[2].
    // The script adds files only, whereas zip -r also records entries for folders; both forms must
    // extract to the same tree.
    const std::string py = R"(import sys, zipfile, os
method = zipfile.ZIP_DEFLATED if sys.argv[2] == 'deflate' else zipfile.ZIP_STORED
with zipfile.ZipFile(sys.argv[1], 'w', method) as z:
    for root, dirs, names in sorted(os.walk('.')):
        for n in sorted(names):
            p = os.path.relpath(os.path.join(root, n), '.')
            z.write(p, p)
)";
    const std::vector<Maker> makers = {
        {"stored", "zip", {"-q", "-r", "-0", "ARCHIVE", "."}},
        {"deflated", "zip", {"-q", "-r", "-9", "ARCHIVE", "."}},
        {"py-deflated", "python3", {"-c", py, "ARCHIVE", "deflate"}},
        {"py-stored", "python3", {"-c", py, "ARCHIVE", "store"}},
    };
    for (const Maker& m : makers) {
        SCOPED_TRACE(m.name);
        const fs::path archive = tmp.path() / (std::string(m.name) + ".zip");
        // A copy, because the "ARCHIVE" placeholder is replaced by this maker's real path, known
        // only here.
        std::vector<std::string> args = m.args;
        for (auto& a : args)
            if (a == "ARCHIVE")
                a = archive.string();
        // Run from inside src(), so that the stored names are relative to it and match the keys of
        // files.
        ASSERT_EQ(RunProgram(m.program, args, src()), 0);
        EXPECT_TRUE(UnzipTestAgrees(archive));

        const fs::path dest = out() / m.name;
        const Extracted e = Unzip(archive, dest);
        EXPECT_EQ(e.result, 1);
        EXPECT_EQ(e.tradeConfig, 1);
        EXPECT_EQ(e.hostList, 1);
        EXPECT_EQ(Tree(dest), files);
    }
}

// Streamed entries carry their sizes and CRC after the data (with and
// without the 64-bit descriptor form); the central directory still has them.
TEST_F(ZipTest, ExtractsStreamedEntries)
{
    const std::string data = Prose(50000);
    for (bool zip64Descriptor : {true, false}) {
        SCOPED_TRACE(zip64Descriptor);
        std::string bytes;
        // Piped through cat so the archiver cannot seek back.
        const std::string cmd = std::string("zip -q ") + (zip64Descriptor ? "" : "-fz- ") + "- - | cat";
        ASSERT_EQ(RunProgram("sh", {"-c", cmd}, tmp.path(), data, &bytes), 0);
        // The shortest local header has 30 bytes. This must stay an ASSERT: it ends the test
        // before the flag byte at offset 6 is read from a string that may be too short.
        ASSERT_GT(bytes.size(), 30u);
        // Bit 3 of the flags in the local header announces sizes and CRC after the data. Without
        // it the archiver would have seeked back and the test would not cover streamed entries.
        ASSERT_TRUE(bytes[6] & 0x08) << "expected a data descriptor";
        const fs::path archive = Archive("streamed.zip", bytes);
        EXPECT_TRUE(UnzipTestAgrees(archive));

        CZipReader zip(Winify(archive));
        ASSERT_FALSE(zip.IsClosed()) << zip.LastError();
        ASSERT_EQ(zip.OpenEntry(), ZIP_OK);
        // The ten spare bytes leave room for an entry that comes out slightly too long, which the
        // comparison then shows.
        std::string got(data.size() + 10, '\0');
        size_t total = 0;
        // 777 does not divide 50,000: 64 full reads give 49,728 bytes and the next one 272. Both 0
        // and a negative code end the loop; after an error the total is short and the comparison
        // fails.
        for (int n; (n = zip.ReadEntry(got.data() + total, 777)) > 0;)
            total += size_t(n);
        got.resize(total);
        EXPECT_EQ(got, data);
        // The entry is still open here, so this result also carries its CRC check.
        EXPECT_EQ(zip.Close(), ZIP_OK);
    }
    // Our own writer's descriptor form, with zeros in the local header.
    Entry e{"dd.txt", data, true, 0x0008};
    const fs::path archive = Archive("dd.zip", BuildZip({e}));
    EXPECT_TRUE(UnzipTestAgrees(archive));
    EXPECT_EQ(Unzip(archive, out()).result, 1);
    EXPECT_EQ(ReadFile(out() / "dd.txt"), data);
}

TEST_F(ZipTest, ReaderWalksEntriesAndCopiesFields)
{
    const fs::path archive = Archive("a.zip", BuildZip({{"first.txt", "one"}, {"sub/second.dat", Prose(5000), true}}));
    CZipReader zip(Winify(archive));
    ASSERT_FALSE(zip.IsClosed());
    EXPECT_EQ(zip.EntryCount(), 2u);

    ZipEntryInfo info;
    char name[64];
    // Filled beforehand so that a terminator found after "first.txt" must have been written by
    // GetEntryInfo.
    std::memset(name, 'x', sizeof(name));
    ASSERT_EQ(zip.GetEntryInfo(&info, name, sizeof(name)), ZIP_OK);
    EXPECT_STREQ(name, "first.txt");
    EXPECT_EQ(info.compressionMethod, 0u);
    EXPECT_EQ(info.uncompressedSize, 3u);
    EXPECT_EQ(info.crc32, Crc32("one"));

    // A buffer no longer than the name is filled without a terminator.
    char small[5] = {'#', '#', '#', '#', '#'};
    ASSERT_EQ(zip.GetEntryInfo(nullptr, small, 4), ZIP_OK);
    EXPECT_EQ(std::string(small, 5), "firs#");

    ASSERT_TRUE(zip.GoToNextEntry());
    ASSERT_EQ(zip.GetEntryInfo(&info, name, sizeof(name)), ZIP_OK);
    EXPECT_STREQ(name, "sub/second.dat");
    EXPECT_EQ(info.compressionMethod, 8u);
    // Running out of entries is the normal end of a walk, not an error: the call says false, and
    // LastError stays 0.
    EXPECT_FALSE(zip.GoToNextEntry());
    EXPECT_EQ(zip.LastError(), 0);

    // The stored MS-DOS time read as local time.
    std::tm tm{};
    // The entries set no time of their own, so these values have to equal the one BuildZip stores
    // by default. tm_year counts from 1900 and tm_mon from 0, which makes 3 April; the seconds are
    // even because MS-DOS time counts in steps of two.
    tm.tm_year = 2025 - 1900;
    tm.tm_mon = 3;
    tm.tm_mday = 12;
    tm.tm_hour = 13;
    tm.tm_min = 49;
    tm.tm_sec = 46;
    // Lets mktime work out whether daylight saving applies, so the expected value holds in any
    // time zone the test runs in.
    tm.tm_isdst = -1;
    EXPECT_EQ(info.time, int64_t(std::mktime(&tm)));

    ASSERT_EQ(zip.GoToFirstEntry(), ZIP_OK);
    ASSERT_EQ(zip.GetEntryInfo(nullptr, name, sizeof(name)), ZIP_OK);
    EXPECT_STREQ(name, "first.txt");
}

TEST_F(ZipTest, ReadEntryEdges)
{
    const std::string text = Prose(40000);
    const fs::path archive = Archive("a.zip", BuildZip({{"t.txt", text, true}, {"bad.txt", text, true}}));
    CZipReader zip(Winify(archive));
    char buf[100];

    // The constructor selects the first entry but does not open it, so a read has nothing to work
    // on yet.
    EXPECT_EQ(zip.ReadEntry(buf, sizeof(buf)), ZIP_ERR_NO_ENTRY);
    ASSERT_EQ(zip.OpenEntry(), ZIP_OK);
    // Neither a zero length nor a null buffer is an error, and neither uses up data: the read
    // after them still gets the text from its first byte.
    EXPECT_EQ(zip.ReadEntry(buf, 0), 0);
    EXPECT_EQ(zip.ReadEntry(nullptr, 10), 0);
    ASSERT_EQ(zip.ReadEntry(buf, sizeof(buf)), int(sizeof(buf)));
    EXPECT_EQ(std::string(buf, sizeof(buf)), text.substr(0, sizeof(buf)));
    // Read only partly: closed without a CRC check.
    EXPECT_EQ(zip.CloseEntry(), ZIP_OK);
    // Closing with no entry open is harmless, and the OpenEntry that follows starts the same entry
    // again from its beginning.
    EXPECT_EQ(zip.CloseEntry(), ZIP_OK);

    // Reading past the end gives 0, then the whole entry checks.
    ASSERT_EQ(zip.OpenEntry(), ZIP_OK);
    // Asking for 100 bytes more than the entry holds must give exactly its 40,000, not an error.
    std::string all(text.size() + 100, '\0');
    EXPECT_EQ(zip.ReadEntry(all.data(), uint32_t(all.size())), int(text.size()));
    EXPECT_EQ(zip.ReadEntry(all.data(), uint32_t(all.size())), 0);
    EXPECT_TRUE(zip.EntryFullyRead());
    EXPECT_EQ(zip.CloseEntry(), ZIP_OK);
    EXPECT_EQ(zip.Close(), ZIP_OK);
    EXPECT_TRUE(zip.IsClosed());
    EXPECT_EQ(zip.Close(), ZIP_OK);
    EXPECT_EQ(zip.OpenEntry(), ZIP_ERR_NO_ENTRY);
}

// Refills of any block size give the same bytes (the updater reads larger
// blocks).
TEST_F(ZipTest, ReadBlockSizesGiveTheSameBytes)
{
    const std::string stored = RandomBytes(100000, 4);
    const std::string text = Prose(300000);
    const fs::path archive = Archive("a.zip", BuildZip({{"s.bin", stored}, {"t.txt", text, true}}));
    for (uint32_t block : {1u, 1024u, ZIP_READ_BLOCK, ZIP_READ_BLOCK_UPDATER}) {
        SCOPED_TRACE(block);
        // A block of one byte makes each refill supply a single byte, so the decoder has to carry
        // its state across every possible cut in the input.
        CZipReader zip(Winify(archive), block);
        for (const std::string* want : {&stored, &text}) {
            ASSERT_EQ(zip.OpenEntry(), ZIP_OK);
            std::string got(want->size(), '\0');
            size_t total = 0;
            // The size is tested first, so no read is asked for once the buffer is full. Both
            // lengths are multiples of 5,000 (20 and 60 reads), so no request reaches past the end
            // of got.
            for (int n; total < got.size() && (n = zip.ReadEntry(got.data() + total, 5000)) > 0;)
                total += size_t(n);
            EXPECT_EQ(total, want->size());
            EXPECT_TRUE(got == *want);
            EXPECT_EQ(zip.CloseEntry(), ZIP_OK);
            // The result is ignored on purpose of the loop's shape: it is false after the second
            // entry, where the loop ends anyway.
            zip.GoToNextEntry();
        }
    }
}

// A CRC mismatch shows when the entry closes: at the next OpenEntry or at
// Close for the last entry.
TEST_F(ZipTest, CrcMismatchIsReportedAtClose)
{
    Entry bad{"bad.txt", "payload bytes"};
    // Flipping one bit guarantees a value that differs from the real CRC, whatever the data is.
    bad.crc = Crc32(bad.data) ^ 1;
    const fs::path archive = Archive("a.zip", BuildZip({bad, {"next.txt", "x"}}));
    EXPECT_FALSE(UnzipTestAgrees(archive));

    CZipReader zip(Winify(archive));
    char buf[64];
    ASSERT_EQ(zip.OpenEntry(), ZIP_OK);
    // The entry has to be read to its end, since a partly read one closes without a check. The
    // read itself still reports success.
    EXPECT_EQ(zip.ReadEntry(buf, sizeof(buf)), int(bad.data.size()));
    ASSERT_TRUE(zip.GoToNextEntry());
    // GoToNextEntry left the first entry open; OpenEntry closes it before opening the next, and so
    // returns the code of the entry before.
    EXPECT_EQ(zip.OpenEntry(), ZIP_ERR_BAD_CRC);
    EXPECT_EQ(zip.LastError(), ZIP_ERR_BAD_CRC);

    // With the bad entry last, no further OpenEntry comes to report it, which leaves Close as the
    // only place.
    CZipReader last(Winify(Archive("b.zip", BuildZip({{"ok.txt", "fine"}, bad}))));
    ASSERT_TRUE(last.GoToNextEntry());
    ASSERT_EQ(last.OpenEntry(), ZIP_OK);
    EXPECT_EQ(last.ReadEntry(buf, sizeof(buf)), int(bad.data.size()));
    EXPECT_EQ(last.Close(), ZIP_ERR_BAD_CRC);
}

TEST_F(ZipTest, FindsTheArchiveBehindDataAndTheLastEndRecord)
{
    const std::string text = Prose(3000);
    // Data in front (a self-extractor): offsets stay relative to the archive.
    ArchiveOptions front;
    // The directory's offsets do not count these 5,000 bytes, so the reader has to work out the
    // shift from where it finds the end record.
    front.prefix = RandomBytes(5000, 9);
    const fs::path sfx = Archive("sfx.zip", BuildZip({{"in.txt", text, true}}, front));
    EXPECT_EQ(Unzip(sfx, out() / "sfx").result, 1);
    EXPECT_EQ(ReadFile(out() / "sfx" / "in.txt"), text);

    // Two archives back to back: the end record nearer the end wins.
    const std::string first = BuildZip({{"first.txt", "1"}});
    const std::string second = BuildZip({{"second.txt", "2"}});
    const fs::path two = Archive("two.zip", first + second);
    EXPECT_EQ(Unzip(two, out() / "two").result, 1);
    EXPECT_EQ(Tree(out() / "two"), (std::map<std::string, std::string>{{"second.txt", "2"}}));

    // An end record straddling a 1,024-byte search block, behind a comment.
    for (size_t commentLength : {0u, 1019u, 1020u, 1021u, 1022u, 2047u, 65535u - 22}) {
        SCOPED_TRACE(commentLength);
        ArchiveOptions o;
        // The end record takes 22 bytes, so it starts at comment length + 22 from the end of the
        // file. For 1,019 that is 1,041, on the far side of the 1,024 edge; for 65,513 it is
        // 65,535, the farthest start still found.
        o.comment = std::string(commentLength, 'c');
        CZipReader zip(Winify(Archive("c.zip", BuildZip({{"c.txt", "c"}}, o))));
        EXPECT_FALSE(zip.IsClosed()) << zip.LastError();
    }
    // Beyond the 65,535-byte window the record is not found.
    ArchiveOptions far;
    // This puts the start of the record at 65,557 bytes from the end, 22 too far.
    far.comment = std::string(65535, 'c');
    const fs::path farArchive = Archive("far.zip", BuildZip({{"c.txt", "c"}}, far));
    CZipReader zip(Winify(farArchive));
    EXPECT_TRUE(zip.IsClosed());
    EXPECT_EQ(zip.LastError(), ZIP_ERR_BAD_ARCHIVE);
}

// Damaged or unsupported archives give a clear code, never a crash or a
// hang, and the archiver's own test agrees that they are not sound.
TEST_F(ZipTest, BadArchivesGiveClearCodes)
{
    const std::string text = Prose(20000);
    const std::string deflated = RawDeflate(text);
    // Builds an archive of one deflated entry after change has altered its fields, so each row
    // below names just what is wrong with it.
    auto entry = [&](auto change) {
        Entry e{"e.txt", text, true};
        change(e);
        return BuildZip({e});
    };
    // One damaged archive and the stage at which it must be noticed. A code of 0 means that stage
    // succeeds; codes of stages that are not reached are not compared.
    struct Case {
        const char* what;
        std::string bytes;
        int openCode;     // of the constructor
        int entryCode;    // of OpenEntry, when the archive opened
        int readCode;     // of reading the entry whole, when it opened
        bool archiverFails = true; // the archiver tolerates two of them
    };
    ArchiveOptions split;
    split.disk = 1;
    ArchiveOptions count;
    count.entriesTotal = 2;
    ArchiveOptions offset;
    offset.centralOffset = 0x7fffff00;
    // The sound archive for the row cut in the directory: keeping all but the last 30 bytes and
    // adding the last 22 again drops the 8 bytes just before the end record.
    const std::string good = BuildZip({{"e.txt", text, true}});
    // The corrupt row overwrites from offset 40, behind the 30-byte local header and the five-byte
    // name. Two rows read to a plain 0: data 500 bytes short of its stated size, and a wrong CRC.
    // There the reads give no sign, yet the extraction below must still fail.
    const Case cases[] = {
        {"empty file", "", ZIP_ERR_BAD_ARCHIVE, 0, 0},
        {"garbage", RandomBytes(3000, 5), ZIP_ERR_BAD_ARCHIVE, 0, 0},
        {"end record alone", BuildZip({}), ZIP_ERR_BAD_ARCHIVE, 0, 0},
        {"split archive", BuildZip({{"e.txt", text, true}}, split), ZIP_ERR_BAD_ARCHIVE, 0, 0},
        {"entry counts differ", BuildZip({{"e.txt", text, true}}, count), ZIP_ERR_BAD_ARCHIVE, 0, 0},
        {"directory beyond the end", BuildZip({{"e.txt", text, true}}, offset), ZIP_ERR_BAD_ARCHIVE, 0, 0},
        {"cut in the directory", good.substr(0, good.size() - 30) + good.substr(good.size() - 22),
         ZIP_ERR_BAD_ARCHIVE, 0, 0},
        {"unknown method", entry([](Entry& e) { e.method = 12; }), 0, ZIP_ERR_BAD_ARCHIVE, 0},
        {"zip64 sizes", entry([](Entry& e) { e.compressedSize = 0xffffffffu; e.uncompressedSize = 0xffffffffu; }),
         0, ZIP_ERR_BAD_ARCHIVE, 0, false},
        {"enciphered", entry([](Entry& e) { e.flags = 1; }), 0, ZIP_ERR_BAD_ARCHIVE, 0},
        {"local name differs", entry([](Entry& e) { e.localNameLength = 4; }), 0, ZIP_ERR_BAD_ARCHIVE, 0},
        {"truncated deflate",
         entry([&](Entry& e) { e.keepData = deflated.size() / 2; e.compressedSize = uint32_t(deflated.size() / 2); }),
         0, 0, Z_BUF_ERROR},
        {"corrupt deflate", BuildZip({{"e.txt", text, true}}).replace(40, 8, "\xff\xff\xff\xff\xff\xff\xff\xff"),
         0, 0, Z_DATA_ERROR},
        {"deflate ends early",
         entry([&](Entry& e) { e.uncompressedSize = uint32_t(text.size() + 500); }), 0, 0, 0, false},
        {"stored data shorter than its size",
         BuildZip({[&] { Entry e{"s.txt", text}; e.compressedSize = 100; e.keepData = 100; return e; }()}),
         0, 0, ZIP_ERR_BAD_ARCHIVE},
        {"bad crc", entry([](Entry& e) { e.crc = 0x12345678; }), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = Archive("bad.zip", c.bytes);
        EXPECT_EQ(UnzipTestAgrees(archive), !c.archiverFails);

        CZipReader zip(Winify(archive));
        // A reader that failed to open is closed from the start and keeps its reason in LastError.
        EXPECT_EQ(zip.IsClosed() ? zip.LastError() : 0, c.openCode);
        if (!zip.IsClosed()) {
            EXPECT_EQ(zip.OpenEntry(), c.entryCode);
            if (c.entryCode == 0) {
                std::string buf(text.size() + 1000, '\0');
                int last = 1;
                int total = 0;
                // The guard bounds the loop, so a reader that never reached an end would fail the
                // comparison below instead of hanging the test. Sound data takes five reads (four
                // of 4,096 and one of 3,616), and a sixth returns 0.
                for (int guard = 0; guard < 1000 && last > 0; ++guard) {
                    last = zip.ReadEntry(buf.data() + total, 4096);
                    total += last > 0 ? last : 0;
                }
                EXPECT_EQ(last, c.readCode);
            }
        }

        const fs::path dest = out() / "bad";
        // Emptied for each case, so that any file found afterwards comes from this extraction.
        fs::remove_all(dest);
        EXPECT_EQ(Unzip(archive, dest).result, 0);
        EXPECT_TRUE(Tree(dest).empty()) << "no partial file may stay";
    }

    CZipReader missing(Winify(tmp.path() / "missing.zip"));
    EXPECT_TRUE(missing.IsClosed());
    EXPECT_EQ(missing.LastError(), ZIP_ERR_FILE);
    EXPECT_NE(missing.SystemError(), 0);
    EXPECT_EQ(Unzip(tmp.path() / "missing.zip", out()).result, 0);
}

// A failing entry ends the extraction with 0; files before it stay, the
// failing one leaves nothing and an older file of its name keeps its bytes.
TEST_F(ZipTest, FailingEntryLeavesNoPartialFile)
{
    // The two failures come at different moments: a wrong CRC is known only when all the data has
    // been read, an unknown method already when the entry is opened. The older file must survive
    // both.
    Entry bad{"two.txt", Prose(9000), true};
    bad.crc = 1;
    Entry unknown{"three.txt", "x"};
    unknown.method = 14;
    for (const Entry& failing : {bad, unknown}) {
        SCOPED_TRACE(failing.name);
        const fs::path dest = out() / failing.name;
        WriteFile(dest / failing.name, "older content");
        const fs::path archive = Archive("a.zip", BuildZip({{"one.txt", "first"}, failing, {"four.txt", "4"}}));
        EXPECT_EQ(Unzip(archive, dest).result, 0);
        // "four.txt" is absent because the extraction stops at the failing entry and does not go
        // on to later ones.
        EXPECT_EQ(Tree(dest), (std::map<std::string, std::string>{{"one.txt", "first"},
                                                                   {failing.name, "older content"}}));
    }
}

TEST_F(ZipTest, UnsafeNamesAreNeverExtracted)
{
    // Parent steps, absolute paths and drive prefixes, with either separator and also hidden
    // behind a harmless first folder.
    const std::vector<std::string> unsafe = {
        "../escape.txt", "sub/../../escape.txt", "sub\\..\\..\\escape.txt", "..\\escape.txt",
        "/tmp/abs-escape.txt", "\\abs-escape.txt", "C:escape.txt", "c:\\escape.txt", "..",
    };
    std::vector<Entry> entries;
    for (const auto& n : unsafe)
        entries.push_back({n, "evil"});
    entries.push_back({"safe/ok.txt", "fine"});
    // Two dots inside a longer name are no parent step, so this one must be extracted.
    entries.push_back({"dots..name.txt", "dots"});
    // Two levels below out(), so a name that climbed one level would land in out()/a, where the
    // tree check below sees it.
    const fs::path dest = out() / "a" / "b";
    const fs::path archive = Archive("evil.zip", BuildZip(entries));
    const Extracted e = Unzip(archive, dest);
    // Refused names are skipped without failing the extraction; the entries behind them still
    // arrive.
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(Tree(out()), (std::map<std::string, std::string>{{"a/b/safe/ok.txt", "fine"},
                                                               {"a/b/dots..name.txt", "dots"}}));
    EXPECT_FALSE(fs::exists(tmp.path() / "escape.txt"));
    EXPECT_FALSE(fs::exists("/tmp/abs-escape.txt"));
}

// Links and modes from the archive: always a plain file, without set-id or
// sticky bits and without write for group and others.
TEST_F(ZipTest, ModesAreMaskedAndLinksNeverMade)
{
    WriteFile(src() / "target.txt", "target");
    fs::create_symlink("target.txt", src() / "link.txt");
    fs::create_symlink("/etc/passwd", src() / "abs-link");
    WriteFile(src() / "tool.sh", "#!/bin/sh\n");
    fs::permissions(src() / "tool.sh", fs::perms(04777));
    const fs::path archive = tmp.path() / "links.zip";
    // With -y, zip stores a link as an entry whose data is the target path. Extracted as a plain
    // file, "abs-link" therefore holds the text of that path, not the contents of the file it
    // names.
    ASSERT_EQ(RunProgram("zip", {"-q", "-y", archive.string(), "target.txt", "link.txt", "abs-link", "tool.sh"}, src()), 0);
    EXPECT_EQ(Unzip(archive, out()).result, 1);

    for (const char* n : {"link.txt", "abs-link"}) {
        SCOPED_TRACE(n);
        // symlink_status looks at the name itself; a plain status call would follow a link and
        // report its target as a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out() / n)));
    }
    EXPECT_EQ(ReadFile(out() / "abs-link"), "/etc/passwd");
    struct stat st {};
    ASSERT_EQ(::stat((out() / "tool.sh").c_str(), &st), 0);
    // From 04777 the set-id bit goes, and so does write for group and others: 0777 without 0022
    // leaves 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // MS-DOS attributes: read-only is kept, anything else gives 0644.
    Entry ro{"ro.txt", "r"};
    // Bit 0x01 is the MS-DOS read-only attribute, which turns into mode 0444.
    ro.externalAttributes = 0x21;
    Entry plain{"plain.txt", "p"};
    plain.externalAttributes = 0xffff0020; // high half ignored on MS-DOS archives
    EXPECT_EQ(Unzip(Archive("dos.zip", BuildZip({ro, plain})), out() / "dos").result, 1);
    ASSERT_EQ(::stat((out() / "dos" / "ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(::stat((out() / "dos" / "plain.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The entry's time becomes the last change.
    ZipEntryInfo info;
    // The reader stands on the first entry, "ro.txt", while st describes "plain.txt". The
    // comparison works because both entries carry the same default time.
    CZipReader zip(Winify(tmp.path() / "dos.zip"));
    zip.GetEntryInfo(&info);
    EXPECT_EQ(int64_t(st.st_mtime), info.time);
}

TEST_F(ZipTest, FlagsFoldersAndExistingFiles)
{
    // Flags only for the two names at the top level, in any case.
    struct Case {
        std::vector<std::string> names;
        int trade, host;
    };
    const Case cases[] = {
        {{"EMBWT.CFG", "NewHost.Lst"}, 1, 1},
        {{"sub/embwt.cfg", "x/newhost.lst"}, 0, 0},
        {{"embwt.cfg.bak", "newhost.lst"}, 0, 1},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::vector<Entry> entries;
        for (const auto& n : c.names)
            entries.push_back({n, n});
        // A folder of its own for each case, so nothing extracted earlier is in the way.
        const Extracted e = Unzip(Archive("f.zip", BuildZip(entries)), out() / std::to_string(i++));
        EXPECT_EQ(e.result, 1);
        EXPECT_EQ(e.tradeConfig, c.trade) << c.names[0];
        EXPECT_EQ(e.hostList, c.host) << c.names[1];
    }

    // A read-only older file is replaced; a folder in the way is skipped and
    // the extraction goes on; folder entries make folders.
    const fs::path dest = out() / "existing";
    WriteFile(dest / "ro.txt", "old");
    fs::permissions(dest / "ro.txt", fs::perms(0444));
    // A folder with the name of a file entry, which the extraction can neither open for writing
    // nor replace.
    fs::create_directories(dest / "blocked.txt");
    const fs::path archive = Archive("e.zip", BuildZip({{"ro.txt", "new"}, {"blocked.txt", "b"}, {"empty/", ""},
                                                        {"last.txt", "end"}}));
    const Extracted e = Unzip(archive, dest);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(ReadFile(dest / "ro.txt"), "new");
    EXPECT_TRUE(fs::is_directory(dest / "blocked.txt"));
    EXPECT_TRUE(fs::is_directory(dest / "empty"));
    EXPECT_EQ(ReadFile(dest / "last.txt"), "end");
    // Only "ro.txt" and "last.txt" count, since Tree leaves out folders.
    EXPECT_EQ(Tree(dest).size(), 2u) << "no temporary file may stay";
}

// Names are GBK: a trail byte of 0x5C is no separator. Names flagged as
// UTF-8 are converted to GBK before they reach the disk layer.
TEST_F(ZipTest, DoubleByteNames)
{
    // The bytes B9 5C form one character. Split at 5C, the name would turn into a folder with a
    // file in it.
    const std::string gbkName = "\xb9\x5c\xca\xd0.txt"; // trail byte '\' then an ordinary pair
    Entry utf8{"\xe8\xa1\xa8.txt", "utf8"};              // U+8868 in UTF-8
    // Bit 11 of the flags marks the name as UTF-8. Its three bytes E8 A1 A8 must become the GBK
    // pair B1 ED, the name looked up below.
    utf8.flags = 0x0800;
    const fs::path archive = Archive("gbk.zip", BuildZip({{gbkName, "gbk"}, utf8}));
    EXPECT_EQ(Unzip(archive, out()).result, 1);
    EXPECT_TRUE(plat::FileExists(Winify(out()) + "\\" + gbkName));
    EXPECT_TRUE(plat::FileExists(Winify(out()) + "\\\xb1\xed.txt"));
    const auto tree = Tree(out());
    EXPECT_EQ(tree.size(), 2u);
    // A '/' in a relative name would mean that the file had landed in a subfolder.
    for (const auto& [name, bytes] : tree)
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
}

} // namespace
