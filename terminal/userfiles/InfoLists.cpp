/*
 * Loads the company, branch and information-tree lists from qorinfo.ini into fixed arrays, and
 * serves the function tree, navigation list, help and link templates. The loaders clamp the counts
 * in the file to the array sizes before they index. The row, navigation and link functions work on
 * shared state that must be filled first: InfoRows(), the global navigation list and UrlOptions().
 * For the adapter address, GetMacAddressText passes the result of ListAdapterAddresses through
 * FirstAdapterAddressText.
 */
#include "terminal/userfiles/InfoLists.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/StockDataStore.h"

#include "shared/Base64Codec.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "terminal/market/UserNotice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <sys/socket.h>

namespace {

std::string UserFolderInfoLists()
{
    CStockDataStore* store = StockStore();
    return store ? store->UserFolder() : CoreGlobals().userFolder;
}

std::string InfoFile() { return UserFolderInfoLists() + "qorinfo.ini"; }

// The callers pass the array size as maximum and loop up to the result, so this clamp is what
// keeps their indexing in bounds; a negative count becomes 0.
int ReadCountInfoLists(const char* section, const char* key, int def, int maximum, const std::string& file)
{
    int n = static_cast<int>(GetPrivateProfileIntA(section, key, def, file.c_str()));
    return std::clamp(n, 0, maximum);
}

void ReadText(const char* section, const char* key, const char* def, char* slot, size_t slotSize, DWORD maxChars,
              const std::string& file)
{
    // The whole slot is cleared so that no bytes of an earlier, longer text remain behind the
    // terminator. The extra one in the size below is for that terminator: 27 characters ask for 28
    // bytes of a 30-byte name.
    std::memset(slot, 0, slotSize);
    GetPrivateProfileStringA(section, key, def, slot, std::min<DWORD>(maxChars + 1, static_cast<DWORD>(slotSize)),
                             file.c_str());
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text; starting again at pos would loop forever if
    // `to` contained `from`.
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

} // namespace

CompanyBranchLists& CompanyBranches()
{
    static CompanyBranchLists lists;
    return lists;
}

// Overwrites the shared lists in place. Entries beyond the new counts keep their old contents, so
// readers must stop at companyCount and branchCount. Without a file the count defaults to 1, which
// gives one entry with id 0 and the name "***".
void LoadCompanyBranchLists()
{
    CompanyBranchLists& l = CompanyBranches();
    std::string file = InfoFile();
    char key[32];
    l.companyCount = ReadCountInfoLists("company", "company_num", 1, kMaxCompanies, file);
    for (int i = 0; i < l.companyCount; ++i) {
        CompanyEntry& c = l.companies[i];
        // Keys count from 01 while the array counts from 0: companies[0] reads companyid_01.
        std::snprintf(key, sizeof key, "companyid_%02d", i + 1);
        c.id = static_cast<int32_t>(GetPrivateProfileIntA("company", key, 0, file.c_str()));
        std::snprintf(key, sizeof key, "companystr_%02d", i + 1);
        ReadText("company", key, "***", c.name, sizeof c.name, 27, file);
        std::snprintf(key, sizeof key, "ismeta_%02d", i + 1);
        c.isGroup = static_cast<int32_t>(GetPrivateProfileIntA("company", key, 0, file.c_str()));
    }
    l.branchCount = ReadCountInfoLists("branch", "branch_num", 1, kMaxInfoBranches, file);
    for (int i = 0; i < l.branchCount; ++i) {
        InfoBranchEntry& b = l.branches[i];
        std::snprintf(key, sizeof key, "branchid_%02d", i + 1);
        b.id = static_cast<int32_t>(GetPrivateProfileIntA("branch", key, 0, file.c_str()));
        std::snprintf(key, sizeof key, "branchstr_%02d", i + 1);
        ReadText("branch", key, "***", b.name, sizeof b.name, 27, file);
    }
    l.expandAllTree = static_cast<int>(GetPrivateProfileIntA("Gn", "ExpandAllTree", 1, file.c_str()));
}

// Keeps the nodes whose required level the user reaches and packs them without gaps, so an index
// in the tree is not the node's number in the file. With required levels 0, 3, 1 and user level 1,
// file nodes 1 and 3 land in nodes[0] and nodes[1]. The tree is reset first, so it is empty when
// the section is missing.
void LoadInfoTree(int treeNumber, InfoTreeRecord* tree, int userLevel)
{
    if (!tree)
        return;
    *tree = InfoTreeRecord{};
    std::string file = InfoFile();
    char section[32], key[32];
    std::snprintf(section, sizeof section, "infotree_%d", treeNumber);
    int count = ReadCountInfoLists(section, "node_num", 0, kMaxInfoNodes, file);
    for (int i = 0; i < count; ++i) {
        std::snprintf(key, sizeof key, "nodeqx_%02d", i + 1);
        int needed = static_cast<int>(GetPrivateProfileIntA(section, key, 0, file.c_str()));
        if (userLevel < needed)
            continue;
        // count grows only here, after the level check; moving this above the check would leave
        // blank nodes.
        InfoTreeNode& n = tree->nodes[tree->count++];
        n.level = needed;
        std::snprintf(key, sizeof key, "noderid_%02d", i + 1);
        n.id = static_cast<int32_t>(GetPrivateProfileIntA(section, key, 0, file.c_str()));
        std::snprintf(key, sizeof key, "nodestr_%02d", i + 1);
        ReadText(section, key, "***", n.caption, sizeof n.caption, 17, file);
        // The caption was read with at most 17 characters, so the asterisk and the terminator
        // still fit in its 20 bytes.
        if (needed > 1)
            std::strncat(n.caption, "*", sizeof n.caption - std::strlen(n.caption) - 1);
        std::snprintf(key, sizeof key, "nodeurl_%02d", i + 1);
        ReadText(section, key, "", n.url, sizeof n.url, 197, file);
        std::snprintf(key, sizeof key, "nodefile_%02d", i + 1);
        ReadText(section, key, "", n.file, sizeof n.file, 17, file);
    }
}

InfoTreeRows& InfoRows()
{
    static InfoTreeRows rows;
    return rows;
}

// Collects the texts in a fixed order, custom menus first, and writes them from firstInfoRow on.
// Returns 0 and changes nothing when no table is set or the first row is negative.
int FillInfoTreeEntries()
{
    InfoTreeRows& r = InfoRows();
    if (!r.rows || r.firstInfoRow < 0)
        return 0;
    std::vector<std::string> texts;
    // At most 17 custom menus are shown; further ones are left out.
    for (size_t i = 0; i < r.customMenus.size() && i < 17; ++i)
        texts.push_back(r.customMenus[i]);
    if (r.financialTree)
        texts.push_back("财经资讯树");
    if (r.serviceInfo || !r.serviceInfoName.empty())
        texts.push_back("服务资讯");
    if (r.pluginInfo)
        texts.push_back("外挂资讯");
    size_t row = static_cast<size_t>(r.firstInfoRow);
    // The table only grows. Rows behind the last text written keep what they held, so the caller
    // needs the returned count to know where the information rows end.
    if (r.rows->size() < row + texts.size())
        r.rows->resize(row + texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        (*r.rows)[row + i] = texts[i].substr(0, 70);
    return static_cast<int>(texts.size());
}

void SelectNavInfoItem(int index)
{
    std::vector<NavInfo>* list = CoreGlobals().navInfoList;
    if (!list)
        return;
    // Clearing every flag first leaves at most one entry selected; an index outside the list, such
    // as -1, just removes the selection.
    for (NavInfo& e : *list)
        e.selected = 0;
    if (index >= 0 && index < static_cast<int>(list->size()))
        (*list)[index].selected = 1;
}

NavInfoSelection& NavSelection()
{
    static NavInfoSelection selection;
    return selection;
}

int IsNavInfoItemSelected(int index)
{
    std::vector<NavInfo>* list = CoreGlobals().navInfoList;
    if (!list || index < 0 || index >= static_cast<int>(list->size()))
        return 0;
    return (*list)[index].selected;
}

void OpenHelp()
{
    char url[512] = {};
    GetPrivateProfileStringA("Other", "HelpURL", "", url, sizeof url,
                             (CoreGlobals().programFolder + "connect.cfg").c_str());
    if (url[0]) {
        std::string address = url;
        // The setting names a web page; it never becomes a local file or another scheme.
        if (!plat::IsWebAddress(address))
            address = "http://" + address;
        OpenUserAddress(address);
        return;
    }
    // Reached only when HelpURL is missing or empty.
    OpenUserAddress(plat::ToNativePath(CoreGlobals().programFolder + "qorw.chm"));
}

UrlTemplateOptions& UrlOptions()
{
    static UrlTemplateOptions options;
    return options;
}

// Fills the placeholders of a link in place. A null record leaves the code and market placeholders
// as they are, while the partner part is still handled.
void ExpandUrlTemplate(std::string& address, const StockRecord* record)
{
    if (record) {
        // strnlen stops at the end of the array, so a code that fills it without a terminator is
        // read correctly.
        std::string code(record->code, strnlen(record->code, sizeof record->code));
        ReplaceAll(address, "xxxxxx", code);
        int market = GetStockMarket(record);
        // For other markets the "!!" stays in the address.
        if (market == 0 || market == 1)
            ReplaceAll(address, "!!", market == 0 ? "sz" : "sh");
    }
    const UrlTemplateOptions& o = UrlOptions();
    if (!o.partnerCode)
        return;
    // With no account and the default number this is 12 + 6 + 6 = 24 bytes, which Base64 turns
    // into exactly 32 characters. A longer account therefore pushes the end of the text out of the
    // 32 characters kept below.
    std::string text = (o.partnerAccount.empty() ? std::string("000000000000") : o.partnerAccount) + "|0001|"
                       + o.partnerNumber;
    CBase64Codec codec;
    std::string encoded;
    codec.EncodeToString(std::vector<uint8_t>(text.begin(), text.end()), encoded);
    ReplaceAll(address, "qor_ombrixcode", encoded.substr(0, 32));
}

std::string FirstAdapterAddressText(const std::vector<std::array<uint8_t, 6>>& addresses)
{
    for (const auto& a : addresses) {
        // Six bytes at two digits each, plus the terminator. The fixed width keeps leading zeros,
        // so 00 1A 2B 0C 0D 0E gives "001A2B0C0D0E".
        char text[13];
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        if (std::strcmp(text, "000000000000") != 0)
            return text;
    }
    return {};
}

std::vector<std::array<uint8_t, 6>> ListAdapterAddresses()
{
    std::vector<std::array<uint8_t, 6>> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs gives an entry per interface and address family, and ifa_addr may be null.
        // Only AF_PACKET entries carry the hardware address.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
        // Interfaces with another address length would not fit the six-byte form.
        if (ll->sll_halen != 6)
            continue;
        std::array<uint8_t, 6> a;
        std::memcpy(a.data(), ll->sll_addr, 6);
        out.push_back(a);
    }
    // The entries point into this list, so it is released only after the addresses have been
    // copied.
    freeifaddrs(list);
    return out;
}

void GetMacAddressText(char* out)
{
    if (!out)
        return;
    std::string text = FirstAdapterAddressText(ListAdapterAddresses());
    // Writes just the terminator when no address was found.
    std::snprintf(out, 13, "%s", text.c_str());
}
