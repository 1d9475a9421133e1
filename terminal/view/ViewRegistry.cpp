/*
 * Keeps the open views in three parallel vectors, so one index names the same view, title and
 * class in each, next to per-class counts and the current, previous and return view pointers.
 * Adding a view makes it current at once, later activations move the pointers, and removal clears
 * those that name the leaving view. The single instance is built by the first call of the accessor
 * at the end, which also publishes its address in the application globals.
 */
#include "terminal/view/ViewRegistry.h"

#include "terminal/shell/app/AppGlobals.h"

namespace {

// Gives -1 for a class outside the count table; such a view is still listed but never counted.
int CountedIndex(ViewClass c)
{
    const int i = static_cast<int>(c);
    return i >= 0 && i < kViewClassCount ? i : -1;
}

} // namespace

CViewRegistry::CViewRegistry() = default;

CViewRegistry::~CViewRegistry() { Clear(); }

void CViewRegistry::AddView(const char* title, CTerminalView* view)
{
    if (m_closing || !view)
        return;
    m_views.push_back(view);
    m_titles.emplace_back(title ? title : "");
    m_classes.push_back(view->GetViewClass());
    m_previousView = m_currentView;
    m_currentView = view;
    if (const int i = CountedIndex(m_classes.back()); i >= 0)
        ++m_classCounts[i];
}

int CViewRegistry::IndexOf(const CTerminalView* view) const
{
    for (size_t i = 0; i < m_views.size(); ++i)
        if (m_views[i] == view)
            return static_cast<int>(i);
    return -1;
}

void CViewRegistry::RemoveView(CTerminalView* view)
{
    if (m_closing || m_views.empty())
        return;
    const int at = IndexOf(view);
    if (at < 0)
        return;
    // The count is lowered before the erasures, while the index still names this view's own class
    // entry.
    if (const int i = CountedIndex(m_classes[static_cast<size_t>(at)]); i >= 0 && m_classCounts[i] > 0)
        --m_classCounts[i];
    m_views.erase(m_views.begin() + at);
    m_classes.erase(m_classes.begin() + at);
    m_titles.erase(m_titles.begin() + at);
    if (m_previousView == view)
        m_previousView = nullptr;
    if (m_returnView == view)
        m_returnView = nullptr;
    // Readers use the current view at any time; it must not outlive the view.
    if (m_currentView == view)
        m_currentView = nullptr;
}

void CViewRegistry::SetViewTitle(const char* title, CTerminalView* view)
{
    if (m_closing || m_views.empty())
        return;
    const int at = IndexOf(view);
    if (at >= 0)
        m_titles[static_cast<size_t>(at)] = title ? title : "";
}

void CViewRegistry::SetActiveView(BOOL activate, CTerminalView* view)
{
    if (!activate || !view)
        return;
    // Activating the current view again must not shift the pointers, or the previous view would
    // become the current one.
    if (view != m_currentView) {
        m_previousView = m_currentView;
        m_currentView = view;
    }
    // The flag lasts for one activation. With return view A and the flag set, activating B leaves
    // A as return view; activating C after that makes C the return view.
    if (m_keepReturnView)
        m_keepReturnView = 0;
    else
        m_returnView = view;
}

void CViewRegistry::Clear()
{
    m_views.clear();
    m_titles.clear();
    m_classes.clear();
}

CViewRegistry& ViewRegistry()
{
    // Made on first use (the first view, or the shell's start-up), and named
    // in the application context from then on.
    static CViewRegistry* registry = [] {
        static CViewRegistry instance;
        AppGlobals().viewRegistry = &instance;
        return &instance;
    }();
    return *registry;
}
