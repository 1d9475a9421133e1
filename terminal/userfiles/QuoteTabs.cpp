/*
 * Builds, loads, saves and edits the list of category tabs, which lives in one static vector
 * behind QuoteTabList(). LoadQuoteTabs fills it from the user's file, or from the built-in set
 * when the file can't be read, and may then add run-time tabs for the extended markets.
 * SaveQuoteTabs writes back the stored kind alone. Tabs that stand for user blocks find their
 * block by caption, so RebindBlockTabs has to run after the block list changes order.
 */
#include "terminal/userfiles/QuoteTabs.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include "platform/base/ByteOrder.h"
#include "platform/fs/File.h"
#include "platform/ini/Profile.h"

#include <algorithm>
#include <cstring>
#include <cctype>

namespace {

constexpr int32_t kWmCommand = 273;
// Limit handed to ReadWholeFile: 16,777,216 bytes, room for 441,505 whole records.
constexpr size_t kMaxTabFileBytes = size_t(1) << 24;

int32_t GetLe32(const uint8_t* p) { return static_cast<int32_t>(plat::GetLe32(p)); }

void PutLe32QuoteTabs(uint8_t* p, int32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }

QuoteTabEntry MakeTab(const char* caption, int32_t command, int32_t parameter, int32_t menu, int32_t list,
                      uint8_t kind = 0)
{
    QuoteTabEntry t{};
    t.kind = kind;
    // At most 12 bytes are copied, so the 13th stays zero from t{} and ends the caption.
    std::memcpy(t.caption, caption, strnlen(caption, 12));
    t.message = kWmCommand;
    t.command = command;
    t.parameter = parameter;
    t.menu = menu;
    t.list = list;
    return t;
}

// An extended market's tab opens a menu of its sub-lists when the market is
// listed in a market group.
bool InAnyGroup(int marketIndex)
{
    const ExtMarketTable& t = ExtMarkets();
    if (marketIndex < 0 || marketIndex >= t.count)
        return false;
    uint8_t id = t.records[marketIndex].marketId;
    for (int g = 0; g < std::min(t.groupCount, 16); ++g) {
        // Clamping makes a negative count an empty search instead of an end pointer before the
        // array.
        int n = std::clamp(t.groups[g].count, 0, 63);
        if (std::find(t.groups[g].marketIds, t.groups[g].marketIds + n, id) != t.groups[g].marketIds + n)
            return true;
    }
    return false;
}

// Case-blind for ASCII letters only; double-byte characters compare whole.
bool SameCaption(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // A trail byte can have the value of an ASCII letter. Lower-casing it would make two
        // different characters equal, so the pair is compared exactly and then skipped.
        if (x >= 0x81 && i + 1 < n) {
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            ++i;
        } else if (std::tolower(x) != std::tolower(y)) {
            return false;
        }
    }
    return true;
}

std::string TabFile()
{
    CStockDataStore* store = StockStore();
    // The file name is appended directly, so the folder text must already end with its separator.
    return (store ? store->UserFolder() : CoreGlobals().userFolder) + "hqtab.dat";
}

} // namespace

std::vector<QuoteTabEntry>& QuoteTabList()
{
    static std::vector<QuoteTabEntry> list;
    CoreGlobals().quoteTabs = &list;
    return list;
}

// Reads 38 bytes from p. The caption is copied as stored, so a caller with outside data must set
// its last byte to zero, as ParseQuoteTabs does.
QuoteTabEntry QuoteTabFromBytes(const uint8_t* p)
{
    QuoteTabEntry t{};
    t.kind = p[0];
    std::memcpy(t.caption, p + 1, 13);
    t.message = GetLe32(p + 14);
    t.command = GetLe32(p + 18);
    t.parameter = GetLe32(p + 22);
    t.menu = GetLe32(p + 26);
    t.list = GetLe32(p + 30);
    t.reserved = GetLe32(p + 34);
    return t;
}

void QuoteTabToBytes(const QuoteTabEntry& t, uint8_t* p)
{
    p[0] = t.kind;
    std::memcpy(p + 1, t.caption, 13);
    PutLe32QuoteTabs(p + 14, t.message);
    PutLe32QuoteTabs(p + 18, t.command);
    PutLe32QuoteTabs(p + 22, t.parameter);
    PutLe32QuoteTabs(p + 26, t.menu);
    PutLe32QuoteTabs(p + 30, t.list);
    PutLe32QuoteTabs(p + 34, t.reserved);
}

