/*
 * Builds the views that fill the frame's two panes and passes the requests to open a function on
 * to the page views. Both start views register themselves as the current view of their side, while
 * a page view is only made and hidden. The two open calls take a plain window pointer and test its
 * type, so a null pointer or a view that is not a CPelwoView opens nothing.
 */
#include "trading/shell/frame/PaneViews.h"

#include <QWidget>

#include "trading/link/TradeHelpers.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/frame/FrameSplitter.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/trees/BlankView.h"
#include "trading/shell/trees/FastView.h"
#include "trading/shell/trees/PaneSwitch.h"
#include "trading/shell/trees/PelwoView.h"

namespace {

// The views swap through the frame's splitter; forms become its children.
void UseSplitter(QWidget* parent)
{
    // With any other parent the pane site stays as it was, and the caller still makes its view.
    auto* splitter = dynamic_cast<CFrameSplitter*>(parent);
    if (!splitter)
        return;
    trees::PaneSite::Provide(splitter);
}

} // namespace

plat::Wnd* CreatePageView(int pageId, QWidget* parent)
{
    auto* v = new CPelwoView(pageId, parent);
    v->hide();
    return v;
}

plat::Wnd* CreateStartLeftView(QWidget* parent)
{
    auto* v = new CFastView(parent);
    trees::SetCurrentPaneView(true, v);
    return v;
}

plat::Wnd* CreateStartRightView(QWidget* parent, bool largeWelcome)
{
    // The pane site is set before the view is built and updated; the view is registered only after
    // its update.
    UseSplitter(parent);
    auto* v = new CBlankView(parent, largeWelcome);
    v->OnInitialUpdate();
    trees::SetBlankView(v);
    trees::SetCurrentPaneView(false, v);
    return v;
}

void OpenPageStartFunction(plat::Wnd* pageView)
{
    // Every tree is built before the start function is looked up: the
    // registry holds the functions of all pages.
    for (int i = 0; i < g_pageTable.count && i < PageTable::kMaxPages; ++i) {
        // An entry without a view fails both casts and is skipped.
        if (auto* tree = dynamic_cast<CPelwoView*>(g_pageTable.entries[i].view))
            tree->OnInitialUpdate();
        else if (auto* quick = dynamic_cast<CFastView*>(g_pageTable.entries[i].view))
            quick->OnInitialUpdate();
    }
    if (auto* tree = dynamic_cast<CPelwoView*>(pageView))
        tree->OpenStartFunction();
}

void ReopenSelectedFunction(plat::Wnd* pageView)
{
    if (auto* tree = dynamic_cast<CPelwoView*>(pageView))
        tree->ReopenCurrentFunction();
}
