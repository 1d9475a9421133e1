/*
 * Lets the user compose the quote tabs from a tree of the default tabs and their menu entries. The
 * edits go straight into the shared list from QuoteTabList, and FillList then redraws the rows so
 * that a row number is also the index in that list. OnOK saves the list and has the views rebuild,
 * while OnCancel reads the saved one back.
 */
#include "terminal/shell/options/TabSetPage.h"

#include "shared/controls/NewMenu.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/lists/SwitchBar.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "platform/wnd/Wnd.h"
#include "shared/TextConvert.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

enum : int { kTabTree = 1632, kTabList = 1755, kTabAdd = 1610, kTabRemove = 1613, kTabUp = 1611, kTabDown = 1612,
             kTabRestore = 3 };
constexpr int kTabMsgRebuild = 6041;

// The text is converted and then read as code page 950, so text already in 950 must not pass
// through here.
QString TabShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }
// A caption that fills its field may lack a closing zero, so the length is bounded by the field.
std::string TabCaption(const QuoteTabEntry& t) { return std::string(t.caption, strnlen(t.caption, sizeof t.caption)); }

// A child of a group tab: its name and command.
void TabAddChild(QTreeWidgetItem* parent, const QString& text, UINT command)
{
    auto* child = new QTreeWidgetItem(parent, {text});
    // A child keeps its command here, whereas a top item keeps its index in m_defaults; OnAdd
    // tells them apart by the parent.
    child->setData(0, Qt::UserRole, static_cast<int>(command));
}

} // namespace

CTabSetPage::CTabSetPage(QWidget* parent) : CPropertyPage(ConvertText("標簽"), parent)
{
    m_tree = new QTreeWidget(this);
    SetItemId(m_tree, kTabTree);
    m_tree->header()->hide();
    m_tree->setMinimumSize(180, 260);
    m_list = plat::ReportList(this, kTabList, false);
    m_list->setColumnCount(1);
    m_list->header()->hide();
    m_list->setColumnWidth(0, 80);
    m_list->setMinimumSize(120, 260);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    const std::pair<int, QString> buttons[] = {
        {kTabAdd, u"添加 >"_qs}, {kTabRemove, u"< 移去"_qs}, {kTabUp, u"上移"_qs}, {kTabDown, u"下移"_qs},
        {kTabRestore, u"恢復缺省"_qs}};
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(text, this);
        SetItemId(b, id);
        // Keeps Enter in the dialog from pressing one of these buttons.
        b->setAutoDefault(false);
        middle->addWidget(b);
    }
    middle->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(m_tree);
    row->addLayout(middle);
    row->addWidget(m_list);
    auto* all = new QVBoxLayout(this);
    all->addLayout(row);
    all->addWidget(new QLabel(u"添加刪除列表的項目可以定制行情表分類切換標簽."_qs, this));

    connect(static_cast<QPushButton*>(item(kTabAdd)), &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(static_cast<QPushButton*>(item(kTabRemove)), &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(static_cast<QPushButton*>(item(kTabUp)), &QPushButton::clicked, this, [this] { OnMove(true); });
    connect(static_cast<QPushButton*>(item(kTabDown)), &QPushButton::clicked, this, [this] { OnMove(false); });
    connect(static_cast<QPushButton*>(item(kTabRestore)), &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnRemove(); });
}

BOOL CTabSetPage::OnInitDialog()
{
    m_defaults.clear();
    LoadDefaultQuoteTabs(m_defaults);
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    for (size_t i = 0; i < m_defaults.size(); ++i) {
        const QuoteTabEntry& t = m_defaults[i];
        auto* top = new QTreeWidgetItem(m_tree, {TabShown(TabCaption(t).c_str())});
        top->setData(0, Qt::UserRole, static_cast<int>(i));
        if (!t.menu)
            continue;
        // A negative parameter selects a list that the switch bar supplies; otherwise command
        // names a menu resource and parameter the submenu within it.
        if (t.parameter < 0) {
            for (const SwitchBarMenuEntry& e : CSwitchBar::ListEntries(t.parameter)) {
                // User blocks keep their names as stored; the others are shown converted.
                const QString text = t.parameter == -3 ? plat::DecodeText(950, e.text.c_str())
                                                       : TabShown(e.text.c_str());
                TabAddChild(top, text, e.command);
            }
        } else {
            CNewMenu resource;
            if (resource.LoadMenu(static_cast<UINT>(t.command)))
                if (CNewMenu* sub = resource.GetSubMenu(t.parameter))
                    for (int k = 0; k < sub->GetMenuItemCount(); ++k) {
                        const UINT id = sub->GetMenuItemID(k);
                        // Separators report 0 and nested submenus -1; neither has a command a tab
                        // could carry.
                        if (id == 0 || id == static_cast<UINT>(-1))
                            continue;
                        TabAddChild(top, plat::DecodeText(950, sub->GetMenuString(k).c_str()), id);
                    }
        }
    }
    m_tree->setUpdatesEnabled(true);
    LoadQuoteTabs(0);
    FillList(-1);
    return TRUE;
}

