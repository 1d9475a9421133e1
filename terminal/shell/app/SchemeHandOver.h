#pragma once
// Hands the terminal's current colours, fonts and menu style to the
// information library and, when it is loaded, the advanced-quotes library.

#include "outside/vistome/Vistome.h"

// The records as built from the current colour scheme and the user settings
// record (fonts 1 to 3, MenuMode, ExtendXPStyle). prexqColours: entries 0
// and 1 hold the background instead of the information background.
tag_OP_Scheme_Color BuildSchemeColours(bool prexqColours);
OP_Scheme_FontSlot BuildSchemeFonts();
tag_OP_Scheme_Menu BuildSchemeMenu();

void SendSchemeToInfoModule();
