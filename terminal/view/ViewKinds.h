#pragma once
// The kinds of view the terminal's frame opens, and what the core's look-up
// and chart-routing functions need of a view.
//
// Each view class has a short kind name ("Grid", "Com", ...), which is also
// the document name of its template. The shell registers a factory per kind
// once the view class exists; a kind without a factory is known but cannot
// be opened (the opener gives null and changes nothing).

#include "platform/base/WinTypes.h"
#include "terminal/link/QuoteReplyTarget.h"

#include <cstdint>
#include <functional>
#include <string>

struct StockRecord;
struct SecurityRef;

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

// The paging context that goes with a list of securities handed to a chart
// or text view: a 34-byte header, then the list's security numbers. A
// nonzero first word marks the list as a window onto a longer list that its
// owner loads piecewise; the main window fetches the next window into the
// numbers (message 4058, the context's address in wParam) before it returns.
// The header's fields sit at fixed offsets, little-endian.
struct GridListState {
    static constexpr int kWindow = 0;       // 32-bit: nonzero, a window onto a longer list
    static constexpr int kCategory = 4;     // 32-bit: list kind (below 50 main server, 50-99 extended)
    static constexpr int kSortField = 8;    // 16-bit: the owner's sort column
    static constexpr int kWindowStart = 10; // 32-bit: start of the loaded window in the longer list
    static constexpr int kListLength = 14;  // 32-bit: length of the longer list
    static constexpr int kWindowSize = 18;  // 32-bit: rows of a window (paging backwards, fetching)
    static constexpr int kLoadedCount = 22; // 32-bit: entries loaded from the window start
    static constexpr int kOrder = 26;       // 32-bit: 1 descending, 2 ascending, 0 unsorted
    static constexpr int kOwnerView = 30;   // 32-bit: the window of the view that holds the context
    static constexpr int kHeaderSize = 34;
    static constexpr int kMaxNumbers = 6000;

    uint8_t bytes[kHeaderSize];
    int16_t numbers[kMaxNumbers];

    int32_t Int(int offset) const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                                    static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                                    static_cast<uint32_t>(bytes[offset + 3]) << 24);
    }
    void SetInt(int offset, int32_t value)
    {
        const uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    int16_t SortField() const
    {
        return static_cast<int16_t>(static_cast<uint16_t>(bytes[kSortField] | bytes[kSortField + 1] << 8));
    }
    void SetSortField(int16_t value)
    {
        bytes[kSortField] = static_cast<uint8_t>(static_cast<uint16_t>(value));
        bytes[kSortField + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    }
};
static_assert(sizeof(GridListState) == 12034, "the paging context is 34 bytes of header and 6000 numbers");

// A view as the core sees it. The view classes of the shell, lists, charts
// and information panes derive from it; the defaults are the answers of a
// view that does not have the feature.
class CTerminalView : public QuoteReplyTarget {
public:
    virtual ~CTerminalView() = default;

    // A quote reply the frame routes to the view; a view that asks for no
    // quotes ignores it.
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override
    {
        (void)link;
        (void)header;
        (void)body;
        (void)length;
    }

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

    // What the frame's dispatcher asks the active view.
    // Fixed chart screens: their kind (1 intraday, 2 analysis, 3-6 the full
    // single-unit screens, 7 and 8 multi-security), 0 for other views; the
    // next trade list they build is the daily report instead.
    virtual int ScreenType() { return 0; }
    virtual void ArmDailyList() {}
    // A security typed or chosen while the view is active: true when the
    // view took it (multi-security chart screens, the advanced-quotes view).
    virtual bool TakeSecurity(const char* code, int market)
    {
        (void)code;
        (void)market;
        return false;
    }
    // A security chosen in the keyboard genie while the view is active
    // (extended: one of the extended markets): true when the view shows it
    // itself; otherwise the chart screen opens with it.
    virtual bool TakeChosen(const StockRecord* security, bool extended);
    // Chart screens: show the security (message 2231 from outside shows the
    // one their kind keeps). Other views ignore it.
    virtual void ShowGiven(const SecurityRef& security) { (void)security; }
    // Chart screens: show the security with the screen command that goes
    // with it (message 2234 from outside takes the one their kind keeps).
    virtual void ShowWithCommand(const SecurityRef& security, int command)
    {
        (void)security;
        (void)command;
    }
    // Fundamentals and text views: show their kind's security again (what
    // message 2231 or 2226 from outside does).
    virtual void ShowCurrentSecurity() {}
    // True when the view's own Escape handling took the key.
    virtual bool TakeEscape() { return false; }
    // Custom layouts: a shown quote-list unit; the analysis toggle of the
    // active unit (false when the view has none); a repaint of every unit
    // (the chart style changed).
    virtual bool HasQuoteList() { return false; }
    virtual bool ToggleAnalysis() { return false; }
    virtual void RepaintView() {}
    // The view's own state of a menu command (enabled, checked, and a
    // display text when the view words it its own way); false when the
    // view has none for it.
    struct MenuState {
        bool enabled = true;
        bool checked = false;
        std::string text; // Big5, empty: the menu's own
    };
    virtual bool MenuCommandState(UINT id, MenuState* state)
    {
        (void)id;
        (void)state;
        return false;
    }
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
