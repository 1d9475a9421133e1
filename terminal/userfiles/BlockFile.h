#pragma once
// The user's blocks (watch lists): one text file per block under the user
// folder, "blocknew\<short name>.blk", one security per CR LF line: "1600000"
// (market digit and code) or "28#IF0001" (extended market, "#", code).
//
// These files are years of a user's work, so every rewrite keeps the lines
// it cannot interpret (securities of a market not loaded now, unknown codes)
// exactly where and as they were; only the lines it moves are written anew.

#include "terminal/market/StockKind.h"
#include "terminal/market/StockRecord.h"

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Block kinds of RemoveStockFromBlockFile.
constexpr int kBlockKindFavourites = 14;
constexpr int kBlockKindCondition = 15;
constexpr int kBlockKindUser = -1;

// Most securities a reordering loads at once in the original design; kept
// as the size callers allocate for, never as a cut-off of the file.
constexpr int kMaxBlockReorder = 6000;

// One user block of the block list (block.cfg): what it shows and its file.
struct UserBlockEntry {
    std::string name;      // display name, GBK
    std::string shortName; // file short name
    uint32_t reserved = 0; // the block.cfg record's first field, kept as read; 0 for a new block
};

// The user-block list (numbers 2 and up, in order), filled by its owner.
// Its names, provided as the UserBlockNames, make GetBlockShortName answer
// from it.
std::vector<UserBlockEntry>& UserBlockList();
UserBlockNames& UserBlockListNames();

// Set when a block changed; the block views poll and clear it.
int& BlocksChangedFlag();

// What the block functions ask of the frame above the core: its favourites
// and the open grid. The main frame provides it while it exists; without it
// the favourites are empty and nothing is reloaded or shown.
class BlockViews : public plat::Routed<BlockViews> {
public:
    // The main frame's favourites keys.
    virtual const std::vector<std::string>& Favourites() = 0;
    virtual void ReloadFavourites() = 0;             // CMainFrame::LoadMyStocks
    virtual void ShowBlockInGrid(int userIndex) = 0; // message 9001 to the "Grid" view

protected:
    ~BlockViews() = default;
};

// The block dialogs the block functions and the lists open, over the frame;
// provided with the frame's block windows, none before.
class BlockDialogs : public plat::Routed<BlockDialogs> {
public:
    virtual int RunStockBlocksDialog(int16_t number) = 0; // dialog 636, IDOK when changed
    virtual int RunSelectBlockDialog(int16_t number) = 0; // dialog 378, IDOK after an add
    // Dialog 569 over a list's securities (list kind and block of the list,
    // no-delete flag); its removed flag.
    virtual int RunBatchDialog(const int16_t* numbers, int count, int listKind, int block, int noDelete) = 0;

protected:
    ~BlockDialogs() = default;
};

// One line of a block file, parsed.
struct BlockLine {
    std::string raw;     // the line without its line break
    int market = -1;
    std::string code;
    bool parsed = false; // market and code could be read from it
};

// Parses one line (trimmed first). False for empty lines and for lines that
// name no security at all ("#", a code longer than eight characters).
bool ParseBlockLine(const std::string& line, int& market, std::string& code);
// "%d%s" for markets 0 and 1, "%d#%s" otherwise.
std::string FormatBlockLine(int market, const char* code);
// The security key of a record in block-line form.
std::string BlockKeyOf(const StockRecord* record);

// The block file's Windows-form path; empty when the number has no block or
// its short name would leave the block folder (separators, "..").
std::string BlockFilePath(int blockNumber);
// Global number of the security a parsed line names in the loaded table;
// -1 when it is not loaded.
int16_t ResolveBlockSecurity(int market, const std::string& code);

// The non-empty lines of a block file; false when it cannot be read.
bool ReadBlockLines(const std::string& path, std::vector<BlockLine>& lines);
// The loaded members of a block file in display order.
std::vector<int16_t> ReadBlockMembers(int blockNumber);

int AddStockToBlockFile(int blockNumber, const char* code, int market);
int RemoveStockFromBlockFile(int blockKind, int userIndex, int16_t number);
void OfferRemoveFromOtherBlocks(int blockNumber, const char* code, int market);
void SwapStocksInBlockFile(int blockNumber, int16_t a, int16_t b);
void MoveStockInBlockFile(int blockNumber, int16_t a, int16_t b);
int SaveStockListAsBlock(const int16_t* numbers, int count, int userIndex, int show);
int ConfirmOverwriteBlock(int blockMinusTwo);
int IsInFavourites(const StockRecord* record);
// refs: count block references of 14 bytes; out must hold every security.
int UnionBlockStocks(const uint8_t* refs, int count, int16_t* out);
void ShowStockBlocksDialog(int16_t number, int flag);
void AddStockToBlockDialog(int16_t number, int flag);
void AddStockToFavourites(int16_t number, int flag);
