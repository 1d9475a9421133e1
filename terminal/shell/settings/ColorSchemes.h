#pragma once
// The colour-scheme table's file (scheme.dat in the user folder, section
// [Color]) and the spreading of the current scheme into the working colour
// records and the drawing objects. The table is Schemes() (SchemeTable.h).

#include "terminal/view/SchemeTable.h"

#include <string>

// A scheme name as the table keeps it: at most 19 bytes, never half a
// character.
std::string CutSchemeName(const char* text);

// The scratch scheme that BuildDefaultScheme fills.
ColorScheme& ScratchScheme();
// Kinds 0..5: 自定义 (and 绿白), 红黑, 红黑2, Ambrel, 海蓝, 传统; slots 19
// and 20 stay as they were. Any other kind leaves the scratch unchanged.
void BuildDefaultScheme(int kind);
// Fills the table from scheme.dat; fewer than 3 stored schemes give the
// seven built-ins.
void LoadSchemes();
// Writes the table; entries past the count stay in the file.
void SaveSchemes();
// Current scheme -> CurrentColorScheme() and WorkingColours(), then rebuilds
// the drawing objects when they exist.
void ApplyCurrentScheme();
