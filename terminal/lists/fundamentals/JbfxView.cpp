/*
 * Runs the fundamentals view: a top and a left tab strip choose a main function and a
 * sub-function, and the view makes, places and shows the window for that pair. OnCreate must come
 * before OnInitialUpdate, which fills the strips it made. Afterwards tab and security changes
 * arrive through OnMessage; a top change refills the left strip first, and both kinds of tab
 * change end in ShowSelection. Shown gives the window in view to placing and security updates, and
 * null while the chosen pair has no setting.
 */
#include "terminal/lists/fundamentals/JbfxView.h"

#include "terminal/lists/fundamentals/FinDataHost.h"
#include "terminal/lists/fundamentals/JbfxGnWnd.h"
#include "terminal/lists/fundamentals/JbfxListStyle.h"

#include "shared/controls/skin/SkinTabStrip.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"

#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/Messages.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>

#include <algorithm>

namespace {

// A shade of a grey base: each channel moved by `delta`, kept in 0..255.
COLORREF JbfxShade(COLORREF base, int delta)
{
    // Without the clamp a bright channel would wrap: 224 + 50 is 274, kept at 255, where a byte
    // would hold 18.
    auto channel = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return RGB(channel(GetRValue(base)), channel(GetGValue(base)), channel(GetBValue(base)));
}

} // namespace

CJbfxView::CJbfxView(QWidget* parent) : plat::WndWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

CJbfxView::~CJbfxView()
{
    // Releases the function windows before the view leaves the registry; after an earlier
    // OnDestroy it does nothing.
    OnDestroy();
    ViewRegistry().RemoveView(this);
}

HWND CJbfxView::GetFrameWindow() const
{
    return plat::FrameWindowOf(this, GetViewWindow());
}

void CJbfxView::ActivateFrame(int)
{
    plat::ActivateFrameOf(this);
    OnActivateView(true);
}

int CJbfxView::GetCurrentStock()
{
    CStockDataStore* store = StockStore();
    const SecurityRef s = JbfxCurrentSecurity();
    if (!store || s.code.empty())
        return -1;
    const int n = store->GetNumberByCodeInMarket(s.code.c_str(), s.market);
    return n >= 0 ? n : -1;
}

CJbfxGnWnd* CJbfxView::Window(int main, int sub) const
{
    if (main < 0 || main >= kMaxMain || sub < 0 || sub >= kMaxSub)
        return nullptr;
    // Slots run by main function: main 2, sub 3 is slot 103. A slot stays null until ShowSelection
    // has made its window.
    return m_windows[static_cast<size_t>(main * kMaxSub + sub)].get();
}

CJbfxGnWnd* CJbfxView::Shown() const { return m_noSetting ? nullptr : Window(m_main, m_sub); }

int CJbfxView::OnCreate()
{
    // One of the two must come before words[0] is read: the style record starts as zeros, which
    // would make the strips' base colour black.
    if (CFinDataHost* host = FinDataHost())
        host->LoadFunctionConfig();
    else
        ResetListStyle();
    const COLORREF base = JbfxListStyle().words[0];
    const COLORREF light = JbfxShade(base, 50), dark = JbfxShade(base, -50);

    m_top = new CSkinTabStrip(this);
    m_top->Init(kTopStripId, 0, 0, 0);
    const int topParts[12] = {756, 762, 746, 754, 761, 744, 758, 764, 748, 0, 0, 765};
    const int topScroll[2][3] = {{750, 750, 750}, {751, 751, 751}};
    m_top->LoadBitmaps(topParts);
    m_top->LoadScrollButtonBitmaps(topScroll);
    m_top->SetBackColors(base, light, dark);
    m_top->SetTabColors(0, 0, 0, -1);
    m_top->SetOwner(GetSafeHwnd());
    m_top->show();

    m_left = new CSkinTabStrip(this);
    m_left->Init(kLeftStripId, 2, 0, 0);
    const int leftParts[12] = {757, 763, 747, 755, 0, 745, 760, 743, 749, 0, 0, 0};
    const int leftScroll[2][3] = {{753, 753, 753}, {752, 752, 752}};
    m_left->LoadBitmaps(leftParts);
    m_left->LoadScrollButtonBitmaps(leftScroll);
    m_left->SetOverlap(1);
    m_left->SetIndent(6);
    m_left->SetBackColors(base, dark, light);
    m_left->SetTabColors(0, 0, 0, -1);
    m_left->SetOwner(GetSafeHwnd());
    m_left->show();
    m_created = true;
    return 0;
}

