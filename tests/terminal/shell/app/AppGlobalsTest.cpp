/*
 * Checks the process-wide settings object: its registered window messages, its start values, its
 * second way in through CoreGlobals and the fallback for the personal folder. Start values are
 * read from a new object, because the shared one may have been changed. Tests that write to the
 * shared object put the old values back at the end, so later tests in the process find it as it
 * was.
 */
#include "terminal/shell/app/AppGlobals.h"

#include "platform/ipc/RegisteredMessage.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(AppGlobals, RegisteredMessagesAreDistinctAndMatchTheirNames)
{
    const CAppGlobals& g = AppGlobals();
    struct Case {
        UINT number;
        const char* name;
    } cases[] = {
        {g.msgSendMine, "SendMineMessage"},     {g.msgReReadGgbw, "ReReadGGBWMessage"},
        {g.msgReqFlzl, "ReqFLZLMessage"},       {g.msgHqMineInfo, "HqMineInfoMesssage"},
        {g.msgSendCjzx, "SendCjzxMessage"},
    };
    std::set<UINT> seen;
    for (const Case& c : cases) {
        // Windows gives registered messages numbers from 0xC000 up, clear of a program's own fixed
        // ones.
        EXPECT_GE(c.number, 0xC000u) << c.name;
        // Registering a name again returns the same number, which shows that the field was
        // registered under exactly this spelling.
        EXPECT_EQ(RegisterWindowMessageA(c.name), c.number) << c.name;
        seen.insert(c.number);
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST(AppGlobals, DefaultsBeforeStartUp)
{
    EXPECT_EQ(&AppGlobals(), &AppGlobals());
    // A fresh object: the process-wide one may have been used by tests
    // that ran before in the same process.
    const CAppGlobals fresh;
    const CAppGlobals& g = fresh;
    EXPECT_EQ(g.systemMark, "Solvanta");
    EXPECT_EQ(g.productName, "QorVestral");
    EXPECT_EQ(g.windowTitle, "Qor证券分析交易系统");
    // Three ASCII letters and eight characters of two bytes each make 19 bytes.
    EXPECT_EQ(g.windowTitle.size(), 3u + 2 * 8); // GBK at run time
    EXPECT_EQ(g.listSecurity.code, "");
    EXPECT_EQ(g.listSecurity.market, -1);
    for (const SecurityRef* s : {&g.webSecurity, &g.genieSecurityA, &g.genieSecurityB,
                                 &g.pluginSecurity}) {
        EXPECT_EQ(s->code, "600839");
        EXPECT_EQ(s->market, 1);
    }
    EXPECT_EQ(g.navFileStem, "solv");
    EXPECT_EQ(g.navGroupFile, "solv.cfg");
    EXPECT_EQ(g.adFlagFile, "needad.dat");
    EXPECT_EQ(g.dragStart.x, 0);
    EXPECT_EQ(g.dragStart.y, 0);
    EXPECT_TRUE(g.mainFrameQueue.empty());
    EXPECT_EQ(g.viewRegistry, nullptr);
    EXPECT_EQ(g.gdiResources, nullptr);
    EXPECT_EQ(g.moduleHost, nullptr);
}

TEST(AppGlobals, TheCoresReachTheSameFields)
{
    CAppGlobals& g = AppGlobals();
    // The core object is the base part of the application object, not a copy, so a write through
    // one shows in the other.
    EXPECT_EQ(&CoreGlobals(), static_cast<CCoreGlobals*>(&g));
    const std::string saved = g.userFolder;
    g.userFolder = "C:\\Qor\\V0003\\";
    EXPECT_EQ(CoreGlobals().userFolder, "C:\\Qor\\V0003\\");
    g.userFolder = saved;
}

TEST(AppGlobals, PersonalFolderDefaultsUnderTheUserFolder)
{
    CAppGlobals& g = AppGlobals();
    const std::string savedUser = g.userFolder, savedPersonal = g.personalFolder;
    g.userFolder = "C:\\Qor\\V0002\\";
    // An empty folder is what brings in the default, the user folder with "export\" added; a
    // folder that is set comes back unchanged.
    g.personalFolder.clear();
    EXPECT_EQ(g.PersonalFolderOrDefault(), "C:\\Qor\\V0002\\export\\");
    g.personalFolder = "D:\\out\\";
    EXPECT_EQ(g.PersonalFolderOrDefault(), "D:\\out\\");
    g.userFolder = savedUser;
    g.personalFolder = savedPersonal;
}

} // namespace
