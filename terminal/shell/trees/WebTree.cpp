/*
 * Builds a tree of web links from an ini file and turns the choice of a leaf into a ready address
 * for the web view. LoadLinks empties the tree and m_links, then AddLinkItem fills both
 * recursively, so that each item it adds carries its link's index in m_links as item data.
 * SetImages runs once the tree is complete, because an item's image depends on whether it has
 * children. OnLeafSelected takes the index back from the item, updates the shared current
 * security, code and address, and only then messages the frame.
 */
#include "terminal/shell/trees/WebTree.h"

#include "platform/ini/Profile.h"
#include "shared/TextConvert.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "shared/controls/MyTreeCtrl.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/web/WebLinks.h"

#include <QTreeWidgetItem>

#include <cstring>

namespace {

// Nesting deeper than this is not a menu a customer can use.
constexpr int kWebTreeDepth = 16;

// A missing key gives an empty string; a longer value is cut to size characters, the extra byte
// being for the terminator.
std::string WebIniText(const std::string& section, const char* format, int index, const std::string& file,
                       size_t size)
{
    char key[32];
    std::snprintf(key, sizeof key, format, index);
    std::vector<char> buf(size + 1, '\0');
    GetPrivateProfileStringA(section.c_str(), key, "", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    return buf.data();
}

} // namespace

CWebTree::CWebTree(QWidget* parent) : CTreePanel(parent, 606, 802, 5, false) {}

void CWebTree::AddLinkItem(const std::string& section, int index, QTreeWidgetItem* parent, int depth)
{
    // The highest index handed out is therefore 999, which cannot be taken for an action number in
    // OnLeafSelected.
    if (static_cast<int>(m_links.size()) >= kMaxLinks)
        return;
    // Pushed even when the url is empty, as for a mere folder, so that size() - 1 is this item's
    // index in every case.
    m_links.push_back(CutToWebSlot(WebIniText(section, "url%d", index, m_file, 1000)));
    const std::string text = WebIniText(section, "text%d", index, m_file, 255);
    QTreeWidgetItem* item = AddItem(parent, Shown(text.c_str()), 0, static_cast<uint32_t>(m_links.size() - 1));
    char key[32];
    std::snprintf(key, sizeof key, "node%d", index);
    const int children = static_cast<int>(GetPrivateProfileIntA(section.c_str(), key, 0, m_file.c_str()));
    if (depth >= kWebTreeDepth)
        return;
    // Section names spell the path: the children of item 2 in section "0" are in "0*2", and those
    // of its child 1 in "0*2*1".
    const std::string childSection = section + "*" + std::to_string(index);
    for (int j = 0; j < children && static_cast<int>(m_links.size()) < kMaxLinks; ++j)
        AddLinkItem(childSection, j, item, depth + 1);
}

void CWebTree::SetImages(QTreeWidgetItem* item)
{
    auto set = [item](int image) {
        SetItemImage(item, image);
        item->setData(0, Qt::UserRole + 3, image);
    };
    if (item->childCount() > 0) {
        set(0);
        for (int i = 0; i < item->childCount(); ++i)
            SetImages(item->child(i));
        return;
    }
    // Leaves only: a link containing the literal "xxxxxx" gets image 1, others image 2.
    const uint32_t d = ItemData(item);
    if (d < m_links.size())
        set(m_links[d].find("xxxxxx") != std::string::npos ? 1 : 2);
}

void CWebTree::LoadLinks()
{
    Tree()->setUpdatesEnabled(false);
    ClearTree();
    m_links.clear();
    m_file = AppGlobals().programFolder + "webinfo.ini";
    const int count = static_cast<int>(GetPrivateProfileIntA("root", "count", 0, m_file.c_str()));
    for (int i = 0; i < count && static_cast<int>(m_links.size()) < kMaxLinks; ++i)
        AddLinkItem("0", i, nullptr, 1);
    QTreeWidget* tree = Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        SetImages(tree->topLevelItem(i));
    // Only the first top-level item that has children is opened.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->childCount() > 0) {
            tree->topLevelItem(i)->setExpanded(true);
            break;
        }
    if (tree->topLevelItemCount() > 0)
        tree->scrollToItem(tree->topLevelItem(0));
    tree->setUpdatesEnabled(true);
}

void CWebTree::OnLeafSelected(QTreeWidgetItem* item)
{
    if (!item || item->childCount() > 0 || !Shell().frameActive)
        return;
    const uint32_t d = ItemData(item);
    HWND target = Target() ? Target() : (Shell().mainFrame ? Shell().mainFrame->GetSafeHwnd() : nullptr);
    if (d >= 1001 && d != 0xFFFFFFFFu) {
        SendMessage(target, kMsgGenericAction, 5, static_cast<LPARAM>(d));
        return;
    }
    if (d >= m_links.size() || m_links[d].empty())
        return;
    const int n = GetActiveViewStock();
    CStockDataStore* store = StockStore();
    // Without an active stock the security set earlier stays current. The code may fill its array
    // with no terminator, hence strnlen.
    if (const StockRecord* rec = n >= 0 && store ? store->GetStock(static_cast<int16_t>(n)) : nullptr)
        SetCurrentWebSecurity(std::string(rec->code, strnlen(rec->code, sizeof rec->code)), rec->market);
    m_codeCopy = CurrentWebCode();
    // Must be stored before the message goes out, which carries only the index and not the
    // address.
    CurrentWebAddress() = FillWebLink(m_links[d], m_codeCopy, TheLoginSession().userName, LoginPassword(),
                                      AllowPlainPassword());
    SendMessage(target, kMsgGenericAction, 5, static_cast<LPARAM>(d));
}

void RegisterWebTreeKind()
{
    CMyTabControlBar::RegisterTabKind("CWebTree", [](QWidget* parent) -> plat::Wnd* {
        auto* panel = new CWebTree(parent);
        panel->LoadLinks();
        return panel;
    });
}
