// The Level-2 slot units: one design, a table of requests and captions.

#include "terminal/charts/side/L2SlotUnits.h"

#include "terminal/charts/side/SideUnits.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QWidget>

#include <algorithm>
#include <new>

namespace {

// Draws the headings of four Level-2 ranking panels and requests their data, with one shared class
// and a table that supplies each panel's request and captions. A reset marks the data as not ready
// and may send the request, and the screen's timer repeats that reset. Painting shows an upper and
// a lower list, or one of them over the full height, depending on a mode that a mouse message
// switches.
constexpr uint32_t kL2SlotTimer = 4371; // the screen's 12-second timer

// A null caption leaves its column heading out, and a null title leaves out the whole list. The
// lambdas give requests with different parameters one signature; the industry request ignores its
// second number.
const L2SlotKind kL2SlotKinds[] = {
    {UT_SCANCEL, [](CHqProtocol& p, const QuoteRequest& req, int a, int b) { return p.ReqL2CancelRanking(req, a, b); },
     "委卖撤单", "委买撤单", "撤单量", "委托价"},
    {UT_TCANCEL,
     [](CHqProtocol& p, const QuoteRequest& req, int a, int b) { return p.ReqL2CumCancelRanking(req, a, b); },
     "委卖撤单", "委买撤单", "撤单量", nullptr},
    {UT_WTRANK, [](CHqProtocol& p, const QuoteRequest& req, int a, int b) { return p.ReqL2OrderRanking(req, a, b); },
     "委卖排名", "委买排名", "委托量", "成交量"},
    // The industry list's amount stands where the others have their second
    // column; the securities below it have no header.
    {UT_HYCJ, [](CHqProtocol& p, const QuoteRequest& req, int a, int) { return p.ReqL2IndustryTurnover(req, a); },
     "行业成交额排名", nullptr, nullptr, "成交额"},
};

void L2SlotArrowCursor(HWND view)
{
    // The cast yields null when the handle's object is not a QWidget, and then the cursor is left
    // alone.
    if (auto* w = view ? dynamic_cast<QWidget*>(plat::FromHandle(view)) : nullptr)
        w->setCursor(Qt::ArrowCursor);
}

} // namespace

// The result points into the static table, so it stays valid and must not be freed. An unknown
// type gives null, which Reset and PaintUnit test for.
const L2SlotKind* L2SlotKindOf(int type)
{
    for (const L2SlotKind& k : kL2SlotKinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

CL2SlotUnit::CL2SlotUnit(const UnitCreateInfo* info, int type) : CUnit(info), m_kind(L2SlotKindOf(type))
{
    unboundRule = UnboundRule::Background;
}

CL2SlotUnit::~CL2SlotUnit() = default;

// Halves are rounded down: a height of 301 gives 150 for each list.
int CL2SlotUnit::UpperHeight() const { return clientRect.bottom / 2; }

int CL2SlotUnit::LowerHeight() const { return clientRect.bottom / 2; }

int CL2SlotUnit::ZoomAt(int y) const { return y < clientRect.bottom / 2 ? 1 : 2; }

// The ready mark is cleared even when nothing can be sent.
void CL2SlotUnit::Reset(bool send)
{
    dataReady = 0;
    CHqProtocol* proto = HqProtocol();
    if (!send || !TableState().online || !proto || !m_kind)
        return;
    m_kind->request(*proto, BeginRequest(0), first, second);
    ++requests;
}

bool CL2SlotUnit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

int CL2SlotUnit::OnTimer(uint32_t id)
{
    // The word 0 is what makes OnReset send, so each tick of this timer fetches the ranking anew.
    if (id == kL2SlotTimer)
        ProcessMsg(UM_RESET, 0, 0);
    return 1;
}

int CL2SlotUnit::OnReset(uint32_t word)
{
    Reset(word == 0);
    return 1;
}

int CL2SlotUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_MOUSEFIRST:
        if (ownerView)
            L2SlotArrowCursor(ownerView->UnitHostWindow());
        return 1;
    case UM_MOUSEFIRST + 1:
        return 1;
    case UM_MOUSEFIRST + 3: {
        // The upper 16 bits hold the vertical position, read as signed so that negative values
        // survive. Subtracting the unit's top makes it local: 300 with a top of 100 gives 200.
        const int y = static_cast<int16_t>(lParam >> 16) - rect.top;
        // Any enlarged list goes back to the split view; from the split view the position picks
        // list 1 or 2.
        mode = mode != 0 ? 0 : ZoomAt(y);
        PaintUnit();
        return 1;
    }
    default:
        return BaseMessage(message, wParam, lParam);
    }
}

