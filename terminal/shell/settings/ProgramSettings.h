#pragma once
// Settings the installation provides in the program folder: QorW.Ini
// (trading periods, the information menu), the connect.cfg switches that
// start-up needs before the login, mainver.cfg, the web menus of
// connect.cfg and the group lists of the user folder's solv.cfg. Read once
// at start-up (the group lists again after a reconnect); never written.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// connect.cfg and mainver.cfg values read by start-up before the login.
struct StartupSwitches {
    int OnlyOne = 0;          // [Other] refuse a second instance instead of asking
    int EmbedTabSel = 0;      // [Other] tab of the embedded trading area
    int SaveEmbedTabSel = 0;  // [Other] write EmbedTabSel back at close
    int EnableClassXP = 1;    // [Other] 0 forces the user setting ClassXP off
    int FerrowStyle = 0;      // [Other] brokerage style of one edition
    int HasDS = 0;            // [Other] extended markets present
    int HasJBFX = 0;          // [Other] fundamentals analysis present
    int ShareMode = 0;        // [Other] 1 per network card, 2 HabitPath, else "V0002"
    std::string HabitPath;    // [Other] default the program folder (97 characters)
    std::string QSID = "qor"; // [UserHost] brokerage id (9 characters)
    std::string MAINVERSION = "5.59"; // mainver.cfg [VERSION] (8 characters)
};

// The fundamentals-text sources.
struct JbzlSources {
    uint16_t count = 0;
    std::array<std::string, 3> names;    // 10 bytes each
    std::array<std::string, 3> szFolder; // 100 bytes each
    std::array<std::string, 3> shFolder;
};

// One entry of the information menu ([XXMCFG]).
struct XxmMenuEntry {
    std::string title;
    int kind = 0;      // TYPE%d; 130 the urgent notice
    int titleRow = 0;  // TITLEROW%d
    std::string path;
};
constexpr int kMaxInfoMenuEntries = 17;   // configured; the urgent entry follows

// One web menu of connect.cfg [Other].
struct WebMenu {
    std::string title;                    // 98 bytes, display form
    int count = 0;                        // 0..20
    std::array<std::string, 20> names;    // 50 bytes, display form
    std::array<std::string, 20> urls;     // 150 bytes
};

// One node of the two-level group tree of solv.cfg.
struct GroupListNode {
    std::string name;
    int groupAttribute = 0;   // a parent takes its first child's
    int parent = -1;          // index of the parent node; -1 for a root
    std::vector<int> children;
    std::vector<std::string> itemNames;
    std::vector<std::string> itemTitles;
    std::vector<int> itemAttributes;
    int encrypted = 0;        // BENCRYPTED
    int selected = 0;         // set by the quote grid and the menus
    int type = 0;             // Type
    int number = 0;           // g of the group's files solvNN; 0 for a parent named by ParentName
};

struct ProgramFolderSettings {
    std::string historyRoot;  // program folder + "vipdoc\"
    JbzlSources jbzl;
    int infoMenuCount = 0;    // configured entries + the urgent entry
    std::array<XxmMenuEntry, 20> infoMenu;
    int urgentFlag = 0;       // tmp\urgent.dat holds a notice to show until today or later
    StartupSwitches startup;
    WebMenu web1;
    WebMenu web2;
    std::vector<GroupListNode> groups;
};
ProgramFolderSettings& ProgramSettings();

// Reads the connect.cfg and mainver.cfg switches (program folder).
void LoadStartupSwitches();
// Reads QorW.Ini, then LoadUserSettings; returns 1.
int LoadProgramFolderSettings();
// Both web menus; the second only after a non-empty first.
void LoadWebMenus();
// Rebuilds the group tree from solv.cfg (empty when connect.cfg [Other] Solv
// is 0) and the navigation list from it; the groups' files count as not yet
// fetched.
void LoadGroupLists();
