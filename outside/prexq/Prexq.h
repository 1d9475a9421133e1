#pragma once
// The advanced-quotes library's entry for the terminal's look. The library
// may be absent; PrexqLoaded says whether it is there. This stand-in keeps
// what it was handed.

#include "outside/vistome/Vistome.h"

bool PrexqLoaded();
void SetPrexqLoaded(bool loaded);

void PREXQ_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu);

struct PrexqSchemeRecord {
    int calls = 0;
    tag_OP_Scheme_Color colours{};
    OP_Scheme_FontSlot fonts{};
    tag_OP_Scheme_Menu menu{};
};
const PrexqSchemeRecord& PrexqLastScheme();
void PrexqResetRecord();