void CJbfxView::OnInitialUpdate()
{
    AddSiteMenuItem();
    ViewRegistry().AddView("基本分析", this);
    const QString caption = plat::DecodeText(950, ConvertText("基本分析"));
    setWindowTitle(caption);
    if (QMdiSubWindow* sub = plat::FrameOf(this))
        sub->setWindowTitle(caption);
    FillMainTabs();
}

void CJbfxView::OnActivateView(bool activate)
{
    // The registry hears of both changes; the tool-bar set is asked for only on activation, and
    // not during teardown.
    ViewRegistry().SetActiveView(activate ? TRUE : FALSE, this);
    if (!activate || m_destroying)
        return;
    FundamentalsHost* host = FundamentalsHost::Get();
    const HWND main = host ? host->MainWindow() : nullptr;
    if (main)
        SendMessage(main, kMsgToolBarSet, 13, 0);
}

void CJbfxView::OnDestroy()
{
    if (m_destroying)
        return;
    // Set before the windows go, so an activation caused by their removal sends no tool-bar
    // message.
    m_destroying = true;
    for (auto& w : m_windows)
        w.reset();
}

void CJbfxView::FillMainTabs()
{
    const FinFunctionConfig& config = FinConfig();
    m_top->SetRedraw(FALSE);
    m_top->DeleteAllTabs();
    // Entries past kMaxMain would have no slot in m_windows; 20 tabs take the commands 9700 to
    // 9719, clear of the sub-functions' from 9740.
    const int mains = std::min<int>(static_cast<int>(config.mains.size()), kMaxMain);
    for (int i = 0; i < mains; ++i) {
        const MainGnEntry& e = config.mains[static_cast<size_t>(i)];
        // One conversion at a time: they share one buffer.
        const std::string name = ConvertText(e.name);
        m_top->AddTab(-1, kMainCommandBase + i, name.c_str(), ConvertText(e.desc), 0);
        m_top->SetTabColors(static_cast<COLORREF>(e.switchColor), static_cast<COLORREF>(e.switchColor),
                            static_cast<COLORREF>(e.switchColor), i);
    }
    m_top->SetRedraw(TRUE);
    m_main = 0;
    if (mains > 0)
        m_top->SetCurTab(0, kMainCommandBase);
    // The left strip must have its current tab before ShowSelection reads it.
    FillSubTabs();
    if (mains > 0)
        ShowSelection();
}

void CJbfxView::FillSubTabs()
{
    const FinFunctionConfig& config = FinConfig();
    m_left->SetRedraw(FALSE);
    m_left->DeleteAllTabs();
    int subs = 0;
    if (m_main >= 0 && m_main < static_cast<int>(config.subs.size())) {
        const std::vector<GnRecord>& list = config.subs[static_cast<size_t>(m_main)];
        subs = std::min<int>(static_cast<int>(list.size()), kMaxSub);
        for (int i = 0; i < subs; ++i) {
            const GnRecord& r = list[static_cast<size_t>(i)];
            const std::string name = ConvertText(r.name);
            m_left->AddTab(-1, kSubCommandBase + i, name.c_str(), ConvertText(r.desc), r.indent);
            const COLORREF c = static_cast<COLORREF>(r.switchColor);
            m_left->SetTabColors(c, c, c, i);
        }
    }
    m_left->SetRedraw(TRUE);
    if (subs > 0)
        m_left->SetCurTab(0, kSubCommandBase);
}

void CJbfxView::OnMainChanged(int index)
{
    const int mains = std::min<int>(static_cast<int>(FinConfig().mains.size()), kMaxMain);
    m_main = index >= 0 && index < mains ? index : 0;
    FillSubTabs();
    ShowSelection();
}

void CJbfxView::ShowSelection()
{
    // The tab's command gives the sub-function: 9743 is sub 3. If the preset id 0 is left in
    // place, the result is -9740 and falls back to 0.
    int index = -1, id = 0;
    m_left->GetCurTab(&index, &id);
    m_sub = id - kSubCommandBase;
    if (m_sub < 0 || m_sub >= kMaxSub)
        m_sub = 0;
    const GnRecord* record = FinConfig().Find(m_main, m_sub);
    for (auto& w : m_windows)
        if (w)
            w->hide();
    if (!record || m_main >= kMaxMain) {
        // Set before the message box: the view can repaint while the box is open, and Shown must
        // already be null.
        m_noSetting = true;
        Invalidate();
        update();
        AppMessageBox(GetSafeHwnd(), "没有找到相应设置!", MB_OK | MB_ICONERROR);
        return;
    }
    m_noSetting = false;
    const SecurityRef current = JbfxCurrentSecurity();
    std::unique_ptr<CJbfxGnWnd>& slot = m_windows[static_cast<size_t>(m_main * kMaxSub + m_sub)];
    if (!slot) {
        auto window = std::make_unique<CJbfxGnWnd>(*record, this);
        // The security goes in before Create, since Create also fills the list.
        window->SetSecurity(current.market, current.code.c_str());
        const CRect rect(kLeftWidth, kTopHeight, std::max(kLeftWidth, width()), std::max(kTopHeight, height()));
        // On failure the slot stays empty, so the next choice of this tab tries again.
        if (!window->Create(rect, kWindowIdBase + m_main * kMaxSub + m_sub))
            return;
        slot = std::move(window);
    }
    // A kept window was not resized while hidden, because PlaceShown moves just the shown one; it
    // catches up here, and ShowSecurity below does the same for its security.
    PlaceShown();
    slot->show();
    slot->ShowSecurity(current.market, current.code.c_str());
}

