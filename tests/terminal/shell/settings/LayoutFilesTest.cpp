// The binary layout and warning files: defaults, byte-exact round trips,
// damaged counts and sizes, and block.cfg as an independent writer lays it
// out.

#include "SettingsFolders.h"

#include "terminal/shell/settings/LayoutFiles.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/SecurityCheck.h"

#include "platform/ui/MessageBox.h"

#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstring>
#include <map>

#include <sys/stat.h>

namespace {

// Composes the layout files from small byte builders, passes them through the load and save
// functions, and checks Layouts(), Alerts() and UserBlockList() as well as the bytes written back.
// Int32 and Ints copy numbers in the machine's byte order, while Pattern fills records whose
// contents matter only for comparison. The fixture's message box hook collects texts in boxes,
// which lets a test count the failures reported. TearDown resets the tables, since they are shared
// by all tests in the process.
std::string Int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// n picks the leading numbers only and must not exceed N, because the bytes are taken straight
// from the array's storage.
template <size_t N> std::string Ints(const std::array<int32_t, N>& a, size_t n = N)
{
    return std::string(reinterpret_cast<const char*>(a.data()), n * 4);
}

// With seed 3 the bytes run 3, 34, 65 and so on, and byte 8 is (248 + 3) % 251 = 0. The sequence
// repeats only after 251 bytes, so 24-byte entries that were shifted or swapped would not compare
// equal.
std::string Pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 31 + size_t(seed)) % 251);
    return s;
}

class LayoutFilesTest : public SettingsFolders {
protected:
    void SetUp() override
    {
        SettingsFolders::SetUp();
        // Answering IDOK at once keeps a failing save from waiting on a dialog.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text.toStdString());
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before the fixture does.
        plat::SetMessageBoxHook({});
        Layouts() = LayoutTables();
        Alerts() = AlertSettings();
        UserBlockList().clear();
        SettingsFolders::TearDown();
    }
    // Col_warn3.dat with a non-zero second column, the radar record and n entries.
    std::string Warn3(int32_t count, size_t entries) const
    {
        // The columns run from 200 down to 151, so none is zero. count is written as given
        // whatever entries says, which lets a test make them disagree; Warn3(3, 3) has 200 + 180 +
        // 4 + 72 = 456 bytes.
        std::array<int32_t, 50> cols{};
        for (int i = 0; i < 50; ++i)
            cols[size_t(i)] = 200 - i;
        return Ints(cols) + Pattern(180, 3) + Int32(count) + Pattern(entries * 24, 5);
    }
    std::vector<std::string> boxes;
};

TEST_F(LayoutFilesTest, MissingFilesGiveTheBuiltInTables)
{
    LoadLayoutFiles();
    const LayoutTables& t = Layouts();
    EXPECT_EQ(t.orderA[2], 14);
    EXPECT_EQ(t.orderB[86], 86);
    EXPECT_EQ(t.orderF[13], 107);
    EXPECT_EQ(t.layout1, t.orderB);
    EXPECT_FLOAT_EQ(t.widths[0], 6);
    EXPECT_FLOAT_EQ(t.widths[109], 8);
    // The unary plus passes a copy, so EXPECT_EQ does not bind a reference to the record's field,
    // and a narrow field prints as a number.
    EXPECT_EQ(+t.radar.volumeRatio, 40);
    EXPECT_FLOAT_EQ(t.radar.hugeAmount, 1500000.0f);
    EXPECT_EQ(+t.radar.newHighOn, 0);
    EXPECT_EQ(+t.radar.repeatCount, 3);
    for (const FormulaWarnEntry& e : t.formulaWarns) {
        EXPECT_EQ(+e.number, -1);
        EXPECT_EQ(+e.period, 5);
        EXPECT_EQ(+e.enabled, 0);
    }
    EXPECT_EQ(+t.warnExtras.popupList, 1);
    EXPECT_EQ(+t.warnExtras.sound, 1);
    EXPECT_TRUE(Alerts().priceWarn.empty());
    EXPECT_TRUE(Alerts().custom.empty());
    LoadUserBlocks();
    EXPECT_TRUE(UserBlockList().empty());
}

