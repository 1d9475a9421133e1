#pragma once
// The kinds of view the terminal's frame opens, and what the core's look-up
// and chart-routing functions need of a view.
//
// Each view class has a short kind name ("Grid", "Com", ...), which is also
// the document name of its template. The shell registers a factory per kind
// once the view class exists; a kind without a factory is known but cannot
// be opened (the opener gives null and changes nothing).

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>

// The twelve counted view classes, in the order of the registry's counts.
enum class ViewClass : int {
    Grid = 0,
    Txt,
    News,
    His,
    Com,
    Com2,
    BigMenu,
    IEBrowser,
    Cjzx,
    Jbfx,
    Prexq,
    ExternGn,
    Other = -1, // listed by the registry, not counted
};
constexpr int kViewClassCount = 12;

// The paging state of a quote list that goes with a security list.
struct GridListState {
    uint8_t bytes[12032];
};

// A view as the core sees it. The view classes of the shell, lists, charts
// and information panes derive from it; the defaults are the answers of a
// view that does not have the feature.
class CTerminalView {
public:
    virtual ~CTerminalView() = default;

    virtual ViewClass GetViewClass() const = 0;
    // The view's own window (chart commands go there) and its frame's
    // (WM_CLOSE goes there).
    virtual HWND GetViewWindow() const = 0;
    virtual HWND GetFrameWindow() const { return GetViewWindow(); }
    // Brings the frame forward and activates the view; nCmdShow -1 keeps
    // the frame's size state.
    virtual void ActivateFrame(int nCmdShow) = 0;

    // The security shown, -1 for none.
    virtual int GetCurrentStock() { return -1; }
    // Security numbers listed by the view (at most max); the count.
    virtual int GetStockList(int16_t* out, int max)
    {
        (void)out;
        (void)max;
        return 0;
    }
    // Quote lists: their paging state; false when there is none.
    virtual bool GetGridState(GridListState& out)
    {
        (void)out;
        return false;
    }

    // Chart screens: the paging list (count -1 drops it; state may be null).
    virtual void SetStockList(const int16_t* list, int count, int current, const GridListState* state)
    {
        (void)list;
        (void)count;
        (void)current;
        (void)state;
    }
    // 0 when the view has a list and the security is not in it; else 1 and
    // the view moves to it.
    virtual int FindInStockList(int market, const char* code)
    {
        (void)market;
        (void)code;
        return 1;
    }
    // Composite screens: whether the layout switches its security itself.
    virtual bool CanSwitchStock() { return false; }
    virtual void SwitchToStock(int stockNumber) { (void)stockNumber; }
};

// Opens a new document of the kind: makes its frame and view, which
// registers itself with the view registry. Returns false when it failed.
using ViewFactory = std::function<bool()>;

class CViewKinds {
public:
    // Kind name -> class; Other for a name that is not a kind (exact case).
    static ViewClass ClassOfKind(const char* kind);
    // The kind name of a counted class; "" for Other.
    static const char* KindOfClass(ViewClass viewClass);

    // Sets (or, with an empty factory, removes) the opener of a kind; false
    // for a name that is not a kind.
    bool SetFactory(const char* kind, ViewFactory factory);
    bool HasFactory(const char* kind) const;
    // Runs the kind's opener; false when there is none or it failed.
    bool Open(const char* kind) const;

private:
    ViewFactory m_factories[kViewClassCount];
};

// The one table of openers of the process.
CViewKinds& ViewKinds();
