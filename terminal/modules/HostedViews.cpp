/*
 * Gives outside libraries three views to draw in and passes them the messages, sizes and chosen
 * securities of the terminal. BindModuleViews registers a factory for each view kind; the factory
 * creates the view, puts it into a child frame and only then runs OnInitialUpdate. After that,
 * kMsgHostedShow and kMsgCjzxShow choose what a view shows. Each view is in ViewRegistry from its
 * constructor to its destructor and reports activation there. Closing can arrive as WM_DESTROY or
 * through the destructor, so the module host and the news view each keep a flag that makes their
 * closing call run once.
 */
#include "terminal/modules/HostedViews.h"

#include "terminal/modules/ExtModuleHost.h"

#include "outside/vistome/Vistome.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/WndWidget.h"
#include "terminal/view/GenieKeys.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include "shared/TextConvert.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/ShellServices.h"
#include "terminal/shell/frame/TerminalViews.h"

namespace {

constexpr UINT kMsgHostedToolBarSet = 5137;
constexpr WPARAM kHostedInfoToolBar = 13;

// Typed characters open the keyboard genie over the view; true when it took the key.
bool HostedGenieKey(QKeyEvent* e, HWND window, int* busy)
{
    // Only a single printable ASCII character (0x20 to 0x7e) counts. Control keys, longer text and
    // any key while busy is nonzero return false, so the caller hands them to QWidget.
    const QString t = e->text();
    if (t.size() != 1 || t[0].unicode() < 0x20 || t[0].unicode() >= 0x7f || *busy)
        return false;
    return OpenKeyboardGenieOnKey(WM_CHAR, static_cast<WPARAM>(t[0].unicode()), window, busy) != 0;
}

void HostedAnnounce()
{
    if (CMainFrame* frame = Shell().mainFrame)
        SendMessage(frame->GetSafeHwnd(), kMsgHostedToolBarSet, kHostedInfoToolBar, 0);
}

// What ConvertText returns is read as code page 950, so the two steps belong together.
QString HostedCaption(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// What each hosted view does once it sits in its frame.
void HostedInitialUpdate(QWidget* view, const char* caption)
{
    AddSiteMenuItem();
    if (QMdiSubWindow* frame = plat::FrameOf(view))
        frame->setWindowTitle(HostedCaption(caption));
}

// The view is owned here until CreateChildFrame succeeds; on failure it is deleted and the factory
// reports false. OnInitialUpdate has to wait for the frame because it looks the frame up to set
// its caption.
template <class View>
bool OpenHostedView(CMainFrame* frame)
{
    if (!frame)
        return false;
    auto* view = new View;
    if (!frame->CreateChildFrame(view)) {
        delete view;
        return false;
    }
    view->OnInitialUpdate();
    return true;
}

} // namespace

// ---- the module host ----------------------------------------------------------

CExternGNView::CExternGNView(QWidget* parent) : QWidget(parent)
{
    // Qt then does not erase the background before a paint event, so nothing clears the area that
    // outside code draws into.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(HostedCaption("外部高级功能"));
    ViewRegistry().AddView("外部高级功能", this);
}

CExternGNView::~CExternGNView()
{
    // Runs while the window base still exists, because CloseHost needs this view's handle.
    CloseModules();
    ViewRegistry().RemoveView(this);
}

void CExternGNView::CloseModules()
{
    if (m_closed)
        return;
    // Set before the call, so a second close that arrives while CloseHost is running returns at
    // once.
    m_closed = true;
    ExtModules().CloseHost(GetSafeHwnd());
}

HWND CExternGNView::GetFrameWindow() const { return ChildFrameWindowOf(this, GetSafeHwnd()); }

void CExternGNView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    ActivateChildFrameOf(this);
}

LRESULT CExternGNView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // wParam may name another host window, and 0 means this view. lParam is the function number:
    // 203 is function 3 of module 2. The windows are arranged whatever ShowFunction returned, with
    // this view's size even for another host.
    if (message == kMsgHostedShow) {
        char error[128] = {};
        const HWND host = wParam ? reinterpret_cast<HWND>(wParam) : GetSafeHwnd();
        ExtModules().ShowFunction(host, static_cast<int>(lParam), error);
        ExtModules().ArrangeWindows(host, width(), height());
        return 0;
    }
    // The modules are closed while the window is still there; default handling follows.
    if (message == WM_DESTROY)
        CloseModules();
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

