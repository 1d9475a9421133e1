/*
 * Reads and edits the user's block files. Block 0 is the favourites, block 1 the condition
 * results, and block n from 2 up is entry n - 2 of the shared list in Blocks(). BlockFilePath
 * turns a number into a path, ParseBlockLine and FormatBlockLine translate between lines and
 * securities, and ResolveBlockSecurity maps those to numbers in the loaded table. Adding and
 * removing edit the raw bytes, while reordering rebuilds the file from parsed lines. Changes are
 * written with WriteFileAtomic, and the functions that edit block 0 then have the frame reload its
 * favourites.
 */
#include "terminal/userfiles/BlockFile.h"

#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"

#include "terminal/market/UserNotice.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// 64 MiB. OpenAndRead refuses a larger file instead of cutting it, as a later rewrite would lose
// the rest.
constexpr size_t kMaxBlockFileBytes = size_t(64) << 20;
constexpr size_t kMaxCodeLength = 8;

std::vector<UserBlockEntry>& Blocks()
{
    static std::vector<UserBlockEntry> list;
    return list;
}

class ListNames final : public UserBlockNames {
public:
    // entryId is an index into the list, not a block number. The pointer belongs to the list
    // entry, so it must not be kept across a change of the list; an id out of range gives null.
    const char* ShortName(int entryId) override
    {
        auto& list = Blocks();
        return entryId >= 0 && entryId < static_cast<int>(list.size()) ? list[entryId].shortName.c_str() : nullptr;
    }
};

std::string UserFolder()
{
    // Empty without a store. Callers append file names directly, so the folder has to end with a
    // separator.
    CStockDataStore* store = StockStore();
    return store ? store->UserFolder() : std::string();
}

// Plain comparisons, so bytes of double-byte characters do not turn into blanks under some locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// A line of the file with where it lies in the bytes.
struct RawLine {
    size_t start = 0; // first byte
    size_t next = 0;  // first byte after its line break
    std::string text; // without CR LF
};

// The ranges from start to next cover the bytes without gaps, which lets DropLine erase a line
// together with its break. "1600000\r\n0000001" gives the ranges 0 to 9 and 9 to 16; a break at
// the very end adds no extra empty line.
std::vector<RawLine> SplitLines(const std::string& bytes)
{
    std::vector<RawLine> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        size_t textEnd = end;
        if (textEnd > pos && bytes[textEnd - 1] == '\r')
            --textEnd;
        out.push_back({pos, next, bytes.substr(pos, textEnd - pos)});
        pos = next;
    }
    return out;
}

// Compares the parsed values, not the text, so "0#000001" and "0000001" name the same security.
bool SameSecurityBlockFile(const std::string& line, int market, const char* code)
{
    int m;
    std::string c;
    return ParseBlockLine(line, m, c) && m == market && c == code;
}

