#include "apps/qorw/CoreRoutes.h"

#include "shared/ui/AppMessageBox.h"
#include "terminal/link/HqLink.h"
#include "terminal/lists/ListCatalog.h"
#include "terminal/market/StockKind.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/settings/ProgramSettings.h"
#include "terminal/userfiles/BlockFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The names of the group lists behind a switch-bar menu: -100 - b the
// sub-entries of group b, -200 - b the groups listed by group b (its
// children), the selected one checked.
std::vector<std::string> GroupListNames(int selector, int* checked)
{
    const std::vector<GroupListNode>& tree = ProgramSettings().groups;
    std::vector<std::string> names;
    if (selector <= -100 && selector >= -199) {
        const int b = -selector - 100;
        if (b < static_cast<int>(tree.size()))
            names = tree[size_t(b)].itemNames;
    } else if (selector <= -200) {
        const int b = -selector - 200;
        if (b < static_cast<int>(tree.size()))
            for (int child : tree[size_t(b)].children)
                if (child >= 0 && child < static_cast<int>(tree.size())) {
                    if (tree[size_t(child)].selected && checked)
                        *checked = static_cast<int>(names.size());
                    names.push_back(tree[size_t(child)].name);
                }
    }
    return names;
}

class TerminalListCatalog final : public ListCatalog {
public:
    std::vector<std::string> ListNames(int selector, int* checked) override
    {
        std::vector<std::string> names;
        if (selector == -1) {
            const SpecialBlockTable& t = SpecialBlocks();
            for (int i = 0; i < std::min(t.count, kMaxSpecialBlocks); ++i)
                names.emplace_back(t.entries[i].name, strnlen(t.entries[i].name, sizeof t.entries[i].name));
        } else if (selector == -2) {
            for (int i = 0; i < std::min(ConceptBlocks().count, kMaxConceptBlocks); ++i)
                names.push_back(ConceptBlockNameAt(i));
        } else if (selector == -3) {
            for (const UserBlockEntry& b : UserBlockList())
                names.push_back(b.name);
        } else {
            names = GroupListNames(selector, checked);
        }
        return names;
    }
    // A parent made from a ParentName has no files of its own.
    bool GroupOf(int nodeIndex, UserListGroup* out) override
    {
        const std::vector<GroupListNode>& tree = ProgramSettings().groups;
        if (nodeIndex < 0 || nodeIndex >= static_cast<int>(tree.size()) || tree[size_t(nodeIndex)].number <= 0)
            return false;
        const GroupListNode& node = tree[size_t(nodeIndex)];
        out->fileNumber = node.number;
        out->encrypted = node.encrypted;
        out->type = node.type;
        return true;
    }
};

TerminalListCatalog g_lists;

// The link's texts go over its reply window (the login dialog while it is
// shown); a lost main link is the main frame's to handle, while there is one.
class TerminalLinkEvents final : public HqLinkEvents {
public:
    void ShowLinkMessage(const char* text, UINT flags) override
    {
        AppMessageBox(TheHqLinkShell().replyWindow, text, flags);
    }
    void MainLinkLost() override
    {
        if (CMainFrame* frame = Shell().mainFrame)
            frame->OnMainLinkLost();
    }
};

TerminalLinkEvents g_linkEvents;

} // namespace

void ProvideCoreRoutes()
{
    ListCatalog::Provide(&g_lists);
    HqLinkEvents::Provide(&g_linkEvents);
}
