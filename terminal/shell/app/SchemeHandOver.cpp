/*
 * Collects the current colour scheme, the user's fonts and the menu settings into plain records
 * and passes them to outside libraries. Each builder starts from a zeroed record, so what it does
 * not set stays zero. SendSchemeToInfoModule builds the records anew on each call, so a call after
 * a change hands over the new values.
 */
#include "terminal/shell/app/SchemeHandOver.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/market/UserSettingsRecord.h"

#include <algorithm>
#include <cstring>

namespace {

// Colour entry -> scheme slot; -1 for the fixed colours.
constexpr int kEntrySlots[40] = {33, 33, 9,  1,  2,  3,  4,  6,  5,  30, 7,  10, 29, 22, 23, 24, 25, 31, 32, 34,
                                 32, 10, 26, 34, 26, 30, 3,  30, 31, 14, 13, 12, 15, 16, 17, -1, -1, -1, -1, 2};

} // namespace

tag_OP_Scheme_Color BuildSchemeColours(bool prexqColours)
{
    tag_OP_Scheme_Color c{};
    // Entry 2, for example, takes slot 9; entries 35 to 38 are -1 in the table and get their fixed
    // colours below.
    for (int i = 0; i < 40; ++i)
        c.colour[i] = kEntrySlots[i] >= 0 ? SchemeColour(kEntrySlots[i]) : 0;
    c.colour[35] = RGB(255, 0, 0);
    c.colour[36] = RGB(0, 128, 0);
    c.colour[37] = RGB(64, 0, 64);
    c.colour[38] = RGB(128, 255, 255);
    if (prexqColours)
        c.colour[0] = c.colour[1] = SchemeColour(kSlotBackground);
    return c;
}

OP_Scheme_FontSlot BuildSchemeFonts()
{
    const UserSettingsRecord& u = UserSettings();
    OP_Scheme_FontSlot s{};
    for (int i = 0; i < 3; ++i) {
        auto& slot = s.font.font[i];
        // A longer name is cut to leave one byte for the terminator.
        const size_t n = std::min(u.FONTNAME[i].size(), sizeof slot.face - 1);
        std::memcpy(slot.face, u.FONTNAME[i].data(), n);
        slot.face[n] = 0;
        slot.size = static_cast<int16_t>(u.FONTSIZE[i]);
    }
    return s;
}

tag_OP_Scheme_Menu BuildSchemeMenu()
{
    tag_OP_Scheme_Menu m{};
    m.menuMode = UserSettings().MenuMode ? 1 : 0;
    m.extendXpStyle = static_cast<int16_t>(UserSettings().ExtendXPStyle);
    return m;
}

void SendSchemeToInfoModule()
{
    OP_Scheme_FontSlot fonts = BuildSchemeFonts();
    tag_OP_Scheme_Menu menu = BuildSchemeMenu();
    INFO_Scheme(BuildSchemeColours(false), fonts, menu);
    const PrexqModule& prexq = PrexqLibrary();
    if (prexq.ready && prexq.Scheme)
        prexq.Scheme(BuildSchemeColours(true), fonts, menu);
}
