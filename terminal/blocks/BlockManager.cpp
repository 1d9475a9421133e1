/*
 * Keeps the list of security blocks and the members of one block at a time, and turns user actions
 * into changes of the user-block table, the block files and the member list in memory. A list
 * position is the user-block table index plus two, because the favourites and condition results
 * come first. Select writes pending edits of the old block and loads the new one; member edits
 * then only touch memory and raise m_membersChanged, while creating, renaming and deleting reach
 * the files at once and raise m_blocksChanged. FinishBlockEditing comes last: it writes what is
 * pending and tells the frame, tabs and views.
 */
#include "terminal/blocks/BlockManager.h"

#include "terminal/blocks/BlockSets.h"
#include "terminal/blocks/StockCodeExtractor.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/settings/LayoutFiles.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"
#include "shared/ui/AppMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// 64 MiB, the limit handed to ReadWholeFile both for a block's own file and for an imported one.
constexpr size_t kMaxImportBytes = size_t(64) << 20;
// Positions 0 and 1 of the list, in this order; ShortNameAt answers for the same two positions and
// has to stay in step.
const char* const kReservedNames[kReservedBlocks] = {"自选股", "条件股"};

int Box(const char* text, UINT type) { return AppMessageBox(nullptr, text, type); }

// The name field may be filled to its last byte without a terminator, so its length is bounded by
// the field size.
std::string RecordName(const StockRecord* r)
{
    std::string name(r->name, strnlen(r->name, sizeof r->name));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

} // namespace

// One set of hooks shared by every manager, created on first use. The functions start out empty,
// and calling an empty std::function throws, so callers test each one first.
BlockManagerUi& BlockManagerHooks()
{
    static BlockManagerUi hooks;
    return hooks;
}

// Refuses what a Windows file name can't hold, and also "." and anything containing "..". The test
// goes byte by byte, so a double-byte character whose second byte equals "\" or "|" is refused
// too.
bool IsUsableShortName(const std::string& s)
{
    if (s.empty() || s.size() > kMaxBlockShortName || s == "." || s.find("..") != std::string::npos)
        return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c))
            return false;
    return true;
}

// Steps over whole characters, one or two bytes each, and stops before the one that would pass the
// limit. With a limit of 4, "A" followed by two double-byte characters gives 1, then 3, then 5 is
// too many, so 3 bytes remain. A lead byte at the very end without its second byte is dropped.
std::string CutAtCharacter(const std::string& gbk, size_t bytes)
{
    size_t n = 0;
    while (n < gbk.size()) {
        const size_t step = plat::IsLeadByte(936, static_cast<unsigned char>(gbk[n])) ? 2 : 1;
        if (n + step > bytes || n + step > gbk.size())
            break;
        n += step;
    }
    return gbk.substr(0, n);
}

std::string TrimBlanks(const std::string& s)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(blanks);
    // A text of blanks only has no first character to cut from, so it ends here as empty.
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

CBlockManager::CBlockManager(Rules rules) : m_rules(rules) {}

void CBlockManager::FillBlockList()
{
    m_names.clear();
    for (const char* n : kReservedNames)
        m_names.emplace_back(n);
    // With the limit of 102 items, 100 user blocks fit after the two reserved ones; further table
    // entries stay in the table but get no list position.
    for (const UserBlockEntry& e : UserBlockList())
        if (m_names.size() < kMaxBlockListItems)
            m_names.push_back(e.name);
}

// Returns a reference into m_names, which holds only until the list is refilled or changed; a
// position out of range gives a lasting empty string.
const std::string& CBlockManager::NameAt(int position) const
{
    static const std::string none;
    return position >= 0 && position < ItemCount() ? m_names[static_cast<size_t>(position)] : none;
}

// Reads the user-block table directly and not m_names, so it works without a filled list.
std::string CBlockManager::ShortNameAt(int position)
{
    if (position == 0)
        return "ZXG";
    if (position == 1)
        return "TJG";
    const auto& list = UserBlockList();
    const int k = position - kReservedBlocks;
    return k >= 0 && k < static_cast<int>(list.size()) ? list[static_cast<size_t>(k)].shortName : std::string();
}

