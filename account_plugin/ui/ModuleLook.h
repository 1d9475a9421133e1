#pragma once
// The look every pane of the plug-in paints with: the module colours
// (numbered 0..18), the table colours (1, 2, 3, 5, 6, 8, 9, 10), the two
// fonts and the two style settings of the menu kit. Set to their defaults
// when the library loads; BROKER_Scheme takes over the host's scheme.

#include "outside/vistome/Vistome.h"
#include "platform/base/WinTypes.h"

#include <cstdint>

namespace moxavel {

constexpr int kModuleColourCount = 19;

struct ModuleLook {
    COLORREF colour[kModuleColourCount];
    // Indexed by the table colour's number; 0, 4 and 7 are not used.
    COLORREF table[11];
    char face1[40];
    char face2[80];
    int32_t size1;
    int32_t size2;
    int32_t menuSetting[2];
};

ModuleLook& Look();
inline COLORREF ModuleColour(int n) { return n >= 0 && n < kModuleColourCount ? Look().colour[n] : 0; }
inline COLORREF TableColour(int n) { return n >= 0 && n <= 10 ? Look().table[n] : 0; }

// Module and table colours, fonts and menu settings to their defaults.
void ResetLook();
// Takes over the host's colour words, the first two fonts of the font
// record and the two menu settings. Words 1, 16, 18-28 and 35-39 are not
// read; sizes are widened with their sign; a face that fills its 40 bytes
// is cut at a whole character. Does not rebuild the drawing set.
void ApplyScheme(const tag_OP_Scheme_Color& colours, const OP_Scheme_FontSlot& fonts, const tag_OP_Scheme_Menu& menu);

} // namespace moxavel
