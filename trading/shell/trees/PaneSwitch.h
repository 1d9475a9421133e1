#pragma once
// The single document every pane view belongs to, and the swap of a view
// into the left or right pane of the main splitter. The frame's splitter
// provides the pane site; until then views are only remembered.

#include <QWidget>

#include "platform/base/Route.h"

class QAbstractItemView;

#include <functional>
#include <vector>

// Adds no data and no behaviour beyond keeping its views.
class CPelwoDoc {
public:
    void AddView(QWidget* view);
    void RemoveView(QWidget* view);
    const std::vector<QWidget*>& Views() const { return m_views; }
    // Off while a view is swapped, so the document survives without views.
    bool autoDelete = true;

private:
    std::vector<QWidget*> m_views;
};

namespace trees {

// What the main splitter offers the swap; the frame's splitter provides it
// while it exists. Without it views only hide and show, and new forms stay
// hidden.
class PaneSite : public plat::Routed<PaneSite> {
public:
    // Puts view into pane (left or right) in place of the old one: hides
    // the old, shows the new, lays the splitter out again.
    virtual void Place(QWidget* oldView, QWidget* view, bool left) = 0;
    // Makes the view the frame's active view.
    virtual void Activate(QWidget* view) = 0;
    // The parent of new form windows (the splitter).
    virtual QWidget* FormParent() = 0;
    // Selects page tab index of the tab strip (F1 to F4 in the left views).
    virtual void SelectPageTab(int index) = 0;
    // Puts the main window's full title back (the views' first update).
    virtual void ShowFullTitle() = 0;

protected:
    ~PaneSite() = default;
};
// The main window shows its full title (nothing before the frame exists).
void ShowFullTitle();

// The views in the panes, as the swap left them (the frame sets the first
// ones when it builds its panes).
QWidget* CurrentPaneView(bool left);
void SetCurrentPaneView(bool left, QWidget* view);
CPelwoDoc& Document();

// Swaps view into the left (leftPane nonzero) or right pane. 0 for an
// account number beginning with "Y", else nonzero. On its first call the
// trade-mode prompt may run (account "Y", [QSOEM] CANSELTYPE, not
// connect.cfg SAVECZFX).
int ShowViewInPane(CPelwoDoc* doc, QWidget* view, int leftPane);
// The prompt dialog in trade-mode form (mode 1) or message form (mode 0
// with the GBK text); IDOK or IDCANCEL. The settings dialogs show it;
// without them a message form shows the client's message box and the
// trade-mode form is skipped.
int RunTradePrompt(int mode, const char* gbk);
// The trade-mode prompt's first-call flag (tests start over).
void ResetFirstPaneSwap();

// The blank view of the right pane, and putting it back when a form ends
// (unless the certificate steps run): the left view's current item is
// cleared and the left view becomes active.
void SetBlankView(QWidget* view);
void ActivateBlankView();

// The popup menu of a left view's right click: one item; the command or 0.
// Tests choose instead of a menu.
using MenuRunner = std::function<int(QWidget* owner, const QPoint& global, int menuId)>;
void SetMenuRunner(MenuRunner runner);
int RunPopupMenu(QWidget* owner, const QPoint& global, int menuId, const char16_t* label, int command);
// Background and text of a left view from colour slots of the scheme.
void ApplySchemeColours(QAbstractItemView* view, int backgroundSlot, int textSlot);

// Esc in a left-pane view: hands Esc to the form in the right pane, or
// asks whether to leave and ends the session on OK.
void ConfirmExit();

} // namespace trees
