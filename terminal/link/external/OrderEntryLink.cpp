/*
 * Loads the order-entry library and its two companions at run time and forwards calls to them
 * through function pointers. One record behind Link() holds the module handles and the pointers,
 * and its mere existence says that loading was tried. OpenOrderEntryWindow creates it, the filter
 * and idle calls use whatever it holds, and FreeTradeLibraries removes it, after which the next
 * open would load afresh.
 */
#include "terminal/link/external/OrderEntryLink.h"

#include "platform/sys/Library.h"
#include "shared/ui/AppMessageBox.h"

#include <memory>

const char kOrdentaLibrary[] = "Ordenta.dll";
const char kVocommLibrary[] = "Vocomm.dll";
const char kNetloLibrary[] = "netlo.dll";
const char kOrdentaNotFoundText[] = "不能发现交易模块!";

namespace {

std::unique_ptr<OrderEntryLink>& Link()
{
    static std::unique_ptr<OrderEntryLink> link;
    return link;
}

// Null when the export is missing. The cast checks nothing, so Fn must match the exported
// signature exactly.
template <typename Fn>
Fn Bind(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

// The first call's loading; false on the first missing piece.
bool LoadLibraries(OrderEntryLink& link, HWND parent)
{
    // Each handle goes into the record at once, so FreeTradeLibraries can release it even when a
    // later step fails.
    link.vocomm = LoadLibraryA(kVocommLibrary);
    if (!link.vocomm)
        return false;
    auto enumerate = Bind<ClxEnumCommProtocolFn>(link.vocomm, "ClxEnumCommProtocol");
    if (!enumerate)
        return false;
    // The calls make the library enumerate its protocols; the answers are
    // not used.
    char name[kCommProtocolText] = {};
    char description[kCommProtocolText] = {};
    // 1 on the first call and 0 on the following ones; the loop ends at the first answer of 0 or
    // after kMaxCommProtocols calls.
    int first = 1;
    for (int i = 0; i < kMaxCommProtocols && enumerate(name, description, first) != 0; ++i)
        first = 0;

    link.netlo = LoadLibraryA(kNetloLibrary);
    if (!link.netlo)
        return false;
    auto init = Bind<ClxCommInitFn>(link.netlo, "ClxCommInit");
    if (!init)
        return false;
    init("yyy.ini", nullptr);

    link.ordenta = LoadLibraryA(kOrdentaLibrary);
    if (!link.ordenta) {
        AppMessageBox(parent, kOrdentaNotFoundText, MB_OK | MB_ICONERROR);
        return false;
    }
    // A missing export here does not fail the loading; the pointer stays null and its user tests
    // it before the call.
    link.createWnd = Bind<CreateOrdentaWndFn>(link.ordenta, "CreateOrdentaWnd");
    link.filterMsg = Bind<FilterOrdentaDllMsgFn>(link.ordenta, "FilterOrdentaDllMsg");
    link.idle = Bind<ProcessOrdentaDllIdleFn>(link.ordenta, "ProcessOrdentaDllIdle");
    return true;
}

} // namespace

const OrderEntryLink* GetOrderEntryLink() { return Link().get(); }

int OpenOrderEntryWindow(HWND parent, bool iniFlag)
{
    if (!Link()) {
        // The record exists before the first library is tried, so a failed
        // first call is not repeated (nor its message shown again).
        Link() = std::make_unique<OrderEntryLink>();
        if (!LoadLibraries(*Link(), parent))
            return 0;
    }
    if (Link()->createWnd)
        Link()->createWnd(parent, iniFlag ? "@yyy.ini" : "yyy.ini");
    return 1;
}

int OrderEntryFilterMessage(OrderEntryMessage* message)
{
    const OrderEntryLink* link = Link().get();
    if (!link || !link->filterMsg || !message)
        return 0;
    return link->filterMsg(message);
}

bool OrderEntryIdle()
{
    const OrderEntryLink* link = Link().get();
    if (link && link->idle)
        link->idle();
    return false;
}

void FreeTradeLibraries()
{
    std::unique_ptr<OrderEntryLink>& link = Link();
    if (!link)
        return;
    // Frees in the reverse of the loading order.
    if (link->ordenta)
        FreeLibrary(link->ordenta);
    if (link->netlo)
        FreeLibrary(link->netlo);
    if (link->vocomm)
        FreeLibrary(link->vocomm);
    // The pointers into the unloaded code go with the record, so later filter and idle calls find
    // nothing to call.
    link.reset();
}