// Clearing the list loses the selection, so callers pass the row to select again; -1 or a row past
// the end selects nothing.
void CTabSetPage::FillList(int select)
{
    m_list->clear();
    for (const QuoteTabEntry& t : QuoteTabList())
        new QTreeWidgetItem(m_list, {TabShown(TabCaption(t).c_str())});
    if (select >= 0 && select < m_list->topLevelItemCount()) {
        QTreeWidgetItem* it = m_list->topLevelItem(select);
        m_list->setCurrentItem(it);
        m_list->scrollToItem(it);
    }
}

// True only when an entry was inserted. A group heading, an index out of range, a duplicate or no
// current item gives false and leaves the list unchanged.
bool CTabSetPage::OnAdd()
{
    QTreeWidgetItem* it = m_tree->currentItem();
    if (!it)
        return false;
    QuoteTabEntry add{};
    if (QTreeWidgetItem* parent = it->parent()) {
        const int at = parent->data(0, Qt::UserRole).toInt();
        if (at < 0 || at >= static_cast<int>(m_defaults.size()) || !m_defaults[static_cast<size_t>(at)].menu)
            return false;
        add = m_defaults[static_cast<size_t>(at)];
        // The child's own name (12 bytes at most, whole characters) and command.
        std::string name = plat::EncodeText(936, it->text(0));
        size_t cut = 0;
        // Stops before the character that would pass 12 bytes: seven two-byte characters keep six,
        // while one single-byte character and six two-byte ones keep 11 bytes, as the next would
        // reach 13. A length of 0 or less also ends the loop, which would otherwise not advance.
        while (cut < name.size()) {
            const int n = plat::CharBytes(936, name.c_str() + cut, static_cast<int>(name.size() - cut));
            if (n <= 0 || cut + static_cast<size_t>(n) > 12)
                break;
            cut += static_cast<size_t>(n);
        }
        // The entry began as a copy of the group, so the end of a longer group caption would
        // otherwise show behind a shorter name.
        std::memset(add.caption, 0, sizeof add.caption);
        std::memcpy(add.caption, name.data(), cut);
        add.command = it->data(0, Qt::UserRole).toInt();
        add.parameter = 0;
        add.menu = 0;
    } else {
        const int at = it->data(0, Qt::UserRole).toInt();
        if (at < 0 || at >= static_cast<int>(m_defaults.size()) || m_defaults[static_cast<size_t>(at)].menu)
            return false;
        add = m_defaults[static_cast<size_t>(at)];
    }
    std::vector<QuoteTabEntry>& tabs = QuoteTabList();
    uint8_t mine[kQuoteTabSize], theirs[kQuoteTabSize];
    QuoteTabToBytes(add, mine);
    for (const QuoteTabEntry& t : tabs) {
        QuoteTabToBytes(t, theirs);
        if (std::memcmp(mine, theirs, kQuoteTabSize) == 0)
            return false;
    }
    QTreeWidgetItem* selected = m_list->currentItem();
    int row = selected ? m_list->indexOfTopLevelItem(selected) : -1;
    // The new tab goes in before the selected one, or at the end without a selection: with five
    // tabs and row 2 selected it takes index 2 and the old one moves to 3.
    if (row < 0 || row >= static_cast<int>(tabs.size()))
        row = static_cast<int>(tabs.size());
    tabs.insert(tabs.begin() + row, add);
    FillList(row);
    return true;
}

void CTabSetPage::OnRemove()
{
    QTreeWidgetItem* selected = m_list->currentItem();
    const int row = selected ? m_list->indexOfTopLevelItem(selected) : -1;
    std::vector<QuoteTabEntry>& tabs = QuoteTabList();
    if (row < 0 || row >= static_cast<int>(tabs.size()))
        return;
    tabs.erase(tabs.begin() + row);
    // Selects the row that moved up, or the new last one: removing row 2 of three selects row 1,
    // and removing the only row gives -1, no selection.
    FillList(std::min(row, static_cast<int>(tabs.size()) - 1));
}

void CTabSetPage::OnMove(bool up)
{
    QTreeWidgetItem* selected = m_list->currentItem();
    const int row = selected ? m_list->indexOfTopLevelItem(selected) : -1;
    std::vector<QuoteTabEntry>& tabs = QuoteTabList();
    const int other = up ? row - 1 : row + 1;
    // Moving down without a selection gives other = 0, so row needs its own test.
    if (row < 0 || other < 0 || other >= static_cast<int>(tabs.size()))
        return;
    std::swap(tabs[static_cast<size_t>(row)], tabs[static_cast<size_t>(other)]);
    FillList(other);
}

void CTabSetPage::OnRestoreDefaults()
{
    LoadDefaultQuoteTabs(QuoteTabList());
    FillList(-1);
}

void CTabSetPage::OnOK()
{
    // Saving has to come before the reload, which would otherwise bring back the old tabs and lose
    // the edits.
    SaveQuoteTabs();
    LoadQuoteTabs(1);
    CViewRegistry& views = ViewRegistry();
    for (int i = 0; i < views.GetCount(); ++i) {
        const ViewClass c = views.GetViewClassAt(i);
        if (c != ViewClass::Grid && c != ViewClass::Com2)
            continue;
        // SendMessage returns after the view has handled the message, so the list must be final by
        // now.
        if (CTerminalView* v = views.GetView(i))
            SendMessage(v->GetViewWindow(), kTabMsgRebuild, 0, 0);
    }
}

void CTabSetPage::OnCancel()
{
    // The edits were made on the live list: it is read back as saved.
    LoadQuoteTabs(1);
}
