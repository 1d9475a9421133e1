#pragma once
// The rows of the left pane's function trees, built without a window from
// the login facts, the broker settings, connect.cfg, the field dictionary,
// the loaded trading modules and the custom groups of [PAGEFUNC]. The tree
// view inserts the rows in order; tests compare them with golden dumps.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BrokerSettings;

namespace trees {

// Page ids of the left pane.
enum PageId { kStockPage = 1901, kFundPage = 1902, kCustomPage = 1903, kFuturesPage = 1904, kEtfPage = 1907,
              kModulePage = 1910 };

// What one row is to the view besides its item.
enum RowRole : uint32_t {
    kRoleFirst = 1u << 0,    // made visible after building
    kRoleBuy = 1u << 1,      // F8
    kRoleSell = 1u << 2,     // F9
    kRoleCancel = 1u << 3,   // F11
    kRoleQuery = 1u << 4,    // F7
    kRoleFund0 = 1u << 5,    // fund items 0..5 follow
    kRoleAnalysis = 1u << 11,
    kRoleDownload = 1u << 12,
    kRoleForcedStart = 1u << 13, // opened at start instead of the remembered function
};
constexpr uint32_t FundRole(int index) { return kRoleFund0 << index; }

struct TreeRow {
    int level = 0;           // 0 root, 1 child, 2 grandchild
    int parent = -1;         // index of the parent row; rows come in insertion order
    std::string text;        // GBK written in the code, or display text from the settings
    bool displayText = false; // text came from Pelwo.ini: shown as read, not converted again
    std::string recordText;  // the item record's text when it differs from the tree's
    int id = 0;
    int image = 0;
    bool registered = true;  // enters the function registry
    bool group = false;      // has children and is expanded
    uint32_t roles = 0;
    int startIndex = -1;     // per-page default start index (0 stock, 1 fund, 2 futures) this row sets
};

struct TreeModule {
    int type = 0; // 0 stock, 1 ETF, 2 futures, 3 fund, 6 module page
    std::string title;              // display text
    std::vector<std::string> pages; // display texts, at most 20
};

struct CustomGroup {
    std::string title;               // display text, at most 39 bytes
    std::vector<std::string> subs;   // display texts, at most 9
};

struct TreeInputs {
    // Login facts.
    bool futuresAccount = false;
    bool fundOnlyAccount = false;
    bool fundBankFlag = false;       // login answer field 443: bank functions on the fund tree
    bool flag1113 = false;
    bool specialBranch = false;      // the branch of [YYBBHVSPREFIX]
    bool weakPassword = false;
    bool securityUpgrade = false;
    bool securityHidden = false;     // the login dialog hid security management
    std::string account;             // the login account text
    // Broker settings (Pelwo.ini) and connect.cfg.
    const BrokerSettings* broker = nullptr;
    int treeQuit = 0;
    int saveWtInfo = 0;
    int wtFace = 2;
    // newmodem.ini [OTHER] QDJM (-1 unset) and the current page at start-up.
    int qdjm = -1;
    int currentPageId = kStockPage;
    std::function<bool(int fn)> supported;
    std::vector<TreeModule> modules;
    std::vector<CustomGroup> customGroups;
};

struct TreeBuild {
    std::vector<TreeRow> rows;
    // QDJM as the tree left it (a tree of the current page names its
    // default start function when QDJM is unset).
    int qdjm = -1;
};

// The rows of the page's tree; pages without a builder give no rows.
TreeBuild BuildFunctionTreeRows(int pageId, const TreeInputs& in);

// The tree items that open nothing and so are not registered.
bool IsUnregisteredGroupId(int id);

// [PAGEFUNC] of the broker settings file: FUNCNUM groups (at most 10) with
// FUNC<g>SUBNUM sub-functions (at most 9), texts in display form cut to 39
// bytes, sub-function texts cut at the first ';'.
std::vector<CustomGroup> ReadPageFuncGroups(const char* brokerFile);

// The inputs from the client's globals (login facts and press, broker
// settings, connect.cfg, trade settings, the dictionary).
TreeInputs TreeInputsFromGlobals();
// The facts the login leaves outside the landed records; set by the login
// dialogs and the start-up.
struct TreeLoginExtras {
    int specialBranch = 0;
    int securityHidden = 0;
    int recommendAuthPassword = 0;
};
extern TreeLoginExtras g_treeLoginExtras;
// Loaded trading modules as the module host reports them.
void SetTreeModules(std::vector<TreeModule> modules);
const std::vector<TreeModule>& TreeModules();

// One line per row in tree order: indentation, text in UTF-8, id (as fn<<16|slot for
// dictionary ids), image, flags. Golden files are written in this form.
std::string DumpTreeRows(const std::vector<TreeRow>& rows);

} // namespace trees