void CJbfxView::PlaceShown()
{
    // The null checks matter because a resize can come before OnCreate. At 800 by 600 the left
    // strip gets 80 by 580 at (0, 20) and the function window 720 by 580 at (80, 20).
    if (m_top)
        m_top->setGeometry(0, 0, width(), kTopHeight);
    if (m_left)
        m_left->setGeometry(0, kTopHeight, kLeftWidth, std::max(0, height() - kTopHeight));
    if (CJbfxGnWnd* w = Shown())
        w->setGeometry(kLeftWidth, kTopHeight, std::max(0, width() - kLeftWidth), std::max(0, height() - kTopHeight));
}

void CJbfxView::resizeEvent(QResizeEvent* e)
{
    plat::WndWidget::resizeEvent(e);
    PlaceShown();
}

void CJbfxView::showEvent(QShowEvent* e)
{
    plat::WndWidget::showEvent(e);
    if (m_watching)
        return;
    // The result is kept, so a watch that could not be set up is tried again at the next show.
    m_watching = plat::WatchFrameActivation(this, [this](bool mine) {
        // Comparing with the registry's current view drops repeated reports of the same state.
        if (mine != (ViewRegistry().m_currentView == this))
            OnActivateView(mine);
    });
}

void CJbfxView::OnPaint(CDC* dc)
{
    // Under the strips and the function window; all of it while no
    // setting was found.
    dc->FillSolidRect(0, 0, width(), height(), SchemeColour(21));
}

LRESULT CJbfxView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SKINTAB_CHANGED: {
        const auto* info = reinterpret_cast<const TabChangeInfo*>(lParam);
        if (!info)
            return 0;
        if (info->stripId == kTopStripId)
            OnMainChanged(info->newIndex);
        else if (info->stripId == kLeftStripId)
            ShowSelection();
        return 0;
    }
    case kMsgShowSecurity:
        ShowCurrentSecurity();
        return 0;
    case WM_ERASEBKGND:
        if (m_noSetting) {
            Invalidate();
            update();
        }
        // Says the background is dealt with, since OnPaint fills the whole client area.
        return 1;
    default: return plat::WndWidget::OnMessage(message, wParam, lParam);
    }
}

bool OpenJbfxView(const std::function<bool(QWidget* view)>& placeInFrame)
{
    // A view that fails to be made or placed is deleted here, so placeInFrame must not delete it
    // itself when it returns false.
    auto* view = new CJbfxView;
    if (view->OnCreate() != 0) {
        delete view;
        return false;
    }
    if (placeInFrame && !placeInFrame(view)) {
        delete view;
        return false;
    }
    view->OnInitialUpdate();
    return true;
}

void CJbfxView::ShowCurrentSecurity()
{
    if (CJbfxGnWnd* w = Shown()) {
        const SecurityRef current = JbfxCurrentSecurity();
        w->ShowSecurity(current.market, current.code.c_str());
    }
}

bool CJbfxView::TakeChosen(const StockRecord* security, bool extended)
{
    (void)extended;
    if (!security)
        return false;
    // The length is bounded, so a code that fills its field with no closing zero is still read
    // correctly.
    const SecurityRef chosen{std::string(security->code, strnlen(security->code, sizeof security->code)),
                             static_cast<int16_t>(security->market)};
    if (FundamentalsHost* host = FundamentalsHost::Get()) {
        // Kept first, because ShowCurrentSecurity asks for the current security again instead of
        // taking it from here.
        host->KeepSecurity(chosen);
        ShowCurrentSecurity();
    } else if (CJbfxGnWnd* w = Shown()) {
        w->ShowSecurity(chosen.market, chosen.code.c_str());
    }
    return true;
}
