#include "outside/vistome/Vistome.h"

namespace {
VistomeSchemeRecord& Record()
{
    static VistomeSchemeRecord r;
    return r;
}
} // namespace

void INFO_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu)
{
    VistomeSchemeRecord& r = Record();
    ++r.calls;
    r.colours = colours;
    r.fonts = fonts;
    r.menu = menu;
}

const VistomeSchemeRecord& VistomeLastScheme() { return Record(); }

void VistomeResetRecord() { Record() = VistomeSchemeRecord{}; }
