#include "trading/shell/frame/PaneViews.h"

#include <QPainter>
#include <QWidget>

#include "platform/gdi/Gdi.h"
#include "platform/wnd/WndWidget.h"
#include "trading/shell/ShellEnv.h"

// Stands in for the function trees, the quick list and the blank view
// until they land: a panel in the tree colour.
class CPlaceholderPageView : public plat::WndWidget {
public:
    CPlaceholderPageView(int pageId, int schemeSlot, QWidget* parent)
        : plat::WndWidget(parent), m_pageId(pageId), m_slot(schemeSlot)
    {
        setObjectName(QString::number(pageId));
    }
    int pageId() const { return m_pageId; }
    void OnPaint(CDC* dc) override
    {
        const CRect r = GetClientRect();
        dc->FillSolidRect(&r, wtshell::SchemeColour(m_slot));
    }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == 0x5542) {
            Invalidate();
            update();
            return 0;
        }
        return plat::WndWidget::OnMessage(message, wParam, lParam);
    }

private:
    int m_pageId;
    int m_slot;
};

plat::Wnd* CreatePageView(int pageId, QWidget* parent)
{
    auto* v = new CPlaceholderPageView(pageId, 5, parent);
    v->hide();
    return v;
}

plat::Wnd* CreateStartLeftView(QWidget* parent)
{
    return new CPlaceholderPageView(1903, 5, parent);
}

plat::Wnd* CreateStartRightView(QWidget* parent, bool /*largeWelcome*/)
{
    return new CPlaceholderPageView(0, 5, parent);
}

void OpenPageStartFunction(plat::Wnd* /*pageView*/) {}

void ReopenSelectedFunction(plat::Wnd* /*pageView*/) {}
