/*
 * Fills the one record that ProgramSettings() hands out, from INI-style files in the program
 * folder and the user folder. Both folder paths are taken from AppGlobals(), so they must be set
 * before a loader runs. LoadStartupSwitches has to come before LoadProgramFolderSettings, because
 * the latter ends in LoadUserSettings, which consults the switches. LoadWebMenus and
 * LoadGroupLists depend on neither and can be run again, since they replace what they loaded
 * before. The group lists are built in two steps, first the tree and then a flat navigation list
 * that shares its indexes.
 */
#include "terminal/shell/settings/ProgramSettings.h"

#include "terminal/shell/settings/UserSettings.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/Format.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/download/DataUpdate.h"
#include "terminal/link/HqProtocol.h"

#include "shared/ProfileCvt.h"

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// The size counts the terminating zero, so a size of 98 returns at most 97 bytes, and a longer
// default is cut in the same way. With convert set, the text is read through GetProfileStringCvt
// instead.
std::string ReadText(const char* section, const char* key, const char* def, DWORD size, const char* file,
                     bool convert = false)
{
    std::vector<char> buf(size, 0);
    if (convert)
        GetProfileStringCvt(section, key, def, buf.data(), size, file);
    else
        GetPrivateProfileStringA(section, key, def, buf.data(), size, file);
    return buf.data();
}

// The profile call returns an unsigned number; the cast makes a negative one negative again, which
// the callers' tests for counts below zero rely on.
int ReadInt(const char* section, const char* key, int def, const char* file)
{
    return static_cast<int>(GetPrivateProfileIntA(section, key, def, file));
}

// The width in a format such as "Name%02d" is a minimum: 7 gives "Name07" and 120 gives "Name120".
std::string ProgramKey(const char* format, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// The urgent notice is shown while its last-show date is today or later.
int ReadUrgentFlag(const std::string& path)
{
    NoticeRecord notice{};
    size_t got = 0;
    bool whole = false;
    // A file that cannot be read, or that is shorter than one record, counts as no notice.
    if (!plat::ReadFileStart(path, &notice, sizeof notice, &got, &whole) || got != sizeof notice)
        return 0;
    return notice.stamp >= CTimeToDate(std::time(nullptr)) ? 1 : 0;
}

void LoadWebMenu(WebMenu& menu, const char* titleKey, const char* countKey, const char* nameKey,
                 const char* urlKey, const char* cfg)
{
    // Starting from an empty menu keeps names and addresses of an earlier load out of the slots
    // past the new count.
    menu = WebMenu{};
    menu.title = ReadText("Other", titleKey, "券商网", 98, cfg, true);
    int count = ReadInt("Other", countKey, 0, cfg);
    // The upper bound is the size of the names and urls arrays: 25 becomes 20, and -3 becomes 0.
    menu.count = count < 1 ? 0 : count >= 20 ? 20 : count;
    for (int i = 1; i <= menu.count; ++i) {
        menu.names[size_t(i - 1)] = ReadText("Other", ProgramKey(nameKey, i).c_str(), "", 49, cfg, true);
        // Keys count from 1 and slots from 0, so the key ending in 01 fills slot 0. Unlike the
        // title and the names, the address is read without conversion.
        menu.urls[size_t(i - 1)] = ReadText("Other", ProgramKey(urlKey, i).c_str(), "", 149, cfg);
    }
}

// A count of solv.cfg: its keys number from 01 up, so a count beyond what
// can be stored is only a damaged file that would keep start-up reading.
int Bounded(int count)
{
    constexpr int kMaxGroupCount = 9999;
    return count < 0 ? 0 : count > kMaxGroupCount ? kMaxGroupCount : count;
}

} // namespace

ProgramFolderSettings& ProgramSettings()
{
    // Created on the first call and kept until the program ends, so references to the record stay
    // valid; the group nodes inside it do not survive a reload.
    static ProgramFolderSettings settings;
    return settings;
}

