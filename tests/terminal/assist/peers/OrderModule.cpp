// An order-entry library with the order module's functions, for the
// assistant pane's trading tab: it places a small trading window into the
// tab it is given, takes F5 in its pre-translation and writes every call to
// a log the tests read through OrderModuleLog(). OrderModuleSet() chooses
// its log-in-check setting and whether it is logged in.

#include "platform/wnd/Wnd.h"
#include "terminal/link/external/OrderEntryLink.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdio>
#include <string>

#define ORDER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_log;
int g_checkSetting = 0;
int g_loggedIn = 1;
QPointer<QWidget> g_window;

void OrderLog(const std::string& line) { g_log += line + ";"; }

QWidget* TradingWindow(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("OrderModuleWindow"));
    frame->setAutoFillBackground(true);
    frame->setStyleSheet(QStringLiteral("QFrame#OrderModuleWindow { background: #f4f1e8; }"));
    auto* box = new QVBoxLayout(frame);
    auto* title = new QLabel(QString::fromUtf16(u"普通委托 — 资金账号 1088 0000 2231"), frame);
    title->setStyleSheet(QStringLiteral("font-weight: bold"));
    box->addWidget(title);
    auto* form = new QFormLayout;
    auto field = [&](const char16_t* label, const char16_t* value) {
        auto* edit = new QLineEdit(QString::fromUtf16(value), frame);
        form->addRow(QString::fromUtf16(label), edit);
    };
    field(u"证券代码", u"600000");
    field(u"证券名称", u"浦发银行");
    field(u"委托价格", u"10.38");
    field(u"委托数量", u"6000");
    box->addLayout(form);
    auto* buy = new QPushButton(QString::fromUtf16(u"买入"), frame);
    auto* sell = new QPushButton(QString::fromUtf16(u"卖出"), frame);
    box->addWidget(buy);
    box->addWidget(sell);
    box->addStretch();
    frame->setGeometry(parent->rect());
    frame->show();
    return frame;
}

} // namespace

// The window entry points the order-entry bridge binds.
ORDER_EXPORT void* CreateOrdentaWnd(void* parent, const char* iniName)
{
    (void)parent;
    OrderLog(std::string("create:") + (iniName ? iniName : ""));
    return nullptr;
}

ORDER_EXPORT int FilterOrdentaDllMsg(OrderEntryMessage* m)
{
    (void)m;
    return 0;
}

ORDER_EXPORT void ProcessOrdentaDllIdle() {}

// The order module's functions.
ORDER_EXPORT int OrdentaLoginCheckSetting()
{
    OrderLog("setting");
    return g_checkSetting;
}

ORDER_EXPORT int OrdentaCheckLogin()
{
    OrderLog("check");
    return g_loggedIn ? 0x3 : 0x2;
}

ORDER_EXPORT int OrdentaPlaceWnd(HWND window, int zero)
{
    plat::Wnd* tab = plat::FromHandle(window);
    QWidget* parent = tab ? tab->widget() : nullptr;
    OrderLog("place:" + std::to_string(zero) + (parent ? ":tab" : ":none"));
    if (parent)
        g_window = TradingWindow(parent);
    return parent ? 1 : 0;
}

ORDER_EXPORT void OrdentaAreaShown(int shown)
{
    // Told after every size change of its tab: it fills the tab again.
    OrderLog("area:" + std::to_string(shown));
    if (g_window && g_window->parentWidget())
        g_window->setGeometry(g_window->parentWidget()->rect());
}

ORDER_EXPORT int OrdentaPreTranslateMsg(OrderEntryMessage* m)
{
    // Key-downs are logged; F5 (0x74) is the module's own key.
    if (!m || m->message != 0x0100)
        return 0;
    OrderLog("key:" + std::to_string(m->wParam));
    return m->wParam == 0x74 ? 1 : 0;
}

ORDER_EXPORT void OrdentaHideNotice() { OrderLog("hidden"); }

ORDER_EXPORT void OrdentaOrder(int action, int level, int market, const void* record, const char* name,
                               const char* price, int64_t volume)
{
    // The record starts with the security's code (six characters and NUL).
    const char* code = static_cast<const char*>(record);
    char line[160];
    std::snprintf(line, sizeof line, "order:%d:%d:%d:%.6s:%s:%s:%lld", action, level, market, code ? code : "",
                  name ? name : "", price ? price : "", static_cast<long long>(volume));
    OrderLog(line);
}

// For the tests.
ORDER_EXPORT const char* OrderModuleLog() { return g_log.c_str(); }
ORDER_EXPORT void OrderModuleClear() { g_log.clear(); }
ORDER_EXPORT void OrderModuleSet(int checkSetting, int loggedIn)
{
    g_checkSetting = checkSetting;
    g_loggedIn = loggedIn;
}
