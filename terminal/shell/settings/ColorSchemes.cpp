/*
 * Keeps a table of colour schemes in an ini-style file and spreads the chosen scheme over the
 * colour records that drawing uses. Loading either takes the stored schemes or, when too few are
 * stored, builds the table from the built-in colours. Both paths go through one shared scratch
 * scheme, which is filled for a kind and then copied into the table. Applying copies the current
 * table entry to the working records and then rebuilds the drawing objects, so a load or a change
 * of the current index shows only after an apply.
 */
#include "terminal/shell/settings/ColorSchemes.h"

#include "terminal/shell/settings/ProgramSettings.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/GdiResourceSet.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Built-in colours of kinds 1..5 (红黑, 红黑2, Ambrel, 海蓝, 传统); kind 0
// (自定义, also 绿白) is the default scheme. Slots 19 and 20 are not copied.
constexpr COLORREF kBuiltIn[5][36] = {
    {0x0A0A0A, 0x000080, 0x0000C0, 0x3C3CFF, 0xFFFF00, 0xFFFFFF, 0x00C800, 0x00FFFF, 0xFFFF00,
     0xE6E6E6, 0x800040, 0x00FFFF, 0xFFFFFF, 0x00FFFF, 0xFF00FF, 0x00FF00, 0xC0C0C0, 0xFF0000,
     0x00C8C8, 0,        0,        0x0A0A0A, 0x0A0A0A, 0x00BEBE, 0xE6E6E6, 0x0000FF, 0x3C3CFF,
     0x00E600, 0xE6E6E6, 0xE6E6E6, 0x00C8C8, 0xFFFF00, 0x00FFFF, 0x0A0A0A, 0xD2D2D2, 0x0A0A0A},
    {0x000000, 0x0000A0, 0x0000C0, 0x5454FF, 0xFFFF54, 0xC0C0C0, 0xFFFF54, 0xC0C0C0, 0xFFFF00,
     0xC0C0C0, 0x6A240A, 0x00FFFF, 0xFAFAFA, 0x00FFFF, 0xFF00FF, 0x00FF00, 0xC0C0C0, 0xFF0000,
     0x00C0C0, 0,        0,        0x000000, 0x000080, 0x00C0C0, 0xC0C0C0, 0x0000FF, 0x5454FF,
     0xFFFF54, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xFFFF00, 0x00C0C0, 0x000000, 0xC0C0C0, 0x000000},
    {0x0A0A0A, 0x464646, 0x7878FF, 0x7878FF, 0xDCDC78, 0xDCDCDC, 0xDCDC78, 0x80FFFF, 0xFFFF00,
     0xDCDCDC, 0x800040, 0x00FFFF, 0xFFFFFF, 0x00FFFF, 0xFF00FF, 0x00FF00, 0xC0C0C0, 0xFF0000,
     0x00BEBE, 0,        0,        0x0A0A0A, 0x0A0A0A, 0x00BEBE, 0xE6E6E6, 0x0000FF, 0x7878FF,
     0xDCDC78, 0x96C8C8, 0xDCDC78, 0x00BEBE, 0xFFB4B4, 0x00FFFF, 0x0A0A0A, 0xD2D2D2, 0x0A0A0A},
    {0x5E0000, 0x6C6833, 0xC0C0C0, 0x5B5BFF, 0x00CE00, 0xFFFFFF, 0x00CE00, 0x00C8C8, 0xFFFF00,
     0xC0C0C0, 0x800040, 0x00FFFF, 0xFFFFFF, 0x00FFFF, 0x8080FF, 0x00D500, 0xF4E202, 0x808080,
     0x00C8C8, 0,        0,        0x5E0000, 0x5E0000, 0x00C8C8, 0xC0C0C0, 0x4000FF, 0x5B5BFF,
     0x00CE00, 0xFFFFFF, 0xC0C0C0, 0x00C8C8, 0xF4E202, 0xC0C0C0, 0x5E0000, 0xC0C0C0, 0x5E0000},
    {0x000000, 0x000094, 0xADAAAD, 0x0041E6, 0xDED794, 0xFFFBFF, 0x00AE00, 0x8CFBF7, 0xFFFF00,
     0xC6C3C6, 0x800040, 0xC6C3C6, 0xFFFFFF, 0x31B6EF, 0x8C59C6, 0x008200, 0x2159AD, 0xA59631,
     0x52FFFF, 0,        0,        0x000000, 0x000000, 0xFF8000, 0xE6E6E6, 0x0000FF, 0x0041E6,
     0x00AE00, 0xFFFBFF, 0xDCE6F0, 0x52FFFF, 0x80C880, 0xDCDCDC, 0x000000, 0xD2D2D2, 0x000000},
};

// In table order, which is one ahead of the kinds: 红黑 is kind 1 but entry 2, because entries 0 and
// 1 both take kind 0.
const char* const kBuiltInNames[7] = {"自定义", "绿白", "红黑", "红黑2", "Ambrel", "海蓝", "传统"};

std::string SchemeFile() { return AppGlobals().userFolder + "scheme.dat"; }

// These are table indices, not kinds: 4 is Ambrel and 2 is 红黑.
int DefaultCurrent() { return ProgramSettings().startup.FerrowStyle ? 4 : 2; }

// The format must hold exactly one %d; "Scheme%d" with 3 gives "Scheme3".
std::string Key(const char* format, int n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

} // namespace

