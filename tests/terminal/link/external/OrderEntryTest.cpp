// The order-entry bridge with the libraries missing, partly there and all
// there: small stand-ins copied into a temporary program folder.

#include "terminal/link/external/OrderEntryLink.h"

#include "tests/support/TempFolder.h"

#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/sys/Library.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One bit per library, so a set is a sum: Vocomm with Ordenta is 5, and 7 installs all three.
enum Lib : unsigned { Vocomm = 1, Netlo = 2, Ordenta = 4, All = 7 };

using LogFn = const char* (*)();

class OrderEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bridge keeps its record for the whole process. It is dropped first so that the first
        // call of each test really tries to load the libraries.
        FreeTradeLibraries();
        m_oldProgram = plat::GetProgramFolder();
        plat::SetProgramFolder(folder.winPath());
        unloadLog = (folder.path() / "unloaded.txt").string();
        setenv("QOR_STUB_UNLOAD_LOG", unloadLog.c_str(), 1);
        // The hook captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
            boxes.push_back(text);
            types.push_back(type);
            return IDOK;
        });
    }
    void TearDown() override
    {
        FreeTradeLibraries();
        plat::SetMessageBoxHook(nullptr);
        plat::SetProgramFolder(m_oldProgram);
        unsetenv("QOR_STUB_UNLOAD_LOG");
    }
    // Copies the chosen stand-ins in, under the names the terminal loads.
    void Install(unsigned libs)
    {
        const struct {
            Lib lib;
            const char* built;
            const char* name;
        } files[] = {{Vocomm, QOR_VOCOMM_STUB, "libVocomm.so"},
                     {Netlo, QOR_NETLO_STUB, "libnetlo.so"},
                     {Ordenta, QOR_ORDENTA_STUB, "libOrdenta.so"}};
        for (const auto& f : files)
            if (libs & f.lib)
                fs::copy_file(f.built, folder.path() / f.name, fs::copy_options::overwrite_existing);
    }
    static std::string LogOf(HMODULE module)
    {
        auto log = reinterpret_cast<LogFn>(GetProcAddress(module, "StubLog"));
        return log ? log() : std::string("(no log)");
    }

    qortest::TempFolder folder;
    std::string unloadLog;
    std::vector<QString> boxes;
    std::vector<UINT> types;

private:
    std::string m_oldProgram;
};

