/*
 * Keeps a pointer to one shared record, falling back to a function-local static on first use.
 */
#include "terminal/market/CoreGlobals.h"

namespace {
CCoreGlobals* g_coreGlobals = nullptr;
} // namespace

CCoreGlobals& CoreGlobals()
{
    if (!g_coreGlobals) {
        static CCoreGlobals own;
        g_coreGlobals = &own;
    }
    return *g_coreGlobals;
}

void UseCoreGlobals(CCoreGlobals* globals) { g_coreGlobals = globals; }
