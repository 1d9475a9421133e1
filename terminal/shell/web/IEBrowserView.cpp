/*
 * Hosts the web control as a document view in an MDI child frame and connects it to the terminal's
 * messages, commands and view registry. The factory creates the view, puts it in a frame and then
 * calls OnInitialUpdate. Pages arrive by kMsgShowAddress, which makes the view read the shared
 * current address. Key and mouse events of the control pass through eventFilter to PreTranslate
 * before the control sees them. Activation is tracked in m_active, fed by a frame watcher that the
 * first showEvent installs.
 */
#include "terminal/shell/web/IEBrowserView.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/WndWidget.h"
#include "shared/TextConvert.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/shell/web/WebBrowser2.h"
#include "terminal/shell/web/WebLinks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

namespace {

constexpr int kWebToolBarSet = 11;

} // namespace

CIEBrowserView::CIEBrowserView() : m_browser(new CWebBrowser2(this))
{
    // Both need the filter: Qt delivers keys to the text control itself but mouse events to its
    // viewport.
    m_browser->installEventFilter(this);
    m_browser->viewport()->installEventFilter(this);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    ViewRegistry().AddView("服务资讯", this);
}

CIEBrowserView::~CIEBrowserView()
{
    // Set first, so that an activation arriving during removal no longer sends the toolbar message
    // to the main frame.
    m_destroying = true;
    ViewRegistry().RemoveView(this);
}

HWND CIEBrowserView::GetFrameWindow() const { return ChildFrameWindowOf(this, GetSafeHwnd()); }

void CIEBrowserView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    ActivateChildFrameOf(this);
}

int CIEBrowserView::GetCurrentStock()
{
    CStockDataStore* store = StockStore();
    const std::string code = CurrentWebCode();
    // The stock is looked up by the code last used for a web link, so it can differ from what the
    // page shows after the user has followed links.
    if (!store || code.empty())
        return -1;
    const int n = store->GetNumberByCodeInMarket(code.c_str(), CurrentWebMarket());
    return n >= 0 ? n : -1;
}

void CIEBrowserView::OnInitialUpdate()
{
    AddSiteMenuItem();
    const QString caption = plat::DecodeText(950, ConvertText("服务资讯"));
    if (QMdiSubWindow* sub = plat::FrameOf(this))
        sub->setWindowTitle(caption);
}

void CIEBrowserView::OnActivateView(bool activate)
{
    m_active = activate;
    // The registry hears of both gaining and losing activation; the toolbar set is requested only
    // on gaining it.
    ViewRegistry().SetActiveView(activate ? TRUE : FALSE, this);
    if (activate && !m_destroying && Shell().mainFrame)
        SendMessage(Shell().mainFrame->GetSafeHwnd(), kMsgSetToolBarSet, kWebToolBarSet, 0);
}

LRESULT CIEBrowserView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message carries no address, so the sender has to fill CurrentWebAddress beforehand.
    if (message == kMsgShowAddress) {
        m_browser->SetSilent(true);
        m_browser->Navigate(CurrentWebAddress());
        return 0;
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case kCmdBack: m_browser->GoBack(); return 0;
        case kCmdForward: m_browser->GoForward(); return 0;
        case kCmdStop: m_browser->Stop(); return 0;
        case kCmdRefresh: m_browser->Refresh(); return 0;
        default: break;
        }
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

bool CIEBrowserView::PreTranslate(QObject* target, QEvent* e)
{
    (void)target;
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        // The page is read-only: Backspace never edits it, so it always
        // moves in the history.
        if (k->key() == Qt::Key_Backspace) {
            if (k->modifiers() & Qt::ShiftModifier)
                m_browser->GoForward();
            else
                m_browser->GoBack();
            return true;
        }
        if (k->modifiers() & Qt::ControlModifier) {
            switch (k->key()) {
            case Qt::Key_A: m_browser->selectAll(); return true;
            case Qt::Key_C: m_browser->copy(); return true;
            case Qt::Key_V: // nothing to paste into: taken
            case Qt::Key_X: m_browser->copy(); return true;
            default: break;
            }
        }
        // Keys not taken above go on to the control, which keeps scrolling and link navigation by
        // keyboard working.
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Right and middle buttons are swallowed; the left one passes, as links and text selection
        // need it.
        return m->button() == Qt::RightButton || m->button() == Qt::MiddleButton;
    }
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

bool CIEBrowserView::eventFilter(QObject* watched, QEvent* e)
{
    if (PreTranslate(watched, e))
        return true;
    return QWidget::eventFilter(watched, e);
}

void CIEBrowserView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // There is no layout here, so the control follows the view's size only through this call.
    m_browser->setGeometry(rect());
}

void CIEBrowserView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A show event can come many times, but one watcher is enough. If installing it fails,
    // m_watching stays false and the next show tries again.
    if (m_watching)
        return;
    m_watching = plat::WatchFrameActivation(this, [this](bool mine) {
        // Repeated reports of the same state are dropped, so the toolbar message is not sent again
        // for them.
        if (mine != m_active)
            OnActivateView(mine);
    });
    // Shown in the frame that is already the active one.
    if (QMdiSubWindow* sub = plat::FrameOf(this); m_watching && sub && sub->mdiArea() &&
                                                   sub->mdiArea()->activeSubWindow() == sub && sub->widget() == this)
        OnActivateView(true);
}

void RegisterWebViewKind(CMainFrame* frame)
{
    // The lambda keeps the frame pointer, so the frame must outlive any use of this factory.
    ViewKinds().SetFactory("WebInfo", [frame]() -> bool {
        if (!frame)
            return false;
        auto* view = new CIEBrowserView;
        // A view that got no frame is still owned here and has to be deleted.
        if (!frame->CreateChildFrame(view)) {
            delete view;
            return false;
        }
        // Comes after the frame exists, because it writes the caption onto the subwindow around
        // the view.
        view->OnInitialUpdate();
        return true;
    });
}