void LoadStartupSwitches()
{
    const std::string& folder = AppGlobals().programFolder;
    const std::string cfgPath = folder + "connect.cfg";
    const char* cfg = cfgPath.c_str();
    StartupSwitches& s = ProgramSettings().startup;
    s.OnlyOne = ReadInt("Other", "OnlyOne", 0, cfg);
    s.EmbedTabSel = ReadInt("Other", "EmbedTabSel", 0, cfg);
    s.SaveEmbedTabSel = ReadInt("Other", "SaveEmbedTabSel", 0, cfg);
    // The default is 1, unlike the other switches here, so that a missing key leaves the user's
    // ClassXP setting in force.
    s.EnableClassXP = ReadInt("Other", "EnableClassXP", 1, cfg);
    s.FerrowStyle = ReadInt("Other", "FerrowStyle", 0, cfg);
    s.HasDS = ReadInt("Other", "HasDS", 0, cfg);
    s.HasJBFX = ReadInt("Other", "HasJBFX", 0, cfg);
    s.ShareMode = ReadInt("Other", "ShareMode", 0, cfg);
    s.HabitPath = ReadText("Other", "HabitPath", folder.c_str(), 98, cfg);
    s.QSID = ReadText("UserHost", "QSID", "qor", 10, cfg);
    s.MAINVERSION = ReadText("VERSION", "MAINVERSION", "5.59", 9, (folder + "mainver.cfg").c_str());
}

int LoadProgramFolderSettings()
{
    const CAppGlobals& g = AppGlobals();
    ProgramFolderSettings& p = ProgramSettings();
    const std::string iniPath = g.programFolder + "QorW.Ini";
    const char* ini = iniPath.c_str();

    p.historyRoot = g.programFolder + "vipdoc\\";
    LoadTradeSessionTimes(ini);

    p.jbzl = JbzlSources{};
    for (int i = 0; i < 3; ++i) {
        p.jbzl.names[size_t(i)] = ProgramKey("基本资料%d", i + 1);
        p.jbzl.szFolder[size_t(i)] = g.programFolder + "RemoteSZ\\";
        p.jbzl.shFolder[size_t(i)] = g.programFolder + "RemoteSH\\";
    }
    p.jbzl.count = 1;

    int configured = ReadInt("XXMCFG", "XXMNUM", 0, ini);
    // The bound of 17 leaves room in the 20 slots for the urgent entry: XXMNUM=30 is cut to 17,
    // the urgent entry goes to index 17 and infoMenuCount becomes 18.
    configured = configured < 0 ? 0 : configured > kMaxInfoMenuEntries ? kMaxInfoMenuEntries : configured;
    p.infoMenu = {};
    for (int n = 1; n <= configured; ++n) {
        XxmMenuEntry& e = p.infoMenu[size_t(n - 1)];
        e.title = ReadText("XXMCFG", ProgramKey("MENUNAME%d", n).c_str(), "", 256, ini);
        e.kind = ReadInt("XXMCFG", ProgramKey("TYPE%d", n).c_str(), 0, ini);
        e.titleRow = ReadInt("XXMCFG", ProgramKey("TITLEROW%d", n).c_str(), 0, ini);
        e.path = ReadText("XXMCFG", ProgramKey("PATH%d", n).c_str(), "", 256, ini);
        if (e.kind == 118 || e.kind == 120 || e.kind == 124)
            AppendBackslash(e.path);
    }
    // Added even when nothing is configured, so the menu has at least one entry and its last one
    // is the urgent notice.
    XxmMenuEntry& urgent = p.infoMenu[size_t(configured)];
    urgent.title = "紧急通告";
    urgent.titleRow = 0;
    urgent.kind = 130;
    urgent.path = g.userFolder + "tmp\\urgent.dat";
    p.urgentFlag = ReadUrgentFlag(urgent.path);
    p.infoMenuCount = configured + 1;

    // Comes last and needs the startup switches in place, since the user settings take the default
    // of PillarBSChart and the veto on ClassXP from them.
    LoadUserSettings();
    return 1;
}

void LoadWebMenus()
{
    ProgramFolderSettings& p = ProgramSettings();
    const std::string cfgPath = AppGlobals().programFolder + "Connect.cfg";
    const char* cfg = cfgPath.c_str();
    LoadWebMenu(p.web1, "MainWebTitle", "WebPageNum", "WebPageStr%02d", "WebPageURL%02d", cfg);
    // Cleared before the test, so that a second menu from an earlier load does not outlive an
    // empty first one.
    p.web2 = WebMenu{};
    if (p.web1.count > 0)
        LoadWebMenu(p.web2, "MainWebTitle2", "WebPageNum2", "WebPageStr2%02d", "WebPageURL2%02d", cfg);
}

