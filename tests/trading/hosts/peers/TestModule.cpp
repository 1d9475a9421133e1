// A trading module for the host's tests: the six exports (one left out
// when TEST_MODULE_NO_EXIT is defined), a page that paints a marker into
// the host's view, and a log of every call. TestModule_Call hands a request
// to the client's callback as a module's own code would.

#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wnd/Wnd.h"
#include "trading/hosts/TradeModuleApi.h"

namespace {

// Plays the module's side of the host interface with three globals: the host's callback, the call
// log and the table of pages. ShowModule creates a page inside the host's widget, and ArrangeWnd
// later finds it by the same index to size it. TestModule_Call goes the other way, into the host,
// and so needs an earlier RegisterCallBack. The log has no reset and keeps growing while the
// module stays loaded.
ModuleCallbackFn g_callback = nullptr;
std::string g_log;

void Note(const std::string& line) { g_log += line + "\n"; }

class MarkerPage : public QWidget {
public:
    MarkerPage(QWidget* parent, int page) : QWidget(parent), m_page(page) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x20, 0x60, 0xC0));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QString("TEST MODULE PAGE %1").arg(m_page));
    }

private:
    int m_page;
};

// One slot per page index. The widgets belong to their Qt parent, the host's widget; the table
// only finds them again.
QWidget* g_pages[kMaxModulePages] = {};

} // namespace

extern "C" {

__attribute__((visibility("default"))) int GetModuleInfo(TradeModuleInfo* info)
{
    // Clearing everything first leaves the unused page names empty and the reserved bytes zero.
    std::memset(info, 0, sizeof(*info));
    info->type = 0;
    std::strcpy(info->tabName, "测试");
    std::strcpy(info->title, "测试模块");
    info->pageCount = 2;
    std::strcpy(info->pages[0], "模块下单");
    std::strcpy(info->pages[1], "模块查询");
    // The variable is read at each call, so a test can set it just before the host asks. The
    // ordinary values above are then overwritten.
    if (std::getenv("TEST_MODULE_OVERFULL")) {
        // A description past its bounds: 21 pages, no terminators.
        std::memset(info->tabName, 'T', sizeof(info->tabName));
        std::memset(info->title, 'N', sizeof(info->title));
        info->pageCount = 21;
        for (auto& page : info->pages)
            std::memset(page, 'P', sizeof(page));
        std::memset(info->reserved, 'R', sizeof(info->reserved));
    }
    Note("GetModuleInfo");
    return 1;
}

__attribute__((visibility("default"))) int RegisterCallBack(ModuleCallbackFn callback)
{
    g_callback = callback;
    Note("RegisterCallBack");
    return 1;
}

__attribute__((visibility("default"))) int InitModule(const char* programFolder, const char* userFolder, int zero)
{
    // Both folders must be non-null, since they are appended to a std::string directly.
    Note(std::string("InitModule(") + programFolder + "," + userFolder + "," + std::to_string(zero) + ")");
    return 1;
}

__attribute__((visibility("default"))) int ShowModule(HWND parent, int page, int zero)
{
    Note("ShowModule(" + std::to_string(page) + "," + std::to_string(zero) + ")");
    plat::Wnd* host = plat::FromHandle(parent);
    // The call is already logged at this point, so a refused request still shows in the log. It
    // returns 0 and creates no page.
    if (!host || !host->widget() || page < 0 || page >= kMaxModulePages)
        return 0;
    g_pages[page] = new MarkerPage(host->widget(), page);
    // Qt keeps a child added to an already visible parent hidden until it is shown explicitly.
    g_pages[page]->show();
    return 1;
}

__attribute__((visibility("default"))) int ArrangeWnd(int page, int cx, int cy)
{
    Note("ArrangeWnd(" + std::to_string(page) + "," + std::to_string(cx) + "," + std::to_string(cy) + ")");
    // An index out of range, or one whose page was never shown, is skipped, yet the result is
    // still 1.
    if (page >= 0 && page < kMaxModulePages && g_pages[page])
        g_pages[page]->setGeometry(0, 0, cx, cy);
    return 1;
}

#ifndef TEST_MODULE_NO_EXIT
__attribute__((visibility("default"))) int ExitModule()
{
    Note("ExitModule");
    return 1;
}
#endif

__attribute__((visibility("default"))) const char* TestModule_Log() { return g_log.c_str(); }

__attribute__((visibility("default"))) int TestModule_Call(int type, void* request, ModuleResult* result,
                                                           void** out)
{
    Note("Call(" + std::to_string(type) + ")");
    // Without a registered callback the result is -1, and result and out are left untouched. The
    // parameters the test cannot choose are passed as 0.
    return g_callback ? g_callback(type, request, 0, result, 0, 0, out) : -1;
}

} // extern "C"
