#pragma once
// What the stand-in library keeps of the calls it received; tests resolve
// its extra export "PrexqStubRecord" (PrexqStubRecordFn) to read it.

#include "outside/vistome/Vistome.h"

struct PrexqStubState {
    int initCalls = 0;
    int schemeCalls = 0;
    int exitCalls = 0;
    tag_OP_Scheme_Color colours{};
    OP_Scheme_FontSlot fonts{};
    tag_OP_Scheme_Menu menu{};
};

extern "C" {
using PrexqStubRecordFn = PrexqStubState* (*)();
}
