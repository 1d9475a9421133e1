#pragma once
// The trading client's function model: the item of a function tree (also
// the record of fast.dat), the table of left pages, and the registry of
// the functions a page may start with.

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {
class Wnd;
}

// Page ids of the left pane.
constexpr int kPageStock = 1901;
constexpr int kPageFund = 1902;
constexpr int kPageCustom = 1903;
constexpr int kPageFutures = 1904;
constexpr int kPageEtf = 1907;
constexpr int kPageModule = 1910;

#pragma pack(push, 1)
struct FunctionItem {
    int32_t pageId;
    int32_t functionId;
    char text[50];
    int32_t imageIndex;
    // The item's number in its tree (never a pointer), 0 in fast.dat.
    uint32_t handle;
};
#pragma pack(pop)
static_assert(sizeof(FunctionItem) == 66);
static_assert(offsetof(FunctionItem, pageId) == 0);
static_assert(offsetof(FunctionItem, functionId) == 4);
static_assert(offsetof(FunctionItem, text) == 8);
static_assert(offsetof(FunctionItem, imageIndex) == 58);
static_assert(offsetof(FunctionItem, handle) == 62);

// 66 bytes as fast.dat holds them (little-endian), and back.
void WriteFunctionItem(const FunctionItem& item, uint8_t out[66]);
FunctionItem ReadFunctionItem(const uint8_t in[66]);

struct PageTableEntry {
    int pageId = 0;
    plat::Wnd* view = nullptr;
    char name[20] = {};
};
struct PageTable {
    static constexpr int kMaxPages = 20;
    int count = 0;
    PageTableEntry entries[kMaxPages];
    // Appends (false when full); the name is cut at whole characters.
    bool Add(int pageId, const char* name);
    PageTableEntry* Find(int pageId);
    int IndexOf(int pageId) const;
};
extern PageTable g_pageTable;

struct FunctionRegistryEntry {
    int functionId = 0;
    int functionNumber = 0;
    char text[40] = {};
    uint32_t item = 0;
    int pageId = 0;
    char pageName[20] = {};
};
struct FunctionRegistry {
    static constexpr int kMaxEntries = 50;
    int count = 0;
    FunctionRegistryEntry entries[kMaxEntries];
};
extern FunctionRegistry g_functionRegistry;
// Default start index (into the registry) of pages 1901, 1902, 1904, 1907.
extern int g_pageStartIndex[10];
// Empties the registry and sets the start indexes to -1.
void ClearFunctionRegistry();

// The left pane's width (the splitter's column 0 at least).
extern int g_leftPaneWidth;
// The page whose view opens the start function (1901 at start), and the
// page the left pane shows.
extern int g_currentPageId;
extern int g_shownPageId;

// The item of a tree entry; with registerIt and room left, also appends a
// registry entry (the page name from the page table).
FunctionItem AddFunctionTreeItem(int pageId, int functionId, int imageIndex, uint32_t item, const char* text,
                                 int registerIt);

// The four login facts and the settings the page table depends on.
struct PageTableInputs {
    bool futuresAccount = false; // 500
    bool fundAccount = false;    // 411
    bool fundOnly = false;       // 90
    bool etfTrading = false;     // 600
    int showZx = 1;              // connect.cfg [OTHER] SHOWZX
    std::string moduleTabName;   // the first loaded module of type 6; empty: none
    bool hasWideFunction = false; // WTGN names 2134 and the dictionary has it
};
void BuildPageTable(const PageTableInputs& in);
// The same over the login facts, connect.cfg, the modules and the broker's
// function list.
void BuildPageTable();
PageTableInputs CurrentPageTableInputs();
// Start-up check: a current page not in the table becomes the first one.
void CorrectCurrentPage();
plat::Wnd* FindFunctionView(int pageId);