// Reads m_kind without a test, so callers must have checked it, as PaintUnit does.
void CL2SlotUnit::DrawList(CDC* dc, const char* title, int top, int height) const
{
    if (!title || !ListShown(height))
        return;
    CGdiResourceSet& gdi = GdiResources();
    const int w = clientRect.right;
    // Three columns inside a margin of 3 on each side: a width of 306 gives c 100, x1 103 and x2
    // 203.
    const int c = (w - 6) / 3, x1 = c + 3, x2 = 2 * (w - 6) / 3 + 3;
    const COLORREF text = SchemeColour(kSlotChartText);
    gdi.TextOutF(nullptr, dc, 3, top, text, "%s", ConvertText(title));
    if (m_kind->column1)
        gdi.TextOutRightF(nullptr, dc, x1, top, text, c, "%s", ConvertText(m_kind->column1));
    if (m_kind->column2)
        gdi.TextOutRightF(nullptr, dc, x2, top, text, c, "%s", ConvertText(m_kind->column2));
    gdi.DrawDottedLine(dc, 0, top + 16, w, top + 16, SchemeColour(kSlotAxes), 2);
}

void CL2SlotUnit::PaintUnit()
{
    PaintThroughBitmap([this](CDC* dc) {
        CGdiResourceSet& gdi = GdiResources();
        dc->SetBkMode(TRANSPARENT);
        CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 4) : nullptr;
        DrawPanelFrame(dc);
        const int w = clientRect.right, h = clientRect.bottom;
        // An index or an extended security gets the empty frame only.
        if (m_kind && h >= 20 && !isIndex && !isExtended) {
            if (mode == 1) {
                DrawList(dc, m_kind->upperTitle, 2, h);
            } else if (mode == 2) {
                DrawList(dc, m_kind->lowerTitle, 2, h);
            } else {
                const int split = UpperHeight();
                DrawList(dc, m_kind->upperTitle, 2, split);
                CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
                CPen* old = dc->SelectObject(&pen);
                DrawLine(dc, 0, split, w, split);
                // The old pen is put back before the local one goes out of scope at the end of
                // this branch.
                dc->SelectObject(old);
                DrawList(dc, m_kind->lowerTitle, split + 2, LowerHeight());
            }
        }
        if (oldFont)
            gdi.RestoreFont(dc, oldFont);
    });
}

CSCancelUnit::CSCancelUnit(const UnitCreateInfo* info) : CL2SlotUnit(info, UT_SCANCEL) {}
CTCancelUnit::CTCancelUnit(const UnitCreateInfo* info) : CL2SlotUnit(info, UT_TCANCEL) {}
CWtRankUnit::CWtRankUnit(const UnitCreateInfo* info) : CL2SlotUnit(info, UT_WTRANK) {}

CHycjUnit::CHycjUnit(const UnitCreateInfo* info) : CL2SlotUnit(info, UT_HYCJ) {}

// The upper list is capped at 189 pixels and the lower one takes the rest: a height of 400 splits
// into 189 and 211, and a height of 189 or less leaves the lower list nothing.
int CHycjUnit::UpperHeight() const { return std::min<int>(clientRect.bottom, 189); }

int CHycjUnit::LowerHeight() const { return clientRect.bottom - UpperHeight(); }

int CHycjUnit::ZoomAt(int y) const { return y < clientRect.bottom - 104 ? 1 : 2; }

// As with the other makers here, a failed allocation gives null and no exception.
CUnit* MakeSCancelUnit(const UnitCreateInfo& info) { return new (std::nothrow) CSCancelUnit(&info); }
CUnit* MakeTCancelUnit(const UnitCreateInfo& info) { return new (std::nothrow) CTCancelUnit(&info); }
CUnit* MakeWtRankUnit(const UnitCreateInfo& info) { return new (std::nothrow) CWtRankUnit(&info); }
CUnit* MakeHycjUnit(const UnitCreateInfo& info) { return new (std::nothrow) CHycjUnit(&info); }