void CExternGNView::OnInitialUpdate() { HostedInitialUpdate(this, "外部高级功能"); }

void CExternGNView::OnActivateView(bool activate) { ViewRegistry().SetActiveView(activate ? TRUE : FALSE, this); }

void CExternGNView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A view can be shown many times, but the watch is set up once; if it did not succeed, the
    // next show tries again. The callback acts only when the frame's state differs from the
    // registry's current view, so repeated notices do not run OnActivateView again.
    if (!m_watching)
        m_watching = plat::WatchFrameActivation(this, [this](bool mine) {
            if (mine != (ViewRegistry().m_currentView == this))
                OnActivateView(mine);
        });
}

void CExternGNView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ExtModules().ArrangeWindows(GetSafeHwnd(), width(), height());
}

// ---- the advanced-quotes container --------------------------------------------

CPrexqView::CPrexqView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(HostedCaption("高级行情功能"));
    ViewRegistry().AddView("高级行情功能", this);
}

CPrexqView::~CPrexqView() { ViewRegistry().RemoveView(this); }

HWND CPrexqView::GetFrameWindow() const { return ChildFrameWindowOf(this, GetSafeHwnd()); }

void CPrexqView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    ActivateChildFrameOf(this);
}

LRESULT CPrexqView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const PrexqModule& prexq = PrexqLibrary();
    // The library sees every message of its view first.
    if (prexq.ProcessMsg)
        prexq.ProcessMsg(GetSafeHwnd(), message, wParam, lParam);
    if (message == kMsgHostedShow) {
        // The function number travels in wParam here, with no security code. The entry is tested
        // first because the library may not offer it.
        if (prexq.ShowFunc)
            prexq.ShowFunc(GetSafeHwnd(), nullptr, 0, static_cast<int>(wParam), 0);
        return 0;
    }
    // Owner-drawn items are the library's: no default handling.
    if (message == WM_DRAWITEM || message == WM_MEASUREITEM)
        return 1;
    if (message == WM_DESTROY)
        destroyed = 1;
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

void CPrexqView::OnInitialUpdate() { HostedInitialUpdate(this, "高级行情功能"); }

void CPrexqView::OnActivateView(bool activate)
{
    ViewRegistry().SetActiveView(activate ? TRUE : FALSE, this);
    // Deactivation still reaches the registry above; the tool bar message goes out only on
    // activation and not after WM_DESTROY.
    if (activate && !destroyed)
        HostedAnnounce();
}

void CPrexqView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_watching)
        m_watching = plat::WatchFrameActivation(this, [this](bool mine) {
            if (mine != (ViewRegistry().m_currentView == this))
                OnActivateView(mine);
        });
}

void CPrexqView::keyPressEvent(QKeyEvent* e)
{
    if (HostedGenieKey(e, GetSafeHwnd(), &genieBusy))
        return;
    QWidget::keyPressEvent(e);
}

void CPrexqView::ShowSecurity(const char* code, int market)
{
    const PrexqModule& prexq = PrexqLibrary();
    // The const_cast is there because the library's entry takes a plain char pointer. A null code
    // is ignored.
    if (prexq.ShowFunc && code)
        prexq.ShowFunc(GetSafeHwnd(), const_cast<char*>(code), market, 0, 1);
}

// ---- the financial-news container --------------------------------------------

ext_info_title* CjzxTitles()
{
    // One zero-filled table for the whole program, shared by each caller; valid indexes are 0 to
    // kVistomeMaxTitles - 1.
    static ext_info_title titles[kVistomeMaxTitles] = {};
    return titles;
}

std::function<void(int, int)>& CCjzxView::FunctionRunner()
{
    // Created empty at the first call. Callers set it through the returned reference, and
    // OnMessage uses the main frame while it is empty.
    static std::function<void(int, int)> runner;
    return runner;
}

CCjzxView::CCjzxView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(HostedCaption("财经资讯"));
    ViewRegistry().AddView("财经资讯", this);
}

CCjzxView::~CCjzxView()
{
    Destroy();
    ViewRegistry().RemoveView(this);
}

void CCjzxView::Destroy()
{
    if (destroyed)
        return;
    // Set first, so that neither a repeated close nor a late resize reaches the library after its
    // WM_DESTROY.
    destroyed = 1;
    INFO_ProcessMsg(0, nullptr, WM_DESTROY, 0, 0);
}

