#pragma once
// The one process-wide list of the open views of the terminal's frame.
// Views register while they live, report their activation and deregister
// when they go. Once the main frame closes (closing flag), registration,
// removal and renaming do nothing, so views destroyed during shutdown no
// longer touch it. GUI thread only; the fields are read directly.

#include "terminal/view/ViewKinds.h"

#include <string>
#include <vector>

class CViewRegistry {
public:
    CViewRegistry();
    virtual ~CViewRegistry();
    CViewRegistry(const CViewRegistry&) = delete;
    CViewRegistry& operator=(const CViewRegistry&) = delete;

    void AddView(const char* title, CTerminalView* view);
    void RemoveView(CTerminalView* view);
    void SetViewTitle(const char* title, CTerminalView* view);
    int GetCount() const { return static_cast<int>(m_views.size()); }
    // Activation handler of every view, with the class library's flag.
    void SetActiveView(BOOL activate, CTerminalView* view);
    // Empties both lists; counts and pointers stay.
    void Clear();

    // The view at an index, nullptr outside the list.
    CTerminalView* GetView(int index) const
    {
        return index >= 0 && index < GetCount() ? m_views[static_cast<size_t>(index)] : nullptr;
    }
    int IndexOf(const CTerminalView* view) const;
    // The registered class of the view at an index (Other outside the list).
    ViewClass GetViewClassAt(int index) const
    {
        return index >= 0 && index < GetCount() ? m_classes[static_cast<size_t>(index)] : ViewClass::Other;
    }
    bool Contains(const CTerminalView* view) const { return view && IndexOf(view) >= 0; }
    int GetClassCount(ViewClass viewClass) const
    {
        const int i = static_cast<int>(viewClass);
        return i >= 0 && i < kViewClassCount ? m_classCounts[i] : 0;
    }

    std::vector<CTerminalView*> m_views;   // registration order
    std::vector<std::string> m_titles;     // one per view, same index
    int m_classCounts[kViewClassCount] = {};
    CTerminalView* m_currentView = nullptr;
    CTerminalView* m_previousView = nullptr;
    CTerminalView* m_returnView = nullptr;
    // Set by the frame's view switching: the next activation keeps the
    // return view (and clears the flag).
    int m_keepReturnView = 0;
    int m_closing = 0;

private:
    // The class each view had when it registered: a view that deregisters
    // from a base destructor can no longer be asked.
    std::vector<ViewClass> m_classes;
};

// The one registry of the process (also in AppGlobals().viewRegistry).
CViewRegistry& ViewRegistry();
