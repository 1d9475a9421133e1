#pragma once
// The category tabs under the quote list, stored in the user folder's
// hqtab.dat as plain 38-byte records (no header).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct QuoteTabEntry {
    uint8_t kind;        // 0 stored; 1 made at run time for an extended market
    char caption[13];    // at most 12 bytes, zero-terminated
    int32_t message;     // 273 (WM_COMMAND)
    int32_t command;
    int32_t parameter;
    int32_t menu;        // 1 when the tab opens a menu
    int32_t list;
    int32_t reserved;
};
#pragma pack(pop)
using QuoteTabRecord = QuoteTabEntry;
static_assert(sizeof(QuoteTabEntry) == 38);
static_assert(offsetof(QuoteTabEntry, caption) == 1);
static_assert(offsetof(QuoteTabEntry, message) == 14);
static_assert(offsetof(QuoteTabEntry, command) == 18);
static_assert(offsetof(QuoteTabEntry, parameter) == 22);
static_assert(offsetof(QuoteTabEntry, menu) == 26);
static_assert(offsetof(QuoteTabEntry, list) == 30);
static_assert(offsetof(QuoteTabEntry, reserved) == 34);

constexpr int kQuoteTabSize = 38;
constexpr int kFirstBlockTabCommand = 33896;
constexpr int kLastBlockTabCommand = 33995;

// The global list (also CoreGlobals().quoteTabs).
std::vector<QuoteTabEntry>& QuoteTabList();

// Record <-> bytes, little-endian.
QuoteTabEntry QuoteTabFromBytes(const uint8_t* p);
void QuoteTabToBytes(const QuoteTabEntry& tab, uint8_t* p);
// Parses a whole hqtab.dat image; false (list empty) for a bad length.
bool ParseQuoteTabs(const uint8_t* data, size_t size, std::vector<QuoteTabEntry>& out);

int LoadDefaultQuoteTabs(std::vector<QuoteTabEntry>& list);
void LoadQuoteTabs(int withExtended);
int SaveQuoteTabs();
void RebindBlockTabs();
void RenameBlockTab(int userIndex, const char* name);
