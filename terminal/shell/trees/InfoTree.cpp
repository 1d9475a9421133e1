// The information panel: the broker's information trees per company, the
// information tools and the notices.

#include "terminal/shell/trees/TreePanel.h"

#include "shared/controls/MyTreeCtrl.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/market/MarketCache.h"
#include "terminal/lists/SearchDialogs.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <cstring>

// Builds the information panel and turns a selected leaf into a message for the main window.
// RebuildTree reloads the company lists, adds each company's nodes as up to three levels, and adds
// the tools and notices with fixed numbers. Leaves with a web address are also entered in
// m_addresses, which OnLeafSelected looks up to choose between opening an address and sending the
// leaf's number. The right level kept here starts at 1 and is read on each rebuild, so a change
// shows only after the tree is built again.
int& CZxTree::UserRightLevel()
{
    static int level = 1;
    return level;
}

CZxTree::CZxTree(QWidget* parent) : CTreePanel(parent, 605, 805, 4, true) {}

void CZxTree::RebuildTree()
{
    LoadCompanyBranchLists();
    const CompanyBranchLists& lists = CompanyBranches();
    ClearTree();
    // The map is keyed by item pointers that ClearTree has just made invalid. A new item could get
    // the same address in memory and would then inherit an old web address.
    m_addresses.clear();
    Tree()->setUpdatesEnabled(false);

    bool featured = false;
    for (int a = 0; a < lists.companyCount && a < kMaxCompanies; ++a) {
        const char* name = lists.companies[static_cast<size_t>(a)].name;
        // The name is copied into a string first because strstr needs a terminating zero, which a
        // full name field lacks. One match is enough to put the company trees ahead of the tools.
        if (std::strstr(std::string(name, strnlen(name, sizeof lists.companies[0].name)).c_str(), "Castrel证券"))
            featured = true;
    }

    auto tools = [this] {
        QTreeWidgetItem* folder = AddItem(nullptr, Shown("资讯工具"), 0, 0, false);
        AddItem(folder, Shown("资讯收藏夹"), 1, 973);
        // Publishing is offered only from level 4 upwards.
        if (UserRightLevel() > 3)
            AddItem(folder, Shown("发布资讯"), 1, 972);
        AddItem(folder, Shown("资讯设置"), 1, 974);
        AddItem(folder, Shown("资讯检索"), 1, 971);
        AddItem(folder, Shown("最近检索设置"), 1, 989);
    };
    auto companies = [this, &lists] {
        InfoTreeRecord record;
        for (int a = 0; a < lists.companyCount && a < kMaxCompanies; ++a) {
            const CompanyEntry& c = lists.companies[static_cast<size_t>(a)];
            // The record is reused for every company, so it is reset to keep nodes of the previous
            // one from showing up if the load fills in less.
            record = InfoTreeRecord{};
            LoadInfoTree(c.id, &record, UserRightLevel());
            if (record.count <= 0)
                continue;
            std::string name(c.name, strnlen(c.name, sizeof c.name));
            // The length is in bytes: a name of up to three double-byte characters gets the
            // suffix, a longer one stays as it is.
            if (name.size() <= 6)
                name += "资讯";
            QTreeWidgetItem* root = AddItem(nullptr, Shown(name.c_str()), 0, 0, false);
            const int n = std::min(record.count, kMaxInfoNodes);
            // Without an address the value is the company id plus 100 times the node id: company
            // 3, node 503 gives 50303. With an address it is built from positions: company 2, node
            // 7 gives 100702.
            auto nodeData = [&](int i) -> uint32_t {
                const InfoTreeNode& node = record.nodes[static_cast<size_t>(i)];
                if (node.url[0])
                    return 100000u + static_cast<uint32_t>(a) + 100u * static_cast<uint32_t>(i);
                return static_cast<uint32_t>(c.id + node.id * 100);
            };
            auto add = [&](QTreeWidgetItem* parent, int i, int image) {
                const InfoTreeNode& node = record.nodes[static_cast<size_t>(i)];
                const std::string caption(node.caption, strnlen(node.caption, sizeof node.caption));
                QTreeWidgetItem* item = AddItem(parent, Shown(caption.c_str()), image, nodeData(i));
                if (node.url[0])
                    m_addresses[item] = std::string(node.url, strnlen(node.url, sizeof node.url));
                return item;
            };
            // The level is read from the node id: 5 is a top node, 503 lies under it because 503 /
            // 100 is 5, and 50312 lies under 503. The nodes may come in any order, since each
            // level scans the whole record. A node whose parent id is absent is not shown.
            for (int i = 0; i < n; ++i) {
                const int top = record.nodes[static_cast<size_t>(i)].id;
                if (top >= 100)
                    continue;
                QTreeWidgetItem* topItem = add(root, i, 0);
                for (int j = 0; j < n; ++j) {
                    const int second = record.nodes[static_cast<size_t>(j)].id;
                    // The lower bound keeps top-level ids out; an id of exactly 100 is skipped
                    // too.
                    if (second <= 100 || second / 100 != top)
                        continue;
                    QTreeWidgetItem* secondItem = add(topItem, j, 0);
                    for (int k = 0; k < n; ++k) {
                        const int third = record.nodes[static_cast<size_t>(k)].id;
                        if (third <= 10000 || third / 100 != second)
                            continue;
                        add(secondItem, k, record.nodes[static_cast<size_t>(k)].url[0] ? 2 : 1);
                    }
                    // Only now is it known whether the node has children, so it starts with the
                    // folder icon and changes to the page icon if none were added.
                    if (secondItem->childCount() == 0)
                        SetItemImage(secondItem, 1);
                }
                if (topItem->childCount() == 0)
                    SetItemImage(topItem, 1);
            }
        }
    };

    if (featured) {
        companies();
        tools();
    } else {
        tools();
        companies();
    }
    QTreeWidgetItem* notices = AddItem(nullptr, Shown("公告消息"), 0, 0, false);
    uint32_t count = 0;
    for (const InfoMenuEntry& e : InfoMenuList()) {
        // Names are cut to 18 bytes, nine double-byte characters. Values count up from 960, so
        // with three entries the fixed row after them gets 963.
        AddItem(notices, Shown(e.name.substr(0, 18).c_str()), 1, 960 + count);
        ++count;
    }
    AddItem(notices, Shown("Merolin资讯"), 1, 960 + count);

    if (lists.expandAllTree)
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            if (Tree()->topLevelItem(i)->childCount() > 0)
                Tree()->topLevelItem(i)->setExpanded(true);
    if (QTreeWidgetItem* first = Tree()->topLevelItem(0))
        Tree()->scrollToItem(first);
    Tree()->setUpdatesEnabled(true);
}

