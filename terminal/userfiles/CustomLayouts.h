#pragma once
// The list of the user's own screen layouts, one per "pad\*.sp" file of the
// user folder, sorted by layout number. Each layout's shortcut is "." and
// its number in three digits; its command id is 2000 + its position.

#include <functional>
#include <string>
#include <vector>

struct CustomLayoutEntry {
    std::string title;       // file name without ".sp", at most 14 characters
    std::string fileTitle;   // the whole file name without ".sp", as on disk
    std::string name;        // [DEAFULTGP] Name, at most 37 characters, or the title
    std::string name2;       // the same again
    std::string shortcut;    // "." + three digits
    int zero = 0;
    int commandId = 0;       // 2000 + position
    int number = 0;          // [DEAFULTGP] CmdNum, or a free number 1..99
};
using CustomLayoutRecord = CustomLayoutEntry;

// The global list (also CoreGlobals().customLayouts).
std::vector<CustomLayoutEntry>& CustomLayoutList();

// Shortcuts already taken by the keyboard genie's own table; such layouts are
// left out. Unset: none is taken.
void SetGenieKeyTest(std::function<bool(const std::string& key)> test);

void LoadCustomLayoutList();
int GetFreeLayoutNumber();
int FindCustomLayoutIndex(const char* name);
// "007" for 7; empty for anything outside 1..99. out holds at least 4 bytes.
void FormatThreeDigitNumber(char* out, int n);
std::string FormatThreeDigitNumber(int n);
