/*
 * Packs the scheme colours and the [Other] settings of user.ini into three records and passes them
 * on with one call per library. Fonts and menu are built once and shared by both calls, while the
 * colours are built for each because their first two entries differ. Nothing is kept between
 * calls, so a later send picks up changed settings.
 */
#include "terminal/core/SchemeHandOver.h"

#include "terminal/core/AppGlobals.h"
#include "terminal/core/ColorScheme.h"
#include "terminal/core/StockDataStore.h"

#include "outside/prexq/Prexq.h"

#include "platform/ini/Profile.h"

#include <cstring>

namespace {

// Colour entry -> scheme slot; -1 for the fixed colours.
constexpr int kEntrySlots[40] = {33, 33, 9,  1,  2,  3,  4,  6,  5,  30, 7,  10, 29, 22, 23, 24, 25, 31, 32, 34,
                                 32, 10, 26, 34, 26, 30, 3,  30, 31, 14, 13, 12, 15, 16, 17, -1, -1, -1, -1, 2};

// The store's user folder takes precedence; the globals' folder serves while there is no store.
std::string UserIni()
{
    CStockDataStore* store = StockStore();
    return (store ? store->UserFolder() : AppGlobals().userFolder) + "user.ini";
}

} // namespace

tag_OP_Scheme_Color BuildSchemeColours(bool prexqColours)
{
    tag_OP_Scheme_Color c{};
    // Entries 35 to 38 have slot -1 and stay 0 here until the fixed colours are filled in below;
    // entry 39 is an ordinary one again, from slot 2.
    for (int i = 0; i < 40; ++i)
        c.colour[i] = kEntrySlots[i] >= 0 ? SchemeColour(kEntrySlots[i]) : 0;
    c.colour[35] = RGB(255, 0, 0);
    c.colour[36] = RGB(0, 128, 0);
    c.colour[37] = RGB(64, 0, 64);
    c.colour[38] = RGB(128, 255, 255);
    // Both entries came from slot 33 in the loop, so this has to run after it.
    if (prexqColours)
        c.colour[0] = c.colour[1] = SchemeColour(kSlotBackground);
    return c;
}

OP_Scheme_FontSlot BuildSchemeFonts(const std::string& userIni)
{
    struct Key {
        const char* name;
        const char* size;
        const char* defFace;
        int defSize;
    };
    static const Key keys[3] = {{"FONTNAME1", "FONTSIZE1", "System", 16},
                                {"FONTNAME2", "FONTSIZE2", "Arial", 15},
                                {"FONTNAME3", "FONTSIZE3", "宋体", 14}};
    OP_Scheme_FontSlot s{};
    for (int i = 0; i < 3; ++i) {
        GetPrivateProfileStringA("Other", keys[i].name, keys[i].defFace, s.font.font[i].face,
                                 sizeof s.font.font[i].face, userIni.c_str());
        s.font.font[i].size = static_cast<int16_t>(
            GetPrivateProfileIntA("Other", keys[i].size, keys[i].defSize, userIni.c_str()));
    }
    return s;
}

tag_OP_Scheme_Menu BuildSchemeMenu(const std::string& userIni)
{
    tag_OP_Scheme_Menu m{};
    // A nonzero MenuMode of whatever size becomes 1, while ExtendXPStyle keeps its number,
    // narrowed to 16 bits.
    m.menuMode = GetPrivateProfileIntA("Other", "MenuMode", 0, userIni.c_str()) ? 1 : 0;
    m.extendXpStyle = static_cast<int16_t>(GetPrivateProfileIntA("Other", "ExtendXPStyle", 0, userIni.c_str()));
    return m;
}

void SendSchemeToInfoModule()
{
    std::string ini = UserIni();
    OP_Scheme_FontSlot fonts = BuildSchemeFonts(ini);
    tag_OP_Scheme_Menu menu = BuildSchemeMenu(ini);
    INFO_Scheme(BuildSchemeColours(false), fonts, menu);
    if (PrexqLoaded())
        PREXQ_Scheme(BuildSchemeColours(true), fonts, menu);
}