TEST_F(OrderEntryTest, MissingLibrariesFailTheFirstCallAndOnlyAMissingOrdentaIsReported)
{
    struct Case {
        const char* what;
        unsigned installed;
        int boxes;
    };
    // A missing network library stays silent even with the order-entry library in place; the
    // message box needs the first two present and Ordenta absent.
    const Case cases[] = {
        {"nothing installed", 0, 0},
        {"no network library", Vocomm | Ordenta, 0},
        {"no order-entry library", Vocomm | Netlo, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the record and the copied files of the previous case must go, or this case would
        // start with more than its own set installed.
        FreeTradeLibraries();
        for (const char* name : {"libVocomm.so", "libnetlo.so", "libOrdenta.so"})
            fs::remove(folder.path() / name);
        boxes.clear();
        types.clear();
        Install(c.installed);
        EXPECT_EQ(OpenOrderEntryWindow(nullptr, false), 0);
        ASSERT_EQ(int(boxes.size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes[0], u"不能發現交易模塊!"_qs);
            // The mask keeps the icon bits of the box type and ignores its button bits.
            EXPECT_EQ(types[0] & 0xF0, UINT(MB_ICONERROR));
        }
        // The record stays: a second call neither loads nor reports again,
        // and opens nothing.
        EXPECT_EQ(OpenOrderEntryWindow(nullptr, true), 1);
        EXPECT_EQ(int(boxes.size()), c.boxes);
        ASSERT_NE(GetOrderEntryLink(), nullptr);
        EXPECT_EQ(GetOrderEntryLink()->createWnd, nullptr);
        OrderEntryMessage m{nullptr, 0x0100, 0, 0, 0, 0, 0};
        EXPECT_EQ(OrderEntryFilterMessage(&m), 0);
        EXPECT_FALSE(OrderEntryIdle());
    }
}

TEST_F(OrderEntryTest, FoundLibrariesAreInitialisedOpenedFedAndFreedInOrder)
{
    Install(All);
    ASSERT_EQ(OpenOrderEntryWindow(nullptr, true), 1);
    EXPECT_TRUE(boxes.empty());
    const OrderEntryLink* link = GetOrderEntryLink();
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->createWnd, nullptr);
    ASSERT_NE(link->filterMsg, nullptr);
    ASSERT_NE(link->idle, nullptr);
    // The protocols are listed until the library answers 0.
    EXPECT_EQ(LogOf(link->vocomm), "enum1;enum0;enum0;enum0;");
    EXPECT_EQ(LogOf(link->netlo), "init:yyy.ini:null;");
    // The flag given to OpenOrderEntryWindow decides the @ before the settings file name: true
    // passes @yyy.ini, and the later call with false passes yyy.ini.
    EXPECT_EQ(LogOf(link->ordenta), "create:@yyy.ini:none;");
    // Later calls only open the window again.
    EXPECT_EQ(OpenOrderEntryWindow(nullptr, false), 1);
    EXPECT_EQ(LogOf(link->ordenta), "create:@yyy.ini:none;create:yyy.ini:none;");

    OrderEntryMessage key{nullptr, 0x0100, 'A', 0, 0, 0, 0};
    OrderEntryMessage paint{nullptr, 0x000F, 0, 0, 0, 0, 0};
    EXPECT_NE(OrderEntryFilterMessage(&key), 0);
    EXPECT_EQ(OrderEntryFilterMessage(&paint), 0);
    // The bridge reports no more idle work on either call, yet both reach the library, as its own
    // counter of 2 shows.
    EXPECT_FALSE(OrderEntryIdle());
    EXPECT_FALSE(OrderEntryIdle());
    auto idleCalls = reinterpret_cast<int (*)()>(GetProcAddress(link->ordenta, "StubIdleCalls"));
    ASSERT_NE(idleCalls, nullptr);
    EXPECT_EQ(idleCalls(), 2);

    FreeTradeLibraries();
    EXPECT_EQ(GetOrderEntryLink(), nullptr);
    std::string unloaded;
    plat::ReadWholeFile(plat::ToWinPath(unloadLog), unloaded);
    // Each library adds its line while it is being unloaded, so the file gives the real order, the
    // reverse of the order Vocomm, netlo, Ordenta.
    EXPECT_EQ(unloaded, "Ordenta\nnetlo\nVocomm\n");
}

TEST_F(OrderEntryTest, ALibraryThatNeverEndsItsProtocolListDoesNotHoldTheTerminal)
{
    Install(All);
    // Take the library in first to switch it to its endless list; the
    // bridge then gets the same loaded library.
    HMODULE vocomm = LoadLibraryA("Vocomm.dll");
    ASSERT_NE(vocomm, nullptr);
    auto endless = reinterpret_cast<void (*)(int)>(GetProcAddress(vocomm, "StubEndless"));
    ASSERT_NE(endless, nullptr);
    endless(1);
    EXPECT_EQ(OpenOrderEntryWindow(nullptr, false), 1);
    const std::string log = LogOf(vocomm);
    size_t calls = 0;
    // The search text matches enum1 and enum0 alike, so the first call is counted along with the
    // following ones.
    for (size_t at = log.find("enum"); at != std::string::npos; at = log.find("enum", at + 1))
        ++calls;
    EXPECT_EQ(calls, size_t(kMaxCommProtocols));
    // The bridge and this test each hold a reference to the library. Both must be given back, or
    // it would stay loaded with its endless list and its old log for a later test.
    FreeTradeLibraries();
    FreeLibrary(vocomm);
}

} // namespace