// Reads the file, creating it empty when missing. False when it cannot be opened.
bool OpenAndRead(const std::string& path, std::string& bytes)
{
    if (path.empty())
        return false;
    plat::File f;
    // modeCreate with modeNoTruncate makes a missing file but keeps the content of an existing
    // one.
    if (!f.Open(path, plat::File::modeReadWrite | plat::File::modeCreate | plat::File::modeNoTruncate
                          | plat::File::typeBinary))
        return false;
    int64_t length = f.GetLength();
    if (length < 0 || static_cast<uint64_t>(length) > kMaxBlockFileBytes)
        return false;
    bytes.resize(static_cast<size_t>(length));
    size_t got = 0;
    while (got < bytes.size()) {
        UINT n = f.Read(bytes.data() + got, static_cast<UINT>(std::min<size_t>(bytes.size() - got, 1 << 20)));
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return true;
}

// Drops the first line naming the security; true when one was dropped. Every
// other byte stays as it was.
bool DropLine(std::string& bytes, int market, const char* code)
{
    for (const RawLine& line : SplitLines(bytes)) {
        if (SameSecurityBlockFile(line.text, market, code)) {
            // The offsets of the remaining lines are stale after the erase, so the loop must end
            // here. A second line for the same security stays.
            bytes.erase(line.start, line.next - line.start);
            return true;
        }
    }
    return false;
}

void Warn(const char* text) { AskUser(nullptr, text, MB_OK | MB_ICONWARNING); }

// Rewrites a block with the loaded members reordered by `reorder`; the lines
// that name no loaded security keep their places and their bytes.
template <typename Reorder>
void RewriteMembers(int blockNumber, int16_t a, int16_t b, Reorder reorder)
{
    if (a == b)
        return;
    std::string path = BlockFilePath(blockNumber);
    if (path.empty() || !plat::FileExists(path))
        return;
    std::vector<BlockLine> lines;
    if (!ReadBlockLines(path, lines))
        return;
    // slotLines holds the line indexes taken by loaded members, and members holds their numbers at
    // the same positions. Lines that cannot be parsed or resolved get no slot, so they cannot
    // move.
    std::vector<size_t> slotLines;
    std::vector<int16_t> members;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].parsed)
            continue;
        int16_t n = ResolveBlockSecurity(lines[i].market, lines[i].code);
        if (n < 0)
            continue;
        slotLines.push_back(i);
        members.push_back(n);
    }
    // order[k] tells which member goes into slot k. It starts as the identity, and reorder
    // permutes it without adding or removing entries.
    std::vector<size_t> order(members.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto find = [&](int16_t n) {
        auto it = std::find(members.begin(), members.end(), n);
        return it == members.end() ? -1 : static_cast<int>(it - members.begin());
    };
    // With duplicates in the file, the first occurrence is the one that moves.
    int ia = find(a), ib = find(b);
    if (ia < 0 || ib < 0)
        return; // nothing to move: the file stays as it is
    if (!reorder(order, ia, ib))
        return;
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Slots are filled in file order. For lines A, X, B, C with X not loaded, slotLines is 0,
        // 2, 3; an order of 1, 0, 2 writes B, X, A, C.
        if (next < slotLines.size() && slotLines[next] == i) {
            const BlockLine& m = lines[slotLines[order[next]]];
            // Members are written anew from market and code, so "0#000001" comes out as "0000001".
            out += FormatBlockLine(m.market, m.code.c_str());
            ++next;
        } else {
            out += lines[i].raw;
        }
        out += "\r\n";
    }
    plat::WriteFileAtomic(path, out);
    if (BlockViews* views = BlockViews::Get(); views && blockNumber == 0)
        views->ReloadFavourites();
}

} // namespace

std::vector<UserBlockEntry>& UserBlockList() { return Blocks(); }

UserBlockNames& UserBlockListNames()
{
    static ListNames names;
    return names;
}

int& BlocksChangedFlag()
{
    static int flag = 0;
    return flag;
}

// With "#", the part before it must be one to four digits: "28#IF0001" gives market 28 and code
// "IF0001". Without it the first character is the market: "1600000" gives 1 and "600000". The
// outputs may be changed even when the result is false, so callers must test the result first.
bool ParseBlockLine(const std::string& line, int& market, std::string& code)
{
    std::string t = Trim(line);
    if (t.empty())
        return false;
    size_t hash = t.find('#');
    if (hash != std::string::npos) {
        std::string m = t.substr(0, hash);
        if (m.empty() || m.size() > 4 || m.find_first_not_of("0123456789") != std::string::npos)
            return false;
        market = std::atoi(m.c_str());
        code = t.substr(hash + 1);
    } else {
        market = t[0] - '0';
        code = t.substr(1);
    }
    return !code.empty() && code.size() <= kMaxCodeLength;
}

std::string FormatBlockLine(int market, const char* code)
{
    char buf[48];
    // The precision caps the code at nine characters, which keeps the longest result within the
    // buffer; a null code is written as empty.
    std::snprintf(buf, sizeof buf, market == 0 || market == 1 ? "%d%.9s" : "%d#%.9s", market, code ? code : "");
    return buf;
}

std::string BlockKeyOf(const StockRecord* record)
{
    if (!record)
        return {};
    // The record's code may fill its field without a terminator. The zeroed buffer supplies one,
    // provided the field is shorter than ten bytes; the same copy is made wherever a record's code
    // is passed on as a string.
    char code[10] = {};
    std::memcpy(code, record->code, sizeof record->code);
    return FormatBlockLine(GetStockMarket(record), code);
}

// An empty result is how a bad number or name reaches the callers: both OpenAndRead and
// ReadBlockLines fail on an empty path. Asking for a valid path also creates the blocknew folder.
std::string BlockFilePath(int blockNumber)
{
    if (blockNumber < 0)
        return {};
    std::string shortName = GetBlockShortName(blockNumber);
    // A short name comes from a settings file: it must stay inside blocknew\.
    if (shortName.empty() || !plat::IsPlainFileName(shortName) || shortName.find("..") != std::string::npos
        || shortName.find(':') != std::string::npos)
        return {};
    std::string folder = UserFolder();
    plat::CreateDirectories(folder + "blocknew\\");
    return folder + "blocknew\\" + shortName + ".blk";
}

