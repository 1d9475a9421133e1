/*
 * Packs small zip archives, writes them to a temporary downloads folder, installs them into
 * separate user and program folders and checks which file ended up where. Both installers take the
 * archive path, the user folder and the program folder in that order. The info installer unpacks
 * into hq_cache below the user folder and moves certain files out of it, while the broker
 * installer leaves ordinary files directly in the user folder. Damaged archives and climbing entry
 * names come last.
 */
#include "terminal/link/login/LoginDownloads.h"

#include "terminal/link/HostList.h"
#include "shared/proxy/ProxySettings.h"
#include "tests/shared/ZipTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Folders {
    qortest::TempFolder program, user, downloads;
    // The name is fixed, so a second call on the same Folders writes a.zip again. winPath() has to
    // end in a separator, because the name is appended directly.
    std::string Archive(const std::vector<ziptest::Entry>& entries)
    {
        downloads.write("a.zip", ziptest::BuildZip(entries));
        return downloads.winPath() + "a.zip";
    }
};

TEST(LoginArchives, InfoArchiveLandsInTheCacheAndMovesItsSettings)
{
    Folders f;
    const std::string a = f.Archive({{"gpjy.txt", "text", true}, {"solv.cfg", "s"}, {"qorcomte.dat", "q"}});
    ASSERT_TRUE(InstallInfoArchive(a, f.user.winPath(), f.program.winPath()));
    EXPECT_EQ(f.user.read("hq_cache/gpjy.txt"), "text");
    EXPECT_EQ(f.user.read("solv.cfg"), "s");
    EXPECT_FALSE(f.user.exists("hq_cache/solv.cfg"));
    EXPECT_EQ(f.program.read("qorcomte.dat"), "q");
    // Absence from the cache shows that the file was moved there, not copied.
    EXPECT_FALSE(f.user.exists("hq_cache/qorcomte.dat"));
}

TEST(LoginArchives, BrokerArchiveInstallsTradingConfigHostsAndBranding)
{
    Folders f;
    // An unrelated section exists beforehand, so the test can tell merging the hosts into
    // connect.cfg from overwriting it.
    f.program.write("connect.cfg", "[Other]\r\nLogoTimeOut=5\r\n");
    const std::string hosts = "[HQHOST]\r\nHostNum=1\r\nHostName01=broker\r\nIPAddress01=10.1.1.1\r\nPort01=7709\r\n";
    const std::string a =
        f.Archive({{"embwt.cfg", "wt"}, {"newhost.lst", hosts}, {"logo.jpg", "img"}, {"other.txt", "x"}});
    ASSERT_TRUE(InstallBrokerArchive(a, f.user.winPath(), f.program.winPath()));
    EXPECT_EQ(f.program.read("embwt.cfg"), "wt");
    EXPECT_FALSE(f.user.exists("embwt.cfg"));
    EXPECT_EQ(f.program.read("logo.jpg"), "img");
    EXPECT_TRUE(f.user.exists("other.txt"));
    auto list = std::make_unique<HostList>();
    // Reading through the terminal's own host reader proves that the [HQHOST] section of
    // newhost.lst arrived in connect.cfg in a usable form.
    ReadHostLists(list.get(), nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                  (f.program.winPath() + "connect.cfg").c_str());
    ASSERT_EQ(list->count, 1);
    EXPECT_STREQ(list->address[0], "10.1.1.1");
    EXPECT_NE(f.program.read("connect.cfg").find("LogoTimeOut=5"), std::string::npos);
}

TEST(LoginArchives, BadArchivesFailAndNothingEscapesTheFolder)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"not an archive", "PK\x03\x04 broken"},
        {"bad CRC", ziptest::BuildZip({[] {
             ziptest::Entry e("solv.cfg", "data");
             // The stored checksum no longer matches the data, while the rest of the archive stays
             // well formed.
             e.crc = 1;
             return e;
         }()})},
    };
    for (const Case& k : cases) {
        Folders f;
        f.downloads.write("a.zip", k.bytes);
        EXPECT_FALSE(InstallInfoArchive(f.downloads.winPath() + "a.zip", f.user.winPath(), f.program.winPath()))
            << k.what;
        EXPECT_FALSE(f.user.exists("solv.cfg")) << k.what;
    }
    // Climbing names are skipped; the rest comes out.
    Folders f;
    const std::string a = f.Archive({{"../../escape.txt", "x"}, {"..\\up.txt", "x"}, {"ok.txt", "y"}});
    // The result is not checked, since this part is about which files come out.
    InstallBrokerArchive(a, f.user.winPath(), f.program.winPath());
    EXPECT_EQ(f.user.read("ok.txt"), "y");
    EXPECT_FALSE(std::filesystem::exists(f.user.path().parent_path() / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(f.user.path().parent_path() / "up.txt"));
}

} // namespace
