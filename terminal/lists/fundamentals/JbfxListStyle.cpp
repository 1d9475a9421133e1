/*
 * Keeps the one list style that the fundamentals windows share and refills it from the colour
 * scheme. JbfxListStyle hands out the same static record each time and ResetListStyle rewrites it
 * in place, so a held reference sees the new colours, while a LOGFONT from Font or FontCopy is a
 * separate copy and does not.
 */
#include "terminal/lists/fundamentals/JbfxListStyle.h"

#include "terminal/view/ColorScheme.h"

#include <cstring>

const char kJbfxListFace[7] = "\xB2\xD3\xA9\xFA\xC5\xE9";

namespace {

LOGFONT JbfxFontAt(const JbfxListStyleRecord& r, int word)
{
    // A LOGFONT takes 15 words, so the block at word 19 reaches to 33 and the one at 34 to 48, the
    // last.
    LOGFONT lf;
    std::memcpy(&lf, &r.words[word], sizeof lf);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return lf;
}

} // namespace

LOGFONT JbfxListStyleRecord::Font() const { return JbfxFontAt(*this, 19); }
LOGFONT JbfxListStyleRecord::FontCopy() const { return JbfxFontAt(*this, 34); }

JbfxListStyleRecord& JbfxListStyle()
{
    static JbfxListStyleRecord style{};
    return style;
}

void ResetListStyle()
{
    JbfxListStyleRecord& s = JbfxListStyle();
    std::memset(&s, 0, sizeof s);
    uint32_t* w = s.words;
    w[0] = 0xC0C0C0;
    w[1] = w[2] = SchemeColour(21);
    w[3] = 0x808080;
    w[4] = SchemeColour(28);
    w[5] = SchemeColour(22);
    w[6] = SchemeColour(21) ^ SchemeColour(23);
    w[7] = 0;
    w[8] = 0xC0C0C0;
    w[9] = SchemeColour(1);
    w[10] = SchemeColour(29);
    w[11] = SchemeColour(30);
    w[12] = SchemeColour(26);
    w[13] = SchemeColour(27);
    const uint32_t fixed[5] = {0x00FF91, 0xDC000A, 0x8D00C0, 0xA62626, 0x00C0FF};
    std::memcpy(&w[14], fixed, sizeof fixed);
    LOGFONT lf{};
    lf.lfHeight = 14;
    lf.lfWeight = 500;
    std::memcpy(lf.lfFaceName, kJbfxListFace, sizeof kJbfxListFace);
    std::memcpy(&w[19], &lf, sizeof lf);
    std::memcpy(&w[34], &lf, sizeof lf);
}