bool ParseQuoteTabs(const uint8_t* data, size_t size, std::vector<QuoteTabEntry>& out)
{
    out.clear();
    // Only whole records pass: 76 bytes give two tabs, 77 bytes give none.
    if (!data || size == 0 || size % kQuoteTabSize != 0)
        return false;
    out.reserve(size / kQuoteTabSize);
    for (size_t off = 0; off < size; off += kQuoteTabSize) {
        QuoteTabEntry t = QuoteTabFromBytes(data + off);
        t.caption[12] = 0; // a caption without its terminator is cut, never read past
        out.push_back(t);
    }
    return true;
}

// In the plain tabs the command is the list number plus 32845, as in 32851 for list 6. The 455
// tabs open a menu, have list -1 and are told apart by their parameter.
int LoadDefaultQuoteTabs(std::vector<QuoteTabEntry>& list)
{
    list.clear();
    list.push_back(MakeTab("Ａ股", 32851, 0, 0, 6));
    list.push_back(MakeTab("中小", 32857, 0, 0, 12));
    list.push_back(MakeTab("Ｂ股", 32852, 0, 0, 7));
    list.push_back(MakeTab("权证", 32858, 0, 0, 13));
    list.push_back(MakeTab("基金", 32854, 0, 0, 9));
    list.push_back(MakeTab("三板", 32861, 0, 0, 16));
    list.push_back(MakeTab("自选", 32859, 0, 0, 14));
    list.push_back(MakeTab("地区", 455, 16, 1, -1));
    list.push_back(MakeTab("行业", 455, 17, 1, -1));
    list.push_back(MakeTab("概念", 455, -1, 1, -1));
    list.push_back(MakeTab("自定", 455, -3, 1, -1));
    return static_cast<int>(list.size());
}

void LoadQuoteTabs(int withExtended)
{
    auto& list = QuoteTabList();
    list.clear();
    std::string bytes;
    if (!plat::ReadWholeFile(TabFile(), bytes, kMaxTabFileBytes))
        LoadDefaultQuoteTabs(list);
    else
        ParseQuoteTabs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), list);
    if (!withExtended)
        return;
    std::string connect = CoreGlobals().programFolder + "connect.cfg";
    if (GetPrivateProfileIntA("Other", "HasDS", 0, connect.c_str()) == 0)
        return;
    const ExtMarketTable& t = ExtMarkets();
    for (int i = 0; i < std::clamp(t.count, 0, 64); ++i) {
        char caption[13] = {};
        std::memcpy(caption, t.records[i].name, 12);
        // A grouped market gets parameter -4 - i, so market 0 has -4 and market 2 has -6, clear of
        // the -1 and -3 in the default tabs.
        if (InAnyGroup(i))
            list.push_back(MakeTab(caption, 455, -4 - i, 1, i, 1));
        else
            list.push_back(MakeTab(caption, 9300 + FindDsMarketIndex(t.records[i].marketId), 0, 0, i, 1));
    }
}

int SaveQuoteTabs()
{
    std::string out;
    uint8_t rec[kQuoteTabSize];
    for (const QuoteTabEntry& t : QuoteTabList()) {
        // LoadQuoteTabs makes these tabs anew from the market table; storing them would show them
        // twice after the next load.
        if (t.kind == 1)
            continue;
        QuoteTabToBytes(t, rec);
        out.append(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    return plat::WriteFileAtomic(TabFile(), out) ? 1 : 0;
}

void RebindBlockTabs()
{
    const auto& blocks = UserBlockList();
    for (QuoteTabEntry& t : QuoteTabList()) {
        if (t.command < kFirstBlockTabCommand || t.command > kLastBlockTabCommand)
            continue;
        // The last command, 33995, marks a tab without a block. It is still inside the tested
        // range, so a later call can bind the tab again. Block 2 gives 33898, and the loop stops
        // before any block could receive 33995.
        t.command = kLastBlockTabCommand;
        for (size_t i = 0; i < blocks.size() && kFirstBlockTabCommand + static_cast<int>(i) < kLastBlockTabCommand;
             ++i) {
            if (SameCaption(blocks[i].name, t.caption)) {
                t.command = kFirstBlockTabCommand + static_cast<int32_t>(i);
                break;
            }
        }
    }
    SaveQuoteTabs();
}

// Changes the list in memory only; SaveQuoteTabs must follow for the new caption to reach the
// file.
void RenameBlockTab(int userIndex, const char* name)
{
    if (userIndex < 0 || !name)
        return;
    for (QuoteTabEntry& t : QuoteTabList()) {
        if (t.command == kFirstBlockTabCommand + userIndex) {
            std::memset(t.caption, 0, sizeof t.caption);
            std::memcpy(t.caption, name, strnlen(name, 12));
        }
    }
}
