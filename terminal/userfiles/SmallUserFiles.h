#pragma once
// Small user files: the drawn chart lines (line.dat), the recent searches
// (recentsearch.dat) and the most-recent-first history of a combo box.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kDrawnLineSize = 298;
constexpr int kMaxDrawnLines = 6000;
constexpr int kRecentSearchSize = 297;
constexpr int kMaxRecentSearches = 10;
constexpr int kComboSlotSize = 30;

// The drawing tools' table of lines (records owned by the chart screens).
struct DrawnLineTable {
    std::vector<std::array<uint8_t, kDrawnLineSize>> lines; // kMaxDrawnLines history
    int count = 0;
    DrawnLineTable() : lines(kMaxDrawnLines) {}
};
DrawnLineTable& DrawnLines();

// Reads line.dat: its whole records, at most kMaxDrawnLines - 1.
void LoadDrawnLines();
// Writes the count's lines; false when the file cannot be written.
bool SaveDrawnLines();

// buffer: kMaxRecentSearches records; the number of whole records read.
int LoadRecentSearches(uint8_t* buffer);

// history: maxEntries history of kComboSlotSize bytes. Returns the entries made.
int UpdateComboHistory(char (*history)[kComboSlotSize], const std::string& editText,
                       const std::vector<std::string>& items, int maxEntries);
// The same for a combo box: terminal/view/ComboHistory.h.
