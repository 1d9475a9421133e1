/*
 * Logs service calls by name in one process-wide list, runs the module scan through a replaceable
 * hook, and registers blank white pages for tab kinds that have no page class.
 */
#include "terminal/shell/frame/ShellServices.h"

#include "shared/controls/bars/MyTabControlBar.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

void Record(const char* name) { ShellServiceCalls().emplace_back(name); }

// An empty page of a tab bar, standing in for a page class of a later
// subsystem.
class CPlaceholderPage : public QWidget, public plat::Wnd {
public:
    explicit CPlaceholderPage(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }
    QWidget* widget() override { return this; }
};

} // namespace

std::vector<std::string>& ShellServiceCalls()
{
    // Built on the first call, so code running early in start-up can already log.
    static std::vector<std::string> calls;
    return calls;
}

std::function<int()>& ScanModulesHook()
{
    static std::function<int()> hook;
    return hook;
}

int ScanModules()
{
    Record("ScanModules");
    // With no loader set the count is 0; the call is logged either way.
    return ScanModulesHook() ? ScanModulesHook()() : 0;
}

void RegisterPlaceholderTabKinds()
{
    // Kinds already registered keep their own page.
    for (const char* kind : {"CWebTree", "CGnTree", "CZxTree", "CGpTree", "CZbTree", "CAssisWnd"})
        if (!CMyTabControlBar::IsTabKind(kind))
            CMyTabControlBar::RegisterTabKind(kind, [](QWidget* parent) -> plat::Wnd* {
                return new CPlaceholderPage(parent);
            });
}