// Replaces the base version because a leaf here can lead to an address or a dialog. Nothing is
// sent for folders, for items without a value or while the frame is inactive.
void CZxTree::OnLeafSelected(QTreeWidgetItem* item)
{
    if (!item || item->childCount() > 0 || !Shell().frameActive)
        return;
    uint32_t data = ItemData(item);
    if (data == 0xFFFFFFFFu)
        return;
    if (data == 989) {
        // The chosen recent search takes the leaf's place.
        CRecentSearchDlg dlg(this);
        // Cancelling the dialog sends nothing, so 989 itself never goes out from this leaf.
        if (dlg.DoModal() != IDOK)
            return;
        data = static_cast<uint32_t>(dlg.Result());
    }
    HWND target = Target() ? Target() : (Shell().mainFrame ? Shell().mainFrame->GetSafeHwnd() : nullptr);
    auto it = m_addresses.find(item);
    if (it != m_addresses.end()) {
        // The address does not fit in the message, so it is stored globally first; SendMessage
        // returns only after the receiver has handled it. The 5 in wParam tells this case from the
        // 4 used for numbers.
        AppGlobals().webAddress = it->second;
        SendMessage(target, kMsgGenericAction, 5, static_cast<LPARAM>(-1));
        return;
    }
    SendMessage(target, kMsgGenericAction, 4, static_cast<LPARAM>(data));
}