namespace {

// The navigation list: one 100-byte entry per node of the group tree, in
// tree order, so that an entry's index is its node's; nothing selected.
void FillNavInfoList(const std::vector<GroupListNode>& tree)
{
    // Static because AppGlobals() keeps a pointer to it. The vector itself stays put, but a reload
    // may move its entries, so pointers to single entries must not be kept.
    static std::vector<NavInfo> list;
    list.assign(tree.size(), NavInfo{});
    for (size_t i = 0; i < tree.size(); ++i) {
        const std::string& name = tree[i].name;
        // Copies at most one byte less than the field holds; the entry was zeroed, so the text
        // stays terminated.
        std::memcpy(list[i].text, name.data(), std::min(name.size(), sizeof list[i].text - 1));
    }
    AppGlobals().navInfoList = &list;
    NavSelection() = NavInfoSelection{};
    // The groups' files are fetched again before they are next read.
    NavigationUpdatedFlag() = 0;
    NavigationAskedFlag() = 0;
}

// The first pass creates the nodes and their links, the second reads each group's own section.
// With group 1 "A" without a parent, and groups 2 "B" and 3 "C" both under "P", the tree becomes
// A, P, B, C; nodeOf holds 0, 2, 3 and the children of P are 2 and 3.
void LoadGroupTree(std::vector<GroupListNode>& tree)
{
    const CAppGlobals& g = AppGlobals();
    tree.clear();
    const std::string cfgPath = g.programFolder + "connect.cfg";
    if (ReadInt("Other", "Solv", 0, cfgPath.c_str()) == 0)
        return;
    const std::string solvPath = g.userFolder + "solv.cfg";
    const char* solv = solvPath.c_str();
    const int count = Bounded(ReadInt("GROUP", "Num", 0, solv));

    // Node index of each group, and the parent name it came with.
    std::vector<int> nodeOf;
    std::vector<std::string> parentNames;
    for (int grp = 1; grp <= count; ++grp) {
        const std::string section = ProgramKey("Group%02d", grp);
        GroupListNode node;
        node.number = grp;
        node.name = ReadText("GROUP", ProgramKey("Name%02d", grp).c_str(), "未知", 256, solv);
        const std::string parentName = ReadText(section.c_str(), "ParentName", "", 256, solv);
        if (parentName.empty()) {
            tree.push_back(std::move(node));
        } else {
            int parent = -1;
            // Looks among the parent names of earlier groups, not among node names, so a group
            // that is itself called "P" does not become the parent of one with ParentName=P.
            for (size_t e = 0; e < parentNames.size() && parent < 0; ++e)
                if (parentNames[e] == parentName)
                    parent = tree[size_t(nodeOf[e])].parent;
            if (parent < 0) {
                GroupListNode root;
                root.name = parentName;
                tree.push_back(std::move(root));
                // Kept as an index, because the next push_back may move the nodes and leave a
                // pointer or reference dangling.
                parent = int(tree.size()) - 1;
            }
            node.parent = parent;
            tree.push_back(std::move(node));
            tree[size_t(parent)].children.push_back(int(tree.size()) - 1);
        }
        nodeOf.push_back(int(tree.size()) - 1);
        parentNames.push_back(parentName);
    }

    for (int grp = 1; grp <= count; ++grp) {
        // Spelled "Group" in the first pass; profile section names ignore case, so both reach the
        // same section.
        const std::string section = ProgramKey("GROUP%02d", grp);
        const char* sec = section.c_str();
        GroupListNode& node = tree[size_t(nodeOf[size_t(grp - 1)])];
        node.encrypted = ReadInt(sec, "BENCRYPTED", 0, solv);
        node.groupAttribute = ReadInt(sec, "GroupAttribute", 0, solv);
        node.type = ReadInt(sec, "Type", 0, solv);
        node.selected = 0;
        const int items = Bounded(ReadInt(sec, "Num", 0, solv));
        for (int i = 1; i <= items; ++i) {
            std::string name = ReadText(sec, ProgramKey("Name%02d", i).c_str(), "未知", 256, solv);
            std::string title = ReadText(sec, ProgramKey("Title%02d", i).c_str(), "", 256, solv);
            // The title falls back to the name, and has to be stored before the next line moves
            // the name away.
            node.itemTitles.push_back(title.empty() ? name : title);
            node.itemNames.push_back(std::move(name));
            node.itemAttributes.push_back(ReadInt(sec, ProgramKey("ItemAttribute%02d", i).c_str(), 0, solv));
        }
        if (node.parent >= 0) {
            GroupListNode& parent = tree[size_t(node.parent)];
            // Repeated for each child with the same source. The first child has the lowest group
            // number, so its attribute has been read by the time any sibling gets here.
            parent.groupAttribute = tree[size_t(parent.children.front())].groupAttribute;
        }
    }
}

} // namespace

void LoadGroupLists()
{
    std::vector<GroupListNode>& tree = ProgramSettings().groups;
    // The tree must be complete before the navigation list is made, as the list copies its size
    // and order.
    LoadGroupTree(tree);
    FillNavInfoList(tree);
}