TEST_F(LayoutFilesTest, LoadThenSaveIsByteExact)
{
    std::string col;
    const LayoutTables fresh;
    // Reversed so that the file differs from the built-in order; a loader that skipped it would be
    // noticed.
    std::array<int32_t, 87> b = fresh.orderB;
    std::reverse(b.begin(), b.end());
    // Each block is its count followed by that many numbers. The seven counts add up to 229, so
    // the file is 4 * (7 + 229) = 944 bytes.
    col = Int32(43) + Ints(fresh.orderA) + Int32(87) + Ints(b) + Int32(29) + Ints(fresh.orderC) + Int32(22) +
          Ints(fresh.orderD) + Int32(12) + Ints(fresh.orderE) + Int32(24) + Ints(fresh.orderF) + Int32(12) +
          Ints(fresh.orderG);
    std::array<float, 110> widths{};
    for (int i = 0; i < 110; ++i)
        widths[size_t(i)] = 3.5f + float(i);
    const std::string colwidth = Int32(110) + std::string(reinterpret_cast<const char*>(widths.data()), 440);
    // Apart from the counted files, these records are bare: the five entries of col_warn_self.dat
    // follow from its size alone, 120 / 24.
    const std::map<std::string, std::string> files = {
        {"col.dat", col},
        {"colwidth.dat", colwidth},
        {"Col_warn3.dat", Warn3(3, 3)},
        {"ColwarnTj.dat", Pattern(1720, 7)},
        {"col_warn2.dat", Pattern(188, 9)},
        {"col_warn_self.dat", Pattern(24 * 5, 11)},
        {"user_fx.dat", Pattern(576, 13)},
    };
    for (const auto& [name, bytes] : files)
        user.write(name, bytes);
    LoadLayoutFiles();
    EXPECT_EQ(Layouts().orderB, b);
    EXPECT_FLOAT_EQ(Layouts().widths[109], 112.5f);
    EXPECT_EQ(Layouts().layout1[0], 200);
    // Only the first 50 columns come from Col_warn3.dat. The rest keep the built-in order, not the
    // reversed orderB that the same load has read from col.dat.
    EXPECT_EQ(Layouts().layout1[50], fresh.orderB[50]);
    EXPECT_EQ(Alerts().priceWarn.size(), 3u);
    EXPECT_EQ(Alerts().custom.size(), 5u);
    SaveLayoutFiles();
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(user.read(name), bytes) << name;
    // The saver's lower-case names replace the files, they do not sit beside them.
    EXPECT_FALSE(user.exists("col_warn3.dat") && user.exists("Col_warn3.dat"));
    EXPECT_FALSE(user.exists("colwarnTj.dat") && user.exists("ColwarnTj.dat"));

    // An empty user folder saves the built-in tables, which load as they were.
    for (const auto& [name, bytes] : files)
        std::filesystem::remove(user.path() / name);
    Layouts() = LayoutTables();
    Alerts() = AlertSettings();
    LoadLayoutFiles();
    SaveLayoutFiles();
    EXPECT_EQ(user.read("col.dat").size(), size_t(4 * (7 + 229)));
    // With no entries the count is still written, as 0, after the columns and the radar record.
    EXPECT_EQ(user.read("col_warn3.dat").size(), size_t(200 + 180 + 4));
    EXPECT_EQ(user.read("colwarnTj.dat").size(), 1720u);
    EXPECT_EQ(user.read("col_warn_self.dat").size(), 0u);
    // Changed in memory only, so the load has to overwrite it.
    Layouts().orderA[0] = 77;
    LoadLayoutFiles();
    EXPECT_EQ(Layouts().orderA[0], 0);
    EXPECT_EQ(+Layouts().radar.volumeRatio, 40);
    EXPECT_EQ(+Layouts().formulaWarns[19].period, 5);
}