// True means that another position became current, not that its file could be read: after a failed
// read the block is current with no members.
bool CBlockManager::Select(int position)
{
    if (position < 0 || position >= ItemCount() || position == m_current)
        return false;
    const int old = m_current;
    m_current = position;
    // The write must come before the read: m_members, m_keptLines and m_tail still belong to the
    // old block until ReadBlockFile replaces them.
    if (m_membersChanged && old >= 0)
        WriteBlockFile(old);
    m_membersChanged = false;
    ReadBlockFile(position);
    return true;
}

// ownPosition exempts a block from clashing with itself on renaming; a new block passes -1, which
// exempts nothing. Names are compared byte for byte.
bool CBlockManager::IsBlockNameTaken(const std::string& name, int ownPosition) const
{
    for (int i = 0; i < ItemCount(); ++i)
        if (i != ownPosition && m_names[static_cast<size_t>(i)] == name)
            return true;
    if (m_rules == Rules::Chooser)
        return false;
    for (int i = 0; i < kRegionCount; ++i)
        if (RegionName(i) == name)
            return true;
    for (int i = 0; i < kIndustryCount; ++i)
        if (IndustryName(i) == name)
            return true;
    for (int i = 0; i < std::min(SpecialBlocks().count, kMaxSpecialBlocks); ++i)
        if (SpecialBlockName(i) == name)
            return true;
    return false;
}

