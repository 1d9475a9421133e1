// QorW, the market-analysis terminal. The application object does
// everything; view libraries register their view kinds here, before it
// starts, so the shell does not depend on them.
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/core/ViewKinds.h"
#include "terminal/shell/app/QorWApp.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>
#include <QMdiArea>

#include <string>

namespace {

// The chart screens ("Com") open in child frames of the main window.
bool OpenChartScreen()
{
    CMainFrame* frame = Shell().mainFrame;
    if (!frame)
        return false;
    ChartShellHooks& hooks = ChartShell();
    hooks.links[0] = Shell().links[0];
    hooks.links[1] = Shell().links[1];
    hooks.mainWindow = frame->GetSafeHwnd();
    hooks.viewParent = [frame]() -> QWidget* { return frame->MdiArea(); };
    CComView* view = OpenComView();
    if (!view)
        return false;
    if (!frame->CreateChildFrame(view)) {
        delete view;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ViewKinds().SetFactory("Com", OpenChartScreen);
    // The command line as one text, as the start-up compares it ("connect",
    // "nodetect").
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    CQorWApp theApp;
    return theApp.Run(line);
}
