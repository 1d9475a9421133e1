// The plug-in folder's listing: what is loaded and listed, what is left out
// and how a plug-in's description is read into the record.

#include "tests/terminal/formula/select/plugin/SelectFixture.h"

#include "terminal/formula/select/plugin/SelectPlugin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

using namespace selecttest;

namespace {

// Fills a temporary plug-in folder with libraries and with entries that only resemble them, then
// checks which ones ListSelectPluginFiles returns, in what order and with what description. A
// description arrives as raw bytes and is fitted into a fixed record, which is tested both with a
// library that overfills its fields and with hand-made buffers. The last tests need no folder:
// they check how parameter values are held within bounds and how period indexes become engine
// codes.
std::vector<std::string> ListedNames(const std::string& programFolder)
{
    std::vector<std::string> names;
    for (const SelectPluginEntry& e : ListSelectPluginFiles(programFolder))
        names.push_back(e.fileName);
    return names;
}

class PluginFolder : public ::testing::Test {
protected:
    // Copies a built library under a name of the test's choosing. The mode is set with chmod,
    // which the process's umask does not alter, so the write bits are exactly those asked for.
    void Install(const std::string& tag, const std::string& name, unsigned mode = 0755) const
    {
        std::filesystem::create_directories(folder.path() / "plugin");
        const std::filesystem::path to = folder.path() / "plugin" / name;
        std::filesystem::copy_file(BuiltPlugin(tag), to, std::filesystem::copy_options::overwrite_existing);
        ::chmod(to.c_str(), mode);
    }
    qortest::TempFolder folder;
};

} // namespace

TEST_F(PluginFolder, OnlyTrustedLibrariesWithADescriptionAreListed)
{
    Install("full", "b_full.so");
    Install("noinfo", "c_noinfo.so");
    Install("nocalc2", "d_nocalc2.so"); // listed: refused only when run
    // 0775 adds only the group's write bit to the default 0755, and 0757 in the next line only
    // that of others. Either one is enough to be left out.
    Install("full", "e_groupwrite.so", 0775);
    Install("full", "f_otherwrite.so", 0757);
    Install("full", "g_full.txt");
    folder.write("plugin/h_text.so", "not a library");
    // The link's target is itself listed, so it is being a link that keeps this entry out.
    std::filesystem::create_symlink(folder.path() / "plugin" / "b_full.so", folder.path() / "plugin" / "i_link.so");
    std::filesystem::create_directories(folder.path() / "plugin" / "j_folder.so");
    std::filesystem::create_directories(folder.path() / "plugin" / "sub");
    std::filesystem::copy_file(BuiltPlugin("full"), folder.path() / "plugin" / "sub" / "k_deep.so");
    // The result is in name order, and the copy in the sub-folder shows that the search does not
    // go deeper.
    EXPECT_EQ(ListedNames(folder.winPath()), (std::vector<std::string>{"b_full.so", "d_nocalc2.so"}));
}

TEST_F(PluginFolder, TheFileNamedIsTheFileLoaded)
{
    // A lookup by name would take "liba.so" for "a.so"; the listing loads
    // a.so itself, which has no description.
    Install("noinfo", "a.so");
    Install("full", "liba.so");
    const std::vector<SelectPluginEntry> listed = ListSelectPluginFiles(folder.winPath());
    // Had liba.so been loaded in place of a.so, both names would be listed, each with its
    // description.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].fileName, "liba.so");
    EXPECT_EQ(std::string(listed[0].path), folder.winPath() + "plugin\\liba.so");
    EXPECT_STREQ(listed[0].info.name, "Pick_full");
    EXPECT_STREQ(listed[0].info.designer, "测试组");
    EXPECT_EQ(listed[0].info.paramCount, 2);
    EXPECT_STREQ(listed[0].info.params[1].name, "上涨日数");
    EXPECT_EQ(listed[0].info.params[0].maximum, 100);
}

TEST_F(PluginFolder, AtMostOneHundredAreListed)
{
    for (int i = 0; i < 101; ++i) {
        char name[32];
        // Padded to three digits so that name order is number order and the file dropped is
        // p100.so; unpadded, p100 would sort before p11.
        std::snprintf(name, sizeof name, "p%03d.so", i);
        Install("full", name);
    }
    const std::vector<std::string> names = ListedNames(folder.winPath());
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "p000.so");
    EXPECT_EQ(names.back(), "p099.so");
}

