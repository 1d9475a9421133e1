#pragma once
// Views of the kinds whose view class has not landed yet: an empty view in a
// child frame that registers with the view registry, reports its activation
// and selects its kind's tool-bar set, so the first screen, window switching
// and closing all views work before the real views exist.

#include "platform/wnd/Wnd.h"
#include "terminal/view/ViewKinds.h"

#include <QWidget>

#include <string>

class CMainFrame;

// The window of the child frame that holds a view (fallback when none), and
// the activation of that frame in its area.
HWND ChildFrameWindowOf(const QWidget* view, HWND fallback);
void ActivateChildFrameOf(const QWidget* view);

// The tool-bar set a view of the class selects when activated (-1: none).
int ToolBarSetOfView(ViewClass viewClass);

class CPlaceholderView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    CPlaceholderView(ViewClass viewClass, const char* title);
    ~CPlaceholderView() override;

    ViewClass GetViewClass() const override { return m_class; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    QWidget* widget() override { return this; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    ViewClass m_class;
    std::string m_title;
};

// The twelve view kinds, in the order of their templates.
extern const char* const kTemplateKinds[12];

// Gives every kind without an opener one that makes a placeholder view in
// the frame.
void RegisterPlaceholderViewKinds(CMainFrame* frame);
