// scheme.dat: the built-in schemes, the stored form against an independent
// writer, damaged entries, the table's bounds, and the spreading of the
// current scheme.

#include "SettingsFolders.h"

#include "terminal/shell/settings/ColorSchemes.h"

#include "terminal/view/GdiResourceSet.h"

#include "platform/ini/Profile.h"

#include <QProcess>
#include <QStringList>

#include <cstdio>

namespace {

// Runs the scheme functions against a scheme.dat in the fixture's folders and checks the shared
// tables they fill. LoadSchemes and SaveSchemes move the table in Schemes() from and to the file,
// BuildDefaultScheme fills ScratchScheme(), and ApplyCurrentScheme copies the chosen entry into
// CurrentColorScheme() and WorkingColours(). Stored text is read back through the profile API or
// compared with what a Python script makes of the same colours. These tables outlive a test, so
// TearDown puts them back to their initial values.
class ColorSchemesTest : public SettingsFolders {
protected:
    void TearDown() override
    {
        Schemes() = SchemeTable();
        CurrentColorScheme() = kDefaultColorScheme;
        WorkingColours() = WorkingColourRecords();
        ScratchScheme() = ColorScheme{};
        SettingsFolders::TearDown();
    }
    std::string File() const { return user.winPath() + "scheme.dat"; }
    std::string Value(const std::string& key, const std::string& file) const
    {
        // A stored scheme is 290 characters long, so it fits with its terminator; text beyond 399
        // characters would be cut.
        char buf[400] = {};
        GetPrivateProfileStringA("Color", key.c_str(), "", buf, sizeof buf, file.c_str());
        return buf;
    }
    // Runs the independent writer over the given schemes.
    void RunWriter(const std::filesystem::path& out, int current, const std::vector<std::pair<std::string, ColorScheme>>& schemes)
    {
        QStringList args = {QString::fromStdString((qortest::SourceDir() / "tests/terminal/shell/settings/scheme_writer.py").string()),
                            QString::fromStdString(out.string()), QString::number(current)};
        for (const auto& [name, scheme] : schemes) {
            // A scheme travels as name=v0,v1,...,v35 with unpadded hex, so 0x000000FF is sent as
            // ff. The name is read as Latin-1, so callers keep to ASCII names.
            QString arg = QString::fromLatin1(name.c_str()) + "=";
            for (int i = 0; i < 36; ++i)
                arg += QString::number(scheme.slot[i], 16) + (i < 35 ? "," : "");
            args << arg;
        }
        QProcess python;
        python.start("python3", args);
        // This also fails when python3 could not be started. A fatal assertion leaves only this
        // helper: the calling test is marked failed but runs on.
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }
};

TEST_F(ColorSchemesTest, BuiltInKindsSkipTheSecondColumn)
{
    // The marker goes in before building, because a builder that cleared the whole scheme first
    // would leave 0 here.
    ScratchScheme().slot[19] = 0x123456;
    BuildDefaultScheme(0);
    EXPECT_EQ(ScratchScheme().slot[0], 0xFFFFFFu);
    EXPECT_EQ(ScratchScheme().slot[19], 0x123456u); // the reserved slots are left alone
    BuildDefaultScheme(1); // 红黑
    EXPECT_EQ(ScratchScheme().slot[0], 0x0A0A0Au);
    EXPECT_EQ(ScratchScheme().slot[27], 0x00E600u);
    BuildDefaultScheme(5); // 传统
    EXPECT_EQ(ScratchScheme().slot[23], 0xFF8000u);
    // Kind 5 is in place when the copy is taken, so a number out of range that fell back to
    // different colours would show in the byte comparison.
    const ColorScheme before = ScratchScheme();
    BuildDefaultScheme(6);
    BuildDefaultScheme(-1);
    EXPECT_EQ(std::memcmp(&before, &ScratchScheme(), sizeof before), 0);
}

TEST_F(ColorSchemesTest, FewerThanThreeStoredSchemesGiveTheBuiltIns)
{
    // The second case stores two schemes with entry 1 current, yet all of it is dropped and entry
    // 2 becomes current. With FerrowStyle at 1 the fallback is entry 4 instead.
    const struct {
        const char* file;
        int ferrow;
        int current;
    } cases[] = {
        {nullptr, 0, 2},
        {"[Color]\r\nSchemeNum=2\r\nCurrentScheme=1\r\nSchemeName0=Mine\r\n", 0, 2},
        {"[Color]\r\nSchemeNum=0\r\n", 1, 4},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(user.path() / "scheme.dat");
        if (c.file)
            user.write("scheme.dat", c.file);
        ProgramSettings().startup.FerrowStyle = c.ferrow;
        LoadSchemes();
        const SchemeTable& t = Schemes();
        ASSERT_EQ(t.count, 7);
        EXPECT_EQ(t.current, c.current);
        const char* names[7] = {"自定义", "绿白", "红黑", "红黑2", "Ambrel", "海蓝", "传统"};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(t.names[size_t(i)], names[i]);
        EXPECT_EQ(std::memcmp(&t.schemes[0], &kDefaultColorScheme, sizeof(ColorScheme)), 0);
        EXPECT_EQ(std::memcmp(&t.schemes[1], &kDefaultColorScheme, sizeof(ColorScheme)), 0);
        // Entry n of the table is built-in kind n - 1: kind 1 with its 0x0A0A0A lands at entry 2
        // and kind 5 at entry 6. Entry 0 starts out equal to entry 1.
        EXPECT_EQ(t.schemes[2].slot[0], 0x0A0A0Au);
        EXPECT_EQ(t.schemes[6].slot[1], 0x000094u);
        EXPECT_EQ(t.schemes[6].slot[19], 0u);
    }
}

TEST_F(ColorSchemesTest, StoredTextsMatchAnIndependentWriter)
{
    LoadSchemes();
    SchemeTable& t = Schemes();
    t.schemes[0].slot[0] = 0x000000FF; // pure red
    t.current = 5;
    SaveSchemes();
    // The names differ on purpose from the built-in ones, since only the Scheme values of the two
    // files are compared below.
    std::vector<std::pair<std::string, ColorScheme>> schemes;
    for (int i = 0; i < t.count; ++i)
        schemes.emplace_back("s" + std::to_string(i), t.schemes[size_t(i)]);
    const auto pyFile = program.path() / "scheme.dat";
    RunWriter(pyFile, 5, schemes);
    const std::string pyWin = program.winPath() + "scheme.dat";
    for (int i = 0; i < t.count; ++i)
        EXPECT_EQ(Value("Scheme" + std::to_string(i), File()), Value("Scheme" + std::to_string(i), pyWin)) << i;
    // Colours are stored low byte first, so 0x000000FF becomes FF000000.
    EXPECT_EQ(Value("Scheme0", File()).substr(0, 8), "FF000000");
    // 36 colours of 4 bytes take 288 hex digits; the last two are one further byte.
    EXPECT_EQ(Value("Scheme0", File()).size(), 290u);
    EXPECT_EQ(Value("SchemeName3", File()), "红黑2");

    // What the other writer made loads as it was meant and saves back byte for byte.
    AppGlobals().userFolder = program.winPath();
    // Read before anything is loaded or saved, so that the final comparison is with the script's
    // own bytes.
    const std::string written = ReadFile(pyFile);
    LoadSchemes();
    ASSERT_EQ(t.count, 7);
    EXPECT_EQ(t.current, 5);
    EXPECT_EQ(t.names[6], "s6");
    EXPECT_EQ(t.schemes[0].slot[0], 0x000000FFu);
    EXPECT_EQ(std::memcmp(&t.schemes[4], &schemes[4].second, sizeof(ColorScheme)), 0);
    SaveSchemes();
    EXPECT_EQ(ReadFile(pyFile), written);
}

TEST_F(ColorSchemesTest, DamagedEntriesTakeTheFirstKindsColours)
{
    ColorScheme blue{};
    for (auto& c : blue.slot)
        c = 0xFF0000;
    std::vector<std::pair<std::string, ColorScheme>> schemes(8, {"blue", blue});
    schemes[3].first = "three";
    RunWriter(user.path() / "scheme.dat", 9, schemes);
    std::string text = ReadFile(user.path() / "scheme.dat");
    // "Scheme3=" is 8 characters long and the digit changed lies in the second colour. The text is
    // still valid hex of the right length, so only a check over the contents can refuse it.
    const size_t at = text.find("Scheme3=") + 8 + 10;
    text[at] = text[at] == '0' ? '1' : '0'; // one digit changed
    const size_t at5 = text.find("Scheme5=") + 8;
    text.insert(at5, "00");                  // one byte too many
    // Looked up after the insertion above, which moved this entry by two characters.
    const size_t at6 = text.find("Scheme6=") + 8 + 3;
    text[at6] = 'G';                         // not a digit
    user.write("scheme.dat", text);
    LoadSchemes();
    const SchemeTable& t = Schemes();
    ASSERT_EQ(t.count, 8);
    EXPECT_EQ(t.current, 2); // 9 is outside the table
    for (int i : {3, 5, 6}) {
        EXPECT_EQ(std::memcmp(&t.schemes[size_t(i)], &kDefaultColorScheme, sizeof(ColorScheme)), 0) << i;
    }
    // Damage to the colours costs only the colours: the name stays, and the neighbouring entries
    // load as written.
    EXPECT_EQ(t.names[3], "three");
    EXPECT_EQ(t.schemes[2].slot[0], 0xFF0000u);
    EXPECT_EQ(t.schemes[7].slot[35], 0xFF0000u);
}

TEST_F(ColorSchemesTest, TableBoundsAndStaleEntries)
{
    // 25 entries are cut to 20, which makes 19 the last index that can be current.
    std::string file = "[Color]\r\nSchemeNum=25\r\nCurrentScheme=19\r\n";
    for (int i = 0; i < 25; ++i)
        if (i != 1)
            file += "SchemeName" + std::to_string(i) + "=N" + std::to_string(i) + "\r\n";
    // A name of 20 bytes whose 19th byte begins a character.
    file += "SchemeName1=ABCDEFGHIJKLMNOPQR红\r\n";
    user.write("scheme.dat", file);
    LoadSchemes();
    SchemeTable& t = Schemes();
    EXPECT_EQ(t.count, 20);
    EXPECT_EQ(t.current, 19);
    EXPECT_EQ(t.names[19], "N19");
    // 18 letters and a two-byte character make 20 bytes. The character is dropped whole, and no
    // lone lead byte is kept.
    EXPECT_EQ(t.names[1], "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(t.names[0], "N0");
    // Three is the smallest number taken as a stored table. The index -1 falls back to 2, and the
    // absent names get a placeholder.
    user.write("scheme.dat", "[Color]\r\nSchemeNum=3\r\nCurrentScheme=-1\r\n");
    LoadSchemes();
    EXPECT_EQ(t.current, 2);
    EXPECT_EQ(t.names[0], "无名方案");

    // A shorter table leaves the entries beyond it in the file.
    LoadSchemes();
    t.count = 7;
    // The file has no Scheme6 yet; this save puts it there, and the save with 4 entries must not
    // remove it.
    SaveSchemes();
    t.count = 4;
    SaveSchemes();
    EXPECT_EQ(Value("SchemeNum", File()), "4");
    EXPECT_NE(Value("Scheme6", File()), "");
}

TEST_F(ColorSchemesTest, ApplyingSpreadsTheCurrentScheme)
{
    LoadSchemes();
    SchemeTable& t = Schemes();
    // Every slot gets its own value, from 0x010101 in slot 0 to 0x242424 in slot 35, so a wrong
    // mapping cannot pass by chance.
    for (int i = 0; i < 36; ++i)
        t.schemes[3].slot[i] = 0x010101u * COLORREF(i + 1);
    t.current = 3;
    ApplyCurrentScheme();
    EXPECT_EQ(std::memcmp(&CurrentColorScheme(), &t.schemes[3], sizeof(ColorScheme)), 0);
    const WorkingColourRecords& w = WorkingColours();
    EXPECT_EQ(w.chart[0], t.schemes[3].slot[0]);
    EXPECT_EQ(w.chart[20], t.schemes[3].slot[20]);
    // The grid continues where the chart ends: chart 0 to 20 are slots 0 to 20, and grid i is slot
    // 21 + i.
    EXPECT_EQ(w.grid[0], t.schemes[3].slot[21]);
    EXPECT_EQ(w.grid[10], t.schemes[3].slot[31]);
    const int tree[4] = {34, 35, 32, 33};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.treeInfo[i], t.schemes[3].slot[tree[i]]);
    const int popup[6] = {0, 4, 7, 5, 14, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w.popup[i], t.schemes[3].slot[popup[i]]);
    EXPECT_TRUE(GdiResources().IsBuilt());
    // Applying has built the drawing resources, and TearDown does not release them.
    GdiResources().Release();
}

} // namespace
