#pragma once
// The broker's company, branch and information-tree lists (qorinfo.ini in
// the user folder), the information rows of the function tree, the
// navigation list's selection, help, link templates and the network adapter
// address that names a per-machine user folder.

#include "terminal/market/StockRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kMaxCompanies = 30;
constexpr int kMaxInfoBranches = 30;
constexpr int kMaxInfoNodes = 100;

struct CompanyEntry {
    int32_t id = 0;
    char name[30] = {};
    int32_t isGroup = 0;
};
struct InfoBranchEntry {
    int32_t id = 0;
    char name[30] = {};
};
struct CompanyBranchLists {
    std::array<CompanyEntry, kMaxCompanies> companies{};
    int companyCount = 0;
    std::array<InfoBranchEntry, kMaxInfoBranches> branches{};
    int branchCount = 0;
    int expandAllTree = 1;
};
CompanyBranchLists& CompanyBranches();

struct InfoTreeNode {
    int32_t id = 0;
    char caption[20] = {};
    char url[200] = {};
    char file[20] = {};
    int32_t level = 0;
};
struct InfoTreeRecord {
    int count = 0;
    std::array<InfoTreeNode, kMaxInfoNodes> nodes{};
};

// One entry of the navigation list: 100 bytes with its selected flag.
#pragma pack(push, 1)
struct NavInfo {
    char text[96];
    int32_t selected;
};
#pragma pack(pop)
static_assert(sizeof(NavInfo) == 100);

void LoadCompanyBranchLists();
void LoadInfoTree(int treeNumber, InfoTreeRecord* tree, int userLevel);

// What the function tree's information rows come from (the main frame's).
struct InfoTreeRows {
    std::vector<std::string>* rows = nullptr; // the function-tree table
    int firstInfoRow = 0;
    std::vector<std::string> customMenus;     // Qorw.ini [XXMCFG] menus
    bool financialTree = false;
    bool serviceInfo = false;
    std::string serviceInfoName;
    bool pluginInfo = false;
};
InfoTreeRows& InfoRows();
// Number of rows written.
int FillInfoTreeEntries();

void SelectNavInfoItem(int index);
int IsNavInfoItemSelected(int index);
// The navigation row a window chose for the quote grid (its message 9001
// with -3): the list entry, the section and the row counted from 1 over the
// rows of known securities; item -1 when none was chosen.
struct NavInfoSelection {
    int item = -1;
    int section = 0;
    int row = 0;
};
NavInfoSelection& NavSelection();

// The help page of connect.cfg [Other] HelpURL, else the program folder's
// qorw.chm, opened through the UserNotice.
void OpenHelp();

struct UrlTemplateOptions {
    bool partnerCode = false;
    std::string partnerAccount;   // the user's partner account text
    std::string partnerNumber = "000001";
};
UrlTemplateOptions& UrlOptions();
void ExpandUrlTemplate(std::string& address, const StockRecord* record);

// 12 upper-case hexadecimal digits of the first adapter whose address is not
// all zeros, or empty; out holds 13 bytes.
void GetMacAddressText(char* out);
// The same choice over given addresses (6 bytes each).
std::string FirstAdapterAddressText(const std::vector<std::array<uint8_t, 6>>& addresses);
// The addresses of the machine's interfaces in system order.
std::vector<std::array<uint8_t, 6>> ListAdapterAddresses();
