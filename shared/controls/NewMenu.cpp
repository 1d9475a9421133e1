/*
 * Wraps a QMenu so that callers can build and query it by position and command id, as with a Win32
 * menu. Each command action carries its id as a dynamic property, and when triggered posts
 * WM_COMMAND to the target held at that moment. Positions index the QMenu's own action list, so no
 * second item list has to be kept in step. Menus with column breaks are rearranged on a panel just
 * before they show and put back when they hide. The resource builders and the drawing mode are
 * shared by all menus.
 */
#include "shared/controls/NewMenu.h"

#include "platform/text/CodePage.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <map>

namespace {

// Created on the first call, so a builder can be registered during static initialisation whatever
// the order of the source files.
std::map<UINT, CNewMenu::MenuResource>& Resources()
{
    static std::map<UINT, CNewMenu::MenuResource> resources;
    return resources;
}

const char* kIdProperty = "qorCommandId";
const char* kPopupProperty = "qorPopup";
const char* kBreakProperty = "qorColumnBreak";

} // namespace

void CNewMenu::RegisterMenuResource(UINT id, MenuResource build)
{
    // An empty builder removes the id, and a second registration replaces the first.
    if (build)
        Resources()[id] = std::move(build);
    else
        Resources().erase(id);
}

CNewMenu::CNewMenu() : m_menu(std::make_unique<QMenu>())
{
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, m_menu.get(), [this] { ArrangeColumns(); });
    QObject::connect(m_menu.get(), &QMenu::aboutToHide, m_menu.get(), [this] { RestoreColumns(); });
}

CNewMenu::~CNewMenu() = default;

BOOL CNewMenu::CreatePopupMenu()
{
    // The columns go first, because clear() may delete the menu's actions and would leave
    // m_columns dangling. Only the links to pop-ups are dropped here; those made by AppendPopup
    // stay in m_ownedPopups until this menu is destroyed.
    RestoreColumns();
    m_menu->clear();
    m_popups.clear();
    return TRUE;
}

BOOL CNewMenu::LoadMenu(UINT resourceId)
{
    CreatePopupMenu();
    auto it = Resources().find(resourceId);
    if (it == Resources().end())
        return FALSE;
    it->second(*this);
    return TRUE;
}

void CNewMenu::Wire(QAction* action, UINT id)
{
    action->setProperty(kIdProperty, id);
    // The id is fixed when the item is wired, but m_target is read when it is chosen, so SetTarget
    // also affects items added earlier. Without a target the choice sends nothing.
    QObject::connect(action, &QAction::triggered, [this, id] {
        if (m_target)
            PostMessage(m_target, WM_COMMAND, id, 0);
    });
}

BOOL CNewMenu::AppendMenu(UINT flags, UINT id, const char* text)
{
    if (flags & MF_SEPARATOR) {
        m_menu->addSeparator();
        return TRUE;
    }
    // Pop-ups come in through InsertPopup or AppendPopup, which have the CNewMenu object that this
    // call lacks.
    if (flags & MF_POPUP)
        return FALSE;
    QAction* a = m_menu->addAction(plat::DecodeText(950, text ? text : ""));
    Wire(a, id);
    ApplyFlags(a, flags);
    return TRUE;
}

