#pragma once
// The block manager without its window: the block list (the favourites and
// condition-result blocks, then the user blocks of the user-block table),
// the members of the block being edited and the two flags the settings
// sheet reads when it closes. The block manager page and the block chooser
// drive it; tests run it headless with the questions answered by hooks.
//
// Block files are created, renamed and deleted at once; the members of the
// current block are written when another block becomes current and by the
// sheet after OK. A member file keeps the lines it cannot resolve now
// (securities of a market that is switched off, codes the table lacks): they
// are written back where they stood.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kMaxBlockMembers = 6000;
constexpr int kReservedBlocks = 2;
constexpr int kMaxBlockListItems = 102;
constexpr int kMaxBlockNameBytes = 8;
constexpr int kMaxBlockShortName = 4;

// What the manager asks of the user; an unset hook answers "no" (Cancel).
struct BlockManagerUi {
    // The block name dialog: new mode (empty texts) or a new name (the
    // block's texts); true on OK with both texts set.
    std::function<bool(bool newMode, std::string& name, std::string& shortName)> askName;
    // The keyboard genie seeded with a typed character (0 none): true on OK
    // with the choice's kind and text.
    std::function<bool(char first, int& kind, std::string& text)> runGenie;
    // Save and open dialogs for .EBK files (Windows-form paths).
    std::function<bool(const std::string& proposed, std::string& path)> chooseExportFile;
    std::function<bool(std::string& path)> chooseImportFile;
    // The text-import dialog's "取文本文件..": a text file to load.
    std::function<bool(std::string& path)> chooseTextFile;
    // The text-import dialog: true on OK with the text in the scan script.
    std::function<bool(std::string& scanText)> askImportText;
};
BlockManagerUi& BlockManagerHooks();

// The short name a block file can carry: what BlockFilePath accepts.
bool IsUsableShortName(const std::string& shortName);
// A text cut to at most `bytes` bytes at a character boundary (GBK).
std::string CutAtCharacter(const std::string& gbk, size_t bytes);
// Blanks off both ends.
std::string TrimBlanks(const std::string& s);

class CBlockManager {
public:
    // Which comparisons a new or renamed block's name meets: the page's
    // (every list name, regions, industries, special blocks) or the block
    // chooser's (its own list names only).
    enum class Rules { Page, Chooser };
    explicit CBlockManager(Rules rules = Rules::Page);

    // The list from the reserved blocks and the table.
    void FillBlockList();
    int ItemCount() const { return static_cast<int>(m_names.size()); }
    const std::string& NameAt(int position) const;
    static std::string ShortNameAt(int position);

    // The current block: its list position, -1 none.
    int Current() const { return m_current; }
    // Makes a position current (SwitchBlock): the old block's pending
    // edits are written first. False when nothing changed.
    bool Select(int position);
    const std::vector<int16_t>& Members() const { return m_members; }
    bool MembersChanged() const { return m_membersChanged; }
    bool BlocksChanged() const { return m_blocksChanged; }

    bool IsBlockNameTaken(const std::string& name, int ownPosition) const;

    // The block operations; each tells the user why it refused. NewBlock
    // returns the new position or -1; RenameBlock and DeleteBlock act on a
    // user block's position; MoveBlock returns the moved block's new
    // position or -1 when nothing moved.
    int NewBlock();
    bool RenameBlock(int position);
    bool DeleteBlock(int position);
    int MoveBlock(int position, bool up);

    // The members.
    bool ReadBlockFile(int position);
    bool WriteBlockFile(int position);
    // Appends a security when it is new and there is room; true when added.
    bool AddMember(int16_t number);
    // A genie choice of kind 0 (market digit and code) or 20 + m (extended
    // market m, code from the third character).
    bool AddGenieChoice(int kind, const std::string& text);
    bool AddByGenie(char first);
    void RemoveMembers(std::vector<int> rows);
    bool ClearMembers();
    bool SwapMembers(int a, int b);
    bool ExportBlock();
    bool ImportBlock();
    // The number of securities added.
    int ImportFromText();
    int ImportScanText(const std::string& scanText);

    // The label: "<name>(<count>)", empty without a current block.
    std::string Label() const;

private:
    bool CheckNewNames(const std::string& name, const std::string& shortName, int ownPosition, bool creating) const;
    void AdoptBytes(const std::string& bytes, bool append);

    Rules m_rules;
    std::vector<std::string> m_names;
    int m_current = -1;
    std::vector<int16_t> m_members;
    // Lines kept as they were, each with the number of members before it.
    std::vector<std::pair<size_t, std::string>> m_keptLines;
    // What follows the last member read when a file holds more than the
    // limit, from its line on.
    std::string m_tail;
    bool m_membersChanged = false;
    bool m_blocksChanged = false;
};

// A security's name as the lists show it (display script, trailing blanks
// off) and its code; empty for an unknown number.
std::string MemberDisplayName(int16_t number);
std::string MemberCode(int16_t number);

// After the settings sheet closes (or the chooser with OK): the host work
// of the block page. Writes the current block after OK when its members
// changed (block contents changed, 4054 to the current view); when blocks
// changed writes block.cfg, rebuilds the security trees, re-binds the block
// tabs and sends 6041 to the grids and composite views.
void FinishBlockEditing(CBlockManager& manager, bool ok);
// The part that follows a change of the list of blocks.
void AnnounceBlockListChanged();
// The members-changed part: the flag and 4054 to the current view.
void AnnounceBlockContentsChanged();
