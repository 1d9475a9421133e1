/*
 * Gives the view kinds their openers and supplies the black, titled view used where a kind has no
 * opener of its own. An opener builds its view, passes it to the main frame's CreateChildFrame and
 * deletes it when that fails. A placeholder view enters the view registry when constructed and
 * leaves it when destroyed, so the registry keeps no pointer to a dead one. Finding a view's child
 * frame means walking up its parent widgets.
 */
#include "terminal/shell/frame/TerminalViews.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/WndWidget.h"
#include "shared/controls/ChildFrame.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/bigmenu/BigMenu.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/web/IEBrowserView.h"

#include <cstdio>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>

const char* const kTemplateKinds[12] = {"BigMenu", "Grid",  "News", "Txt",  "His",    "Com",
                                        "Com2",    "WebInfo", "Cjzx", "Jbfx", "Prexq", "ExternGn"};

// Three classes share set 13; a class without a set, such as BigMenu, gives -1.
int ToolBarSetOfView(ViewClass viewClass)
{
    switch (viewClass) {
    case ViewClass::Grid: return 0;
    case ViewClass::Com: return 4;
    case ViewClass::His: return 5;
    case ViewClass::Txt: return 9;
    case ViewClass::News: return 10;
    case ViewClass::IEBrowser: return 11;
    case ViewClass::Com2: return 12;
    case ViewClass::Prexq:
    case ViewClass::Cjzx:
    case ViewClass::Jbfx: return 13;
    default: return -1;
    }
}

CPlaceholderView::CPlaceholderView(ViewClass viewClass, const char* title) : m_class(viewClass), m_title(title)
{
    // Qt then skips erasing the background, so paintEvent has to fill the whole rectangle, as it
    // does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ViewRegistry().AddView(m_title.c_str(), this);
}

CPlaceholderView::~CPlaceholderView() { ViewRegistry().RemoveView(this); }

HWND ChildFrameWindowOf(const QWidget* view, HWND fallback)
{
    // The walk starts at the parent; a null view goes straight to the fallback.
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<CChildFrame*>(w))
            return frame->GetSafeHwnd();
    return fallback;
}

void ActivateChildFrameOf(const QWidget* view) { plat::ActivateFrameOf(view); }

HWND CPlaceholderView::GetFrameWindow() const { return ChildFrameWindowOf(this, GetSafeHwnd()); }

void CPlaceholderView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    ActivateChildFrameOf(this);
}

void CPlaceholderView::paintEvent(QPaintEvent* e)
{
    (void)e;
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(QColor(192, 192, 192));
    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(m_title.c_str()));
}

void RegisterPlaceholderViewKinds(CMainFrame* frame)
{
    // So is the web view.
    if (!ViewKinds().HasFactory("WebInfo"))
        RegisterWebViewKind(frame);
    // The big-menu page is the shell's own.
    if (!ViewKinds().HasFactory("BigMenu"))
        ViewKinds().SetFactory("BigMenu", [frame]() -> bool {
            if (!frame)
                return false;
            // An empty configured title leaves the existing one, and snprintf cuts a long one to
            // the array's size.
            if (!Shell().connect.titleName.empty())
                std::snprintf(BigMenuTitles[0], sizeof BigMenuTitles[0], "%s", Shell().connect.titleName.c_str());
            auto* view = new CBigMenuView;
            if (!frame->CreateChildFrame(view)) {
                // When no child frame was made, nothing has taken the view over, so it is deleted
                // here.
                delete view;
                return false;
            }
            return true;
        });
    // Runs after the openers above are set, since it fills only the kinds still without one.
    for (const char* kind : kTemplateKinds) {
        if (ViewKinds().HasFactory(kind))
            continue;
        const ViewClass c = CViewKinds::ClassOfKind(kind);
        // The lambda keeps the raw frame pointer, so the frame must outlive the opener; kind
        // points to a literal and stays valid.
        ViewKinds().SetFactory(kind, [frame, c, kind]() -> bool {
            if (!frame)
                return false;
            auto* view = new CPlaceholderView(c, kind);
            if (!frame->CreateChildFrame(view)) {
                delete view;
                return false;
            }
            return true;
        });
    }
}
