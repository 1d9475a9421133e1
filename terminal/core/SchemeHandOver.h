#pragma once
// Hands the terminal's current colours, fonts and menu style to the
// information library and, when it is loaded, the advanced-quotes library.

#include "outside/vistome/Vistome.h"

#include <string>

// The records as built from the current colour scheme and user.ini [Other]
// (userIni: a Windows-form path). prexqColours: entries 0 and 1 hold the
// background instead of the information background.
tag_OP_Scheme_Color BuildSchemeColours(bool prexqColours);
OP_Scheme_FontSlot BuildSchemeFonts(const std::string& userIni);
tag_OP_Scheme_Menu BuildSchemeMenu(const std::string& userIni);

void SendSchemeToInfoModule();