void CNewMenu::ApplyFlags(QAction* action, UINT flags)
{
    if (flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    // The bar form wins when both break flags are given.
    if (flags & MF_MENUBARBREAK)
        action->setProperty(kBreakProperty, MF_MENUBARBREAK);
    else if (flags & MF_MENUBREAK)
        action->setProperty(kBreakProperty, MF_MENUBREAK);
}

UINT CNewMenu::ColumnBreakAt(int position) const
{
    QAction* a = ActionAt(position);
    return a ? a->property(kBreakProperty).toUInt() : 0;
}

// Qt menus wrap into columns only where the screen ends, so a menu with
// breaks shows its items on a panel of columns instead; the items stay in
// the menu (hidden) for everything that asks it while it is up.
void CNewMenu::ArrangeColumns()
{
    if (m_columns)
        return;
    const QList<QAction*> actions = m_menu->actions();
    if (std::none_of(actions.begin(), actions.end(), [](QAction* a) { return a->property(kBreakProperty).toUInt() != 0; }))
        return;
    auto* panel = new QWidget;
    panel->setObjectName(u"qorMenuColumns"_qs);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    QVBoxLayout* column = nullptr;
    // Closes the current column with a stretch, which keeps its items at the top, and opens the
    // next. The first call has no column to close and so draws no bar.
    auto newColumn = [&](bool bar) {
        if (column) {
            column->addStretch(1);
            if (bar) {
                auto* line = new QFrame(panel);
                line->setFrameShape(QFrame::VLine);
                line->setFrameShadow(QFrame::Sunken);
                row->addWidget(line);
            }
        }
        column = new QVBoxLayout;
        column->setSpacing(0);
        row->addLayout(column);
    };
    newColumn(false);
    QMenu* menu = m_menu.get();
    for (QAction* a : actions) {
        if (!a->isVisible())
            continue;
        const UINT brk = a->property(kBreakProperty).toUInt();
        // A break on an item that would begin an empty column is ignored. With items A, B, C, D
        // and a break on C, the columns are A, B and C, D; a break on A changes nothing.
        if (brk && column->count() > 0)
            newColumn(brk == MF_MENUBARBREAK);
        if (a->isSeparator()) {
            auto* line = new QFrame(panel);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            column->addWidget(line);
            continue;
        }
        auto* item = new QPushButton(panel);
        item->setFlat(true);
        item->setFocusPolicy(Qt::NoFocus);
        item->setStyleSheet(u"QPushButton{border:none;text-align:left;padding:3px 14px 3px 4px}"
                            "QPushButton:hover{background:palette(highlight);color:palette(highlighted-text)}"_qs);
        // The check column: a mark before the checked item's text.
        item->setText((a->isChecked() ? u"√ "_qs : u"　"_qs) + a->text());
        item->setEnabled(a->isEnabled());
        item->setProperty(kIdProperty, a->property(kIdProperty));
        if (QMenu* sub = a->menu()) {
            item->setMenu(sub);
        } else {
            // Closing comes first: it hides the menu, which runs RestoreColumns and makes the
            // actions visible again before the chosen one is triggered. The QPointer covers an
            // action deleted in between.
            QPointer<QAction> chosen(a);
            QObject::connect(item, &QPushButton::clicked, menu, [menu, chosen] {
                menu->close();
                if (chosen)
                    chosen->trigger();
            });
        }
        column->addWidget(item);
    }
    column->addStretch(1);
    for (QAction* a : actions)
        if (a->isVisible()) {
            // Done after the panel is built, since the loop above skips invisible actions. Only
            // actions that were visible are recorded, so those the owner had hidden stay hidden
            // afterwards.
            a->setVisible(false);
            m_hiddenForColumns.emplace_back(a);
        }
    auto* holder = new QWidgetAction(menu);
    // The holder takes ownership of the panel, so deleting the holder later removes the buttons as
    // well.
    holder->setDefaultWidget(panel);
    m_columns = holder;
    menu->addAction(holder);
}

void CNewMenu::RestoreColumns()
{
    if (!m_columns)
        return;
    m_menu->removeAction(m_columns);
    // Deletion is deferred because this can run inside a click of a button on the panel, which
    // must outlive its own handler.
    m_columns->deleteLater();
    m_columns = nullptr;
    for (const QPointer<QAction>& a : m_hiddenForColumns)
        if (a)
            a->setVisible(true);
    m_hiddenForColumns.clear();
}

BOOL CNewMenu::InsertPopup(int position, CNewMenu& popup, const char* title)
{
    if (&popup == this)
        return FALSE;
    QMenu* sub = popup.menu();
    sub->setTitle(plat::DecodeText(950, title ? title : ""));
    // A null "before" makes Qt append, so both a negative position and one past the end put the
    // pop-up last.
    QAction* before = position >= 0 ? ActionAt(position) : nullptr;
    // This action belongs to the pop-up's QMenu and not to this menu, a difference DeleteMenu
    // relies on.
    QAction* a = sub->menuAction();
    a->setProperty(kPopupProperty, true);
    m_menu->insertAction(before, a);
    // Only the pointer is kept, so the caller's pop-up must outlive its place in this menu.
    m_popups.push_back(&popup);
    // A pop-up that already has a target keeps it here; TrackPopupMenu later overwrites it.
    if (!popup.m_target)
        popup.m_target = m_target;
    return TRUE;
}

QAction* CNewMenu::ActionAt(int position) const
{
    const QList<QAction*> actions = m_menu->actions();
    return position >= 0 && position < actions.size() ? actions[position] : nullptr;
}

int CNewMenu::GetMenuItemCount() const { return static_cast<int>(m_menu->actions().size()); }

UINT CNewMenu::GetMenuItemID(int position) const
{
    QAction* a = ActionAt(position);
    if (!a || a->isSeparator())
        return 0;
    if (a->menu())
        return static_cast<UINT>(-1);
    return a->property(kIdProperty).toUInt();
}

bool CNewMenu::IsSeparator(int position) const
{
    QAction* a = ActionAt(position);
    return a && a->isSeparator();
}

std::string CNewMenu::GetMenuString(int position) const
{
    QAction* a = ActionAt(position);
    return a ? plat::EncodeText(950, a->text()) : std::string();
}

CNewMenu* CNewMenu::GetSubMenu(int position) const
{
    QAction* a = ActionAt(position);
    if (!a || !a->menu())
        return nullptr;
    // The QMenu is matched back to its wrapper, so a submenu that was not added through
    // InsertPopup gives null.
    for (CNewMenu* p : m_popups)
        if (p->menu() == a->menu())
            return p;
    return nullptr;
}

void CNewMenu::Choose(int position)
{
    QAction* a = ActionAt(position);
    if (a && !a->isSeparator() && !a->menu())
        a->trigger();
}

CNewMenu& CNewMenu::AppendPopup(const char* title)
{
    // Holding the pop-up by unique_ptr keeps the returned reference valid when the vector grows.
    m_ownedPopups.push_back(std::make_unique<CNewMenu>());
    CNewMenu& popup = *m_ownedPopups.back();
    popup.m_target = m_target;
    InsertPopup(-1, popup, title);
    return popup;
}

BOOL CNewMenu::InsertMenu(int position, UINT flags, UINT id, const char* text)
{
    QAction* before = position >= 0 ? ActionAt(position) : nullptr;
    if (flags & MF_SEPARATOR) {
        m_menu->insertSeparator(before);
        return TRUE;
    }
    if (flags & MF_POPUP)
        return FALSE;
    // Parented to the menu so that DeleteMenu recognises the action as its own and frees it.
    auto* a = new QAction(plat::DecodeText(950, text ? text : ""), m_menu.get());
    m_menu->insertAction(before, a);
    Wire(a, id);
    ApplyFlags(a, flags);
    return TRUE;
}

BOOL CNewMenu::DeleteMenu(int position)
{
    QAction* a = ActionAt(position);
    if (!a)
        return FALSE;
    if (QMenu* sub = a->menu()) {
        // The pop-up is only unlinked. Its QMenu and items still belong to its CNewMenu, which can
        // be inserted again.
        m_popups.erase(std::remove_if(m_popups.begin(), m_popups.end(),
                                      [sub](CNewMenu* p) { return p->menu() == sub; }),
                       m_popups.end());
        m_menu->removeAction(a);
        return TRUE;
    }
    m_menu->removeAction(a);
    // Deferred deletion lets an item be removed while its own triggered signal is still being
    // handled.
    if (a->parent() == m_menu.get())
        a->deleteLater();
    return TRUE;
}

BOOL CNewMenu::RemoveMenuByCommand(UINT id)
{
    const int at = FindCommand(id);
    return at >= 0 ? DeleteMenu(at) : FALSE;
}

BOOL CNewMenu::TrackPopupMenu(UINT flags, int x, int y, HWND owner)
{
    // A null owner keeps the target set earlier.
    if (owner)
        SetTarget(owner);
    // Every pop-up under this one sends its items to the same owner.
    std::function<void(CNewMenu&)> spread = [&spread, this](CNewMenu& menu) {
        // Walks the whole tree of pop-ups, replacing any target they had. The lambda sits in a
        // std::function so that it can call itself by name.
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            if (CNewMenu* sub = menu.GetSubMenu(i)) {
                sub->SetTarget(m_target);
                spread(*sub);
            }
    };
    spread(*this);
    if (MenuTracker* tracker = MenuTracker::Get()) {
        tracker->Track(*this, x, y);
        return TRUE;
    }
    // The right button chooses as well when the flag says so; Qt menus take
    // either button, so nothing more is needed for it.
    (void)flags;
    // exec() returns only when the menu has closed.
    m_menu->exec(QPoint(x, y));
    return TRUE;
}

int CNewMenu::FindCommand(UINT id) const
{
    const QList<QAction*> actions = m_menu->actions();
    // Separators and pop-ups carry no id and would read as 0, so they are skipped to keep a search
    // for id 0 from finding them.
    for (int i = 0; i < actions.size(); ++i)
        if (!actions[i]->isSeparator() && !actions[i]->menu() && actions[i]->property(kIdProperty).toUInt() == id)
            return i;
    return -1;
}

void CNewMenu::EnableMenuItem(UINT id, bool enable)
{
    // FindCommand gives -1 for an absent id, ActionAt turns that into null, and the call does
    // nothing.
    if (QAction* a = ActionAt(FindCommand(id)))
        a->setEnabled(enable);
}

void CNewMenu::CheckMenuItem(UINT id, bool check)
{
    if (QAction* a = ActionAt(FindCommand(id))) {
        // An action shows a check only when it is checkable; clearing the check leaves it
        // checkable.
        a->setCheckable(true);
        a->setChecked(check);
    }
}

bool CNewMenu::IsItemEnabled(int position) const
{
    QAction* a = ActionAt(position);
    return a && a->isEnabled();
}

bool CNewMenu::IsItemChecked(int position) const
{
    QAction* a = ActionAt(position);
    return a && a->isChecked();
}

namespace {
int& NewMenuDrawModeSlot()
{
    static int mode = 1;
    return mode;
}
} // namespace

// Values outside 1 to 3 fall back to 1: 3 is kept, while 0 and 4 both become 1.
void CNewMenu::SetMenuDrawMode(int mode) { NewMenuDrawModeSlot() = mode >= 1 && mode <= 3 ? mode : 1; }
int CNewMenu::MenuDrawMode() { return NewMenuDrawModeSlot(); }
