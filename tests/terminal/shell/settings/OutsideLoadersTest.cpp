// The optional libraries of the program folder, loaded from small libraries
// built for the purpose, and the scheme records that reach the
// advanced-quotes library through its resolved entry.

#include "SettingsFolders.h"

#include "terminal/shell/settings/OutsideLoaders.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/shell/app/SchemeHandOver.h"

#include "outside/prexq/PrexqStub.h"
#include "outside/vistome/Vistome.h"

#include <cstring>

namespace {

// Loads the optional libraries from the program folder and follows the scheme records into them.
// Install copies a test library in under the file name the loader looks for, the load function
// answers 1 if it has the needed exports, and a shared record such as PrexqLibrary() keeps its
// handle and entries. SendSchemeToInfoModule passes the records to Vistome and, once Prexq is
// ready, to that library as well, and the copies each received are compared. The library records
// outlive a test, so TearDown frees them before the base class finishes.
class OutsideLoadersTest : public SettingsFolders {
protected:
    void TearDown() override
    {
        FreePrexq();
        FreeCalvix();
        FreeFisdat();
        CurrentColorScheme() = kDefaultColorScheme;
        SettingsFolders::TearDown();
    }
    // Puts a built library into the program folder under the terminal's name for it.
    void Install(const char* built, const char* as)
    {
        // Overwriting is needed because one test may install several libraries under the same
        // name.
        std::filesystem::copy_file(built, program.path() / as, std::filesystem::copy_options::overwrite_existing);
    }
    PrexqStubState* StubState()
    {
        // Looked up through the handle the loader holds, so the state belongs to the very instance
        // that gets called. The pointer is valid only until FreePrexq, and it is null if the
        // export is absent.
        auto fn = reinterpret_cast<PrexqStubRecordFn>(GetProcAddress(PrexqLibrary().handle, "PrexqStubRecord"));
        return fn ? fn() : nullptr;
    }
};

TEST_F(OutsideLoadersTest, AdvancedQuotesOnlyWithEveryExport)
{
    const struct {
        const char* library;
        int result;
    } cases[] = {{QOR_LIB_Prexq, 1}, {QOR_LIB_NoExports, 0}, {QOR_LIB_PrexqNoSetValue, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        // Without this the loader would keep the previous library and never look at the new file.
        FreePrexq();
        Install(c.library, "libPrexq.so");
        EXPECT_EQ(LoadPrexq(), c.result);
        EXPECT_EQ(PrexqLibrary().ready, c.result);
        // Loaded, it stays loaded whatever it lacks, and is not loaded again.
        const HMODULE handle = PrexqLibrary().handle;
        ASSERT_NE(handle, nullptr);
        // The second call must give the same answer from the handle it holds, for an incomplete
        // library too.
        EXPECT_EQ(LoadPrexq(), c.result);
        EXPECT_EQ(PrexqLibrary().handle, handle);
        std::filesystem::remove(program.path() / "libPrexq.so");
    }
    EXPECT_NE(PrexqLibrary().Init, nullptr); // the last library: names it does not export stay null
    EXPECT_EQ(PrexqLibrary().SetValue, nullptr);
    FreePrexq();
    EXPECT_EQ(PrexqLibrary().handle, nullptr);
    EXPECT_EQ(PrexqLibrary().Scheme, nullptr);
}

TEST_F(OutsideLoadersTest, MissingLibraryIsTriedAgainLater)
{
    // A failed load leaves the handle null, and this is what allows the later attempt to succeed
    // once the file exists.
    EXPECT_EQ(LoadPrexq(), 0);
    EXPECT_EQ(PrexqLibrary().handle, nullptr);
    EXPECT_EQ(PrexqLibrary().ready, 0);
    EXPECT_EQ(LoadCalvix(), 0);
    EXPECT_EQ(LoadFisdat(), 0);
    Install(QOR_LIB_Prexq, "libPrexq.so");
    Install(QOR_LIB_CalvixFull, "libcalvix.so");
    Install(QOR_LIB_FisdatFull, "libfisdat.so");
    EXPECT_EQ(LoadPrexq(), 1);
    EXPECT_EQ(LoadCalvix(), 1);
    EXPECT_EQ(LoadFisdat(), 1);
    EXPECT_NE(FisdatLibrary().GetFieldInfo, nullptr);
    EXPECT_NE(CalvixLibrary().RegisterCallBack, nullptr);
    FreeFisdat();
    FreeCalvix();
    EXPECT_EQ(FisdatLibrary().handle, nullptr);
    EXPECT_EQ(CalvixLibrary().ShowFunc, nullptr);
    // Libraries without the exports load and answer 0.
    Install(QOR_LIB_NoExports, "libcalvix.so");
    // Any loadable library lacking the wanted names will do here, so the incomplete Prexq one is
    // used for Fisdat.
    Install(QOR_LIB_PrexqNoSetValue, "libfisdat.so");
    EXPECT_EQ(LoadCalvix(), 0);
    EXPECT_EQ(LoadFisdat(), 0);
    EXPECT_NE(CalvixLibrary().handle, nullptr);
}

TEST_F(OutsideLoadersTest, SchemeRecordsReachBothLibraries)
{
    // Slot i holds i * 0x010000 + 7, so each slot differs and none is black: slot 33 is 0x210007.
    for (int i = 0; i < 36; ++i)
        CurrentColorScheme().slot[i] = 0x010000u * COLORREF(i) + 7;
    UserSettingsRecord& u = UserSettings();
    // Only one face and one size are set; the other font values checked below are the defaults.
    u.FONTNAME[0] = "Mono";
    u.FONTSIZE[1] = 11;
    u.MenuMode = 1;
    u.ExtendXPStyle = 2;
    VistomeResetRecord();
    // Without the library nothing of it is called.
    EXPECT_EQ(LoadPrexq(), 0);
    SendSchemeToInfoModule();
    EXPECT_EQ(VistomeLastScheme().calls, 1);
    // A library that lacks an export is loaded but never called.
    Install(QOR_LIB_PrexqNoSetValue, "libPrexq.so");
    EXPECT_EQ(LoadPrexq(), 0);
    SendSchemeToInfoModule();
    FreePrexq();
    std::filesystem::remove(program.path() / "libPrexq.so");

    Install(QOR_LIB_Prexq, "libPrexq.so");
    ASSERT_EQ(LoadPrexq(), 1);
    PrexqStubState* p = StubState();
    ASSERT_NE(p, nullptr);
    *p = PrexqStubState{};
    // The stub's record was cleared after loading, so the counts below come from this call alone.
    SendSchemeToInfoModule();
    const auto& v = VistomeLastScheme();
    // Vistome received all three sends, Prexq only the last.
    ASSERT_EQ(v.calls, 3);
    ASSERT_EQ(p->schemeCalls, 1);
    EXPECT_EQ(p->initCalls, 0);
    // Gives the scheme slot behind each of the 40 record entries. Entries 35 to 38 are marked -1,
    // as they do not follow the scheme.
    const int entrySlots[40] = {33, 33, 9,  1,  2,  3,  4,  6,  5,  30, 7,  10, 29, 22, 23, 24, 25, 31, 32, 34,
                                32, 10, 26, 34, 26, 30, 3,  30, 31, 14, 13, 12, 15, 16, 17, -1, -1, -1, -1, 2};
    for (int i = 0; i < 40; ++i) {
        if (entrySlots[i] >= 0) {
            EXPECT_EQ(+v.colours.colour[i], SchemeColour(entrySlots[i])) << i;
        }
        // Prexq gets the same colours except for its first two entries, which use slot 0 where
        // Vistome has slot 33: 0x000007 against 0x210007.
        EXPECT_EQ(+p->colours.colour[i], i < 2 ? SchemeColour(0) : v.colours.colour[i]) << i;
    }
    EXPECT_EQ(+v.colours.colour[35], RGB(255, 0, 0));
    EXPECT_EQ(+v.colours.colour[38], RGB(128, 255, 255));
    EXPECT_STREQ(v.fonts.font.font[0].face, "Mono");
    EXPECT_EQ(+v.fonts.font.font[0].size, 16);
    EXPECT_STREQ(v.fonts.font.font[1].face, "Arial");
    EXPECT_EQ(+v.fonts.font.font[1].size, 11);
    EXPECT_EQ(+v.fonts.font.font[2].size, 14);
    EXPECT_EQ(+v.menu.menuMode, 1);
    EXPECT_EQ(+v.menu.extendXpStyle, 2);
    EXPECT_EQ(std::memcmp(&p->fonts, &v.fonts, sizeof v.fonts), 0);
    EXPECT_EQ(std::memcmp(&p->menu, &v.menu, sizeof v.menu), 0);
}

} // namespace