int16_t ResolveBlockSecurity(int market, const std::string& code)
{
    CStockDataStore* store = StockStore();
    if (!store || code.empty() || code.size() > kMaxCodeLength)
        return -1;
    StockRecord* r = nullptr;
    if (market == 0 || market == 1) {
        r = store->FindStock(code.c_str(), market);
        // The record found must match market and code exactly; otherwise the line would stand for
        // a different security.
        if (r && (GetStockMarket(r) != market || std::strncmp(r->code, code.c_str(), sizeof r->code) != 0))
            r = nullptr;
    } else if (market >= 2 && market < kMaxExtMarkets && TableState().extMarketOn) {
        r = store->FindExtStock(market, code.c_str());
    }
    return r ? store->GetNumberOf(r) : -1;
}

bool ReadBlockLines(const std::string& path, std::vector<BlockLine>& lines)
{
    lines.clear();
    std::string bytes;
    if (path.empty() || !plat::ReadWholeFile(path, bytes, kMaxBlockFileBytes))
        return false;
    for (RawLine& raw : SplitLines(bytes)) {
        if (Trim(raw.text).empty())
            continue;
        BlockLine line;
        line.raw = std::move(raw.text);
        // Parses line.raw because raw.text has just been moved from. A line that fails stays in
        // the list with parsed false, so a rewrite can still put it back.
        line.parsed = ParseBlockLine(line.raw, line.market, line.code);
        lines.push_back(std::move(line));
    }
    return true;
}

// A file that cannot be read gives an empty list. Securities that are not loaded are skipped, and
// duplicates remain.
std::vector<int16_t> ReadBlockMembers(int blockNumber)
{
    std::vector<int16_t> out;
    std::vector<BlockLine> lines;
    if (!ReadBlockLines(BlockFilePath(blockNumber), lines))
        return out;
    for (const BlockLine& l : lines) {
        int16_t n = l.parsed ? ResolveBlockSecurity(l.market, l.code) : -1;
        if (n >= 0)
            out.push_back(n);
    }
    return out;
}

