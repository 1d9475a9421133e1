#pragma once
// The information library's entry for the terminal's look: the colours,
// fonts and menu style the information windows paint with. This stand-in
// keeps what it was handed, so the terminal's side can be checked.

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct tag_OP_Scheme_Color {
    COLORREF colour[40];
};
struct OP_Scheme_FontEntry {
    char face[40];
    int16_t size;
};
struct tag_OP_Scheme_Font {
    OP_Scheme_FontEntry font[3];
};
// Passed in a 128-byte slot.
struct OP_Scheme_FontSlot {
    tag_OP_Scheme_Font font;
    uint8_t pad[2];
};
struct tag_OP_Scheme_Menu {
    int16_t menuMode;
    int16_t extendXpStyle;
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(COLORREF) == 4);
static_assert(sizeof(tag_OP_Scheme_Color) == 160);
static_assert(sizeof(tag_OP_Scheme_Font) == 126);
static_assert(offsetof(tag_OP_Scheme_Font, font[1]) == 42);
static_assert(offsetof(tag_OP_Scheme_Font, font[2].size) == 124);
static_assert(sizeof(OP_Scheme_FontSlot) == 128);
static_assert(sizeof(tag_OP_Scheme_Menu) == 8);
static_assert(offsetof(tag_OP_Scheme_Menu, extendXpStyle) == 2);

void INFO_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu);

// What the last INFO_Scheme call handed over, and how many calls there were.
struct VistomeSchemeRecord {
    int calls = 0;
    tag_OP_Scheme_Color colours{};
    OP_Scheme_FontSlot fonts{};
    tag_OP_Scheme_Menu menu{};
};
const VistomeSchemeRecord& VistomeLastScheme();
void VistomeResetRecord();
