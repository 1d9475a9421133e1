/*
 * Keeps one shared look record that ResetLook fills with defaults and ApplyScheme overwrites with
 * the host's scheme. Two mapping tables tie the plug-in's colour numbers to positions in the
 * host's colour array, and the inline readers ModuleColour and TableColour fetch from the same
 * record.
 */
#include "account_plugin/ui/ModuleLook.h"

#include "account_plugin/data/TextFields.h"

#include <cstring>

namespace moxavel {

namespace {

// COLORREF holds red in its low byte, so 0x0041E6 is red E6, green 41, blue 0.
constexpr COLORREF kDefaultColours[kModuleColourCount] = {
    0x000000, 0x000094, 0xADAAAD, 0x0041E6, 0xDED794, 0xFFFBFF, 0x00AE00, 0x8CFBF7, 0xFFFF00, 0xC6C3C6,
    0xFF0000, 0xC6C3C6, 0xFFFFFF, 0x31B6EF, 0x8C59C6, 0x008200, 0x2159AD, 0xA59631, 0x52FFFF,
};

// Table colour number, its default and the host colour word it takes.
struct TableColourSource {
    int number;
    COLORREF fallback;
    int word;
};
constexpr TableColourSource kTableColours[] = {
    {1, 0x000000, 13}, {2, 0xFF8000, 14}, {3, 0xE6E6E6, 15}, {5, 0x0041E6, 5},
    {6, 0x00AE00, 7},  {8, 0xDCE6F0, 12}, {9, 0x52FFFF, 9},  {10, 0x80C880, 17},
};

// Module colour and the host word it takes; 8 and 11 stay fixed.
constexpr int kModuleColourWord[kModuleColourCount] = {
    0, 3, 4, 5, 6, 8, 7, 10, -1, 2, 11, -1, 29, 30, 31, 32, 33, 34, 9,
};

void CopyFace(char* out, size_t size, const char (&face)[40])
{
    // The host's face may fill all 40 bytes without a terminator.
    CopyTextField(out, size, FieldString(face));
}

} // namespace

ModuleLook& Look()
{
    // Zeroed on the first call; colours read as 0 until ResetLook or ApplyScheme has run.
    static ModuleLook look = [] {
        ModuleLook l{};
        return l;
    }();
    return look;
}

void ResetLook()
{
    ModuleLook& l = Look();
    std::memcpy(l.colour, kDefaultColours, sizeof l.colour);
    // Clears the unused numbers 0, 4 and 7 too, as the loop below writes only the listed ones.
    std::memset(l.table, 0, sizeof l.table);
    for (const TableColourSource& t : kTableColours)
        l.table[t.number] = t.fallback;
    CopyTextField(l.face1, "System");
    CopyTextField(l.face2, "Arial");
    l.size1 = 16;
    l.size2 = 15;
    l.menuSetting[0] = 1;
    l.menuSetting[1] = 1;
}

void ApplyScheme(const tag_OP_Scheme_Color& colours, const OP_Scheme_FontSlot& fonts, const tag_OP_Scheme_Menu& menu)
{
    ModuleLook& l = Look();
    // Module colour 7, for instance, takes host word 10; a -1 entry must be skipped, or it would
    // index before the array.
    for (int n = 0; n < kModuleColourCount; ++n)
        if (kModuleColourWord[n] >= 0)
            l.colour[n] = colours.colour[kModuleColourWord[n]];
    // Written here as well, so the fixed colours hold even without an earlier ResetLook.
    l.colour[8] = 0xFFFF00;
    l.colour[11] = 0xC6C3C6;
    for (const TableColourSource& t : kTableColours)
        l.table[t.number] = colours.colour[t.word];
    CopyFace(l.face1, sizeof l.face1, fonts.font.font[0].face);
    CopyFace(l.face2, sizeof l.face2, fonts.font.font[1].face);
    l.size1 = fonts.font.font[0].size;
    l.size2 = fonts.font.font[1].size;
    l.menuSetting[0] = menu.menuMode;
    l.menuSetting[1] = menu.extendXpStyle;
}

} // namespace moxavel
