/*
 * Ties kind names to view classes and runs the opener registered for a kind. A name is first
 * turned into its class, whose number is then the index into the factory array. Other is -1, so it
 * has to be ruled out before that index is used.
 */
#include "terminal/view/ViewKinds.h"

#include "terminal/market/StockRecord.h"

#include <cstring>

namespace {

struct KindName {
    const char* name;
    ViewClass viewClass;
};

// Row order is free, since each row carries its class. A kind name may differ from the enumerator,
// as "WebInfo" does, so look names up here.
constexpr KindName kKinds[] = {
    {"BigMenu", ViewClass::BigMenu}, {"Grid", ViewClass::Grid},     {"News", ViewClass::News},
    {"Txt", ViewClass::Txt},         {"His", ViewClass::His},       {"Com", ViewClass::Com},
    {"Com2", ViewClass::Com2},       {"WebInfo", ViewClass::IEBrowser}, {"Cjzx", ViewClass::Cjzx},
    {"Jbfx", ViewClass::Jbfx},       {"Prexq", ViewClass::Prexq},   {"ExternGn", ViewClass::ExternGn},
};

} // namespace

ViewClass CViewKinds::ClassOfKind(const char* kind)
{
    if (!kind)
        return ViewClass::Other;
    for (const KindName& k : kKinds)
        if (std::strcmp(k.name, kind) == 0)
            return k.viewClass;
    return ViewClass::Other;
}

const char* CViewKinds::KindOfClass(ViewClass viewClass)
{
    for (const KindName& k : kKinds)
        if (k.viewClass == viewClass)
            return k.name;
    return "";
}

bool CViewKinds::SetFactory(const char* kind, ViewFactory factory)
{
    const ViewClass c = ClassOfKind(kind);
    if (c == ViewClass::Other)
        return false;
    // An empty factory overwrites the old one, after which HasFactory and Open give false for the
    // kind.
    m_factories[static_cast<int>(c)] = std::move(factory);
    return true;
}

bool CViewKinds::HasFactory(const char* kind) const
{
    const ViewClass c = ClassOfKind(kind);
    return c != ViewClass::Other && static_cast<bool>(m_factories[static_cast<int>(c)]);
}

bool CViewKinds::Open(const char* kind) const
{
    const ViewClass c = ClassOfKind(kind);
    if (c == ViewClass::Other || !m_factories[static_cast<int>(c)])
        return false;
    // A view that cannot be made must not take the frame down with it.
    try {
        return m_factories[static_cast<int>(c)]();
    } catch (...) {
        return false;
    }
}

CViewKinds& ViewKinds()
{
    // Built at the first call, so factories can be registered from any start-up code.
    static CViewKinds kinds;
    return kinds;
}

// Hands the choice to TakeSecurity, so a view that overrides just that also takes choices from the
// genie, except those of extended markets.
bool CTerminalView::TakeChosen(const StockRecord* security, bool extended)
{
    if (!security || extended)
        return false;
    const std::string code(security->code, strnlen(security->code, sizeof security->code));
    return TakeSecurity(code.c_str(), security->market);
}