// A save leaves the files that hold their bytes already as they are and
// replaces the others: a table changed in memory, a file changed on disk
// (in one byte, or grown past its bytes) and a file removed.
TEST_F(LayoutFilesTest, SaveReplacesOnlyTheFilesThatDiffer)
{
    const char* const names[] = {"col.dat",       "colwidth.dat", "col_warn3.dat",    "colwarnTj.dat",
                                 "col_warn2.dat", "user_fx.dat",  "col_warn_self.dat"};
    // The inode number tells whether a file was replaced: an untouched file keeps its number, a
    // replaced one gets another, and 0 marks a missing file.
    const auto inodes = [&] {
        std::map<std::string, ino_t> m;
        for (const char* name : names) {
            struct stat st {};
            m[name] = ::stat((user.path() / name).c_str(), &st) == 0 ? st.st_ino : 0;
        }
        return m;
    };
    // Gives col_warn_self.dat two entries, so that a file with contents is among those to be left
    // alone.
    Alerts().custom.resize(2);
    SaveLayoutFiles();
    std::map<std::string, std::string> saved;
    for (const char* name : names)
        saved[name] = user.read(name);
    const auto first = inodes();
    SaveLayoutFiles();
    EXPECT_EQ(inodes(), first);

    Layouts().widths[3] = 42.5f;
    std::string fx = saved["user_fx.dat"];
    fx[10] = char(fx[10] ^ 1);
    user.write("user_fx.dat", fx);
    user.write("col_warn2.dat", saved["col_warn2.dat"] + "x");
    std::filesystem::remove(user.path() / "col.dat");
    // Taken after the edits, since these may change inodes themselves; the difference seen later
    // is then the save's own doing.
    const auto edited = inodes();
    SaveLayoutFiles();
    const auto after = inodes();
    for (const char* name : names) {
        const std::string n = name;
        if (n == "colwidth.dat" || n == "user_fx.dat" || n == "col_warn2.dat" || n == "col.dat") {
            EXPECT_NE(after.at(n), edited.at(n)) << n;
            // For the removed col.dat the number before the save is 0, so differing from it and
            // being non-zero both mean that it was made again.
            EXPECT_NE(after.at(n), ino_t(0)) << n;
        } else {
            EXPECT_EQ(after.at(n), first.at(n)) << n;
        }
        // Only colwidth.dat has new contents. The other replaced files return to the bytes of the
        // first save.
        if (n != "colwidth.dat") {
            EXPECT_EQ(user.read(n), saved[n]) << n;
        }
    }
    // Cleared first, so that 42.5 can come only from the file.
    Layouts().widths[3] = 0;
    LoadLayoutFiles();
    EXPECT_FLOAT_EQ(Layouts().widths[3], 42.5f);
    EXPECT_EQ(Alerts().custom.size(), 2u);
}

TEST_F(LayoutFilesTest, WrongCountsKeepTheDefaults)
{
    const LayoutTables fresh;
    std::array<int32_t, 43> a = fresh.orderA;
    // 99, 98 and 97 mark the three blocks, which shows how far the reading got.
    a[0] = 99;
    std::array<int32_t, 87> b = fresh.orderB;
    b[0] = 98;
    std::array<int32_t, 30> c{};
    c.fill(97);
    // The third block holds 30 numbers: A and B are read, C to G keep their defaults.
    user.write("col.dat", Int32(43) + Ints(a) + Int32(87) + Ints(b) + Int32(30) + Ints(c) + Int32(22) +
                              Ints(fresh.orderD));
    // The 440 bytes would suit 110 widths; the count of 109 alone makes the loader refuse the
    // file.
    user.write("colwidth.dat", Int32(109) + std::string(440, '\x01'));
    LoadLayoutFiles();
    EXPECT_EQ(Layouts().orderA[0], 99);
    EXPECT_EQ(Layouts().orderB[0], 98);
    EXPECT_EQ(Layouts().orderC, fresh.orderC);
    EXPECT_EQ(Layouts().orderG, fresh.orderG);
    EXPECT_EQ(Layouts().widths, fresh.widths);
    // A block cut short keeps its defaults too.
    user.write("col.dat", Int32(43) + Ints(a).substr(0, 100));
    // 43 numbers need 172 bytes and only 100 are there. orderA still holds 99 from the previous
    // load, so the loader must start again from the defaults, and it must not keep the numbers
    // read before the break.
    LoadLayoutFiles();
    EXPECT_EQ(Layouts().orderA, fresh.orderA);
}

TEST_F(LayoutFilesTest, PriceBreakCountsAreBounded)
{
    // What loads is the smallest of the count, the entries really present and 2000, and never less
    // than 0: a count of 10 with 4 entries gives 4.
    const struct {
        int32_t count;
        size_t entries;
        size_t loaded;
    } cases[] = {{5000, 2100, 2000}, {-1, 3, 0}, {2, 5, 2}, {10, 4, 4}};
    for (const auto& c : cases) {
        user.write("Col_warn3.dat", Warn3(c.count, c.entries));
        LoadLayoutFiles();
        EXPECT_EQ(Alerts().priceWarn.size(), c.loaded) << c.count;
        // The columns stand before the count, so a bad count does not cost them.
        EXPECT_EQ(Layouts().layout1[1], 199);
    }
    // A second column number of 0 means no file: defaults and an empty list.
    std::string zero = Warn3(3, 3);
    // Bytes 4 to 7 hold the second column number; the rest of the file stays well formed.
    std::memset(zero.data() + 4, 0, 4);
    user.write("Col_warn3.dat", zero);
    // Set away from its default, so that the 40 below shows the radar record being reset.
    Layouts().radar.volumeRatio = 5;
    LoadLayoutFiles();
    EXPECT_TRUE(Alerts().priceWarn.empty());
    EXPECT_EQ(+Layouts().radar.volumeRatio, 40);
    EXPECT_EQ(Layouts().layout1[0], 0);
    // Saving writes at most the list's 2000 entries.
    Alerts().priceWarn.resize(2500);
    SaveLayoutFiles();
    EXPECT_EQ(user.read("Col_warn3.dat").size(), size_t(200 + 180 + 4 + 2000 * 24));
}