// A scheme name holds at most 19 bytes; a cut never splits a character.
std::string CutSchemeName(const char* text)
{
    const size_t len = std::strlen(text);
    if (len <= 19)
        return text;
    // Steps over whole GBK characters. With 18 single bytes followed by a double-byte character,
    // keep is 18 and the next step would reach 20, so 18 bytes remain.
    size_t keep = 0;
    while (keep < 19) {
        const size_t step = plat::IsLeadByte(936, static_cast<unsigned char>(text[keep])) ? 2 : 1;
        if (keep + step > 19)
            break;
        keep += step;
    }
    return std::string(text, keep);
}


// One object shared by all callers: the next build overwrites it, so copy it before building
// another kind.
ColorScheme& ScratchScheme()
{
    static ColorScheme scratch{};
    return scratch;
}

void BuildDefaultScheme(int kind)
{
    if (kind < 0 || kind > 5)
        return;
    ColorScheme& s = ScratchScheme();
    for (int i = 0; i < 36; ++i)
        if (i != 19 && i != 20)
            s.slot[i] = kind == 0 ? kDefaultColorScheme.slot[i] : kBuiltIn[kind - 1][i];
}

void LoadSchemes()
{
    SchemeTable& t = Schemes();
    const std::string path = SchemeFile();
    const char* file = path.c_str();
    // The scratch must hold kind 0 before the loop below, which uses it for entries whose colours
    // cannot be read.
    BuildDefaultScheme(0);
    int count = static_cast<int>(GetPrivateProfileIntA("Color", "SchemeNum", 0, file));
    if (count >= 3) {
        if (count > kMaxSchemes)
            count = kMaxSchemes;
        t.count = count;
        t.current = static_cast<int>(GetPrivateProfileIntA("Color", "CurrentScheme", DefaultCurrent(), file));
        // Index 2 exists here, since count is at least 3.
        if (t.current < 0 || t.current >= count)
            t.current = 2;
        for (int i = 0; i < count; ++i) {
            char name[64] = {};
            GetPrivateProfileStringA("Color", Key("SchemeName%d", i).c_str(), "无名方案", name, sizeof name, file);
            t.names[size_t(i)] = CutSchemeName(name);
            // The call fails when the key is missing or its size or checksum does not match; that
            // entry alone falls back to the default colours and keeps its name.
            if (!GetPrivateProfileStructA("Color", Key("Scheme%d", i).c_str(), &t.schemes[size_t(i)],
                                          sizeof(ColorScheme), file))
                t.schemes[size_t(i)] = ScratchScheme();
        }
        return;
    }
    t.schemes[0] = t.schemes[1] = ScratchScheme();
    for (int kind = 1; kind <= 5; ++kind) {
        BuildDefaultScheme(kind);
        // Kinds 1 to 5 land in entries 2 to 6, matching the names.
        t.schemes[size_t(kind + 1)] = ScratchScheme();
    }
    // Leaves the scratch at kind 0, as the path with stored schemes does.
    BuildDefaultScheme(0);
    for (int i = 0; i < 7; ++i)
        t.names[size_t(i)] = kBuiltInNames[i];
    t.count = 7;
    t.current = DefaultCurrent();
}

void SaveSchemes()
{
    const SchemeTable& t = Schemes();
    const std::string path = SchemeFile();
    const char* file = path.c_str();
    // A count below 3 makes the next load ignore the stored schemes and give the built-ins.
    WritePrivateProfileStringA("Color", "SchemeNum", std::to_string(t.count).c_str(), file);
    WritePrivateProfileStringA("Color", "CurrentScheme", std::to_string(t.current).c_str(), file);
    for (int i = 0; i < t.count && i < kMaxSchemes; ++i) {
        WritePrivateProfileStringA("Color", Key("SchemeName%d", i).c_str(), t.names[size_t(i)].c_str(), file);
        WritePrivateProfileStructA("Color", Key("Scheme%d", i).c_str(), &t.schemes[size_t(i)], sizeof(ColorScheme),
                                   file);
    }
}

void ApplyCurrentScheme()
{
    const SchemeTable& t = Schemes();
    // The check is against the table's capacity, not its count; it keeps the array access in
    // range.
    const int current = t.current >= 0 && t.current < kMaxSchemes ? t.current : 2;
    ColorScheme& s = CurrentColorScheme();
    s = t.schemes[size_t(current)];
    WorkingColourRecords& w = WorkingColours();
    for (int i = 0; i < 21; ++i)
        w.chart[i] = s.slot[i];
    // Slots 21 to 31, so grid[0] is slot 21 and grid[10] is slot 31.
    for (int i = 0; i < 11; ++i)
        w.grid[i] = s.slot[21 + i];
    // The order differs from the slots': treeInfo[0] takes slot 34 and treeInfo[2] slot 32.
    const int tree[4] = {34, 35, 32, 33};
    for (int i = 0; i < 4; ++i)
        w.treeInfo[i] = s.slot[tree[i]];
    // These slots also feed the chart: a change to slot 4 alters both chart[4] and popup[1].
    const int popup[6] = {0, 4, 7, 5, 14, 15};
    for (int i = 0; i < 6; ++i)
        w.popup[i] = s.slot[popup[i]];
    // Comes last, so that the rebuild runs with all the records already holding the new colours.
    GdiResources().Rebuild();
}
