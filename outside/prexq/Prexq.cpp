#include "outside/prexq/Prexq.h"

namespace {
PrexqSchemeRecord& Record()
{
    static PrexqSchemeRecord r;
    return r;
}
bool g_loaded = false;
} // namespace

bool PrexqLoaded() { return g_loaded; }

void SetPrexqLoaded(bool loaded) { g_loaded = loaded; }

void PREXQ_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu)
{
    PrexqSchemeRecord& r = Record();
    ++r.calls;
    r.colours = colours;
    r.fonts = fonts;
    r.menu = menu;
}

const PrexqSchemeRecord& PrexqLastScheme() { return Record(); }

void PrexqResetRecord() { Record() = PrexqSchemeRecord{}; }