int AddStockToBlockFile(int blockNumber, const char* code, int market)
{
    // A code is one field of one line: no blanks, breaks or other controls.
    if (!code || !*code || std::strlen(code) > kMaxCodeLength
        || std::any_of(code, code + std::strlen(code), [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
        return 0;
    std::string path = BlockFilePath(blockNumber);
    std::string bytes;
    if (!OpenAndRead(path, bytes)) {
        Warn("不能打开板块股文件!");
        return 0;
    }
    // Dropping the old line before appending means that adding a security already in the block
    // moves it to the end.
    DropLine(bytes, market, code);
    // Without this break the new line would join an unfinished last one: "1600000" and "0000001"
    // would become "16000000000001".
    if (!bytes.empty() && bytes.back() != '\n')
        bytes += "\r\n";
    bytes += FormatBlockLine(market, code) + "\r\n";
    if (!plat::WriteFileAtomic(path, bytes)) {
        Warn("不能打开板块股文件!");
        return 0;
    }
    std::string folder = UserFolder();
    // Asked after the file is written, and just for user blocks, which start at number 2.
    if (blockNumber >= 2
        && GetPrivateProfileIntA("Other", "AddBlockPrompt", 0, (folder + "user.ini").c_str()) != 0)
        OfferRemoveFromOtherBlocks(blockNumber, code, market);
    if (BlockViews* views = BlockViews::Get(); views && blockNumber == 0)
        views->ReloadFavourites();
    return 1;
}

// Translates the kind into a block number, so user index 3 means block 5. Returns 1 when a line
// was removed and written, and 0 for an unknown kind, an unknown security, one not in the block,
// or a file error.
int RemoveStockFromBlockFile(int blockKind, int userIndex, int16_t number)
{
    int blockNumber;
    if (blockKind == kBlockKindFavourites)
        blockNumber = 0;
    else if (blockKind == kBlockKindCondition)
        blockNumber = 1;
    else if (blockKind == kBlockKindUser && userIndex >= 0)
        blockNumber = userIndex + 2;
    else
        return 0;
    CStockDataStore* store = StockStore();
    StockRecord* r = number >= 0 && store ? store->GetStock(number) : nullptr;
    if (!r)
        return 0;
    std::string path = BlockFilePath(blockNumber);
    std::string bytes;
    if (!OpenAndRead(path, bytes)) {
        Warn("不能打开板块文件!");
        return 0;
    }
    char code[10] = {};
    std::memcpy(code, r->code, sizeof r->code);
    if (!DropLine(bytes, GetStockMarket(r), code))
        return 0;
    if (!plat::WriteFileAtomic(path, bytes)) {
        Warn("不能打开板块文件!");
        return 0;
    }
    if (BlockViews* views = BlockViews::Get(); views && blockNumber == 0)
        views->ReloadFavourites();
    return 1;
}

void OfferRemoveFromOtherBlocks(int blockNumber, const char* code, int market)
{
    CStockDataStore* store = StockStore();
    if (!store || !code)
        return;
    int16_t number = ResolveBlockSecurity(market, code);
    // Falls back to the code when the security is not loaded and so has no name to show.
    const char* stockName = number >= 0 ? store->GetStockName(number) : code;
    auto& list = Blocks();
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        // List index i is block i + 2; the block just added to is skipped. Favourites and
        // condition results are outside this list and are not asked about.
        if (i + 2 == blockNumber)
            continue;
        std::vector<BlockLine> lines;
        if (!ReadBlockLines(BlockFilePath(i + 2), lines))
            continue;
        bool holds = std::any_of(lines.begin(), lines.end(), [&](const BlockLine& l) {
            return l.parsed && l.market == market && l.code == code;
        });
        if (!holds)
            continue;
        char text[512];
        std::snprintf(text, sizeof text, "该股已存在于板块'%s'中,是否将股票'%s'从板块'%s'中删除?",
                      list[i].name.c_str(), stockName, list[i].name.c_str());
        if (AskUser(nullptr, text, MB_YESNO | MB_ICONQUESTION) != IDYES)
            continue;
        std::string path = BlockFilePath(i + 2);
        std::string bytes;
        // The file is read again after the answer, so the erase works on its present bytes and not
        // on the lines parsed before the question.
        if (OpenAndRead(path, bytes) && DropLine(bytes, market, code))
            plat::WriteFileAtomic(path, bytes);
    }
}

void SwapStocksInBlockFile(int blockNumber, int16_t a, int16_t b)
{
    RewriteMembers(blockNumber, a, b, [](std::vector<size_t>& order, int ia, int ib) {
        int last = static_cast<int>(order.size()) - 1;
        // Swapping the first with the last rotates the list: 0, 1, 2 becomes 1, 2, 0, and the
        // opposite direction gives 2, 0, 1. The members between keep their relative order, where a
        // plain swap would exchange just the two ends.
        if (ia == 0 && ib == last)
            std::rotate(order.begin(), order.begin() + 1, order.end());
        else if (ia == last && ib == 0)
            std::rotate(order.rbegin(), order.rbegin() + 1, order.rend());
        else
            std::swap(order[ia], order[ib]);
        return true;
    });
}

void MoveStockInBlockFile(int blockNumber, int16_t a, int16_t b)
{
    RewriteMembers(blockNumber, a, b, [](std::vector<size_t>& order, int ia, int ib) {
        size_t moved = order[ia];
        order.erase(order.begin() + ia);
        // Erasing an earlier entry shifts b down by one. With a at 0 and b at 2, the order 0, 1, 2
        // becomes 1, 0, 2, so a lands directly before b, as it also does when moved upwards.
        if (ib > ia)
            --ib;
        order.insert(order.begin() + ib, moved);
        return true;
    });
}

int SaveStockListAsBlock(const int16_t* numbers, int count, int userIndex, int show)
{
    CStockDataStore* store = StockStore();
    // -2 the favourites, -1 the condition results, k user block k.
    std::string path = userIndex >= -2 ? BlockFilePath(userIndex + 2) : std::string();
    if (!store || path.empty()) {
        Warn("存盘错误,不能存为板块!可能无写权限或系统资源不足!");
        return 0;
    }
    std::string out;
    // Negative or unknown numbers are skipped, and a null list writes none of its own members.
    for (int i = 0; numbers && i < count; ++i) {
        StockRecord* r = numbers[i] >= 0 ? store->GetStock(numbers[i]) : nullptr;
        if (r)
            out += BlockKeyOf(r) + "\r\n";
    }
    // Members of extended markets cannot be in the list while those markets
    // are switched off; they are the user's and stay in the block.
    if (!TableState().extMarketOn) {
        // Read before the write below replaces the file. The kept lines follow the new members,
        // whatever their places were before.
        std::vector<BlockLine> old;
        ReadBlockLines(path, old);
        for (const BlockLine& l : old)
            if (l.parsed && l.market != 0 && l.market != 1 && l.raw.find('#') != std::string::npos)
                out += l.raw + "\r\n";
    }
    if (!plat::WriteFileAtomic(path, out)) {
        Warn("存盘错误,不能存为板块!可能无写权限或系统资源不足!");
        return 0;
    }
    if (BlockViews* views = BlockViews::Get(); views && show)
        views->ShowBlockInGrid(userIndex);
    return 1;
}

// Returns 1 to go ahead and 0 to stop. The argument counts like userIndex in SaveStockListAsBlock,
// so -2 is the favourites; a block that is empty or cannot be read needs no question.
int ConfirmOverwriteBlock(int blockMinusTwo)
{
    if (blockMinusTwo < -2)
        return 0;
    std::vector<BlockLine> lines;
    if (!ReadBlockLines(BlockFilePath(blockMinusTwo + 2), lines) || lines.empty())
        return 1;
    return AskUser(nullptr, "这个板块中原来存在的股票将被清空,是否继续?", MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL
               ? 0
               : 1;
}

int IsInFavourites(const StockRecord* record)
{
    BlockViews* views = BlockViews::Get();
    if (!record || !views)
        return 0;
    const std::vector<std::string>& list = views->Favourites();
    // Compared as text, so the frame's keys must have the form BlockKeyOf produces, such as
    // "1600000".
    std::string key = BlockKeyOf(record);
    return std::find(list.begin(), list.end(), key) != list.end() ? 1 : 0;
}

// Collects the members of several blocks without duplicates, in the order first met: blocks
// holding 5, 9 and 9, 3 give 5, 9, 3 and the result 3.
int UnionBlockStocks(const uint8_t* refs, int count, int16_t* out)
{
    CStockDataStore* store = StockStore();
    if (!refs || !out || count <= 0 || !store)
        return 0;
    std::vector<int16_t> members(2 * kMaxExchangeStocks + store->GetExtCount() + 16);
    // One flag for each 16-bit value, so a member's number can serve directly as the index.
    std::vector<bool> seen(65536);
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = refs + 14 * i;
        // The first four bytes of a 14-byte reference form a little-endian word: 02 00 01 00 gives
        // 0x00010002.
        uint32_t word = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
        int got = GetBlockRefStocks(word, members.data());
        // Keeps the loop inside the buffer even if the reported count is negative or too large.
        got = std::clamp(got, 0, static_cast<int>(members.size()));
        for (int k = 0; k < got; ++k) {
            uint16_t key = static_cast<uint16_t>(members[k]);
            if (members[k] < 0 || seen[key])
                continue;
            seen[key] = true;
            out[n++] = members[k];
        }
    }
    return n;
}

void ShowStockBlocksDialog(int16_t number, int flag)
{
    BlockDialogs* dialogs = BlockDialogs::Get();
    if (number < 0 || !dialogs)
        return;
    // The change is flagged for the polling views when the dialog reports one and the caller
    // passed a nonzero flag.
    if (dialogs->RunStockBlocksDialog(number) == IDOK && flag)
        BlocksChangedFlag() = 1;
}

void AddStockToBlockDialog(int16_t number, int flag)
{
    BlockDialogs* dialogs = BlockDialogs::Get();
    if (number < 0 || !dialogs)
        return;
    if (dialogs->RunSelectBlockDialog(number) == IDOK && flag)
        BlocksChangedFlag() = 1;
}

void AddStockToFavourites(int16_t number, int flag)
{
    CStockDataStore* store = StockStore();
    StockRecord* r = number >= 0 && store ? store->GetStock(number) : nullptr;
    if (!r)
        return;
    char code[10] = {};
    std::memcpy(code, r->code, sizeof r->code);
    // AddStockToBlockFile has already reloaded the favourites on success; the flag additionally
    // tells the polling views.
    if (AddStockToBlockFile(0, code, GetStockMarket(r)) && flag)
        BlocksChangedFlag() = 1;
}
