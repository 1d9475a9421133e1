/*
 * Tests the file-backed registry and the encryption of small secrets, both of which keep their
 * files in the folder named by QOR_CONFIG_DIR. The registry tests write typed values, read them
 * back through new handles and damage the store by hand. The protection tests check the layout of
 * a blob, then alter the blob, the key file or its permissions and expect a refusal. Each test
 * starts with an empty folder, so none sees the values or the key of another.
 */
#include "platform/reg/ProtectData.h"
#include "platform/reg/Registry.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
// Points the configuration folder at a fresh temporary folder.
class RegFixture : public ::testing::Test {
protected:
    // The "cfg" folder does not exist yet. The code under test has to create it, and a later test
    // checks the mode it gets.
    void SetUp() override { setenv("QOR_CONFIG_DIR", (m_tmp.path() / "cfg").c_str(), 1); }
    void TearDown() override { unsetenv("QOR_CONFIG_DIR"); }
    qortest::TempFolder m_tmp;
};
} // namespace

TEST_F(RegFixture, TypedValuesSurviveReopenFromFile)
{
    const char* sub = "Software\\Microsoft\\RWDrem";
    {
        HKEY key = nullptr;
        DWORD disp = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, sub, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  &key, &disp),
                  ERROR_SUCCESS);
        // Tells a new key from one that was merely opened.
        EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
        const char text[] = "主站";
        // sizeof counts the terminating zero, so four bytes of GBK text are stored as 5. The size
        // queries below expect that number.
        EXPECT_EQ(RegSetValueExA(key, "Host", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)), ERROR_SUCCESS);
        DWORD n = 0xDEADBEEF;
        EXPECT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4), ERROR_SUCCESS);
        // Zero bytes, a line feed and a blank would upset a store made of text lines if they were
        // written as they are.
        const BYTE bin[] = {0, 1, 0xFF, '\n', ' ', 0};
        EXPECT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, bin, sizeof(bin)), ERROR_SUCCESS);
        // A REG_DWORD has to be exactly four bytes; two are refused and nothing is stored under
        // "Bad".
        EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_DWORD, bin, 2), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    EXPECT_TRUE(fs::exists(m_tmp.path() / "cfg/registry-user.dat"));
    // Nothing is kept in memory between calls: a new handle reads the file.
    HKEY key = nullptr;
    // Key names ignore case, and a trailing backslash does no harm.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\MICROSOFT\\rwdrem\\", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // Without a buffer the call only reports the type and the size needed.
    EXPECT_EQ(RegQueryValueExA(key, "HOST", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 5u);
    char small[2];
    // `size` carries the room in and the needed size out, so it has to be set again before each
    // call. Two bytes are too few, and the answer is ERROR_MORE_DATA with 5.
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExA(key, "host", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    char buf[16];
    size = sizeof(buf);
    EXPECT_EQ(RegQueryValueExA(key, "host", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "主站");
    DWORD n = 0;
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "count", nullptr, &type, reinterpret_cast<BYTE*>(&n), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(n, 0xDEADBEEFu);
    EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    plat::RegKey rk;
    ASSERT_EQ(rk.Open(HKEY_CURRENT_USER, "Software\\Microsoft"), ERROR_SUCCESS); // a parent exists too
    // The same object is opened a second time and then stands for the deeper key.
    ASSERT_EQ(rk.Open(HKEY_CURRENT_USER, sub), ERROR_SUCCESS);
    std::string bytes;
    EXPECT_EQ(rk.GetBinary("blob", bytes), ERROR_SUCCESS);
    // The length is given because the data starts with a zero byte.
    EXPECT_EQ(bytes, std::string("\0\1\xFF\n \0", 6));
    std::string s;
    EXPECT_EQ(rk.GetString("Host", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "主站");
    EXPECT_EQ(rk.GetString("Count", s), ERROR_INVALID_PARAMETER); // wrong type

    EXPECT_EQ(RegDeleteValueA(key, "Host"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Host"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle is recognised and refused instead of being closed twice.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    // The machine root is a separate store; deleting a key takes its subkeys.
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, sub, 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Microsoft"), ERROR_SUCCESS);
    EXPECT_EQ(rk.Open(HKEY_CURRENT_USER, sub), ERROR_FILE_NOT_FOUND);
    // Neither a root nor a handle that was ever given out.
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(uintptr_t(0x1234)), sub, 0, KEY_READ, &other), ERROR_INVALID_HANDLE);
}

TEST_F(RegFixture, DamagedStoreLosesOnlyTheDamagedLines)
{
    plat::RegKey k;
    ASSERT_EQ(k.Create(HKEY_CURRENT_USER, "Software\\Qor"), ERROR_SUCCESS);
    ASSERT_EQ(k.SetDword("A", 7), ERROR_SUCCESS);
    const fs::path f = m_tmp.path() / "cfg/registry-user.dat";
    // Adds a value line with bad fields, a line without meaning and two stray bytes with no line
    // end. The good lines come first and must survive.
    std::string text = m_tmp.read("cfg/registry-user.dat") + "V zz 4 00\ngarbage\n\xff\xfe";
    m_tmp.write("cfg/registry-user.dat", text);
    DWORD v = 0;
    // `k` stays open all the while; the value comes from the changed file, not from memory.
    EXPECT_EQ(k.GetDword("a", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 7u);
    m_tmp.write("cfg/registry-user.dat", "not a store");
    // With no usable line left, the value counts as missing. The damage is not reported as an
    // error of its own.
    EXPECT_EQ(k.GetDword("a", v), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegFixture, ProtectDataRoundTripAndKeyFile)
{
    // The empty text, a text with GBK characters and 5000 zero bytes cover the shortest input,
    // bytes above 127 and data that a C string could not carry.
    for (const std::string& plain : {std::string(), std::string("pass word 密码"), std::string(5000, '\0')}) {
        std::string blob, back;
        ASSERT_TRUE(plat::ProtectData(plain, blob));
        EXPECT_EQ(blob.substr(0, 4), std::string("QPD\x01"));
        // Four bytes of header, 12 of IV, the data at its own length and a tag of 16. An empty
        // text therefore gives 32 bytes, and 5000 bytes give 5032.
        EXPECT_EQ(blob.size(), 4 + 12 + plain.size() + 16);
        // An empty string is found in any string, so this check would fail for it.
        if (!plain.empty()) {
            EXPECT_EQ(blob.find(plain), std::string::npos);
        }
        ASSERT_TRUE(plat::UnprotectData(blob, back));
        EXPECT_EQ(back, plain);
    }
    std::string a, b;
    ASSERT_TRUE(plat::ProtectData("same", a));
    ASSERT_TRUE(plat::ProtectData("same", b));
    EXPECT_NE(a, b); // a fresh IV each time

    struct stat st {};
    // The key file was made by the first ProtectData call. Only its owner may read it, and the
    // same goes for the folder.
    const fs::path keyFile = m_tmp.path() / "cfg/protect.key";
    ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(stat((m_tmp.path() / "cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegFixture, TamperedTruncatedOrForeignBlobsAreRefused)
{
    std::string blob, plain;
    ASSERT_TRUE(plat::ProtectData("secret", blob));
    std::string cases[] = {
        blob.substr(0, blob.size() - 1),          // truncated tag
        blob.substr(0, 10),                       // shorter than a header
        std::string(),                            //
        "QPD\x02" + blob.substr(4),               // another version
    };
    for (const std::string& c : cases) {
        EXPECT_FALSE(plat::UnprotectData(c, plain));
        // A refused blob must leave the output empty, so a caller who overlooks the result gets no
        // partial text.
        EXPECT_TRUE(plain.empty());
    }
    // Flips the lowest bit of each of the 38 bytes in turn, so the header, the IV, the data and
    // the tag are each shown to be checked.
    for (size_t i = 0; i < blob.size(); ++i) {
        std::string t = blob;
        t[i] ^= 0x01;
        EXPECT_FALSE(plat::UnprotectData(t, plain)) << "byte " << i;
    }
    // Another user's key (here: a new key file) does not open the blob.
    fs::remove(m_tmp.path() / "cfg/protect.key");
    EXPECT_FALSE(plat::UnprotectData(blob, plain));
}

TEST_F(RegFixture, KeyFileReadableByOthersIsRefused)
{
    std::string blob, plain;
    ASSERT_TRUE(plat::ProtectData("secret", blob));
    const fs::path keyFile = m_tmp.path() / "cfg/protect.key";
    chmod(keyFile.c_str(), 0644);
    // Read permission for others is enough to reject the key, for opening and for protecting
    // alike.
    EXPECT_FALSE(plat::UnprotectData(blob, plain));
    EXPECT_FALSE(plat::ProtectData("x", blob));
    chmod(keyFile.c_str(), 0600);
    // Makes the blob anew, because the refused call above was given the same variable for its
    // output.
    ASSERT_TRUE(plat::ProtectData("secret", blob));
    EXPECT_TRUE(plat::UnprotectData(blob, plain));
    EXPECT_EQ(plain, "secret");
}
