#pragma once
// The list style of the fundamentals function windows: 49 words, refilled
// from the current colour scheme each time the function configuration is
// read. Words 19 to 33 are a font block shaped like LOGFONT (height 14,
// weight 500, face "細明體" in Big5), words 34 to 48 its copy.

#include "platform/base/WinTypes.h"
#include "platform/gdi/Gdi.h"

#include <cstdint>

struct JbfxListStyleRecord {
    uint32_t words[49];
    // The font block at word 19 and its copy at word 34.
    LOGFONT Font() const;
    LOGFONT FontCopy() const;
};
static_assert(sizeof(JbfxListStyleRecord) == 196);
static_assert(sizeof(LOGFONT) == 60);

JbfxListStyleRecord& JbfxListStyle();
void ResetListStyle();

// "細明體" in Big5.
extern const char kJbfxListFace[7];
