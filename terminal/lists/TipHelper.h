#pragma once
// Shows a security's mark text when the mouse rests on the mark symbol a
// view has drawn. Views register the symbols' rectangles while painting and
// drop them before they paint again. One instance, made by the main frame.

#include "terminal/view/SecurityMarks.h"

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <QPoint>

#include <memory>
#include <string>
#include <vector>

class CTitleToolTip;
class QWidget;
struct StockRecord;

struct TipHotRect {
    QWidget* window = nullptr; // null: any window
    RECT rect{};               // client coordinates of the window
    StockRecord* stock = nullptr;
};

class CTipHelper : public MarkTips {
public:
    static constexpr int kMoveThreshold = 5;

    explicit CTipHelper(QWidget* owner);
    virtual ~CTipHelper();

    int Create();
    int AddTool(QWidget* window, const char* text, const RECT* rect, UINT id);
    void AddHotRect(const RECT& rect, StockRecord* stock, QWidget* window);
    // A note mark drawn on a view (toolTipData is its QWidget).
    void AddMarkTip(void* toolTipData, const RECT& rect, const StockRecord* record) override;
    // Shows or hides the tip for a point of a window.
    void OnMouseMove(const QPoint& point, QWidget* window);
    bool GetTipTextAt(std::string* out, int x, int y, QWidget* window) const;
    void RemoveWindowRects(QWidget* window);

    const std::vector<TipHotRect>& HotRects() const { return m_hot; }
    const std::string& ShownText() const { return m_shown; }
    CTitleToolTip* ToolTip() const { return m_tip.get(); }

private:
    QWidget* m_owner = nullptr;
    std::unique_ptr<CTitleToolTip> m_tip;
    std::vector<TipHotRect> m_hot;
    std::string m_shown;
};

