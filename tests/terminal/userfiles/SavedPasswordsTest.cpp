/*
 * Exercises saving, loading and deleting passwords kept as registry values whose name joins a
 * prefix and a product name. SetUp points the configuration folder into a new temporary one, so
 * each test starts without the key. Load goes through the real loading function, while Put writes
 * raw values directly, which lets the tests plant older or damaged forms that SaveUserPassword
 * does not write.
 */
#include "terminal/userfiles/SavedPasswords.h"

#include "platform/reg/Registry.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SavedPasswordsTest : public ::testing::Test {
protected:
    // The last argument makes setenv replace a value already set in the environment.
    void SetUp() override { setenv("QOR_CONFIG_DIR", (m_tmp.path() / "cfg").c_str(), 1); }
    void TearDown() override { unsetenv("QOR_CONFIG_DIR"); }

    std::string Load(const char* prefix = kLoginPasswordPrefix, const char* product = "Qor")
    {
        // The marker has to survive when nothing usable is stored, because LoadSavedPassword then
        // leaves the string alone. An empty password would look different.
        std::string out = "<unchanged>";
        LoadSavedPassword(prefix, &out, product);
        return out;
    }
    // A failed ASSERT in here leaves just this helper; the calling test goes on.
    void Put(const char* name, DWORD type, const std::string& bytes)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSavedPasswordKey), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key.Handle(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 DWORD(bytes.size())),
                  ERROR_SUCCESS);
    }

    qortest::TempFolder m_tmp;
};

} // namespace

TEST_F(SavedPasswordsTest, SavesSealedAndLoadsPerPrefixAndProduct)
{
    EXPECT_EQ(Load(), "<unchanged>") << "no key yet";
    SaveUserPassword(kLoginPasswordPrefix, "pa55word", "Qor");
    SaveUserPassword(kLevel2PasswordPrefix, "level2pw", "Qor");
    EXPECT_EQ(Load(), "pa55word");
    EXPECT_EQ(Load(kLevel2PasswordPrefix), "level2pw");
    EXPECT_EQ(Load(kLoginPasswordPrefix, "Qor[调试模式]"), "<unchanged>") << "another product name";

    plat::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSavedPasswordKey), ERROR_SUCCESS);
    std::string blob;
    // Reads the raw value, as the stored bytes must not contain the password as plain text.
    ASSERT_EQ(key.GetBinary("RColbepQor", blob), ERROR_SUCCESS);
    EXPECT_EQ(blob.find("pa55word"), std::string::npos);

    // The password is cut to 19 characters on the way through.
    SaveUserPassword(kLoginPasswordPrefix, "a-password-longer-than-nineteen", "Qor");
    EXPECT_EQ(Load(), "a-password-longer-t");

    // Clearing "save password" forgets it.
    DeleteSavedPassword(kLoginPasswordPrefix, "Qor");
    EXPECT_EQ(Load(), "<unchanged>");
    // Deleting one prefix leaves the value of the other in place.
    EXPECT_EQ(Load(kLevel2PasswordPrefix), "level2pw");
}

TEST_F(SavedPasswordsTest, ReadsTheOlderTextFormAndRefusesDamagedValues)
{
    struct Row {
        const char* what;
        DWORD type;
        std::string stored;
        std::string expected;
    };
    // The older form stores each character one code higher, so "qbtt" reads as "pass". Twenty
    // bytes are still accepted and 21 are refused. Values of another type, and binary ones that
    // cannot be opened, leave the caller's string untouched.
    const Row rows[] = {
        {"older form, no terminator", REG_SZ, "qbtt", "pass"},
        {"older form with terminator", REG_SZ, std::string("qbtt\0", 5), "pass"},
        {"older form of 20 bytes", REG_SZ, std::string(20, 'b'), std::string(20, 'a')},
        {"older form too long", REG_SZ, std::string(21, 'b'), "<unchanged>"},
        {"damaged blob", REG_BINARY, "QPD\x01garbage-garbage-garbage", "<unchanged>"},
        {"empty blob", REG_BINARY, "", "<unchanged>"},
        {"other type", REG_DWORD, std::string("\x01\x00\x00\x00", 4), "<unchanged>"},
    };
    // Each row overwrites the same value, type included.
    for (const Row& r : rows) {
        Put("RColbepQor", r.type, r.stored);
        EXPECT_EQ(Load(), r.expected) << r.what;
    }

    // Saving replaces the older form with a sealed value.
    Put("RColbepQor", REG_SZ, "qbtt");
    // The temporary string from Load lives until the end of this statement, so its pointer stays
    // valid during the save.
    SaveUserPassword(kLoginPasswordPrefix, Load().c_str(), "Qor");
    DWORD type = 0, size = 0;
    plat::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSavedPasswordKey), ERROR_SUCCESS);
    // Without a data buffer the query returns just the type and size.
    ASSERT_EQ(RegQueryValueExA(key.Handle(), "RColbepQor", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(Load(), "pass");
}