// The checks run in a fixed order and the first failure shows its message and ends them, so the
// user sees one message at a time. Names are expected already trimmed and cut, as NewBlock and
// RenameBlock do, since a cut made later could create a clash.
bool CBlockManager::CheckNewNames(const std::string& name, const std::string& shortName, int ownPosition,
                                  bool creating) const
{
    // The short name becomes a file name: what cannot be one is refused as
    // the name dialog refuses an empty one.
    if (!IsUsableShortName(shortName)) {
        Box("请输入板块简称!建议用英文字母", MB_OK | MB_ICONWARNING);
        return false;
    }
    if (name.empty()) {
        Box("请输入板块名称!", MB_OK | MB_ICONWARNING);
        return false;
    }
    if (IsBlockNameTaken(name, ownPosition)) {
        Box(creating ? "存在同名的板块,不能新建！" : "存在同名的板块,不能改名！", MB_OK | MB_ICONWARNING);
        return false;
    }
    const auto& list = UserBlockList();
    for (int k = 0; k < static_cast<int>(list.size()); ++k) {
        // ownPosition is a list position and k a table index, hence the offset of two before they
        // are compared.
        if (k + kReservedBlocks == ownPosition || list[static_cast<size_t>(k)].shortName != shortName)
            continue;
        if (creating)
            Box(m_rules == Rules::Chooser ? "存在同名的板块简称,不能新建!请更换板块简称!" : "存在同名的板块简称,不能新建！",
                MB_OK | MB_ICONWARNING);
        else
            Box("存在同名的板块简称,不能改名！", MB_OK | MB_ICONWARNING);
        return false;
    }
    // The loop above sees user blocks only, so the short names of the two reserved blocks need a
    // test of their own.
    if (shortName == "ZXG" || shortName == "TJG") {
        Box("存在相同的板块简称,请重新输入!", MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

int CBlockManager::NewBlock()
{
    if (ItemCount() >= kMaxBlockListItems) {
        Box("板块股太多，不能再新建！", MB_OK);
        return -1;
    }
    std::string name, shortName;
    if (!BlockManagerHooks().askName || !BlockManagerHooks().askName(true, name, shortName))
        return -1;
    // Trimming first keeps leading blanks from using up the few bytes allowed: 8 for the name,
    // which is four double-byte characters, and 4 for the short name.
    name = CutAtCharacter(TrimBlanks(name), kMaxBlockNameBytes);
    shortName = CutAtCharacter(TrimBlanks(shortName), kMaxBlockShortName);
    if (!CheckNewNames(name, shortName, -1, true))
        return -1;
    auto& list = UserBlockList();
    // BlockFilePath is given only a position, so the entry has to be in the table before its path
    // can be asked for; if the file can't be made, the entry is taken out again. With three user
    // blocks present the new one has index 3 and position 5.
    list.push_back({name, shortName, 0});
    const int position = static_cast<int>(list.size()) - 1 + kReservedBlocks;
    const std::string path = BlockFilePath(position);
    if (path.empty() || !plat::WriteFileAtomic(path, std::string())) {
        list.pop_back();
        Box("不能创建板块文件", MB_OK | MB_ICONWARNING);
        return -1;
    }
    m_names.push_back(name);
    m_blocksChanged = true;
    // The new block becomes current: the previous block's edits are saved.
    Select(position);
    return position;
}

// Changes the file first and the display name last, so a failed move leaves the block under both
// its old names. Pending member edits stay in memory and go to the new path later, because the
// path is worked out from the position at each write.
bool CBlockManager::RenameBlock(int position)
{
    auto& list = UserBlockList();
    const int k = position - kReservedBlocks;
    if (k < 0 || k >= static_cast<int>(list.size()))
        return false;
    std::string name = list[static_cast<size_t>(k)].name, shortName = list[static_cast<size_t>(k)].shortName;
    if (!BlockManagerHooks().askName || !BlockManagerHooks().askName(false, name, shortName))
        return false;
    name = CutAtCharacter(TrimBlanks(name), kMaxBlockNameBytes);
    shortName = CutAtCharacter(TrimBlanks(shortName), kMaxBlockShortName);
    if (!CheckNewNames(name, shortName, position, false))
        return false;
    const std::string oldPath = BlockFilePath(position);
    UserBlockEntry& e = list[static_cast<size_t>(k)];
    const std::string oldShort = e.shortName;
    // The new short name goes into the table now so that BlockFilePath gives the new path; the
    // failure branch below puts the old one back.
    e.shortName = shortName;
    const std::string newPath = BlockFilePath(position);
    // Equal paths mean that the file can stay where it is and only the display name may differ.
    bool moved = oldPath == newPath;
    if (!moved && !oldPath.empty() && !newPath.empty()) {
        // A missing old file gives an empty block under the new name.
        moved = plat::FileExists(oldPath) ? ::MoveFileA(oldPath.c_str(), newPath.c_str()) != 0
                                          : plat::WriteFileAtomic(newPath, std::string());
    }
    if (!moved) {
        e.shortName = oldShort;
        Box("板块改名错误!", MB_OK | MB_ICONWARNING);
        return false;
    }
    e.name = name;
    m_names[static_cast<size_t>(position)] = name;
    // The tabs are told the table index k, not the list position.
    RenameBlockTab(k, name.c_str());
    m_blocksChanged = true;
    return true;
}

bool CBlockManager::DeleteBlock(int position)
{
    auto& list = UserBlockList();
    const int k = position - kReservedBlocks;
    if (k < 0 || k >= static_cast<int>(list.size()))
        return false;
    const std::string question = "你确定删除板块\"" + list[static_cast<size_t>(k)].shortName + "\"吗？";
    if (Box(question.c_str(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    const std::string path = BlockFilePath(position);
    // A file that is already missing counts as deleted, so the entry can still be removed.
    if (!path.empty() && plat::FileExists(path) && !::DeleteFileA(path.c_str())) {
        Box("板块删除错误!", MB_OK | MB_ICONWARNING);
        return false;
    }
    // Blocks after the erased one move down a position, so no block stays current; the caller has
    // to Select one before members can be added again.
    list.erase(list.begin() + k);
    m_current = -1;
    m_members.clear();
    m_keptLines.clear();
    m_tail.clear();
    m_membersChanged = false;
    FillBlockList();
    m_blocksChanged = true;
    return true;
}

// Swaps a user block with its neighbour in the table and in m_names together, since the two must
// keep the same order. Position 4 moved up has k 2 and other 1, and ends at position 3. At either
// end of the user blocks nothing moves and -1 comes back without a message.
int CBlockManager::MoveBlock(int position, bool up)
{
    if (position < 0) {
        Box("请选择需要移动位置的板块", MB_OK | MB_ICONWARNING);
        return -1;
    }
    if (position < kReservedBlocks) {
        Box("自选股和条件股板块不能移动位置!", MB_OK | MB_ICONWARNING);
        return -1;
    }
    auto& list = UserBlockList();
    const int k = position - kReservedBlocks;
    const int other = up ? k - 1 : k + 1;
    if (k >= static_cast<int>(list.size()) || other < 0 || other >= static_cast<int>(list.size()))
        return -1;
    std::swap(list[static_cast<size_t>(k)], list[static_cast<size_t>(other)]);
    std::swap(m_names[static_cast<size_t>(position)], m_names[static_cast<size_t>(other + kReservedBlocks)]);
    const int moved = other + kReservedBlocks;
    // The moved block stays current, with its members and pending edits:
    // they are written to its own file later.
    if (m_current == position)
        m_current = moved;
    else if (m_current == moved)
        m_current = position;
    m_blocksChanged = true;
    return moved;
}

// With append false the bytes are the block's own file: duplicates stay, and lines that don't
// resolve are kept for writing back. With append true they are an import added to the present
// members: duplicates and unresolved lines are passed over.
void CBlockManager::AdoptBytes(const std::string& bytes, bool append)
{
    // Line by line without a copy of the whole: a huge file costs no more
    // than the members it gives.
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t start = at;
        size_t end = bytes.find('\n', at);
        at = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        // Lines may end in CR LF or in LF alone.
        if (end > start && bytes[end - 1] == '\r')
            --end;
        const std::string raw = bytes.substr(start, end - start);
        // Blank lines are neither members nor kept lines, so the empty line that WriteBlockFile
        // puts first doesn't pile up over repeated saves.
        if (TrimBlanks(raw).empty())
            continue;
        if (static_cast<int>(m_members.size()) >= kMaxBlockMembers) {
            // The lines past the last member read stay in the file as they are.
            if (!append)
                m_tail = bytes.substr(start);
            break;
        }
        int market = -1;
        std::string code;
        const int16_t n = ParseBlockLine(raw, market, code) ? ResolveBlockSecurity(market, code) : -1;
        if (n < 0) {
            // The number of members read so far marks the place. For lines A, X, B where X doesn't
            // resolve, X is kept with 1 and is written back after A and before B.
            if (!append)
                m_keptLines.emplace_back(m_members.size(), raw);
            continue;
        }
        if (append && std::find(m_members.begin(), m_members.end(), n) != m_members.end())
            continue;
        m_members.push_back(n);
    }
}

// Clears the old content first, so a failure leaves an empty block in memory. The changed flag is
// left to the callers: Select clears it and ImportBlock sets it.
bool CBlockManager::ReadBlockFile(int position)
{
    m_members.clear();
    m_keptLines.clear();
    m_tail.clear();
    const std::string path = BlockFilePath(position);
    // Opened for reading and writing: a missing file is made, none emptied.
    plat::File f;
    if (path.empty() || !f.Open(path, plat::File::modeReadWrite | plat::File::modeCreate |
                                          plat::File::modeNoTruncate | plat::File::typeBinary)) {
        Box("不能打开板块股文件!", MB_OK | MB_ICONWARNING);
        return false;
    }
    // The open only made sure that the file exists and can be written; its bytes are read by path
    // below.
    f.Close();
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, kMaxImportBytes)) {
        Box("不能打开板块股文件!", MB_OK | MB_ICONWARNING);
        return false;
    }
    AdoptBytes(bytes, false);
    return true;
}

// Writes the members in memory to whatever position is given, so the caller must pass the block
// they belong to. The changed flag is left as it was. Members A and B give a line break, A, a line
// break, B.
bool CBlockManager::WriteBlockFile(int position)
{
    CStockDataStore* store = StockStore();
    const std::string path = BlockFilePath(position);
    if (!store || path.empty()) {
        Box("不能打开板块股文件!不能将选股结果存盘!", MB_OK | MB_ICONWARNING);
        return false;
    }
    // A line break before every line: the file begins with an empty line
    // and ends without one.
    std::string out;
    size_t kept = 0;
    // Writes the kept lines due before the given member index. One forward-moving index is enough
    // because the counts in m_keptLines never decrease from one entry to the next, which
    // RemoveMembers and ClearMembers preserve.
    auto flushKept = [&](size_t before) {
        for (; kept < m_keptLines.size() && m_keptLines[kept].first <= before; ++kept)
            out += "\r\n" + m_keptLines[kept].second;
    };
    for (size_t i = 0; i < m_members.size(); ++i) {
        flushKept(i);
        const StockRecord* r = store->GetStock(m_members[i]);
        if (r)
            out += "\r\n" + BlockKeyOf(r);
    }
    // Kept lines that stood behind the last member are still waiting; SIZE_MAX lets all of them
    // through.
    flushKept(SIZE_MAX);
    // The tail starts at the beginning of a line and needs only a break before it. If a full block
    // of 6000 lost one member, the next read takes the first tail line that resolves as its last
    // member.
    if (!m_tail.empty())
        out += "\r\n" + m_tail;
    if (!plat::WriteFileAtomic(path, out)) {
        Box("不能打开板块股文件!不能将选股结果存盘!", MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// The genie and the text scan both add through here, so the limit, the duplicate test and the need
// for a current block hold for them alike.
bool CBlockManager::AddMember(int16_t number)
{
    CStockDataStore* store = StockStore();
    if (m_current < 0 || !store || number < 0 || !store->GetStock(number))
        return false;
    if (static_cast<int>(m_members.size()) >= kMaxBlockMembers ||
        std::find(m_members.begin(), m_members.end(), number) != m_members.end())
        return false;
    m_members.push_back(number);
    m_membersChanged = true;
    return true;
}

bool CBlockManager::AddGenieChoice(int kind, const std::string& text)
{
    // Stays -1 for kinds that match neither form and for texts too short to hold a code. Kind 0
    // with "1600000" asks for market 1 and code "600000"; kind 27 asks for market 7 and skips the
    // first two characters.
    int16_t n = -1;
    if (kind == 0 && text.size() >= 2)
        n = ResolveBlockSecurity(text[0] - '0', text.substr(1));
    else if (kind >= 20 && text.size() > 2)
        n = ResolveBlockSecurity(kind - 20, text.substr(2));
    return n >= 0 && AddMember(n);
}

bool CBlockManager::AddByGenie(char first)
{
    if (m_current < 0 || !BlockManagerHooks().runGenie)
        return false;
    int kind = -1;
    std::string text;
    if (!BlockManagerHooks().runGenie(first, kind, text))
        return false;
    return AddGenieChoice(kind, text);
}

// Takes rows in any order. They are removed from the highest down so that an erase doesn't shift
// the rows still to come, and repeats are dropped first because a second erase would hit the
// neighbour.
void CBlockManager::RemoveMembers(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < 0 || *it >= static_cast<int>(m_members.size()))
            continue;
        m_members.erase(m_members.begin() + *it);
        // Kept lines stay behind the members that stood before them.
        for (auto& kept : m_keptLines)
            if (kept.first > static_cast<size_t>(*it))
                --kept.first;
    }
    if (!rows.empty())
        m_membersChanged = true;
}

bool CBlockManager::ClearMembers()
{
    if (m_current < 0)
        return false;
    if (Box("你确定删除该板块中的全部股票吗?", MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
        return false;
    m_members.clear();
    // Kept lines and the tail outlive the clearing; with no members before them the kept lines go
    // to the front of the file.
    for (auto& kept : m_keptLines)
        kept.first = 0;
    m_membersChanged = true;
    return true;
}

// Kept lines need no change here, since a swap doesn't alter how many members stand before them.
bool CBlockManager::SwapMembers(int a, int b)
{
    const int n = static_cast<int>(m_members.size());
    if (a < 0 || b < 0 || a >= n || b >= n || a == b)
        return false;
    std::swap(m_members[static_cast<size_t>(a)], m_members[static_cast<size_t>(b)]);
    m_membersChanged = true;
    return true;
}

bool CBlockManager::ExportBlock()
{
    if (m_current < 0)
        return false;
    // The export is a copy of the block's file, so edits still in memory have to reach it first.
    // This happens even when the user then cancels, and the changed flag stays set for
    // FinishBlockEditing.
    WriteBlockFile(m_current);
    std::string target;
    if (!BlockManagerHooks().chooseExportFile || !BlockManagerHooks().chooseExportFile(NameAt(m_current) + ".EBK", target))
        return false;
    const std::string path = BlockFilePath(m_current);
    // FALSE lets the copy replace a target that already exists.
    const bool ok = !path.empty() && ::CopyFileA(path.c_str(), target.c_str(), FALSE) != 0;
    Box(ok ? "导出板块成功!" : "导出失败!请检查文件路径和权限", MB_OK | MB_ICONINFORMATION);
    return ok;
}

bool CBlockManager::ImportBlock()
{
    if (m_current < 0)
        return false;
    std::string source;
    if (!BlockManagerHooks().chooseImportFile || !BlockManagerHooks().chooseImportFile(source))
        return false;
    // Keeping the present members merges in memory only, and the block's file follows at the next
    // write. Any other answer, or a block without members, replaces the file at once by a copy of
    // the source.
    if (!m_members.empty() && Box("是否保留原板块中已经存在的股票？", MB_YESNO | MB_ICONQUESTION) == IDYES) {
        std::string bytes;
        if (!plat::ReadWholeFile(source, bytes, kMaxImportBytes)) {
            Box("不能打开此导入文件!", MB_OK | MB_ICONWARNING);
            return false;
        }
        AdoptBytes(bytes, true);
        m_membersChanged = true;
        Box("导入板块成功!", MB_OK | MB_ICONINFORMATION);
        return true;
    }
    const std::string path = BlockFilePath(m_current);
    if (path.empty() || ::CopyFileA(source.c_str(), path.c_str(), FALSE) == 0) {
        Box("导入失败!请检查文件路径和权限", MB_OK | MB_ICONWARNING);
        return false;
    }
    // Reading the copy back as the block's own file also keeps the lines that don't resolve. The
    // flag is set although the file is up to date, so that FinishBlockEditing announces the
    // change.
    ReadBlockFile(m_current);
    m_membersChanged = true;
    Box("导入板块成功!", MB_OK | MB_ICONINFORMATION);
    return true;
}

int CBlockManager::ImportScanText(const std::string& scanText)
{
    if (m_current < 0 || scanText.empty())
        return 0;
    int added = 0;
    // Counts only what AddMember accepted, so securities already in the block or past the limit
    // don't show in the message.
    for (int16_t n : FindStocksInText(scanText, SIZE_MAX))
        if (AddMember(n))
            ++added;
    if (added == 0) {
        Box("从文本中没有导入股票", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "从文本中导入了%d只股票", added);
    Box(text, MB_OK | MB_ICONINFORMATION);
    return added;
}

int CBlockManager::ImportFromText()
{
    std::string text;
    if (m_current < 0 || !BlockManagerHooks().askImportText || !BlockManagerHooks().askImportText(text) || text.empty())
        return 0;
    return ImportScanText(text);
}

// The count covers resolved members only; kept lines and the tail are not in it.
std::string CBlockManager::Label() const
{
    if (m_current < 0)
        return {};
    return NameAt(m_current) + "(" + std::to_string(m_members.size()) + ")";
}

std::string MemberDisplayName(int16_t number)
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store && number >= 0 ? store->GetStock(number) : nullptr;
    return r ? RecordName(r) : std::string();
}

// The code field is bounded like the name, but trailing blanks are left on.
std::string MemberCode(int16_t number)
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store && number >= 0 ? store->GetStock(number) : nullptr;
    return r ? std::string(r->code, strnlen(r->code, sizeof r->code)) : std::string();
}

void AnnounceBlockContentsChanged()
{
    BlocksChangedFlag() = 1;
    // The remembered view is used only while the registry still lists it. The message is posted,
    // so the view handles it after this function has returned.
    if (CTerminalView* v = ViewRegistry().m_currentView; v && ViewRegistry().Contains(v))
        PostMessage(v->GetViewWindow(), 4054, 0, 0);
}

// Saves the table before the trees, tabs and views are refreshed. Unlike the 4054 above, 6041 is
// sent, so each grid or composite view has handled it before the next one is asked.
void AnnounceBlockListChanged()
{
    SaveUserBlocks();
    if (CMainFrame* frame = Shell().mainFrame)
        frame->RebuildGpTrees();
    RebindBlockTabs();
    CViewRegistry& views = ViewRegistry();
    for (int i = 0; i < views.GetCount(); ++i) {
        const ViewClass c = views.GetViewClassAt(i);
        if (c != ViewClass::Grid && c != ViewClass::Com2)
            continue;
        if (CTerminalView* v = views.GetView(i))
            SendMessage(v->GetViewWindow(), 6041, 0, 0);
    }
}

// Without OK the pending member edits are not written, but changes to the block list are announced
// all the same, because their files were already created, renamed or deleted. Changed contents are
// announced only after the write succeeded.
void FinishBlockEditing(CBlockManager& manager, bool ok)
{
    if (ok && manager.MembersChanged() && manager.Current() >= 0 && manager.WriteBlockFile(manager.Current()))
        AnnounceBlockContentsChanged();
    if (manager.BlocksChanged())
        AnnounceBlockListChanged();
}