void CCjzxView::OnInitialUpdate()
{
    HostedInitialUpdate(this, "财经资讯");
    INFO_ShowFunc(GetSafeHwnd(), 0, 0, 1, 0, nullptr, 0, nullptr, nullptr, 0);
}

int CCjzxView::GetCurrentStock()
{
    // A missing store, an empty code and any negative lookup result all become -1.
    const SecurityRef& s = DispatchShared().cjzxSecurity;
    CStockDataStore* store = StockStore();
    if (!store || s.code.empty())
        return -1;
    const int n = store->GetNumberByCodeInMarket(s.code.c_str(), s.market);
    return n >= 0 ? n : -1;
}

void CCjzxView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A Qt resize is passed on as WM_SIZE, with the width in the low word and the height in the
    // high word.
    if (!destroyed)
        INFO_ProcessMsg(0, GetSafeHwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
}

HWND CCjzxView::GetFrameWindow() const { return ChildFrameWindowOf(this, GetSafeHwnd()); }

void CCjzxView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    ActivateChildFrameOf(this);
}

LRESULT CCjzxView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgCjzxShow) {
        const long long w = static_cast<long long>(wParam);
        // Three ranges share wParam. 960 to 969 become functions 701 to 710 of kind 4 (960 - 259 =
        // 701) and must be tested first, since the page range below contains them too. From
        // 100000000 on, the rest is an index into CjzxTitles: 100000005 shows titles[5]. Other
        // values do nothing, and 0 is returned in every case.
        if (w >= 960 && w <= 969) {
            const int number = static_cast<int>(w - 259);
            if (FunctionRunner())
                FunctionRunner()(4, number);
            else if (CMainFrame* frame = Shell().mainFrame)
                frame->RunFunction(4, number);
        } else if (w >= 0 && w < 100000000) {
            INFO_ShowFunc(GetSafeHwnd(), 0, 0, static_cast<int>(w), 0, nullptr, 0, nullptr, nullptr, 0);
        } else if (w >= 100000000 && w < 100000000 + kVistomeMaxTitles) {
            INFO_ShowCjzx2Content(GetSafeHwnd(), &CjzxTitles()[w - 100000000]);
        }
        return 0;
    }
    // Swallowed without effect: this view takes its pages through kMsgCjzxShow.
    if (message == kMsgHostedShow)
        return 0;
    if (message == WM_DESTROY)
        Destroy();
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

void CCjzxView::OnActivateView(bool activate)
{
    ViewRegistry().SetActiveView(activate ? TRUE : FALSE, this);
    if (activate && !destroyed)
        HostedAnnounce();
}

void CCjzxView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_watching)
        m_watching = plat::WatchFrameActivation(this, [this](bool mine) {
            if (mine != (ViewRegistry().m_currentView == this))
                OnActivateView(mine);
        });
}

void CCjzxView::keyPressEvent(QKeyEvent* e)
{
    if (HostedGenieKey(e, GetSafeHwnd(), &genieBusy))
        return;
    QWidget::keyPressEvent(e);
}

std::vector<std::string> LoadedModuleNames()
{
    std::vector<std::string> names;
    // Names are in module index order, so a name's position is also the index that function
    // numbers are built from.
    for (int i = 0; i < ExtModules().Count(); ++i)
        names.push_back(ExtModules().ModuleName(i));
    return names;
}

void BindModuleViews(CMainFrame* frame)
{
    ScanModulesHook() = [] { return ExtModules().ScanModules(); };
    // With a null frame the main frame is looked up when the view is opened, not now. A frame
    // given here is kept as a plain pointer and must outlive the factories.
    ViewKinds().SetFactory("ExternGn", [frame] { return OpenHostedView<CExternGNView>(frame ? frame : Shell().mainFrame); });
    ViewKinds().SetFactory("Prexq", [frame] { return OpenHostedView<CPrexqView>(frame ? frame : Shell().mainFrame); });
    // Unlike the two kinds above, an existing "Cjzx" factory is kept.
    if (!ViewKinds().HasFactory("Cjzx"))
        ViewKinds().SetFactory("Cjzx", [frame] { return OpenHostedView<CCjzxView>(frame ? frame : Shell().mainFrame); });
}

bool CPrexqView::TakeChosen(const StockRecord* security, bool extended)
{
    (void)extended;
    if (!security)
        return false;
    // The code field may fill its array without a terminator, so its length is bounded by the
    // array size.
    const std::string code(security->code, strnlen(security->code, sizeof security->code));
    return TakeSecurity(code.c_str(), security->market);
}
