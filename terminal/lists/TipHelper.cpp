/*
 * Keeps rectangles tied to stock records and turns a mouse position into the mark text of the
 * first matching rectangle that has one. Entries only pile up until RemoveWindowRects drops them,
 * so a view clears its own before it registers new ones. OnMouseMove records the text found even
 * without a tip control; showing it needs Create to have run first.
 */
#include "terminal/lists/TipHelper.h"

#include "shared/controls/TitleToolTip.h"
#include "terminal/view/SecurityMarks.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The last point acted on, shared by every window.
QPoint g_lastPoint(0, 0);

constexpr int kTipWidth = 440;
constexpr int kInitialDelayMs = 500;
constexpr int kDelayInitial = 3; // TTDT_INITIAL

} // namespace


CTipHelper::CTipHelper(QWidget* owner) : m_owner(owner) {}

CTipHelper::~CTipHelper()
{
    // The registration is withdrawn only while it still points here, so an instance provided later
    // stays in place.
    if (MarkTips::Get() == this)
        MarkTips::Provide(nullptr);
}

void CTipHelper::AddMarkTip(void* toolTipData, const RECT& rect, const StockRecord* record)
{
    AddHotRect(rect, const_cast<StockRecord*>(record), static_cast<QWidget*>(toolTipData));
}

int CTipHelper::Create()
{
    if (!m_owner)
        return 0;
    m_tip = std::make_unique<CTitleToolTip>();
    if (!m_tip->Create(m_owner))
        return 0;
    m_tip->Activate(FALSE);
    m_tip->SetMaxTipWidth(kTipWidth);
    m_tip->SetTitleMode(1);
    m_tip->SetDelayTime(kDelayInitial, kInitialDelayMs);
    return m_tip->AddTool(m_owner, "", nullptr, 0);
}

int CTipHelper::AddTool(QWidget* window, const char* text, const RECT* rect, UINT id)
{
    return m_tip ? m_tip->AddTool(window, text ? text : "", rect, id) : 0;
}

void CTipHelper::AddHotRect(const RECT& rect, StockRecord* stock, QWidget* window)
{
    if (!stock)
        return;
    // The entry holds bare pointers, so the record must outlive it.
    m_hot.push_back(TipHotRect{window, rect, stock});
}

bool CTipHelper::GetTipTextAt(std::string* out, int x, int y, QWidget* window) const
{
    for (const TipHotRect& hot : m_hot) {
        if (hot.window && hot.window != window)
            continue;
        // Right and bottom edges lie outside: left 10 and right 20 cover x from 10 to 19.
        if (x < hot.rect.left || x >= hot.rect.right || y < hot.rect.top || y >= hot.rect.bottom)
            continue;
        std::string text;
        if (GetStockMarkTip(text, hot.stock, 1) && !text.empty()) {
            if (out)
                *out = text;
            return true;
        }
    }
    if (out)
        out->clear();
    return false;
}

void CTipHelper::OnMouseMove(const QPoint& point, QWidget* window)
{
    // Distance counts from the last point acted on, so slow movement adds up. From (100, 100), a
    // move to (104, 104) is ignored and one to (105, 100) is handled.
    if (std::abs(point.x() - g_lastPoint.x()) < kMoveThreshold && std::abs(point.y() - g_lastPoint.y()) < kMoveThreshold)
        return;
    g_lastPoint = point;
    std::string text;
    const bool found = GetTipTextAt(&text, point.x(), point.y(), window);
    m_shown = text;
    if (!m_tip)
        return;
    m_tip->UpdateTipText(text.c_str(), window ? window : m_owner);
    m_tip->Activate(found ? TRUE : FALSE);
    if (found && window)
        m_tip->Pop(window, point);
}

void CTipHelper::RemoveWindowRects(QWidget* window)
{
    // Entries without a window go too, whichever window is being cleared.
    m_hot.erase(std::remove_if(m_hot.begin(), m_hot.end(),
                               [window](const TipHotRect& h) { return h.window == nullptr || h.window == window; }),
                m_hot.end());
}