TEST_F(LayoutFilesTest, CustomAlertRangeIsBoundedByTheAlertList)
{
    // The number of entries is the size divided by 24 and rounded down, at most 6000: 50 bytes
    // give 2 entries with 2 bytes left over, and 23 bytes give none.
    const struct {
        size_t bytes;
        size_t entries;
    } cases[] = {{50, 2}, {23, 0}, {24 * 6000, 6000}, {24 * 6100 + 5, 6000}};
    for (const auto& c : cases) {
        user.write("col_warn_self.dat", Pattern(c.bytes, 1));
        LoadLayoutFiles();
        EXPECT_EQ(Alerts().custom.size(), c.entries) << c.bytes;
    }
    // Short fixed records keep the defaults.
    user.write("col_warn2.dat", Pattern(100, 2));
    user.write("ColwarnTj.dat", Pattern(1000, 2));
    LoadLayoutFiles();
    EXPECT_EQ(+Layouts().warnExtras.popupList, 1);
    EXPECT_EQ(+Layouts().formulaWarns[0].number, -1);
}

TEST_F(LayoutFilesTest, BlockRecordsAsAnIndependentWriterLaysThemOut)
{
    QProcess python;
    python.start("python3", {QString::fromStdString((qortest::SourceDir() / "tests/terminal/shell/settings/block_writer.py").string()),
                             QString::fromStdString((user.path() / "block.cfg").string()), "120"});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const std::string written = user.read("block.cfg");
    // A record is 19 bytes: 4 for the reserved number, 10 for the name and 5 for the short name.
    ASSERT_EQ(written.size(), 120u * 19);
    LoadUserBlocks();
    const auto& blocks = UserBlockList();
    // Loading stops at 100 of the 120 records, and the save below therefore writes back the first
    // 1900 bytes only.
    ASSERT_EQ(blocks.size(), 100u);
    EXPECT_EQ(blocks[0].name, "Blk0");
    EXPECT_EQ(blocks[1].name, "板块一");
    EXPECT_EQ(blocks[99].shortName, "B99");
    // The reserved number is carried through unchanged, which the byte comparison after saving
    // depends on.
    EXPECT_EQ(blocks[99].reserved, 99u * 7);
    SaveUserBlocks();
    EXPECT_EQ(user.read("block.cfg"), written.substr(0, 100 * 19));
    EXPECT_TRUE(boxes.empty());

    // New blocks get a zero first field; names are cut to whole characters.
    UserBlockList() = {{"NewBlock", "NB"}, {"一二三四五六", "ABCDEFG"}};
    SaveUserBlocks();
    const std::string saved = user.read("block.cfg");
    ASSERT_EQ(saved.size(), 38u);
    EXPECT_EQ(saved.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(saved.substr(19 + 4, 10), std::string("一二三四五"));
    EXPECT_EQ(saved.substr(19 + 14, 5), "ABCDE");
    LoadUserBlocks();
    EXPECT_EQ(UserBlockList()[1].name, "一二三四五");
    // A torn last record is left out.
    user.write("block.cfg", saved + "xyz");
    LoadUserBlocks();
    EXPECT_EQ(UserBlockList().size(), 2u);
}

TEST_F(LayoutFilesTest, BlockListThatCannotBeWrittenIsReported)
{
    UserBlockList() = {{"A", "A"}};
    // A directory of that name makes the write fail whatever rights the test runs with.
    std::filesystem::create_directories(user.path() / "block.cfg");
    SaveUserBlocks();
    ASSERT_EQ(boxes.size(), 1u);
    // The other files fail silently.
    std::filesystem::create_directories(user.path() / "col.dat");
    SaveLayoutFiles();
    EXPECT_EQ(boxes.size(), 1u);
    // One file that cannot be written does not keep the others from being saved.
    EXPECT_TRUE(user.exists("user_fx.dat"));
}

} // namespace