TEST_F(PluginFolder, AWildDescriptionIsCutToItsFields)
{
    Install("wild", "wild.so");
    const std::vector<SelectPluginEntry> listed = ListSelectPluginFiles(folder.winPath());
    ASSERT_EQ(listed.size(), 1u);
    const PluginInfoRecord& info = listed[0].info;
    // Without a terminator strnlen would return the full field size. One less shows that the text
    // fills its field and that the last byte is zero.
    EXPECT_EQ(strnlen(info.name, sizeof info.name), sizeof info.name - 1);
    EXPECT_EQ(strnlen(info.designer, sizeof info.designer), sizeof info.designer - 1);
    EXPECT_EQ(strnlen(info.target, sizeof info.target), sizeof info.target - 1);
    EXPECT_EQ(strnlen(info.notes, sizeof info.notes), sizeof info.notes - 1);
    EXPECT_EQ(info.paramCount, 4);
    for (const PluginParamInfo& p : info.params)
        EXPECT_LT(strnlen(p.name, sizeof p.name), sizeof p.name);
}

// Install is what creates the plugin folder, and it is not called here, so the listing meets a
// missing folder.
TEST_F(PluginFolder, NoFolderListsNothing) { EXPECT_TRUE(ListedNames(folder.winPath()).empty()); }

TEST(PluginInfoRecordTest, ReadIntoAZeroedRecord)
{
    struct Case {
        const char* what;
        int16_t count;
        size_t size;
        int expectedCount;
    };
    const Case cases[] = {
        {"in range", 2, sizeof(PluginInfoRecord), 2},
        {"all four", 4, sizeof(PluginInfoRecord), 4},
        {"too many", 5, sizeof(PluginInfoRecord), 4},
        {"negative", -3, sizeof(PluginInfoRecord), 0},
        {"short write", 2, 100, 0}, // the count was not written: zero
    };
    for (const Case& c : cases) {
        // Filled with 'Z' so that no text has a terminator and no number is zero unless the reader
        // makes it so.
        std::vector<unsigned char> bytes(sizeof(PluginInfoRecord), 'Z');
        // The count is two bytes at offset 540. A write of 100 bytes ends long before it, so it
        // must be read as 0 and not as the 2 placed here.
        std::memcpy(bytes.data() + 540, &c.count, 2);
        PluginInfoRecord out;
        // Another non-zero filling, so a byte of the record that the reader fails to set does not
        // pass for zero.
        std::memset(&out, 0x55, sizeof out);
        EXPECT_EQ(ReadPluginInfo(bytes.data(), c.size, &out), c.expectedCount) << c.what;
        EXPECT_EQ(out.paramCount, c.expectedCount) << c.what;
        EXPECT_EQ(out.name[79], 0) << c.what;
        EXPECT_EQ(out.notes[299], 0) << c.what;
        // Each size in the table is above 79, so this comes to 79 even for the short write of 100
        // bytes.
        const size_t nameLength = std::min<size_t>(c.size, 79);
        EXPECT_EQ(strnlen(out.name, sizeof out.name), nameLength) << c.what;
        // Slots past the count are cleared even though the source held 'Z' there: with a count of
        // 2, slots 2 and 3 must be zero.
        for (int k = c.expectedCount; k < 4; ++k) {
            EXPECT_EQ(out.params[k].name[0], 0) << c.what << k;
            EXPECT_EQ(out.params[k].defaultValue, 0) << c.what << k;
        }
        for (int k = 0; k < c.expectedCount; ++k)
            EXPECT_EQ(out.params[k].name[13], 0) << c.what << k;
    }
    PluginInfoRecord out;
    EXPECT_EQ(ReadPluginInfo(nullptr, 0, &out), 0);
    EXPECT_EQ(out.name[0], 0);
}

TEST(PluginParamTest, ValuesStayWithinTheBounds)
{
    // The typed value is wider than the bounds. Cut to 32 bits first, 1LL << 40 would become 0 and
    // be raised to 1, where 100 is expected.
    struct Case {
        int32_t minimum, maximum, value;
        long long typed;
        int32_t expected;
    };
    const Case cases[] = {
        {1, 100, 5, 50, 50},          {1, 100, 5, 101, 100},      {1, 100, 5, 0, 1},
        {-10, 10, 0, -11, -10},       {1, 100, 5, 1LL << 40, 100}, {1, 100, 5, -(1LL << 40), 1},
        {50, 10, 7, 30, 7},           {50, 10, 7, 5, 7}, // minimum above maximum: the default stays
        {3, 3, 3, 9, 3},
    };
    for (const Case& c : cases) {
        PluginParamInfo p{};
        p.minimum = c.minimum;
        p.maximum = c.maximum;
        p.defaultValue = c.value;
        EXPECT_EQ(ClampPluginParam(p, c.typed), c.expected) << c.minimum << ".." << c.maximum << " " << c.typed;
    }
}

TEST(PluginPeriodTest, EngineCodesOfThePeriodIndexes)
{
    // Index 0 maps to 7, indexes 1 to 7 move down by one to 0 to 6, and 8 to 11 stay as they are.
    const int expected[12] = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(PluginEnginePeriod(i), expected[i]);
    // An index just outside either end gives -1.
    EXPECT_EQ(PluginEnginePeriod(-1), -1);
    EXPECT_EQ(PluginEnginePeriod(12), -1);
}
